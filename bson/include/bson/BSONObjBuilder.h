// Builders of documents: BSONObjBuilder appends named fields, BSONArrayBuilder the elements of
// an array. Appending an object copies it; the result shares nothing with its source.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <rapidjson/fwd.h>

#include "bson/BSONExport.h"
#include "bson/BSONObj.h"

namespace bson {

class QELBSON_API BSONObjBuilder {
public:
    BSONObjBuilder();
    ~BSONObjBuilder();
    BSONObjBuilder(const BSONObjBuilder&) = delete;
    BSONObjBuilder& operator=(const BSONObjBuilder&) = delete;

    BSONObjBuilder& append(const std::string& name, const std::string& value);
    // A null pointer appends "".
    BSONObjBuilder& append(const std::string& name, const char* value);
    BSONObjBuilder& append(const std::string& name, int value);
    BSONObjBuilder& append(const std::string& name, long value);  // NumberLong, like long long
    BSONObjBuilder& append(const std::string& name, long long value);
    BSONObjBuilder& append(const std::string& name, double value);
    BSONObjBuilder& append(const std::string& name, bool value);
    // An Object field holding a copy of the object.
    BSONObjBuilder& append(const std::string& name, const BSONObj& value);
    // An Array field holding a copy of the array.
    BSONObjBuilder& append(const std::string& name, const BSONArray& value);
    // An Array field holding copies of the object's values in document order.
    BSONObjBuilder& appendArray(const std::string& name, const BSONObj& values);
    BSONObjBuilder& appendNull(const std::string& name);

    // The built object. The builder is done after it: further appends are ignored and
    // obj() gives the same object again.
    BSONObj obj();

private:
    BSONObjBuilder& add(const std::string& name, rapidjson::Value& value, bool isLong);

    std::shared_ptr<detail::SharedDocument> m_document;
    std::vector<unsigned> m_longFields;  // indices of NumberLong fields whose value fits 32 bits
    bool m_done = false;
};

class QELBSON_API BSONArrayBuilder {
public:
    BSONArrayBuilder();
    ~BSONArrayBuilder();
    BSONArrayBuilder(const BSONArrayBuilder&) = delete;
    BSONArrayBuilder& operator=(const BSONArrayBuilder&) = delete;

    BSONArrayBuilder& append(const std::string& value);
    // A null pointer appends "".
    BSONArrayBuilder& append(const char* value);
    BSONArrayBuilder& append(int value);
    BSONArrayBuilder& append(long value);  // NumberLong, like long long
    BSONArrayBuilder& append(long long value);
    BSONArrayBuilder& append(double value);
    BSONArrayBuilder& append(bool value);
    // An Object element holding a copy of the object.
    BSONArrayBuilder& append(const BSONObj& value);
    // An Array element holding a copy of the array.
    BSONArrayBuilder& append(const BSONArray& value);
    BSONArrayBuilder& appendNull();

    // The built array. The builder is done after it: further appends are ignored and arr()
    // gives the same array again.
    BSONArray arr();

private:
    BSONArrayBuilder& add(rapidjson::Value& value, bool isLong);

    std::shared_ptr<detail::SharedDocument> m_document;
    std::vector<unsigned> m_longItems;  // indices of NumberLong items whose value fits 32 bits
    bool m_done = false;
};

}  // namespace bson
