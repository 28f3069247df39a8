// An example host of the material library. It derives its facade from CMaterialLibrary and
// implements the previewer and the editing-form builder, as a 3D application does, then
// runs the library end to end on a root folder: materials from every template, their
// render state sets, previews, editing forms, copies and edits, edit messages, texture
// units, and the user library saved and loaded back as a file and as a folder.
//
//     vernith_example [root folder]
//
// The exit status is 0 when every step did what it should.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>

#include <kernou/StringTrans.h>
#include <tavrel/ShaderProgram.h>
#include <tavrel/ShaderUniform.h>
#include <tavrel/StateSet.h>
#include <tavrel/Texture.h>
#include <tavrel/TextureState.h>

#include "CAppearanceInstance.h"
#include "CAppearanceLibrary.h"
#include "CAppearanceLibraryManager.h"
#include "CAppearancePreviewer.h"
#include "CAppearanceSerializer.h"
#include "CAppearanceTemplate.h"
#include "CAppearanceUIBuilder.h"
#include "CMaterialLibrary.h"
#include "MaterialKeys.h"

namespace {

using namespace qel;
namespace fs = boost::filesystem;

// The facade takes wide strings while instances and the manager use narrow ones, so identifiers
// and paths are converted at the calls.
std::wstring Wide(const std::string& text) { return GStdStringTrans::StringToWString(text); }
std::string Narrow(const std::wstring& text) { return GStdStringTrans::WstringToString(text); }

// The host's facade.
class CHostMaterials : public CMaterialLibrary {
public:
    CHostMaterials() = default;
    ~CHostMaterials() override = default;
};

// Prints what a preview would show.
class CHostPreviewer : public CAppearancePreviewer {
public:
    void SetPreviewColor(const CVec4<float>& color) override {
        std::cout << "    preview colour (" << color.x << ", " << color.y << ", " << color.z << ", " << color.w << ")\n";
    }
    void SetPreviewTexture(const std::string& path) override {
        // An empty path stands for an image that was not found, and is printed as such rather than
        // as a blank.
        std::cout << "    preview texture " << (path.empty() ? "(not found)" : path) << "\n";
    }
};

// Prints the widgets of an editing form, indented under their group.
class CHostFormBuilder : public CAppearanceUIBuilder {
public:
    // BuildUI drives these callbacks. They differ only in the word they print; the counting and
    // the layout are left to Show.
    void AddLineEdit(const std::shared_ptr<CPropertySet>& item, const std::string& parent) override { Show("line edit", item, parent); }
    void AddGroupBox(const std::shared_ptr<CPropertySet>& item, const std::string& parent) override { Show("group", item, parent); }
    void AddColorButton(const std::shared_ptr<CPropertySet>& item, const std::string& parent) override { Show("colour button", item, parent); }
    void AddImagePreview(const std::shared_ptr<CPropertySet>& item, const std::string& parent) override { Show("image preview", item, parent); }
    void AddSpinBox(const std::shared_ptr<CPropertySet>& item, const std::string& parent) override { Show("spin box", item, parent); }
    void AddComboBox(const std::shared_ptr<CPropertySet>& item, const std::string& parent) override { Show("combo box", item, parent); }
    void AddCheckBox(const std::shared_ptr<CPropertySet>& item, const std::string& parent) override { Show("check box", item, parent); }
    int m_widgets = 0;

private:
    void Show(const char* kind, const std::shared_ptr<CPropertySet>& item, const std::string& parent) {
        ++m_widgets;
        // An empty parent means a top-level item. An item inside a group is indented two spaces
        // further and names its group, so the nesting can be read from flat output.
        std::cout << "    " << (parent.empty() ? "" : "  ") << kind << " " << item->GetPropertyValue<std::string>("id")
                  << (parent.empty() ? "" : " (in " + parent + ")") << "\n";
    }
};

// Failures are counted instead of ending the run, so one run reports every failed step it reaches;
// the count decides the exit status.
int g_failures = 0;

// Returns normally on failure too, so a caller that goes on to use the tested pointer must still
// guard it itself.
void Check(bool ok, const std::string& what) {
    std::cout << (ok ? "  ok: " : "  FAILED: ") << what << "\n";
    if (!ok) ++g_failures;
}

void DescribeStateSet(const CStateSet& stateSet) {
    const CShaderProgram* program = stateSet.GetShaderProgram();
    std::cout << "    program: " << (program ? Narrow(program->GetName()) : std::string("(fixed-function Phong)")) << "\n";
    for (const CRefPtr<CTextureState>& state : stateSet.GetTextureStates())
        std::cout << "    texture state: " << Narrow(state->GetTextureName()) << (state->UsesTransform() ? " (with matrix)" : "") << "\n";
    // The state set keeps its uniforms by shader stage, so each stage is asked for separately and
    // gets its own output line, even when it has none.
    for (CShader::EnShaderType stage : {CShader::VERTEX_SHADER, CShader::FRAGMENT_SHADER}) {
        std::cout << "    " << (stage == CShader::VERTEX_SHADER ? "vertex" : "fragment") << " uniforms:";
        for (const CRefPtr<CShaderUniform>& uniform : stateSet.GetUniforms(stage)) std::cout << " " << uniform->GetName();
        std::cout << "\n";
    }
}

// The appearances of a library as their identifiers and JSON-independent summaries.
std::vector<std::string> Summary(const CAppearanceLibrary& library) {
    std::vector<std::string> lines;
    for (const auto& entry : library) {
        const CAppearanceInstance& instance = *entry.second;
        const CVec4<float> diffuse = instance.GetDiffuse();
        // to_string prints six decimals, so a diffuse of 0.8, 0.1, 0.1 reads
        // 0.800000,0.100000,0.100000 and smaller rounding differences from saving and loading do
        // not count. The fourth colour component is left out of the comparison.
        lines.push_back(entry.first + " " + instance.GetCategory() + " " + instance.GetName() + " " +
                        std::to_string(diffuse.x) + "," + std::to_string(diffuse.y) + "," + std::to_string(diffuse.z));
    }
    // The lines keep the library's iteration order, and the comparisons in main depend on it: two
    // libraries are equal only if they list the same entries in the same order.
    return lines;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string root = argc > 1 ? argv[1] : VERNITH_SAMPLE_ROOT;
    // Each percent sign becomes a random hexadecimal digit, so runs at the same time do not write
    // into each other's folder.
    const fs::path work = fs::temp_directory_path() / fs::unique_path("vernith-example-%%%%-%%%%");
    fs::create_directories(work);
    std::cout << "Library root: " << root << "\n";

    {
        CHostMaterials materials;
        Check(materials.SetSystemlibrary(Wide(root)), "the library starts on the root");
        CAppearanceLibraryManager* manager = materials.GetMaterialManager();
        std::cout << "  " << manager->templateCount() << " templates, " << manager->userLibraryCount() << " user libraries\n";

        // A material of every template, translated, described, previewed and its form walked.
        CHostPreviewer previewer;
        // Keeps the materials in the order of the templates; the first one is the source of the
        // copy made further down.
        std::vector<std::shared_ptr<CAppearanceInstance>> created;
        for (auto it = manager->beginTemplate(); it != manager->endTemplate(); ++it) {
            const std::string& category = it->first;
            // Texture templates describe the images of other appearances, not materials.
            if (!it->second->FindProperty("shader")) {
                std::cout << "  texture template " << category << "\n";
                continue;
            }
            // The second argument becomes the identifier, by which the facade finds the material
            // again. The category in it keeps the identifiers of different templates apart.
            const auto material = materials.CreateMaterial(category, Wide("example-" + category));
            Check(material != nullptr, "a material of template " + category);
            // Check has already counted the failure; skipping the template keeps the null pointer
            // from being used below.
            if (!material) continue;
            created.push_back(material);
            // The Generic material gets an image from the texture library, so that its program
            // takes the diffuse-map part in.
            if (category == CATEGORY_GENERIC && material->GetDiffuseTexture()) {
                material->GetDiffuseTexture()->SetTextureFile("oak.png");
                // The image was set on the instance directly, so the library has to be told before
                // the state set is fetched and described.
                materials.UpdateMaterial(Wide(material->GetId()));
            }
            // A material without a state set is just not described here; only the edited copy
            // below is required to have one.
            const CRefPtr<CStateSet> stateSet = materials.GetStateSetbyAppearance(material);
            if (stateSet) DescribeStateSet(*stateSet);
            manager->Preview(*material, &previewer);
            // A fresh builder for each template starts the widget count at zero.
            CHostFormBuilder form;
            if (manager->BuildUI(category, &form)) std::cout << "    editing form of " << form.m_widgets << " widgets\n";
        }

        // A copy, edited and translated again.
        if (!created.empty()) {
            // The copy gets an identifier of its own, and the calls below use that text to look it
            // up, so all of them must change together.
            const auto copy = materials.CopyMaterial(created.front(), L"example-copy");
            Check(copy != nullptr, "a copy of " + created.front()->GetId());
            if (copy) {
                copy->SetName("Edited copy");
                copy->SetDiffuse(CVec4<float>(0.8f, 0.1f, 0.1f, 1));
                // As above, the edits go straight to the instance and are followed by an update
                // before the state set is asked for.
                materials.UpdateMaterial(L"example-copy");
                Check(materials.GetStateSetbyID(L"example-copy").valid(), "the edited copy has its state set");

                // The edit as a message, applied to a second library.
                const auto user = manager->FindUserAppearanceLibrary(LIBRARY_USER);
                // A serializer works on the library it is given, so this must be set before a
                // message is written. The writer gets the user library and the reader a new one,
                // while both share the manager.
                CAppearanceSerializer writer(manager);
                writer.SetAppearanceLibrary(user);
                const std::string added = writer.SerializeEditedMaterialData("example-copy", CAppearanceSerializer::InstanceAdded, "");
                // The last argument names the edited property. The message for an added instance
                // concerns no single property and passes an empty string.
                const std::string edited = writer.SerializeEditedMaterialData("example-copy", CAppearanceSerializer::PropertyEdited, "name");
                std::cout << "  edit message: " << edited << "\n";
                auto second = std::make_shared<CAppearanceLibrary>();
                second->SetId("Second Library");
                CAppearanceSerializer reader(manager);
                reader.SetAppearanceLibrary(second);
                // The order matters: the new library does not hold the material yet, so it must be
                // added before a message about its name has something to change.
                reader.DeserializeEditedMaterialData(added);
                const auto applied = reader.DeserializeEditedMaterialData(edited);
                Check(applied && applied->GetName() == "Edited copy", "the edit message applied to a second library");
            }
        }

        // Texture length units.
        materials.SetTextureUnit("cm");
        Check(materials.GetTextureUnit() == "cm", "the texture unit is now centimetres");

        // The user library saved as a file and as a folder, and loaded back.
        const auto user = manager->FindUserAppearanceLibrary(LIBRARY_USER);
        Check(user != nullptr, "a user library is registered");
        if (user) {
            const std::wstring file = Wide((work / "Customer.mlib").string());
            Check(materials.SaveUserLibrary(file, Wide((work / "textures").string()), true), "the user library saved as a file");
            // The folder form goes straight into the work folder. Loading it back takes the same
            // folder and the library's name as two separate arguments.
            Check(materials.SaveApperanceLibrary(user, Wide(work.string())), "the user library saved as a folder");
            Check(materials.GetTextureUnit() == "cm", "the unit is back after saving");

            // Separate hosts load the two forms, so that what is compared comes from the disk and
            // not from the memory of the first host, and neither load can cover for the other.
            CHostMaterials fromFile;
            fromFile.SetSystemlibrary(Wide(root));
            CHostMaterials fromFolder;
            fromFolder.SetSystemlibrary(Wide(root));
            Check(fromFile.LoadApperanceLibrary(file), "the file loads back");
            const auto fileLibrary = fromFile.GetMaterialManager()->FindUserAppearanceLibrary(LIBRARY_USER);
            // A library already registered under this name is removed first, so the one found
            // after loading is the one read from the folder.
            fromFolder.GetMaterialManager()->DeleteUserAppearanceLibrary(LIBRARY_USER);
            Check(fromFolder.LoadApperanceLibrary(Wide(work.string()), Wide(LIBRARY_USER)), "the folder loads back");
            const auto folderLibrary = fromFolder.GetMaterialManager()->FindUserAppearanceLibrary(LIBRARY_USER);
            // The pointer is tested first, so a library that was not found counts as a failed step
            // instead of being dereferenced.
            Check(fileLibrary && Summary(*fileLibrary) == Summary(*user), "the file holds the user library");
            Check(folderLibrary && Summary(*folderLibrary) == Summary(*user), "the folder holds the user library");

        }
    }

    // The block above has ended, so the hosts are destroyed before their files are deleted. With
    // an error code a failed removal does not throw, and the exit status still depends on the
    // steps alone.
    boost::system::error_code ec;
    fs::remove_all(work, ec);
    std::cout << (g_failures == 0 ? "Every step succeeded.\n" : std::to_string(g_failures) + " step(s) failed.\n");
    return g_failures == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
