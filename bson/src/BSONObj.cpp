/*
 * Implements lookup, iteration and size computation over a node of a shared document. The node is
 * an object or an array, and a null node stands for the empty object, so the methods test for null
 * before they touch it. Fields are handed out as elements that share the document. The named
 * getters all go through getField and leave the handling of missing fields to the EOO element it
 * returns; both ways of iterating end in elementAt.
 */
#include "bson/BSONObj.h"

#include <climits>
#include <cstring>

#include "SharedDocument.h"

namespace bson {

namespace {

const long long kMaxObjectSize = 16 * 1024 * 1024 + 16 * 1024;

// Declared ahead because ValueSize and ContainerSize call each other, one level of nesting at a
// time.
long long ContainerSize(const rapidjson::Value& container, const detail::SharedDocument* document);

// The size of a value in the binary form, without its type byte and name.
long long ValueSize(const rapidjson::Value& value, const detail::SharedDocument* document) {
    switch (detail::KindOf(value, document)) {
    case NumberDouble: return 8;
    case String: return 4 + static_cast<long long>(value.GetStringLength()) + 1;
    case Object:
    case Array: return ContainerSize(value, document);
    case Bool: return 1;
    case NumberInt: return 4;
    case NumberLong: return 8;
    // Null takes no value bytes; its type byte and name are counted by the container.
    default: return 0;
    }
}

// 4 bytes of length, each element (type byte, name, NUL, value), the closing NUL.
long long ContainerSize(const rapidjson::Value& container, const detail::SharedDocument* document) {
    // An object with the single NumberInt field "a" takes 5 + 1 + 1 + 1 + 4 = 12 bytes.
    long long size = 4 + 1;
    if (container.IsObject()) {
        for (auto member = container.MemberBegin(); member != container.MemberEnd(); ++member)
            size += 1 + static_cast<long long>(detail::KeyLength(member->name)) + 1 + ValueSize(member->value, document);
    } else {
        char name[12];
        for (rapidjson::SizeType i = 0; i < container.Size(); ++i)
            size += 1 + static_cast<long long>(detail::IndexName(i, name)) + 1 + ValueSize(container[i], document);
    }
    return size;
}

// The index an array field name stands for: decimal digits without a leading zero.
bool ParseIndex(const std::string& name, rapidjson::SizeType count, rapidjson::SizeType& index) {
    // At most ten digits are let through, so the sum below cannot overflow. "0" passes, while ""
    // and "01" are refused.
    if (name.empty() || name.size() > 10 || (name.size() > 1 && name[0] == '0')) return false;
    unsigned long long value = 0;
    for (const char c : name) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    // Compared before narrowing: "4294967296" is refused here, whereas the cast would turn it into
    // index 0.
    if (value >= count) return false;
    index = static_cast<rapidjson::SizeType>(value);
    return true;
}

}  // namespace

BSONElement BSONObj::iterator::operator*() const {
    return m_object->elementAt(m_index);
}

BSONObj::BSONObj() = default;

bool BSONObj::isEmpty() const {
    return nFields() == 0;
}

int BSONObj::nFields() const {
    if (!m_value) return 0;
    return static_cast<int>(m_value->IsObject() ? m_value->MemberCount() : m_value->Size());
}

int BSONObj::objsize() const {
    // The same 5 bytes ContainerSize gives for a container without elements.
    if (!m_value) return 5;
    const long long size = ContainerSize(*m_value, m_document.get());
    return size > INT_MAX ? INT_MAX : static_cast<int>(size);
}

bool BSONObj::isValid() const {
    const long long size = m_value ? ContainerSize(*m_value, m_document.get()) : 5;
    return size >= 5 && size <= kMaxObjectSize;
}

BSONElement BSONObj::getField(const std::string& name) const {
    if (!m_value) return BSONElement();
    if (m_value->IsArray()) {
        // An array has no stored names, so the name is turned into a position and no scan is
        // needed.
        rapidjson::SizeType index = 0;
        if (!ParseIndex(name, m_value->Size(), index)) return BSONElement();
        return detail::Access::MakeItem(m_document, (*m_value)[index], index);
    }
    // Names compare as C strings: a key ends at a NUL byte it holds, so no key matches a
    // name that holds one.
    if (std::memchr(name.data(), '\0', name.size())) return BSONElement();
    for (auto member = m_value->MemberBegin(); member != m_value->MemberEnd(); ++member) {
        const char* key = member->name.GetString();
        const std::size_t length = member->name.GetStringLength();
        // The key must start with the name and end right there, at its full length or at a NUL.
        // For the name "a", the key "ab" fails on its second byte. That byte is read only when the
        // key is longer than the name, so the access stays inside the key.
        if (name.size() <= length && std::memcmp(key, name.data(), name.size()) == 0 &&
            (name.size() == length || key[name.size()] == '\0'))
            return detail::Access::MakeMember(m_document, *member);
    }
    return BSONElement();
}

BSONElement BSONObj::operator[](const std::string& name) const {
    return getField(name);
}

bool BSONObj::hasField(const std::string& name) const {
    // A field holding null counts as present.
    return !getField(name).eoo();
}

const char* BSONObj::getStringField(const std::string& name) const {
    // The element is a temporary, but the text lies in the document and stays valid while some
    // handle keeps that alive.
    return getField(name).valuestr();
}

int BSONObj::getIntField(const std::string& name) const {
    const BSONElement element = getField(name);
    // A stored number at or below INT_MIN gives the same result as a missing field.
    return element.isNumber() ? element.numberInt() : INT_MIN;
}

BSONObj BSONObj::getObjectField(const std::string& name) const {
    return getField(name).Obj();
}

BSONElement BSONObj::elementAt(int index) const {
    // This also covers the null node: nFields() is 0 for it, so m_value is not dereferenced below.
    if (index < 0 || index >= nFields()) return BSONElement();
    const auto position = static_cast<rapidjson::SizeType>(index);
    if (m_value->IsObject()) return detail::Access::MakeMember(m_document, *(m_value->MemberBegin() + position));
    return detail::Access::MakeItem(m_document, (*m_value)[position], position);
}

// The iterator keeps its own handle, so the object passed in may be a temporary.
BSONObjIterator::BSONObjIterator(const BSONObj& object) : m_object(object), m_count(object.nFields()) {}

bool BSONObjIterator::more() const {
    return m_index < m_count;
}

BSONElement BSONObjIterator::next() {
    if (m_index >= m_count) return BSONElement();
    return *BSONObj::iterator(&m_object, m_index++);
}

}  // namespace bson
