// The temporary folder the system names, for the writers that must not fall back to
// another folder when it is missing.
#pragma once

#include <string>

namespace qel {
namespace platform {

// The temporary folder that the environment names (TMPDIR and its kin, else "/tmp"),
// ending in a separator; empty when it names no folder that exists.
std::string SystemTempFolder();

}  // namespace platform
}  // namespace qel
