/*
 * Checks how a JSON description and its stage files become a shader part, when that part applies
 * to a material, and how parts are filed and found again. Most tests write small files into the
 * fixture's folder, build a part through Create and compare its getters with literal maps and
 * strings. The validity tests go on to hand the part a context that points at an appearance
 * instance, whose properties decide the answer. The render system, the current directory and the
 * part store belong to the whole process, so the tests that change the first two put them back.
 */
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <boost/any.hpp>
#include <bson/bson.h>
#include <gtest/gtest.h>

#include <tavrel/RenderConfigManager.h>

#include "CAppearanceInstance.h"
#include "CAppearanceLibraryManager.h"
#include "CShaderProgramPart.h"
#include "CShaderProgramPartManager.h"
#include "CTranslateContext.h"
#include "support/TestFiles.h"

namespace qel {
namespace {

using Map = std::map<std::string, std::string>;
using Names = std::vector<std::string>;
using PartPtr = std::shared_ptr<CShaderProgramPart>;

// Gives each test a folder to write descriptions and stage files into, under a GLSL render system.
// Tests that need another render system set it themselves and rely on TearDown to restore the
// earlier one.
class ShaderPartTest : public ::testing::Test {
protected:
    // The stage files are read in the render system's language; these tests use GLSL.
    void SetUp() override {
        // The manager is a shared instance, so the old value must be read before the next line
        // replaces it; otherwise TearDown would put back GLSL instead of what was there before.
        m_savedRenderSystem = CRenderConfigManager::GetInstance()->GetRenderSystem();
        CRenderConfigManager::GetInstance()->SetRenderSystem(CRenderConfigManager::RENDER_SYSTEM_GLSL);
    }
    // GoogleTest calls this even when an ASSERT has ended the test body early, so a failing test
    // does not leave its render system to the next one.
    void TearDown() override { CRenderConfigManager::GetInstance()->SetRenderSystem(m_savedRenderSystem); }

    void Write(const std::string& name, const std::string& text) { test::WriteFile(m_folder / name, text); }

    // Writes the description as "part.shaderpart" and reads it.
    PartPtr Create(const std::string& json) {
        // Repeated calls replace the same file, so a test may build several parts in turn. Stage
        // files named in the description must be written first, because CreatePart reads them
        // while it builds the part.
        Write("part.shaderpart", json);
        return CShaderProgramPart::CreatePart(m_folder / "part.shaderpart");
    }

