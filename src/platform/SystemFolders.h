// Stand-ins for the operating-system services the library needs: the user's documents
// folder, new GUIDs and the temporary folder.
#pragma once

#include <string>

#include "VernithExport.h"

namespace qel {
namespace platform {

// The user's documents folder, created when missing; empty when it cannot be found or made.
VERNITH_API std::wstring DocumentsFolder();

// A new random GUID in registry form: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", 38 characters,
// upper-case hexadecimal digits.
VERNITH_API std::string NewGuid();

// The system temporary folder, always ending in a separator.
VERNITH_API std::string TempFolder();

}  // namespace platform
}  // namespace qel
