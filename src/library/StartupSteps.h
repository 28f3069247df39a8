// The start-up steps of the library manager that belong to the shading and persistence
// subsystems: reading shader parts, registering appearance types and reading the library
// configuration file.
#pragma once

#include <string>

namespace qel {

class CAppearanceLibraryManager;
class CPropertySet;

namespace startup {

// Reads one ".shaderpart" file into the process-wide part store.
void AddShaderPartFile(const std::string& path);

// Registers the appearance type that a template's "shader" object describes, unless a type
// of that name is registered already.
void RegisterAppearanceType(const CPropertySet& shader);

// Reads root + "/Config.json" and the libraries it names into the manager; the outcome
// does not stop the start-up.
void ReadLibraryConfiguration(CAppearanceLibraryManager& manager, const std::string& root);

}  // namespace startup
}  // namespace qel
