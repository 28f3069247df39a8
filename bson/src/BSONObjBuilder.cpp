/*
 * Builds documents by appending values to the root of a new shared document whose pool holds all
 * their text and nested containers. The append overloads wrap or copy their argument into a node
 * and pass it to add, which attaches it to the root. Small longs need extra care, since the tree
 * stores them like ints: the builder notes their positions at the top level, and copied containers
 * record the addresses of theirs. obj() and arr() turn the noted positions into addresses, sort
 * the record and freeze the builder. From then on the tree must not change, because handles point
 * into it.
 */
#include "bson/BSONObjBuilder.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "SharedDocument.h"

namespace bson {

namespace {

// Built documents are mostly small; larger ones grow by further chunks of this size.
const std::size_t kBuilderChunkSize = 4096;

// Passing the pool makes RapidJSON copy the bytes, so the caller's text may go away after the
// append.
rapidjson::Value Text(const char* text, std::size_t length, detail::SharedDocument& to) {
    return rapidjson::Value(text, static_cast<rapidjson::SizeType>(length), to.pool);
}

rapidjson::Value Text(const std::string& text, detail::SharedDocument& to) {
    return Text(text.data(), text.size(), to);
}

// Tells which longs need a record. 7 would read back as NumberInt without one; 3000000000 is
// recognised by its size alone.
bool FitsInt(long long value) {
    return value >= INT_MIN && value <= INT_MAX;
}

// Declared ahead because CopyValue and CopyContainer call each other for nested containers.
void CopyValue(const rapidjson::Value& source, const detail::SharedDocument* from, rapidjson::Value& target,
               detail::SharedDocument& to);

// Copies an object or an array into target, in object form (an array's elements get the
// keys "0", "1", ...) or in array form (the values alone, in order).
void CopyContainer(const rapidjson::Value& source, const detail::SharedDocument* from, rapidjson::Value& target,
                   bool asArray, detail::SharedDocument& to) {
    const bool isObject = source.IsObject();
    const rapidjson::SizeType count = isObject ? source.MemberCount() : source.Size();
    // Fetches the value in the source by reference, because the lookup of longs below goes by its
    // address.
    auto sourceItem = [&](rapidjson::SizeType i) -> const rapidjson::Value& {
        return isObject ? (source.MemberBegin() + i)->value : source[i];
    };
    if (asArray) {
        target.SetArray();
        // Room for all elements is taken at once, so the pool is not used up by arrays outgrown
        // along the way.
        target.Reserve(count, to.pool);
    } else {
        target.SetObject();
    }
    char index[12];
    for (rapidjson::SizeType i = 0; i < count; ++i) {
        rapidjson::Value value;
        // The child is completed, with everything nested in it, before it is attached. PushBack
        // and AddMember then move it, which leaves the child's own elements where they lie in the
        // pool, so addresses recorded for them remain valid.
        CopyValue(sourceItem(i), from, value, to);
        if (asArray) {
            target.PushBack(value, to.pool);
        } else {
            rapidjson::Value key;
            if (isObject) {
                const rapidjson::Value& name = (source.MemberBegin() + i)->name;
                // The key is cut at its first NUL byte, in line with how names are compared and
                // measured.
                key = Text(name.GetString(), detail::KeyLength(name), to);
            } else {
                key = Text(index, detail::IndexName(i, index), to);
            }
            target.AddMember(key, value, to.pool);
        }
    }
    // The copied values stay where they are only now that the container is complete.
    if (!from || from->longs.empty()) return;
    // A second pass carries the NumberLong kind over: where the source value is on record, the
    // address of its copy is recorded in the target document. Deeper levels have done the same in
    // their own calls. Without this, a copied long of 5 would turn into a NumberInt.
    for (rapidjson::SizeType i = 0; i < count; ++i) {
        if (!from->IsLong(&sourceItem(i))) continue;
        to.longs.push_back(asArray ? &target[i] : &(target.MemberBegin() + i)->value);
    }
}

void CopyValue(const rapidjson::Value& source, const detail::SharedDocument* from, rapidjson::Value& target,
               detail::SharedDocument& to) {
    switch (source.GetType()) {
    case rapidjson::kObjectType: CopyContainer(source, from, target, false, to); break;
    case rapidjson::kArrayType: CopyContainer(source, from, target, true, to); break;
    // Copied with its full length, so NUL bytes inside a string value survive, unlike those in
    // keys.
    case rapidjson::kStringType: target.SetString(source.GetString(), source.GetStringLength(), to.pool); break;
    default: target.CopyFrom(source, to.pool); break;  // numbers, booleans, null
    }
}

// A copy of an object (the empty object for a default one) in object or array form.
rapidjson::Value CopyObject(const BSONObj& object, bool asArray, detail::SharedDocument& to) {
    // Starts as an empty container of the wanted form, which is already the result for a default
    // object: {} or [].
    rapidjson::Value value(asArray ? rapidjson::kArrayType : rapidjson::kObjectType);
    if (const rapidjson::Value* source = detail::Access::Value(object))
        CopyContainer(*source, detail::Access::Document(object), value, asArray, to);
    return value;
}

// Records the small NumberLong values of a finished top level and sorts the record for lookup.
template <typename At>
void FinishLongs(detail::SharedDocument& document, const std::vector<unsigned>& indices, At valueAt) {
    // Positions become addresses only here, since growth of the top level during the appends can
    // move its values.
    for (const unsigned index : indices) document.longs.push_back(valueAt(index));
    // The record also holds addresses from copied containers, in the order they were copied, so it
    // is sorted as a whole after the last entry.
    std::sort(document.longs.begin(), document.longs.end());
}

}  // namespace

// ---- BSONObjBuilder

BSONObjBuilder::BSONObjBuilder() : m_document(std::make_shared<detail::SharedDocument>(kBuilderChunkSize)) {
    m_document->document.SetObject();
}

BSONObjBuilder::~BSONObjBuilder() = default;

BSONObjBuilder& BSONObjBuilder::add(const std::string& name, rapidjson::Value& value, bool isLong) {
    rapidjson::Value& root = m_document->document;
    // Taken before AddMember, the count equals the position the new field will get: with two
    // fields present it is 2.
    if (isLong) m_longFields.push_back(root.MemberCount());
    rapidjson::Value key = Text(name, *m_document);
    // AddMember takes over key and value and leaves both null. It does not look for an existing
    // field of that name, so duplicates are kept and getField finds the first.
    root.AddMember(key, value, m_document->pool);
    return *this;
}

BSONObjBuilder& BSONObjBuilder::append(const std::string& name, const std::string& value) {
    // Checked before anything is allocated. After obj() the document is shared, and another field
    // could move the members that handed-out elements point to.
    if (m_done) return *this;
    rapidjson::Value text = Text(value, *m_document);
    return add(name, text, false);
}

BSONObjBuilder& BSONObjBuilder::append(const std::string& name, const char* value) {
    if (m_done) return *this;
    // The length is chosen along with the text, so strlen is never called on a null pointer.
    rapidjson::Value text = Text(value ? value : "", value ? std::strlen(value) : 0, *m_document);
    return add(name, text, false);
}

BSONObjBuilder& BSONObjBuilder::append(const std::string& name, int value) {
    if (m_done) return *this;
    rapidjson::Value number(value);
    return add(name, number, false);
}

BSONObjBuilder& BSONObjBuilder::append(const std::string& name, long value) {
    // The long long overload does the check for a finished builder and the record of small values.
    return append(name, static_cast<long long>(value));
}

BSONObjBuilder& BSONObjBuilder::append(const std::string& name, long long value) {
    if (m_done) return *this;
    rapidjson::Value number(static_cast<int64_t>(value));
    return add(name, number, FitsInt(value));
}

BSONObjBuilder& BSONObjBuilder::append(const std::string& name, double value) {
    if (m_done) return *this;
    // The node keeps its double form even for whole numbers, so 3.0 reads back as NumberDouble.
    rapidjson::Value number(value);
    return add(name, number, false);
}

BSONObjBuilder& BSONObjBuilder::append(const std::string& name, bool value) {
    if (m_done) return *this;
    rapidjson::Value flag(value);
    return add(name, flag, false);
}

BSONObjBuilder& BSONObjBuilder::append(const std::string& name, const BSONObj& value) {
    if (m_done) return *this;
    // The object form is forced even when the handle refers to an array: [5, 6] is stored as {"0":
    // 5, "1": 6}.
    rapidjson::Value copy = CopyObject(value, false, *m_document);
    return add(name, copy, false);
}

BSONObjBuilder& BSONObjBuilder::append(const std::string& name, const BSONArray& value) {
    // Chosen by the static type: the same array passed as a BSONObj takes the overload above and
    // becomes an Object field.
    return appendArray(name, value);
}

BSONObjBuilder& BSONObjBuilder::appendArray(const std::string& name, const BSONObj& values) {
    if (m_done) return *this;
    // The field names are dropped: {"x": 1, "y": 2} becomes [1, 2].
    rapidjson::Value copy = CopyObject(values, true, *m_document);
    return add(name, copy, false);
}

BSONObjBuilder& BSONObjBuilder::appendNull(const std::string& name) {
    if (m_done) return *this;
    rapidjson::Value null;
    return add(name, null, false);
}

BSONObj BSONObjBuilder::obj() {
    rapidjson::Value& root = m_document->document;
    // Finishing runs once; a second pass would enter the same addresses again.
    if (!m_done) {
        FinishLongs(*m_document, m_longFields, [&](unsigned i) { return &(root.MemberBegin() + i)->value; });
        m_done = true;
    }
    // The handle shares the document, so the result outlives the builder.
    return detail::Access::MakeObj(m_document, &root);
}

// ---- BSONArrayBuilder

BSONArrayBuilder::BSONArrayBuilder() : m_document(std::make_shared<detail::SharedDocument>(kBuilderChunkSize)) {
    m_document->document.SetArray();
}

BSONArrayBuilder::~BSONArrayBuilder() = default;

BSONArrayBuilder& BSONArrayBuilder::add(rapidjson::Value& value, bool isLong) {
    rapidjson::Value& root = m_document->document;
    // As with fields, the size before PushBack is the position of the new item.
    if (isLong) m_longItems.push_back(root.Size());
    root.PushBack(value, m_document->pool);
    return *this;
}

BSONArrayBuilder& BSONArrayBuilder::append(const std::string& value) {
    // The same guard as in BSONObjBuilder: after arr() a further item could move the elements that
    // handles point to.
    if (m_done) return *this;
    rapidjson::Value text = Text(value, *m_document);
    return add(text, false);
}

BSONArrayBuilder& BSONArrayBuilder::append(const char* value) {
    if (m_done) return *this;
    rapidjson::Value text = Text(value ? value : "", value ? std::strlen(value) : 0, *m_document);
    return add(text, false);
}

BSONArrayBuilder& BSONArrayBuilder::append(int value) {
    if (m_done) return *this;
    rapidjson::Value number(value);
    return add(number, false);
}

BSONArrayBuilder& BSONArrayBuilder::append(long value) {
    return append(static_cast<long long>(value));
}

BSONArrayBuilder& BSONArrayBuilder::append(long long value) {
    if (m_done) return *this;
    rapidjson::Value number(static_cast<int64_t>(value));
    // Only a long within the int range has its position noted; a larger one is told apart by its
    // value.
    return add(number, FitsInt(value));
}

BSONArrayBuilder& BSONArrayBuilder::append(double value) {
    if (m_done) return *this;
    rapidjson::Value number(value);
    return add(number, false);
}

BSONArrayBuilder& BSONArrayBuilder::append(bool value) {
    if (m_done) return *this;
    rapidjson::Value flag(value);
    return add(flag, false);
}

BSONArrayBuilder& BSONArrayBuilder::append(const BSONObj& value) {
    if (m_done) return *this;
    rapidjson::Value copy = CopyObject(value, false, *m_document);
    return add(copy, false);
}

BSONArrayBuilder& BSONArrayBuilder::append(const BSONArray& value) {
    if (m_done) return *this;
    // The array form keeps a nested array an array; the BSONObj overload would give its items
    // keys.
    rapidjson::Value copy = CopyObject(value, true, *m_document);
    return add(copy, false);
}

BSONArrayBuilder& BSONArrayBuilder::appendNull() {
    if (m_done) return *this;
    rapidjson::Value null;
    return add(null, false);
}

BSONArray BSONArrayBuilder::arr() {
    rapidjson::Value& root = m_document->document;
    if (!m_done) {
        FinishLongs(*m_document, m_longItems, [&](unsigned i) { return &root[i]; });
        m_done = true;
    }
    BSONArray array;
    // BSONArray has no constructor from a BSONObj, so the handle is assigned to its base part.
    // That is its whole state, as the class adds no fields.
    static_cast<BSONObj&>(array) = detail::Access::MakeObj(m_document, &root);
    return array;
}

}  // namespace bson
