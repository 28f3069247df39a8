#include "persistence/AppearanceJsonReader.h"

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

CAppearanceJsonReader::CPlan* CAppearanceJsonReader::PlanOf(const CAppearanceInstance& defaults) {
    std::unique_ptr<CPlan>& slot = m_plans[&defaults];
    if (slot) return slot.get();
    auto plan = std::make_unique<CPlan>();
    plan->defaults = &defaults;
    plan->fieldTemplate = m_pManager->FindTemplate(defaults.GetCategory());
    plan->entries.reserve(defaults.GetCount());
    for (const auto& property : defaults) {
        CEntry entry;
        entry.key = &property.first;
        entry.value = &property.second;
        entry.isId = property.first == kIdKey;
        entry.isTemplate = property.first == kTemplateKey;
        if (const InstancePtr* texture = CPropertyValueAccess::Payload<InstancePtr>(*property.second)) {
            entry.isTexture = true;
            if (*texture) entry.texture = PlanOf(**texture);
        }
        plan->index.emplace(property.first, plan->entries.size());
        plan->entries.push_back(std::move(entry));
    }
    slot = std::move(plan);
    return slot.get();
}

std::shared_ptr<CAppearanceInstance> CAppearanceJsonReader::CopyWithFields(CPlan& plan, const std::string& id,
                                                                           const bson::BSONObj* source) {
    const CAppearanceInstance& defaults = *plan.defaults;
    // The defaults' map as it stands, sharing their values until each is replaced below; the
    // identifier gets a value of its own at once, as the constructor gives it.
    auto copy = std::make_shared<CAppearanceInstance>(defaults);
    copy->SetId(id);

    // Each entry's field: the first of its key that makes a property. Fields apply through
    // the template of the defaults' category; without one, none do. An object written by
    // this library holds its fields in key order, so the next entry is tried first.
    const std::size_t count = plan.entries.size();
    plan.fields.assign(count, nullptr);
    plan.kept.clear();
    if (source && plan.fieldTemplate) {
        plan.kept.reserve(static_cast<std::size_t>(source->nFields()));
        std::size_t expected = 0;
        for (const bson::BSONElement element : *source) {
            if (!JsonFieldKept(element)) continue;
            const std::string_view key(element.fieldName());
            std::size_t at = expected;
            if (at >= count || *plan.entries[at].key != key) {
                const auto found = plan.index.find(key);
                if (found == plan.index.end()) continue;  // no such property: applying it skips it
                at = found->second;
            }
            expected = at + 1;
            if (plan.fields[at]) continue;
            plan.kept.push_back(element);
            plan.fields[at] = &plan.kept.back();
        }
    }

    // The entries in key order, so the first field that raises is the one that would raise
    // first when the fields are applied one after the other.
    CPropertySet::PropertyMap& properties = CPropertySetAccess::Map(*copy);
    auto node = properties.begin();
    for (std::size_t i = 0; i < count; ++i, ++node) {
        CEntry& entry = plan.entries[i];
        const bson::BSONElement* field = plan.fields[i];
        const ValuePtr& defaultValue = *entry.value;

        // A texture takes an object through the template of its own category, and is
        // otherwise copied whole with its own identifier. ("id" and "template" are texts,
        // never textures.)
        if (entry.isTexture && field && field->type() == bson::Object) {
            // Defaults hold no empty texture; one would stay empty, as in a copy.
            if (!entry.texture) {
                node->second = arena::MakeValue(InstancePtr());
                continue;
            }
            const bson::BSONObj nested = field->Obj();
            const std::string& textureId = CPropertyValueAccess::Payload<InstancePtr>(*defaultValue)->get()->GetId();
            node->second = arena::MakeValue(CopyWithFields(*entry.texture, textureId, &nested));
            continue;
        }

        // A field's text goes into the property's value as it does when a set is applied: the
        // converted payload replaces what the value held, whatever it was.
        ValuePtr value = field ? Convert(plan, entry, *field) : nullptr;
        if (value) {
            node->second = std::move(value);
        } else if (entry.isId) {
            // The value SetId made stays.
        } else if (entry.isTemplate) {
            node->second = arena::MakeValue(defaults.GetCategory());
        } else if (entry.texture) {
            const std::string& textureId = CPropertyValueAccess::Payload<InstancePtr>(*defaultValue)->get()->GetId();
            node->second = arena::MakeValue(CopyWithFields(*entry.texture, textureId, nullptr));
        } else {
            node->second = defaultValue->Clone();
        }
    }
    return copy;
}

std::shared_ptr<CPropertyValue> CAppearanceJsonReader::Convert(const CPlan& plan, CEntry& entry,
                                                               const bson::BSONElement& field) {
    if (!entry.readerKnown) {
        // Looked up before it is kept, so a key whose lookup raises raises again next time.
        entry.reader = FindTextFormReader(plan.fieldTemplate->GetPropertyType(*entry.key));
        entry.readerKnown = true;
        entry.remembers = entry.reader && entry.reader != FindTextFormReader("string");
    }
    if (!entry.reader) return nullptr;
    const std::string text = TextOf(field);
    if (!entry.remembers) return entry.reader(text);
    if (entry.lastValue && text == entry.lastText) return arena::CopyValue(*entry.lastValue);
    ValuePtr value = entry.reader(text);
    // The value read is the new instance's own; nothing changes it while the document is
    // read, so it stands for its text until the next one comes.
    entry.lastText = text;
    entry.lastValue = value;
    return value;
}

}  // namespace qel
