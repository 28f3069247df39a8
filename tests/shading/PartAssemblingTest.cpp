/*
 * Runs the part assemblers end to end and checks the programs, shader texts, auto-link uniforms
 * and cache behaviour that result. A test writes part descriptions and function files to disk,
 * files the parts in the process-wide store, lists their identifiers on an appearance type and has
 * an assembler build a program from a context and that type. The outcome is read back from the
 * program, from the assembler's list of used parts and from the program manager. The store, the
 * program manager and the render system are shared by the whole process, so identifiers carry a
 * prefix per test, program counts are compared as differences, and the fixture restores the render
 * system. The last test hands generated GLSL to an external compiler when one is installed.
 */
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <kernou/StringTrans.h>
#include <tavrel/RenderConfigManager.h>
#include <tavrel/Shader.h>
#include <tavrel/ShaderProgram.h>
#include <tavrel/ShaderProgramManager.h>
#include <tavrel/ShaderUniform.h>

#include "CAppearanceInstance.h"
#include "CAppearanceLibraryManager.h"
#include "CAppearanceType.h"
#include "CGLSLPartAssembling.h"
#include "CHLSLPartAssembling.h"
#include "CPartAssembling.h"
#include "CPropertyValue.h"
#include "CShaderProgramPart.h"
#include "CShaderProgramPartManager.h"
#include "CTranslateContext.h"
#include "support/RootFolder.h"
#include "support/TestFiles.h"

namespace qel {
namespace {

using Names = std::vector<std::string>;
using PartPtr = std::shared_ptr<CShaderProgramPart>;

// The manager is the process-wide one, so it can already hold programs of other tests. Callers
// compare counts before and after a step and expect no fixed totals.
CShaderProgramManager& Programs() { return *CShaderProgramManager::GetInstance(); }

// Every test works on a started root (its folder holds the "shader" function files) with the
// GLSL render system, an appearance whose switches the tests set, and parts of their own in
// the process-wide store under identifiers that no other test uses.
// Both shaders of an assembled program: named after the program with "VS" and "FS", of
// their stage and language, holding exactly the texts given.
void ExpectShaders(CShaderProgram& program, const std::wstring& name, EnShaderLanguage language,
                   const std::string& vertexText, const std::string& fragmentText) {
    CShader* vertex = program.GetVertexShader();
    CShader* fragment = program.GetFragmentShader();
    // A fatal assertion leaves only this helper, which spares it the null dereferences below. The
    // calling test goes on with the failure recorded.
    ASSERT_NE(vertex, nullptr);
    ASSERT_NE(fragment, nullptr);
    // Whole texts are compared, so the order of lines, blank lines and repeats matter as much as
    // the content.
    EXPECT_EQ(vertex->GetSource(), vertexText);
    EXPECT_EQ(fragment->GetSource(), fragmentText);
    EXPECT_EQ(vertex->GetName(), name + L"VS");
    EXPECT_EQ(fragment->GetName(), name + L"FS");
    EXPECT_EQ(vertex->GetType(), CShader::VERTEX_SHADER);
    EXPECT_EQ(fragment->GetType(), CShader::FRAGMENT_SHADER);
    EXPECT_EQ(vertex->GetLanguage(), language);
    EXPECT_EQ(fragment->GetLanguage(), language);
}

// Googletest builds a new fixture object for every test, so switches and folders do not carry
// over. The context holds raw pointers to the root's manager and to the instance; both are
// declared before it and are therefore destroyed after it.
class PartAssemblingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved before the next statement overwrites it, because the setting belongs to the
        // process and not to the fixture.
        m_savedRenderSystem = CRenderConfigManager::GetInstance()->GetRenderSystem();
        // Part sources are read, and assemblers made, in the render system's language.
        CRenderConfigManager::GetInstance()->SetRenderSystem(CRenderConfigManager::RENDER_SYSTEM_GLSL);
        m_root.Start();
        // An assembler reaches both the manager and the switches through this context, so a later
        // SetSwitch or change of the level of detail takes effect without touching the context
        // again.
        m_context.m_pManager = &m_root.manager;
        m_context.m_pInstance = &m_instance;
    }
    // Googletest also runs this after a fatal assertion in the test body, so tests that change the
    // render system need no restore of their own.
    void TearDown() override { CRenderConfigManager::GetInstance()->SetRenderSystem(m_savedRenderSystem); }

    // Writes "<id>.shaderpart" with the id, the language, the two source files and the extra
    // members (JSON text without braces), reads it and files it in the store.
    PartPtr AddPart(const std::string& id, const std::string& extra, const std::string& vertex,
                    const std::string& fragment, const std::string& implementation = "GLSL") {
        // Both files are written even when the text is empty, so the description names files that
        // exist. An empty text is how a test asks for a stage to which the part adds no snippet.
        test::WriteFile(m_parts / (id + ".vs"), vertex);
        test::WriteFile(m_parts / (id + ".fs"), fragment);
        // The JSON is joined without escaping, so ids must be free of quotes and backslashes. Id
        // "P" with the extra "\"name\": \"s\"" ends in "P.fs", then a comma and the name member;
        // an empty extra adds no comma, which would make the JSON invalid.
        std::string json = "{\"id\": \"" + id + "\", \"implementation\": \"" + implementation + "\", \"vertex\": \"" +
                           id + ".vs\", \"fragment\": \"" + id + ".fs\"";
        if (!extra.empty()) json += ", " + extra;
        json += "}";
        test::WriteFile(m_parts / (id + ".shaderpart"), json);
        // File names come from the id alone, so adding an id again in a second language overwrites
        // the files of the first. Tests that do this expect the earlier part to keep the text it
        // had, so the part must not depend on its files after this call.
        const PartPtr part = CShaderProgramPart::CreatePart(m_parts / (id + ".shaderpart"));
        // A non-fatal check, since the fatal macros return without a value and do not compile in a
        // function that returns one.
        EXPECT_TRUE(part) << id;
        CShaderProgramPartManager::Instance().AddPart(id, part);
        return part;
    }

    // Calling this again with the same name replaces the text, which is how a test changes a
    // function file between two translations.
    void WriteFunctionFile(const std::string& name, const std::string& text) {
        test::WriteFile(m_root.folder / ("shader/" + name), text);
    }

    // The key corresponds to the "name" member of a part description, not to its id. Several parts
    // may share a key and are then switched together; a part without a name is not affected.
    void SetSwitch(const std::string& key, bool on) { m_instance.SetProperty(key, std::make_shared<CPropertyValue>(on)); }

