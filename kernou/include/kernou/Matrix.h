// Square float matrices kept in memory order, row after row; a new matrix is the identity.
#pragma once

#include <cstddef>

namespace qel {

template <class T, std::size_t N>
struct CMatrixN {
    T m[N * N];

    CMatrixN() { MakeIdentity(); }

    void MakeIdentity() {
        // The diagonal sits at the memory indices divisible by N + 1: 0, 4 and 8 for N = 3.
        for (std::size_t i = 0; i < N * N; ++i) m[i] = (i % (N + 1) == 0) ? T(1) : T(0);
    }

    // Element by memory index (row * N + column).
    T& operator[](std::size_t i) { return m[i]; }
    const T& operator[](std::size_t i) const { return m[i]; }
    T& operator()(std::size_t row, std::size_t col) { return m[row * N + col]; }
    const T& operator()(std::size_t row, std::size_t col) const { return m[row * N + col]; }

    const T* Data() const { return m; }
    T* Data() { return m; }

    // Compares elements exactly, without a tolerance; a NaN element makes a matrix unequal even to
    // itself.
    bool operator==(const CMatrixN& o) const {
        for (std::size_t i = 0; i < N * N; ++i)
            if (!(m[i] == o.m[i])) return false;
        return true;
    }
    bool operator!=(const CMatrixN& o) const { return !(*this == o); }

    // Row-by-column product, summed into a separate matrix so both operands stay intact while they
    // are read; the identity that r starts with is fully overwritten.
    CMatrixN operator*(const CMatrixN& o) const {
        CMatrixN r;
        for (std::size_t i = 0; i < N; ++i)
            for (std::size_t j = 0; j < N; ++j) {
                T s = T(0);
                for (std::size_t k = 0; k < N; ++k) s += (*this)(i, k) * o(k, j);
                r(i, j) = s;
            }
        return r;
    }
};

template <class T>
struct CMatrix3 : CMatrixN<T, 3> {
    CMatrix3() = default;
    // Implicit on purpose of use: operator* returns the base CMatrixN, and this turns that product
    // back into a CMatrix3.
    CMatrix3(const CMatrixN<T, 3>& o) : CMatrixN<T, 3>(o) {}
};

template <class T>
struct CMatrix4 : CMatrixN<T, 4> {
    CMatrix4() = default;
    // Converts a base-class product back, as in CMatrix3.
    CMatrix4(const CMatrixN<T, 4>& o) : CMatrixN<T, 4>(o) {}
};

}  // namespace qel
