// The bson layer's JSON reader on arbitrary text: both forms of fromjson, every accessor of
// the document it gives, and the writer's line read back.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <bson/bson.h>

#include "FuzzSupport.h"

namespace {

// Touches every accessor of every element, nested documents included. The reader refuses
// deep nesting, so the recursion stays shallow.
void Walk(const bson::BSONObj& object) {
    object.isEmpty();
    object.objsize();
    object.isValid();
    const int fields = object.nFields();
    int seen = 0;
    for (const bson::BSONElement element : object) {
        ++seen;
        const std::string name = element.fieldName();
        if (object.getField(name).eoo()) std::abort();
        object.hasField(name);
        object.getStringField(name);
        object.getIntField(name);
        element.type();
        element.isNull();
        element.String();
        element.valuestr();
        element.Int();
        element.Long();
        element.Double();
        element.Bool();
        element.isNumber();
        element.numberInt();
        element.numberLong();
        element.numberDouble();
        for (const bson::BSONElement& item : element.Array()) item.type();
        if (element.isABSONObj()) {
            Walk(element.Obj());
            element.embeddedObject().nFields();
        }
    }
    if (seen != fields) std::abort();
    bson::BSONObjIterator it(object);
    while (it.more()) it.next();
    if (!it.next().eoo()) std::abort();
}

// The writer's line must read back, and from then on write the same line again. The first
// line may differ from the second: numbers are written with 16 significant digits, and a
// double -0 is written "-0", which reads back as the integer 0.
void RoundTrip(const bson::BSONObj& object) {
    std::string once;
    try {
        once = object.jsonString();
    } catch (const bson::assertion&) {
        return;  // a number JSON cannot represent
    }
    const std::string twice = bson::fromjson(once).jsonString();
    const std::string thrice = bson::fromjson(twice).jsonString();
    if (thrice != twice) {
        std::fprintf(stderr, "round trip differs:\n%s\n%s\n%s\n", once.c_str(), twice.c_str(), thrice.c_str());
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    qel::fuzz::ReadExpectingPassThroughErrors([&] {
        const bson::BSONObj object = bson::fromjson(text);
        Walk(object);
        RoundTrip(object);
    });
    // The C-string form stops after the first object and says how far it read.
    qel::fuzz::ReadExpectingPassThroughErrors([&] {
        int length = -1;
        const bson::BSONObj object = bson::fromjson(text.c_str(), &length);
        if (length < 0 || static_cast<size_t>(length) > std::strlen(text.c_str())) std::abort();
        Walk(object);
    });
    return 0;
}