    // One assembler of the language for one program, as a translation uses it.
    CShaderProgram* Create(CAppearanceType* type, Names* usedParts = nullptr, EnShaderLanguage language = GLSL) {
        // The assembler ends with this call while the program stays registered with the manager.
        // This is why callers can keep the returned pointer and why a second call, with a new
        // assembler, can find the same program.
        const std::unique_ptr<CPartAssembling> assembler(CPartAssembling::CreatePartAssembling(language));
        CShaderProgram* program = assembler->CreateProgram(m_context, type);
        // Copied out here because the list goes away with the assembler. It is also copied when no
        // program was made, so a test can check it in both cases.
        if (usedParts) *usedParts = assembler->GetUsedParts();
        return program;
    }

    int m_savedRenderSystem = 1;
    // Supplies the appearance manager and the folder under which function files are looked up;
    // SetUp starts it before the context takes the manager's address.
    test::CStartedRoot m_root;
    test::CTempFolder m_parts;
    CAppearanceInstance m_instance{"assembled", "PartAssemblingTest"};
    CTranslateContext m_context;
};

// The two parts disagree on purpose: position is vec3 and vec4, tint vec4 and vec3, vNormal vec3
// and vec4. If the later part won a clash, the declared type in the expected text would change.
TEST_F(PartAssemblingTest, TwoPartsGiveTheGeneratedTexts) {
    // No test step writes "absent.glsl". The expected fragment text has no trace of it and the
    // program is still made, so a function file that cannot be found is passed over.
    AddPart("PAsmTwoA",
            R"("attributes": {"position": "vec3", "normal": "vec3"},
               "vs_uniforms": {"worldMatrix": "mat4", "tint": "vec4"},
               "fs_uniforms": {"tint": "vec4", "gloss": "float"},
               "varyings": {"vNormal": "vec3"},
               "vs_functions": ["transform.glsl"],
               "fs_functions": ["light.glsl", "absent.glsl"])",
            "void partA() {}\n", "vec4 shadeA() { return tint; }\n");
    // The empty fragment source means that this part has no snippet header in the fragment text,
    // although its fragment uniforms and varyings are still merged in.
    AddPart("PAsmTwoB",
            R"("attributes": {"position": "vec4", "uv": "vec2"},
               "vs_uniforms": {"tint": "vec3"},
               "fs_uniforms": {"tint": "vec3", "albedo": "sampler2D"},
               "varyings": {"vNormal": "vec4", "vUv": "vec2"},
               "vs_functions": ["transform.glsl"])",
            "void main() {}\n", "");
    // Written after the parts that name them were created: function files are looked up when a
    // program is assembled, not when a part is read.
    WriteFunctionFile("transform.glsl", "vec4 transform(vec4 p) { return p; }\n");
    WriteFunctionFile("light.glsl", "float light() { return 1.0; }\n");
    CAppearanceType type("PAsmTwoType");
    type.SetProgramParts({"PAsmTwoA", "PAsmTwoB"});

    Names used;
    CShaderProgram* program = Create(&type, &used);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(used, (Names{"PAsmTwoA", "PAsmTwoB"}));
    // The name, which is also the cache key, is the type's name followed by the used ids without a
    // separator: "PAsmTwoType" + "PAsmTwoA" + "PAsmTwoB".
    EXPECT_EQ(program->GetName(), L"PAsmTwoTypePAsmTwoAPAsmTwoB");
    EXPECT_EQ(Programs().FindProgram(L"PAsmTwoTypePAsmTwoAPAsmTwoB"), program);

    // Declarations in name order, the first part's type winning a clash; function files in
    // list order with repeats; an empty line; one snippet per non-empty source.
    const char* const expectedVertex =
        "attribute vec3 normal;\n"
        "attribute vec3 position;\n"
        "attribute vec2 uv;\n"
        "uniform vec4 tint;\n"
        "uniform mat4 worldMatrix;\n"
        "varying vec3 vNormal;\n"
        "varying vec2 vUv;\n"
        "vec4 transform(vec4 p) { return p; }\n"
        "vec4 transform(vec4 p) { return p; }\n"
        "\n"
        "    //Snippet: PAsmTwoA\n"
        "void partA() {}\n"
        "\n"
        "    //Snippet: PAsmTwoB\n"
        "void main() {}\n"
        "\n";
    // Attributes belong to the vertex text alone, varyings go to both stages, and uniforms follow
    // their own stage list: gloss and albedo appear here, worldMatrix does not.
    const char* const expectedFragment =
        "uniform sampler2D albedo;\n"
        "uniform float gloss;\n"
        "uniform vec4 tint;\n"
        "varying vec3 vNormal;\n"
        "varying vec2 vUv;\n"
        "float light() { return 1.0; }\n"
        "\n"
        "    //Snippet: PAsmTwoA\n"
        "vec4 shadeA() { return tint; }\n"
        "\n";
    ExpectShaders(*program, L"PAsmTwoTypePAsmTwoAPAsmTwoB", GLSL, expectedVertex, expectedFragment);
}

// A list of one part bypasses the generator: no declarations, no snippet header and no added blank
// lines. Both sources begin with "#version 110", which GLSL accepts only ahead of all other code,
// so any generated line in front would spoil them.
TEST_F(PartAssemblingTest, OnePartUsesItsOwnSourcesUnchangedEvenWhenSwitchedOff) {
    const char* const vertexSource = "#version 110\nattribute vec4 position;\nvoid main() { gl_Position = position; }\n";
    const char* const fragmentSource = "#version 110\nvoid main() { gl_FragColor = vec4(1.0); }\n";
    const PartPtr part = AddPart("PAsmOneWhole", R"("type": "complete", "name": "useWhole")", vertexSource, fragmentSource);
    // In a list of several parts this switch would drop the part; as the sole entry it has to be
    // used all the same.
    SetSwitch("useWhole", false);
    // The fast list is chosen by the manager's level of detail; the full list of two parts,
    // neither of them in the store, would give no program at all.
    CAppearanceType type("PAsmOneType");
    type.SetProgramParts({"PAsmOneMissingA", "PAsmOneMissingB"});
    type.SetProgramPartsFast({"PAsmOneWhole"});
    m_root.manager.SetShaderLevelOfDetail(CAppearanceLibraryManager::LodFast);

    Names used;
    CShaderProgram* program = Create(&type, &used);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(used, (Names{"PAsmOneWhole"}));
    EXPECT_EQ(program->GetName(), L"PAsmOneTypePAsmOneWhole");
    ASSERT_NE(program->GetVertexShader(), nullptr);
    ASSERT_NE(program->GetFragmentShader(), nullptr);
    // Compared with the part's stored text first and then with the text written to disk, so a
    // change made while reading the part can be told from one made while building the program.
    EXPECT_EQ(program->GetVertexShader()->GetSource(), part->GetVS());
    EXPECT_EQ(program->GetVertexShader()->GetSource(), vertexSource);
    EXPECT_EQ(program->GetFragmentShader()->GetSource(), fragmentSource);
    EXPECT_EQ(program->GetVertexShader()->GetName(), L"PAsmOneTypePAsmOneWholeVS");
    EXPECT_EQ(program->GetFragmentShader()->GetName(), L"PAsmOneTypePAsmOneWholeFS");
}

