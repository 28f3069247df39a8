#include "library/StartupSteps.h"

#include <memory>
#include <string>
#include <vector>

#include "CAppearanceLibraryParser.h"
#include "CAppearanceType.h"
#include "CAppearanceTypeManager.h"
#include "CPropertySet.h"

#include "CShaderProgramPart.h"
#include "CShaderProgramPartManager.h"

namespace qel {
namespace startup {

void AddShaderPartFile(const std::string& path) {
    const std::shared_ptr<CShaderProgramPart> part = CShaderProgramPart::CreatePart(path);
    // A file that gives no part leaves the store as it is; a later part of the same name and
    // language replaces an earlier one.
    if (part) CShaderProgramPartManager::Instance().AddPart(part->GetName(), part);
}

void RegisterAppearanceType(const CPropertySet& shader) {
    using TextList = std::vector<std::string>;
    const std::string name = shader.GetPropertyValue<std::string>("id");
    CAppearanceTypeManager& registry = CAppearanceTypeManager::Instance();
    // A registered type, the built-in "Simple" among them, is never replaced.
    if (registry.FindType(name)) return;

    auto type = std::make_shared<CAppearanceType>(name);
    type->SetProgramParts(shader.GetPropertyValue<TextList>("shader_parts"));
    const TextList fast = shader.GetPropertyValue<TextList>("shader_parts_fast");
    if (!fast.empty()) type->SetProgramPartsFast(fast);
    const TextList standard = shader.GetPropertyValue<TextList>("shader_parts_standard");
    if (!standard.empty()) type->SetProgramPartsStandard(standard);
    type->SetPreviewIds(shader.GetPropertyValue<TextList>("shader_preview"));
    registry.RegisterType(type);
}

void ReadLibraryConfiguration(CAppearanceLibraryManager& manager, const std::string& root) {
    // The outcome does not stop the start-up; errors of the configuration file and of the
    // appearances of its libraries pass through to the caller.
    CAppearanceLibraryParser parser(&manager);
    parser.ConfigLibrayFromFile(root);
}

}  // namespace startup
}  // namespace qel
