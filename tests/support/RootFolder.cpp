/*
 * Builds small library roots on disk from embedded JSON templates and generated images, then
 * starts the library on them. WriteRoot lays out the files, and CStartedRoot calls it while it is
 * constructed but leaves the start-up to a separate Start call, so a test can add files in
 * between. StartWithUserLibrary takes a root that is already written and goes through the facade
 * instead of a bare manager.
 */
#include "support/RootFolder.h"

#include <memory>

#include <gtest/gtest.h>

#include "CAppearanceLibrary.h"
#include "CAppearanceLibraryManager.h"
#include "CMaterialLibrary.h"

#include <gtest/gtest.h>

namespace qel {
namespace test {

const char* const kBitmapSchema = R"({
    "category": "Bitmap",
    "id": {"type": "string", "default_value": ""},
    "template": {"type": "string", "default_value": "Bitmap"},
    "texture_file": {"type": "uri", "default_value": ""},
    "scale": {"type": "vec2", "default_value": "1,1"},
    "offset": {"type": "vec2", "default_value": "0,0"},
    "rotation": {"type": "float", "default_value": "0"}
})";

// The type of "diffuse_texture" is the category of kBitmapSchema, so the two templates belong
// together. Its default is an object, while the other defaults are strings even for numbers and
// colours.
const char* const kGenericSchema = R"({
    "category": "Generic",
    "ui": "GenericUI.json",
    "shader": {"id": "Generic", "shader_parts": ["generic_vertex", "diffuse_map", "normal_map", "phong_lighting"],
               "shader_parts_fast": ["generic_vertex", "phong_lighting"],
               "shader_preview": ["diffuse_texture", "diffuse_color"]},
    "fs_uniform_bindings": {"diffuse_color": "u_diffuseColor", "shininess": "u_shininess"},
    "id": {"type": "string", "default_value": ""},
    "name": {"type": "string", "default_value": "Generic"},
    "template": {"type": "string", "default_value": "Generic"},
    "diffuse_color": {"type": "color4", "default_value": "0.5,0.5,0.5,1"},
    "specular_color": {"type": "color4", "default_value": "1,1,1,1"},
    "ambient_color": {"type": "color4", "default_value": "0.2,0.2,0.2,1"},
    "shininess": {"type": "float", "default_value": "32"},
    "transparent": {"type": "float", "default_value": "1"},
    "useBaseTexture": {"type": "bool", "default_value": "1"},
    "edit_type": {"type": "int", "default_value": "0"},
    "diffuse_texture": {"type": "Bitmap", "default_value": {"id": "generic_diffuse"}}
})";

// Apart from the group box "colors", the ids here repeat property keys of kGenericSchema; rename
// them in both places.
const char* const kGenericForm = R"({
    "title": "Generic",
    "StackPanels": [
        {"type": "LineEdit", "id": "name"},
        {"type": "GroupBox", "id": "colors", "StackPanels": [
            {"type": "ColorButton", "id": "diffuse_color"},
            {"type": "SpinBox", "id": "shininess"}]},
        {"type": "CheckBox", "id": "useBaseTexture"}
    ]
})";

void WriteRoot(const std::string& root, const RootOptions& options) {
    if (options.schemas) {
        WriteFile(root + "/schemas/Bitmap.schema", kBitmapSchema);
        WriteFile(root + "/schemas/Generic.schema", kGenericSchema);
        WriteFile(root + "/schemas/GenericUI.json", kGenericForm);
    }
    // The sky-box switch counts only inside this branch: with textures false and skybox true, no
    // face is written.
    if (options.textures) {
        WriteImage(root + "/Textures/wood.png", 4, 4);
        if (options.skybox) {
            for (const char* face : {"back", "front", "left", "right", "top", "bottom"})
                WriteImage(root + "/Textures/skybox/cube01_" + face + ".jpg", 16, 16);
        }
    }
}

CStartedRoot::CStartedRoot(const RootOptions& options) {
    WriteRoot(folder.String(), options);
}

void CStartedRoot::Start() {
    // A failed assertion returns from Start only, so the calling test runs on unless it checks for
    // a fatal failure itself.
    ASSERT_TRUE(manager.Initialize(folder.String(), GLSL)) << "the start-up failed on " << folder.String();
}

void StartWithUserLibrary(CMaterialLibrary& facade, const std::string& root) {
    ASSERT_TRUE(facade.SetSystemlibrary(Wide(root)));
    CAppearanceLibraryManager* manager = facade.GetMaterialManager();
    if (!manager->FindUserAppearanceLibrary("Customer Library")) {
        auto user = std::make_shared<CAppearanceLibrary>();
        user->SetId("Customer Library");
        user->SetName("Customer Library");
        manager->AddUserAppearanceLibrary(user);
    }
    // The manager pointer is fetched after the first start and not used again after this second
    // one.
    ASSERT_TRUE(facade.SetSystemlibrary(Wide(root)));
}

}  // namespace test
}  // namespace qel
