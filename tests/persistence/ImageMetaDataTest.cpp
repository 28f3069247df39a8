/*
 * Loads image descriptions from JSON files and checks which fields change, what the load returns
 * and what is logged. Most loads go over an object already filled from kFirst, because a load may
 * replace all fields, some of them or none, and its result alone does not tell which. The last
 * test covers copying and assignment, where the properties set beside the fields must travel too.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kernou/StringTrans.h>

#include "CImageMetaData.h"
#include "support/TestFiles.h"

namespace qel {
namespace {

using Colour = CVec4<float>;

// What an image description holds, for comparing in one go.
struct Fields {
    std::wstring name, keyword, color, category;
    Colour border;
};

// The order must follow the members of Fields: the first four are all wide strings, so two swapped
// getters would still compile.
Fields Read(const CImageMetaData& data) {
    return {data.GetName(), data.GetKeyWord(), data.GetColor(), data.GetCategory(), data.GetBoaderColor()};
}

// Fields are compared one at a time so that a failure names the field that differs.
void ExpectFields(const CImageMetaData& data, const Fields& expected) {
    const Fields actual = Read(data);
    EXPECT_EQ(actual.name, expected.name);
    EXPECT_EQ(actual.keyword, expected.keyword);
    EXPECT_EQ(actual.color, expected.color);
    EXPECT_EQ(actual.category, expected.category);
    EXPECT_EQ(actual.border, expected.border);
}

// A full description that every case below is loaded over.
const char* const kFirst =
    R"({"name": "Oak", "keyword": "wood", "color": "brown", "category": "Floors",
        "border_color": ["0.1", "0.2", "0.3", "0.4"]})";

class ImageMetaDataTest : public ::testing::Test {
protected:
    std::wstring Write(const std::string& name, const std::string& content) {
        const std::string path = folder / name;
        test::WriteFile(path, content);
        return GStdStringTrans::StringToWString(path);
    }

    test::CTempFolder folder;
};

TEST_F(ImageMetaDataTest, LoadsOverAnEarlierDescription) {
    const Fields first = {L"Oak", L"wood", L"brown", L"Floors", Colour(0.1f, 0.2f, 0.3f, 0.4f)};
    struct Case {
        const char* content;
        bool result;
        Fields after;
    };
    // A false result does not mean an unchanged object. {"name": "Elm"} replaces all four texts,
    // emptying the ones it lacks, and then fails for want of a "border_color" array; an empty
    // array is enough to succeed. In the array, null keeps the old component, "abc" gives 0, "7x"
    // gives 7, and elements after the fourth are ignored.
    const std::vector<Case> cases = {
        // Nothing to take: every field stays.
        {"{}", false, first},
        {"", false, first},
        // The texts are taken before "border_color" is looked at.
        {R"({"name": "Elm"})", false, {L"Elm", L"", L"", L"", first.border}},
        {R"({"name": "Elm", "border_color": "0.5"})", false, {L"Elm", L"", L"", L"", first.border}},
        {R"({"name": 5, "keyword": "k", "color": "1,0,0", "category": "c", "border_color": []})", true,
         {L"", L"k", L"1,0,0", L"c", first.border}},
        // Components the array does not give keep their values.
        {R"({"name": "Elm", "border_color": ["0.25", "0.5"]})", true,
         {L"Elm", L"", L"", L"", Colour(0.25f, 0.5f, 0.3f, 0.4f)}},
        {R"({"name": "Elm", "border_color": [null, "0.5", "0.75", "1"]})", true,
         {L"Elm", L"", L"", L"", Colour(0.1f, 0.5f, 0.75f, 1)}},
        {R"({"name": "Elm", "border_color": ["abc", "1", "1", "1", "0.5", "0.5"]})", true,
         {L"Elm", L"", L"", L"", Colour(0, 1, 1, 1)}},
        {R"({"name": "Elm", "border_color": [0.5, "1e-1", "-2", "7x"]})", true,
         {L"Elm", L"", L"", L"", Colour(0.5f, 0.1f, -2, 7)}},
        // UTF-8 text becomes wide characters.
        {"{\"name\": \"Eiche \xC3\xA4\xE2\x82\xAC\", \"border_color\": []}", true,
         {L"Eiche \u00E4\u20AC", L"", L"", L"", first.border}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        CImageMetaData data;
        ASSERT_TRUE(data.LoadFromFile(Write("first.json", kFirst)));
        ExpectFields(data, first);
        EXPECT_EQ(data.LoadFromFile(Write("second.json", c.content)), c.result);
        ExpectFields(data, c.after);
        // The loaded fields are not counted as properties.
        EXPECT_EQ(data.GetCount(), 0u);
    }
}

TEST_F(ImageMetaDataTest, OnlyASyntaxErrorIsLogged) {
    CImageMetaData data;
    ASSERT_TRUE(data.LoadFromFile(Write("first.json", kFirst)));
    // Opened after the good load, so the counts below concern only the loads that follow.
    test::CLogCapture log;
    EXPECT_FALSE(data.LoadFromFile(Write("bad.json", R"({"name": "Elm",)")));
    ASSERT_EQ(log.Messages().size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves open the text quoted after "near: ".
    EXPECT_EQ(log.Messages()[0].first.rfind("CImageMetaData::LoadFromFile errorFailure parsing JSON string near: ", 0),
              0u)
        << log.Messages()[0].first;
    EXPECT_EQ(log.Messages()[0].second, CLogManager::LOG_ERROR);

    EXPECT_FALSE(data.LoadFromFile(GStdStringTrans::StringToWString(folder / "missing.json")));
    EXPECT_FALSE(data.LoadFromFile(GStdStringTrans::StringToWString(folder.String())));
    EXPECT_FALSE(data.LoadFromFile(Write("empty.json", "")));
    EXPECT_EQ(log.Messages().size(), 1u);
    // The broken text named "Elm", so this also shows that nothing is taken from a text with a
    // syntax error.
    EXPECT_EQ(data.GetName(), L"Oak");
}

TEST_F(ImageMetaDataTest, CopiesTakeFieldsAndProperties) {
    CImageMetaData data;
    ASSERT_TRUE(data.LoadFromFile(Write("first.json", kFirst)));
    ASSERT_TRUE(data.SetProperty("note", CPropertyValue::Create(std::string("kept"))));

    const CImageMetaData copy(data);
    ExpectFields(copy, Read(data));
    EXPECT_EQ(copy.GetPropertyValue<std::string>("note"), "kept");

    CImageMetaData assigned;
    // This property must vanish on assignment: the count afterwards is 1, not 2, so properties are
    // replaced and not merged.
    assigned.SetProperty("other", CPropertyValue::Create(1));
    assigned = data;
    ExpectFields(assigned, Read(data));
    EXPECT_EQ(assigned.GetCount(), 1u);
    EXPECT_EQ(assigned.GetPropertyValue<std::string>("note"), "kept");

    CImageMetaData& self = assigned;
    // Self-assignment: an operator that cleared its target before copying would lose the fields
    // and the property here.
    assigned = self;
    ExpectFields(assigned, Read(data));
    EXPECT_EQ(assigned.GetCount(), 1u);
}

}  // namespace
}  // namespace qel
