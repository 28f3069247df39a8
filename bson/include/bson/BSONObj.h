// A document: an ordered list of named fields, as read by fromjson or made by a builder.
// A BSONObj is a cheap handle; copies, nested objects and elements all share one document.
#pragma once

#include <memory>
#include <string>

#include <rapidjson/fwd.h>

#include "bson/BSONElement.h"
#include "bson/BSONExport.h"

namespace bson {

// Dialects of the JSON writer; all of them write the strict form.
enum JsonStringFormat { Strict, TenGen, JS };

class QELBSON_API BSONObj {
public:
    // Iterates the elements in document order (range-for).
    class QELBSON_API iterator {
    public:
        iterator(const BSONObj* object, int index) : m_object(object), m_index(index) {}
        BSONElement operator*() const;
        iterator& operator++() { ++m_index; return *this; }
        bool operator==(const iterator& other) const { return m_index == other.m_index; }
        bool operator!=(const iterator& other) const { return m_index != other.m_index; }

    private:
        const BSONObj* m_object;
        int m_index;
    };

    // The empty object.
    BSONObj();

    bool isEmpty() const;
    int nFields() const;
    // The size of the binary form, computed on each call: 4 + the elements' sizes + 1.
    int objsize() const;
    // objsize within 5 .. 16 MiB + 16 KiB.
    bool isValid() const;

    // The first field of that name; EOO when there is none.
    BSONElement getField(const std::string& name) const;
    BSONElement operator[](const std::string& name) const;
    bool hasField(const std::string& name) const;
    // The string of a String field as a C string; "" when missing or not a string. The
    // text belongs to the document.
    const char* getStringField(const std::string& name) const;
    // A number field converted as BSONElement::numberInt; INT_MIN when missing or not a number.
    int getIntField(const std::string& name) const;
    // The nested object of an Object or Array field; empty when missing or of another kind.
    BSONObj getObjectField(const std::string& name) const;

    iterator begin() const { return iterator(this, 0); }
    iterator end() const { return iterator(this, nFields()); }

    // One line of strict JSON: "{}", or "{ " + the fields joined by ", " + " }". The format
    // and pretty printing are accepted and ignored. Raises assertion 10311 for a double that
    // is not finite.
    std::string jsonString(JsonStringFormat format = Strict, int pretty = 0) const;

private:
    friend struct detail::Access;

    BSONElement elementAt(int index) const;

    std::shared_ptr<const detail::SharedDocument> m_document;
    const rapidjson::Value* m_value = nullptr;  // an object or an array; null for the empty object
};

// A document made by BSONArrayBuilder: its fields are named "0", "1", ....
class QELBSON_API BSONArray : public BSONObj {
public:
    BSONArray() = default;
};

// The old style of iteration: while (it.more()) { BSONElement e = it.next(); }
class QELBSON_API BSONObjIterator {
public:
    explicit BSONObjIterator(const BSONObj& object);

    bool more() const;
    // The next element; EOO once all were taken.
    BSONElement next();

private:
    BSONObj m_object;
    int m_index = 0;
    int m_count = 0;
};

}  // namespace bson
