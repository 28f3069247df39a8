// Template (".schema") files, and an appearance made from each template that reads.
#include <string>

#include "CAppearanceInstance.h"
#include "CAppearanceLibraryManager.h"
#include "CAppearanceTemplate.h"
#include "CPropertySet.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qel::fuzz::SampleManager();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qel::CAppearanceLibraryManager& manager = qel::fuzz::SampleManager();
    const std::string path = qel::fuzz::WriteInput(data, size, "input.schema");
    qel::fuzz::ReadExpectingPassThroughErrors([&] {
        const std::shared_ptr<qel::CAppearanceTemplate> appearanceTemplate =
            qel::CAppearanceTemplate::CreateTemplate(path);
        // An empty pointer is an accepted outcome: the return leaves only the lambda, and the
        // input still ends with 0.
        if (!appearanceTemplate) return;
        // Asks for the type under each key the template itself lists, so no lookup here uses a
        // foreign name.
        for (const auto& property : *appearanceTemplate) appearanceTemplate->GetPropertyType(property.first);
        appearanceTemplate->GetAppearanceUI();
        appearanceTemplate->GetPhongMaterialBindings();
        appearanceTemplate->GetUniformBindingsVS();
        appearanceTemplate->GetUniformBindingsFS();
        // Runs last, so a template gets here only after its own accessors went through without
        // raising.
        manager.CreateAppearanceInstance(appearanceTemplate, "fuzz");
    });
    return 0;
}
