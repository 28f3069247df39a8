/*
 * Checks how an appearance instance becomes a render state set: Phong colours, blending and depth
 * flags, then textures, texture matrix, uniforms and shader program. The plain fixture forces the
 * GLSL render system and drives the translator with instances built in code. The derived fixture
 * first writes shader parts and schemas into a temporary root, starts it, and translates instances
 * made from those templates. Render configuration, type, part, program and texture registries are
 * singletons shared by the tests, so names registered here carry a prefix of their own and the
 * render system is put back after each test.
 */
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <boost/any.hpp>
#include <gtest/gtest.h>

#include <tavrel/TextureManager.h>

#include <kernou/StringTrans.h>
#include <tavrel/RenderConfigManager.h>
#include <tavrel/ShaderProgram.h>
#include <tavrel/ShaderProgramManager.h>
#include <tavrel/StateSet.h>
#include <tavrel/TextureState.h>

#include "CAppearanceInstance.h"
#include "CAppearanceLibraryManager.h"
#include "CAppearanceTranslator.h"
#include "CAppearanceType.h"
#include "CAppearanceTypeManager.h"
#include "CShaderProgramPart.h"
#include "CShaderProgramPartManager.h"
#include "support/RootFolder.h"
#include "support/TestFiles.h"

namespace qel {
namespace {

using Names = std::vector<std::string>;

// The two parts the Generic template names, one sampling the diffuse texture.
const char* const kGenericBasePart = R"({
    "id": "generic_base", "name": "useBaseTexture", "implementation": "GLSL",
    "vertex": "generic_base.vs", "fragment": "generic_base.fs",
    "fs_uniforms": {"generic_diffuse": "sampler2D", "u_diffuseColor": "vec4"},
    "varyings": {"v_uv": "vec2"}
})";
// Declares no sampler, so this part stays in the program when the diffuse texture has no file,
// while the base part drops out.
const char* const kGenericLightingPart = R"({
    "id": "generic_lighting", "implementation": "GLSL",
    "vertex": "generic_lighting.vs", "fragment": "generic_lighting.fs",
    "fs_uniforms": {"u_shininess": "float"}
})";

// The Generic template's shape under a category of this test's own: the appearance-type
// registry is process-wide and keeps the first "Generic" type any root registered.
const char* const kLitSchema = R"({
    "category": "TranslatorLit",
    "shader": {"id": "TranslatorLit", "shader_parts": ["generic_base", "generic_lighting"]},
    "fs_uniform_bindings": {"diffuse_color": "u_diffuseColor", "shininess": "u_shininess"},
    "id": {"type": "string", "default_value": ""},
    "template": {"type": "string", "default_value": "TranslatorLit"},
    "diffuse_color": {"type": "color4", "default_value": "0.5,0.5,0.5,1"},
    "specular_color": {"type": "color4", "default_value": "1,1,1,1"},
    "ambient_color": {"type": "color4", "default_value": "0.2,0.2,0.2,1"},
    "shininess": {"type": "float", "default_value": "32"},
    "transparent": {"type": "float", "default_value": "1"},
    "useBaseTexture": {"type": "bool", "default_value": "1"},
    "diffuse_texture": {"type": "Bitmap", "default_value": {"id": "generic_diffuse"}}
})";

// One part, no sampler; binds switches, a nested placement and the diffuse colour.
const char* const kSwitchesSchema = R"({
    "category": "TranslatorSwitches",
    "shader": {"id": "TranslatorSwitches", "shader_parts": ["generic_lighting"]},
    "vs_uniform_bindings": {"diffuse_color": "v_color"},
    "fs_uniform_bindings": {"useBaseTexture": "u_useBase", "enableNormal": "u_useNormal",
                            "diffuse_texture:scale": "u_scale"},
    "id": {"type": "string", "default_value": ""},
    "template": {"type": "string", "default_value": "TranslatorSwitches"},
    "diffuse_color": {"type": "color4", "default_value": "1,0,0,1"},
    "transparent": {"type": "float", "default_value": "0.25"},
    "useBaseTexture": {"type": "bool", "default_value": "1"},
    "enableNormal": {"type": "bool", "default_value": "1"},
    "diffuse_texture": {"type": "Bitmap", "default_value": {"id": "sw_diffuse"}},
    "normal_texture": {"type": "Bitmap", "default_value": {"id": "sw_normal"}}
})";

