// What the library's own readers and builders see of a property set and a property value
// beyond the public interface: the set's map, to fill it in key order or copy it whole, and
// a value's payload, to read it without a copy.
#pragma once

#include <string>

#include <boost/any.hpp>

#include "CPropertySet.h"
#include "CPropertyValue.h"

namespace qel {

struct CPropertySetAccess {
    static CPropertySet::PropertyMap& Map(CPropertySet& set) { return set.m_properties; }
};

struct CPropertyValueAccess {
    // The payload when it is exactly a T, else null.
    template <class T>
    static const T* Payload(const CPropertyValue& value) {
        return boost::any_cast<T>(&value.m_value);
    }
    // The payload when it is exactly a T; raises boost::bad_any_cast otherwise, as
    // CPropertyValue::GetValue does.
    template <class T>
    static const T& PayloadOrRaise(const CPropertyValue& value) {
        const T* payload = Payload<T>(value);
        if (!payload) throw boost::bad_any_cast();
        return *payload;
    }
};

}  // namespace qel
