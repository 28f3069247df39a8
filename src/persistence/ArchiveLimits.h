// The largest entries an appearance archive may hold. A larger entry is refused like a
// damaged one, so that reading an archive never costs more memory or disk than a few times
// these sizes, whatever its entries claim to inflate to.
#pragma once

#include <cstdint>

#include "persistence/JsonText.h"

namespace qel {

// Image entries ("TextureDiffuse", "TextureNormal", "TextureBump"): 128 MiB, twice a
// 4096 x 4096 image stored uncompressed with alpha.
constexpr std::uint64_t kMaxImageEntryBytes = 128ull * 1024 * 1024;

// JSON entries ("ref/Appearance.txt", "Appearance.json"): the size of the largest appearance
// object the JSON reader accepts.
constexpr std::uint64_t kMaxJsonEntryBytes = kMaxAppearanceObjectSize;

// Archive files read whole (a library folder's archives): room for both JSON entries and the
// three images at their limits, and 1 MiB for the archive's own headers and directory. A
// larger file could hold no archive that is read, and is refused before it is read.
constexpr std::uint64_t kMaxArchiveFileBytes = 2 * kMaxJsonEntryBytes + 3 * kMaxImageEntryBytes + 1024 * 1024;

}  // namespace qel
