#pragma once
// The arithmetic of "CIColorCube" (see CIColorCube.cpp): trilinear lookup of straight colours in
// a cube of premultiplied entries, scaled by the pixel's alpha.

#include "foundation/NSData.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class CIColorCubeLookup {
public:
    // `data`: n^3 entries of four floats, red fastest (its size already checked).
    CIColorCubeLookup(int n, NSDataPtr data);

    int dimension() const { return m_n; }
    // `count` premultiplied RGBA pixels in, the looked-up pixels out (out may not alias in).
    void lookupRow(const float* in, size_t count, float* out) const;

    // Where each byte of an opaque pixel's component lands in the cube, for one working space:
    // the same numbers lookupRow works out from the decoded pixel.
    struct OpaqueBytes {
        uint32_t offset[3][256]; // floats into the cube: red, green, blue
        float fraction[3][256];
    };
    // `decoded`: the 256 values an opaque pixel's component byte decodes to.
    OpaqueBytes opaqueBytes(const float* decoded) const;
    // `count` opaque words (0xAARRGGBB) straight to looked-up pixels: what decoding them and
    // lookupRow give. False, with `out` undefined, when a word is not opaque.
    bool lookupOpaqueWords(const uint32_t* in, size_t count, float* out, const OpaqueBytes& bytes) const;

private:
    int m_n;
    NSDataPtr m_data;
    std::vector<float> m_copy; // when the data's bytes are not aligned for floats
    const float* m_cube;
};
