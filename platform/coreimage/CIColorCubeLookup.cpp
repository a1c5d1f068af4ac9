/*
 * Holds an n x n x n cube of four-float entries and looks pixels up in it in two ways: lookupRow
 * from premultiplied float pixels, and lookupOpaqueWords from packed opaque bytes, through
 * per-byte tables that opaqueBytes builds from one working space's decoding. Both use locate and
 * trilinear, so the same straight value gets the same corner and fractions either way.
 * lookupOpaqueWords needs tables built by this same cube.
 */
#include "coreimage/CIColorCubeLookup.h"

#include <cstring>

CIColorCubeLookup::CIColorCubeLookup(int n, NSDataPtr data)
    : m_n(n), m_data(std::move(data))
{
    const uint8_t* bytes = m_data->bytes();
    // m_cube points into the data itself only when its bytes are float-aligned; otherwise it
    // points at a float copy held in m_copy.
    if (reinterpret_cast<uintptr_t>(bytes) % alignof(float) == 0) {
        m_cube = reinterpret_cast<const float*>(bytes);
    } else {
        m_copy.resize(m_data->length() / sizeof(float));
        std::memcpy(m_copy.data(), bytes, m_copy.size() * sizeof(float));
        m_cube = m_copy.data();
    }
}

namespace {

typedef float Float4 __attribute__((vector_size(16)));

inline Float4 load4(const float* p)
{
    Float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Position of a straight component in the cube: the lower index (0...n-2) and the fraction
// towards the next (0...1). NaN counts as 0.
inline void locate(float c, float scale, int last, int& index, float& fraction)
{
    // A NaN fails both comparisons and so lands on 0.
    c = c > 0.0f ? (c < 1.0f ? c : 1.0f) : 0.0f;
    float p = c * scale;
    int i = int(p);
    // Example, n = 17: c = 1 gives p = 16, i is capped at 15 and the fraction is 1, so the top
    // entry comes from the upper corner and i + 1 never runs past the cube.
    if (i > last - 1)
        i = last - 1;
    index = i;
    fraction = p - float(i);
}

// The eight entries around `e` (the lower corner), red first, then green, then blue.
inline Float4 trilinear(const float* e, size_t strideG, size_t strideB, float rf, float gf, float bf)
{
    const Float4 r1 = {rf, rf, rf, rf}, r0 = 1.0f - r1;
    const Float4 g1 = {gf, gf, gf, gf}, g0 = 1.0f - g1;
    const Float4 b1 = {bf, bf, bf, bf}, b0 = 1.0f - b1;
    const Float4 c00 = r0 * load4(e) + r1 * load4(e + 4);
    const Float4 c10 = r0 * load4(e + strideG) + r1 * load4(e + strideG + 4);
    const Float4 c01 = r0 * load4(e + strideB) + r1 * load4(e + strideB + 4);
    const Float4 c11 = r0 * load4(e + strideB + strideG) + r1 * load4(e + strideB + strideG + 4);
    const Float4 c0 = g0 * c00 + g1 * c10;
    const Float4 c1 = g0 * c01 + g1 * c11;
    return b0 * c0 + b1 * c1;
}

} // namespace

void CIColorCubeLookup::lookupRow(const float* in, size_t count, float* out) const
{
    const int n = m_n, last = n - 1;
    const float scale = float(last);
    // Strides in floats. Example, n = 4: strideG 16, strideB 64, so entry (r, g, b) = (1, 2, 3)
    // starts at 3 * 64 + 2 * 16 + 1 * 4 = 228, which is ((3 * 4 + 2) * 4 + 1) * 4.
    const size_t strideG = size_t(n) * 4, strideB = size_t(n) * n * 4;
    for (size_t i = 0; i < count; ++i) {
        const float* p = in + 4 * i;
        const float a = p[3];
        // Zero, negative or NaN alpha gives a transparent pixel without dividing by it.
        if (!(a > 0.0f)) {
            std::memset(out + 4 * i, 0, 4 * sizeof(float));
            continue;
        }
        int ri, gi, bi;
        float rf, gf, bf;
        locate(p[0] / a, scale, last, ri, rf);
        locate(p[1] / a, scale, last, gi, gf);
        locate(p[2] / a, scale, last, bi, bf);
        // The lower corner; with every index at most n - 2, the seven neighbours trilinear reads
        // stay inside the cube.
        const float* e = m_cube + size_t(bi) * strideB + size_t(gi) * strideG + size_t(ri) * 4;
        const Float4 alpha = {a, a, a, a};
        const Float4 v = trilinear(e, strideG, strideB, rf, gf, bf) * alpha;
        std::memcpy(out + 4 * i, &v, sizeof v);
    }
}

CIColorCubeLookup::OpaqueBytes CIColorCubeLookup::opaqueBytes(const float* decoded) const
{
    const int n = m_n, last = n - 1;
    const float scale = float(last);
    // Each component's byte stores its index already times its stride, so adding the three offsets
    // gives the same corner lookupRow computes.
    const uint32_t stride[3] = {4, uint32_t(n) * 4, uint32_t(n) * uint32_t(n) * 4};
    OpaqueBytes bytes;
    for (int c = 0; c < 3; ++c) {
        for (int b = 0; b < 256; ++b) {
            int index;
            // An opaque pixel's alpha decodes to exactly 1, so its straight value is the decoded one.
            locate(decoded[b] / 1.0f, scale, last, index, bytes.fraction[c][b]);
            bytes.offset[c][b] = uint32_t(index) * stride[c];
        }
    }
    return bytes;
}

bool CIColorCubeLookup::lookupOpaqueWords(const uint32_t* in, size_t count, float* out, const OpaqueBytes& t) const
{
    const size_t strideG = size_t(m_n) * 4, strideB = size_t(m_n) * m_n * 4;
    // Every word is ANDed in, so the top byte stays 0xFF only if every word's alpha byte is 0xFF;
    // out is written even when the row then proves not opaque.
    uint32_t all = 0xFFFFFFFFu;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t w = in[i];
        all &= w;
        const uint32_t r = (w >> 16) & 0xFF, g = (w >> 8) & 0xFF, b = w & 0xFF;
        const float* e = m_cube + t.offset[0][r] + t.offset[1][g] + t.offset[2][b];
        // Times an alpha of exactly 1: the value itself.
        const Float4 v = trilinear(e, strideG, strideB, t.fraction[0][r], t.fraction[1][g], t.fraction[2][b]);
        std::memcpy(out + 4 * i, &v, sizeof v);
    }
    return (all >> 24) == 0xFF;
}