// Walks one type through switch on, on again, off and on. With useB on the key ends in A, B, C;
// with it off it ends in A, C. The two states therefore own separate programs, and going back
// finds the first one.
TEST_F(PartAssemblingTest, TheCacheReusesAProgramAndASwitchedOffPartChangesTheKey) {
    // Each of the three parts declares a uniform that the others lack, so a leftover declaration
    // is noticed separately from a leftover snippet.
    AddPart("PAsmKeyA", R"("vs_uniforms": {"onlyA": "float"})", "void a() {}\n", "void fa() {}\n");
    AddPart("PAsmKeyB", R"("name": "useB", "vs_uniforms": {"onlyB": "float"})", "void b() {}\n", "void fb() {}\n");
    AddPart("PAsmKeyC", R"("vs_uniforms": {"onlyC": "float"})", "void main() {}\n", "void main() {}\n");
    CAppearanceType type("PAsmKeyType");
    type.SetProgramParts({"PAsmKeyA", "PAsmKeyB", "PAsmKeyC"});
    SetSwitch("useB", true);

    CShaderProgram* whole = Create(&type);
    ASSERT_NE(whole, nullptr);
    ASSERT_NE(whole->GetVertexShader(), nullptr);
    EXPECT_EQ(whole->GetName(), L"PAsmKeyTypePAsmKeyAPAsmKeyBPAsmKeyC");
    // Taken once the first program exists, so reuse must leave the number as it is and the reduced
    // combination must add exactly one.
    const std::size_t programCount = Programs().GetProgramCount();

    // A second translation of the same combination: the same program, nothing loaded again.
    EXPECT_EQ(Create(&type), whole);
    EXPECT_EQ(Programs().GetProgramCount(), programCount);
    // Equal pointers alone would not show whether the texts were loaded a second time into the
    // same shaders; a load count still at 1 does.
    EXPECT_EQ(whole->GetVertexShader()->GetLoadCount(), 1);
    EXPECT_EQ(whole->GetFragmentShader()->GetLoadCount(), 1);

    // The middle part switched off: a program of its own, without the part's snippet or
    // declarations.
    SetSwitch("useB", false);
    Names used;
    CShaderProgram* without = Create(&type, &used);
    ASSERT_NE(without, nullptr);
    EXPECT_NE(without, whole);
    EXPECT_EQ(used, (Names{"PAsmKeyA", "PAsmKeyC"}));
    EXPECT_EQ(without->GetName(), L"PAsmKeyTypePAsmKeyAPAsmKeyC");
    EXPECT_EQ(Programs().GetProgramCount(), programCount + 1);
    ASSERT_NE(without->GetVertexShader(), nullptr);
    const std::string& vertex = without->GetVertexShader()->GetSource();
    EXPECT_EQ(vertex.find("PAsmKeyB"), std::string::npos) << vertex;
    EXPECT_EQ(vertex.find("onlyB"), std::string::npos) << vertex;
    // A positive check beside the two negative ones, which an empty text would also pass.
    EXPECT_NE(vertex.find("    //Snippet: PAsmKeyC\n"), std::string::npos) << vertex;

    // Switched on again: the first program, still loaded once.
    SetSwitch("useB", true);
    EXPECT_EQ(Create(&type), whole);
    EXPECT_EQ(whole->GetVertexShader()->GetLoadCount(), 1);
    EXPECT_EQ(whole->GetFragmentShader()->GetLoadCount(), 1);
}

// The index of a light uniform counts the light_position entries of one part in one stage, in name
// order, and starts again at 0 for the next part. A running count over the whole program would
// give eyeLight 2 and fillLight 3 in the vertex shader.
TEST_F(PartAssemblingTest, AutoLinkUniformsAreCountedPerPartAndStage) {
    AddPart("PAsmLinkX",
            R"("vs_autoLinkUniforms": {"lightB": "light_position", "mvp": "modelviewprojection_matrix",
                                       "lightA": "light_position", "odd": "no_such_source"},
               "fs_autoLinkUniforms": {"sun": "light_position"})",
            "void x() {}\n", "void fx() {}\n");
    AddPart("PAsmLinkY",
            R"("vs_autoLinkUniforms": {"fillLight": "light_position", "eyeLight": "light_position"},
               "fs_autoLinkUniforms": {"keyLight": "light_position", "camera": "camera_position"})",
            "void main() {}\n", "void main() {}\n");
    CAppearanceType type("PAsmLinkType");
    type.SetProgramParts({"PAsmLinkX", "PAsmLinkY"});

    // One uniform as expected, matched by its position in the shader's list, so the order is
    // tested along with the values.
    struct Expected {
        std::string name;
        CShaderUniform::EnAutoLinkSourceType source;
        int index;
    };
    // The first part's entries come first, sorted by name: lightB is written before lightA in the
    // JSON, yet lightA gets index 0 and lightB index 1. The second part's two lights follow with 0
    // and 1 again.
    const std::vector<Expected> expectedVertex = {
        {"lightA", CShaderUniform::AUTO_LINK_LIGHT_POSITION, 0},
        {"lightB", CShaderUniform::AUTO_LINK_LIGHT_POSITION, 1},
        {"mvp", CShaderUniform::AUTO_LINK_MODELVIEWPROJECTION_MATRIX, 0},
        // "odd" names no source and is not added.
        {"eyeLight", CShaderUniform::AUTO_LINK_LIGHT_POSITION, 0},
        {"fillLight", CShaderUniform::AUTO_LINK_LIGHT_POSITION, 1},
    };
    // Both sun and keyLight get 0 because they come from different parts. Within the second part
    // camera precedes keyLight by name but has another source, so it does not push the light's
    // index up to 1.
    const std::vector<Expected> expectedFragment = {
        {"sun", CShaderUniform::AUTO_LINK_LIGHT_POSITION, 0},
        {"camera", CShaderUniform::AUTO_LINK_CAMERA_POSITION, 0},
        {"keyLight", CShaderUniform::AUTO_LINK_LIGHT_POSITION, 0},
    };
    const auto check = [](const CShader* shader, const std::vector<Expected>& expected) {
        ASSERT_NE(shader, nullptr);
        const CShader::UniformList& uniforms = shader->GetAutoLinkUniforms();
        // Has to be fatal: the loop indexes the shader's list by the expected size and would run
        // past the end of a shorter one.
        ASSERT_EQ(uniforms.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(expected[i].name);
            EXPECT_EQ(uniforms[i]->GetName(), expected[i].name);
            EXPECT_TRUE(uniforms[i]->IsAutoLink());
            EXPECT_EQ(uniforms[i]->GetAutoLinkSourceType(), expected[i].source);
            EXPECT_EQ(uniforms[i]->GetAutoLinkIndex(), expected[i].index);
        }
    };

    CShaderProgram* program = Create(&type);
    ASSERT_NE(program, nullptr);
    check(program->GetVertexShader(), expectedVertex);
    check(program->GetFragmentShader(), expectedFragment);
    // A program found in the cache gets no second set.
    ASSERT_EQ(Create(&type), program);
    // A second set would double the lists, from 5 to 10 in the vertex shader and from 3 to 6 in
    // the fragment shader, and fail the size check.
    check(program->GetVertexShader(), expectedVertex);
    check(program->GetFragmentShader(), expectedFragment);
}

