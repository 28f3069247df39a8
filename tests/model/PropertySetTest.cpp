/*
 * Exercises a keyed set of shared property values in two groups: building and reading it through
 * its own methods, and filling it from JSON. In the JSON tests bson::fromjson parses the text,
 * FromJson turns the fields into properties, and typed lookups then check which payload type was
 * stored. Values are held by shared pointer, so some tests compare pointers instead of contents.
 */
#include <string>
#include <vector>

#include <bson/bson.h>
#include <gtest/gtest.h>

#include "CPropertySet.h"

namespace qel {
namespace {

using SetPtr = std::shared_ptr<CPropertySet>;
using SetList = std::vector<SetPtr>;
using TextList = std::vector<std::string>;

// Loads the JSON into a fresh set. A false result from FromJson is recorded as a failure without
// stopping, so the caller still gets the set and its own checks run too.
CPropertySet Read(const std::string& json) {
    CPropertySet set;
    EXPECT_TRUE(set.FromJson(bson::fromjson(json)));
    return set;
}

TEST(PropertySet, AddRefusesEmptyValuesAndPresentKeys) {
    CPropertySet set;
    EXPECT_FALSE(set.AddProperty("new", nullptr));
    EXPECT_FALSE(set.SetProperty("new", nullptr));
    EXPECT_EQ(set.GetCount(), 0u);

    auto first = CPropertyValue::Create(1);
    EXPECT_TRUE(set.AddProperty("k", first));
    // The refused add must leave the first object in place, so the pointer is compared below, not
    // just the number. SetProperty is the call that replaces.
    EXPECT_FALSE(set.AddProperty("k", CPropertyValue::Create(2)));
    EXPECT_EQ(set.FindProperty("k"), first);
    EXPECT_TRUE(set.SetProperty("k", CPropertyValue::Create(3)));
    EXPECT_EQ(set.GetPropertyValue<int>("k"), 3);

    set.RemoveProperty("absent");
    EXPECT_EQ(set.GetCount(), 1u);
    set.RemoveProperty("k");
    EXPECT_EQ(set.FindProperty("k"), nullptr);
}

TEST(PropertySet, IteratesInByteOrder) {
    CPropertySet set;
    // In ASCII the keys are B 0x42, _ 0x5F, a 0x61 and b 0x62, so capitals come before the
    // underscore and small letters after it, whatever the order of insertion.
    for (const char* key : {"b", "B", "_", "a"}) set.AddProperty(key, CPropertyValue::Create(0));
    std::vector<std::string> keys;
    for (const auto& entry : set) keys.push_back(entry.first);
    EXPECT_EQ(keys, (std::vector<std::string>{"B", "_", "a", "b"}));
    EXPECT_EQ(set.GetCount(), 4u);
}

TEST(PropertySet, TypedLookupGivesZeroForAbsentAndRaisesForOtherPayloads) {
    CPropertySet set;
    // The C string is stored as std::string and the lookup does not convert it: asking for a float
    // throws instead of giving 0.5.
    set.AddProperty("t", CPropertyValue::Create<const char*>("0.5"));
    EXPECT_EQ(set.GetPropertyValue<float>("absent"), 0.0f);
    EXPECT_EQ(set.GetPropertyValue<std::string>("absent"), "");
    EXPECT_EQ(set.GetPropertyValue<SetPtr>("absent"), nullptr);
    EXPECT_TRUE(set.GetPropertyValue<TextList>("absent").empty());
    EXPECT_EQ(set.GetPropertyValue<CVec4<float>>("absent"), CVec4<float>());
    EXPECT_THROW(set.GetPropertyValue<float>("t"), boost::bad_any_cast);
    // A key that is present with an empty value is not treated as absent, so it throws where
    // "absent" gave an empty text.
    set.AddProperty("empty", std::make_shared<CPropertyValue>());
    EXPECT_THROW(set.GetPropertyValue<std::string>("empty"), boost::bad_any_cast);
}

TEST(PropertySet, CopiesShareValuesButNotEntries) {
    CPropertySet original;
    original.AddProperty("a", CPropertyValue::Create(1));
    original.AddProperty("b", CPropertyValue::Create(2));
    CPropertySet copy(original);
    copy.RemoveProperty("a");
    EXPECT_EQ(original.GetCount(), 2u);
    // Assign changes the shared value object itself, so the 20 shows in the original, while the
    // removal above touched the copy's own entries.
    copy.FindProperty("b")->Assign(CPropertyValue(20));
    EXPECT_EQ(original.GetPropertyValue<int>("b"), 20);

    CPropertySet assigned;
    assigned.AddProperty("z", CPropertyValue::Create(0));
    assigned = original;
    EXPECT_EQ(assigned.FindProperty("z"), nullptr);
    EXPECT_EQ(assigned.FindProperty("a"), original.FindProperty("a"));
    assigned = assigned;
    EXPECT_EQ(assigned.GetCount(), 2u);
}

TEST(PropertySetJson, FirstOccurrenceWinsAndNothingIsReplaced) {
    EXPECT_EQ(Read(R"({"a": "1", "a": "2"})").GetPropertyValue<std::string>("a"), "1");

    CPropertySet set;
    set.AddProperty("a", CPropertyValue::Create<const char*>("old"));
    // Repeated keys are neither replaced nor merged: the second o is dropped whole, so y does not
    // appear, and a keeps the value it had before the load.
    set.FromJson(bson::fromjson(R"({"a": "2", "o": {"x": "1"}, "o": {"y": "2"}, "l": ["p"], "l": ["q"]})"));
    EXPECT_EQ(set.GetPropertyValue<std::string>("a"), "old");
    EXPECT_NE(set.GetPropertyValue<SetPtr>("o")->FindProperty("x"), nullptr);
    EXPECT_EQ(set.GetPropertyValue<SetPtr>("o")->FindProperty("y"), nullptr);
    EXPECT_EQ(set.GetPropertyValue<TextList>("l"), TextList{"p"});
}

TEST(PropertySetJson, KindsOfFields) {
    const CPropertySet set = Read(
        R"({"n": null, "e": [], "o": {}, "c": "0.5,0.5,0.5,1", "texts": ["x", "y"],)"
        R"( "sets": [{"k": "v"}, {}], "nested": [["x", "y"]], "deep": {"a": {"b": "c"}}})");
    // A null and an empty list leave no entry at all, whereas an empty object becomes a set with
    // no entries.
    EXPECT_EQ(set.FindProperty("n"), nullptr);
    EXPECT_EQ(set.FindProperty("e"), nullptr);
    ASSERT_NE(set.GetPropertyValue<SetPtr>("o"), nullptr);
    EXPECT_EQ(set.GetPropertyValue<SetPtr>("o")->GetCount(), 0u);
    EXPECT_EQ(set.GetPropertyValue<std::string>("c"), "0.5,0.5,0.5,1");
    EXPECT_EQ(set.GetPropertyValue<TextList>("texts"), (TextList{"x", "y"}));

    const SetList sets = set.GetPropertyValue<SetList>("sets");
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0]->GetPropertyValue<std::string>("k"), "v");
    EXPECT_EQ(sets[1]->GetCount(), 0u);

