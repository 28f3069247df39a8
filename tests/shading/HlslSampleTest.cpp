// The sample root under an HLSL render system: every type translates into an assembled or
// whole-stage HLSL program, and every such program passes the reference compiler's HLSL
// front end.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kernou/StringTrans.h>
#include <tavrel/RenderConfigManager.h>
#include <tavrel/Shader.h>
#include <tavrel/ShaderProgram.h>
#include <tavrel/ShaderProgramManager.h>
#include <tavrel/ShaderUniform.h>
#include <tavrel/StateSet.h>

#include "CAppearanceInstance.h"
#include "CAppearanceLibraryManager.h"
#include "CPropertyValue.h"
#include "persistence/OutsideTools.h"
#include "support/TestFiles.h"

namespace qel {
namespace {

// The entry functions that the sample's HLSL parts bring.
const char* const kVertexEntry = "vs_main";
const char* const kFragmentEntry = "ps_main";

struct Variant {
    const char* category;
    const char* diffuseFile;  // "" leaves the diffuse image out
    const char* normalFile;
    CAppearanceLibraryManager::EnShaderLevelOfDetail lod;
    const wchar_t* program;  // the program's name: the type and the parts used
};

// Every program the sample's types make: each type with its images on and off, and the
// fast part list of Generic, which leaves the images out.
const Variant kVariants[] = {
    {"Generic", "", "", CAppearanceLibraryManager::LodFull, L"Genericgeneric_vertexphong_lighting"},
    {"Generic", "oak.png", "", CAppearanceLibraryManager::LodFull, L"Genericgeneric_vertexdiffuse_mapphong_lighting"},
    {"Generic", "", "tiles_normal.png", CAppearanceLibraryManager::LodFull,
     L"Genericgeneric_vertexnormal_mapphong_lighting"},
    {"Generic", "oak.png", "tiles_normal.png", CAppearanceLibraryManager::LodFull,
     L"Genericgeneric_vertexdiffuse_mapnormal_mapphong_lighting"},
    {"Generic", "oak.png", "tiles_normal.png", CAppearanceLibraryManager::LodFast,
     L"Genericgeneric_vertexphong_lighting"},
    {"Glass", "", "", CAppearanceLibraryManager::LodFull, L"Glassgeneric_vertexglass_surface"},
    {"Glass", "", "tiles_normal.png", CAppearanceLibraryManager::LodFull,
     L"Glassgeneric_vertexnormal_mapglass_surface"},
    {"Metal", "", "", CAppearanceLibraryManager::LodFull, L"Metalmetal_complete"},
    {"Metal", "brushed_steel.png", "", CAppearanceLibraryManager::LodFull, L"Metalmetal_complete"},
};

std::string Describe(const Variant& v) {
    return std::string(v.category) + " '" + v.diffuseFile + "' '" + v.normalFile + "' lod " +
           std::to_string(static_cast<int>(v.lod));
}

// A manager started on the sample root with the HLSL render system, as a host that draws
// with HLSL sets it before the start-up. The render system and the program cache are
// process-wide: the setting is given back afterwards, and the cache is emptied on both sides,
// so that each test builds the programs it sees.
class HlslSampleTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_savedRenderSystem = CRenderConfigManager::GetInstance()->GetRenderSystem();
        CRenderConfigManager::GetInstance()->SetRenderSystem(CRenderConfigManager::RENDER_SYSTEM_HLSL);
        CShaderProgramManager::GetInstance()->Clear();
        ASSERT_TRUE(m_manager.Initialize(VERNITH_SAMPLE_ROOT, FromRenderSystem));
    }
    void TearDown() override {
        CShaderProgramManager::GetInstance()->Clear();
        CRenderConfigManager::GetInstance()->SetRenderSystem(m_savedRenderSystem);
    }

