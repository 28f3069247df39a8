/*
 * Reads single values out of a shared document and decides which kind a value has. An element
 * holds pointers into the document's tree plus a reference that keeps the tree alive; the
 * functions of Access fill these in without copying the value. KindOf derives the kind from the
 * stored node and the document's record of longs, and type() and the numeric accessors build on
 * it. Asking for a wrong kind never raises: the accessors answer with zero, false, "" or an empty
 * container.
 */
#include "bson/BSONElement.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

#include "SharedDocument.h"
#include "bson/BSONObj.h"

namespace bson {
namespace detail {

// The document looks a long up by the address of its node, so value must be the node inside the
// tree; a copy of it would lose its NumberLong kind.
BSONType KindOf(const rapidjson::Value& value, const SharedDocument* document) {
    switch (value.GetType()) {
    case rapidjson::kNullType: return jstNULL;
    case rapidjson::kFalseType:
    case rapidjson::kTrueType: return Bool;
    case rapidjson::kObjectType: return Object;
    case rapidjson::kArrayType: return Array;
    case rapidjson::kStringType: return String;
    case rapidjson::kNumberType:
        // The tree stores a small long just like an int. The number 5 is NumberLong when the
        // document has its address on record, else NumberInt; 3000000000 needs no record, since it
        // fails IsInt.
        if (value.IsInt()) return document && document->IsLong(&value) ? NumberLong : NumberInt;
        if (value.IsInt64()) return NumberLong;
        // Integers beyond the 64-bit range and numbers with a fraction or an exponent.
        return NumberDouble;
    }
    return EOO;
}

// Counts up to the first NUL byte, so a key holding a, NUL, b has length 1. Sizes and copied keys
// both follow this rule.
std::size_t KeyLength(const rapidjson::Value& key) {
    return std::strlen(key.GetString());
}

// The buffer needs room for 11 bytes: ten digits of a 32-bit index and the NUL.
std::size_t IndexName(unsigned index, char* buffer) {
    char digits[12];
    std::size_t count = 0;
    // Digits come out lowest first and are reversed below: 120 gives 0, 2, 1 and then "120",
    // length 3. Testing at the end of the loop makes index 0 yield "0" rather than an empty name.
    do {
        digits[count++] = static_cast<char>('0' + index % 10);
        index /= 10;
    } while (index != 0);
    for (std::size_t i = 0; i < count; ++i) buffer[i] = digits[count - 1 - i];
    buffer[count] = '\0';
    return count;
}

BSONElement Access::MakeMember(const std::shared_ptr<const SharedDocument>& document,
                               const rapidjson::Value::Member& member) {
    BSONElement element;
    element.m_document = document;
    element.m_name = &member.name;
    element.m_value = &member.value;
    return element;
}

BSONElement Access::MakeItem(const std::shared_ptr<const SharedDocument>& document,
                             const rapidjson::Value& item, unsigned index) {
    BSONElement element;
    element.m_document = document;
    // m_name stays null, which makes fieldName() fall back to the index text stored in the element
    // itself.
    element.m_value = &item;
    IndexName(index, element.m_index);
    return element;
}

}  // namespace detail

namespace {

// A double cut toward zero into the range of T; NaN gives 0.
template <typename T>
T CutDouble(double value, double lowest, double beyondHighest) {
    if (std::isnan(value)) return 0;
    // Both bounds are tested before the cast, because casting a double outside the range of T is
    // undefined behaviour. Inside the range, -3.9 becomes -3.
    if (value <= lowest) return std::numeric_limits<T>::min();
    if (value >= beyondHighest) return std::numeric_limits<T>::max();
    return static_cast<T>(value);
}

}  // namespace

BSONElement::BSONElement() = default;

BSONType BSONElement::type() const {
    return m_value ? detail::KindOf(*m_value, m_document.get()) : EOO;
}

const char* BSONElement::fieldName() const {
    return m_name ? m_name->GetString() : m_index;
}

bool BSONElement::eoo() const {
    return m_value == nullptr;
}

bool BSONElement::isNull() const {
    return m_value && m_value->IsNull();
}

std::string BSONElement::String() const {
    if (!m_value || !m_value->IsString()) return std::string();
    return std::string(m_value->GetString(), m_value->GetStringLength());
}

const char* BSONElement::valuestr() const {
    return m_value && m_value->IsString() ? m_value->GetString() : "";
}

BSONObj BSONElement::Obj() const {
    if (!m_value || !(m_value->IsObject() || m_value->IsArray())) return BSONObj();
    return detail::Access::MakeObj(m_document, m_value);
}

BSONObj BSONElement::embeddedObject() const {
    return Obj();
}

std::vector<BSONElement> BSONElement::Array() const {
    std::vector<BSONElement> items;
    if (!m_value || !m_value->IsArray()) return items;
    items.reserve(m_value->Size());
    for (rapidjson::SizeType i = 0; i < m_value->Size(); ++i)
        items.push_back(detail::Access::MakeItem(m_document, (*m_value)[i], i));
    return items;
}

int BSONElement::Int() const {
    // The kind must match exactly: a NumberLong holding 5 gives 0 here, while numberInt() gives 5.
    return type() == NumberInt ? m_value->GetInt() : 0;
}

long long BSONElement::Long() const {
    return type() == NumberLong ? m_value->GetInt64() : 0;
}

double BSONElement::Double() const {
    return type() == NumberDouble ? m_value->GetDouble() : 0.0;
}

bool BSONElement::Bool() const {
    return m_value && m_value->IsBool() && m_value->GetBool();
}

bool BSONElement::isNumber() const {
    return m_value && m_value->IsNumber();
}

int BSONElement::numberInt() const {
    switch (type()) {
    case NumberInt: return m_value->GetInt();
    case NumberLong: {
        const long long value = m_value->GetInt64();
        // Clamped while still 64 bits wide, so 3000000000 gives 2147483647 instead of wrapping.
        if (value < INT_MIN) return INT_MIN;
        if (value > INT_MAX) return INT_MAX;
        return static_cast<int>(value);
    }
    case NumberDouble: return CutDouble<int>(m_value->GetDouble(), -2147483648.0, 2147483647.0);
    default: return 0;
    }
}

long long BSONElement::numberLong() const {
    switch (type()) {
    case NumberInt:
    case NumberLong: return m_value->GetInt64();
    case NumberDouble:
        // The upper bound is 2 to the power 63, one above the highest long long, because that
        // highest value has no exact double.
        return CutDouble<long long>(m_value->GetDouble(), -9223372036854775808.0, 9223372036854775808.0);
    default: return 0;
    }
}

double BSONElement::numberDouble() const {
    return isNumber() ? m_value->GetDouble() : 0.0;
}

bool BSONElement::isABSONObj() const {
    return m_value && (m_value->IsObject() || m_value->IsArray());
}

}  // namespace bson
