// PLACEHOLDER: the translation paths come with the shader programs.
#include "CAppearanceTranslator.h"

namespace qel {

CAppearanceTranslator::CAppearanceTranslator(CAppearanceLibraryManager& manager, CStateSet* stateSet)
    : m_pStateSet(stateSet), m_pManager(&manager) {}

CAppearanceTranslator::~CAppearanceTranslator() = default;

bool CAppearanceTranslator::ToPhongAppearance(const CAppearanceInstance&) { return true; }

bool CAppearanceTranslator::ToShaderAppearance(const CAppearanceInstance&) { return false; }

bool CAppearanceTranslator::TranslateToStateSet(CTranslateContext&, CAppearanceType*) { return false; }

}  // namespace qel
