#include "persistence/AppearanceJsonReader.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/any.hpp>
#include <bson/bson.h>

#include "CAppearanceInstance.h"
#include "CAppearanceLibraryManager.h"
#include "CAppearanceTemplate.h"
#include "CPropertyTypeCreator.h"
#include "MaterialKeys.h"
#include "model/JsonFields.h"
#include "persistence/AppearanceInstanceUpdater.h"

namespace qel {

namespace {

using InstancePtr = std::shared_ptr<CAppearanceInstance>;
using ValuePtr = std::shared_ptr<CPropertyValue>;

const bson::BSONElement kNoField;
// The keys the instance constructor fills.
const std::string kIdKey = PROP_ID;
const std::string kTemplateKey = PROP_TEMPLATE;

// One JSON field that makes a property: its key up to a NUL byte, as a property key (the
// text belongs to the parsed document), its place in the object, and the field itself.
struct CJsonField {
    std::string_view key;
    int index;
    bson::BSONElement element;
};

// The fields that CPropertySet::FromJson keeps, one per key (the first that makes a
// property), in the key order in which the set would hold them: sorted by key and place, so
// that of equal keys the first in the object comes first and stays.
std::vector<CJsonField> KeptFields(const bson::BSONObj& object) {
    std::vector<CJsonField> fields;
    fields.reserve(static_cast<std::size_t>(object.nFields()));
    int index = 0;
    for (const bson::BSONElement element : object) {
        if (JsonFieldKept(element)) fields.push_back(CJsonField{element.fieldName(), index, element});
        ++index;
    }
    std::sort(fields.begin(), fields.end(), [](const CJsonField& a, const CJsonField& b) {
        return a.key != b.key ? a.key < b.key : a.index < b.index;
    });
    fields.erase(std::unique(fields.begin(), fields.end(),
                             [](const CJsonField& a, const CJsonField& b) { return a.key == b.key; }),
                 fields.end());
    return fields;
}

// The field's value as the text the property set would hold; objects and arrays are sets
// and lists there, which are not text, so asking for their text raises the bad-cast error.
std::string TextOf(const bson::BSONElement& element) {
    std::string text;
    if (!JsonScalarText(element, text)) throw boost::bad_any_cast();
    return text;
}

}  // namespace

CAppearanceJsonReader::CAppearanceJsonReader(CAppearanceLibraryManager* manager) : m_pManager(manager) {}

std::shared_ptr<CAppearanceInstance> CAppearanceJsonReader::Read(const bson::BSONObj& object) {
    if (!object.hasField("template") || !object.hasField("id")) return nullptr;
    if (!m_pManager) return nullptr;
    const std::string category = object.getStringField("template");
    const std::string id = object.getStringField("id");

    const std::shared_ptr<CAppearanceTemplate> appearanceTemplate = m_pManager->FindTemplate(category);
    if (!appearanceTemplate) return nullptr;
    auto found = m_defaults.find(appearanceTemplate.get());
    if (found == m_defaults.end()) {
        // Built under the first identifier; every copy takes its own, as a new build would.
        CDefaults defaults{appearanceTemplate, m_pManager->CreateAppearanceInstance(appearanceTemplate, id)};
        found = m_defaults.emplace(appearanceTemplate.get(), std::move(defaults)).first;
    }
    if (!found->second.instance) return nullptr;

    // The JSON's own "template" and "id" are applied like every other field.
    return CopyWithFields(*found->second.instance, id, object);
}

std::shared_ptr<CAppearanceInstance> CAppearanceJsonReader::CopyWithFields(const CAppearanceInstance& defaults,
                                                                           const std::string& id,
                                                                           const bson::BSONObj& source) {
    // The constructor makes "id" and "template"; the copy keeps those value objects.
    auto copy = std::make_shared<CAppearanceInstance>(id, defaults.GetCategory());

    // Fields apply through the template of the copy's own category; without one, none do.
    CTemplateCreators::CTable* creators = nullptr;
    std::vector<CJsonField> fields;
    if (const std::shared_ptr<CAppearanceTemplate> fieldTemplate = m_pManager->FindTemplate(copy->GetCategory())) {
        creators = &m_creators.TableOf(fieldTemplate);
        fields = KeptFields(source);
    }

    // Both lists are in key order, so each field meets its property in one walk; a field
    // without a property is skipped, as applying it would skip it. Fields are converted
    // in key order, so the first that raises is the one that would raise first.
    auto field = fields.begin();
    for (const auto& entry : defaults) {
        const std::string& key = entry.first;
        const ValuePtr& defaultValue = entry.second;
        while (field != fields.end() && field->key < key) ++field;
        const bool hasField = field != fields.end() && field->key == key;
        const bson::BSONElement& element = hasField ? field->element : kNoField;

        // An object applied to a texture changes the texture's own copy, through the
        // template of the texture's category. ("id" and "template" are texts, never textures.)
        if (hasField && element.type() == bson::Object && defaultValue->GetType() == typeid(InstancePtr)) {
            const InstancePtr texture = defaultValue->GetValue<InstancePtr>();
            // Defaults hold no empty texture; one would stay empty, as in a copy.
            copy->AddProperty(key, CPropertyValue::Create(texture ? CopyWithFields(*texture, texture->GetId(), element.Obj())
                                                                  : InstancePtr()));
            continue;
        }

        // A field's text goes into the property's value as it does when a set is applied.
        const std::shared_ptr<CPropertyTypeCreator> creator = hasField ? creators->Find(key) : nullptr;
        if (key == kIdKey || key == kTemplateKey) {
            // Into the constructor's values.
            if (creator) {
                ValuePtr value = copy->FindProperty(key);
                AssignFieldText(*creator, TextOf(element), value);
            }
            continue;
        }
        // Into a copy of the default. A default that is not a texture plays no part in what
        // assigning into it gives (a payload that is not a texture replaces it; a texture
        // raises the bad-cast error, as it does in an empty value), so such a value starts
        // empty and is copied only when nothing is assigned.
        ValuePtr value;
        if (creator) {
            if (defaultValue->GetType() == typeid(InstancePtr)) value = defaultValue->Clone();
            AssignFieldText(*creator, TextOf(element), value);
        }
        if (!value) value = defaultValue->Clone();
        copy->AddProperty(key, value);
    }
    return copy;
}

}  // namespace qel
