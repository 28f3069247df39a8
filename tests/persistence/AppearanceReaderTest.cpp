// Reading appearance JSON, alone and a library file at a time, gives what the plain steps
// give one after the other (the template's defaults, the set of the JSON's texts, that set
// applied): the same values, the same skipped fields and the same errors; and the
// instances of one library file share nothing, although the defaults are built once.
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <bson/bson.h>
#include <gtest/gtest.h>

#include "CAppearanceInstance.h"
#include "CAppearanceLibrary.h"
#include "CAppearanceLibraryParser.h"
#include "CAppearanceParser.h"
#include "support/AppearanceReference.h"
#include "support/RootFolder.h"

namespace qel {
namespace {

using InstancePtr = std::shared_ptr<CAppearanceInstance>;

// A template whose identifier is a number, with a matrix, a switch and a texture of its own.
const char* const kTypedSchema = R"({
    "category": "Typed",
    "id": {"type": "int", "default_value": "0"},
    "template": {"type": "string", "default_value": "Typed"},
    "count": {"type": "int", "default_value": "3"},
    "flag": {"type": "bool", "default_value": "1"},
    "matrix": {"type": "mat3", "default_value": "1,0,0,0,1,0,0,0,1"},
    "texture": {"type": "Bitmap", "default_value": {"id": "typed_texture"}}
})";

// A template one of whose defaults does not convert: no instance of it can be made.
const char* const kBrokenSchema = R"({
    "category": "Broken",
    "id": {"type": "string", "default_value": ""},
    "template": {"type": "string", "default_value": "Broken"},
    "weight": {"type": "float", "default_value": "heavy"}
})";

class AppearanceReader : public ::testing::Test {
protected:
    void SetUp() override {
        test::WriteFile(m_root.folder / "schemas/Typed.schema", kTypedSchema);
        test::WriteFile(m_root.folder / "schemas/Broken.schema", kBrokenSchema);
        m_root.Start();
        CAppearanceParser bind(&m_root.manager);
    }

    std::string Read(const std::string& json) {
        return reference::Outcome([&] { return CAppearanceParser::AppearanceFromJson(bson::fromjson(json)); });
    }
    std::string Reference(const std::string& json) {
        return reference::Outcome([&] { return reference::AppearanceFromJson(m_root.manager, bson::fromjson(json)); });
    }

    // Reads a library file of the objects; its instances in the file's order, or the error.
    std::string ReadLibrary(const std::vector<std::string>& objects) {
        std::string text = "{ \"name\" : \"L\", \"id\" : \"L\", \"instances\" : [";
        for (const std::string& object : objects) text += (&object == &objects.front() ? "" : ",") + object;
        const std::string path = m_root.folder / "read.mlib";
        test::WriteFile(path, text + "] }");
        CAppearanceLibraryParser parser(&m_root.manager);
        try {
            m_library = parser.AppearanceLibraryFromFile(test::Wide(path));
        } catch (const std::exception&) {
            return reference::Outcome([&]() -> InstancePtr { throw; });
        }
        if (!m_library) return "no library";
        std::string described;
        for (const std::string& object : objects) {
            const InstancePtr instance = m_library->FindInstance(bson::fromjson(object).getStringField("id"));
            described += reference::Describe(instance) + "\n";
        }
        return described;
    }
    // What reading each object with the plain steps gives, in the same form; of two objects
    // with one identifier the library keeps the first.
    std::string ReferenceLibrary(const std::vector<std::string>& objects) {
        std::vector<InstancePtr> kept;
        std::set<std::string> ids;
        try {
            for (const std::string& object : objects) {
                InstancePtr instance = reference::AppearanceFromJson(m_root.manager, bson::fromjson(object));
                if (instance && ids.insert(instance->GetId()).second) kept.push_back(instance);
            }
        } catch (const std::exception&) {
            return reference::Outcome([&]() -> InstancePtr { throw; });
        }
        std::string described;
        for (const std::string& object : objects) {
            InstancePtr found;
            for (const InstancePtr& instance : kept)
                if (instance->GetId() == bson::fromjson(object).getStringField("id")) found = instance;
            described += reference::Describe(found) + "\n";
        }
        return described;
    }

    test::CStartedRoot m_root;
    std::shared_ptr<CAppearanceLibrary> m_library;
};

