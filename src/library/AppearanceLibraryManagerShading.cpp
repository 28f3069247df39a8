// The library manager's hand-over of translations and previews to the appearance types.
#include "CAppearanceLibraryManager.h"
#include "CAppearanceTranslator.h"
#include "CAppearanceTypeManager.h"

namespace qel {

std::shared_ptr<CAppearanceTranslator> CAppearanceLibraryManager::CreateTranslator(CStateSet* stateSet) {
    return std::make_shared<CAppearanceTranslator>(*this, stateSet);
}

bool CAppearanceLibraryManager::Translate(const CAppearanceInstance& instance, CAppearanceTranslator* translator) {
    // Without a state set to write into there is nothing to translate, and the instance is
    // left as it is.
    if (!translator || !translator->GetStateSet()) return false;
    return CAppearanceTypeManager::Instance().Translate(instance, *this, translator);
}

bool CAppearanceLibraryManager::Translate(const CAppearanceInstance& instance, CStateSet* stateSet) {
    if (!stateSet) return false;
    const std::shared_ptr<CAppearanceTranslator> translator = CreateTranslator(stateSet);
    if (!translator) return false;
    return Translate(instance, translator.get());
}

bool CAppearanceLibraryManager::Preview(const CAppearanceInstance& instance, CAppearancePreviewer* previewer) {
    return CAppearanceTypeManager::Instance().Preview(instance, *this, previewer);
}

}  // namespace qel
