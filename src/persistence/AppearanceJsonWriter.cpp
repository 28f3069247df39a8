#include "persistence/AppearanceJsonWriter.h"

#include <memory>
#include <string>

#include <bson/bson.h>

#include "CAppearanceInstance.h"
#include "CAppearanceLibraryManager.h"
#include "CAppearanceTemplate.h"
#include "CPropertyTypeCreator.h"

namespace qel {

bool CAppearanceJsonWriter::Write(const CAppearanceInstance& instance, bson::BSONObjBuilder& builder) {
    using InstancePtr = std::shared_ptr<CAppearanceInstance>;

    if (!m_pManager) return false;
    const std::shared_ptr<CAppearanceTemplate> appearanceTemplate = m_pManager->FindTemplate(instance.GetCategory());
    if (!appearanceTemplate) return false;
    CTemplateCreators::CTable& creators = m_creators.TableOf(appearanceTemplate);

    for (const auto& entry : instance) {
        const std::string& key = entry.first;
        const std::shared_ptr<CPropertyValue>& value = entry.second;

        // A texture is written under any key, as an object of its own template; one whose
        // category has no template becomes "{}".
        if (value->GetType() == typeid(InstancePtr)) {
            const InstancePtr texture = value->GetValue<InstancePtr>();
            // A texture property without an appearance has no form in the JSON.
            if (!texture) continue;
            bson::BSONObjBuilder nested;
            Write(*texture, nested);
            builder.append(key, nested.obj());
            continue;
        }

        if (key == "category") continue;
        const std::shared_ptr<CPropertyTypeCreator> creator = creators.Find(key);
        if (!creator) continue;
        builder.append(key, creator->ToString(value));
    }
    return true;
}

}  // namespace qel
