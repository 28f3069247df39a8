/*
 * Appends values of each supported kind to object and array builders, closes them with obj() or
 * arr(), and checks the result by its element types, its size and its JSON text. Arrays and inner
 * objects are closed first and then appended to an outer builder. The JSON text prints a small
 * 64-bit integer just like a 32-bit one, so tests about number kinds ask type() or objsize()
 * instead.
 */
#include <string>

#include <gtest/gtest.h>

#include <bson/bson.h>

namespace {

TEST(Builder, EveryKindOfFieldRoundTrips) {
    bson::BSONArrayBuilder tags;
    tags.append("red").append(std::string("paint")).append(3).append(bson::BSONObj());
    bson::BSONObjBuilder inner;
    inner.append("k", "v");

    bson::BSONObjBuilder builder;
    builder.append("s", std::string("text"))
        .append("c", "chars")
        .append("i", 42)
        .append("l", 5LL)
        .append("d", 0.25)
        .append("t", true)
        .appendNull("n")
        .append("o", inner.obj())
        .append("a", tags.arr())
        .appendArray("v", bson::fromjson("{\"x\": 1, \"y\": \"z\"}"));
    const bson::BSONObj object = builder.obj();

    const std::string expected =
        "{ \"s\" : \"text\", \"c\" : \"chars\", \"i\" : 42, \"l\" : 5, \"d\" : 0.25, \"t\" : true, \"n\" : null, "
        "\"o\" : { \"k\" : \"v\" }, \"a\" : [ \"red\", \"paint\", 3, {} ], \"v\" : [ 1, \"z\" ] }";
    EXPECT_EQ(object.jsonString(), expected);
    // The written form is a fixed point: parsing it and writing it again gives the same text.
    EXPECT_EQ(bson::fromjson(expected).jsonString(), expected);

    const struct {
        const char* name;
        bson::BSONType type;
    } kinds[] = {
        {"s", bson::String}, {"c", bson::String}, {"i", bson::NumberInt}, {"l", bson::NumberLong},
        {"d", bson::NumberDouble}, {"t", bson::Bool}, {"n", bson::jstNULL}, {"o", bson::Object},
        {"a", bson::Array}, {"v", bson::Array},
    };
    for (const auto& k : kinds) EXPECT_EQ(object[k.name].type(), k.type) << k.name;
    EXPECT_EQ(object["l"].Long(), 5);
    // Int() answers for the 32-bit kind alone and gives 0 here, whereas getIntField() converts
    // between number kinds and gives 5.
    EXPECT_EQ(object["l"].Int(), 0);
    EXPECT_EQ(object.getIntField("l"), 5);

    // The small 64-bit integer counts 8 bytes where the parsed text's 32-bit one counts 4.
    EXPECT_EQ(object.objsize(), bson::fromjson(expected).objsize() + 4);
    EXPECT_EQ(object["a"].Array()[0].String(), "red");
}

TEST(Builder, SixtyFourBitKindSurvivesNestingAndCopies) {
    bson::BSONArrayBuilder numbers;
    // All three values fit in 32 bits, so the kind has to follow the argument's C++ type and not
    // its size. A plain long counts as 64-bit too.
    numbers.append(7LL).append(7).append(static_cast<long>(-1));
    bson::BSONObjBuilder inner;
    inner.append("small", 1LL).append("int", 1).append("items", numbers.arr());
    const bson::BSONObj innerObject = inner.obj();

    bson::BSONObjBuilder outer;
    // appendArray() keeps the elements in order and lets them be reached by position, so "small"
    // becomes y[0] and "int" becomes y[1].
    outer.append("x", innerObject).appendArray("y", innerObject);
    const bson::BSONObj object = outer.obj();

    const bson::BSONObj x = object.getObjectField("x");
    EXPECT_EQ(x["small"].type(), bson::NumberLong);
    EXPECT_EQ(x["int"].type(), bson::NumberInt);
    const auto items = x["items"].Array();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].type(), bson::NumberLong);
    EXPECT_EQ(items[1].type(), bson::NumberInt);
    EXPECT_EQ(items[2].type(), bson::NumberLong);
    EXPECT_EQ(object["y"].Array()[0].type(), bson::NumberLong);
    EXPECT_EQ(object["y"].Array()[1].type(), bson::NumberInt);
    EXPECT_EQ(innerObject.objsize(), object.getObjectField("x").objsize());
}

TEST(Builder, AppendedObjectsAreCopiesThatOutliveTheirSource) {
    bson::BSONObjBuilder outer;
    {
        const bson::BSONObj source = bson::fromjson("{\"k\": \"parsed in place\", \"a\": [\"x\"]}");
        bson::BSONObjBuilder inner;
        inner.append("nested", source);
        outer.append("o", inner.obj());
        // The field is an array in the source, but append() stores it as an object. That is why
        // the output shows the element under its index, as { "0" : "x" }.
        outer.append("arr", source.getObjectField("a"));
    }
    const bson::BSONObj object = outer.obj();
    EXPECT_EQ(object.jsonString(),
              "{ \"o\" : { \"nested\" : { \"k\" : \"parsed in place\", \"a\" : [ \"x\" ] } }, \"arr\" : { \"0\" : \"x\" } }");
}

TEST(Builder, DoneAfterObj) {
    bson::BSONObjBuilder builder;
    builder.append("a", 1);
    const bson::BSONObj first = builder.obj();
    // The first obj() finishes the builder. Later appends can still be called and chained but add
    // nothing, and a second obj() returns the same content.
    builder.append("b", 2).append("c", bson::fromjson("{\"x\":1}"));
    EXPECT_EQ(first.jsonString(), "{ \"a\" : 1 }");
    EXPECT_EQ(builder.obj().jsonString(), "{ \"a\" : 1 }");

    bson::BSONArrayBuilder array;
    array.appendNull();
    const bson::BSONArray built = array.arr();
    array.append("more");
    EXPECT_EQ(built.nFields(), 1);
    EXPECT_EQ(array.arr().nFields(), 1);
}

// C++ prefers the built-in pointer-to-bool conversion over constructing a std::string, so a
// literal could end up as a Bool if the overloads changed.
TEST(Builder, StringLiteralIsAStringAndNullPointerIsEmpty) {
    bson::BSONObjBuilder builder;
    const char* none = nullptr;
    // The explicit length 3 keeps the byte after the NUL; without it the std::string would end at
    // "a".
    builder.append("literal", "yes").append("none", none).append("nul", std::string("a\0b", 3));
    const bson::BSONObj object = builder.obj();
    EXPECT_EQ(object["literal"].type(), bson::String);
    EXPECT_EQ(object["none"].String(), "");
    EXPECT_EQ(object["nul"].String(), std::string("a\0b", 3));
    EXPECT_EQ(object.jsonString(), "{ \"literal\" : \"yes\", \"none\" : \"\", \"nul\" : \"a\\u0000b\" }");
}

}  // namespace
