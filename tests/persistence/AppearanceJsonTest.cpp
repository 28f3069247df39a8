/*
 * Checks both directions between appearance instances and JSON: writing through AppearanceToString
 * and AppearanceToJson, reading through AppearanceFromString and AppearanceFromFile. The
 * conversions are static calls that find their templates through a manager bound beforehand by
 * constructing a CAppearanceParser, so a test has to start a root and bind its manager first. A
 * text is stripped of raw control characters, parsed as BSON, and its fields are laid over the
 * template's defaults. Failures come in two kinds the tests keep apart: a null instance, empty
 * text or false when something needed is absent, and exceptions for bad syntax or values that do
 * not convert.
 */
#include <memory>
#include <string>

#include <boost/any.hpp>
#include <boost/lexical_cast.hpp>
#include <bson/bson.h>
#include <gtest/gtest.h>

#include <kernou/StringTrans.h>

#include "CAppearanceInstance.h"
#include "CAppearanceLibraryManager.h"
#include "CAppearanceParser.h"
#include "CAppearanceTemplate.h"
#include "persistence/JsonText.h"
#include "support/RootFolder.h"

namespace qel {
namespace {

using InstancePtr = std::shared_ptr<CAppearanceInstance>;

// The JSON of a fresh "Generic" appearance "m1", made from the test root's templates.
const std::string kGenericJson =
    "{ \"ambient_color\" : \"0.2,0.2,0.2,1\", \"diffuse_color\" : \"0.5,0.5,0.5,1\", "
    "\"diffuse_texture\" : { \"id\" : \"generic_diffuse\", \"offset\" : \"0,0\", \"rotation\" : \"0\", "
    "\"scale\" : \"1,1\", \"template\" : \"Bitmap\", \"texture_file\" : \"\" }, "
    "\"edit_type\" : \"0\", \"id\" : \"m1\", \"name\" : \"Generic\", \"shininess\" : \"32\", "
    "\"specular_color\" : \"1,1,1,1\", \"template\" : \"Generic\", \"transparent\" : \"1\", "
    "\"useBaseTexture\" : \"1\" }";

// Gives each test a started root whose manager is already bound, so the test bodies can call the
// static parser functions directly.
class AppearanceJson : public ::testing::Test {
protected:
    // Start comes before the binding so that the manager has its templates. The local `bind` is
    // gone when SetUp returns, yet the tests rely on the binding: it belongs to the parser class
    // as a whole, not to the object that set it.
    void SetUp() override {
        m_root.Start();
        CAppearanceParser bind(&m_root.manager);
    }

    // Makes an instance filled from the defaults of the category's template. The identifier is the
    // only thing a test chooses, which is why Create("m1") can be compared with the fixed text of
    // kGenericJson.
    InstancePtr Create(const std::string& id, const std::string& category = "Generic") {
        return m_root.manager.CreateAppearanceInstance(m_root.manager.FindTemplate(category), id);
    }

