#include "CPropertySet.h"

#include <locale>
#include <sstream>
#include <vector>

#include <bson/bson.h>

#include "model/JsonFields.h"

namespace qel {

CPropertySet::~CPropertySet() = default;

bool CPropertySet::AddProperty(const std::string& key, const std::shared_ptr<CPropertyValue>& value) {
    if (!value) return false;
    return m_properties.emplace(key, value).second;
}

bool CPropertySet::SetProperty(const std::string& key, const std::shared_ptr<CPropertyValue>& value) {
    if (!value) return false;
    m_properties[key] = value;
    return true;
}

std::shared_ptr<CPropertyValue> CPropertySet::FindProperty(const std::string& key) const {
    const auto found = m_properties.find(key);
    return found == m_properties.end() ? std::shared_ptr<CPropertyValue>() : found->second;
}

void CPropertySet::RemoveProperty(const std::string& key) {
    m_properties.erase(key);
}

// A JSON string up to its first NUL byte, as the model keeps texts. Numbers and booleans
// have no form of their own in the model: every reader of a scalar property expects a
// text, so they are kept as text.
bool JsonScalarText(const bson::BSONElement& element, std::string& text) {
    switch (element.type()) {
    case bson::String:
        text = element.valuestr();
        return true;
    case bson::NumberInt:
        text = std::to_string(element.Int());
        return true;
    case bson::NumberLong:
        text = std::to_string(element.Long());
        return true;
    case bson::NumberDouble: {
        std::ostringstream out;
        out.imbue(std::locale::classic());
        out.precision(16);
        out << element.Double();
        text = out.str();
        return true;
    }
    case bson::Bool:
        text = element.Bool() ? "1" : "0";  // the bool text form
        return true;
    default:
        return false;
    }
}

bool JsonFieldKept(const bson::BSONElement& element) {
    switch (element.type()) {
    case bson::Object:
        return true;
    case bson::Array:
        return !element.Obj().isEmpty();
    case bson::String:
    case bson::NumberInt:
    case bson::NumberLong:
    case bson::NumberDouble:
    case bson::Bool:
        return true;
    default:
        return false;
    }
}

bool CPropertySet::FromJson(const bson::BSONObj& object) {
    for (const bson::BSONElement& element : object) {
        // Of several fields under one key the first that makes a property stays.
        if (!JsonFieldKept(element)) continue;
        const std::string key = element.fieldName();
        if (m_properties.count(key)) continue;
        switch (element.type()) {
        case bson::Array: {
            const std::vector<bson::BSONElement> items = element.Array();
            const bson::BSONType first = items.front().type();
            if (first == bson::Object || first == bson::Array) {
                std::vector<std::shared_ptr<CPropertySet>> sets;
                for (const bson::BSONElement& item : items) {
                    // Only objects and arrays make sets; other elements have no set form.
                    if (item.type() != bson::Object && item.type() != bson::Array) continue;
                    auto set = std::make_shared<CPropertySet>();
                    set->FromJson(item.Obj());
                    sets.push_back(set);
                }
                AddProperty(key, CPropertyValue::Create(sets));
            } else {
                std::vector<std::string> texts;
                for (const bson::BSONElement& item : items) {
                    std::string text;
                    JsonScalarText(item, text);  // an element without a text form is kept as ""
                    texts.push_back(text);
                }
                AddProperty(key, CPropertyValue::Create(texts));
            }
            break;
        }
        case bson::Object: {
            auto set = std::make_shared<CPropertySet>();
            set->FromJson(element.Obj());
            AddProperty(key, CPropertyValue::Create(set));
            break;
        }
        default: {
            std::string text;
            JsonScalarText(element, text);
            AddProperty(key, CPropertyValue::Create(text));
            break;
        }
        }
    }
    return true;
}

}  // namespace qel
