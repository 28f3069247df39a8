/*
 * Checks how appearance templates are made, either from a JSON file or by the built-in simple
 * factory, and how their members are read back. File tests write a text into a temporary folder,
 * create a template from it and query the resulting tree of property sets. Values are held by
 * type, so reading a member as a kind it does not have raises boost::bad_any_cast, while an absent
 * member gives an empty string or null. Creation looks only at the category member, so other
 * mistyped members come to light when a getter reaches them.
 */
#include <memory>
#include <string>
#include <vector>

#include <boost/any.hpp>
#include <gtest/gtest.h>

#include <bson/bson.h>

#include "CAppearanceTemplate.h"
#include "support/TestFiles.h"

namespace qel {
namespace {

using test::CTempFolder;
using test::WriteFile;

// Every call writes to the same path in the folder, so the file belongs to the latest text only.
// The result is null when the text gives no template, and errors from the JSON reader pass through
// to the caller.
std::shared_ptr<CAppearanceTemplate> TemplateFromText(const CTempFolder& folder, const std::string& text) {
    const std::string path = folder / "t.schema";
    WriteFile(path, text);
    return CAppearanceTemplate::CreateTemplate(path);
}

std::string Text(const std::shared_ptr<CPropertySet>& set, const std::string& key) {
    return set->GetPropertyValue<std::string>(key);
}

TEST(AppearanceTemplateTest, OnlyAnObjectWithCategoryGivesATemplate) {
    struct Case {
        const char* text;
        bool made;
    };
    // The third text has "Category" with a capital C, which does not count as "category". The last
    // two show that neither null nor a number in that member prevents creation.
    const Case cases[] = {
        {"{}", false},
        {"", false},  // an empty file is an empty object
        {"{\"ui\": \"GlassUI.json\", \"Category\": \"Glass\"}", false},
        {"{\"category\": \"Glass\"}", true},
        {"{\"category\": null}", true},  // only the presence of the member counts
        {"{\"category\": 5}", true},
    };
    CTempFolder folder;
    for (const Case& c : cases) {
        EXPECT_EQ(TemplateFromText(folder, c.text) != nullptr, c.made) << c.text;
    }
}

TEST(AppearanceTemplateTest, MissingFileGivesNoTemplate) {
    CTempFolder folder;
    // A path that cannot be read as a file gives null, not an exception; only text that was read
    // but cannot be parsed raises an error.
    EXPECT_EQ(CAppearanceTemplate::CreateTemplate(folder / "absent.schema"), nullptr);
    EXPECT_EQ(CAppearanceTemplate::CreateTemplate(folder.String()), nullptr);  // a folder
}

TEST(AppearanceTemplateTest, TextThatIsNotJsonRaisesTheReadersError) {
    CTempFolder folder;
    // The texts break at different places: no object at all, a missing closing brace, and a
    // missing colon between name and value.
    for (const char* text : {"not json", "{\"category\": \"Glass\"", "{\"category\" \"Glass\"}"}) {
        try {
            TemplateFromText(folder, text);
            // Records the failure without leaving the loop, so the remaining texts are still
            // tried.
            ADD_FAILURE() << "no error for " << text;
        } catch (const bson::assertion& error) {
            // The exception type alone could stand for other errors of the library, so the code is
            // compared as well; all three texts must give the same one.
            EXPECT_EQ(error.getCode(), 10340) << text;
        }
    }
}

// Shared by two tests, which rely on its details: two entries in "fs_uniform_bindings", a "shader"
// object without "type", and a definition that has only a default value.
const char* const kGlass = R"({
    "category": "Glass",
    "ui": "GlassSchemaUI.json",
    "shader": {"id": "Glass", "shader_parts": ["base", "glass"]},
    "vs_uniform_bindings": {"diffuse_texture:transform": "texMatrix"},
    "fs_uniform_bindings": {"diffuse_color": "diffuse", "ior": "ior"},
    "phong_material_bindings": {"diffuse": "diffuse_color"},
    "diffuse_color": {"type": "color4", "default_value": "0.2,0.3,0.4,0.5"},
    "ior": {"type": "float", "default_value": "1.5", "range_min": "1", "range_max": "3"},
    "diffuse_texture": {"type": "Texture", "default_value": {"id": "tex1"}},
    "untyped": {"default_value": "1"}
})";