// Covers the ways in which a list can end up with no usable part. Each must give null, an empty
// used list and no new entry in the program manager.
TEST_F(PartAssemblingTest, NoProgramIsMadeOrCachedWithoutParts) {
    // Both parts carry the same name, so one switch takes both out.
    AddPart("PAsmNoneOff1", R"("name": "noneSwitch")", "void a() {}\n", "void fa() {}\n");
    AddPart("PAsmNoneOff2", R"("name": "noneSwitch")", "void b() {}\n", "void fb() {}\n");
    // An HLSL part in a test that assembles GLSL: its id is in the store, but not in the language
    // asked for, so it counts as missing.
    AddPart("PAsmNoneHlsl", "", "float4 main() : POSITION { return 0; }\n", "", "HLSL");
    SetSwitch("noneSwitch", false);
    struct Case {
        const char* typeName;
        Names parts;
    };
    // The list is empty, names an unknown id, names an id of another language, combines the last
    // two, or names stored parts that are all switched off. The last two cases have two entries
    // each, so neither can pass merely by the rule for a single part.
    const Case cases[] = {
        {"PAsmNoneEmpty", {}},
        {"PAsmNoneMissing", {"PAsmNoneNotInStore"}},
        {"PAsmNoneOtherLanguage", {"PAsmNoneHlsl"}},
        {"PAsmNoneAllMissing", {"PAsmNoneNotInStore", "PAsmNoneHlsl"}},
        // Parts in the store, all switched off by the appearance.
        {"PAsmNoneAllOff", {"PAsmNoneOff1", "PAsmNoneOff2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typeName);
        CAppearanceType type(c.typeName);
        type.SetProgramParts(c.parts);
        // Read anew for each case, so a program registered under any name shows up as a
        // difference.
        const std::size_t programCount = Programs().GetProgramCount();
        Names used;
        EXPECT_EQ(Create(&type, &used), nullptr);
        EXPECT_TRUE(used.empty());
        EXPECT_EQ(Programs().GetProgramCount(), programCount);
        // With no ids to append, the key would shrink to the type's name, for example
        // "PAsmNoneEmpty"; nothing may be registered under that either.
        EXPECT_EQ(Programs().FindProgram(GStdStringTrans::StringToWString(c.typeName)), nullptr);
    }
    const std::size_t programCount = Programs().GetProgramCount();
    // A null type is accepted input and gives no program, again without registering one.
    EXPECT_EQ(Create(nullptr), nullptr);
    EXPECT_EQ(Programs().GetProgramCount(), programCount);
}

// A shader name belongs to one stage. The type and part names give the key
// "PAsmClashTypePAsmClashPart", so the vertex shader needs that key with "VS", which is made
// unavailable in advance.
TEST_F(PartAssemblingTest, AShaderNameTakenByTheOtherStageGivesNoProgram) {
    AddPart("PAsmClashPart", "", "void main() {}\n", "void main() {}\n");
    CAppearanceType type("PAsmClashType");
    type.SetProgramParts({"PAsmClashPart"});
    // A fragment shader already holds the name that the vertex shader needs.
    CShader* taken =
        Programs().GetOrCreateShader(L"PAsmClashTypePAsmClashPartVS", CShader::FRAGMENT_SHADER, GLSL);
    ASSERT_NE(taken, nullptr);

    // The caller sees null, but the program object stays registered under its key with no shaders
    // attached, so finding a program by name does not mean that it is complete.
    EXPECT_EQ(Create(&type), nullptr);
    CShaderProgram* program = Programs().FindProgram(L"PAsmClashTypePAsmClashPart");
    ASSERT_NE(program, nullptr);
    // Neither stage is attached, although the fragment shader's own name was free: a program gets
    // both shaders or none.
    EXPECT_EQ(program->GetVertexShader(), nullptr);
    EXPECT_EQ(program->GetFragmentShader(), nullptr);
    // The shader that holds the name is left alone; the vertex text must not end up in it.
    EXPECT_EQ(taken->GetLoadCount(), 0);
    // The fragment shader was obtained, but nothing is loaded into it.
    CShader* fragment = Programs().FindShader(L"PAsmClashTypePAsmClashPartFS");
    ASSERT_NE(fragment, nullptr);
    EXPECT_EQ(fragment->GetLoadCount(), 0);
}

// FromRenderSystem defers to the current render system, while an explicit language takes
// precedence over it.
TEST_F(PartAssemblingTest, TheLanguageChoosesTheAssembler) {
    struct Case {
        int renderSystem;
        EnShaderLanguage requested;
        EnShaderLanguage expected;
    };
    // With FromRenderSystem, value 1 gives GLSL while 2 and 7 give HLSL. Asking for GLSL under 2
    // still gives GLSL, and a request cast from 5 ends at HLSL, so HLSL is the result for values
    // that do not select GLSL.
    const Case cases[] = {
        {1, FromRenderSystem, GLSL}, {2, FromRenderSystem, HLSL}, {7, FromRenderSystem, HLSL},
        {2, GLSL, GLSL},             {1, HLSL, HLSL},             {1, static_cast<EnShaderLanguage>(5), HLSL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.renderSystem << " " << static_cast<int>(c.requested));
        CRenderConfigManager::GetInstance()->SetRenderSystem(c.renderSystem);
        const std::unique_ptr<CPartAssembling> assembler(CPartAssembling::CreatePartAssembling(c.requested));
        ASSERT_NE(assembler, nullptr);
        EXPECT_EQ(assembler->GetShaderLanguage(), c.expected);
        // The class is checked as well as the reported language, since an assembler could report
        // one language and generate another.
        if (c.expected == GLSL)
            EXPECT_NE(dynamic_cast<CGLSLPartAssembling*>(assembler.get()), nullptr);
        else
            EXPECT_NE(dynamic_cast<CHLSLPartAssembling*>(assembler.get()), nullptr);
        // The list is filled by CreateProgram; a new assembler has none.
        EXPECT_TRUE(assembler->GetUsedParts().empty());
    }
}

TEST_F(PartAssemblingTest, UnderHlslTheGeneratorWritesUniformsFunctionFilesAndSnippets) {
    // Needed here because SetUp leaves GLSL selected, and the translations below ask for the
    // language of the render system.
    CRenderConfigManager::GetInstance()->SetRenderSystem(CRenderConfigManager::RENDER_SYSTEM_HLSL);
    // Attributes and varyings in a description give no lines: HLSL stages pass their inputs
    // and outputs in structures that a function file declares.
    AddPart("PAsmHlslA",
            R"("attributes": {"position": "float4"},
               "vs_uniforms": {"worldMatrix": "float4x4", "tint": "float4"},
               "fs_uniforms": {"tint": "float4", "gloss": "float"},
               "varyings": {"vNormal": "float3"},
               "vs_functions": ["io.hlsl"],
               "fs_functions": ["io.hlsl", "light.hlsl", "absent.hlsl"])",
            "VSOut vs_main(VSIn input) { VSOut o; o.position = mul(worldMatrix, input.position); return o; }\n",
            "float4 ps_main(VSOut input) : SV_Target { return tint * light(); }\n", "HLSL");
    // Clashes with the first part on tint, float3 against float4, and has an empty fragment
    // source, so the fragment text gets its albedo uniform but no snippet of it.
    AddPart("PAsmHlslB",
            R"("vs_uniforms": {"tint": "float3", "scale": "float"},
               "fs_uniforms": {"tint": "float3", "albedo": "sampler"},
               "vs_functions": ["io.hlsl"])",
            "float scaled(float x) { return x * scale; }\n", "", "HLSL");
    // The same identifier under GLSL is not the one taken.
    AddPart("PAsmHlslB", R"("vs_uniforms": {"glslOnly": "vec4"})", "void glsl() {}\n", "void glslFs() {}\n");
    // Listed by both parts for the vertex stage and by the first alone for the fragment stage, so
    // its line is expected twice in one text and once in the other.
    WriteFunctionFile("io.hlsl", "struct VSIn { float4 position : POSITION; };\n");
    WriteFunctionFile("light.hlsl", "float light() { return 1.0; }\n");
    CAppearanceType type("PAsmHlslType");
    type.SetProgramParts({"PAsmHlslA", "PAsmHlslB"});

    Names used;
    // The language is passed explicitly because the helper defaults to GLSL, which would override
    // the render system set above.
    CShaderProgram* program = Create(&type, &used, FromRenderSystem);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(used, (Names{"PAsmHlslA", "PAsmHlslB"}));
    EXPECT_EQ(program->GetName(), L"PAsmHlslTypePAsmHlslAPAsmHlslB");

    // One global line per merged uniform in name order, the first part's type winning a
    // clash; function files in list order with repeats; an empty line; one snippet per
    // non-empty source.
    const char* const expectedVertex =
        "float scale;\n"
        "float4 tint;\n"
        "float4x4 worldMatrix;\n"
        "struct VSIn { float4 position : POSITION; };\n"
        "struct VSIn { float4 position : POSITION; };\n"
        "\n"
        "    //Snippet: PAsmHlslA\n"
        "VSOut vs_main(VSIn input) { VSOut o; o.position = mul(worldMatrix, input.position); return o; }\n"
        "\n"
        "    //Snippet: PAsmHlslB\n"
        "float scaled(float x) { return x * scale; }\n"
        "\n";
    const char* const expectedFragment =
        "sampler albedo;\n"
        "float gloss;\n"
        "float4 tint;\n"
        "struct VSIn { float4 position : POSITION; };\n"
        "float light() { return 1.0; }\n"
        "\n"
        "    //Snippet: PAsmHlslA\n"
        "float4 ps_main(VSOut input) : SV_Target { return tint * light(); }\n"
        "\n";
    ExpectShaders(*program, L"PAsmHlslTypePAsmHlslAPAsmHlslB", HLSL, expectedVertex, expectedFragment);

    // A one-part type still uses its part's own sources.
    CAppearanceType single("PAsmHlslSingle");
    single.SetProgramParts({"PAsmHlslB"});
    CShaderProgram* whole = Create(&single, nullptr, FromRenderSystem);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->GetName(), L"PAsmHlslSinglePAsmHlslB");
    ASSERT_NE(whole->GetVertexShader(), nullptr);
    // Alone, the part gets no "float scale;" line and no snippet header, unlike in the two-part
    // program above.
    EXPECT_EQ(whole->GetVertexShader()->GetSource(), "float scaled(float x) { return x * scale; }\n");
    EXPECT_EQ(whole->GetVertexShader()->GetLanguage(), HLSL);
    ASSERT_NE(whole->GetFragmentShader(), nullptr);
    // An empty source still yields a fragment shader, with empty text, rather than a null pointer.
    EXPECT_EQ(whole->GetFragmentShader()->GetSource(), "");
}