// The sampling part alone: a one-part type uses it whatever the texture's file.
const char* const kPlacedSchema = R"({
    "category": "TranslatorPlaced",
    "shader": {"id": "TranslatorPlaced", "shader_parts": ["generic_base"]},
    "id": {"type": "string", "default_value": ""},
    "template": {"type": "string", "default_value": "TranslatorPlaced"},
    "useBaseTexture": {"type": "bool", "default_value": "1"},
    "diffuse_texture": {"type": "Bitmap", "default_value": {"id": "generic_diffuse"}}
})";

// A state set that already holds one of everything a shader translation rebuilds.
CRefPtr<CStateSet> FilledStateSet() {
    // The values differ from what clearing leaves: one texture state and one fragment uniform
    // against empty lists, environment index 2 against -1. A test can therefore tell an untouched
    // state set from a cleared one. The texture and uniform come from temporary references that
    // end with their statement, so the state set must hold its own.
    CRefPtr<CStateSet> stateSet(new CStateSet());
    stateSet->CreateTextureState(CRefPtr<CTexture>(new CTexture(L"before")).get(), 0);
    stateSet->AddUniform(CShader::FRAGMENT_SHADER, CRefPtr<CShaderUniform>(new CShaderUniform("before", 1.0f)).get());
    stateSet->SetEnvironmentMapIdx(2);
    stateSet->SetShaderProgram(CShaderProgramManager::GetInstance()->GetOrCreate(L"TranslatorTestBefore", 0));
    return stateSet;
}

// Counterpart of FilledStateSet: the names and numbers here must match the ones set there. A
// failed ASSERT leaves only this helper, not the calling test, but it does keep front() and the
// program pointer from being used when there is nothing behind them.
void ExpectUntouchedShaderState(const CStateSet& stateSet) {
    ASSERT_EQ(stateSet.GetTextureStates().size(), 1u);
    EXPECT_EQ(stateSet.GetTextureStates().front()->GetTextureName(), L"before");
    ASSERT_EQ(stateSet.GetUniforms(CShader::FRAGMENT_SHADER).size(), 1u);
    EXPECT_EQ(stateSet.GetEnvironmentMapIdx(), 2);
    ASSERT_TRUE(stateSet.GetShaderProgram());
    EXPECT_EQ(stateSet.GetShaderProgram()->GetName(), L"TranslatorTestBefore");
}

// Keeps the order of the state set's list, so callers that compare with a Names value check the
// order of the uniforms as well as their presence.
Names UniformNames(const CStateSet& stateSet, CShader::EnShaderType stage) {
    Names names;
    for (const auto& uniform : stateSet.GetUniforms(stage)) names.push_back(uniform->GetName());
    return names;
}

// Base fixture for translations that need no files. Selecting GLSL matches the "implementation" of
// the parts used in these tests.
class Translator : public ::testing::Test {
protected:
    void SetUp() override {
        // Read before the next line overwrites it; the configuration is a singleton, so the change
        // would otherwise stay in force for later tests.
        m_savedRenderSystem = CRenderConfigManager::GetInstance()->GetRenderSystem();
        CRenderConfigManager::GetInstance()->SetRenderSystem(CRenderConfigManager::RENDER_SYSTEM_GLSL);
    }
    // Runs after a failed assertion too, so a failing test does not leave GLSL selected for the
    // next one.
    void TearDown() override { CRenderConfigManager::GetInstance()->SetRenderSystem(m_savedRenderSystem); }

    // A manager with no root started. Tests on TemplateTranslation go through m_root.manager
    // instead, which knows the schemas written there.
    CAppearanceLibraryManager m_manager;
    // The initial 1 is only a placeholder: SetUp replaces it before TearDown reads it.
    int m_savedRenderSystem = 1;
};