    test::CTempFolder m_folder;
    int m_savedRenderSystem = 1;
};

TEST_F(ShaderPartTest, SnippetTakesItsDeclarationsAndFunctionsFromTheDescription) {
    // The uniform in this source is a decoy: a snippet takes its declarations from the
    // description, so it may show up in GetVS but not in GetUniformsVS.
    Write("snippet.vs", "uniform mat4 notRecorded;\nvoid vs() {}\n");
    // The text has no final line feed. Reading adds one, which is why GetFS is expected to end in
    // "{}\n" below.
    Write("snippet.fs", "void fs() {}");
    const PartPtr part = Create(R"({
        "id": "DiffuseSnippet", "name": "useBaseTexture", "type": "snippet", "implementation": "GLSL",
        "vertex": "snippet.vs", "fragment": "snippet.fs",
        "attributes": {"position": "vec3", "": "vec4"},
        "vs_uniforms": {"worldMatrix": "mat4"},
        "fs_uniforms": {"diffuse_texture": "sampler2D", "tint": "vec4"},
        "varyings": {"uv": "vec2"},
        "vs_autoLinkUniforms": {"worldMatrix": "model_matrix"},
        "fs_autoLinkUniforms": {"eye": "camera_position"},
        "vs_functions": ["transform.glsl", "skin.glsl"],
        "fs_functions": ["light.glsl"],
        "unknown": "ignored"
    })");
    ASSERT_TRUE(part);
    // GetName gives the description's "id". The "name" member is something else: the key of the
    // property that can switch the part off in IsValid.
    EXPECT_EQ(part->GetName(), "DiffuseSnippet");
    EXPECT_EQ(part->GetImplematation(), "GLSL");
    EXPECT_EQ(part->GetPartType(), CShaderProgramPart::Snippet);
    EXPECT_EQ(part->GetParentPart(), "");
    // A member with an empty name adds nothing.
    EXPECT_EQ(part->GetAttributes(), (Map{{"position", "vec3"}}));
    // Only the description's entry is here. Had the source been searched for declarations too,
    // notRecorded would stand beside worldMatrix.
    EXPECT_EQ(part->GetUniformsVS(), (Map{{"worldMatrix", "mat4"}}));
    EXPECT_EQ(part->GetUniformsFS(), (Map{{"diffuse_texture", "sampler2D"}, {"tint", "vec4"}}));
    EXPECT_EQ(part->GetVaryings(), (Map{{"uv", "vec2"}}));
    // The description's varyings and attributes do not reach the fragment stage of a snippet. In a
    // complete part the fragment stage does have varyings, since they are found in its own source.
    EXPECT_TRUE(part->GetPartFS().GetVaryings().empty());
    EXPECT_TRUE(part->GetPartFS().GetAttributes().empty());
    EXPECT_EQ(part->GetAutoLinkUniformsVS(), (Map{{"worldMatrix", "model_matrix"}}));
    EXPECT_EQ(part->GetAutoLinkUniformsFS(), (Map{{"eye", "camera_position"}}));
    // The names are compared as a vector, so their order in the description has to be kept as
    // well.
    EXPECT_EQ(part->GetFunctionsVS(), (Names{"transform.glsl", "skin.glsl"}));
    EXPECT_EQ(part->GetFunctionsFS(), (Names{"light.glsl"}));
    // Sources are kept, but a snippet's declarations are not read from them.
    EXPECT_EQ(part->GetVS(), "uniform mat4 notRecorded;\nvoid vs() {}\n");
    EXPECT_EQ(part->GetFS(), "void fs() {}\n");
}

TEST_F(ShaderPartTest, CompleteTakesItsDeclarationsFromItsSources) {
    Write("complete.vs",
          "attribute vec3 position;\nuniform mat4 mvp;\nvarying vec2 uv;\n#include \"shared.glsl\"\nvoid main() {}\n");
    Write("complete.fs", "varying vec2 uv;\nuniform samplerCube environment;\n#include \"shared.glsl\"\n");
    Write("shared.glsl", "uniform float exposure;\n");
    // The declaration and function members must be left unread for a complete part, not merely
    // overruled: the string given for "fs_uniforms" would raise a bad cast if it were converted.
    // The auto-link members are the exception and are taken for both kinds of part.
    const PartPtr part = Create(R"({
        "id": "Whole", "type": "complete", "implementation": "GLSL",
        "vertex": "complete.vs", "fragment": "complete.fs",
        "attributes": {"ignored": "vec4"}, "vs_uniforms": {"ignored": "mat4"},
        "fs_uniforms": "not even an object", "varyings": {"ignored": "vec2"},
        "vs_functions": ["ignored.glsl"], "fs_functions": ["ignored.glsl"],
        "vs_autoLinkUniforms": {"mvp": "modelviewprojection_matrix"},
        "fs_autoLinkUniforms": {"eye": "camera_position"}
    })");
    ASSERT_TRUE(part);
    EXPECT_EQ(part->GetPartType(), CShaderProgramPart::Complete);
    EXPECT_EQ(part->GetAttributes(), (Map{{"position", "vec3"}}));
    // mvp stands in the vertex file itself, while exposure comes from shared.glsl, so declarations
    // inside an include count for the stage that includes it.
    EXPECT_EQ(part->GetUniformsVS(), (Map{{"exposure", "float"}, {"mvp", "mat4"}}));
    EXPECT_EQ(part->GetVaryings(), (Map{{"uv", "vec2"}}));
    EXPECT_EQ(part->GetPartFS().GetVaryings(), (Map{{"uv", "vec2"}}));
    EXPECT_EQ(part->GetUniformsFS(), (Map{{"environment", "samplerCube"}, {"exposure", "float"}}));
    EXPECT_EQ(part->GetAutoLinkUniformsVS(), (Map{{"mvp", "modelviewprojection_matrix"}}));
    EXPECT_EQ(part->GetAutoLinkUniformsFS(), (Map{{"eye", "camera_position"}}));
    EXPECT_TRUE(part->GetFunctionsVS().empty());
    EXPECT_TRUE(part->GetFunctionsFS().empty());
    // The include named by both stages is expanded into both.
    EXPECT_EQ(part->GetVS(),
              "attribute vec3 position;\nuniform mat4 mvp;\nvarying vec2 uv;\nuniform float exposure;\nvoid main() {}\n");
    EXPECT_EQ(part->GetFS(), "varying vec2 uv;\nuniform samplerCube environment;\nuniform float exposure;\n");
}