// An assembler whose written texts the test can read.
template <class Assembler>
class CTextsShown : public Assembler {
public:
    // The base class depends on the template parameter, so an unqualified name would not be looked
    // up in it; "this->" delays the lookup until the class is known.
    const std::string& VertexText() const { return this->m_vertexSource; }
    const std::string& FragmentText() const { return this->m_fragmentSource; }
};

// One translation by an assembler of the class; the texts it wrote go to vertex and fragment.
template <class Assembler>
CShaderProgram* CreateShowingTexts(CTranslateContext& context, CAppearanceType& type, Names& used,
                                   std::string& vertex, std::string& fragment) {
    CTextsShown<Assembler> assembler;
    CShaderProgram* program = assembler.CreateProgram(context, &type);
    used = assembler.GetUsedParts();
    // The accessors return references into the assembler, which is destroyed on return, so the
    // texts are copied into the caller's strings. Earlier contents are replaced even when the
    // assembler wrote nothing.
    vertex = assembler.VertexText();
    fragment = assembler.FragmentText();
    return program;
}

// Runs the same three steps for each language: build, build again after a function file changed,
// then build under a new key. The middle step shows that the key is looked up before any text is
// generated.
TEST_F(PartAssemblingTest, ACachedProgramIsFoundBeforeTheFunctionFilesAreRead) {
    struct Case {
        EnShaderLanguage language;
        int renderSystem;
        CShaderProgram* (*create)(CTranslateContext&, CAppearanceType&, Names&, std::string&, std::string&);
    };
    // Both instantiations have the same signature, so a plain function pointer can select the
    // assembler class for each case.
    const Case cases[] = {
        {GLSL, CRenderConfigManager::RENDER_SYSTEM_GLSL, CreateShowingTexts<CGLSLPartAssembling>},
        {HLSL, CRenderConfigManager::RENDER_SYSTEM_HLSL, CreateShowingTexts<CHLSLPartAssembling>},
    };
    for (const Case& c : cases) {
        const std::string language = ShaderLanguageName(c.language);
        SCOPED_TRACE(language);
        CRenderConfigManager::GetInstance()->SetRenderSystem(c.renderSystem);
        // The language goes into the ids, the type's name and the file name, so the two rounds
        // share neither cache keys nor files.
        const std::string a = "PAsmCached" + language + "A";
        const std::string b = "PAsmCached" + language + "B";
        const std::string functionFile = "cached." + language;
        AddPart(a, "\"vs_functions\": [\"" + functionFile + "\"]", "void a() {}\n", "void fa() {}\n", language);
        AddPart(b, "", "void main() {}\n", "void main() {}\n", language);
        CAppearanceType type("PAsmCached" + language + "Type");
        type.SetProgramParts({a, b});
        // The expected vertex text for given function-file contents: the functions, an empty line,
        // then one block per part, each closed by an empty line. The parts declare no uniforms or
        // attributes, so nothing comes before the functions.
        const auto vertexText = [&](const std::string& functions) {
            return functions + "\n    //Snippet: " + a + "\nvoid a() {}\n\n    //Snippet: " + b +
                   "\nvoid main() {}\n\n";
        };
        // Without fragment functions or declarations the text starts directly with the empty line
        // that precedes the snippets.
        const std::string fragmentText =
            "\n    //Snippet: " + a + "\nvoid fa() {}\n\n    //Snippet: " + b + "\nvoid main() {}\n\n";
        const std::string firstFunctions = "float first() { return 1.0; }\n";
        const std::string laterFunctions = "float later() { return 2.0; }\n";
        Names used;
        std::string vertex;
        std::string fragment;

        // First translation: the texts are written with the file's text and loaded.
        WriteFunctionFile(functionFile, firstFunctions);
        CShaderProgram* program = c.create(m_context, type, used, vertex, fragment);
        ASSERT_NE(program, nullptr);
        EXPECT_EQ(used, (Names{a, b}));
        EXPECT_EQ(vertex, vertexText(firstFunctions));
        EXPECT_EQ(fragment, fragmentText);
        ExpectShaders(*program, GStdStringTrans::StringToWString(type.GetName() + a + b), c.language,
                      vertexText(firstFunctions), fragmentText);

        // The file changed on disk: the same program, its shaders as loaded the first time.
        WriteFunctionFile(functionFile, laterFunctions);
        const std::size_t programCount = Programs().GetProgramCount();
        // The strings still hold the first translation's texts here. The helper overwrites them,
        // so finding them empty afterwards means that this assembler generated nothing.
        EXPECT_EQ(c.create(m_context, type, used, vertex, fragment), program);
        // The used parts are reported on a cache hit too, since they are worked out before the
        // lookup: the key is made from them.
        EXPECT_EQ(used, (Names{a, b}));
        EXPECT_EQ(Programs().GetProgramCount(), programCount);
        // Found in the cache: the texts were never written.
        EXPECT_EQ(vertex, std::string());
        EXPECT_EQ(fragment, std::string());
        EXPECT_EQ(program->GetVertexShader()->GetSource(), vertexText(firstFunctions));
        EXPECT_EQ(program->GetVertexShader()->GetLoadCount(), 1);
        EXPECT_EQ(program->GetFragmentShader()->GetLoadCount(), 1);

        // A key not cached yet: the texts are written with the file's text as it is now.
        CAppearanceType other("PAsmCached" + language + "Other");
        // The same parts under another type name make a different key, which forces a fresh
        // generation and reveals the changed file.
        other.SetProgramParts({a, b});
        CShaderProgram* otherProgram = c.create(m_context, other, used, vertex, fragment);
        ASSERT_NE(otherProgram, nullptr);
        EXPECT_NE(otherProgram, program);
        EXPECT_EQ(vertex, vertexText(laterFunctions));
        EXPECT_EQ(fragment, fragmentText);
        ExpectShaders(*otherProgram, GStdStringTrans::StringToWString(other.GetName() + a + b), c.language,
                      vertexText(laterFunctions), fragmentText);
    }
}