    // GoogleTest builds a new fixture for each test, so no test sees another's folder or manager.
    // As a member it also outlives the instances local to a test body.
    test::CStartedRoot m_root;
};

TEST_F(AppearanceJson, WritesEveryValueAsTheTextOfItsTemplateTypeInKeyOrder) {
    const InstancePtr instance = Create("m1");
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(CAppearanceParser::AppearanceToString(instance), kGenericJson);

    // The same instance written through the builder must give the same text, so the two writers
    // cannot drift apart in field order or formatting.
    bson::BSONObjBuilder builder;
    ASSERT_TRUE(CAppearanceParser::AppearanceToJson(*instance, builder));
    EXPECT_EQ(builder.obj().jsonString(), kGenericJson);
}

TEST_F(AppearanceJson, EscapesControlBytesQuotesAndBackslashesButPassesUtf8AndSlash) {
    const InstancePtr instance = Create("m1");
    instance->SetName(std::string("q\"b\\s\b\f\n\r\t\x01\x1b\x7f/\xc3\xa9", 16));
    const std::string text = CAppearanceParser::AppearanceToString(instance);
    EXPECT_NE(text.find("\"name\" : \"q\\\"b\\\\s\\b\\f\\n\\r\\t\\u0001\\u001b\x7f/\xc3\xa9\""), std::string::npos)
        << text;
    // A raw line feed in the output would be lost on reading, because the reader strips such bytes
    // before it parses.
    EXPECT_EQ(text.find('\n'), std::string::npos);
}

TEST_F(AppearanceJson, LeavesOutCategoryUndefinedKeysAndEmptyTexturesButWritesEveryTexture) {
    struct Case {
        const char* name;
        const char* key;
        bool texture;             // a texture appearance of `category`, else a text
        const char* category;
        const char* expected;     // the key's field in the JSON; "" when it is left out
    };
    // The first and third rows use one key with opposite results: "category" is dropped when it
    // holds text but written when it holds a texture. The last row shows that a texture without a
    // template still gets a field, with an empty object as its value. The second row differs from
    // the defined key "name" only in case, so key matching is case-sensitive.
    const Case cases[] = {
        {"category as text", "category", false, "", ""},
        {"key the template does not define", "Name", false, "", ""},
        {"texture under the key category", "category", true, "Bitmap", "\"category\" : { \"id\" : \"t\", "},
        {"texture under an undefined key", "extra", true, "Bitmap", "\"extra\" : { \"id\" : \"t\", "},
        {"texture of a category without template", "diffuse_texture", true, "Unknown", "\"diffuse_texture\" : {}, "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const InstancePtr instance = Create("m1");
        if (c.texture) {
            InstancePtr texture = Create("t", "Bitmap");
            // No template exists for "Unknown", so this texture is built directly by its
            // constructor instead of through the manager.
            if (std::string(c.category) != "Bitmap") texture = std::make_shared<CAppearanceInstance>("t", c.category);
            instance->SetProperty(c.key, CPropertyValue::Create(texture));
        } else {
            instance->SetProperty(c.key, CPropertyValue::Create("value"));
        }
        const std::string text = CAppearanceParser::AppearanceToString(instance);
        // An empty `expected` turns the check round: the quoted key must not occur anywhere in the
        // text. The quotes keep it from matching inside a longer key.
        if (*c.expected)
            EXPECT_NE(text.find(c.expected), std::string::npos) << text;
        else
            EXPECT_EQ(text.find(std::string("\"") + c.key + "\""), std::string::npos) << text;
    }

    // A texture property without an appearance has no form and is left out.
    const InstancePtr instance = Create("m1");
    instance->SetDiffuseTexture(nullptr);
    EXPECT_EQ(CAppearanceParser::AppearanceToString(instance).find("diffuse_texture"), std::string::npos);
}

TEST_F(AppearanceJson, AnAppearanceWithoutTypedPropertiesIsAnEmptyObjectAndOneWithoutTemplateIsRefused) {
    // "Bitmap" knows no key of this instance but "id" and "template", which are removed.
    auto bare = std::make_shared<CAppearanceInstance>("b", "Bitmap");
    bare->RemoveProperty("id");
    bare->RemoveProperty("template");
    // Leaves the instance with a property, so the "{}" below comes from skipping an undefined key
    // and not from having nothing to write.
    bare->SetProperty("unknown", CPropertyValue::Create("x"));
    bson::BSONObjBuilder builder;
    EXPECT_TRUE(CAppearanceParser::AppearanceToJson(*bare, builder));
    EXPECT_EQ(builder.obj().jsonString(), "{}");

    const auto orphan = std::make_shared<CAppearanceInstance>("o", "Unknown");
    // A separate builder shows that a refused write adds nothing: it still yields "{}". That is
    // the same text as the successful write above, so only the return value tells the two apart.
    bson::BSONObjBuilder untouched;
    EXPECT_FALSE(CAppearanceParser::AppearanceToJson(*orphan, untouched));
    EXPECT_EQ(untouched.obj().jsonString(), "{}");
    EXPECT_EQ(CAppearanceParser::AppearanceToString(orphan), "");
    EXPECT_EQ(CAppearanceParser::AppearanceToString(nullptr), "");
}

TEST_F(AppearanceJson, WritingAPayloadOfAnotherTypeRaisesTheBadCast) {
    const InstancePtr instance = Create("m1");
    // The text "32" is just what the default would be written as, but the payload is a string
    // where the template's type expects another. Setting it is accepted; the mismatch surfaces
    // only when the writer casts the payload.
    instance->SetProperty("shininess", CPropertyValue::Create(std::string("32")));
    EXPECT_THROW(CAppearanceParser::AppearanceToString(instance), boost::bad_any_cast);
}

// The tab and line feed in the name survive because the writer turns them into two-character
// escapes, which the stripping of raw control bytes does not touch. The numbers are exact in
// binary, so their texts do not hinge on rounding.
TEST_F(AppearanceJson, RoundTripKeepsTheTextFormsTexturesAndEscapedControlCharacters) {
    const InstancePtr instance = Create("m1");
    instance->SetName("tab\there\nline \"quoted\"");
    instance->SetDiffuse(CVec4<float>(0.25f, 0.5f, 0.75f, 1.0f));
    instance->SetShininess(12.5f);
    instance->SetUseDiffuseTexture(false);
    instance->SetEditType(3);
    instance->GetDiffuseTexture()->SetTextureFile("wood.png");
    instance->TransformTexture("diffuse_texture", 45.0f, CVec2<float>(2.0f, 3.0f), CVec2<float>(0.5f, 0.25f));

    const std::string text = CAppearanceParser::AppearanceToString(instance);
    const InstancePtr copy = CAppearanceParser::AppearanceFromString(text);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetId(), "m1");
    EXPECT_EQ(copy->GetCategory(), "Generic");
    EXPECT_EQ(copy->GetName(), "tab\there\nline \"quoted\"");
    EXPECT_EQ(copy->GetDiffuseTexture()->GetTextureFile(), "wood.png");
    // Comparing the whole texts also covers the fields not checked one by one above, such as the
    // colour, shininess, edit type and texture transform.
    EXPECT_EQ(CAppearanceParser::AppearanceToString(copy), text);
}

// The nested texture object names neither "template" nor "id"; its fields are laid over the
// texture that the Generic defaults already provide.
TEST_F(AppearanceJson, ReadingStartsFromTheTemplateDefaultsAndTakesOnlyDefinedKeys) {
    const InstancePtr instance = CAppearanceParser::AppearanceFromString(
        "{ \"template\" : \"Generic\", \"id\" : \"r1\", \"shininess\" : \"7\", \"unknown\" : \"x\", "
        "\"diffuse_texture\" : { \"texture_file\" : \"a.png\", \"rotation\" : \"90\" } }");
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->GetId(), "r1");
    EXPECT_FLOAT_EQ(instance->GetShininess(), 7.0f);
    EXPECT_EQ(instance->FindProperty("unknown"), nullptr);
    EXPECT_EQ(instance->GetName(), "Generic");  // absent: the template default
    EXPECT_EQ(instance->GetDiffuseTexture()->GetTextureFile(), "a.png");
    EXPECT_FLOAT_EQ(instance->GetDiffuseTexture()->GetPropertyValue<float>("rotation"), 90.0f);