TEST_F(ShaderPartTest, TheRenderSystemNotTheImplementationChoosesTheSourceParser) {
    // Each line fits one language's pattern only. The GLSL pattern needs a leading "uniform",
    // "varying" or "attribute"; the HLSL pattern needs a listed type such as "sampler" at the
    // start of the line.
    Write("mixed.fs", "uniform sampler2D glslTexture;\nsampler hlslTexture;\n");
    const std::string json = R"({"id": "Mixed", "type": "complete", "implementation": "GLSL", "fragment": "mixed.fs"})";

    const PartPtr glsl = Create(json);
    ASSERT_TRUE(glsl);
    EXPECT_EQ(glsl->GetUniformsFS(), (Map{{"glslTexture", "sampler2D"}}));

    // The same description is read again with only the render system changed, so a different set
    // of uniforms can come from nothing but the choice of parser. TearDown undoes the change.
    CRenderConfigManager::GetInstance()->SetRenderSystem(CRenderConfigManager::RENDER_SYSTEM_HLSL);
    const PartPtr hlsl = Create(json);
    ASSERT_TRUE(hlsl);
    EXPECT_EQ(hlsl->GetUniformsFS(), (Map{{"hlslTexture", "sampler"}}));
    // The sampler names still follow "implementation": "sampler" is no GLSL sampler.
    CAppearanceInstance instance("material", "Generic");
    // This texture has the uniform's name but no "texture_file". If "sampler" counted as a sampler
    // type for this part, the texture would make the part invalid; "implementation" is GLSL, so it
    // does not count and IsValid gives true.
    auto texture = std::make_shared<CAppearanceInstance>("hlslTexture", "Texture");
    instance.SetProperty("t", CPropertyValue::Create(texture));
    CTranslateContext context;
    context.m_pInstance = &instance;
    EXPECT_TRUE(hlsl->IsValid(context));
    // The language affects which declarations are recorded, not the text: both lines stay in the
    // source.
    EXPECT_EQ(hlsl->GetFS(), "uniform sampler2D glslTexture;\nsampler hlslTexture;\n");
}

TEST_F(ShaderPartTest, SnippetStagesEachExpandASharedInclude) {
    // A name is expanded once per stage, so the two stages need separate records of the names
    // taken. With one record for both, the fragment stage would come out as just "fs\n".
    Write("a.vs", "#include \"shared.glsl\"\nvs\n");
    Write("a.fs", "#include \"shared.glsl\"\nfs\n");
    Write("shared.glsl", "shared\n");
    const PartPtr part = Create(R"({"id": "S", "vertex": "a.vs", "fragment": "a.fs"})");
    ASSERT_TRUE(part);
    EXPECT_EQ(part->GetVS(), "shared\nvs\n");
    EXPECT_EQ(part->GetFS(), "shared\nfs\n");
}

TEST_F(ShaderPartTest, OnlyTheExactTypeCompleteMakesACompletePart) {
    struct Case {
        const char* typeMember;
        CShaderProgramPart::ShaderPartType type;
    };
    // The comparison is case-sensitive and trims nothing, so "Complete" and "complete " both fall
    // back to a snippet, as does a description with no "type".
    const Case cases[] = {
        {R"("type": "complete",)", CShaderProgramPart::Complete},
        {R"("type": "Complete",)", CShaderProgramPart::Snippet},
        {R"("type": "complete ",)", CShaderProgramPart::Snippet},
        {R"("type": "snippet",)", CShaderProgramPart::Snippet},
        {"", CShaderProgramPart::Snippet},
    };
    for (const Case& c : cases) {
        // Each typeMember brings its own trailing comma, so the row without one still gives valid
        // JSON: {"id": "T"}.
        const PartPtr part = Create(std::string("{") + c.typeMember + R"("id": "T"})");
        ASSERT_TRUE(part) << c.typeMember;
        EXPECT_EQ(part->GetPartType(), c.type) << c.typeMember;
    }
}

