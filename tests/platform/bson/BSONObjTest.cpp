/*
 * Parses JSON text with bson::fromjson and checks the resulting documents through their accessors:
 * binary size, validity limit, typed getters with their fallbacks, arrays read as objects, and
 * handles that share one document. Much of it is driven by tables whose failure message names the
 * row. The getters are expected to answer a missing field or a wrong type with a default, not an
 * exception.
 */
#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <bson/bson.h>

namespace {

TEST(BSONObj, SizeOfTheBinaryForm) {
    // An empty document takes 5 bytes: a 4-byte length and a closing zero. A field adds a type
    // byte, its name and a zero, so 3 for "a", and then its value: 4 for an int, 8 for a larger
    // integer or a double, 1 for a bool, none for null, and 4 + length + 1 for a string. Array
    // items are fields named by index: in the last row ten keys of one digit take 7 bytes each and
    // "10" takes 8.
    const struct {
        std::string text;
        int size;
    } cases[] = {
        {"", 5},
        {"{}", 5},
        {"{\"a\": 1}", 5 + 3 + 4},
        {"{\"a\": 2147483648}", 5 + 3 + 8},
        {"{\"a\": 1.5}", 5 + 3 + 8},
        {"{\"a\": true}", 5 + 3 + 1},
        {"{\"a\": null}", 5 + 3},
        {"{\"abc\": \"xy\"}", 5 + 5 + 4 + 2 + 1},
        {"{\"a\": \"\\u0000b\"}", 5 + 3 + 4 + 2 + 1},
        {"{\"a\": {}}", 5 + 3 + 5},
        {"{\"a\": {\"b\": 1}}", 5 + 3 + 12},
        {"{\"a\": [1, \"x\"]}", 5 + 3 + (5 + 7 + 9)},
        {"{\"a\": [0,1,2,3,4,5,6,7,8,9,10]}", 5 + 3 + (5 + 10 * 7 + 8)},
    };
    for (const auto& c : cases) EXPECT_EQ(bson::fromjson(c.text).objsize(), c.size) << c.text;
    EXPECT_EQ(bson::BSONObj().objsize(), 5);
}

TEST(BSONObj, ValidUpToSixteenMebibytesAndSixteenKibibytes) {
    const int limit = 16 * 1024 * 1024 + 16 * 1024;
    // {"s": "..."}: 5 + 1 + 2 + 4 + length + 1
    const auto object = [](std::size_t length) {
        return bson::fromjson("{\"s\": \"" + std::string(length, 'x') + "\"}");
    };
    // The fixed parts add up to 13 bytes, so a string of limit - 13 characters fills the limit of
    // 16793600 exactly. One character more still parses, and only isValid reports it.
    const bson::BSONObj largest = object(limit - 13);
    EXPECT_EQ(largest.objsize(), limit);
    EXPECT_TRUE(largest.isValid());
    EXPECT_FALSE(object(limit - 12).isValid());
    EXPECT_TRUE(bson::BSONObj().isValid());
}

TEST(BSONObj, FieldGettersAndTheirDefaults) {
    const bson::BSONObj object = bson::fromjson(
        "{\"s\": \"text\", \"i\": 7, \"l\": 4294967296, \"d\": 2.9, \"m\": -2.9, \"big\": 1e20, \"t\": true,"
        " \"n\": null, \"o\": {\"k\": \"v\"}, \"a\": [\"x\", \"y\"]}");

    // Numbers are cut toward zero (2.9 gives 2, -2.9 gives -2) and held at INT_MAX when too large.
    // INT_MIN stands for a missing or non-numeric field, so a stored INT_MIN would look the same.
    // A bool doesn't count as a number.
    const struct {
        const char* name;
        int intField;
        const char* stringField;
        int objectFields;
    } cases[] = {
        {"missing", INT_MIN, "", 0},
        {"s", INT_MIN, "text", 0},
        {"i", 7, "", 0},
        {"l", INT_MAX, "", 0},
        {"d", 2, "", 0},
        {"m", -2, "", 0},
        {"big", INT_MAX, "", 0},
        {"t", INT_MIN, "", 0},
        {"n", INT_MIN, "", 0},
        {"o", INT_MIN, "", 1},
        {"a", INT_MIN, "", 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(object.getIntField(c.name), c.intField) << c.name;
        EXPECT_STREQ(object.getStringField(c.name), c.stringField) << c.name;
        EXPECT_EQ(object.getObjectField(c.name).nFields(), c.objectFields) << c.name;
        // The std::string makes this a comparison of text; two const char pointers would be
        // compared by address. A field holding null still counts as present.
        EXPECT_EQ(object.hasField(c.name), std::string(c.name) != "missing") << c.name;
    }
    EXPECT_TRUE(object["missing"].eoo());
    EXPECT_EQ(object["missing"].type(), bson::EOO);
    EXPECT_STREQ(object["missing"].fieldName(), "");
    EXPECT_TRUE(object["n"].isNull());
    EXPECT_TRUE(object["t"].Bool());
    EXPECT_EQ(object["s"].String(), "text");
    // String() doesn't convert: the number 7 gives an empty string, not "7".
    EXPECT_EQ(object["i"].String(), "");
    EXPECT_TRUE(object["o"].isABSONObj());
    EXPECT_FALSE(object["s"].isABSONObj());
    EXPECT_EQ(object.getObjectField("o").getStringField("k"), std::string("v"));
}

TEST(BSONObj, ArrayReadsAsObjectWithIndexKeys) {
    const bson::BSONObj object = bson::fromjson("{\"a\": [\"x\", {\"k\": 1}, [true]], \"e\": []}");
    const bson::BSONElement a = object["a"];
    EXPECT_EQ(a.type(), bson::Array);

    const std::vector<bson::BSONElement> items = a.Array();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_STREQ(items[0].fieldName(), "0");
    EXPECT_STREQ(items[2].fieldName(), "2");
    EXPECT_EQ(items[0].String(), "x");
    EXPECT_EQ(items[1].type(), bson::Object);
    EXPECT_EQ(items[2].type(), bson::Array);
    EXPECT_TRUE(items[2].Obj()["0"].Bool());

    const bson::BSONObj asObject = a.Obj();
    EXPECT_EQ(asObject.nFields(), 3);
    EXPECT_EQ(asObject.getStringField("0"), std::string("x"));
    EXPECT_EQ(asObject.getObjectField("1").getIntField("k"), 1);
    EXPECT_FALSE(asObject.hasField("3"));
    // Index keys match by their exact text, so "01" doesn't find item 1.
    EXPECT_FALSE(asObject.hasField("01"));
    EXPECT_FALSE(asObject.hasField("x"));
    std::vector<std::string> names;
    for (const bson::BSONElement& element : asObject) names.push_back(element.fieldName());
    EXPECT_EQ(names, (std::vector<std::string>{"0", "1", "2"}));
    // The outer array was taken as an object and prints its index keys, while the array nested in
    // it still prints as an array.
    EXPECT_EQ(asObject.jsonString(), "{ \"0\" : \"x\", \"1\" : { \"k\" : 1 }, \"2\" : [ true ] }");

    EXPECT_TRUE(object["e"].Array().empty());
    EXPECT_TRUE(object["e"].Obj().isEmpty());
    // Array() on a string gives an empty list.
    EXPECT_TRUE(object["a"].Obj()["0"].Array().empty());
}

TEST(BSONObj, HandlesShareTheDocumentAndOutliveTheOriginal) {
    // Declared outside the block so that they are still alive after the original and its copy are
    // destroyed.
    bson::BSONObj nested;
    bson::BSONElement element;
    std::vector<bson::BSONElement> items;
    const char* text = nullptr;
    {
        const bson::BSONObj original = bson::fromjson("{\"o\": {\"k\": \"value\"}, \"s\": \"str\", \"a\": [\"x\"]}");
        nested = original.getObjectField("o");
        element = original["s"];
        items = original["a"].Array();
        text = original.getObjectField("o").getStringField("k");

        // No copy is made: every handle points into the same document.
        const bson::BSONObj copy = original;
        // Both sides are const char pointers, so EXPECT_EQ compares addresses: equal ones prove
        // shared storage, not merely equal text.
        EXPECT_EQ(copy.getStringField("s"), original.getStringField("s"));
        EXPECT_EQ(copy["o"].Obj().getStringField("k"), text);
    }
    // The plain pointer keeps nothing alive by itself; it stays readable because the handles
    // around it still hold the document.
    EXPECT_EQ(nested.getStringField("k"), text);
    EXPECT_STREQ(text, "value");
    EXPECT_EQ(element.String(), "str");
    EXPECT_STREQ(element.fieldName(), "s");
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].String(), "x");
}

}  // namespace
