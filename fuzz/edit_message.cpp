// Edit messages applied to a fresh copy of the sample root's user and system appearances.
#include <memory>
#include <string>

#include "CAppearanceInstance.h"
#include "CAppearanceLibrary.h"
#include "CAppearanceLibraryManager.h"
#include "CAppearanceSerializer.h"
#include "FuzzSupport.h"

namespace {

// The appearances every message starts from; each input gets its own clones, so that no
// message sees what an earlier one changed.
std::vector<std::shared_ptr<qel::CAppearanceInstance>> Originals() {
    qel::CAppearanceLibraryManager& manager = qel::fuzz::SampleManager();
    std::vector<std::shared_ptr<qel::CAppearanceInstance>> originals;
    for (const auto& library : {manager.FindUserAppearanceLibrary("Customer Library"), manager.GetSystemLibrary()}) {
        if (!library) continue;
        for (const auto& entry : *library) originals.push_back(entry.second);
    }
    return originals;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qel::fuzz::SampleManager();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<std::shared_ptr<qel::CAppearanceInstance>> originals = Originals();
    auto library = std::make_shared<qel::CAppearanceLibrary>();
    for (const auto& original : originals) library->AddInstance(original->Clone(original->GetId()));

    qel::CAppearanceSerializer serializer(&qel::fuzz::SampleManager());
    serializer.SetAppearanceLibrary(library);
    const std::string message(reinterpret_cast<const char*>(data), size);
    qel::fuzz::ReadExpectingPassThroughErrors([&] { serializer.DeserializeEditedMaterialData(message); });
    return 0;
}
