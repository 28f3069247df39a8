// Colour of four 8-bit components, as the rendering core's state sets keep it.
#pragma once

#include "kernou/KernouExport.h"

namespace qel {

class KERNOU_API CColor {
public:
    unsigned char r, g, b, a;

    CColor() : r(0), g(0), b(0), a(255) {}
    CColor(unsigned char red, unsigned char green, unsigned char blue, unsigned char alpha)
        : r(red), g(green), b(blue), a(alpha) {}

    bool operator==(const CColor& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    bool operator!=(const CColor& o) const { return !(*this == o); }

    // Writes red, green, blue and alpha as floats on the 0..1 scale (byte / 255).
    static void MakeFloatArray(const CColor& color, float* const out);
};

}  // namespace qel
