#include "bson/json.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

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

const unsigned kParseFlags = rapidjson::kParseInsituFlag | rapidjson::kParseFullPrecisionFlag;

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
    bool RawNumber(const char* s, rapidjson::SizeType n, bool copy) { return document.RawNumber(s, n, copy); }
    bool String(const char* s, rapidjson::SizeType n, bool copy) { return document.String(s, n, copy); }
    bool Key(const char* s, rapidjson::SizeType n, bool copy) { return document.Key(s, n, copy); }
    bool StartObject() { return ++depth <= kMaxDepth && document.StartObject(); }
    bool EndObject(rapidjson::SizeType members) { --depth; return document.EndObject(members); }
    bool StartArray() { return ++depth <= kMaxDepth && document.StartArray(); }
    bool EndArray(rapidjson::SizeType elements) { --depth; return document.EndArray(elements); }

    rapidjson::Document& document;
    unsigned depth = 0;
};

// The text is copied into the document's pool and parsed in place, so the strings of the
// document point into that copy and nothing else is allocated for them.
BSONObj Parse(const char* text, std::size_t length, int* len) {
    if (length == 0) {
        if (len) *len = 0;
        return BSONObj();
    }
    // Only an object may stand at the top; checking first spares parsing a large array.
    const std::size_t start = SkipSpace(text, length, 0);
    if (start == length || text[start] != '{') Fail(text, length, start);

    // One chunk holds a small text and its values; larger ones take further chunks.
    const std::size_t chunkSize = std::min<std::size_t>(64 * 1024, std::max<std::size_t>(1024, 3 * length));
    auto shared = std::make_shared<detail::SharedDocument>(chunkSize);
    char* buffer = static_cast<char*>(shared->pool.Malloc(length + 1));
    if (!buffer) throw std::bad_alloc();
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
    if (std::memchr(buffer, '\v', length) || std::memchr(buffer, '\f', length))
        BlankOddSpaceOutsideStrings(buffer, length);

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

}  // namespace

BSONObj fromjson(const std::string& text) {
    const void* nul = std::memchr(text.data(), '\0', text.size());
    const std::size_t length = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()) : text.size();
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
