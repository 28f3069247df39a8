// The placement rule that texture transforms and texture matrices share.
#pragma once

#include <cmath>

namespace qel {

// The inverse of one scale component; components too close to 0 give +-100 instead.
inline float InverseScale(float scale) {
    if (std::fabs(scale) >= 0.01f) return 1.0f / scale;
    return scale >= 0.0f ? 100.0f : -100.0f;
}

}  // namespace qel