TEST_F(ShaderPartTest, DescriptionsWithoutAnIdGiveNoPart) {
    // A description file that does not exist gives an empty pointer, not an exception, just like a
    // description without a usable id.
    EXPECT_FALSE(CShaderProgramPart::CreatePart(m_folder / "absent.shaderpart"));
    // A null id counts as missing, and neither "implementation" nor "name" can stand in for it.
    for (const char* json : {"{}", R"({"id": ""})", R"({"id": null, "implementation": "GLSL"})",
                             R"({"name": "switch"})"}) {
        EXPECT_FALSE(Create(json)) << json;
    }
}

TEST_F(ShaderPartTest, MalformedDescriptionsRaiseTheLowerLayersErrors) {
    // The text ends in the middle of the object, so it fails as JSON before any member is looked
    // at. That is why the error type differs from the one in the loop below.
    EXPECT_THROW(Create(R"({"id": "Broken", )"), bson::assertion);
    // Keys of the wrong JSON form raise the bad-cast error.
    for (const char* json : {
             R"({"id": {"a": "b"}})",
             R"({"id": "P", "vertex": ["a", "b"]})",
             R"({"id": "P", "name": {"a": "b"}})",
             R"({"id": "P", "vs_uniforms": "scalar"})",
             R"({"id": "P", "fs_uniforms": {"tex": {"nested": "x"}}})",
             R"({"id": "P", "attributes": ["a"]})",
             R"({"id": "P", "fs_functions": "scalar"})",
             R"({"id": "P", "vs_functions": [{"a": "b"}]})",
             R"({"id": "P", "type": "complete", "fs_autoLinkUniforms": "scalar"})",
         }) {
        // The exception leaves CreatePart, so callers must expect it besides an empty pointer. The
        // last row is a complete part: its auto-link members are still converted, unlike its
        // uniform members.
        EXPECT_THROW(Create(json), boost::bad_any_cast) << json;
    }
    // Null members and empty arrays count as absent.
    const PartPtr part = Create(R"({"id": "P", "vs_uniforms": null, "fs_functions": [], "varyings": {"v": null}})");
    ASSERT_TRUE(part);
    EXPECT_TRUE(part->GetUniformsVS().empty());
    // The object itself is present here and only its member is null; "v" must not turn into a
    // varying with a blank type.
    EXPECT_TRUE(part->GetVaryings().empty());
}

TEST_F(ShaderPartTest, MissingStageFilesStillMakeThePart) {
    Write("only.fs", "uniform sampler2D diffuse_texture;\n");
    const PartPtr part = Create(R"({"id": "Half", "type": "complete", "implementation": "GLSL",
                                    "vertex": "absent.vs", "fragment": "only.fs"})");
    ASSERT_TRUE(part);
    EXPECT_EQ(part->GetVS(), "");
    EXPECT_TRUE(part->GetUniformsVS().empty());
    // The stages are read independently: the vertex file that cannot be opened does not keep the
    // fragment file from being read and searched.
    EXPECT_EQ(part->GetUniformsFS(), (Map{{"diffuse_texture", "sampler2D"}}));

    const PartPtr unnamed = Create(R"({"id": "NoFiles"})");
    ASSERT_TRUE(unnamed);
    EXPECT_EQ(unnamed->GetVS(), "");
    EXPECT_EQ(unnamed->GetFS(), "");
}

TEST_F(ShaderPartTest, StageFilesAreFoundBesideADescriptionGivenByARelativePath) {
    Write("stage.fs", "fragment\n");
    Write("part.shaderpart", R"({"id": "Here", "fragment": "stage.fs"})");
    // The current directory belongs to the process, so it is saved here and put back before the
    // first ASSERT, which would leave the test at once on failure.
    const boost::filesystem::path saved = boost::filesystem::current_path();
    boost::filesystem::current_path(m_folder.Path());
    // The path has no folder component, so the description's folder is the current directory, and
    // stage.fs has to be found there.
    const PartPtr part = CShaderProgramPart::CreatePart("part.shaderpart");
    boost::filesystem::current_path(saved);
    ASSERT_TRUE(part);
    EXPECT_EQ(part->GetFS(), "fragment\n");
}