// A derived assembler whose generator may fail, and refuses when told to.
class CMayFailAssembler : public CTextsShown<CGLSLPartAssembling> {
public:
    explicit CMayFailAssembler(bool refuse) : m_refuse(refuse) {}

protected:
    // The order of the operands matters: the base generator runs first, so the texts are written
    // even when the result is a refusal. With m_refuse tested first, && would skip the generator
    // and the refusing case would find an empty text.
    bool GenerateShaderSource(const std::string& libraryPath) override {
        return CGLSLPartAssembling::GenerateShaderSource(libraryPath) && !m_refuse;
    }
    // Returning true makes CreateProgram generate before it looks in the cache, so that a refusal
    // can take effect. The plain assemblers look up the key first.
    bool GeneratorCanFail() const override { return true; }

private:
    bool m_refuse;
};

TEST_F(PartAssemblingTest, AGeneratorThatMayFailWritesTheTextsBeforeTheCacheIsAsked) {
    AddPart("PAsmMayFailA", "", "void a() {}\n", "void fa() {}\n");
    AddPart("PAsmMayFailB", "", "void main() {}\n", "void main() {}\n");
    CAppearanceType type("PAsmMayFailType");
    type.SetProgramParts({"PAsmMayFailA", "PAsmMayFailB"});
    // Fills the cache through the plain assembler, so both assemblers below meet a key that
    // already has a complete program.
    CShaderProgram* program = Create(&type);
    ASSERT_NE(program, nullptr);
    const std::string vertex =
        "\n    //Snippet: PAsmMayFailA\nvoid a() {}\n\n    //Snippet: PAsmMayFailB\nvoid main() {}\n\n";

    // Refused: no program, even under a key built before.
    CMayFailAssembler refusing(true);
    EXPECT_EQ(refusing.CreateProgram(m_context, &type), nullptr);
    // The used parts are settled before generation, so a refusal does not clear them.
    EXPECT_EQ(refusing.GetUsedParts(), (Names{"PAsmMayFailA", "PAsmMayFailB"}));
    EXPECT_EQ(refusing.VertexText(), vertex);

    // Written: the cached program, its shaders as first loaded.
    CMayFailAssembler writing(false);
    EXPECT_EQ(writing.CreateProgram(m_context, &type), program);
    // The opposite of an ordinary cache hit, which leaves the texts empty: here they are written
    // first, and then the cached program is returned without loading them.
    EXPECT_EQ(writing.VertexText(), vertex);
    EXPECT_EQ(program->GetVertexShader()->GetLoadCount(), 1);
}

