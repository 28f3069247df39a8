/*
 * Checks the objects that carry render state: state sets with their textures and uniforms,
 * shaders, cached programs and the render system setting. The objects are reference counted from
 * zero, and a CRefPtr or an owning container adds one, so the tests read exact counts to show who
 * holds what. Counting subclasses add to a local deaths counter in their destructors, which shows
 * when the last reference went. The program manager and the config manager are process-wide
 * singletons, so tests that change them put them back.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kernou/Color.h>
#include <kernou/Matrix.h>
#include <kernou/Referenced.h>
#include <kernou/Vec.h>
#include <tavrel/RenderConfigManager.h>
#include <tavrel/Shader.h>
#include <tavrel/ShaderProgram.h>
#include <tavrel/ShaderProgramManager.h>
#include <tavrel/ShaderUniform.h>
#include <tavrel/StateSet.h>
#include <tavrel/Texture.h>
#include <tavrel/TextureState.h>

#include "platform/rendering/RenderingTestSupport.h"

namespace qel {
namespace {

using test::CountedTexture;
using test::CountedUniform;

// Reads the defaults before anything is set, then gives each property a value of its own, so a
// getter wired to the wrong field would return a visibly different colour or flag.
TEST(StateSet, EverythingSetReadsBack) {
    CRefPtr<CStateSet> state(new CStateSet());
    EXPECT_EQ(state->GetEnvironmentMapIdx(), -1);
    EXPECT_EQ(state->GetSceneBlending(), SCENE_BLEND_REPLACE);
    EXPECT_EQ(state->GetShaderProgram(), nullptr);
    EXPECT_TRUE(state->GetTextureStates().empty());

    state->SetAmbient(CColor(1, 2, 3, 4));
    state->SetDiffuse(CColor(5, 6, 7, 8));
    state->SetSpecular(CColor(9, 10, 11, 12));
    state->SetShininess(42.5f);
    state->SetSceneBlending(SCENE_BLEND_TRANSPARENT_ALPHA);
    state->SetDepthTestEnabled(false);
    state->SetDepthWriteEnabled(false);
    state->EnableNormal(true);
    state->SetEnvironmentMapIdx(2);
    // The local CRefPtr holds one reference on the program, so the counts below are this one plus
    // whatever the state set adds.
    CRefPtr<CShaderProgram> program(new CShaderProgram(L"p", 1));
    state->SetShaderProgram(program.get());

    EXPECT_EQ(state->GetAmbient(), CColor(1, 2, 3, 4));
    EXPECT_EQ(state->GetDiffuse(), CColor(5, 6, 7, 8));
    EXPECT_EQ(state->GetSpecular(), CColor(9, 10, 11, 12));
    EXPECT_FLOAT_EQ(state->GetShininess(), 42.5f);
    // The literal 0 pins the number behind SCENE_BLEND_TRANSPARENT_ALPHA, so renumbering the enum
    // fails here even though the setter was given the symbolic name.
    EXPECT_EQ(state->GetSceneBlending(), 0);
    EXPECT_FALSE(state->IsDepthTestEnabled());
    EXPECT_FALSE(state->IsDepthWriteEnabled());
    EXPECT_TRUE(state->IsNormalEnabled());
    EXPECT_EQ(state->GetEnvironmentMapIdx(), 2);
    EXPECT_EQ(state->GetShaderProgram(), program.get());
    // One reference is the local pointer's and one the state set's. Setting null must give back
    // the state set's, which takes the count from 2 to 1 and leaves the program alive for the last
    // check.
    EXPECT_EQ(program->GetRefCount(), 2);
    state->SetShaderProgram(nullptr);
    EXPECT_EQ(program->GetRefCount(), 1);
}

TEST(StateSet, TextureStatesKeepTheirTexturesInCreationOrder) {
    int deaths = 0;
    CRefPtr<CStateSet> state(new CStateSet());
    // No CRefPtr is kept for this texture on purpose: its texture state becomes the only owner, so
    // dropping the states must delete it. The second texture is also held locally and has to
    // survive the same call.
    CTexture* first = new CountedTexture(&deaths);
    CRefPtr<CTexture> second(new CTexture(L"second.png"));

    CTextureState* a = state->CreateTextureState(first, 0);
    // This uses unit 0 again. A repeated unit neither replaces the earlier state nor is refused;
    // the new state is simply appended.
    CTextureState* b = state->CreateTextureState(second.get(), 0);
    CTextureState* empty = state->CreateTextureState(nullptr, 3);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetRefCount(), 1);  // held by the state set alone
    EXPECT_EQ(first->GetRefCount(), 1);
    ASSERT_EQ(state->GetTextureStates().size(), 3u);
    EXPECT_EQ(state->GetTextureStates()[0].get(), a);
    EXPECT_EQ(state->GetTextureStates()[1].get(), b);
    EXPECT_EQ(state->GetTextureState(0), a);
    EXPECT_EQ(state->GetTextureState(1), b);
    // The argument is the position in creation order, not the texture unit. The empty state was
    // created third with unit 3, so it is found at index 2, while index 3 is past the end and
    // gives null.
    EXPECT_EQ(state->GetTextureState(2), empty);
    EXPECT_EQ(state->GetTextureState(3), nullptr);
    EXPECT_EQ(a->GetTexture(), first);
    EXPECT_EQ(b->GetTextureName(), L"second.png");
    EXPECT_EQ(empty->GetTexture(), nullptr);
    // A state without a texture can still be asked for its texture name and answers with empty
    // text, so callers need no null check first.
    EXPECT_EQ(empty->GetTextureName(), L"");
    EXPECT_EQ(empty->GetUnit(), 3);

    // The state set holds the only reference on its texture states, so the raw pointer a dangles
    // after this call and must not be used again. Only the list, the counter and the second
    // texture are looked at from here on.
    state->RemoveAllTextureStates();
    EXPECT_TRUE(state->GetTextureStates().empty());
    EXPECT_EQ(state->GetTextureState(0), nullptr);
    EXPECT_EQ(deaths, 1);  // the state set held the only reference on the first texture
    EXPECT_EQ(second->GetRefCount(), 1);
}

TEST(StateSet, TextureTransformIsCopied) {
    CRefPtr<CStateSet> state(new CStateSet());
    CTextureState* texture = state->CreateTextureState(nullptr, 0);
    EXPECT_FALSE(texture->UsesTransform());
    EXPECT_EQ(texture->GetTransform(), CMatrix4<float>());

    CMatrix4<float> matrix;
    matrix(0, 3) = 0.5f;
    matrix(1, 1) = 2.0f;
    texture->SetUseTransform(&matrix);
    // The expected value is copied out before the source matrix is reset. Had the state kept the
    // caller's pointer, it would now read an identity matrix instead of 0.5 at (0, 3) and 2 at (1,
    // 1), and the comparison below would fail.
    const CMatrix4<float> expected = matrix;
    matrix.MakeIdentity();  // the state holds its own copy
    EXPECT_TRUE(texture->UsesTransform());
    EXPECT_EQ(texture->GetTransform(), expected);

    // Null switches the transform off and also resets the stored matrix to its default, so the
    // earlier values do not linger behind the flag.
    texture->SetUseTransform(nullptr);
    EXPECT_FALSE(texture->UsesTransform());
    EXPECT_EQ(texture->GetTransform(), CMatrix4<float>());
}

TEST(StateSet, UniformsAreKeptPerStageUntilRemoved) {
    int deaths = 0;
    CRefPtr<CStateSet> state(new CStateSet());
    CShaderUniform* vertex = new CountedUniform(&deaths, "scale");
    CShaderUniform* fragment = new CountedUniform(&deaths, "diffuse");
    CShaderUniform* shadow = new CShaderUniform("enableShadow", false);
    // A new uniform starts with no references. The state set's first reference makes it the owner,
    // which is why the test never deletes these raw pointers itself.
    EXPECT_EQ(vertex->GetRefCount(), 0);

    EXPECT_TRUE(state->AddUniform(CShader::VERTEX_SHADER, vertex));
    EXPECT_TRUE(state->AddUniform(CShader::FRAGMENT_SHADER, fragment));
    EXPECT_TRUE(state->AddUniform(CShader::FRAGMENT_SHADER, shadow));
    // A null uniform and a stage outside the enum are both refused with false. The count of 1
    // checked afterwards shows that the refused call took no extra reference on the vertex
    // uniform.
    EXPECT_FALSE(state->AddUniform(CShader::FRAGMENT_SHADER, nullptr));
    EXPECT_FALSE(state->AddUniform(static_cast<CShader::EnShaderType>(7), vertex));
    EXPECT_EQ(vertex->GetRefCount(), 1);

    ASSERT_EQ(state->GetUniforms(CShader::VERTEX_SHADER).size(), 1u);
    EXPECT_EQ(state->GetUniforms(CShader::VERTEX_SHADER)[0].get(), vertex);
    ASSERT_EQ(state->GetUniforms(CShader::FRAGMENT_SHADER).size(), 2u);
    EXPECT_EQ(state->GetUniforms(CShader::FRAGMENT_SHADER)[0].get(), fragment);
    EXPECT_EQ(state->GetUniforms(CShader::FRAGMENT_SHADER)[1].get(), shadow);
    // Asking for an unknown stage gives an empty list rather than failing, matching the refusal in
    // AddUniform.
    EXPECT_TRUE(state->GetUniforms(static_cast<CShader::EnShaderType>(7)).empty());
    EXPECT_EQ(state->FindUniform(CShader::FRAGMENT_SHADER, "enableShadow"), shadow);
    // The lookup stays within one stage: the name exists among the fragment uniforms, yet the
    // vertex stage does not find it.
    EXPECT_EQ(state->FindUniform(CShader::VERTEX_SHADER, "enableShadow"), nullptr);

    state->RemoveAllUniforms();
    EXPECT_TRUE(state->GetUniforms(CShader::VERTEX_SHADER).empty());
    EXPECT_TRUE(state->GetUniforms(CShader::FRAGMENT_SHADER).empty());
    // Three uniforms were stored, but only the vertex and diffuse ones are of the counting type.
    // Removal therefore brings the counter to 2, not 3.
    EXPECT_EQ(deaths, 2);
}

TEST(ShaderUniform, EachConstructorKeepsItsTypeAndValue) {
    // One off-diagonal entry is set in each matrix, so a copy that came back transposed would not
    // compare equal.
    CMatrix3<float> m3;
    m3(2, 0) = 4.0f;
    CMatrix4<float> m4;
    m4(0, 3) = -1.0f;
    // The vector takes over the raw pointers through CRefPtr. The temporaries of the initialiser
    // list are gone by the end of this statement, which leaves the count of exactly 1 that the
    // loop expects.
    std::vector<CRefPtr<CShaderUniform>> uniforms = {
        new CShaderUniform("b", true),
        new CShaderUniform("i", 7),
        new CShaderUniform("f", 0.25f),
        new CShaderUniform("v2", CVec2<float>(1, 2)),
        new CShaderUniform("v3", CVec3<float>(1, 2, 3)),
        new CShaderUniform("v4", CVec4<float>(1, 2, 3, 4)),
        new CShaderUniform("m3", m3),
        new CShaderUniform("m4", m4),
    };
    // The entries here and in the names below must stay in the same order as the uniforms above,
    // since the loop pairs the three lists by index.
    const CShaderUniform::EnUniformType types[] = {
        CShaderUniform::UNIFORM_BOOL, CShaderUniform::UNIFORM_INT,     CShaderUniform::UNIFORM_FLOAT,
        CShaderUniform::UNIFORM_VEC2, CShaderUniform::UNIFORM_VEC3,    CShaderUniform::UNIFORM_VEC4,
        CShaderUniform::UNIFORM_MATRIX3, CShaderUniform::UNIFORM_MATRIX4,
    };
    const char* names[] = {"b", "i", "f", "v2", "v3", "v4", "m3", "m4"};
    for (std::size_t i = 0; i < uniforms.size(); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(uniforms[i]->GetName(), names[i]);
        EXPECT_EQ(uniforms[i]->GetType(), types[i]);
        EXPECT_FALSE(uniforms[i]->IsAutoLink());
        EXPECT_EQ(uniforms[i]->GetRefCount(), 1);
    }
    EXPECT_TRUE(uniforms[0]->GetBool());
    EXPECT_EQ(uniforms[1]->GetInt(), 7);
    EXPECT_FLOAT_EQ(uniforms[2]->GetFloat(), 0.25f);
    EXPECT_EQ(uniforms[3]->GetVec2(), CVec2<float>(1, 2));
    EXPECT_EQ(uniforms[4]->GetVec3(), CVec3<float>(1, 2, 3));
    EXPECT_EQ(uniforms[5]->GetVec4(), CVec4<float>(1, 2, 3, 4));
    EXPECT_EQ(uniforms[6]->GetMatrix3(), m3);
    EXPECT_EQ(uniforms[7]->GetMatrix4(), m4);
    // Read as another type, a uniform gives that type's zero.
    EXPECT_FALSE(uniforms[1]->GetBool());
    // Nothing is converted between types: the uniform holds true, but read as an int it gives 0,
    // not 1. In the same way the vec4 (1, 2, 3, 4) read as a vec3 does not give its first three
    // components.
    EXPECT_EQ(uniforms[0]->GetInt(), 0);
    EXPECT_EQ(uniforms[5]->GetVec3(), CVec3<float>());
    EXPECT_EQ(uniforms[6]->GetMatrix4(), CMatrix4<float>());
}

// Pins six names to their enum values by hand, then walks the whole range. The table catches two
// names that were swapped consistently in both directions, which the round trip alone would let
// through.
TEST(ShaderUniform, AutoLinkSourceNamesResolveBothWays) {
    const struct {
        const char* name;
        CShaderUniform::EnAutoLinkSourceType source;
    } known[] = {
        {"modelviewprojection_matrix", CShaderUniform::AUTO_LINK_MODELVIEWPROJECTION_MATRIX},
        {"modelview_matrix", CShaderUniform::AUTO_LINK_MODELVIEW_MATRIX},
        {"normal_matrix", CShaderUniform::AUTO_LINK_NORMAL_MATRIX},
        {"light_position", CShaderUniform::AUTO_LINK_LIGHT_POSITION},
        {"camera_position", CShaderUniform::AUTO_LINK_CAMERA_POSITION},
        {"viewport_size", CShaderUniform::AUTO_LINK_VIEWPORT_SIZE},
    };
    for (const auto& entry : known) {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(CShaderUniform::GetAutoLinkSourceTypeByName(entry.name), entry.source);
        EXPECT_EQ(CShaderUniform::GetAutoLinkSourceTypeName(entry.source), entry.name);
    }
    // Every source type has a distinct name that leads back to it.
    for (int source = 1; source <= CShaderUniform::AUTO_LINK_VIEWPORT_SIZE; ++source) {
        const auto type = static_cast<CShaderUniform::EnAutoLinkSourceType>(source);
        const std::string name = CShaderUniform::GetAutoLinkSourceTypeName(type);
        // A source type added to the enum without a name stops the test here, and the message
        // gives its number. The walk relies on AUTO_LINK_VIEWPORT_SIZE being the highest value, so
        // one added after it would not be visited.
        ASSERT_FALSE(name.empty()) << source;
        EXPECT_EQ(CShaderUniform::GetAutoLinkSourceTypeByName(name), type);
    }
    // Names are matched exactly: a capital letter or a trailing space is enough to get
    // AUTO_LINK_NONE. That value maps back to an empty name, so it cannot be mistaken for a real
    // source.
    for (const char* unknown : {"", "Model_Matrix", "modelview_matrix ", "u_mvp"})
        EXPECT_EQ(CShaderUniform::GetAutoLinkSourceTypeByName(unknown), CShaderUniform::AUTO_LINK_NONE) << unknown;
    EXPECT_EQ(CShaderUniform::GetAutoLinkSourceTypeName(CShaderUniform::AUTO_LINK_NONE), "");
}

TEST(Shader, KeepsSourceLoadCountAndAutoLinkUniforms) {
    CRefPtr<CShader> shader(new CShader(L"KeyVS", CShader::VERTEX_SHADER, 1));
    EXPECT_EQ(shader->GetType(), CShader::VERTEX_SHADER);
    // The load count starts at 0 and goes to 1 with the first successful load, so a created shader
    // can be told apart from a loaded one.
    EXPECT_EQ(shader->GetLoadCount(), 0);
    EXPECT_TRUE(shader->LoadShaderFromStr("void main() {}\n"));
    EXPECT_EQ(shader->GetSource(), "void main() {}\n");
    EXPECT_EQ(shader->GetLoadCount(), 1);

    CShaderUniform* mvp =
        shader->AddAutoLinkUniform("u_mvp", CShaderUniform::AUTO_LINK_MODELVIEWPROJECTION_MATRIX, 0);
    CShaderUniform* light = shader->AddAutoLinkUniform("u_light1", CShaderUniform::AUTO_LINK_LIGHT_POSITION, 1);
    // A link needs both a source and a name. When either is missing the call returns null and
    // stores nothing, which is why the list below still has two entries after four calls.
    EXPECT_EQ(shader->AddAutoLinkUniform("u_none", CShaderUniform::AUTO_LINK_NONE, 0), nullptr);
    EXPECT_EQ(shader->AddAutoLinkUniform("", CShaderUniform::AUTO_LINK_TIME, 0), nullptr);
    ASSERT_NE(mvp, nullptr);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(mvp->GetRefCount(), 1);  // the shader's own
    ASSERT_EQ(shader->GetAutoLinkUniforms().size(), 2u);
    EXPECT_EQ(shader->GetAutoLinkUniforms()[0].get(), mvp);
    EXPECT_EQ(shader->GetAutoLinkUniforms()[1].get(), light);
    EXPECT_TRUE(light->IsAutoLink());
    EXPECT_EQ(light->GetName(), "u_light1");
    EXPECT_EQ(light->GetAutoLinkSourceType(), CShaderUniform::AUTO_LINK_LIGHT_POSITION);
    EXPECT_EQ(light->GetAutoLinkIndex(), 1);
    // The caller never names the value type: it follows from the source. A light position becomes
    // a vec4 and the model-view-projection source a 4x4 matrix.
    EXPECT_EQ(light->GetType(), CShaderUniform::UNIFORM_VEC4);
    EXPECT_EQ(mvp->GetType(), CShaderUniform::UNIFORM_MATRIX4);
    EXPECT_EQ(mvp->GetMatrix4(), CMatrix4<float>());
    EXPECT_EQ(shader->FindAutoLinkUniform("u_light1"), light);
    EXPECT_EQ(shader->FindAutoLinkUniform("u_light2"), nullptr);
}

// Empties the shared program cache before and after each test. The manager outlives every test, so
// without this the exact counts below would depend on which tests ran earlier. The pointer is
// borrowed from the singleton and is not released here.
class ShaderProgramManagerTest : public ::testing::Test {
protected:
    void SetUp() override { m_manager->Clear(); }
    void TearDown() override { m_manager->Clear(); }

    CShaderProgramManager* m_manager = CShaderProgramManager::GetInstance();
};

TEST_F(ShaderProgramManagerTest, OneProgramAndOneShaderPerName) {
    EXPECT_EQ(CShaderProgramManager::GetInstance(), m_manager);
    CShaderProgram* program = m_manager->GetOrCreate(L"GenericBase", 0);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->GetRefCount(), 1);  // the cache's own reference
    EXPECT_EQ(program->GetName(), L"GenericBase");
    EXPECT_EQ(program->GetVertexShader(), nullptr);
    EXPECT_EQ(program->GetFragmentShader(), nullptr);
    // The name alone identifies a program. Asking again with 1 instead of 0 as second argument
    // gives the existing object.
    EXPECT_EQ(m_manager->GetOrCreate(L"GenericBase", 1), program);
    EXPECT_NE(m_manager->GetOrCreate(L"GenericBaseLight", 0), program);

    CShader* vertex = m_manager->GetOrCreateShader(L"GenericBaseVS", CShader::VERTEX_SHADER, 1);
    CShader* fragment = m_manager->GetOrCreateShader(L"GenericBaseFS", CShader::FRAGMENT_SHADER, 1);
    ASSERT_NE(vertex, nullptr);
    ASSERT_NE(fragment, nullptr);
    EXPECT_EQ(vertex->GetType(), CShader::VERTEX_SHADER);
    EXPECT_EQ(fragment->GetType(), CShader::FRAGMENT_SHADER);
    EXPECT_EQ(fragment->GetLanguage(), 1);
    EXPECT_EQ(m_manager->GetOrCreateShader(L"GenericBaseVS", CShader::VERTEX_SHADER, 1), vertex);
    // A name already taken by the other stage gives no shader.
    EXPECT_EQ(m_manager->GetOrCreateShader(L"GenericBaseVS", CShader::FRAGMENT_SHADER, 1), nullptr);

    program->SetVertexShader(vertex);
    program->SetFragmentShader(fragment);
    EXPECT_EQ(program->GetVertexShader(), vertex);
    EXPECT_EQ(program->GetFragmentShader(), fragment);
    EXPECT_EQ(vertex->GetRefCount(), 2);  // the cache's and the program's

    EXPECT_EQ(m_manager->FindProgram(L"GenericBase"), program);
    EXPECT_EQ(m_manager->FindProgram(L"Missing"), nullptr);
    EXPECT_EQ(m_manager->FindShader(L"GenericBaseFS"), fragment);
    // Programs and shaders are looked up separately, so a name known only as a program finds no
    // shader.
    EXPECT_EQ(m_manager->FindShader(L"GenericBase"), nullptr);
    // The two programs are GenericBase and GenericBaseLight. The repeated requests, the failed
    // lookups and the refused stage change added no entry to either count.
    EXPECT_EQ(m_manager->GetProgramCount(), 2u);
    EXPECT_EQ(m_manager->GetShaderCount(), 2u);
}

TEST_F(ShaderProgramManagerTest, ClearReleasesOnlyTheCachesReferences) {
    // This pointer adds a second reference beside the cache's, so the program survives the Clear
    // below. The vertex shader has no outside holder and survives only through the program.
    CRefPtr<CShaderProgram> kept(m_manager->GetOrCreate(L"Kept", 1));
    kept->SetVertexShader(m_manager->GetOrCreateShader(L"KeptVS", CShader::VERTEX_SHADER, 1));
    m_manager->Clear();
    EXPECT_EQ(m_manager->GetProgramCount(), 0u);
    EXPECT_EQ(kept->GetRefCount(), 1);
    ASSERT_NE(kept->GetVertexShader(), nullptr);
    EXPECT_EQ(kept->GetVertexShader()->GetRefCount(), 1);
    // The old program is still alive here, so its address cannot have been reused. A different
    // pointer therefore proves that the cache built a new object.
    EXPECT_NE(m_manager->GetOrCreate(L"Kept", 1), kept.get());
}

TEST(RenderConfigManager, RenderSystemIsGlslUnlessSetOtherwise) {
    CRenderConfigManager* config = CRenderConfigManager::GetInstance();
    EXPECT_EQ(config, CRenderConfigManager::GetInstance());
    // This first check needs the singleton untouched or put back by whoever changed it. The test
    // ends by setting GLSL again for that reason, and the literals 1 and 2 pin the enum's numbers.
    EXPECT_EQ(config->GetRenderSystem(), 1);
    config->SetRenderSystem(CRenderConfigManager::RENDER_SYSTEM_HLSL);
    EXPECT_EQ(config->GetRenderSystem(), 2);
    config->SetRenderSystem(CRenderConfigManager::RENDER_SYSTEM_GLSL);
    EXPECT_EQ(config->GetRenderSystem(), 1);
}

}  // namespace
}  // namespace qel
