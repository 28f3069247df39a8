// The record handed along one translation of an appearance into a render state set: which
// library manager serves it, which appearance is translated and which translator does the work.
#pragma once

namespace qel {

class CAppearanceInstance;
class CAppearanceLibraryManager;
class CAppearanceTranslator;

// Made on the caller's stack for one translation; owns none of the objects it points to.
class CTranslateContext {
public:
    // Shader level of detail, library root, path resolution, environment maps, templates.
    const CAppearanceLibraryManager* m_pManager = nullptr;
    // The appearance being translated.
    const CAppearanceInstance* m_pInstance = nullptr;
    // The translator doing the work.
    CAppearanceTranslator* m_pTranslator = nullptr;
};

}  // namespace qel
