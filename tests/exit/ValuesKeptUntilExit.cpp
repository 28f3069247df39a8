// A host that keeps values until the process ends: property values of a library read on the
// main thread and of one read on a thread that has ended, of an instance and of a material,
// held by an object that is never destroyed. Run under memcheck, the kept values must count
// as reachable and nothing as lost or as an error. With --read-released it then reads a
// value it has released, which memcheck must report as it would for a heap block.
//
//     vernith_values_kept_until_exit [--read-released] <root folder>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <kernou/StringTrans.h>

#include "CAppearanceInstance.h"
#include "CAppearanceLibrary.h"
#include "CAppearanceLibraryManager.h"
#include "CAppearanceLibraryParser.h"
#include "CAppearanceTemplate.h"
#include "CMaterialLibrary.h"
#include "CPropertyValue.h"
#include "MaterialKeys.h"

namespace {

using namespace qel;

class CHostFacade : public CMaterialLibrary {};

using ValuePtr = std::shared_ptr<CPropertyValue>;

// Kept to the end on purpose: the process ends with these values alive.
std::vector<ValuePtr>* g_kept = new std::vector<ValuePtr>();

// One value of each appearance of the library file, the library itself let go.
bool KeepNames(CAppearanceLibraryManager& manager, const std::string& file) {
    const std::shared_ptr<CAppearanceLibrary> library =
        CAppearanceLibraryParser(&manager).AppearanceLibraryFromFile(GStdStringTrans::StringToWString(file));
    if (!library || library->begin() == library->end()) return false;
    for (const auto& entry : *library) g_kept->push_back(entry.second->FindProperty(PROP_NAME));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const bool readReleased = argc == 3 && std::string(argv[1]) == "--read-released";
    if (argc != 2 && !readReleased) {
        std::cerr << "usage: " << argv[0] << " [--read-released] <root folder>\n";
        return EXIT_FAILURE;
    }
    const std::string root = argv[argc - 1];
    CHostFacade facade;
    if (!facade.SetSystemlibrary(GStdStringTrans::StringToWString(root))) return EXIT_FAILURE;
    CAppearanceLibraryManager& manager = *facade.GetMaterialManager();
    if (!KeepNames(manager, root + "/libraries/System.mlib")) return EXIT_FAILURE;
    bool read = false;
    std::thread([&] { read = KeepNames(manager, root + "/libraries/Lighting.mlib"); }).join();
    if (!read) return EXIT_FAILURE;
    const std::shared_ptr<CAppearanceInstance> instance =
        manager.CreateAppearanceInstance(manager.FindTemplate("Generic"), "kept");
    const std::shared_ptr<CAppearanceInstance> material = facade.CreateMaterial("Metal", L"");
    if (!instance || !material) return EXIT_FAILURE;
    for (const auto& entry : *instance) g_kept->push_back(entry.second);
    g_kept->push_back(material->FindProperty(PROP_DIFFUSE_COLOR));
    std::cout << "kept " << g_kept->size() << " values\n";
    if (readReleased) {
        // Its neighbours in the chunk stay alive; only the released block is out of bounds.
        ValuePtr alone = CPropertyValue::FromString<float>("0.5");
        const volatile char* released = reinterpret_cast<const volatile char*>(alone.get());
        alone.reset();
        std::cout << "read " << static_cast<int>(*released) << "\n";
    }
    return EXIT_SUCCESS;
}