struct Case {
    const char* what;
    const char* json;
};

const Case kCases[] = {
    {"every field", R"({"template": "Generic", "id": "a", "name": "Oak", "diffuse_color": "0.1,0.2,0.3,1",
        "shininess": "7", "useBaseTexture": "0", "edit_type": "2",
        "diffuse_texture": {"id": "t", "texture_file": "wood.png", "scale": "2,2", "rotation": "45"}})"},
    {"only the header", R"({"template": "Generic", "id": "b"})"},
    {"the first of two fields", R"({"template": "Generic", "id": "a", "name": "first", "name": "second"})"},
    {"null and empty arrays make no field", R"({"template": "Generic", "id": "a", "shininess": null,
        "shininess": [], "shininess": "9", "name": [], "name": {"x": "y"}})"},
    {"numbers and booleans as texts", R"({"template": "Generic", "id": "a", "shininess": 12.5,
        "edit_type": 3, "useBaseTexture": true, "transparent": 1e-3, "name": -7})"},
    {"an identifier of another kind", R"({"template": "Generic", "id": 42})"},
    {"a key cut at its NUL byte", R"({"template": "Generic", "id": "a", "name\u0000tail": "cut", "name": "whole"})"},
    {"unknown keys and category", R"({"template": "Generic", "id": "a", "colour": "red", "category": "Metal",
        "diffuse_texture": {"unknown": "x", "template": "Generic"}})"},
    {"a texture given as text or list", R"({"template": "Generic", "id": "a", "diffuse_texture": "wood.png"})"},
    {"a texture given as a list", R"({"template": "Generic", "id": "a", "diffuse_texture": [{"id": "x"}]})"},
    {"a list under a typed key", R"({"template": "Generic", "id": "a", "name": ["a", "b"]})"},
    {"an object under a typed key", R"({"template": "Generic", "id": "a", "shininess": {"x": "1"}})"},
    {"text that does not convert", R"({"template": "Generic", "id": "a", "shininess": "shiny"})"},
    {"the first error in key order", R"({"template": "Generic", "id": "a", "shininess": "shiny", "name": ["a"]})"},
    {"an error inside a texture", R"({"template": "Generic", "id": "a", "diffuse_texture": {"rotation": "x"}})"},
    {"no identifier", R"({"template": "Generic"})"},
    {"no template", R"({"id": "a"})"},
    {"a template that is not text", R"({"template": 5, "id": "a"})"},
    {"an unknown template", R"({"template": "Marble", "id": "a"})"},
    {"a texture read alone", R"({"template": "Bitmap", "id": "bare", "scale": "4,4"})"},
    {"typed values", R"({"template": "Typed", "id": "7", "matrix": "1,2,3,4,5,6,7,8,9", "flag": "0",
        "count": "12", "texture": {"scale": "3,3", "offset": "1,1"}})"},
    {"a typed identifier that does not convert", R"({"template": "Typed", "id": "seven"})"},
    {"a template default that does not convert", R"({"template": "Broken", "id": "a", "weight": "1"})"},
};

TEST_F(AppearanceReader, ReadingAnObjectGivesWhatThePlainStepsGive) {
    for (const Case& c : kCases) EXPECT_EQ(Read(c.json), Reference(c.json)) << c.what;
    // The table means something only if it holds results and each kind of error.
    const std::string all = [&] {
        std::string joined;
        for (const Case& c : kCases) joined += Read(c.json) + "\n";
        return joined;
    }();
    for (const char* outcome : {"raised bad_any_cast", "raised bad_lexical_cast", "none\n", "wood.png"})
        EXPECT_NE(all.find(outcome), std::string::npos) << outcome;
}

TEST_F(AppearanceReader, ReadingALibraryFileGivesWhatThePlainStepsGiveForEachObject) {
    const std::vector<std::vector<std::string>> files = {
        // Later appearances of a template start from its defaults, not from what the
        // earlier ones changed, textures included.
        {kCases[0].json, R"({"template": "Generic", "id": "plain"})",
         R"({"template": "Generic", "id": "tex", "diffuse_texture": {"scale": "5,5"}})",
         R"({"template": "Typed", "id": "1", "count": "1"})", R"({"template": "Typed", "id": "2"})",
         R"({"template": "Generic", "id": "plain", "name": "second of one identifier"})",
         R"({"template": "Marble", "id": "skipped"})", kCases[3].json},
        // One appearance that raises stops the whole file.
        {kCases[1].json, kCases[12].json, R"({"template": "Generic", "id": "after"})"},
        {R"({"template": "Broken", "id": "b1"})", kCases[1].json},
    };
    for (const std::vector<std::string>& objects : files) EXPECT_EQ(ReadLibrary(objects), ReferenceLibrary(objects));
}