TEST(AppearanceTemplateTest, ReadsTheMembersOfATemplateFile) {
    CTempFolder folder;
    const std::shared_ptr<CAppearanceTemplate> glass = TemplateFromText(folder, kGlass);
    ASSERT_NE(glass, nullptr);

    EXPECT_EQ(glass->GetPropertyValue<std::string>("category"), "Glass");
    EXPECT_EQ(glass->GetAppearanceUI(), "GlassSchemaUI.json");

    // A JSON object is read back as a shared CPropertySet and an array of strings as a vector of
    // strings, so the template argument must name that type.
    const std::shared_ptr<CPropertySet> shader = glass->GetPropertyValue<std::shared_ptr<CPropertySet>>("shader");
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(shader->GetPropertyValue<std::vector<std::string>>("shader_parts"),
              (std::vector<std::string>{"base", "glass"}));

    ASSERT_NE(glass->GetUniformBindingsVS(), nullptr);
    // The colon is part of the member name; the key is looked up whole and is not split into a
    // path.
    EXPECT_EQ(Text(glass->GetUniformBindingsVS(), "diffuse_texture:transform"), "texMatrix");
    ASSERT_NE(glass->GetUniformBindingsFS(), nullptr);
    EXPECT_EQ(glass->GetUniformBindingsFS()->GetCount(), 2u);
    EXPECT_EQ(Text(glass->GetUniformBindingsFS(), "ior"), "ior");
    ASSERT_NE(glass->GetPhongMaterialBindings(), nullptr);
    EXPECT_EQ(Text(glass->GetPhongMaterialBindings(), "diffuse"), "diffuse_color");

    const std::shared_ptr<CPropertySet> ior = glass->GetPropertyValue<std::shared_ptr<CPropertySet>>("ior");
    ASSERT_NE(ior, nullptr);
    // The file writes its numbers as strings, and they stay strings: "1.5" is compared as text,
    // with no conversion.
    EXPECT_EQ(Text(ior, "default_value"), "1.5");
    EXPECT_EQ(Text(ior, "range_max"), "3");
    const std::shared_ptr<CPropertySet> texture =
        glass->GetPropertyValue<std::shared_ptr<CPropertySet>>("diffuse_texture");
    ASSERT_NE(texture, nullptr);
    const std::shared_ptr<CPropertySet> textureDefault =
        texture->GetPropertyValue<std::shared_ptr<CPropertySet>>("default_value");
    // The default of a texture is itself an object, so reaching "tex1" takes three steps:
    // definition, default value, id.
    ASSERT_NE(textureDefault, nullptr);
    EXPECT_EQ(Text(textureDefault, "id"), "tex1");
}

TEST(AppearanceTemplateTest, PropertyTypeOfEachKindOfMember) {
    CTempFolder folder;
    const std::shared_ptr<CAppearanceTemplate> glass = TemplateFromText(folder, kGlass);
    ASSERT_NE(glass, nullptr);
    struct Case {
        const char* name;
        const char* type;
    };
    const Case cases[] = {
        {"diffuse_color", "color4"},
        {"ior", "float"},
        {"diffuse_texture", "Texture"},  // a texture names the template of its appearance
        {"untyped", ""},                 // a definition without "type"
        {"shader", ""},                  // an object that is no definition
        {"roughness", ""},               // not defined at all
        {"Ior", ""},                     // names are case-sensitive
    };
    // An empty type has several causes, such as an unknown name or a definition without "type", so
    // callers cannot tell from it whether the property exists.
    for (const Case& c : cases) {
        EXPECT_EQ(glass->GetPropertyType(c.name), c.type) << c.name;
    }
    // These members exist but hold plain strings, where the type lookup expects a property set, so
    // it raises an error instead of returning "".
    EXPECT_THROW(glass->GetPropertyType("category"), boost::bad_any_cast);
    EXPECT_THROW(glass->GetPropertyType("ui"), boost::bad_any_cast);
}

