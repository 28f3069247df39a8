// The error of the bson layer: a numeric code and a message (10340 for JSON text that does
// not parse, 10311 for a number that JSON cannot represent).
#pragma once

#include <exception>
#include <string>

#include "bson/BSONExport.h"

namespace bson {

class QELBSON_API assertion : public std::exception {
public:
    assertion(int code, std::string message);

    int getCode() const;
    // The message alone.
    const char* what() const noexcept override;
    // The code and the message, as "10340 Failure parsing ...".
    std::string toString() const;

private:
    int m_code;
    std::string m_message;
};

}  // namespace bson
