/*
 * Carries an error code with its message: what() gives the message alone, toString() puts the code
 * and a space first.
 */
#include "bson/assertion.h"

#include <utility>

namespace bson {

assertion::assertion(int code, std::string message) : m_code(code), m_message(std::move(message)) {}

int assertion::getCode() const {
    return m_code;
}

const char* assertion::what() const noexcept {
    return m_message.c_str();
}

std::string assertion::toString() const {
    return std::to_string(m_code) + " " + m_message;
}

}  // namespace bson
