// An ordered dictionary from a case-sensitive key to a shared property value: the base of
// appearances, templates, editing forms and image descriptions. Copies share the values.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "CPropertyValue.h"
#include "VernithExport.h"

namespace bson {
class BSONObj;
}

namespace qel {

class VERNITH_API CPropertySet {
public:
    using PropertyMap = std::map<std::string, std::shared_ptr<CPropertyValue>>;
    using const_iterator = PropertyMap::const_iterator;

    CPropertySet() = default;
    CPropertySet(const CPropertySet& other) = default;
    CPropertySet& operator=(const CPropertySet& other) = default;
    virtual ~CPropertySet();

    // False, with nothing changed, for an empty value or a key already present.
    bool AddProperty(const std::string& key, const std::shared_ptr<CPropertyValue>& value);
    // Inserts or replaces; false, with nothing changed, for an empty value.
    bool SetProperty(const std::string& key, const std::shared_ptr<CPropertyValue>& value);
    // The stored value itself (changes through it are seen by the set); empty when absent.
    std::shared_ptr<CPropertyValue> FindProperty(const std::string& key) const;
    void RemoveProperty(const std::string& key);
    unsigned int GetCount() const { return static_cast<unsigned int>(m_properties.size()); }

    const_iterator begin() const { return m_properties.begin(); }
    const_iterator end() const { return m_properties.end(); }

    // Adds the object's fields, never replacing a key already present: strings become texts,
    // objects nested sets, arrays lists; null fields and empty arrays are skipped. Always true;
    // errors of the JSON layer pass through and what was added before them stays.
    bool FromJson(const bson::BSONObj& object);

    // The zero value of T for an absent key; otherwise the stored payload, which must be
    // exactly a T (boost::bad_any_cast otherwise).
    template <class T>
    T GetPropertyValue(const std::string& key) const {
        const std::shared_ptr<CPropertyValue> value = FindProperty(key);
        if (!value) return T();
        return value->GetValue<T>();
    }

private:
    // The library's own readers and builders, which fill a set in key order.
    friend struct CPropertySetAccess;

    PropertyMap m_properties;
};

}  // namespace qel