// The texture flag of a snippet with one declared sampler.
TEST_F(ShaderPartTest, TextureFlagFollowsTheImplementationsSamplerNames) {
    struct Case {
        const char* implementation;
        const char* uniformsKey;
        const char* type;
        bool hasTexture;
    };
    // Only fragment uniforms count, and only under the sampler names of the part's language.
    // "GLSL" must match exactly: the "glsl" rows behave like the HLSL ones, accepting "sampler"
    // and rejecting "sampler2D".
    const Case cases[] = {
        {"GLSL", "fs_uniforms", "sampler2D", true},   {"GLSL", "fs_uniforms", "samplerCube", true},
        {"GLSL", "fs_uniforms", "sampler", false},    {"HLSL", "fs_uniforms", "sampler2D", false},
        {"HLSL", "fs_uniforms", "sampler", true},     {"HLSL", "fs_uniforms", "samplerCUBE", true},
        {"glsl", "fs_uniforms", "sampler", true},     {"glsl", "fs_uniforms", "sampler2D", false},
        {"GLSL", "vs_uniforms", "sampler2D", false},  {"GLSL", "fs_uniforms", "vec4", false},
    };
    CAppearanceInstance instance("material", "Generic");
    // The identifier "tex" equals the uniform's name in each description below, and no
    // "texture_file" is set. The result of IsValid therefore depends on whether the part counts
    // "tex" as a sampled texture.
    auto texture = std::make_shared<CAppearanceInstance>("tex", "Texture");
    instance.SetProperty("diffuse_texture", CPropertyValue::Create(texture));
    CTranslateContext context;
    context.m_pInstance = &instance;
    for (const Case& c : cases) {
        // The first row gives {"id": "Flag", "implementation": "GLSL", "fs_uniforms": {"tex":
        // "sampler2D"}}.
        const PartPtr part = Create(std::string(R"({"id": "Flag", "implementation": ")") + c.implementation +
                                    R"(", ")" + c.uniformsKey + R"(": {"tex": ")" + c.type + R"("}})");
        ASSERT_TRUE(part);
        // A part that samples "tex" is dropped because "tex" has no file; one that samples
        // nothing keeps it.
        EXPECT_EQ(part->IsValid(context), !c.hasTexture)
            << c.implementation << " " << c.uniformsKey << " " << c.type;
    }
}

TEST_F(ShaderPartTest, TheNameSwitchesThePartOffOnlyWithABoolFalse) {
    // The id and the name differ on purpose of the check: a false value under "enableBump" must
    // leave the part on, while one under "useBump" switches it off.
    const PartPtr part = Create(R"({"id": "enableBump", "name": "useBump"})");
    ASSERT_TRUE(part);
    EXPECT_EQ(part->GetName(), "enableBump");

    struct Case {
        const char* key;
        std::shared_ptr<CPropertyValue> value;
        bool valid;
    };
    // Both the key and the value's type have to fit. The string "false" and the integer 0 do not
    // switch the part off, and "UseBump" is a different key from "useBump".
    const Case cases[] = {
        {"useBump", CPropertyValue::Create(false), false},
        {"useBump", CPropertyValue::Create(true), true},
        {"useBump", CPropertyValue::Create<const char*>("false"), true},
        {"useBump", CPropertyValue::Create(0), true},
        {"enableBump", CPropertyValue::Create(false), true},
        {"UseBump", CPropertyValue::Create(false), true},
    };
    for (const Case& c : cases) {
        // A new instance for each row keeps a property set by one row from deciding the next.
        CAppearanceInstance instance("material", "Generic");
        instance.SetProperty(c.key, c.value);
        CTranslateContext context;
        context.m_pInstance = &instance;
        EXPECT_EQ(part->IsValid(context), c.valid) << c.key;
    }

    // Without a "name" nothing switches the part off.
    const PartPtr always = Create(R"({"id": "Always"})");
    CAppearanceInstance instance("material", "Generic");
    instance.SetProperty("", CPropertyValue::Create(false));
    CTranslateContext context;
    context.m_pInstance = &instance;
    EXPECT_TRUE(always->IsValid(context));
}

