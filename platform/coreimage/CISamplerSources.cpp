#include "coreimage/CISamplerSources.h"

#include "coreimage/CIBitmapNode.h"
#include "coreimage/CIColorTransfer.h"

#include <cmath>
#include <cstring>

namespace {

// Beyond this a coordinate lies outside every image (and stays far from integer overflow).
constexpr float kFarthest = float(int64_t(1) << 40);

// std::floor of a float within kFarthest, as an integer: the library call is the costliest step of
// sampling without SSE4.1's rounding. Exact: below 2^24 the integer fits a float, and from there up
// every float is already whole.
inline int64_t floorToInteger(float v)
{
    const int64_t t = int64_t(v); // towards zero
    return float(t) > v ? t - 1 : t;
}

// Bilinear interpolation of fetch(ix, iy, pixel) at each point, with the same arithmetic for every
// point: corner weights (1 - fx)(1 - fy), fx(1 - fy), (1 - fx)fy, fx fy, summed in that order. A
// point equal to the one before it copies that one's result (a warp often maps many pixels to one
// point). An enlarged picture maps many neighbouring points into one cell: the corners already
// fetched for it are kept (fetch gives the same pixel for the same place every time), and a step
// to the next cell of the row takes the right-hand pair over as its left-hand one.
template<class Fetch>
void bilinear(const Fetch& fetch, const float* xs, const float* ys, size_t count, float* r, float* g, float* b,
              float* a)
{
    float p00[4], p10[4], p01[4], p11[4];
    // The cell the corners belong to, and which of them are read.
    int64_t cellX = 0, cellY = 0;
    bool have00 = false, have10 = false, have01 = false, have11 = false;
    // All four corners +0 in every channel (a frame's clear middle): the weights are finite and
    // non-negative, so every product and sum below is +0 as well, and need not be worked out.
    bool cellClear = false, cellChanged = true;
    auto clear = [](const float* p) {
        static constexpr float kZero[4] = {};
        return std::memcmp(p, kZero, sizeof kZero) == 0;
    };
    for (size_t i = 0; i < count; ++i) {
        const float x = xs[i], y = ys[i];
        if (i > 0 && std::memcmp(&x, &xs[i - 1], sizeof x) == 0 && std::memcmp(&y, &ys[i - 1], sizeof y) == 0) {
            r[i] = r[i - 1];
            g[i] = g[i - 1];
            b[i] = b[i - 1];
            a[i] = a[i - 1];
            continue;
        }
        const float u = x - 0.5f, v = y - 0.5f;
        if (!(u > -kFarthest && u < kFarthest && v > -kFarthest && v < kFarthest)) {
            r[i] = g[i] = b[i] = a[i] = 0.0f;
            continue;
        }
        const int64_t ix = floorToInteger(u), iy = floorToInteger(v);
        const float fu = float(ix), fv = float(iy);
        const float fx = u - fu, fy = v - fv;
        if (ix != cellX || iy != cellY) {
            if (iy == cellY && ix == cellX + 1) {
                if (have10)
                    std::memcpy(p00, p10, sizeof p00);
                if (have11)
                    std::memcpy(p01, p11, sizeof p01);
                have00 = have10;
                have01 = have11;
            } else {
                have00 = have01 = false;
            }
            have10 = have11 = false;
            cellChanged = true;
            cellX = ix;
            cellY = iy;
        }
        if (!have00) {
            fetch(ix, iy, p00);
            have00 = true;
        }
        if (fx == 0.0f && fy == 0.0f) {
            // On a pixel's centre the other corners weigh exactly 0 and the sums below give that
            // pixel's own bits, so they are not read (the common case of an unscaled sampler).
            r[i] = p00[0];
            g[i] = p00[1];
            b[i] = p00[2];
            a[i] = p00[3];
            continue;
        }
        if (!have10) {
            fetch(ix + 1, iy, p10);
            have10 = true;
        }
        if (!have01) {
            fetch(ix, iy + 1, p01);
            have01 = true;
        }
        if (!have11) {
            fetch(ix + 1, iy + 1, p11);
            have11 = true;
        }
        if (cellChanged) {
            cellClear = clear(p00) && clear(p10) && clear(p01) && clear(p11);
            cellChanged = false;
        }
        if (cellClear) {
            r[i] = g[i] = b[i] = a[i] = 0.0f;
            continue;
        }
        const float w00 = (1.0f - fx) * (1.0f - fy), w10 = fx * (1.0f - fy), w01 = (1.0f - fx) * fy, w11 = fx * fy;
        float out[4];
        for (int c = 0; c < 4; ++c)
            out[c] = ((w00 * p00[c] + w10 * p10[c]) + w01 * p01[c]) + w11 * p11[c];
        r[i] = out[0];
        g[i] = out[1];
        b[i] = out[2];
        a[i] = out[3];
    }
}

} // namespace