    // The value objects are the instance's own: a second read shares nothing with the first.
    const InstancePtr other = CAppearanceParser::AppearanceFromString("{ \"template\" : \"Generic\", \"id\" : \"r2\" }");
    ASSERT_NE(other, nullptr);
    // The first read set shininess to 7 and the texture file to "a.png". Had it written into
    // shared default objects, those values would show up here instead of 32 and "".
    EXPECT_FLOAT_EQ(other->GetShininess(), 32.0f);
    EXPECT_EQ(other->GetDiffuseTexture()->GetTextureFile(), "");

    // An empty nested object leaves the texture at its defaults.
    const InstancePtr empty = CAppearanceParser::AppearanceFromString(
        "{ \"template\" : \"Generic\", \"id\" : \"r3\", \"diffuse_texture\" : {} }");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetDiffuseTexture()->GetTextureFile(), "");
}

TEST_F(AppearanceJson, ReadingResults) {
    struct Case {
        const char* name;
        const char* text;
        bool read;
    };
    // An identifier and a known template are required, but for "id" presence is enough: null and 5
    // are accepted, while a missing field gives no instance. None of these rows may throw, not
    // even the empty text.
    const Case cases[] = {
        {"empty text", "", false},
        {"empty object", "{}", false},
        {"no id", "{ \"template\" : \"Generic\" }", false},
        {"no template", "{ \"id\" : \"x\" }", false},
        {"category without template", "{ \"template\" : \"Unknown\", \"id\" : \"x\" }", false},
        {"null id", "{ \"template\" : \"Generic\", \"id\" : null }", true},
        {"numeric id", "{ \"template\" : \"Generic\", \"id\" : 5 }", true},
        {"white space around", " \n{ \"template\" : \"Generic\", \"id\" : \"x\" }\r\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstancePtr instance;
        EXPECT_NO_THROW(instance = CAppearanceParser::AppearanceFromString(c.text));
        EXPECT_EQ(instance != nullptr, c.read);
    }
    // A field of another type than text gives "" for the identifier.
    EXPECT_EQ(CAppearanceParser::AppearanceFromString("{ \"template\" : \"Generic\", \"id\" : 5 }")->GetId(), "");
}

TEST_F(AppearanceJson, ErrorsOfTheReaderAndOfTheTextFormsPassThrough) {
    // Caught by hand because the code and message are checked as well as the type; ADD_FAILURE
    // covers the case where nothing is thrown.
    try {
        CAppearanceParser::AppearanceFromString("{");
        ADD_FAILURE() << "no error raised";
    } catch (const bson::assertion& error) {
        EXPECT_EQ(error.getCode(), 10340);
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test that leaves the rest of the message open.
        EXPECT_EQ(std::string(error.what()).rfind("Failure parsing JSON string near: ", 0), 0u) << error.what();
    }
    // The first object is complete and valid by itself; it is the second one after it that makes
    // the text an error.
    EXPECT_THROW(CAppearanceParser::AppearanceFromString("{ \"template\" : \"Generic\", \"id\" : \"x\" } {}"),
                 bson::assertion);
    // An array, or an object under a key that is no texture, is not text.
    EXPECT_THROW(CAppearanceParser::AppearanceFromString(
                     "{ \"template\" : \"Generic\", \"id\" : \"x\", \"shininess\" : [\"1\"] }"),
                 boost::bad_any_cast);
    EXPECT_THROW(CAppearanceParser::AppearanceFromString(
                     "{ \"template\" : \"Generic\", \"id\" : \"x\", \"name\" : { \"a\" : \"b\" } }"),
                 boost::bad_any_cast);
    EXPECT_THROW(CAppearanceParser::AppearanceFromString(
                     "{ \"template\" : \"Generic\", \"id\" : \"x\", \"shininess\" : \"soft\" }"),
                 boost::bad_lexical_cast);
    // Without a creator for the key's type the value is never looked at.
    EXPECT_NO_THROW(CAppearanceParser::AppearanceFromString(
        "{ \"template\" : \"Generic\", \"id\" : \"x\", \"unknown\" : [\"1\"] }"));
}

TEST_F(AppearanceJson, RawControlCharactersAreStrippedBeforeParsing) {
    // These are real tab and line-feed bytes, not JSON escapes. They vanish inside string values
    // as well as between tokens, so "a\tb\nc" is read as "abc".
    const InstancePtr instance = CAppearanceParser::AppearanceFromString(
        "{\t\"template\" : \"Generic\",\r\n\"id\" : \"x\", \"name\" : \"a\tb\nc\" }");
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->GetName(), "abc");

    std::string all;
    for (int byte = 0; byte < 0x20; ++byte) all.push_back(static_cast<char>(byte));
    std::string kept;
    // Of the 32 bytes below 0x20 only five are dropped: backspace, tab, line feed, form feed and
    // carriage return. The other 27 stay, including NUL and 0x0b, and so do the backslash-t pair
    // and the UTF-8 letter in the middle.
    for (int byte = 0; byte < 0x20; ++byte)
        if (byte != 0x08 && byte != 0x09 && byte != 0x0a && byte != 0x0c && byte != 0x0d)
            kept.push_back(static_cast<char>(byte));
    // A text stripped where it lies and one copied give the same.
    const std::string text = all + "\\t\xc3\xa9" + all;
    EXPECT_EQ(StripControlChars(text), kept + "\\t\xc3\xa9" + kept);
    EXPECT_EQ(StripControlChars(std::string(text)), kept + "\\t\xc3\xa9" + kept);
}

