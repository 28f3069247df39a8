// The storage that all handles of one document share, and the helpers that read it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "bson/BSONElement.h"
#include "bson/BSONObj.h"

namespace bson {
namespace detail {

// One parsed or built document. Everything lives in the pool: the values, their strings and,
// for a parsed text, the text itself, which the values point into (or the text the document
// took over, kept beside the pool). Freed when the last handle goes.
struct SharedDocument {
    explicit SharedDocument(std::size_t chunkSize) : pool(chunkSize), document(&pool) {}
    SharedDocument(const SharedDocument&) = delete;
    SharedDocument& operator=(const SharedDocument&) = delete;

    // A value stored as a 64-bit integer: RapidJSON marks a small value the same way whether
    // it came as 32 or 64 bits, so builders record their small NumberLong values here (sorted
    // once the document is built). Parsed documents never need it.
    bool IsLong(const rapidjson::Value* value) const {
        return !longs.empty() && std::binary_search(longs.begin(), longs.end(), value);
    }

    rapidjson::MemoryPoolAllocator<> pool;
    rapidjson::Document document;
    std::vector<const rapidjson::Value*> longs;
    // A parsed text the document took over, which its strings point into.
    std::string text;
};

// Makes and opens the handles, so that their constructors need not be public.
struct Access {
    static BSONObj MakeObj(std::shared_ptr<const SharedDocument> document, const rapidjson::Value* value) {
        BSONObj object;
        object.m_document = std::move(document);
        object.m_value = value;
        return object;
    }
    static const SharedDocument* Document(const BSONObj& object) { return object.m_document.get(); }
    static const rapidjson::Value* Value(const BSONObj& object) { return object.m_value; }
    static const rapidjson::Value* Value(const BSONElement& element) { return element.m_value; }
    static const SharedDocument* Document(const BSONElement& element) { return element.m_document.get(); }
    static BSONElement MakeMember(const std::shared_ptr<const SharedDocument>& document,
                                  const rapidjson::Value::Member& member);
    static BSONElement MakeItem(const std::shared_ptr<const SharedDocument>& document,
                                const rapidjson::Value& item, unsigned index);
    static const std::shared_ptr<const SharedDocument>& Shared(const BSONObj& object) { return object.m_document; }
};

// The kind of a value of the given document.
BSONType KindOf(const rapidjson::Value& value, const SharedDocument* document);

// Field names are C strings, as in the binary form: a name ends at a NUL byte it holds.
std::size_t KeyLength(const rapidjson::Value& key);

// Writes the decimal digits of an array index and a NUL into buffer (12 bytes); returns the
// number of digits.
std::size_t IndexName(unsigned index, char* buffer);

}  // namespace detail
}  // namespace bson