TEST(AppearanceTemplateTest, GettersOfAbsentAndMistypedMembers) {
    CTempFolder folder;
    const std::shared_ptr<CAppearanceTemplate> bare = TemplateFromText(folder, "{\"category\": \"Bare\"}");
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->GetAppearanceUI(), "");
    EXPECT_EQ(bare->GetPhongMaterialBindings(), nullptr);
    EXPECT_EQ(bare->GetUniformBindingsVS(), nullptr);
    EXPECT_EQ(bare->GetUniformBindingsFS(), nullptr);

    // Each member read here is present but of the wrong kind, for example an object where "ui"
    // needs a string. The template is still made, because "category" is there.
    const std::shared_ptr<CAppearanceTemplate> odd = TemplateFromText(
        folder,
        R"({"category": "Odd", "ui": {"file": "x.json"}, "vs_uniform_bindings": "a",
            "fs_uniform_bindings": ["a"], "phong_material_bindings": "b",
            "bad": {"type": {"name": "float"}, "default_value": "1"}})");
    ASSERT_NE(odd, nullptr);
    EXPECT_THROW(odd->GetAppearanceUI(), boost::bad_any_cast);
    EXPECT_THROW(odd->GetUniformBindingsVS(), boost::bad_any_cast);
    EXPECT_THROW(odd->GetUniformBindingsFS(), boost::bad_any_cast);
    EXPECT_THROW(odd->GetPhongMaterialBindings(), boost::bad_any_cast);
    // Here the definition is a proper object and the failure comes one level deeper: its "type" is
    // an object, not a string.
    EXPECT_THROW(odd->GetPropertyType("bad"), boost::bad_any_cast);
}

TEST(AppearanceTemplateTest, SimpleTemplateHoldsItsFourDefinitions) {
    const std::shared_ptr<CAppearanceTemplate> simple = CAppearanceTemplate::CreateSimpleTemplate();
    ASSERT_NE(simple, nullptr);
    // Six members are the category, the UI file name and the four definitions in the table below.
    EXPECT_EQ(simple->GetCount(), 6u);
    EXPECT_EQ(simple->GetPropertyValue<std::string>("category"), "Simple");
    EXPECT_EQ(simple->GetAppearanceUI(), "SimpleSchemaUI.json");
    EXPECT_EQ(simple->FindProperty("shader"), nullptr);
    EXPECT_EQ(simple->GetUniformBindingsVS(), nullptr);
    EXPECT_EQ(simple->GetUniformBindingsFS(), nullptr);
    EXPECT_EQ(simple->GetPhongMaterialBindings(), nullptr);

    struct Case {
        const char* name;
        const char* type;
        const char* defaultValue;
        unsigned int members;
    };
    // The last column counts the members of a definition: a colour has a type and a default value,
    // while shininess adds range_min and range_max, making 4.
    const Case cases[] = {
        {"ambient_color", "color4", "0.5,0.5,0.5,1", 2},
        {"diffuse_color", "color4", "0.5,0.5,0.5,1", 2},
        {"specular_color", "color4", "0.5,0.5,0.5,1", 2},
        {"shininess", "float", "25", 4},
    };
    for (const Case& c : cases) {
        const std::shared_ptr<CPropertySet> definition =
            simple->GetPropertyValue<std::shared_ptr<CPropertySet>>(c.name);
        ASSERT_NE(definition, nullptr) << c.name;
        EXPECT_EQ(simple->GetPropertyType(c.name), c.type) << c.name;
        EXPECT_EQ(Text(definition, "default_value"), c.defaultValue) << c.name;
        EXPECT_EQ(definition->GetCount(), c.members) << c.name;
    }
    const std::shared_ptr<CPropertySet> shininess =
        simple->GetPropertyValue<std::shared_ptr<CPropertySet>>("shininess");
    EXPECT_EQ(Text(shininess, "range_min"), "0");
    EXPECT_EQ(Text(shininess, "range_max"), "100");

    EXPECT_EQ(simple->GetPropertyType("roughness"), "");
    EXPECT_THROW(simple->GetPropertyType("category"), boost::bad_any_cast);
}

TEST(AppearanceTemplateTest, EachSimpleTemplateIsItsOwn) {
    const std::shared_ptr<CAppearanceTemplate> first = CAppearanceTemplate::CreateSimpleTemplate();
    const std::shared_ptr<CAppearanceTemplate> second = CAppearanceTemplate::CreateSimpleTemplate();
    first->RemoveProperty("shininess");
    // The first removal changes the template's top level, this one a nested definition. Both must
    // leave the second template untouched, so nested sets may not be shared between results of the
    // factory.
    first->GetPropertyValue<std::shared_ptr<CPropertySet>>("diffuse_color")->RemoveProperty("type");
    EXPECT_EQ(second->GetPropertyType("shininess"), "float");
    EXPECT_EQ(second->GetPropertyType("diffuse_color"), "color4");
}

}  // namespace
}  // namespace qel
