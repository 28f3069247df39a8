/*
 * Turns an appearance into JSON fields: Write hands each property to AppendProperty, which calls
 * Write again for a texture, so objects nest as the textures do. The calls share the creator
 * tables in m_creators, chosen by the template of each instance's category.
 */
#include "persistence/AppearanceJsonWriter.h"

#include <bson/bson.h>

#include "CAppearanceInstance.h"
#include "CAppearanceLibraryManager.h"
#include "CAppearanceTemplate.h"
#include "CPropertyTypeCreator.h"

namespace qel {

bool CAppearanceJsonWriter::Write(const CAppearanceInstance& instance, bson::BSONObjBuilder& builder) {
    if (!m_pManager) return false;
    const std::shared_ptr<CAppearanceTemplate> appearanceTemplate = m_pManager->FindTemplate(instance.GetCategory());
    if (!appearanceTemplate) return false;
    // This reference is used through the whole loop while nested textures may request further
    // tables, so a table must stay at its address when others are added.
    CTemplateCreators::CTable& creators = m_creators.TableOf(appearanceTemplate);

    // Results are ignored: a property without a JSON form is left out, and true only means that a
    // template was found.
    for (const auto& entry : instance) AppendProperty(&creators, entry.first, entry.second, builder);
    return true;
}

bool CAppearanceJsonWriter::WriteProperty(const CAppearanceInstance& instance, const std::string& key,
                                          const std::shared_ptr<CPropertyValue>& value,
                                          bson::BSONObjBuilder& builder) {
    if (!m_pManager) return false;
    const std::shared_ptr<CAppearanceTemplate> appearanceTemplate = m_pManager->FindTemplate(instance.GetCategory());
    // Without a template the call still goes on with a null table, since a texture value needs
    // none from its owner.
    return AppendProperty(appearanceTemplate ? &m_creators.TableOf(appearanceTemplate) : nullptr, key, value, builder);
}

bool CAppearanceJsonWriter::AppendProperty(CTemplateCreators::CTable* creators, const std::string& key,
                                           const std::shared_ptr<CPropertyValue>& value,
                                           bson::BSONObjBuilder& builder) {
    using InstancePtr = std::shared_ptr<CAppearanceInstance>;

    // The texture test comes first: a texture is written under any key, and whether or not
    // the instance's own category has a template.
    if (value->GetType() == typeid(InstancePtr)) {
        const InstancePtr texture = value->GetValue<InstancePtr>();
        // A texture property without an appearance has no form in the JSON.
        if (!texture) return false;
        bson::BSONObjBuilder nested;
        // On false nothing was appended, so the key still gets "{}".
        Write(*texture, nested);
        builder.append(key, nested.obj());
        return true;
    }

    // A texture under "category" has already returned above; only other values are dropped here.
    if (key == "category" || !creators) return false;
    const std::shared_ptr<CPropertyTypeCreator> creator = creators->Find(key);
    if (!creator) return false;
    builder.append(key, creator->ToString(value));
    return true;
}

}  // namespace qel