    // A new appearance of the variant's type and images, translated by the manager (this
    // test's own by default) into a new state set.
    CRefPtr<CStateSet> Translate(const Variant& v) { return Translate(v, m_manager); }
    static CRefPtr<CStateSet> Translate(const Variant& v, CAppearanceLibraryManager& manager) {
        const std::shared_ptr<CAppearanceInstance> material =
            manager.CreateAppearanceInstance(manager.FindTemplate(v.category), "hlsl-" + Describe(v));
        EXPECT_NE(material, nullptr);
        if (!material) return CRefPtr<CStateSet>();
        material->GetDiffuseTexture()->SetTextureFile(v.diffuseFile);
        material->GetNormalTexture()->SetTextureFile(v.normalFile);
        if (material->FindProperty("enableNormal")) material->SetProperty("enableNormal", CPropertyValue::Create(true));
        manager.SetShaderLevelOfDetail(v.lod);
        const CRefPtr<CStateSet> stateSet(new CStateSet());
        EXPECT_TRUE(manager.Translate(*material, stateSet.get()));
        return stateSet;
    }

    int m_savedRenderSystem = CRenderConfigManager::RENDER_SYSTEM_GLSL;
    CAppearanceLibraryManager m_manager;
};

// The names and sources of a shader's auto-link uniforms, in the order they were added.
std::vector<std::pair<std::string, CShaderUniform::EnAutoLinkSourceType>> AutoLinks(const CShader& shader) {
    std::vector<std::pair<std::string, CShaderUniform::EnAutoLinkSourceType>> links;
    for (const auto& uniform : shader.GetAutoLinkUniforms())
        links.emplace_back(uniform->GetName(), uniform->GetAutoLinkSourceType());
    return links;
}

TEST_F(HlslSampleTest, EveryTypeTranslatesIntoAnHlslProgramWithThePartsAutoLinks) {
    // Every vertex stage of the sample links the three matrices and every fragment stage the
    // light direction, whether assembled or whole.
    const std::vector<std::pair<std::string, CShaderUniform::EnAutoLinkSourceType>> vertexLinks = {
        {"u_modelView", CShaderUniform::AUTO_LINK_MODELVIEW_MATRIX},
        {"u_modelViewProjection", CShaderUniform::AUTO_LINK_MODELVIEWPROJECTION_MATRIX},
        {"u_normalMatrix", CShaderUniform::AUTO_LINK_NORMAL_MATRIX},
    };
    const std::vector<std::pair<std::string, CShaderUniform::EnAutoLinkSourceType>> fragmentLinks = {
        {"u_lightDirection", CShaderUniform::AUTO_LINK_LIGHT_DIRECTION},
    };
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(Describe(v));
        const CRefPtr<CStateSet> stateSet = Translate(v);
        ASSERT_TRUE(stateSet.valid());
        const CShaderProgram* program = stateSet->GetShaderProgram();
        ASSERT_NE(program, nullptr);
        EXPECT_EQ(program->GetName(), v.program);
        const CShader* vertex = program->GetVertexShader();
        const CShader* fragment = program->GetFragmentShader();
        ASSERT_NE(vertex, nullptr);
        ASSERT_NE(fragment, nullptr);
        EXPECT_EQ(vertex->GetLanguage(), HLSL);
        EXPECT_EQ(fragment->GetLanguage(), HLSL);
        // The HLSL parts were taken, not the GLSL ones of the same identifiers.
        EXPECT_NE(vertex->GetSource().find(kVertexEntry), std::string::npos) << vertex->GetSource();
        EXPECT_NE(fragment->GetSource().find(kFragmentEntry), std::string::npos) << fragment->GetSource();
        EXPECT_EQ(fragment->GetSource().find("gl_FragColor"), std::string::npos) << fragment->GetSource();
        EXPECT_EQ(AutoLinks(*vertex), vertexLinks);
        EXPECT_EQ(AutoLinks(*fragment), fragmentLinks);
    }
}

// What a translation put into its state set: the program's name and language, its shaders'
// texts, the texture states' names and the uniforms' names.
std::vector<std::string> Translated(const CStateSet& stateSet) {
    std::vector<std::string> summary;
    const CShaderProgram* program = stateSet.GetShaderProgram();
    if (!program || !program->GetVertexShader() || !program->GetFragmentShader()) return summary;
    summary.push_back(GStdStringTrans::WstringToString(program->GetName()));
    summary.push_back(std::to_string(program->GetVertexShader()->GetLanguage()) +
                      std::to_string(program->GetFragmentShader()->GetLanguage()));
    summary.push_back(program->GetVertexShader()->GetSource());
    summary.push_back(program->GetFragmentShader()->GetSource());
    for (const auto& texture : stateSet.GetTextureStates())
        summary.push_back("texture " + GStdStringTrans::WstringToString(texture->GetTextureName()));
    for (const CShader::EnShaderType stage : {CShader::VERTEX_SHADER, CShader::FRAGMENT_SHADER})
        for (const auto& uniform : stateSet.GetUniforms(stage)) summary.push_back("uniform " + uniform->GetName());
    return summary;
}