TEST_F(ShaderPartTest, ASampledTextureWithoutAFileMakesThePartInvalid) {
    // Two samplers are declared, but the instances below never carry a bump_texture. Rows that
    // expect a valid part thus also show that a sampler without any matching texture does no harm.
    const PartPtr part = Create(R"({"id": "Textured", "name": "useBaseTexture", "implementation": "GLSL",
                                    "fs_uniforms": {"diffuse_texture": "sampler2D", "bump_texture": "sampler2D"}})");
    ASSERT_TRUE(part);

    struct Case {
        const char* textureId;
        const char* file;  // null: no "texture_file"
        bool useBaseTexture;
        bool valid;
    };
    // Without a file, diffuse_texture makes the part invalid, while not_a_uniform does not, since
    // the part does not sample it. In the last row the file is present and the false switch alone
    // decides.
    const Case cases[] = {
        {"diffuse_texture", "wood.jpg", true, true},
        {"diffuse_texture", "", true, false},
        {"diffuse_texture", nullptr, true, false},
        {"not_a_uniform", nullptr, true, true},
        {"diffuse_texture", "wood.jpg", false, false},
    };
    for (const Case& c : cases) {
        CAppearanceInstance instance("material", "Generic");
        instance.SetProperty("useBaseTexture", CPropertyValue::Create(c.useBaseTexture));
        // The property key does not matter; the nested appearance's identifier does.
        auto texture = std::make_shared<CAppearanceInstance>(c.textureId, "Texture");
        // A null file leaves the property out altogether, which is a different case from a
        // property that is set.
        if (c.file) texture->SetProperty("texture_file", CPropertyValue::Create<const char*>(c.file));
        instance.SetProperty("some_texture", CPropertyValue::Create(texture));
        // A texture property may hold a null appearance. IsValid has to pass over it, as the rows
        // expecting true could not hold if it were followed or counted as a texture without a
        // file.
        instance.SetProperty("empty_texture", CPropertyValue::Create(std::shared_ptr<CAppearanceInstance>()));
        CTranslateContext context;
        context.m_pInstance = &instance;
        EXPECT_EQ(part->IsValid(context), c.valid) << c.textureId << " " << (c.file ? c.file : "(none)");
    }
}

TEST_F(ShaderPartTest, CopiesShareNothing) {
    CShaderProgramPart original(CShaderProgramPart::Complete);
    original.SetName("Original");
    original.GetUniformsFS()["tex"] = "sampler2D";
    original.GetPartVS().GetSource() = "vs\n";
    original.SetParentPart("Parent");

    CShaderProgramPart copy(original);
    // The getters return references into the part, so these writes would reach the original if the
    // two shared their maps or stages.
    copy.GetUniformsFS()["tex"] = "samplerCube";
    copy.GetPartVS().GetSource() += "more\n";
    EXPECT_EQ(copy.GetPartType(), CShaderProgramPart::Complete);
    EXPECT_EQ(copy.GetName(), "Original");
    EXPECT_EQ(copy.GetParentPart(), "Parent");
    EXPECT_EQ(original.GetUniformsFS().at("tex"), "sampler2D");
    EXPECT_EQ(original.GetVS(), "vs\n");

    // It starts as a Snippet so that the check below can tell whether assignment carries the part
    // type over along with the contents.
    CShaderProgramPart assigned(CShaderProgramPart::Snippet);
    assigned = original;
    EXPECT_EQ(assigned.GetPartType(), CShaderProgramPart::Complete);
    EXPECT_EQ(assigned.GetVS(), "vs\n");
}

// A store of its own, so these tests leave the process-wide one alone.
class CTestStore : public CShaderProgramPartManager {};

// Builds a part in memory, without a description or stage files. The implementation matters most
// here, because the store uses it as the language half of its key.
PartPtr MakePart(const std::string& name, const std::string& implementation) {
    auto part = std::make_shared<CShaderProgramPart>(CShaderProgramPart::Snippet);
    part->SetName(name);
    part->SetImplematation(implementation);
    return part;
}

