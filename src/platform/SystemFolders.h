// Stand-ins for the operating-system services the library needs: the user's documents
// folder, new GUIDs and the temporary folder.
#pragma once

#include <string>

namespace qel {
namespace platform {

// The user's documents folder, created when missing; empty when it cannot be found or made.
std::wstring DocumentsFolder();

// The fields of a GUID.
struct GuidValue {
    unsigned int data1;
    unsigned short data2;
    unsigned short data3;
    unsigned char data4[8];
};

// A new random (version 4) GUID; false when the system gives no random source.
bool CreateGuid(GuidValue& guid);

// The temporary folder that the environment names (TMPDIR and its kin, else "/tmp"),
// ending in a separator; empty when it names no folder that exists. For the writers that
// must not fall back to another folder when it is missing.
std::string SystemTempFolder();

// The system temporary folder, always ending in a separator: SystemTempFolder, or "/tmp/"
// when that names none.
std::string TempFolder();

}  // namespace platform
}  // namespace qel
