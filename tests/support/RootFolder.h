// Small library root folders for tests, written into a temporary folder at run time.
#pragma once

#include <string>

#include "CAppearanceLibraryManager.h"
#include "support/TestFiles.h"

namespace qel {

class CMaterialLibrary;

namespace test {

// Template of a texture appearance ("Bitmap"): file name and placement.
extern const char* const kBitmapSchema;
// Template "Generic": colours, shininess, transparency, switches, a diffuse texture. Its
// "shader" object names the same type as the sample root's Generic template, since the
// process-wide type registry keeps the first registration of a name.
extern const char* const kGenericSchema;
// Editing form "GenericUI.json" of the Generic template.
extern const char* const kGenericForm;

struct RootOptions {
    bool schemas = true;     // the "schemas" folder with the two templates and the form
    bool textures = true;    // the "Textures" folder
    bool skybox = true;      // the six sky-box faces (16 x 16 JPEG images)
};

// Writes a root folder into `root`: schemas/Bitmap.schema, schemas/Generic.schema,
// schemas/GenericUI.json, Textures/skybox/cube01_*.jpg and Textures/wood.png.
void WriteRoot(const std::string& root, const RootOptions& options = RootOptions());

// A root written by WriteRoot into a fresh temporary folder, and a manager started on it
// (the test fails when the start-up does); files written into the folder before Start
// (such as "Config.json") are read by the start-up.
class CStartedRoot {
public:
    explicit CStartedRoot(const RootOptions& options = RootOptions());
    // Runs the manager's start-up on the folder.
    void Start();

    CTempFolder folder;
    CAppearanceLibraryManager manager;
};

// Starts the facade on the root and makes sure it holds a "Customer Library": when the
// root's configuration registers none, an empty one is registered and the facade started
// again, which takes it. The test fails when a start-up fails.
void StartWithUserLibrary(CMaterialLibrary& facade, const std::string& root);

}  // namespace test
}  // namespace qel
