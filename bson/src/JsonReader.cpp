#include "bson/json.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <new>
#include <string>
#include <system_error>

#include <rapidjson/error/error.h>
#include <rapidjson/reader.h>

#include "SharedDocument.h"
#include "bson/assertion.h"

namespace bson {

namespace {

const int kParseErrorCode = 10340;

// Nesting beyond this is refused like a syntax error, so that neither the parser nor the
// recursive readers of a document run out of stack on hostile text.
const unsigned kMaxDepth = 256;

// Numbers reach the handler as their text (see ReadNumber); the grammar, and the refusal of
// numbers too large for a double, are RapidJSON's as before.
const unsigned kParseFlags = rapidjson::kParseInsituFlag | rapidjson::kParseNumbersAsStringsFlag;

// White space as the classic locale's isspace takes it.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::size_t SkipSpace(const char* text, std::size_t length, std::size_t position) {
    while (position < length && IsSpace(text[position])) ++position;
    return position;
}

[[noreturn]] void Fail(const char* text, std::size_t length, std::size_t offset) {
    offset = std::min(offset, length);
    const std::size_t shown = std::min<std::size_t>(10, length - offset);
    throw assertion(kParseErrorCode, "Failure parsing JSON string near: " + std::string(text + offset, shown));
}

// RapidJSON skips only space, tab, line feed and carriage return; the vertical tab and the
// form feed between tokens become spaces. Bytes inside strings stay as they are.
void BlankOddSpaceOutsideStrings(char* text, std::size_t length) {
    bool inString = false;
    for (std::size_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '\v' || c == '\f') {
            text[i] = ' ';
        }
    }
}

// Whether a number that does not fit a double lies beyond its largest value rather than
// below its smallest: the position of the first non-zero digit relative to the decimal point,
// plus the exponent, is positive.
bool BeyondLargest(const std::string& number) {
    const std::string::size_type exponentAt = number.find_first_of("eE");
    const std::string significand = number.substr(0, exponentAt);
    long long exponent = 0;
    if (exponentAt != std::string::npos) {
        // The grammar has checked the digits. An exponent of more than 15 digits outweighs any
        // position a text can reach, so its first 15 digits say enough.
        const std::string digits = number.substr(exponentAt + 1);
        const bool negative = !digits.empty() && digits[0] == '-';
        const std::string::size_type first = digits.find_first_of("123456789");
        if (first != std::string::npos) exponent = std::stoll(digits.substr(first, 15)) * (negative ? -1 : 1);
    }
    const std::string::size_type point = significand.find('.');
    const std::string::size_type nonZero = significand.find_first_of("123456789");
    const long long pointAt = static_cast<long long>(point == std::string::npos ? significand.size() : point);
    const long long digitAt = static_cast<long long>(nonZero);
    const long long position = nonZero < static_cast<std::string::size_type>(pointAt) ? pointAt - digitAt
                                                                                      : pointAt - digitAt + 1;
    return position + exponent > 0;
}

// The value of one number that the grammar has accepted, handed to the document as RapidJSON
// would hand it: an integer without fraction and exponent as Int or Int64 when negative, Uint
// or Uint64 otherwise, while it fits; every other number as the nearest double. The doubles are
// converted here, since RapidJSON 1.1.0's full-precision conversion goes wrong at the edges:
// a zero significand with a large exponent ("0e-30", "0.0e304") counts the leading zero bits of
// zero, and a number just above the largest double ("1.8e308", "9e308") becomes not-a-number
// or a tiny number. A number beyond the largest double is refused, like RapidJSON's own
// "number too big"; one below the smallest is a zero with the text's sign.
bool ReadNumber(rapidjson::Document& document, const char* text, rapidjson::SizeType length) {
    const char* const end = text + length;
    const bool negative = length > 0 && text[0] == '-';
    if (std::find_if(text, end, [](char c) { return c == '.' || c == 'e' || c == 'E'; }) == end) {
        if (negative) {
            long long value = 0;
            const std::from_chars_result read = std::from_chars(text, end, value);
            if (read.ec == std::errc() && read.ptr == end)
                return value >= INT_MIN ? document.Int(static_cast<int>(value)) : document.Int64(value);
        } else {
            unsigned long long value = 0;
            const std::from_chars_result read = std::from_chars(text, end, value);
            if (read.ec == std::errc() && read.ptr == end)
                return value <= UINT_MAX ? document.Uint(static_cast<unsigned>(value)) : document.Uint64(value);
        }
    }
    double value = 0;
    const std::from_chars_result read = std::from_chars(text, end, value, std::chars_format::general);
    if (read.ptr != end) return false;
    if (read.ec == std::errc::result_out_of_range) {
        const std::string number(text, length);
        if (BeyondLargest(number)) return false;
        value = negative ? -0.0 : 0.0;
    } else if (read.ec != std::errc()) {
        return false;
    }
    return document.Double(value);
}

// Hands the parser's events to the document and refuses nesting beyond kMaxDepth.
struct DepthLimitedHandler {
    explicit DepthLimitedHandler(rapidjson::Document& target) : document(target) {}