TEST_F(HlslSampleTest, AfterAChangeOfRenderSystemEveryTypeTranslatesAsInTheNewLanguageAlone) {
    // HLSL translations with no program cached, then GLSL translations of the same variants
    // under the same keys, then HLSL again: the same state as the first time.
    std::vector<std::vector<std::string>> first;
    for (const Variant& v : kVariants) first.push_back(Translated(*Translate(v)));

    CRenderConfigManager::GetInstance()->SetRenderSystem(CRenderConfigManager::RENDER_SYSTEM_GLSL);
    CAppearanceLibraryManager glsl;
    ASSERT_TRUE(glsl.Initialize(VERNITH_SAMPLE_ROOT, FromRenderSystem));
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(Describe(v));
        const std::vector<std::string> translated = Translated(*Translate(v, glsl));
        ASSERT_GE(translated.size(), 4u);
        EXPECT_EQ(translated[0], GStdStringTrans::WstringToString(v.program));
        EXPECT_EQ(translated[1], "11");
        EXPECT_NE(translated[3].find("gl_FragColor"), std::string::npos) << translated[3];
    }

    CRenderConfigManager::GetInstance()->SetRenderSystem(CRenderConfigManager::RENDER_SYSTEM_HLSL);
    for (std::size_t i = 0; i < sizeof kVariants / sizeof kVariants[0]; ++i) {
        SCOPED_TRACE(Describe(kVariants[i]));
        ASSERT_GE(first[i].size(), 4u);
        EXPECT_EQ(first[i][1], "22");
        EXPECT_EQ(Translated(*Translate(kVariants[i])), first[i]);
    }
}

// Compiles one stage with the reference compiler's HLSL front end; the compiler's output goes
// into `report`.
bool CompileHlsl(const test::CTempFolder& folder, const std::string& name, const char* stage, const char* entry,
                 const std::string& source, std::string& report) {
    const std::string file = folder / (name + "." + stage);
    test::WriteFile(file, source);
    const std::string command = std::string("glslangValidator -D -V -S ") + stage + " -e " + entry + " -o " +
                                test::ShellQuote(folder / (name + "." + stage + ".spv")) + " " +
                                test::ShellQuote(file) + " 2>&1";
    const test::CCommandResult result = test::RunCommand(command);
    report = result.output;
    return result.status == 0;
}

TEST_F(HlslSampleTest, EveryProgramPassesTheReferenceCompilersHlslFrontEnd) {
    if (test::RunCommand("command -v glslangValidator > /dev/null 2>&1").status != 0)
        GTEST_SKIP() << "glslangValidator is not installed";
    test::CTempFolder folder;
    int index = 0;
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(Describe(v));
        const CRefPtr<CStateSet> stateSet = Translate(v);
        ASSERT_TRUE(stateSet.valid());
        const CShaderProgram* program = stateSet->GetShaderProgram();
        ASSERT_NE(program, nullptr);
        ASSERT_NE(program->GetVertexShader(), nullptr);
        ASSERT_NE(program->GetFragmentShader(), nullptr);
        const std::string name = "program" + std::to_string(index++);
        const std::string& vertex = program->GetVertexShader()->GetSource();
        const std::string& fragment = program->GetFragmentShader()->GetSource();
        std::string report;
        EXPECT_TRUE(CompileHlsl(folder, name, "vert", kVertexEntry, vertex, report)) << report << "\n" << vertex;
        EXPECT_TRUE(CompileHlsl(folder, name, "frag", kFragmentEntry, fragment, report)) << report << "\n" << fragment;
    }
    // The same command refuses a stage that calls a function nobody declares, so a pass above
    // means the compiler did read the texts.
    std::string refused;
    EXPECT_FALSE(CompileHlsl(folder, "broken", "frag", kFragmentEntry,
                             "float4 ps_main() : SV_Target { return shade(); }\n", refused));
    EXPECT_NE(refused.find("shade"), std::string::npos) << refused;
}

}  // namespace
}  // namespace qel