    // BSON stores an array as an object keyed by position, so the inner list becomes a set with
    // the keys "0" and "1".
    const SetList nested = set.GetPropertyValue<SetList>("nested");
    ASSERT_EQ(nested.size(), 1u);
    EXPECT_EQ(nested[0]->GetPropertyValue<std::string>("0"), "x");
    EXPECT_EQ(nested[0]->GetPropertyValue<std::string>("1"), "y");

    EXPECT_EQ(set.GetPropertyValue<SetPtr>("deep")->GetPropertyValue<SetPtr>("a")->GetPropertyValue<std::string>("b"),
              "c");
}

TEST(PropertySetJson, TextStopsAtNulCharacter) {
    const CPropertySet set = Read(R"({"s": "ab\u0000cd", "l": ["x\u0000y"]})");
    EXPECT_EQ(set.GetPropertyValue<std::string>("s"), "ab");
    EXPECT_EQ(set.GetPropertyValue<TextList>("l"), TextList{"x"});
}

TEST(PropertySetJson, ScalarsOtherThanTextsAreKeptAsTheirTextForms) {
    // The payloads made here are std::string, so a caller who asks for int or bool gets an
    // exception and must convert the text. Booleans become "1" and "0".
    const CPropertySet set = Read(R"({"i": 7, "d": 0.5, "t": true, "f": false, "l": [1, "a", true]})");
    EXPECT_EQ(set.GetPropertyValue<std::string>("i"), "7");
    EXPECT_EQ(set.GetPropertyValue<std::string>("d"), "0.5");
    EXPECT_EQ(set.GetPropertyValue<std::string>("t"), "1");
    EXPECT_EQ(set.GetPropertyValue<std::string>("f"), "0");
    EXPECT_EQ(set.GetPropertyValue<TextList>("l"), (TextList{"1", "a", "1"}));
}

TEST(PropertySetJson, ListOfSetsSkipsElementsThatAreNotObjects) {
    const CPropertySet set = Read(R"({"l": [{"a": "1"}, "text", 3, {"b": "2"}]})");
    const SetList sets = set.GetPropertyValue<SetList>("l");
    // The text and the 3 leave no gap, so the object at position 3 of the JSON list ends up at
    // index 1 here.
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[1]->GetPropertyValue<std::string>("b"), "2");
}

TEST(PropertySetJson, ParseErrorsPassThrough) {
    EXPECT_THROW(bson::fromjson("{"), bson::assertion);
}

}  // namespace
}  // namespace qel
