// Converts the text form of one property type into a property value and back; the
// property-type registry holds one creator per type name.
#pragma once

#include <memory>
#include <string>

#include "CPropertyValue.h"
#include "VernithExport.h"

namespace qel {

class VERNITH_API CPropertyTypeCreator {
public:
    // A new value read from the text; raises boost::bad_lexical_cast where the type's text
    // form can fail ("int", "float", "bool", "mat4").
    virtual std::shared_ptr<CPropertyValue> FromString(const std::string& text) = 0;
    // The text form of the value, whose payload must be the creator's payload type
    // (boost::bad_any_cast otherwise).
    virtual std::string ToString(const std::shared_ptr<CPropertyValue>& value) = 0;

protected:
    // Not virtual: a creator is destroyed by the shared pointer made with its concrete type,
    // never through this class.
    ~CPropertyTypeCreator() = default;
};

// The creator of the payload type T, through the text forms of CPropertyValue.
template <class T>
class TPropertyTypeCreator final : public CPropertyTypeCreator {
public:
    std::shared_ptr<CPropertyValue> FromString(const std::string& text) override {
        return CPropertyValue::FromString<T>(text);
    }
    // An empty pointer gives the empty text.
    std::string ToString(const std::shared_ptr<CPropertyValue>& value) override {
        if (!value) return std::string();
        return value->ToString<T>();
    }
};

}  // namespace qel
