#pragma once
// The arithmetic of "CIColorCube" (see CIColorCube.cpp): trilinear lookup of straight colours in
// a cube of premultiplied entries, scaled by the pixel's alpha.

#include "foundation/NSData.h"

#include <cstddef>
#include <memory>
#include <vector>

class CIColorCubeLookup {
public:
    // `data`: n^3 entries of four floats, red fastest (its size already checked).
    CIColorCubeLookup(int n, NSDataPtr data);

    int dimension() const { return m_n; }
    // `count` premultiplied RGBA pixels in, the looked-up pixels out (out may not alias in).
    void lookupRow(const float* in, size_t count, float* out) const;

private:
    int m_n;
    NSDataPtr m_data;
    std::vector<float> m_copy; // when the data's bytes are not aligned for floats
    const float* m_cube;
};