// Runs the Phong step alone, without a type or a shader. Each case gets a fresh instance and state
// set, so nothing carries over from one row to the next.
TEST_F(Translator, PhongStateFollowsTheTransparency) {
    struct Case {
        const char* what;
        bool hasTransparent;
        float transparent;
        CColor diffuse;
        EnSceneBlendType blending;
        bool depthWrite;
    };
    // The state set starts out additive, without depth test or depth writes, grey diffuse.
    const CColor before(9, 9, 9, 9);
    // Colour channels are multiplied by 255 and truncated: 0.5 gives 127.5 and so 127, 0.98 gives
    // 249, 0.99 gives 252. Below 0.99 the state becomes alpha blended without depth writes. From
    // 0.99 upwards depth writes go on and the blending stays as it was, here additive. With no
    // transparency property, diffuse, blending and depth flags all keep their starting values.
    const Case cases[] = {
        {"half", true, 0.5f, CColor(255, 0, 0, 127), SCENE_BLEND_TRANSPARENT_ALPHA, false},
        {"almost opaque", true, 0.98f, CColor(255, 0, 0, 249), SCENE_BLEND_TRANSPARENT_ALPHA, false},
        {"at the threshold", true, 0.99f, CColor(255, 0, 0, 252), SCENE_BLEND_ADD, true},
        {"opaque", true, 1.0f, CColor(255, 0, 0, 255), SCENE_BLEND_ADD, true},
        {"no transparent", false, 0, before, SCENE_BLEND_ADD, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CAppearanceInstance instance("m", "Generic");
        // 0.2 times 255 is 51, the value expected for the ambient channels below; the specular
        // alpha of 0.5 truncates to 127 in the same way.
        instance.SetProperty("ambient_color", CPropertyValue::Create(CVec4<float>(0.2f, 0.2f, 0.2f, 1)));
        instance.SetProperty("specular_color", CPropertyValue::Create(CVec4<float>(1, 1, 1, 0.5f)));
        instance.SetProperty("shininess", CPropertyValue::Create(77.5f));
        // The colour's own alpha never reaches the state: the transparency does.
        instance.SetProperty("diffuse_color", CPropertyValue::Create(CVec4<float>(1, 0, 0, 0.1f)));
        // Left unset in the last case, which also keeps the red diffuse colour from reaching the
        // state: the expected diffuse is still the grey one.
        if (c.hasTransparent) instance.SetProperty("transparent", CPropertyValue::Create(c.transparent));

        CRefPtr<CStateSet> stateSet(new CStateSet());
        // These starting values make a change visible: depth test and depth writes begin off, so
        // finding them on means the translator switched them on.
        stateSet->SetDiffuse(before);
        stateSet->SetSceneBlending(SCENE_BLEND_ADD);
        stateSet->SetDepthTestEnabled(false);
        stateSet->SetDepthWriteEnabled(false);
        // The translator is given a raw pointer, so the reference held in stateSet has to outlive
        // it.
        CAppearanceTranslator translator(m_manager, stateSet.get());
        EXPECT_TRUE(translator.ToPhongAppearance(instance));

        EXPECT_EQ(stateSet->GetAmbient(), CColor(51, 51, 51, 255));
        EXPECT_EQ(stateSet->GetSpecular(), CColor(255, 255, 255, 127));
        EXPECT_EQ(stateSet->GetShininess(), 77.5f) << "stored as it is, not scaled";
        EXPECT_EQ(stateSet->GetDiffuse(), c.diffuse);
        EXPECT_EQ(stateSet->GetSceneBlending(), c.blending);
        EXPECT_EQ(stateSet->IsDepthTestEnabled(), c.hasTransparent) << "on whenever the transparency is set";
        EXPECT_EQ(stateSet->IsDepthWriteEnabled(), c.depthWrite);
    }
}

// Goes through the manager, which must report success for "Simple" although no shader program is
// built. The ambient colour shows that the Phong step ran, and the filled state set shows that the
// shader step did not clear anything.
TEST_F(Translator, SimpleIsTranslatedToThePhongStateOnly) {
    CAppearanceInstance simple("s", "Simple");
    simple.SetProperty("ambient_color", CPropertyValue::Create(CVec4<float>(1, 0, 0, 1)));
    const CRefPtr<CStateSet> stateSet = FilledStateSet();
    EXPECT_TRUE(m_manager.Translate(simple, stateSet.get()));
    EXPECT_EQ(stateSet->GetAmbient(), CColor(255, 0, 0, 255));
    ExpectUntouchedShaderState(*stateSet);
}

TEST_F(Translator, UnknownCategoryFindsNoType) {
    CAppearanceInstance unknown("u", "NoSuchCategory");
    unknown.SetProperty("ambient_color", CPropertyValue::Create(CVec4<float>(1, 0, 0, 1)));
    const CRefPtr<CStateSet> stateSet = FilledStateSet();
    // Remembered because the instance asks for red: an unchanged ambient shows that the manager
    // gave up before the Phong step, not just before the shader step.
    const CColor ambient = stateSet->GetAmbient();
    EXPECT_FALSE(m_manager.Translate(unknown, stateSet.get()));
    EXPECT_EQ(stateSet->GetAmbient(), ambient);
    ExpectUntouchedShaderState(*stateSet);

    // Called directly, the shader path has cleared the state and set the Phong terms first.
    CAppearanceTranslator translator(m_manager, stateSet.get());
    // Same instance and state set as above, but the outcome differs: the direct call still returns
    // false, yet by then textures and uniforms are gone, the environment index is back to -1 and
    // the ambient is red. A false result from this method does not mean an unchanged state set.
    EXPECT_FALSE(translator.ToShaderAppearance(unknown));
    EXPECT_TRUE(stateSet->GetTextureStates().empty());
    EXPECT_TRUE(stateSet->GetUniforms(CShader::FRAGMENT_SHADER).empty());
    EXPECT_EQ(stateSet->GetEnvironmentMapIdx(), -1);
    EXPECT_EQ(stateSet->GetAmbient(), CColor(255, 0, 0, 255));
}

// The type itself is found here, unlike in the test before, but neither of its part names is
// registered. The failure therefore comes later, when the program is to be put together.
TEST_F(Translator, SeveralPartsOfWhichNoneIsFoundMakeNoProgram) {
    // The lambda is called on the spot, so the type has its part list before it is registered. The
    // registration outlasts this test, which is why no other test should reuse the name.
    CAppearanceTypeManager::Instance().RegisterType([] {
        auto type = std::make_shared<CAppearanceType>("TranslatorMissingParts");
        type->SetProgramParts({"translator_absent_a", "translator_absent_b"});
        return type;
    }());
    CAppearanceInstance instance("m", "TranslatorMissingParts");
    instance.SetProperty("ambient_color", CPropertyValue::Create(CVec4<float>(0, 0, 1, 1)));
    const CRefPtr<CStateSet> stateSet = FilledStateSet();
    CAppearanceTranslator translator(m_manager, stateSet.get());
    EXPECT_FALSE(translator.ToShaderAppearance(instance));
    EXPECT_EQ(CShaderProgramManager::GetInstance()->FindProgram(L"TranslatorMissingParts"), nullptr)
        << "no empty program is cached under the type name";
    // The old program stays in place although textures, uniforms and environment index were
    // cleared, so after this failure the state set mixes old and new state.
    ASSERT_TRUE(stateSet->GetShaderProgram());
    EXPECT_EQ(stateSet->GetShaderProgram()->GetName(), L"TranslatorTestBefore");
    EXPECT_TRUE(stateSet->GetTextureStates().empty());
    EXPECT_TRUE(stateSet->GetUniforms(CShader::FRAGMENT_SHADER).empty());
    EXPECT_EQ(stateSet->GetEnvironmentMapIdx(), -1);
    EXPECT_EQ(stateSet->GetAmbient(), CColor(0, 0, 255, 255));
}

// A root with the Generic template's two parts and three small templates of the test's own.
class TemplateTranslation : public Translator {
protected:
    // The order matters: the base selects GLSL, the files are written, and only then is the root
    // started, so that starting it finds the parts and schemas. A new template needs its files
    // written before Start().
    void SetUp() override {
        Translator::SetUp();
        const std::string root = m_root.folder.String();
        test::WriteFile(root + "/shaders/glsl/generic_base.shaderpart", kGenericBasePart);
        test::WriteFile(root + "/shaders/glsl/generic_base.vs", "void baseVertex() {}\n");
        test::WriteFile(root + "/shaders/glsl/generic_base.fs", "vec4 baseColor() { return u_diffuseColor; }\n");
        test::WriteFile(root + "/shaders/glsl/generic_lighting.shaderpart", kGenericLightingPart);
        test::WriteFile(root + "/shaders/glsl/generic_lighting.vs", "void lightingVertex() {}\n");
        test::WriteFile(root + "/shaders/glsl/generic_lighting.fs", "float lighting() { return u_shininess; }\n");
        test::WriteFile(root + "/schemas/TranslatorLit.schema", kLitSchema);
        test::WriteFile(root + "/schemas/TranslatorSwitches.schema", kSwitchesSchema);
        test::WriteFile(root + "/schemas/TranslatorPlaced.schema", kPlacedSchema);
        m_root.Start();
    }

    // Uses the category as the template's id, which works because each schema here has the same
    // text in both. A function that returns a value cannot use ASSERT, so a failure is only
    // recorded and a null pointer returned; callers have to assert on the result before using it.
    std::shared_ptr<CAppearanceInstance> Create(const std::string& category) {
        auto instance = m_root.manager.CreateAppearanceInstance(m_root.manager.FindTemplate(category), "m");
        EXPECT_TRUE(instance) << category;
        return instance;
    }

    test::CStartedRoot m_root;
    // Declared after m_root and therefore destroyed before it, so the state set lets go of its
    // textures and program while the root still exists.
    CRefPtr<CStateSet> m_stateSet{new CStateSet()};
};

// Translates one instance three times into the same state set: without a texture file, with file
// and placement, and once more unchanged. The later steps depend on what the earlier ones left in
// both objects.
TEST_F(TemplateTranslation, AppearanceGetsItsProgramTexturesMatrixAndUniforms) {
    const auto instance = Create("TranslatorLit");
    ASSERT_TRUE(instance);

    // Without a diffuse file the sampling part is not valid and drops out of the program.
    ASSERT_TRUE(m_root.manager.Translate(*instance, m_stateSet.get()));
    ASSERT_TRUE(m_stateSet->GetShaderProgram());
    // The program's name is the type's name followed by the names of the parts really used, so it
    // shows which parts were kept. Once the file is set, "generic_base" appears in it as well.
    EXPECT_EQ(m_stateSet->GetShaderProgram()->GetName(), L"TranslatorLitgeneric_lighting");
    EXPECT_TRUE(m_stateSet->GetTextureStates().empty());

    instance->GetDiffuseTexture()->SetTextureFile("wood.png");
    ASSERT_TRUE(instance->TransformTexture("diffuse_texture", 90.0f, CVec2<float>(1, 1), CVec2<float>(0.5f, 0)));
    ASSERT_TRUE(m_root.manager.Translate(*instance, m_stateSet.get()));

    ASSERT_TRUE(m_stateSet->GetShaderProgram());
    EXPECT_EQ(m_stateSet->GetShaderProgram()->GetName(), L"TranslatorLitgeneric_basegeneric_lighting");
    EXPECT_TRUE(m_stateSet->GetShaderProgram()->GetVertexShader());

    ASSERT_EQ(m_stateSet->GetTextureStates().size(), 1u);
    const CTextureState& state = *m_stateSet->GetTextureStates().front();
    // The bare file name has been resolved against the root's Textures folder, and the full path
    // serves as the texture's name.
    EXPECT_EQ(state.GetTextureName(), GStdStringTrans::StringToWString(m_root.folder / "Textures/wood.png"));
    ASSERT_TRUE(state.UsesTransform());
    // For a quarter turn, element 1 is sin 90 = 1 and element 4 is -sin 90 = -1. Element 12 is the
    // x offset negated, so 0.5 becomes -0.5.
    EXPECT_EQ(state.GetTransform()[1], 1.0f);
    EXPECT_EQ(state.GetTransform()[4], -1.0f);
    EXPECT_EQ(state.GetTransform()[12], -0.5f);

    EXPECT_TRUE(UniformNames(*m_stateSet, CShader::VERTEX_SHADER).empty());
    // The two bound uniforms come first, and "enableShadow" is appended though the schema binds no
    // such name. The indices used on the list below rely on this order.
    EXPECT_EQ(UniformNames(*m_stateSet, CShader::FRAGMENT_SHADER), (Names{"u_diffuseColor", "u_shininess", "enableShadow"}));
    const auto& fragment = m_stateSet->GetUniforms(CShader::FRAGMENT_SHADER);
    EXPECT_EQ(fragment[0]->GetVec4(), CVec4<float>(0.5f, 0.5f, 0.5f, 1));
    EXPECT_EQ(fragment[1]->GetFloat(), 32.0f);
    EXPECT_EQ(fragment[2]->GetType(), CShaderUniform::UNIFORM_BOOL);
    EXPECT_FALSE(fragment[2]->GetBool());

    // The default grey of 0.5 truncates to 127, and the transparency of 1 gives the alpha of 255.
    // Being above the 0.99 threshold, it also turns depth writes on.
    EXPECT_EQ(m_stateSet->GetDiffuse(), CColor(127, 127, 127, 255));
    EXPECT_TRUE(m_stateSet->IsDepthWriteEnabled());
    EXPECT_EQ(m_stateSet->GetEnvironmentMapIdx(), -1);

    // A second translation rebuilds the textures and uniforms rather than adding to them.
    ASSERT_TRUE(m_root.manager.Translate(*instance, m_stateSet.get()));
    EXPECT_EQ(m_stateSet->GetTextureStates().size(), 1u);
    EXPECT_EQ(m_stateSet->GetUniforms(CShader::FRAGMENT_SHADER).size(), 3u);
}

// A switch with no texture file behind it must reach the shader as false, even though the
// appearance itself says true. The translation turns such switches off for its own duration and
// puts them back at the end.
TEST_F(TemplateTranslation, UniformsSeeSwitchesOffWhoseTextureHasNoFile) {
    const auto instance = Create("TranslatorSwitches");
    ASSERT_TRUE(instance);
    ASSERT_TRUE(m_root.manager.Translate(*instance, m_stateSet.get()));

    EXPECT_EQ(UniformNames(*m_stateSet, CShader::VERTEX_SHADER), Names{"v_color"});
    // The transparency has reached the diffuse colour's alpha before the uniforms were read.
    EXPECT_EQ(m_stateSet->GetUniforms(CShader::VERTEX_SHADER)[0]->GetVec4(), CVec4<float>(1, 0, 0, 0.25f));
    // The uniforms follow the sorted property names, "diffuse_texture:scale", "enableNormal",
    // "useBaseTexture", and not the order in which the schema lists the bindings.
    EXPECT_EQ(UniformNames(*m_stateSet, CShader::FRAGMENT_SHADER),
              (Names{"u_scale", "u_useNormal", "u_useBase", "enableShadow"}));
    const auto& fragment = m_stateSet->GetUniforms(CShader::FRAGMENT_SHADER);
    // The colon in the binding reaches into the nested texture. The schema gives that texture an
    // id only, so the scale of (1, 1) does not come from the schema's text.
    EXPECT_EQ(fragment[0]->GetVec2(), CVec2<float>(1, 1));
    EXPECT_EQ(fragment[1]->GetType(), CShaderUniform::UNIFORM_BOOL);
    EXPECT_FALSE(fragment[1]->GetBool());
    EXPECT_FALSE(fragment[2]->GetBool());

    // Afterwards the appearance holds its switches again and the transparency in its colour.
    EXPECT_TRUE(instance->GetUseDiffuseTexture());
    EXPECT_TRUE(instance->GetUseNormalTexture());
    // True although u_useNormal was just read as false: the state set's flag agrees with the
    // restored switch, not with the value the shader was given.
    EXPECT_TRUE(m_stateSet->IsNormalEnabled());
    // The schema's colour had alpha 1, so unlike the switches this change remains: translating
    // writes the transparency of 0.25 into the appearance.
    EXPECT_EQ(instance->GetDiffuse(), CVec4<float>(1, 0, 0, 0.25f));

    // With files the switches stay on for the uniforms too.
    instance->GetDiffuseTexture()->SetTextureFile("wood.png");
    instance->GetNormalTexture()->SetTextureFile("wood.png");
    ASSERT_TRUE(m_root.manager.Translate(*instance, m_stateSet.get()));
    // Indices 1 and 2 are u_useNormal and u_useBase, as in the list of names checked earlier in
    // this test.
    EXPECT_TRUE(m_stateSet->GetUniforms(CShader::FRAGMENT_SHADER)[1]->GetBool());
    EXPECT_TRUE(m_stateSet->GetUniforms(CShader::FRAGMENT_SHADER)[2]->GetBool());
}

// An exception passes through the manager to the caller, and the appearance must still get its
// switches back on the way.
TEST_F(TemplateTranslation, SwitchesAreRestoredWhenTheTranslationThrows) {
    const auto instance = Create("TranslatorSwitches");
    ASSERT_TRUE(instance);
    // A rotation of the wrong type fails after the switches were turned off.
    instance->GetDiffuseTexture()->SetProperty("rotation", CPropertyValue::Create(std::string("90")));
    EXPECT_THROW(m_root.manager.Translate(*instance, m_stateSet.get()), boost::bad_any_cast);
    EXPECT_TRUE(instance->GetUseDiffuseTexture());
    EXPECT_TRUE(instance->GetUseNormalTexture());

    // A switch the appearance does not have is not created on the way out.
    instance->RemoveProperty("enableNormal");
    // The text rotation is still set, so this call throws as well. What differs is that restoring
    // now meets a switch that was absent beforehand and has to remain absent.
    EXPECT_THROW(m_root.manager.Translate(*instance, m_stateSet.get()), boost::bad_any_cast);
    EXPECT_TRUE(instance->GetUseDiffuseTexture());
    EXPECT_FALSE(instance->FindProperty("enableNormal"));

    // Without the error the translation writes "enableNormal", as false.
    instance->GetDiffuseTexture()->SetProperty("rotation", CPropertyValue::Create(0.0f));
    ASSERT_TRUE(m_root.manager.Translate(*instance, m_stateSet.get()));
    // Presence is asserted first, so the false read next is known to come from a property that
    // exists. After a successful translation an absent switch is thus left behind as a stored
    // false.
    ASSERT_TRUE(instance->FindProperty("enableNormal"));
    EXPECT_FALSE(instance->GetUseNormalTexture());
}

// Compares single matrix elements for chosen placements of one texture. It covers the lower limit
// on the scale, the sign of the offset, and how far from identity a placement must be before a
// matrix is used at all.
TEST_F(TemplateTranslation, TextureMatrixFromTheDiffusePlacement) {
    struct Case {
        const char* what;
        float rotation;
        bool hasScale;
        CVec2<float> scale;
        CVec2<float> offset;
        // Whether the texture state should carry a matrix. When false, the numbers that follow are
        // not compared.
        bool used;
        // The digits are indices into the matrix: 0, 1, 4 and 5 hold rotation and inverse scale,
        // 12 and 13 the negated offset.
        float e0, e1, e4, e5, e12, e13;
    };
    const float inverse = 1.0f / 2.0f;
    // Elements 0 and 5 are one over the scale, whose size is kept at 0.01 or more with its sign: 0
    // gives 100, -0.001 gives -100. A missing scale acts like zero, giving 100 on both axes.
    // Differences of 2^-23, about 1.2e-7, still count as identity, while 2^-21, about 4.8e-7, does
    // not.
    const Case cases[] = {
        {"quarter turn", 90, true, {1, 1}, {0.5f, 0}, true, 0, 1, -1, 0, -0.5f, 0},
        {"zero width", 0, true, {0, 2}, {0, 0}, true, 100, 0, 0, inverse, 0, 0},
        {"tiny negative", 0, true, {-0.001f, 1}, {0, 0}, true, -100, 0, 0, 1, 0, 0},
        {"at the limit", 0, true, {0.01f, 1}, {0, 0}, true, 1.0f / 0.01f, 0, 0, 1, 0, 0},
        {"no scale", 0, false, {}, {0.25f, -0.75f}, true, 100, 0, 0, 100, -0.25f, 0.75f},
        {"identity", 0, true, {1, 1}, {0, 0}, false, 1, 0, 0, 1, 0, 0},
        {"next float above one", 0, true, {std::nextafter(1.0f, 2.0f), 1}, {0, 0}, false, 1, 0, 0, 1, 0, 0},
        {"scale a millionth off", 0, true, {1.000001f, 1}, {0, 0}, true, 1.0f / 1.000001f, 0, 0, 1, 0, 0},
        {"offset 2^-23", 0, true, {1, 1}, {std::ldexp(1.0f, -23), 0}, false, 1, 0, 0, 1, 0, 0},
        {"offset 2^-21", 0, true, {1, 1}, {std::ldexp(1.0f, -21), 0}, true, 1, 0, 0, 1, -std::ldexp(1.0f, -21), 0},
    };
    const auto instance = Create("TranslatorPlaced");
    ASSERT_TRUE(instance);
    // One instance serves all the cases, so each pass has to set or remove every placement
    // property; one left alone would keep the value of the row before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto diffuse = instance->GetDiffuseTexture();
        diffuse->SetProperty("rotation", CPropertyValue::Create(c.rotation));
        diffuse->SetProperty("offset", CPropertyValue::Create(c.offset));
        if (c.hasScale)
            diffuse->SetProperty("scale", CPropertyValue::Create(c.scale));
        else
            diffuse->RemoveProperty("scale");
        ASSERT_TRUE(m_root.manager.Translate(*instance, m_stateSet.get()));
        // No file is set, yet there is one texture state, since a type with a single part keeps it
        // regardless. That gives the matrix something to be attached to.
        ASSERT_EQ(m_stateSet->GetTextureStates().size(), 1u) << "the placeholder of the sampled texture";
        const CTextureState& state = *m_stateSet->GetTextureStates().front();
        ASSERT_EQ(state.UsesTransform(), c.used);
        if (!c.used) continue;
        const CMatrix4<float>& m = state.GetTransform();
        // In float arithmetic the cosine of 90 degrees comes out as a tiny number rather than 0,
        // so these two elements get a tolerance. The other rows do not rotate and can be compared
        // exactly.
        if (c.rotation == 90) {
            EXPECT_NEAR(m[0], 0, 1e-7);
            EXPECT_NEAR(m[5], 0, 1e-7);
        } else {
            EXPECT_EQ(m[0], c.e0);
            EXPECT_EQ(m[5], c.e5);
        }
        // Exact comparison works for zeros of either sign, since -0.0f equals 0.0f; negating a
        // zero sine or offset may yield the negative one.
        EXPECT_EQ(m[1], c.e1);
        EXPECT_EQ(m[4], c.e4);
        EXPECT_EQ(m[12], c.e12);
        EXPECT_EQ(m[13], c.e13);
        // With the six elements from the table and the two diagonal ones below, these eight make
        // up all sixteen, so a stray value anywhere in the matrix is noticed.
        for (int i : {2, 3, 6, 7, 8, 9, 11, 14}) EXPECT_EQ(m[i], 0.0f) << i;
        EXPECT_EQ(m[10], 1.0f);
        EXPECT_EQ(m[15], 1.0f);
    }
}

