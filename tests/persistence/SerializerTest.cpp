#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <bson/bson.h>

#include "CAppearanceInstance.h"
#include "CAppearanceLibrary.h"
#include "CAppearanceParser.h"
#include "CAppearanceSerializer.h"
#include "CAppearanceTemplate.h"
#include "support/RootFolder.h"

namespace qel {
namespace {

using Serializer = CAppearanceSerializer;

// The Generic appearance "abc" as the tests write it: a changed diffuse colour and a diffuse
// texture naming a file.
const char* const kAbcJson =
    "{ \"ambient_color\" : \"0.25,0.25,0.25,1\", \"diffuse_color\" : \"0.25,0.5,0.75,1\", "
    "\"diffuse_texture\" : { \"id\" : \"generic_diffuse\", \"offset\" : \"0,0\", \"rotation\" : \"0\", "
    "\"scale\" : \"1,1\", \"template\" : \"Bitmap\", \"texture_file\" : \"wood.png\" }, "
    "\"edit_type\" : \"0\", \"id\" : \"abc\", \"name\" : \"Generic\", \"shininess\" : \"32\", "
    "\"specular_color\" : \"1,1,1,1\", \"template\" : \"Generic\", \"transparent\" : \"1\", "
    "\"useBaseTexture\" : \"1\" }";

class SerializerTest : public ::testing::Test {
protected:
    void SetUp() override {
        root.Start();
        source = std::make_shared<CAppearanceLibrary>();
        abc = Make("abc");
        abc->SetAmbient(CVec4<float>(0.25f, 0.25f, 0.25f, 1));
        abc->SetDiffuse(CVec4<float>(0.25f, 0.5f, 0.75f, 1));
        abc->GetDiffuseTexture()->SetTextureFile("wood.png");
        ASSERT_TRUE(source->AddInstance(abc));
        // The static parser operations are left without a manager: the serializer must bind
        // its own before it uses them.
        CAppearanceParser unbound(nullptr);
    }

    // A Generic appearance at its template defaults.
    std::shared_ptr<CAppearanceInstance> Make(const std::string& id) {
        return root.manager.CreateAppearanceInstance(root.manager.FindTemplate("Generic"), id);
    }

    // A library holding one appearance at its defaults under the identifier.
    std::shared_ptr<CAppearanceLibrary> LibraryWith(const std::string& id) {
        auto library = std::make_shared<CAppearanceLibrary>();
        library->AddInstance(Make(id));
        return library;
    }

    Serializer Bound(const std::shared_ptr<CAppearanceLibrary>& library) {
        Serializer serializer(&root.manager);
        serializer.SetAppearanceLibrary(library);
        return serializer;
    }

    test::CStartedRoot root;
    std::shared_ptr<CAppearanceLibrary> source;
    std::shared_ptr<CAppearanceInstance> abc;
};

TEST_F(SerializerTest, WritesEachKindOfMessageExactly) {
    struct Case {
        const char* id;
        int type;
        const char* property;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"abc", 0, "diffuse_color", "{ \"InstanceID\" : \"abc\", \"EditdType\" : 0 }"},
        {"abc", 1, "diffuse_color",
         "{ \"InstanceID\" : \"abc\", \"EditdType\" : 1, \"Data\" : { \"diffuse_color\" : \"0.25,0.5,0.75,1\" } }"},
        {"abc", 1, "diffuse_texture",
         "{ \"InstanceID\" : \"abc\", \"EditdType\" : 1, \"Data\" : { \"diffuse_texture\" : { \"id\" : "
         "\"generic_diffuse\", \"offset\" : \"0,0\", \"rotation\" : \"0\", \"scale\" : \"1,1\", \"template\" : "
         "\"Bitmap\", \"texture_file\" : \"wood.png\" } } }"},
        {"abc", 2, "", std::string("{ \"InstanceID\" : \"abc\", \"EditdType\" : 2, \"Data\" : ") + kAbcJson + " }"},
        // What cannot be written still has "Data", as the empty object.
        {"abc", 1, "category", "{ \"InstanceID\" : \"abc\", \"EditdType\" : 1, \"Data\" : {} }"},
        {"abc", 1, "no_such_property", "{ \"InstanceID\" : \"abc\", \"EditdType\" : 1, \"Data\" : {} }"},
        {"zzz", 1, "diffuse_color", "{ \"InstanceID\" : \"zzz\", \"EditdType\" : 1, \"Data\" : {} }"},
        {"zzz", 2, "", "{ \"InstanceID\" : \"zzz\", \"EditdType\" : 2, \"Data\" : {} }"},
        // Other kinds carry the two members only; the identifier is written as given.
        {"a\"b", 7, "diffuse_color", "{ \"InstanceID\" : \"a\\\"b\", \"EditdType\" : 7 }"},
        {"abc", -1, "", "{ \"InstanceID\" : \"abc\", \"EditdType\" : -1 }"},
    };
    Serializer serializer = Bound(source);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + std::to_string(c.type) + " " + c.property);
        EXPECT_EQ(serializer.SerializeEditedMaterialData(c.id, static_cast<Serializer::EditedMaterialType>(c.type),
                                                         c.property),
                  c.message);
    }
    EXPECT_EQ(CAppearanceParser::AppearanceToString(abc), kAbcJson);
}

