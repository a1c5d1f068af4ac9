#include "coreimage/CIColorCubeLookup.h"

#include <cstdint>
#include <cstring>

CIColorCubeLookup::CIColorCubeLookup(int n, NSDataPtr data)
    : m_n(n), m_data(std::move(data))
{
    const uint8_t* bytes = m_data->bytes();
    if (reinterpret_cast<uintptr_t>(bytes) % alignof(float) == 0) {
        m_cube = reinterpret_cast<const float*>(bytes);
    } else {
        m_copy.resize(m_data->length() / sizeof(float));
        std::memcpy(m_copy.data(), bytes, m_copy.size() * sizeof(float));
        m_cube = m_copy.data();
    }
}

namespace {
// Position of a straight component in the cube: the lower index (0...n-2) and the fraction
// towards the next (0...1). NaN counts as 0.
inline void locate(float c, float scale, int last, int& index, float& fraction)
{
    c = c > 0.0f ? (c < 1.0f ? c : 1.0f) : 0.0f;
    float p = c * scale;
    int i = int(p);
    if (i > last - 1)
        i = last - 1;
    index = i;
    fraction = p - float(i);
}
} // namespace

void CIColorCubeLookup::lookupRow(const float* in, size_t count, float* out) const
{
    const int n = m_n, last = n - 1;
    const float scale = float(last);
    const size_t strideG = size_t(n) * 4, strideB = size_t(n) * n * 4;
    for (size_t i = 0; i < count; ++i) {
        const float* p = in + 4 * i;
        float* o = out + 4 * i;
        const float a = p[3];
        if (!(a > 0.0f)) {
            o[0] = o[1] = o[2] = o[3] = 0.0f;
            continue;
        }
        int ri, gi, bi;
        float rf, gf, bf;
        locate(p[0] / a, scale, last, ri, rf);
        locate(p[1] / a, scale, last, gi, gf);
        locate(p[2] / a, scale, last, bi, bf);
        const float* e = m_cube + size_t(bi) * strideB + size_t(gi) * strideG + size_t(ri) * 4;
        for (int c = 0; c < 4; ++c) {
            float c00 = (1.0f - rf) * e[c] + rf * e[4 + c];
            float c10 = (1.0f - rf) * e[strideG + c] + rf * e[strideG + 4 + c];
            float c01 = (1.0f - rf) * e[strideB + c] + rf * e[strideB + 4 + c];
            float c11 = (1.0f - rf) * e[strideB + strideG + c] + rf * e[strideB + strideG + 4 + c];
            float c0 = (1.0f - gf) * c00 + gf * c10;
            float c1 = (1.0f - gf) * c01 + gf * c11;
            o[c] = ((1.0f - bf) * c0 + bf * c1) * a;
        }
    }
}
