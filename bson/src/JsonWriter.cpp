/*
 * Writes a document as JSON text by walking its tree of values and appending to a single string.
 * AppendValue picks the form of a value by its kind and goes back into AppendObject or AppendArray
 * for containers, so the call depth follows the nesting. The shared document is handed down
 * through these calls because the kind is worked out from the value and its document together. A
 * double that is not finite ends the walk with an exception, and the text built so far is dropped.
 */
#include <charconv>
#include <cmath>
#include <string>

#include "SharedDocument.h"
#include "bson/BSONObj.h"
#include "bson/assertion.h"

namespace bson {

namespace {

const int kNumberNotRepresentable = 10311;

// Quotes and escapes a text: the quote, the backslash and the bytes below 0x20 are escaped,
// every other byte (the slash and UTF-8 sequences too) is written as it is.
void AppendQuoted(std::string& out, const char* text, std::size_t length) {
    static const char kHex[] = "0123456789abcdef";
    out += '"';
    std::size_t plain = 0;  // start of the bytes not yet written
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        // Plain bytes go out in runs: for ab"c the quote at i = 2 appends ab and moves plain to 3,
        // and the c follows after the loop.
        out.append(text + plain, i - plain);
        plain = i + 1;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
            break;
        }
    }
    out.append(text + plain, length - plain);
    out += '"';
}

// A double as a stream of the classic locale prints it with 16 significant digits (the %.16g
// form), whatever the global locale is.
void AppendDouble(std::string& out, double value) {
    // The longest result has 23 characters (sign, 16 digits, point, e-308), so the conversion
    // cannot run out of room.
    char digits[32];
    const std::to_chars_result written =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 16);
    const std::string number(digits, written.ptr);
    // Tested after the conversion so that the message can show the value, such as inf; out is
    // still untouched.
    if (!std::isfinite(value))
        throw assertion(kNumberNotRepresentable, "Number " + number + " cannot be represented in JSON");
    out += number;
}

void AppendObject(std::string& out, const rapidjson::Value& container, const detail::SharedDocument* document);
void AppendArray(std::string& out, const rapidjson::Value& array, const detail::SharedDocument* document);

void AppendValue(std::string& out, const rapidjson::Value& value, const detail::SharedDocument* document) {
    switch (detail::KindOf(value, document)) {
    case NumberDouble: AppendDouble(out, value.GetDouble()); break;
    case String: AppendQuoted(out, value.GetString(), value.GetStringLength()); break;
    case Object: AppendObject(out, value, document); break;
    case Array: AppendArray(out, value, document); break;
    case Bool: out += value.GetBool() ? "true" : "false"; break;
    case NumberInt:
    case NumberLong: out += std::to_string(value.GetInt64()); break;
    default: out += "null"; break;
    }
}

// "{ "key" : value, ... }", or "{}"; an array written this way gets the keys "0", "1", ....
void AppendObject(std::string& out, const rapidjson::Value& container, const detail::SharedDocument* document) {
    // jsonString sends its root here whatever its type, so an array [5] at the top becomes { "0" :
    // 5 }.
    const bool isObject = container.IsObject();
    const rapidjson::SizeType count = isObject ? container.MemberCount() : container.Size();
    if (count == 0) {
        out += "{}";
        return;
    }
    out += "{ ";
    // Ten digits for the largest 32-bit index, plus the NUL, fit.
    char index[12];
    for (rapidjson::SizeType i = 0; i < count; ++i) {
        if (i > 0) out += ", ";
        if (isObject) {
            const auto member = container.MemberBegin() + i;
            AppendQuoted(out, member->name.GetString(), detail::KeyLength(member->name));
            out += " : ";
            AppendValue(out, member->value, document);
        } else {
            AppendQuoted(out, index, detail::IndexName(i, index));
            out += " : ";
            AppendValue(out, container[i], document);
        }
    }
    out += " }";
}

// "[ value, ... ]", or "[]".
void AppendArray(std::string& out, const rapidjson::Value& array, const detail::SharedDocument* document) {
    if (array.Empty()) {
        out += "[]";
        return;
    }
    out += "[ ";
    for (rapidjson::SizeType i = 0; i < array.Size(); ++i) {
        if (i > 0) out += ", ";
        AppendValue(out, array[i], document);
    }
    out += " ]";
}

}  // namespace

std::string BSONObj::jsonString(JsonStringFormat, int) const {
    if (!m_value) return "{}";
    std::string out;
    AppendObject(out, *m_value, m_document.get());
    return out;
}

}  // namespace bson
