// One dynamically typed property value of an appearance, template, editing form or shader
// part. The payload is one of thirteen types; nine of them have a text form that templates,
// the appearance JSON and edit messages share.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include <boost/any.hpp>

#include <kernou/Matrix.h>
#include <kernou/Vec.h>

#include "VernithExport.h"

namespace qel {

class CAppearanceInstance;
class CPropertySet;

class VERNITH_API CPropertyValue {
public:
    CPropertyValue() = default;
    // Holds a std::string copy of the text; a null pointer gives the empty text.
    CPropertyValue(const char* text) : m_value(std::string(text ? text : "")) {}
    // Character pointers and arrays go to the text constructor above, so a value never holds
    // a pointer into the caller's buffer.
    template <class T, class = std::enable_if_t<!std::is_convertible<const T&, const char*>::value>>
    CPropertyValue(const T& value) : m_value(value) {}
    CPropertyValue(const CPropertyValue& other) = default;
    CPropertyValue& operator=(const CPropertyValue& other) {
        if (this != &other) {
            boost::any copy(other.m_value);
            m_value.swap(copy);
        }
        return *this;
    }
    virtual ~CPropertyValue();

    // The payload's type; typeid(void) when empty.
    const std::type_info& GetType() const { return m_value.type(); }

    // A copy of the payload; raises boost::bad_any_cast unless it is exactly a T.
    template <class T>
    T GetValue() const {
        return boost::any_cast<T>(m_value);
    }

    // A texture payload is assigned into this value's own appearance (same category only);
    // any other payload replaces this value's payload.
    void Assign(const CPropertyValue& other);
    // The same for a value the caller no longer needs: a payload that is not a texture is
    // taken over rather than copied, and the other value is left empty.
    void Assign(CPropertyValue&& other);

    // A separate copy; a texture payload becomes a separate appearance with the same id.
    std::shared_ptr<CPropertyValue> Clone() const;

    // A new value holding the T read from its text form.
    template <class T>
    static std::shared_ptr<CPropertyValue> FromString(const std::string& text);

    // The text form of the payload read as a T; raises boost::bad_any_cast first when
    // the payload is not exactly a T.
    template <class T>
    std::string ToString();

    template <class T>
    static std::shared_ptr<CPropertyValue> Create(const T& value) {
        return std::make_shared<CPropertyValue>(value);
    }

private:
    // The library's own readers, which look at a payload without copying it.
    friend struct CPropertyValueAccess;

    boost::any m_value;
};

template <>
inline std::shared_ptr<CPropertyValue> CPropertyValue::Create<const char*>(const char* const& value) {
    return std::make_shared<CPropertyValue>(value);
}

// The nine payload types that have a text form, in one list from which the library makes
// the two conversions of each type (declared just below) and the property-type registry's
// entries. Each type's property type names, reading and writing are kept together in the
// library's text-form traits. Used inside namespace qel.
#define VERNITH_TEXT_FORM_TYPES(X) \
    X(int)                         \
    X(float)                       \
    X(bool)                        \
    X(std::string)                 \
    X(CVec2<float>)                \
    X(CVec3<float>)                \
    X(CVec4<float>)                \
    X(CMatrix3<float>)             \
    X(CMatrix4<float>)

#define VERNITH_DECLARE_TEXT_FORM(T)                                                               \
    template <>                                                                                    \
    VERNITH_API std::shared_ptr<CPropertyValue> CPropertyValue::FromString<T>(const std::string&); \
    template <>                                                                                    \
    VERNITH_API std::string CPropertyValue::ToString<T>();
VERNITH_TEXT_FORM_TYPES(VERNITH_DECLARE_TEXT_FORM)
#undef VERNITH_DECLARE_TEXT_FORM

// Rows one after another, elements separated by a tab, each row ended by std::endl;
// numbers in the classic locale with the stream's precision.
VERNITH_API std::ostream& operator<<(std::ostream& out, const CMatrix4<float>& matrix);
// Sixteen floats in memory order, with only what the stream itself skips between them.
VERNITH_API std::istream& operator>>(std::istream& in, CMatrix4<float>& matrix);

}  // namespace qel
