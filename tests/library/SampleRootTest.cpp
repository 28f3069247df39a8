// The sample root folder of the repository: it starts, every template makes a material, and
// every shader program its materials translate into passes the reference GLSL compiler.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kernou/StringTrans.h>
#include <tavrel/Shader.h>
#include <tavrel/ShaderProgram.h>
#include <tavrel/StateSet.h>

#include "CAppearanceInstance.h"
#include "CAppearanceLibrary.h"
#include "CAppearanceLibraryManager.h"
#include "CMaterialLibrary.h"
#include "support/TestFiles.h"

namespace qel {
namespace {

class CSampleHost : public CMaterialLibrary {};

// The shell lookup exits with 0 when the program is on the path; its output is discarded to keep
// the test log readable.
bool HaveCompiler() { return std::system("command -v glslangValidator > /dev/null 2>&1") == 0; }

// Writes both stages and runs the reference compiler on them; the compiler's report on failure.
std::string Compile(const test::CTempFolder& folder, const std::string& name, const CShaderProgram& program) {
    // The compiler tells the shader stage from the file extension, so .vert and .frag are
    // required.
    const std::string vertex = folder / (name + ".vert");
    const std::string fragment = folder / (name + ".frag");
    test::WriteFile(vertex, program.GetVertexShader()->GetSource());
    test::WriteFile(fragment, program.GetFragmentShader()->GetSource());
    const std::string report = folder / (name + ".log");
    // The -l option links the two stages, so mismatched inputs and outputs between them are
    // reported as well as errors within one stage. The quotes keep each path one word for the
    // shell.
    const std::string command = "glslangValidator -d -l '" + vertex + "' '" + fragment + "' > '" + report + "' 2>&1";
    // An empty text means success. The caller compares with an empty string, so that a failure
    // prints the report and both sources in the test output.
    if (std::system(command.c_str()) == 0) return std::string();
    return test::ReadFile(report) + "\n--- vertex ---\n" + program.GetVertexShader()->GetSource() +
           "\n--- fragment ---\n" + program.GetFragmentShader()->GetSource();
}

TEST(SampleRoot, StartsWithItsLibrariesAndTemplates) {
    CSampleHost host;
    // Stops here on failure, because the manager is dereferenced right after.
    ASSERT_TRUE(host.SetSystemlibrary(GStdStringTrans::StringToWString(VERNITH_SAMPLE_ROOT)));
    CAppearanceLibraryManager* manager = host.GetMaterialManager();
    for (const char* category : {"Bitmap", "Generic", "Glass", "Metal"}) EXPECT_NE(manager->FindTemplate(category), nullptr) << category;
    ASSERT_NE(manager->GetSystemLibrary(), nullptr);
    EXPECT_GT(manager->GetSystemLibrary()->count(), 0);
    ASSERT_NE(manager->GetLightingLibrary(), nullptr);
    EXPECT_NE(manager->FindUserAppearanceLibrary("Customer Library"), nullptr);
    EXPECT_EQ(manager->GetEnvironmentImageList().size(), 6u);
    // Written as byte escapes, the expected text does not depend on the encoding of this source
    // file.
    EXPECT_EQ(manager->LocalizeAppearanceString("Glass"), "\xE7\x8E\xBB\xE7\x92\x83");
}

TEST(SampleRoot, AMaterialSavedWithTheDefaultsIsThereAfterARestart) {
    test::CTempFolder folder;
    const std::string root = folder / "root";
    // Saving writes below the root, so the test works on a copy and leaves the repository's sample
    // folder unchanged.
    std::filesystem::copy(VERNITH_SAMPLE_ROOT, root, std::filesystem::copy_options::recursive);
    {
        // The inner scope destroys the first host before the second starts, so the material can
        // reach the second one only through the saved files.
        CSampleHost host;
        ASSERT_TRUE(host.SetSystemlibrary(GStdStringTrans::StringToWString(root)));
        ASSERT_NE(host.CreateMaterial("Glass", L"kept"), nullptr);
        ASSERT_TRUE(host.SaveUserLibrary(L"", L"", false));
    }
    CSampleHost restarted;
    ASSERT_TRUE(restarted.SetSystemlibrary(GStdStringTrans::StringToWString(root)));
    EXPECT_NE(restarted.FindMaterial(L"kept"), nullptr);
}

// Seven variants, each with the physically based switch off and on, give fourteen programs,
// followed by one for the fast level. The images are varied because their presence can change
// which shader code is put together.
TEST(SampleRoot, EveryProgramPassesTheReferenceCompiler) {
    if (!HaveCompiler()) GTEST_SKIP() << "glslangValidator is not installed";
    CSampleHost host;
    ASSERT_TRUE(host.SetSystemlibrary(GStdStringTrans::StringToWString(VERNITH_SAMPLE_ROOT)));
    test::CTempFolder folder;

    struct Variant {
        const char* category;
        const char* diffuseFile;  // "" leaves the diffuse image out
        const char* normalFile;
    };
    const Variant variants[] = {
        {"Generic", "", ""}, {"Generic", "oak.png", ""}, {"Generic", "oak.png", "tiles_normal.png"},
        {"Generic", "", "tiles_normal.png"}, {"Glass", "", ""}, {"Glass", "", "tiles_normal.png"},
        {"Metal", "brushed_steel.png", ""},
    };
    // Numbers the output files across variants, so program0 to program13 do not overwrite each
    // other.
    int index = 0;
    for (const Variant& v : variants) {
        SCOPED_TRACE(std::string(v.category) + " " + v.diffuseFile + " " + v.normalFile);
        const auto material = host.CreateMaterial(v.category, L"");
        ASSERT_NE(material, nullptr);
        // The material was already translated when it was created. The new file names and the
        // normal flag reach its state set through the UpdateMaterial call below, so they have to
        // be set before it.
        material->GetDiffuseTexture()->SetTextureFile(v.diffuseFile);
        material->GetNormalTexture()->SetTextureFile(v.normalFile);
        // The flag is switched on only where the template defines it; SetProperty would otherwise
        // add it to a category that has none.
        if (material->FindProperty("enableNormal")) material->SetProperty("enableNormal", CPropertyValue::Create(true));
        const std::wstring id = GStdStringTrans::StringToWString(material->GetId());
        host.UpdateMaterial(id);
        for (bool pbr : {false, true}) {
            host.SetPBREnabled(pbr);
            // Fetched again after each switch, since the switch may have given the material
            // another program.
            const CRefPtr<CStateSet> stateSet = host.GetStateSetbyID(id);
            ASSERT_TRUE(stateSet.valid());
            const CShaderProgram* program = stateSet->GetShaderProgram();
            ASSERT_NE(program, nullptr);
            ASSERT_NE(program->GetVertexShader(), nullptr);
            EXPECT_EQ(Compile(folder, "program" + std::to_string(index++), *program), "")
                << GStdStringTrans::WstringToString(program->GetName());
        }
        // The next variant is created with the switch off again. This also sets the level of
        // detail back to full, so the fast level below has to be chosen after the loop.
        host.SetPBREnabled(false);
    }
    // The fast level uses the short part list of the Generic template.
    host.GetMaterialManager()->SetShaderLevelOfDetail(CAppearanceLibraryManager::LodFast);
    // A new material is needed here, created while the fast level is in force.
    const auto fast = host.CreateMaterial("Generic", L"fast");
    const CRefPtr<CStateSet> stateSet = host.GetStateSetbyID(L"fast");
    ASSERT_NE(stateSet->GetShaderProgram(), nullptr);
    // The name runs together the category Generic and the parts generic_vertex and phong_lighting,
    // so a different part list would show up here.
    EXPECT_EQ(stateSet->GetShaderProgram()->GetName(), L"Genericgeneric_vertexphong_lighting");
    EXPECT_EQ(Compile(folder, "fast", *stateSet->GetShaderProgram()), "");
}

}  // namespace
}  // namespace qel
