/*
 * Supplies the defaulted construction, copying and destruction of the builder that
 * CAppearanceUI::Visit hands its form items to.
 */
#include "CAppearanceUIBuilder.h"

namespace qel {

CAppearanceUIBuilder::CAppearanceUIBuilder() = default;

CAppearanceUIBuilder::CAppearanceUIBuilder(const CAppearanceUIBuilder&) = default;

CAppearanceUIBuilder& CAppearanceUIBuilder::operator=(const CAppearanceUIBuilder&) = default;

CAppearanceUIBuilder::~CAppearanceUIBuilder() = default;

}  // namespace qel