// The part and type are registered in code instead of being read from the root's files. The test
// then checks that making a cube map for one appearance does not alter the textures that others
// get by name.
TEST_F(TemplateTranslation, EnvironmentMapSamplerGetsTheSkyBoxFaces) {
    auto part = std::make_shared<CShaderProgramPart>(CShaderProgramPart::Snippet);
    part->SetName("translator_environment");
    part->SetImplematation("GLSL");
    // The sampler's name here equals the id given to the nested texture below, just as
    // "generic_diffuse" does in the schemas; the property holding that texture is called
    // "reflection".
    part->GetUniformsFS()["environmentMap"] = "samplerCube";
    part->SetHasTexture(true);
    CShaderProgramPartManager::Instance().AddPart("translator_environment", part);
    auto type = std::make_shared<CAppearanceType>("TranslatorEnvironment");
    type->SetProgramParts({"translator_environment"});
    CAppearanceTypeManager::Instance().RegisterType(type);

    const std::string file = m_root.folder / "reflection.png";
    // The size of 4 is checked again at the end, on the shared texture, to show that it still
    // holds this image and not a sky box face.
    test::WriteImage(file, 4, 4);
    CAppearanceInstance instance("m", "TranslatorEnvironment");
    auto environment = std::make_shared<CAppearanceInstance>("environmentMap", "Bitmap");
    environment->SetTextureFile(file);
    instance.SetProperty("reflection", CPropertyValue::Create(environment));
    instance.SetProperty("useEnvironmentMap", CPropertyValue::Create(true));

    ASSERT_TRUE(m_root.manager.Translate(instance, m_stateSet.get()));
    ASSERT_EQ(m_stateSet->GetTextureStates().size(), 1u);
    const CTexture* texture = m_stateSet->GetTextureStates().front()->GetTexture();
    ASSERT_TRUE(texture);
    // The name is still that of the reflection file, but the image source is the manager's list of
    // six faces, so the file's own picture is not what the cube map shows.
    EXPECT_EQ(texture->GetName(), GStdStringTrans::StringToWString(file));
    EXPECT_EQ(texture->GetTextureType(), CTexture::TEXTURE_CUBE_MAP);
    EXPECT_EQ(texture->GetImageSource(), m_root.manager.GetEnvironmentImageList());
    EXPECT_EQ(texture->GetImageSource().size(), 6u);

    // The file texture that other materials share keeps its own type and image.
    const CTexture* shared = CTextureManager::GetInstance()->FindTexture(GStdStringTrans::StringToWString(file));
    ASSERT_NE(shared, nullptr);
    // Two textures now carry the same name: the one the manager finds and the state set's own.
    // Were they one object, changing the type to a cube map would reach every user of the file.
    EXPECT_NE(shared, texture);
    EXPECT_EQ(shared->GetTextureType(), CTexture::TEXTURE_2D);
    ASSERT_EQ(shared->GetImageSource().size(), 1u);
    EXPECT_EQ(shared->GetImageSource()[0]->Width(), 4u);

    // Without a file the sampler's placeholder is shared too, and stays a 2D placeholder.
    environment->SetTextureFile("");
    // The state set rebuilds its texture states here, so the raw pointer taken from it earlier
    // must not be used after this call.
    ASSERT_TRUE(m_root.manager.Translate(instance, m_stateSet.get()));
    const CTexture* placeholder = CTextureManager::GetInstance()->FindTexture(L"Empty2DTexture");
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->GetTextureType(), CTexture::TEXTURE_2D);
    EXPECT_EQ(placeholder->GetImageSource().size(), 1u);
    // The state set again has a cube map of its own, although the placeholder found by name
    // remains 2D with one image.
    EXPECT_EQ(m_stateSet->GetTextureStates().front()->GetTexture()->GetTextureType(), CTexture::TEXTURE_CUBE_MAP);
}

}  // namespace
}  // namespace qel
