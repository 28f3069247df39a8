#include "persistence/AppearanceJsonReader.h"

#include <cassert>
#include <cstring>
#include <utility>

#include <boost/any.hpp>

#include "CAppearanceInstance.h"
#include "CAppearanceLibraryManager.h"
#include "CAppearanceTemplate.h"
#include "MaterialKeys.h"
#include "model/JsonFields.h"
#include "model/ModelAccess.h"
#include "model/ValueArena.h"

namespace qel {

namespace {

using InstancePtr = std::shared_ptr<CAppearanceInstance>;
using ValuePtr = std::shared_ptr<CPropertyValue>;

// The keys the instance constructor fills.
const std::string kIdKey = PROP_ID;
const std::string kTemplateKey = PROP_TEMPLATE;

// The field's value as the text the property set would hold; objects and arrays are sets
// and lists there, which are not text, so asking for their text raises the bad-cast error.
std::string TextOf(const bson::BSONElement& element) {
    std::string text;
    if (!JsonScalarText(element, text)) throw boost::bad_any_cast();
    return text;
}

}  // namespace

CAppearanceJsonReader::CAppearanceJsonReader(CAppearanceLibraryManager* manager) : m_pManager(manager) {}

CAppearanceJsonReader::~CAppearanceJsonReader() = default;

std::shared_ptr<CAppearanceInstance> CAppearanceJsonReader::Read(const bson::BSONObj& object) {
    // The first field named "template" and the first named "id", found in one walk.
    bson::BSONElement templateField;
    bson::BSONElement idField;
    for (const bson::BSONElement element : object) {
        const char* name = element.fieldName();
        if (templateField.eoo() && std::strcmp(name, PROP_TEMPLATE) == 0)
            templateField = element;
        else if (idField.eoo() && std::strcmp(name, PROP_ID) == 0)
            idField = element;
        if (!templateField.eoo() && !idField.eoo()) break;
    }
    if (templateField.eoo() || idField.eoo()) return nullptr;
    if (!m_pManager) return nullptr;
    const char* category = templateField.valuestr();
    const std::string id = idField.valuestr();

    CDefaults* defaults = m_lastDefaults;
    if (!defaults || m_lastCategory != category) {
        const std::shared_ptr<CAppearanceTemplate> appearanceTemplate = m_pManager->FindTemplate(category);
        if (!appearanceTemplate) return nullptr;
        auto found = m_defaults.find(appearanceTemplate.get());
        if (found == m_defaults.end()) {
            // Built under the first identifier; every copy takes its own, as a new build would.
            CDefaults made{appearanceTemplate, m_pManager->CreateAppearanceInstance(appearanceTemplate, id)};
            if (made.instance) made.plan = PlanOf(*made.instance);
            found = m_defaults.emplace(appearanceTemplate.get(), std::move(made)).first;
        }
        defaults = &found->second;
        m_lastCategory = category;
        m_lastDefaults = defaults;
    }
    if (!defaults->plan) return nullptr;

    // The JSON's own "template" and "id" are applied like every other field.
    return CopyWithFields(*defaults->plan, id, &object);
}

CAppearanceJsonReader::CDefaultsPlan* CAppearanceJsonReader::PlanOf(const CAppearanceInstance& defaults) {
    std::unique_ptr<CDefaultsPlan>& slot = m_plans[&defaults];
    if (slot) return slot.get();
    auto plan = std::make_unique<CDefaultsPlan>();
    plan->defaults = &defaults;
    plan->fieldTemplate = m_pManager->FindTemplate(defaults.GetCategory());
    plan->keys.reserve(defaults.GetCount());
    for (const auto& property : defaults) {
        CKeyPlan key;
        key.key = &property.first;
        key.value = &property.second;
        key.isId = property.first == kIdKey;
        key.isTemplate = property.first == kTemplateKey;
        if (const InstancePtr* texture = CPropertyValueAccess::Payload<InstancePtr>(*property.second)) {
            key.isTexture = true;
            if (*texture) key.texture = PlanOf(**texture);
        }
        plan->index.emplace(property.first, plan->keys.size());
        plan->keys.push_back(std::move(key));
    }
    slot = std::move(plan);
    return slot.get();
}

std::shared_ptr<CAppearanceInstance> CAppearanceJsonReader::CopyWithFields(CDefaultsPlan& plan, const std::string& id,
                                                                           const bson::BSONObj* source) {
    // The defaults' map as it stands, sharing their values until each is replaced below; the
    // identifier gets a value of its own at once, as the constructor gives it.
    auto copy = std::make_shared<CAppearanceInstance>(*plan.defaults);
    copy->SetId(id);
    MatchFields(plan, source);

    // The keys in order, so the first field that raises is the one that would raise first
    // when the fields are applied one after the other. The values are replaced without a
    // lookup: the plan's keys were taken from the defaults' map in its order, the copy's map
    // holds the same keys (its identifier already among them), and the defaults do not
    // change while a document is read, so the copy's nodes line up one to one with the keys.
    CPropertySet::PropertyMap& properties = CPropertySetAccess::Map(*copy);
    const std::size_t count = plan.keys.size();
    assert(properties.size() == count);
    auto node = properties.begin();
    for (std::size_t i = 0; i < count; ++i, ++node) {
        assert(node->first == *plan.keys[i].key);
        ReplaceValue(plan, plan.keys[i], plan.fieldOfKey[i], node->second);
    }
    return copy;
}

// Inline, as ReplaceValue: both are steps of CopyWithFields alone, run for every appearance
// and key of a document.
inline void CAppearanceJsonReader::MatchFields(CDefaultsPlan& plan, const bson::BSONObj* source) {
    // Each key's field: the first of its key that makes a property. Fields apply through the
    // template of the defaults' category; without one, none do.
    const std::size_t count = plan.keys.size();
    plan.fieldOfKey.assign(count, nullptr);
    plan.matchedFields.clear();
    if (!source || !plan.fieldTemplate) return;
    // The pointers of `fieldOfKey` point into `matchedFields`, and stay valid only because no
    // field is added past the room reserved here, one place for every field of the source.
    plan.matchedFields.reserve(static_cast<std::size_t>(source->nFields()));
    // An object written by this library holds its fields in key order, so the key after the
    // last one matched is tried first.
    std::size_t expected = 0;
    for (bson::BSONElement element : *source) {
        if (!JsonFieldKept(element)) continue;
        const std::string_view name(element.fieldName());
        std::size_t at = expected;
        if (at >= count || *plan.keys[at].key != name) {
            const auto found = plan.index.find(name);
            if (found == plan.index.end()) continue;  // no such property: applying it skips it
            at = found->second;
        }
        expected = at + 1;
        if (plan.fieldOfKey[at]) continue;
        assert(plan.matchedFields.size() < plan.matchedFields.capacity());
        plan.matchedFields.push_back(std::move(element));  // the loop's copy is not used again
        plan.fieldOfKey[at] = &plan.matchedFields.back();
    }
}

inline void CAppearanceJsonReader::ReplaceValue(CDefaultsPlan& plan, CKeyPlan& key, const bson::BSONElement* field,
                                                std::shared_ptr<CPropertyValue>& value) {
    // A texture takes an object through the template of its own category, and is otherwise
    // copied whole with its own identifier. ("id" and "template" are texts, never textures.)
    if (key.isTexture && field && field->type() == bson::Object) {
        value = TextureWithFields(key, *field);
        return;
    }
    // A field's text goes into the property's value as it does when a set is applied: the
    // converted payload replaces what the value held, whatever it was.
    if (field) {
        if (ValuePtr converted = Convert(plan, key, *field)) {
            value = std::move(converted);
            return;
        }
    }
    ReplaceByDefault(plan, key, value);
}

std::shared_ptr<CPropertyValue> CAppearanceJsonReader::TextureWithFields(const CKeyPlan& key,
                                                                         const bson::BSONElement& field) {
    // Defaults hold no empty texture; one would stay empty, as in a copy.
    if (!key.texture) return arena::MakeValue(InstancePtr());
    const bson::BSONObj nested = field.Obj();
    return CopyOfTexture(key, &nested);
}

void CAppearanceJsonReader::ReplaceByDefault(const CDefaultsPlan& plan, const CKeyPlan& key,
                                             std::shared_ptr<CPropertyValue>& value) {
    if (key.isId) return;  // the value SetId made stays
    if (key.isTemplate)
        value = arena::MakeValue(plan.defaults->GetCategory());
    else if (key.texture)
        value = CopyOfTexture(key, nullptr);
    else
        value = (*key.value)->Clone();
}

std::shared_ptr<CPropertyValue> CAppearanceJsonReader::CopyOfTexture(const CKeyPlan& key, const bson::BSONObj* source) {
    const std::string& textureId = CPropertyValueAccess::Payload<InstancePtr>(**key.value)->get()->GetId();
    return arena::MakeValue(CopyWithFields(*key.texture, textureId, source));
}

std::shared_ptr<CPropertyValue> CAppearanceJsonReader::Convert(const CDefaultsPlan& plan, CKeyPlan& key,
                                                               const bson::BSONElement& field) {
    if (!key.readerKnown) {
        // Looked up before it is kept, so a key whose lookup raises raises again next time.
        key.reader = FindTextFormReader(plan.fieldTemplate->GetPropertyType(*key.key));
        key.readerKnown = true;
        key.reusesLastRead = key.reader && key.reader != FindTextFormReader("string");
    }
    if (!key.reader) return nullptr;
    const std::string text = TextOf(field);
    if (!key.reusesLastRead) return key.reader(text);
    if (key.lastValue && text == key.lastText) return arena::CopyValue(*key.lastValue);
    ValuePtr value = key.reader(text);
    // The value read is the new instance's own; nothing changes it while the document is
    // read, so it stands for its text until the next one comes.
    key.lastText = text;
    key.lastValue = value;
    return value;
}

}  // namespace qel
