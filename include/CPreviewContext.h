// The record handed along one preview: the library manager, the appearance and the host's
// previewer. Made on the caller's stack; owns none of them.
#pragma once

namespace qel {

class CAppearanceInstance;
class CAppearanceLibraryManager;
class CAppearancePreviewer;

class CPreviewContext {
public:
    // Resolves texture paths.
    const CAppearanceLibraryManager* m_pManager = nullptr;
    // The appearance to preview.
    const CAppearanceInstance* m_pInstance = nullptr;
    // Receives the preview.
    CAppearancePreviewer* m_pPreviewer = nullptr;
};

}  // namespace qel