// A registered program without shaders must not count as a cache hit. Otherwise the second call
// would return an unfinished program or skip the generation.
TEST_F(PartAssemblingTest, AnAssembledProgramLeftWithoutShadersIsWrittenAgainOnTheNextCall) {
    AddPart("PAsmRetryA", R"("vs_functions": ["retry.glsl"])", "void a() {}\n", "void fa() {}\n");
    AddPart("PAsmRetryB", "", "void main() {}\n", "void main() {}\n");
    WriteFunctionFile("retry.glsl", "float retry() { return 1.0; }\n");
    CAppearanceType type("PAsmRetryType");
    type.SetProgramParts({"PAsmRetryA", "PAsmRetryB"});
    // The vertex shader's name is held by a fragment shader, so the program gets no shaders.
    ASSERT_NE(Programs().GetOrCreateShader(L"PAsmRetryTypePAsmRetryAPAsmRetryBVS", CShader::FRAGMENT_SHADER, GLSL),
              nullptr);
    const std::string expectedVertex =
        "float retry() { return 1.0; }\n\n    //Snippet: PAsmRetryA\nvoid a() {}\n\n    //Snippet: PAsmRetryB\n"
        "void main() {}\n\n";

    // Read after the conflicting shader is in place and before the first call, so the base value
    // does not include the program about to be registered.
    const std::size_t programCount = Programs().GetProgramCount();
    // The first round registers the program and fails to give it shaders; the second finds it in
    // that state. Both must end the same way, with null returned and one program more than at the
    // start, not two.
    for (int call = 0; call < 2; ++call) {
        SCOPED_TRACE(call);
        // A new assembler for each round, so the text checked below cannot be left over from the
        // previous one.
        CTextsShown<CGLSLPartAssembling> assembler;
        EXPECT_EQ(assembler.CreateProgram(m_context, &type), nullptr);
        EXPECT_EQ(assembler.VertexText(), expectedVertex);
        CShaderProgram* program = Programs().FindProgram(L"PAsmRetryTypePAsmRetryAPAsmRetryB");
        ASSERT_NE(program, nullptr);
        EXPECT_EQ(program->GetVertexShader(), nullptr);
        EXPECT_EQ(Programs().GetProgramCount(), programCount + 1);
        CShader* fragment = Programs().FindShader(L"PAsmRetryTypePAsmRetryAPAsmRetryBFS");
        ASSERT_NE(fragment, nullptr);
        // The fragment shader is obtained in each round, but still has nothing loaded into it when
        // its vertex counterpart is unavailable.
        EXPECT_EQ(fragment->GetLoadCount(), 0);
    }
}