TEST_F(AppearanceJson, ReadsAFileAndAMissingFileGivesNothing) {
    const std::string path = m_root.folder / "one.json";
    test::WriteFile(path, "{\n\t\"template\" : \"Generic\",\n\t\"id\" : \"f1\"\n}\n");
    const InstancePtr instance = CAppearanceParser::AppearanceFromFile(GStdStringTrans::StringToWString(path));
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->GetId(), "f1");

    EXPECT_EQ(CAppearanceParser::AppearanceFromFile(GStdStringTrans::StringToWString(m_root.folder / "none.json")),
              nullptr);
    // A file that exists but is cut short raises the parser's error, unlike the missing file,
    // which gives null. Callers have to handle both.
    test::WriteFile(path, "{ \"template\" ");
    EXPECT_THROW(CAppearanceParser::AppearanceFromFile(GStdStringTrans::StringToWString(path)), bson::assertion);
}

TEST_F(AppearanceJson, ReadsAFileLongerThanOneReadAndNoFolder) {
    const std::string path = m_root.folder / "long.json";
    const std::string name(200000, 'n');
    test::WriteFile(path, "{ \"template\" : \"Generic\", \"id\" : \"f2\", \"name\" : \"" + name + "\" }");
    const InstancePtr instance = CAppearanceParser::AppearanceFromFile(GStdStringTrans::StringToWString(path));
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->GetName(), name);

    // A folder is treated like a missing file, with or without the trailing slash. On POSIX
    // systems a folder can be opened for reading and fails only when read, so a successful open is
    // not enough.
    for (const std::string& folder : {m_root.folder.String(), m_root.folder.String() + "/"})
        EXPECT_EQ(CAppearanceParser::AppearanceFromFile(GStdStringTrans::StringToWString(folder)), nullptr) << folder;
}