TEST_F(SerializerTest, MessagesWrittenFromOneLibraryChangeAnother) {
    Serializer writer = Bound(source);
    const std::string colour = writer.SerializeEditedMaterialData("abc", Serializer::PropertyEdited, "diffuse_color");
    const std::string texture =
        writer.SerializeEditedMaterialData("abc", Serializer::PropertyEdited, "diffuse_texture");
    const std::string added = writer.SerializeEditedMaterialData("abc", Serializer::InstanceAdded, "");
    const std::string deleted = writer.SerializeEditedMaterialData("abc", Serializer::InstanceDeleted, "");

    // A property edit changes the held appearance in place, its texture included.
    const auto target = LibraryWith("abc");
    const auto held = target->FindInstance("abc");
    const auto heldTexture = held->GetDiffuseTexture();
    Serializer reader = Bound(target);
    EXPECT_EQ(reader.DeserializeEditedMaterialData(colour), held);
    EXPECT_EQ(held->GetDiffuse(), CVec4<float>(0.25f, 0.5f, 0.75f, 1));
    EXPECT_EQ(held->GetAmbient(), CVec4<float>(0.2f, 0.2f, 0.2f, 1));  // not part of the message
    EXPECT_EQ(reader.DeserializeEditedMaterialData(texture), held);
    EXPECT_EQ(held->GetDiffuseTexture(), heldTexture);
    EXPECT_EQ(heldTexture->GetTextureFile(), "wood.png");

    // An added appearance goes into a library that lacks it...
    const auto empty = std::make_shared<CAppearanceLibrary>();
    Serializer intoEmpty = Bound(empty);
    const auto read = intoEmpty.DeserializeEditedMaterialData(added);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(empty->FindInstance("abc"), read);
    EXPECT_EQ(CAppearanceParser::AppearanceToString(read), kAbcJson);

    // ...but not into one that holds its identifier: that one keeps its own.
    const auto other = LibraryWith("abc");
    const auto kept = other->FindInstance("abc");
    Serializer intoOther = Bound(other);
    const auto refused = intoOther.DeserializeEditedMaterialData(added);
    ASSERT_NE(refused, nullptr);
    EXPECT_NE(refused, kept);
    EXPECT_EQ(other->FindInstance("abc"), kept);
    EXPECT_EQ(kept->GetDiffuse(), CVec4<float>(0.5f, 0.5f, 0.5f, 1));

    // A deletion removes the appearance; once more it changes nothing.
    EXPECT_EQ(intoEmpty.DeserializeEditedMaterialData(deleted), nullptr);
    EXPECT_EQ(empty->count(), 0);
    EXPECT_EQ(intoEmpty.DeserializeEditedMaterialData(deleted), nullptr);
    EXPECT_EQ(empty->count(), 0);
}