// The key holds no language, so GLSL and HLSL builds of one type meet in the same program object.
// The test expects its shaders to be exchanged when the language no longer matches, and to be left
// alone when it does.
TEST_F(PartAssemblingTest, AfterAChangeOfRenderSystemTheProgramOfAKeyIsRebuiltInTheNewLanguage) {
    // The same identifiers in both languages, each with sources and an auto-link of its own.
    for (const EnShaderLanguage language : {GLSL, HLSL}) {
        const std::string name = ShaderLanguageName(language);
        // The raw string is split to insert the language name, which gives the uniform "mvp" plus
        // that name. A link kept from the other language would thus be recognised by its name.
        AddPart("PAsmSwitchA", R"("vs_autoLinkUniforms": {"mvp)" + name + R"(": "modelviewprojection_matrix"})",
                "void a" + name + "() {}\n", "void fa" + name + "() {}\n", name);
        AddPart("PAsmSwitchB", "", "void b" + name + "() {}\n", "void fb" + name + "() {}\n", name);
    }
    struct Case {
        const char* type;
        Names parts;
        EnShaderLanguage first;
    };
    // Combines both starting languages with both ways of building, generated from two parts or
    // copied from one. The type names differ, so each case starts with a key that has no program
    // yet.
    const Case cases[] = {
        {"PAsmSwitchTwoFromGlsl", {"PAsmSwitchA", "PAsmSwitchB"}, GLSL},
        {"PAsmSwitchTwoFromHlsl", {"PAsmSwitchA", "PAsmSwitchB"}, HLSL},
        {"PAsmSwitchOneFromGlsl", {"PAsmSwitchA"}, GLSL},
        {"PAsmSwitchOneFromHlsl", {"PAsmSwitchA"}, HLSL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        CAppearanceType type(c.type);
        type.SetProgramParts(c.parts);
        // Rebuilds the key as the assembler does, type name first and then the ids in list order.
        std::string key = c.type;
        for (const std::string& id : c.parts) key += id;
        const std::wstring name = GStdStringTrans::StringToWString(key);
        // The expected text for one stage. For language L and stage "void f" the one-part form is
        // "void faL() {}" and a line break; the two-part form wraps the a and b functions in
        // snippet headers. The explicit std::string is needed because two character pointers
        // cannot be added.
        const auto texts = [&](const std::string& language, const char* stage) {
            if (c.parts.size() == 1) return std::string(stage) + "a" + language + "() {}\n";
            return "\n    //Snippet: PAsmSwitchA\n" + std::string(stage) + "a" + language +
                   "() {}\n\n    //Snippet: PAsmSwitchB\n" + stage + "b" + language + "() {}\n\n";
        };

        // There and back again: each time the one program of the key, with this language's
        // shaders, texts and auto-links only.
        CShaderProgram* program = nullptr;
        const EnShaderLanguage other = c.first == GLSL ? HLSL : GLSL;
        // The return to the first language matters: it shows that the earlier shaders are not
        // found again by mistake and that repeated exchanges keep working.
        for (const EnShaderLanguage language : {c.first, other, c.first}) {
            const std::string languageName = ShaderLanguageName(language);
            SCOPED_TRACE(languageName);
            CRenderConfigManager::GetInstance()->SetRenderSystem(
                language == GLSL ? CRenderConfigManager::RENDER_SYSTEM_GLSL : CRenderConfigManager::RENDER_SYSTEM_HLSL);
            CShaderProgram* made = Create(&type, nullptr, FromRenderSystem);
            ASSERT_NE(made, nullptr);
            // The first round has nothing to compare with; from the second on, the program object
            // must be the same while its shaders change.
            if (program) {
                EXPECT_EQ(made, program);
            }
            program = made;
            EXPECT_EQ(made->GetName(), name);
            ExpectShaders(*made, name, language, texts(languageName, "void "), texts(languageName, "void f"));
            const CShader::UniformList& links = made->GetVertexShader()->GetAutoLinkUniforms();
            // Two entries would mean that the previous language's link was kept. The check is
            // fatal because front() needs a list that is not empty.
            ASSERT_EQ(links.size(), 1u);
            EXPECT_EQ(links.front()->GetName(), "mvp" + languageName);
            EXPECT_TRUE(made->GetFragmentShader()->GetAutoLinkUniforms().empty());

            // Translated again in the same language: found as it is.
            EXPECT_EQ(Create(&type, nullptr, FromRenderSystem), made);
            // The count is 1 in each round, including the return to the first language, so loads
            // from before a change of language are not carried over.
            EXPECT_EQ(made->GetVertexShader()->GetLoadCount(), 1);
            EXPECT_EQ(made->GetFragmentShader()->GetLoadCount(), 1);
            EXPECT_EQ(made->GetVertexShader()->GetAutoLinkUniforms().size(), 1u);
        }
    }
}

// ---- the generated sources through the reference compiler ----

// The folder of the program on PATH, or an empty path when it is not there.
boost::filesystem::path FindOnPath(const std::string& program) {
    // PATH may be unset, and building a stream from a null pointer is undefined. The result of the
    // search is the full path of the first match, folder and program name joined, so the order of
    // PATH decides among several.
    const char* path = std::getenv("PATH");
    if (!path) return boost::filesystem::path();
#if defined(_WIN32)
    const char separator = ';';
#else
    const char separator = ':';
#endif
    std::stringstream folders(path);
    std::string folder;
    while (std::getline(folders, folder, separator)) {
        // Two separators in a row give an empty entry. Joined with the program name it would
        // become a relative path and match a file in the current directory.
        if (folder.empty()) continue;
        const boost::filesystem::path candidate = boost::filesystem::path(folder) / program;
        // The overload with an error code does not throw, so a folder that cannot be read counts
        // as no match and the search goes on.
        boost::system::error_code error;
        if (boost::filesystem::is_regular_file(candidate, error)) return candidate;
    }
    return boost::filesystem::path();
}

// Compiles and links the two stages with the reference compiler; the compiler's output
// goes into `log`.
bool Validate(const boost::filesystem::path& compiler, const test::CTempFolder& folder, const std::string& name,
              const std::string& vertex, const std::string& fragment, std::string& log) {
    // The compiler tells the stage by the extension, .vert or .frag. The base name keeps the files
    // of two runs in the same folder apart.
    const std::string vertexFile = folder / (name + ".vert");
    const std::string fragmentFile = folder / (name + ".frag");
    const std::string logFile = folder / (name + ".log");
    test::WriteFile(vertexFile, vertex);
    test::WriteFile(fragmentFile, fragment);
    // The paths are quoted because they may contain spaces. "-d" makes sources without a #version
    // line count as desktop GLSL 1.10 instead of ES, and "-l" links the stages, which also checks
    // that their varyings match. "2>&1" has to follow the redirection to the log, or error output
    // would miss the file.
    const std::string command = "\"" + compiler.string() + "\" -d -l \"" + vertexFile + "\" \"" + fragmentFile +
                                "\" > \"" + logFile + "\" 2>&1";
    const int status = std::system(command.c_str());
    // Read whatever the status, since the log is needed most when the run has failed.
    log = test::ReadFile(logFile);
    return status == 0;
}

TEST_F(PartAssemblingTest, GeneratedSourcesPassTheReferenceCompiler) {
    const boost::filesystem::path compiler = FindOnPath("glslangValidator");
    // A machine without the compiler skips this test instead of failing it; the exact-text tests
    // above do not depend on the tool.
    if (compiler.empty()) GTEST_SKIP() << "glslangValidator is not on PATH";

    // A lighting part that brings a function for the base part's entry functions, and a base
    // part whose snippets make whole GLSL 1.10 stages of the generated declarations.
    AddPart("PAsmGlslLight",
            R"("fs_uniforms": {"lightDirection": "vec3", "diffuseColor": "vec4"},
               "varyings": {"vNormal": "vec3"},
               "fs_functions": ["lambert.glsl"])",
            "",
            "vec3 shade(vec3 albedo)\n"
            "{\n"
            "    return albedo * lambert(normalize(vNormal), normalize(lightDirection));\n"
            "}\n");
    // Its main calls shade from the light part and transformPosition from a function file. It
    // repeats diffuseColor and vNormal with the same types, so the merge has to declare each of
    // them once.
    AddPart("PAsmGlslBase",
            R"("attributes": {"position": "vec4", "normal": "vec3", "texCoord": "vec2"},
               "vs_uniforms": {"mvp": "mat4", "normalMatrix": "mat3"},
               "fs_uniforms": {"diffuseColor": "vec4", "diffuseTexture": "sampler2D"},
               "varyings": {"vNormal": "vec3", "vTexCoord": "vec2"},
               "vs_functions": ["transform.glsl"],
               "vs_autoLinkUniforms": {"mvp": "modelviewprojection_matrix", "normalMatrix": "normal_matrix"})",
            "void main()\n"
            "{\n"
            "    vNormal = normalMatrix * normal;\n"
            "    vTexCoord = texCoord;\n"
            "    gl_Position = transformPosition(mvp, position);\n"
            "}\n",
            "void main()\n"
            "{\n"
            "    vec4 texel = texture2D(diffuseTexture, vTexCoord) * diffuseColor;\n"
            "    gl_FragColor = vec4(shade(texel.rgb), texel.a);\n"
            "}\n");
    WriteFunctionFile("transform.glsl", "vec4 transformPosition(mat4 m, vec4 p)\n{\n    return m * p;\n}\n");
    WriteFunctionFile("lambert.glsl", "float lambert(vec3 n, vec3 l)\n{\n    return max(dot(n, l), 0.0);\n}\n");
    CAppearanceType type("PAsmGlslType");
    // The light part must come first: GLSL requires a function to be declared before it is called,
    // and snippets follow the order of this list. Swapped, the call to shade in main would come
    // ahead of its definition.
    type.SetProgramParts({"PAsmGlslLight", "PAsmGlslBase"});

    CShaderProgram* program = Create(&type);
    ASSERT_NE(program, nullptr);
    ASSERT_NE(program->GetVertexShader(), nullptr);
    ASSERT_NE(program->GetFragmentShader(), nullptr);
    const std::string vertex = program->GetVertexShader()->GetSource();
    const std::string fragment = program->GetFragmentShader()->GetSource();

    test::CTempFolder output;
    std::string log;
    EXPECT_TRUE(Validate(compiler, output, "assembled", vertex, fragment, log))
        << log << "\n--- vertex ---\n" << vertex << "\n--- fragment ---\n" << fragment;

    // The same run rejects a stage that calls a function nobody declares, so a pass above
    // means the compiler did look at the texts.
    std::string rejected;
    // The vertex text is the one accepted above, so the rejection comes from the fragment stage.
    EXPECT_FALSE(Validate(compiler, output, "broken", vertex, "void main() { gl_FragColor = shade(1.0); }\n", rejected))
        << rejected;
    // A run that failed for another reason, such as a command that could not start, would also
    // return false; requiring the function's name in the log rules that out.
    EXPECT_NE(rejected.find("shade"), std::string::npos) << rejected;
}

}  // namespace
}  // namespace qel