TEST(ShaderProgramPartManager, FilesPartsByLanguageNameAndIdentifier) {
    CTestStore store;
    // The three parts have the same name, so the checks below compare shared pointers, which are
    // equal only when they point to the same object.
    const PartPtr glsl = MakePart("Diffuse", "GLSL");
    const PartPtr hlsl = MakePart("Diffuse", "HLSL");
    const PartPtr later = MakePart("Diffuse", "GLSL");
    store.AddPart("Diffuse", glsl);
    store.AddPart("Diffuse", hlsl);
    // A null part has no implementation to file it under. Adding it must do no harm, and the
    // lookup of "Other" further down must find nothing.
    store.AddPart("Other", PartPtr());
    EXPECT_EQ(store.FindPart("Diffuse", "GLSL"), glsl);
    EXPECT_EQ(store.FindPart("Diffuse", "HLSL"), hlsl);

    // The new part replaces the one with the same language and name; the HLSL part under that name
    // is left alone.
    store.AddPart("Diffuse", later);
    EXPECT_EQ(store.FindPart("Diffuse", "GLSL"), later);
    EXPECT_EQ(store.FindPart("Diffuse", "HLSL"), hlsl);

    // Both keys are compared exactly; the part is filed under the name it is added with.
    EXPECT_FALSE(store.FindPart("Diffuse", "glsl"));
    EXPECT_FALSE(store.FindPart("diffuse", "GLSL"));
    EXPECT_FALSE(store.FindPart("Other", "GLSL"));
    // The part still calls itself "Diffuse", yet it is found as "Alias": the name passed to
    // AddPart is the key, not the part's own.
    store.AddPart("Alias", glsl);
    EXPECT_EQ(store.FindPart("Alias", "GLSL"), glsl);

    // A copy shares the parts but not the filing.
    CShaderProgramPartManager copy(store);
    EXPECT_EQ(copy.FindPart("Diffuse", "HLSL"), hlsl);
    copy.AddPart("OnlyInCopy", MakePart("OnlyInCopy", "GLSL"));
    EXPECT_FALSE(store.FindPart("OnlyInCopy", "GLSL"));
}

TEST_F(ShaderPartTest, StartUpFillsTheProcessWideStoreFromTheLanguagesFolder) {
    EXPECT_EQ(&CShaderProgramPartManager::Instance(), &CShaderProgramPartManager::Instance());
    const std::string root = m_folder / "root";
    test::WriteFile(root + "/shaders/glsl/top.shaderpart",
                    R"({"id": "StartupTop", "implementation": "GLSL", "fragment": "top.fs"})");
    test::WriteFile(root + "/shaders/glsl/top.fs", "top\n");
    test::WriteFile(root + "/shaders/glsl/nested/deep.shaderpart",
                    R"({"id": "StartupDeep", "implementation": "GLSL", "fragment": "deep.fs"})");
    test::WriteFile(root + "/shaders/glsl/nested/deep.fs", "deep\n");
    // The extension is compared with its case, so ".shaderPart" is not picked up although the
    // description itself is valid.
    test::WriteFile(root + "/shaders/glsl/skipped.shaderPart", R"({"id": "StartupSkipped", "implementation": "GLSL"})");
    // This description gives no part. The walk through the folder has to carry on past it, since
    // the other parts are still expected in the store.
    test::WriteFile(root + "/shaders/glsl/noid.shaderpart", R"({"implementation": "GLSL"})");
    test::WriteFile(root + "/shaders/hlsl/other.shaderpart", R"({"id": "StartupHlsl", "implementation": "HLSL"})");

    // No schemas folder: the start-up fails, but only after the shader parts were read.
    CAppearanceLibraryManager manager;
    // The language passed here selects shaders/glsl, so the description under shaders/hlsl stays
    // unread.
    EXPECT_FALSE(manager.Initialize(root, GLSL));

    // This test takes nothing out of the shared store again, so its ids should stay distinct from
    // any that another test expects to be absent.
    const CShaderProgramPartManager& store = CShaderProgramPartManager::Instance();
    const PartPtr top = store.FindPart("StartupTop", "GLSL");
    ASSERT_TRUE(top);
    EXPECT_EQ(top->GetFS(), "top\n");
    // Sub-folders are searched too, and deep.fs is taken from beside its own description in
    // nested, not from the top of the language's folder.
    const PartPtr deep = store.FindPart("StartupDeep", "GLSL");
    ASSERT_TRUE(deep);
    EXPECT_EQ(deep->GetFS(), "deep\n");
    EXPECT_FALSE(store.FindPart("StartupSkipped", "GLSL"));
    EXPECT_FALSE(store.FindPart("StartupHlsl", "HLSL"));
}

}  // namespace
}  // namespace qel
