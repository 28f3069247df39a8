// Appearance instances made from templates, with typed defaults and nested textures.
#include <set>

#include "CAppearanceInstance.h"
#include "CAppearanceLibraryManager.h"
#include "CAppearanceTemplate.h"
#include "CPropertyTypeTrait.h"

namespace qel {

namespace {

using SetPtr = std::shared_ptr<CPropertySet>;

// The keys of a property definition, made once rather than for every property built.
const std::string kTypeKey = "type";
const std::string kDefaultValueKey = "default_value";

// Builds one instance; `building` holds the categories whose instances are being built on
// the way here, so a texture default that leads back to one of them is skipped.
std::shared_ptr<CAppearanceInstance> BuildInstance(const CAppearanceLibraryManager& manager,
                                                   const std::shared_ptr<CAppearanceTemplate>& appearanceTemplate,
                                                   const std::string& id, std::set<std::string>& building) {
    if (!appearanceTemplate || !appearanceTemplate->FindProperty("category")) return nullptr;
    const std::string category = appearanceTemplate->GetPropertyValue<std::string>("category");
    auto instance = std::make_shared<CAppearanceInstance>(id, category);
    building.insert(category);

    for (const auto& entry : *appearanceTemplate) {
        const std::shared_ptr<CPropertyValue>& value = entry.second;
        if (value->GetType() != typeid(SetPtr)) continue;
        const SetPtr definition = value->GetValue<SetPtr>();
        if (!definition) continue;
        const std::shared_ptr<CPropertyValue> type = definition->FindProperty(kTypeKey);
        const std::shared_ptr<CPropertyValue> defaultValue = definition->FindProperty(kDefaultValueKey);
        if (!type || !defaultValue) continue;

        const std::string typeName = type->GetValue<std::string>();
        if (defaultValue->GetType() != typeid(SetPtr)) {
            const auto creator = CPropertyTypeTrait::Instance().FindTypeCreator(typeName);
            if (!creator) continue;
            instance->AddProperty(entry.first, creator->FromString(defaultValue->GetValue<std::string>()));
            continue;
        }

        const SetPtr nested = defaultValue->GetValue<SetPtr>();
        const std::string nestedId = nested ? nested->GetPropertyValue<std::string>("id") : std::string();
        const std::shared_ptr<CAppearanceTemplate> nestedTemplate = manager.FindTemplate(typeName);
        if (!nestedTemplate || building.count(typeName)) continue;
        const std::shared_ptr<CAppearanceInstance> texture = BuildInstance(manager, nestedTemplate, nestedId, building);
        if (texture) instance->AddProperty(entry.first, CPropertyValue::Create(texture));
    }

    building.erase(category);
    return instance;
}

}  // namespace

std::shared_ptr<CAppearanceInstance> CAppearanceLibraryManager::CreateAppearanceInstance(
    const std::shared_ptr<CAppearanceTemplate>& appearanceTemplate, const std::string& id) const {
    std::set<std::string> building;
    return BuildInstance(*this, appearanceTemplate, id, building);
}

}  // namespace qel
