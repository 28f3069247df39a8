/*
 * Keeps the appearance types by name and hands an instance's translation or preview to the type
 * named by its category. Types have to be registered first, since an unknown category makes both
 * calls return false. For a known one, a context is filled with pointers to the arguments and the
 * type's own result is returned.
 */
#include "CAppearanceTypeManager.h"

#include "CAppearanceInstance.h"
#include "CAppearanceTranslator.h"
#include "CAppearanceType.h"
#include "CPreviewContext.h"
#include "CTranslateContext.h"

namespace qel {

CAppearanceTypeManager& CAppearanceTypeManager::Instance() {
    static CAppearanceTypeManager instance;
    return instance;
}

CAppearanceTypeManager::CAppearanceTypeManager() = default;
CAppearanceTypeManager::CAppearanceTypeManager(const CAppearanceTypeManager& other) = default;
CAppearanceTypeManager& CAppearanceTypeManager::operator=(const CAppearanceTypeManager& other) = default;
CAppearanceTypeManager::~CAppearanceTypeManager() = default;

bool CAppearanceTypeManager::RegisterType(const std::shared_ptr<CAppearanceType>& type) {
    if (!type) return false;
    // The first type registered under a name stays: emplace leaves an existing entry alone, so a
    // second type of that name gives false.
    return m_types.emplace(type->GetName(), type).second;
}

std::shared_ptr<CAppearanceType> CAppearanceTypeManager::FindType(const std::string& name) const {
    const auto found = m_types.find(name);
    return found == m_types.end() ? std::shared_ptr<CAppearanceType>() : found->second;
}

bool CAppearanceTypeManager::Translate(const CAppearanceInstance& instance, const CAppearanceLibraryManager& manager,
                                       CAppearanceTranslator* translator) {
    // Without a state set to write into there is nothing to translate.
    if (!translator || !translator->GetStateSet()) return false;
    const std::string category = instance.GetCategory();
    const std::shared_ptr<CAppearanceType> type = FindType(category);
    if (!type) return false;
    // The context lives on this stack frame and only points at the instance, manager and
    // translator, so a type must not keep its address after returning.
    CTranslateContext context;
    context.m_pManager = &manager;
    context.m_pInstance = &instance;
    context.m_pTranslator = translator;
    return type->Translate(context);
}

bool CAppearanceTypeManager::Preview(const CAppearanceInstance& instance, const CAppearanceLibraryManager& manager,
                                     CAppearancePreviewer* previewer) {
    const std::string category = instance.GetCategory();
    // Holding the shared pointer here keeps the type alive until its Preview has returned.
    const std::shared_ptr<CAppearanceType> type = FindType(category);
    if (!type) return false;
    CPreviewContext context;
    context.m_pManager = &manager;
    context.m_pInstance = &instance;
    context.m_pPreviewer = previewer;
    return type->Preview(context);
}

}  // namespace qel
