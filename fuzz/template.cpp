// Template (".schema") files, and an appearance made from each template that reads.
#include <memory>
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
    std::shared_ptr<qel::CAppearanceTemplate> appearanceTemplate;
    qel::fuzz::ReadExpectingPassThroughErrors([&] { appearanceTemplate = qel::CAppearanceTemplate::CreateTemplate(path); });
    if (!appearanceTemplate) return 0;

    // Each call under its own catch: a member that is no property definition raises on its
    // own key (every template's "category" does), and the calls after it still run.
    for (const auto& property : *appearanceTemplate)
        qel::fuzz::ReadExpectingPassThroughErrors([&] { appearanceTemplate->GetPropertyType(property.first); });
    qel::fuzz::ReadExpectingPassThroughErrors([&] { appearanceTemplate->GetAppearanceUI(); });
    qel::fuzz::ReadExpectingPassThroughErrors([&] { appearanceTemplate->GetPhongMaterialBindings(); });
    qel::fuzz::ReadExpectingPassThroughErrors([&] { appearanceTemplate->GetUniformBindingsVS(); });
    qel::fuzz::ReadExpectingPassThroughErrors([&] { appearanceTemplate->GetUniformBindingsFS(); });
    qel::fuzz::ReadExpectingPassThroughErrors([&] { manager.CreateAppearanceInstance(appearanceTemplate, "fuzz"); });
    return 0;
}