TEST_F(AppearanceJson, IndexFromJsonGivesNothing) {
    // The object has a known template and an identifier, enough for AppearanceFromString to read
    // it, so the null is not caused by bad input.
    EXPECT_EQ(CAppearanceParser::IndexFromJson(bson::fromjson("{ \"template\" : \"Generic\", \"id\" : \"x\" }")),
              nullptr);
}

// Uses its own roots instead of the fixture because the order in which managers are bound and
// destroyed is what it tests. `first` is declared first and so outlives the rest.
TEST(AppearanceParserBinding, TheDestroyedManagerIsNeverUsedAndOthersLeaveTheBindingAlone) {
    test::CStartedRoot first;
    first.Start();
    const InstancePtr instance = first.manager.CreateAppearanceInstance(first.manager.FindTemplate("Generic"), "m1");
    CAppearanceParser bind(&first.manager);
    {
        // A manager that is not the bound one leaves the binding as it is when it goes.
        CAppearanceLibraryManager other;
    }
    EXPECT_EQ(CAppearanceParser::AppearanceToString(instance), kGenericJson);

    std::string text;
    {
        test::CStartedRoot second;
        second.Start();
        CAppearanceParser rebind(&second.manager);
        // The instance was made by the first manager but is written with the second bound; since
        // both roots hold the same templates, the text is unchanged. It is kept for the reads
        // after the second manager is gone.
        text = CAppearanceParser::AppearanceToString(instance);
        EXPECT_EQ(text, kGenericJson);
    }
    // The manager bound last is gone: the operations now report failure instead of
    // reaching it, and a syntax error is still raised.
    EXPECT_EQ(CAppearanceParser::AppearanceToString(instance), "");
    // The binding does not fall back to the first manager, although that one is still alive. The
    // same text is readable again once `bindAgain` binds it.
    EXPECT_EQ(CAppearanceParser::AppearanceFromString(text), nullptr);
    EXPECT_THROW(CAppearanceParser::AppearanceFromString("{"), bson::assertion);

    CAppearanceParser bindAgain(&first.manager);
    EXPECT_NE(CAppearanceParser::AppearanceFromString(text), nullptr);
}

}  // namespace
}  // namespace qel