TEST_F(SerializerTest, ReceivedMessagesAreReadByTheirMembers) {
    struct Case {
        const char* message;
        bool returnsAbc;   // the result is the held "abc"; otherwise empty
        bool keepsAbc;     // the library still holds "abc" afterwards
        float shininess;   // "abc"'s shininess afterwards
    };
    const std::vector<Case> cases = {
        {"", false, true, 32},
        {"{}", false, true, 32},
        {"{ \"EditdType\" : 0 }", false, true, 32},
        {"{ \"InstanceID\" : \"abc\" }", false, true, 32},
        {"{ \"InstanceID\" : \"abc\", \"EditdType\" : \"0\" }", false, true, 32},
        {"{ \"InstanceID\" : \"abc\", \"EditdType\" : 3 }", false, true, 32},
        {"{ \"InstanceID\" : 7, \"EditdType\" : 0 }", false, true, 32},
        {"{ \"InstanceID\" : \"zzz\", \"EditdType\" : 1, \"Data\" : { \"shininess\" : \"5\" } }", false, true, 32},
        {"{ \"InstanceID\" : \"abc\", \"EditdType\" : 0.9 }", false, false, 32},
        {"{ \"InstanceID\" : \"abc\", \"EditdType\" : 1.0, \"Data\" : { \"shininess\" : \"5\" } }", true, true, 5},
        {"{ \"InstanceID\" : \"abc\", \"EditdType\" : \"1\", \"Data\" : { \"shininess\" : \"5\" } }", false, true,
         32},
        // Keys the appearance lacks are ignored; a missing "Data" changes nothing.
        {"{ \"InstanceID\" : \"abc\", \"EditdType\" : 1, \"Data\" : { \"unknown\" : \"5\", \"shininess\" : \"6\" } }",
         true, true, 6},
        {"{ \"InstanceID\" : \"abc\", \"EditdType\" : 1 }", true, true, 32},
        // An addition builds nothing from a missing "Data" or one without a known template.
        {"{ \"InstanceID\" : \"new\", \"EditdType\" : 2 }", false, true, 32},
        {"{ \"InstanceID\" : \"new\", \"EditdType\" : 2, \"Data\" : { \"id\" : \"new\" } }", false, true, 32},
        {"{ \"InstanceID\" : \"new\", \"EditdType\" : 2, \"Data\" : { \"id\" : \"new\", \"template\" : \"Wood\" } }",
         false, true, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const auto library = LibraryWith("abc");
        const auto held = library->FindInstance("abc");
        Serializer serializer = Bound(library);
        const auto result = serializer.DeserializeEditedMaterialData(c.message);
        EXPECT_EQ(result, c.returnsAbc ? held : nullptr);
        EXPECT_EQ(library->FindInstance("abc") == held, c.keepsAbc);
        EXPECT_EQ(library->count(), c.keepsAbc ? 1 : 0);
        EXPECT_EQ(held->GetShininess(), c.shininess);
    }
}

TEST_F(SerializerTest, SyntaxErrorsReachTheCallerAndControlCharactersAreKept) {
    Serializer serializer = Bound(source);
    EXPECT_THROW(serializer.DeserializeEditedMaterialData("{"), bson::assertion);
    EXPECT_THROW(serializer.DeserializeEditedMaterialData("{ \"InstanceID\" : \"abc\", }"), bson::assertion);
    EXPECT_EQ(source->FindInstance("abc"), abc);

    // Received text is not stripped of control characters: a raw tab inside a string is a
    // syntax error of the reader, while the escaped one arrives as a tab.
    EXPECT_THROW(serializer.DeserializeEditedMaterialData(
                     "{ \"InstanceID\" : \"abc\", \"EditdType\" : 1, \"Data\" : { \"name\" : \"a\tb\" } }"),
                 bson::assertion);
    EXPECT_EQ(abc->GetName(), "Generic");
    EXPECT_EQ(serializer.DeserializeEditedMaterialData(
                  "{ \"InstanceID\" : \"abc\", \"EditdType\" : 1, \"Data\" : { \"name\" : \"a\\tb\" } }"),
              abc);
    EXPECT_EQ(abc->GetName(), "a\tb");
    EXPECT_EQ(serializer.SerializeEditedMaterialData("abc", Serializer::PropertyEdited, "name"),
              "{ \"InstanceID\" : \"abc\", \"EditdType\" : 1, \"Data\" : { \"name\" : \"a\\tb\" } }");
}

TEST_F(SerializerTest, WithoutALibraryNothingIsWrittenOrApplied) {
    Serializer unset(&root.manager);
    EXPECT_EQ(unset.SerializeEditedMaterialData("abc", Serializer::InstanceDeleted, ""), "");
    EXPECT_EQ(unset.DeserializeEditedMaterialData("{ \"InstanceID\" : \"abc\", \"EditdType\" : 0 }"), nullptr);
    // The message is still parsed first.
    EXPECT_THROW(unset.DeserializeEditedMaterialData("{"), bson::assertion);

    // A copy shares the library; a moved-from serializer has none left.
    Serializer bound = Bound(source);
    Serializer copy(bound);
    EXPECT_EQ(copy.DeserializeEditedMaterialData("{ \"InstanceID\" : \"abc\", \"EditdType\" : 1 }"), abc);
    Serializer moved(std::move(bound));
    EXPECT_EQ(bound.SerializeEditedMaterialData("abc", Serializer::InstanceDeleted, ""), "");
    EXPECT_EQ(moved.DeserializeEditedMaterialData("{ \"InstanceID\" : \"abc\", \"EditdType\" : 0 }"), nullptr);
    EXPECT_EQ(source->count(), 0);
}

}  // namespace
}  // namespace qel
