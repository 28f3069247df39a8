// Small fixed-size vectors shared by the base library, the rendering core and the material library.
// Colours are CVec4<float> (red, green, blue, alpha in 0..1).
#pragma once

#include <cstddef>

// Components by index: 0 is x, 1 y, 2 z, 3 w.

namespace qel {

template <class T>
struct CVec2 {
    T x, y;

    CVec2() : x(0), y(0) {}
    CVec2(T x_, T y_) : x(x_), y(y_) {}

    T& operator[](std::size_t i) { return i == 0 ? x : y; }
    const T& operator[](std::size_t i) const { return i == 0 ? x : y; }
    bool operator==(const CVec2& o) const { return x == o.x && y == o.y; }
    bool operator!=(const CVec2& o) const { return !(*this == o); }
};

template <class T>
struct CVec3 {
    T x, y, z;

    CVec3() : x(0), y(0), z(0) {}
    CVec3(T x_, T y_, T z_) : x(x_), y(y_), z(z_) {}

    T& operator[](std::size_t i) { return i == 0 ? x : i == 1 ? y : z; }
    const T& operator[](std::size_t i) const { return i == 0 ? x : i == 1 ? y : z; }
    bool operator==(const CVec3& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const CVec3& o) const { return !(*this == o); }
};

template <class T>
struct CVec4 {
    T x, y, z, w;

    CVec4() : x(0), y(0), z(0), w(0) {}
    CVec4(T x_, T y_, T z_, T w_) : x(x_), y(y_), z(z_), w(w_) {}

    T& operator[](std::size_t i) { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }
    const T& operator[](std::size_t i) const { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }
    bool operator==(const CVec4& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
    bool operator!=(const CVec4& o) const { return !(*this == o); }
};

}  // namespace qel
