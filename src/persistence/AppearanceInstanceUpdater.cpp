#include "persistence/AppearanceInstanceUpdater.h"

#include <string>
#include <utility>

#include "CAppearanceInstance.h"
#include "CAppearanceLibraryManager.h"
#include "CAppearanceTemplate.h"
#include "CPropertyTypeCreator.h"
#include "CPropertyTypeTrait.h"
#include "CPropertyValue.h"

namespace qel {

bool CAppearanceInstanceUpdater::ApplyPropertySet(const std::shared_ptr<CPropertySet>& source,
                                                  std::shared_ptr<CAppearanceInstance>& target) {
    using SetPtr = std::shared_ptr<CPropertySet>;
    using InstancePtr = std::shared_ptr<CAppearanceInstance>;

    if (!m_pManager || !source || !target) return false;
    const std::shared_ptr<CAppearanceTemplate> appearanceTemplate = m_pManager->FindTemplate(target->GetCategory());
    if (!appearanceTemplate) return false;

    for (const auto& entry : *source) {
        const std::string& key = entry.first;
        const std::shared_ptr<CPropertyValue>& value = entry.second;
        const std::shared_ptr<CPropertyValue> targetValue = target->FindProperty(key);
        if (!targetValue) continue;

        if (value->GetType() == typeid(SetPtr) && targetValue->GetType() == typeid(InstancePtr)) {
            // A texture is changed in place; it finds the template of its own category.
            InstancePtr texture = targetValue->GetValue<InstancePtr>();
            if (texture) ApplyPropertySet(value->GetValue<SetPtr>(), texture);
            continue;
        }

        const std::shared_ptr<CPropertyTypeCreator> creator =
            CPropertyTypeTrait::Instance().FindTypeCreator(appearanceTemplate->GetPropertyType(key));
        if (!creator) continue;
        const std::shared_ptr<CPropertyValue> converted = creator->FromString(value->GetValue<std::string>());
        // Written into the target's own value object, so every holder of it sees the change
        // and nothing of the source is shared; the converted value is only a carrier, so its
        // payload is moved over.
        if (converted) targetValue->Assign(std::move(*converted));
    }
    return true;
}

}  // namespace qel