    bool Null() { return document.Null(); }
    bool Bool(bool b) { return document.Bool(b); }
    bool Int(int i) { return document.Int(i); }
    bool Uint(unsigned u) { return document.Uint(u); }
    bool Int64(int64_t i) { return document.Int64(i); }
    bool Uint64(uint64_t u) { return document.Uint64(u); }
    bool Double(double d) { return document.Double(d); }
    bool RawNumber(const char* s, rapidjson::SizeType n, bool) { return ReadNumber(document, s, n); }
    bool String(const char* s, rapidjson::SizeType n, bool copy) { return document.String(s, n, copy); }
    bool Key(const char* s, rapidjson::SizeType n, bool copy) { return document.Key(s, n, copy); }
    bool StartObject() { return ++depth <= kMaxDepth && document.StartObject(); }
    bool EndObject(rapidjson::SizeType members) { --depth; return document.EndObject(members); }
    bool StartArray() { return ++depth <= kMaxDepth && document.StartArray(); }
    bool EndArray(rapidjson::SizeType elements) { --depth; return document.EndArray(elements); }

    rapidjson::Document& document;
    unsigned depth = 0;
};

// Parses the buffer, which holds the text's `length` bytes and a NUL after them, in place
// into the document: its strings point into the buffer. Error messages quote `text`.
BSONObj ParseBuffer(std::shared_ptr<detail::SharedDocument> shared, char* buffer, const char* text,
                    std::size_t length, int* len) {
    rapidjson::InsituStringStream stream(buffer);
    rapidjson::ParseResult result;
    auto generate = [&](rapidjson::Document& document) {
        DepthLimitedHandler handler(document);
        rapidjson::Reader reader;
        result = len ? reader.Parse<kParseFlags | rapidjson::kParseStopWhenDoneFlag>(stream, handler)
                     : reader.Parse<kParseFlags>(stream, handler);
        return !result.IsError();
    };
    shared->document.Populate(generate);
    if (result.IsError()) Fail(text, length, result.Offset());

    if (len) {
        const std::size_t end = SkipSpace(text, length, stream.Tell());
        *len = end > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(end);
    }
    const rapidjson::Value* root = &shared->document;
    return detail::Access::MakeObj(std::move(shared), root);
}

// One chunk holds a small text and its values; larger ones take further chunks.
std::size_t ChunkSizeFor(std::size_t length) {
    return std::min<std::size_t>(64 * 1024, std::max<std::size_t>(1024, 3 * length));
}

// Only an object may stand at the top; checking first spares parsing a large array.
void CheckObjectStart(const char* text, std::size_t length) {
    const std::size_t start = SkipSpace(text, length, 0);
    if (start == length || text[start] != '{') Fail(text, length, start);
}

bool HasOddSpace(const char* text, std::size_t length) {
    return std::memchr(text, '\v', length) || std::memchr(text, '\f', length);
}

// The text is copied into the document's pool and parsed in place, so the strings of the
// document point into that copy and nothing else is allocated for them.
BSONObj Parse(const char* text, std::size_t length, int* len) {
    if (length == 0) {
        if (len) *len = 0;
        return BSONObj();
    }
    CheckObjectStart(text, length);

    auto shared = std::make_shared<detail::SharedDocument>(ChunkSizeFor(length));
    char* buffer = static_cast<char*>(shared->pool.Malloc(length + 1));
    if (!buffer) throw std::bad_alloc();
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
    if (HasOddSpace(buffer, length)) BlankOddSpaceOutsideStrings(buffer, length);
    return ParseBuffer(std::move(shared), buffer, text, length, len);
}

// A text is read up to its first NUL byte, as the C string it would be.
std::size_t LengthToFirstNul(const std::string& text) {
    const void* nul = std::memchr(text.data(), '\0', text.size());
    return nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()) : text.size();
}

}  // namespace

BSONObj fromjson(std::string&& text) {
    const std::size_t length = LengthToFirstNul(text);
    if (length == 0) return BSONObj();
    // Reading in place changes only bytes before the place where reading stops, so an
    // error message quotes the text as it came. Blanking odd white space would change bytes
    // after it too: such a text is copied, as any other text is.
    if (HasOddSpace(text.data(), length)) return Parse(text.data(), length, nullptr);
    CheckObjectStart(text.data(), length);

    auto shared = std::make_shared<detail::SharedDocument>(ChunkSizeFor(length / 2));
    shared->text = std::move(text);
    char* buffer = &shared->text[0];
    buffer[length] = '\0';
    return ParseBuffer(std::move(shared), buffer, buffer, length, nullptr);
}

BSONObj fromjson(const std::string& text) {
    const std::size_t length = LengthToFirstNul(text);
    return Parse(text.data(), length, nullptr);
}

BSONObj fromjson(const char* text, int* len) {
    if (!text) {
        if (len) *len = 0;
        return BSONObj();
    }
    return Parse(text, std::strlen(text), len);
}

}  // namespace bson