void CIBitmapSamplerSource::sample(const float* xs, const float* ys, size_t count, float* r, float* g, float* b,
                                   float* a) const
{
    const int64_t w = int64_t(m_bitmap.width()), h = int64_t(m_bitmap.height());
    // The decoding tables once per call, not once per corner.
    const float* device = CIColorTransfer::deviceTable();
    const float* linear = m_linear ? CIColorTransfer::linearTable() : nullptr;
    auto decode = [&](uint32_t word, float* p) {
        p[3] = device[word >> 24];
        const float* colour = linear ? linear + (word >> 24) * 256 : device;
        p[0] = colour[(word >> 16) & 0xFF];
        p[1] = colour[(word >> 8) & 0xFF];
        p[2] = colour[word & 0xFF];
    };
    auto fetch = [&](int64_t x, int64_t y, float* p) {
        if (x < 0 || y < 0 || x >= w || y >= h) {
            p[0] = p[1] = p[2] = p[3] = 0.0f;
            return;
        }
        decode(*CIBitmapWords(m_bitmap, x, y), p);
    };
    // How many points from `i` on lie on consecutive pixel centres of one row inside the bitmap
    // (an unscaled sampler reads whole rows so): each is that pixel alone, as bilinear gives it.
    // The widths stay far below 2^24, so the floats involved are exact.
    auto centredRun = [&](size_t i) -> size_t {
        const float u = xs[i] - 0.5f, v = ys[i] - 0.5f;
        if (!(u >= 0.0f && v >= 0.0f && u < float(w) && v < float(h)))
            return 0;
        const int64_t ix = int64_t(u), iy = int64_t(v);
        if (float(ix) != u || float(iy) != v)
            return 0;
        size_t n = 1;
        while (i + n < count && ix + int64_t(n) < w && ys[i + n] == ys[i] && xs[i + n] == xs[i + n - 1] + 1.0f)
            ++n;
        return n;
    };
    size_t i = 0;
    while (i < count) {
        if (const size_t run = centredRun(i); run >= 2) {
            const uint32_t* words = CIBitmapWords(m_bitmap, int64_t(xs[i] - 0.5f), int64_t(ys[i] - 0.5f));
            for (size_t k = 0; k < run; ++k) {
                float p[4];
                decode(words[k], p);
                r[i + k] = p[0];
                g[i + k] = p[1];
                b[i + k] = p[2];
                a[i + k] = p[3];
            }
            i += run;
            continue;
        }
        // Up to where the next run starts, interpolated.
        size_t j = i + 1;
        while (j < count && centredRun(j) < 2)
            ++j;
        bilinear(fetch, xs + i, ys + i, j - i, r + i, g + i, b + i, a + i);
        i = j;
    }
}

std::array<float, 4> CIBitmapSamplerSource::extent() const
{
    return {0.0f, 0.0f, float(m_bitmap.width()), float(m_bitmap.height())};
}

CITileSamplerSource::CITileSamplerSource(const CITile& tile, const CGRect& imageExtent)
    : m_tile(tile)
    , m_extent{float(imageExtent.origin.x), float(imageExtent.origin.y), float(imageExtent.size.width),
               float(imageExtent.size.height)}
{
}

void CITileSamplerSource::sample(const float* xs, const float* ys, size_t count, float* r, float* g, float* b,
                                 float* a) const
{
    const CITile& t = m_tile;
    auto fetch = [&](int64_t x, int64_t y, float* p) {
        if (!t.contains(x, y)) {
            p[0] = p[1] = p[2] = p[3] = 0.0f;
            return;
        }
        std::memcpy(p, t.at(x, y), 4 * sizeof(float));
    };
    bilinear(fetch, xs, ys, count, r, g, b, a);
}
