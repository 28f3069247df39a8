// One field of a document: its name, its kind and its value. An element is a cheap handle
// that shares the document it was taken from and keeps it alive.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <rapidjson/fwd.h>

#include "bson/BSONExport.h"

namespace bson {

// The kinds of values, numbered as in the binary form.
enum BSONType {
    EOO = 0,  // no value: the element of a missing field
    NumberDouble = 1,
    String = 2,
    Object = 3,
    Array = 4,
    Bool = 8,
    jstNULL = 10,
    NumberInt = 16,
    NumberLong = 18
};

class BSONObj;

namespace detail {
struct SharedDocument;
struct Access;
}  // namespace detail

class QELBSON_API BSONElement {
public:
    // The EOO element.
    BSONElement();

    BSONType type() const;
    // The field name; "0", "1", ... for the elements of an array, "" for EOO. The text belongs
    // to the element (array elements) or its document and lives as long as both do.
    const char* fieldName() const;
    bool eoo() const;
    bool isNull() const;

    // The string of a String element with its full length, NUL bytes included; "" otherwise.
    std::string String() const;
    // The string of a String element as a C string (so it ends at a NUL byte it holds);
    // "" otherwise. The text belongs to the document.
    const char* valuestr() const;

    // The nested object of an Object or Array element (an array reads as the object whose
    // keys are "0", "1", ...); the empty object for other kinds. It shares the document.
    BSONObj Obj() const;
    BSONObj embeddedObject() const;
    // The elements of an Array element in index order; empty for other kinds.
    std::vector<BSONElement> Array() const;

    // The value of an element of exactly that kind; 0 (false) for every other kind.
    int Int() const;
    long long Long() const;
    double Double() const;
    bool Bool() const;

    // NumberInt, NumberLong or NumberDouble.
    bool isNumber() const;
    // Any number converted: a fraction is cut toward zero, values beyond the target range
    // give its nearest bound, NaN gives 0; 0 for an element that is not a number.
    int numberInt() const;
    long long numberLong() const;
    double numberDouble() const;

    // Object or Array.
    bool isABSONObj() const;

private:
    friend struct detail::Access;

    std::shared_ptr<const detail::SharedDocument> m_document;
    const rapidjson::Value* m_name = nullptr;   // the member name; null for array elements and EOO
    const rapidjson::Value* m_value = nullptr;  // null for EOO
    char m_index[12] = {};                      // the field name of an array element
};

}  // namespace bson
