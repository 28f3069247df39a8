// A host that keeps its facade alive until the process exits and hands it an environment map
// of its own: a global, a function-level static, or a facade deleted by an exit handler. Each
// is made before the rendering core's process-wide caches are first used, so it is destroyed
// after them; the program must still end cleanly, which the sanitizer build checks.
//
//     vernith_static_facade_exit global|local|exit-handler <root folder>
#include <cstdlib>
#include <iostream>
#include <string>

#include <kernou/Referenced.h>
#include <kernou/StringTrans.h>
#include <tavrel/Image.h>
#include <tavrel/Texture.h>

#include "CAppearanceLibraryManager.h"
#include "CMaterialLibrary.h"

namespace {

using namespace qel;

class CHostFacade : public CMaterialLibrary {};

// The host keeps its map alive while it is set; defined before the facades, it goes after them.
CRefPtr<CTexture> g_hostMap;

CHostFacade g_globalFacade;

CHostFacade& LocalFacade() {
    static CHostFacade facade;
    return facade;
}

CHostFacade* g_heapFacade = nullptr;

void DeleteHeapFacade() { delete g_heapFacade; }

CTexture* MakeHostMap() {
    CTexture* texture = new CTexture(L"host-environment", CTexture::TEXTURE_CUBE_MAP);
    for (int face = 0; face < 6; ++face) {
        CImage* image = new CImage();
        image->SetData(nullptr, 32, 32, 1, PIXEL_FORMAT_R8G8B8A8, 0);
        texture->AddImage(image);
    }
    return texture;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string storage = argc > 1 ? argv[1] : "";
    if (argc != 3 || (storage != "global" && storage != "local" && storage != "exit-handler")) {
        std::cerr << "usage: " << argv[0] << " global|local|exit-handler <root folder>\n";
        return EXIT_FAILURE;
    }
    if (storage == "exit-handler") {
        std::atexit(DeleteHeapFacade);
        g_heapFacade = new CHostFacade();
    }
    CHostFacade& facade = storage == "global" ? g_globalFacade : storage == "local" ? LocalFacade() : *g_heapFacade;
    if (!facade.SetSystemlibrary(GStdStringTrans::StringToWString(argv[2]))) {
        std::cerr << "the start-up failed on " << argv[2] << "\n";
        return EXIT_FAILURE;
    }
    g_hostMap = MakeHostMap();
    facade.SetEnvironmentMap(g_hostMap.get());
    // Builds the levels of the host's map into the texture cache, and materials whose state
    // sets hold textures and programs of the rendering core's caches.
    const CAppearanceLibraryManager::TextureList* levels = facade.GetMaterialManager()->GetLodEnvironmentMap();
    if (!levels || levels->size() != 6) {
        std::cerr << "the levels of the host's map were not built\n";
        return EXIT_FAILURE;
    }
    for (const char* category : {"Generic", "Glass", "Metal"}) {
        if (!facade.CreateMaterial(category, L"")) {
            std::cerr << "no material of " << category << "\n";
            return EXIT_FAILURE;
        }
    }
    return EXIT_SUCCESS;
}
