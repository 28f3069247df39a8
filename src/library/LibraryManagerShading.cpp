// The library manager's hand-over of translations and previews to the appearance types.
#include "CAppearanceLibraryManager.h"

namespace qel {

std::shared_ptr<CAppearanceTranslator> CAppearanceLibraryManager::CreateTranslator(CStateSet*) {
    return nullptr;
}

bool CAppearanceLibraryManager::Translate(const CAppearanceInstance&, CAppearanceTranslator*) {
    return false;
}

// Wraps the state set in a translator made for this one call. The local shared pointer keeps it
// alive until the other overload returns, since that overload gets a bare pointer.
bool CAppearanceLibraryManager::Translate(const CAppearanceInstance& instance, CStateSet* stateSet) {
    const std::shared_ptr<CAppearanceTranslator> translator = CreateTranslator(stateSet);
    if (!translator) return false;
    return Translate(instance, translator.get());
}

bool CAppearanceLibraryManager::Preview(const CAppearanceInstance&, CAppearancePreviewer*) {
    return false;
}

}  // namespace qel
