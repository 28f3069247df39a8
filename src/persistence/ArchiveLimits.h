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

}  // namespace qel