// Every value object reachable from the instance, textures' values included.
void CollectValues(const CAppearanceInstance& instance, std::vector<const CPropertyValue*>& values) {
    for (const auto& entry : instance) {
        values.push_back(entry.second.get());
        if (entry.second->GetType() != typeid(InstancePtr)) continue;
        if (const InstancePtr texture = entry.second->GetValue<InstancePtr>()) CollectValues(*texture, values);
    }
}

TEST_F(AppearanceReader, InstancesOfOneLibraryFileShareNoValueOrTexture) {
    ReadLibrary({R"({"template": "Generic", "id": "a", "name": "A"})", R"({"template": "Generic", "id": "b"})",
                 R"({"template": "Generic", "id": "c", "diffuse_texture": {"scale": "2,2"}})"});
    ASSERT_NE(m_library, nullptr);
    ASSERT_EQ(m_library->count(), 3);
    std::vector<const CPropertyValue*> values;
    for (const auto& entry : *m_library) CollectValues(*entry.second, values);
    EXPECT_EQ(std::set<const CPropertyValue*>(values.begin(), values.end()).size(), values.size());

    // Changing one instance's texture leaves the next reading of the file as it was.
    m_library->FindInstance("b")->GetDiffuseTexture()->SetTextureFile("changed.png");
    const std::string before = reference::Describe(m_library->FindInstance("a"));
    ReadLibrary({R"({"template": "Generic", "id": "a", "name": "A"})"});
    EXPECT_EQ(reference::Describe(m_library->FindInstance("a")), before);
}

TEST_F(AppearanceReader, ALibraryFileBindsItsManagerOnlyForTheInstancesItReadsOrWrites) {
    const std::string generic = R"({"template": "Generic", "id": "a"})";
    CAppearanceParser unbind(nullptr);
    CAppearanceLibraryParser parser(&m_root.manager);
    const std::string path = m_root.folder / "bind.mlib";
    for (const char* instances : {"[]", "[1, \"x\", null]", "{}"}) {
        test::WriteFile(path, std::string("{ \"name\" : \"L\", \"id\" : \"L\", \"instances\" : ") + instances + " }");
        ASSERT_NE(parser.AppearanceLibraryFromFile(test::Wide(path)), nullptr) << instances;
        EXPECT_EQ(CAppearanceParser::AppearanceFromString(generic), nullptr) << instances;
    }
    auto empty = std::make_shared<CAppearanceLibrary>();
    empty->SetName("E");
    empty->SetId("E");
    ASSERT_TRUE(parser.AppearanceLibraryToFile(empty, test::Wide(m_root.folder / "empty.mlib")));
    EXPECT_EQ(CAppearanceParser::AppearanceFromString(generic), nullptr);

    test::WriteFile(path, "{ \"name\" : \"L\", \"id\" : \"L\", \"instances\" : [" + generic + "] }");
    ASSERT_NE(parser.AppearanceLibraryFromFile(test::Wide(path)), nullptr);
    EXPECT_NE(CAppearanceParser::AppearanceFromString(generic), nullptr);
}

TEST_F(AppearanceReader, AnObjectOfVeryManyFieldsIsReadInTimeThatGrowsWithItsSize) {
    // Keys in falling order, each twice: the worst order for keeping the fields sorted by
    // insertion, which took minutes for an object of this size.
    std::string json = R"({"template": "Generic", "id": "many")";
    for (int i = 100000; i > 0; --i) {
        const std::string field = ", \"k" + std::to_string(i) + "\": \"" + std::to_string(i) + "\"";
        json += field + field;
    }
    json += R"(, "name": "last"})";
    const auto start = std::chrono::steady_clock::now();
    const std::string read = Read(json);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(read, Reference(json));
    EXPECT_NE(read.find("name:string=last"), std::string::npos);
    EXPECT_LT(seconds, 20.0);
}

}  // namespace
}  // namespace qel
