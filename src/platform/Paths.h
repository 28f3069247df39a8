// Joining of folder and file names where the library's stored layout uses the platform's own
// separator (the resource folder, the GLSL function files, texture copies).
#pragma once

#include <string>

#include "VernithExport.h"

namespace qel {
namespace platform {

// The platform's folder separator: "\" on Windows, "/" elsewhere.
VERNITH_API char NativeSeparator();

// folder + separator + name, with the platform's separator; nothing is normalised.
VERNITH_API std::string JoinNative(const std::string& folder, const std::string& name);

}  // namespace platform
}  // namespace qel
