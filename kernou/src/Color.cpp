/*
 * Scales colour bytes to floats, 51 becoming about 0.2; out must hold four floats.
 */
#include "kernou/Color.h"

namespace qel {

void CColor::MakeFloatArray(const CColor& color, float* const out) {
    out[0] = color.r / 255.0f;
    out[1] = color.g / 255.0f;
    out[2] = color.b / 255.0f;
    out[3] = color.a / 255.0f;
}

}  // namespace qel
