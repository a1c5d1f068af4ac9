#include "coreimage/CIPixelOps.h"

// The box blur's wide vectors never cross a call (everything taking one is inlined), so GCC's note
// that passing them changes with the instruction set does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "coreimage/CIPixelOps.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace zym_coreimage {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Runs body(r, g, b, a) -> writes r, g, b, a over interleaved RGBA float pixels, a whole vector
// of pixels at a time; the tail goes through a padded copy with the same arithmetic.
template<class Body>
HWY_INLINE void forEachPixel(const float* HWY_RESTRICT in, size_t count, float* HWY_RESTRICT out, const Body& body)
{
    const hn::ScalableTag<float> d;
    const size_t lanes = hn::Lanes(d);
    size_t i = 0;
    for (; i + lanes <= count; i += lanes) {
        hn::Vec<decltype(d)> r, g, b, a;
        hn::LoadInterleaved4(d, in + 4 * i, r, g, b, a);
        body(r, g, b, a);
        hn::StoreInterleaved4(r, g, b, a, d, out + 4 * i);
    }
    if (i < count) {
        HWY_ALIGN float buffer[4 * HWY_MAX_BYTES / sizeof(float)] = {};
        const size_t rest = count - i;
        std::memcpy(buffer, in + 4 * i, rest * 4 * sizeof(float));
        hn::Vec<decltype(d)> r, g, b, a;
        hn::LoadInterleaved4(d, buffer, r, g, b, a);
        body(r, g, b, a);
        hn::StoreInterleaved4(r, g, b, a, d, buffer);
        std::memcpy(out + 4 * i, buffer, rest * 4 * sizeof(float));
    }
}

void ColorControlsRow(const float* HWY_RESTRICT in, size_t count, float* HWY_RESTRICT out,
                      const CIColorControlsParams& p)
{
    const hn::ScalableTag<float> d;
    const auto zero = hn::Zero(d), half = hn::Set(d, 0.5f);
    const auto wr = hn::Set(d, 0.2126f), wg = hn::Set(d, 0.7152f), wb = hn::Set(d, 0.0722f);
    const auto saturation = hn::Set(d, p.saturation), brightness = hn::Set(d, p.brightness),
               contrast = hn::Set(d, p.contrast);
    const auto one = hn::Set(d, 1.0f);
    forEachPixel(in, count, out, [&](auto& r, auto& g, auto& b, auto& a) {
        // Straight colour; dividing by an alpha of exactly 1 changes nothing, so opaque pixels skip it.
        auto sr = r, sg = g, sb = b;
        if (!hn::AllTrue(d, hn::Eq(a, one))) {
            const auto opaqueEnough = hn::Gt(a, zero);
            sr = hn::IfThenElseZero(opaqueEnough, hn::Div(r, a));
            sg = hn::IfThenElseZero(opaqueEnough, hn::Div(g, a));
            sb = hn::IfThenElseZero(opaqueEnough, hn::Div(b, a));
        }
        const auto luma = hn::Add(hn::Add(hn::Mul(wr, sr), hn::Mul(wg, sg)), hn::Mul(wb, sb));
        auto adjust = [&](auto c) {
            c = hn::Add(luma, hn::Mul(hn::Sub(c, luma), saturation));
            c = hn::Add(c, brightness);
            c = hn::Add(hn::Mul(hn::Sub(c, half), contrast), half);
            return hn::Mul(c, a);
        };
        r = adjust(sr);
        g = adjust(sg);
        b = adjust(sb);
    });
}

void AddRow(float* HWY_RESTRICT sum, const float* HWY_RESTRICT row, size_t count)
{
    const hn::ScalableTag<float> d;
    const size_t lanes = hn::Lanes(d);
    size_t i = 0;
    for (; i + lanes <= count; i += lanes)
        hn::StoreU(hn::Add(hn::LoadU(d, sum + i), hn::LoadU(d, row + i)), d, sum + i);
    for (; i < count; ++i)
        sum[i] = sum[i] + row[i];
}

void SlideRow(float* HWY_RESTRICT sum, const float* HWY_RESTRICT enter, const float* HWY_RESTRICT leave, size_t count)
{
    const hn::ScalableTag<float> d;
    const size_t lanes = hn::Lanes(d);
    size_t i = 0;
    for (; i + lanes <= count; i += lanes)
        hn::StoreU(hn::Add(hn::LoadU(d, sum + i), hn::Sub(hn::LoadU(d, enter + i), hn::LoadU(d, leave + i))), d,
                   sum + i);
    for (; i < count; ++i)
        sum[i] = sum[i] + (enter[i] - leave[i]);
}

void BoxFinishRow(const float* HWY_RESTRICT sum, const float* HWY_RESTRICT low, const float* HWY_RESTRICT high,
                  float edge, float scale, size_t count, float* HWY_RESTRICT out)
{
    const hn::ScalableTag<float> d;
    const size_t lanes = hn::Lanes(d);
    const auto e = hn::Set(d, edge), s = hn::Set(d, scale);
    size_t i = 0;
    for (; i + lanes <= count; i += lanes) {
        auto ends = hn::Add(hn::LoadU(d, low + i), hn::LoadU(d, high + i));
        hn::StoreU(hn::Mul(hn::Add(hn::LoadU(d, sum + i), hn::Mul(e, ends)), s), d, out + i);
    }
    for (; i < count; ++i)
        out[i] = (sum[i] + edge * (low[i] + high[i])) * scale;
}

void LumaRow(const float* HWY_RESTRICT in, size_t count, float* HWY_RESTRICT out)
{
    const hn::ScalableTag<float> d;
    const size_t lanes = hn::Lanes(d);
    const auto wr = hn::Set(d, 0.2126f), wg = hn::Set(d, 0.7152f), wb = hn::Set(d, 0.0722f);
    size_t i = 0;
    for (; i + lanes <= count; i += lanes) {
        hn::Vec<decltype(d)> r, g, b, a;
        hn::LoadInterleaved4(d, in + 4 * i, r, g, b, a);
        hn::StoreU(hn::Add(hn::Add(hn::Mul(wr, r), hn::Mul(wg, g)), hn::Mul(wb, b)), d, out + i);
    }
    for (; i < count; ++i) {
        const float* p = in + 4 * i;
        out[i] = (0.2126f * p[0] + 0.7152f * p[1]) + 0.0722f * p[2];
    }
}

void ConvolveRow(const float* HWY_RESTRICT in, size_t count, const float* HWY_RESTRICT weights, size_t taps,
                 float* HWY_RESTRICT out)
{
    const hn::ScalableTag<float> d;
    const size_t lanes = hn::Lanes(d);
    size_t i = 0;
    for (; i + lanes <= count; i += lanes) {
        auto acc = hn::Mul(hn::Set(d, weights[0]), hn::LoadU(d, in + i));
        for (size_t k = 1; k < taps; ++k)
            acc = hn::Add(acc, hn::Mul(hn::Set(d, weights[k]), hn::LoadU(d, in + i + k)));
        hn::StoreU(acc, d, out + i);
    }
    for (; i < count; ++i) {
        float acc = weights[0] * in[i];
        for (size_t k = 1; k < taps; ++k)
            acc = acc + weights[k] * in[i + k];
        out[i] = acc;
    }
}

void ConvolveColumns(const float* const* HWY_RESTRICT rows, const float* HWY_RESTRICT weights, size_t taps,
                     size_t count, float* HWY_RESTRICT out)
{
    const hn::ScalableTag<float> d;
    const size_t lanes = hn::Lanes(d);
    size_t i = 0;
    for (; i + lanes <= count; i += lanes) {
        auto acc = hn::Mul(hn::Set(d, weights[0]), hn::LoadU(d, rows[0] + i));
        for (size_t k = 1; k < taps; ++k)
            acc = hn::Add(acc, hn::Mul(hn::Set(d, weights[k]), hn::LoadU(d, rows[k] + i)));
        hn::StoreU(acc, d, out + i);
    }
    for (; i < count; ++i) {
        float acc = weights[0] * rows[0][i];
        for (size_t k = 1; k < taps; ++k)
            acc = acc + weights[k] * rows[k][i];
        out[i] = acc;
    }
}

void SharpenRow(float* HWY_RESTRICT pixels, const float* HWY_RESTRICT blurred, size_t count, float sharpness)
{
    const hn::ScalableTag<float> d;
    const size_t lanes = hn::Lanes(d);
    const auto wr = hn::Set(d, 0.2126f), wg = hn::Set(d, 0.7152f), wb = hn::Set(d, 0.0722f);
    const auto s = hn::Set(d, sharpness);
    size_t i = 0;
    for (; i + lanes <= count; i += lanes) {
        hn::Vec<decltype(d)> r, g, b, a;
        hn::LoadInterleaved4(d, pixels + 4 * i, r, g, b, a);
        auto luma = hn::Add(hn::Add(hn::Mul(wr, r), hn::Mul(wg, g)), hn::Mul(wb, b));
        auto delta = hn::Mul(s, hn::Sub(luma, hn::LoadU(d, blurred + i)));
        hn::StoreInterleaved4(hn::Add(r, delta), hn::Add(g, delta), hn::Add(b, delta), a, d, pixels + 4 * i);
    }
    for (; i < count; ++i) {
        float* p = pixels + 4 * i;
        float luma = (0.2126f * p[0] + 0.7152f * p[1]) + 0.0722f * p[2];
        float delta = sharpness * (luma - blurred[i]);
        p[0] = p[0] + delta;
        p[1] = p[1] + delta;
        p[2] = p[2] + delta;
    }
}

} // namespace HWY_NAMESPACE
} // namespace zym_coreimage
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace zym_coreimage {
HWY_EXPORT(ColorControlsRow);
HWY_EXPORT(AddRow);
HWY_EXPORT(SlideRow);
HWY_EXPORT(BoxFinishRow);
HWY_EXPORT(LumaRow);
HWY_EXPORT(ConvolveRow);
HWY_EXPORT(ConvolveColumns);
HWY_EXPORT(SharpenRow);

namespace {
typedef float Pixel4 __attribute__((vector_size(16)));

inline Pixel4 loadPixel(const float* p)
{
    Pixel4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
} // namespace
} // namespace zym_coreimage

namespace zym_coreimage {
namespace {
// Four RGBA pixels: pixel j in lanes 4j ... 4j + 3.
typedef float Pixels4 __attribute__((vector_size(64)));

// Always inlined: a 64-byte vector is passed in other registers by code built for another
// instruction set, so no call may carry one between them.
__attribute__((always_inline)) inline Pixels4 loadPixels(const float* p, int64_t valid)
{
    Pixels4 v = {};
    if (valid == 4)
        std::memcpy(&v, p, sizeof v);
    else
        std::memcpy(&v, p, size_t(valid) * 4 * sizeof(float));
    return v;
}

// One group of four pixels of a block: the four differences (entering minus leaving pixel) are
// summed into prefixes in two steps and added to the running sum, kept in all four pixel slots.
// Writes the pixels from `from` on (the ones before lie left of the output).
__attribute__((always_inline)) inline void boxGroup(const float* leaveAt, const float* enterAt, const float* rightAt,
                                                    int64_t valid, Pixels4& sum, float edge, float* out, int64_t from)
{
    const Pixels4 zero = {};
    const Pixels4 leave = loadPixels(leaveAt, valid);
    const Pixels4 d = loadPixels(enterAt, valid) - leave;
    const Pixels4 t = d + __builtin_shufflevector(zero, d, 0, 1, 2, 3, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27);
    const Pixels4 u = t + __builtin_shufflevector(zero, t, 0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23);
    const Pixels4 s = sum + u;
    sum = __builtin_shufflevector(s, s, 12, 13, 14, 15, 12, 13, 14, 15, 12, 13, 14, 15, 12, 13, 14, 15);
    const Pixels4 h = s + edge * (leave + loadPixels(rightAt, valid));
    if (from == 0 && valid == 4)
        std::memcpy(out, &h, sizeof h);
    else if (from < valid)
        std::memcpy(out + 4 * from, reinterpret_cast<const float*>(&h) + 4 * from,
                    size_t(valid - from) * 4 * sizeof(float));
}

// The running sums of a row's blocks, four pixels at a time (see boxGroup). The groups start at
// fixed places in each block, so every pixel gets the same arithmetic whatever the tile. Four
// blocks go side by side, so that their sums, each waiting on its last, overlap in time.
__attribute__((target_clones("avx512f", "avx2", "default"))) void boxSumRowGroups(
    const float* in, int64_t bx0, int64_t x0, int64_t x1, int64_t reach, float edge, int64_t block, float* out)
{
    // in + 4 * (x - first) is column x; out + 4 * (x - x0) is column x.
    const int64_t first = bx0 - reach;
    auto at = [&](int64_t x) { return in + 4 * (x - first); };
    constexpr int kSide = 4;
    // A block's first pixel: its sum taken afresh (16 bytes, so no wide vector crosses the call).
    auto startBlock = [&](int64_t start) {
        Pixel4 sum = {0, 0, 0, 0};
        for (int64_t k = -(reach - 1); k <= reach - 1; ++k)
            sum = sum + loadPixel(at(start + k));
        if (start >= x0) {
            Pixel4 v = sum + edge * (loadPixel(at(start - reach)) + loadPixel(at(start + reach)));
            std::memcpy(out + 4 * (start - x0), &v, sizeof v);
        }
        return sum;
    };
    // Written through a reference, not returned: clang refuses a wide vector returned from a lambda
    // in the clone built without AVX-512.
    auto spread = [](Pixels4& to, Pixel4 v) __attribute__((always_inline)) {
        to = __builtin_shufflevector(v, v, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3);
    };
    // Pixel g of the row is written only from x0 on; returns how many of its group lie before x0.
    auto skipped = [&](int64_t g) { return std::clamp<int64_t>(x0 - g, 0, 4); };
    auto outAt = [&](int64_t g) { return out + 4 * (g - x0); };
    int64_t start0 = bx0;
    for (; start0 + kSide * block <= x1; start0 += kSide * block) {
        const int64_t s0 = start0, s1 = start0 + block, s2 = start0 + 2 * block, s3 = start0 + 3 * block;
        Pixels4 sum0, sum1, sum2, sum3;
        spread(sum0, startBlock(s0));
        spread(sum1, startBlock(s1));
        spread(sum2, startBlock(s2));
        spread(sum3, startBlock(s3));
        for (int64_t offset = 1; offset < block; offset += 4) {
            const int64_t valid = std::min<int64_t>(4, block - offset);
            const int64_t g0 = s0 + offset, g1 = s1 + offset, g2 = s2 + offset, g3 = s3 + offset;
            boxGroup(at(g0 - reach), at(g0 + reach - 1), at(g0 + reach), valid, sum0, edge, outAt(g0), skipped(g0));
            boxGroup(at(g1 - reach), at(g1 + reach - 1), at(g1 + reach), valid, sum1, edge, outAt(g1), skipped(g1));
            boxGroup(at(g2 - reach), at(g2 + reach - 1), at(g2 + reach), valid, sum2, edge, outAt(g2), skipped(g2));
            boxGroup(at(g3 - reach), at(g3 + reach - 1), at(g3 + reach), valid, sum3, edge, outAt(g3), skipped(g3));
        }
    }
    for (int64_t start = start0; start < x1; start += block) {
        const int64_t end = std::min(start + block, x1);
        Pixels4 sum;
        spread(sum, startBlock(start));
        for (int64_t g = start + 1; g < end; g += 4) {
            const int64_t valid = std::min<int64_t>(4, end - g);
            boxGroup(at(g - reach), at(g + reach - 1), at(g + reach), valid, sum, edge, outAt(g), skipped(g));
        }
    }
}
} // namespace
} // namespace zym_coreimage

void CIPixelOps::boxSumRow(const float* in, int64_t bx0, int64_t x0, int64_t x1, int64_t reach, float edge,
                           int64_t block, float* out)
{
    zym_coreimage::boxSumRowGroups(in, bx0, x0, x1, reach, edge, block, out);
}

namespace {

bool tableRowScalar(const uint32_t* in, size_t count, uint32_t* out, const CIByteTables& t)
{
    uint32_t all = 0xFFFFFFFFu;
    const uint32_t alpha = uint32_t(t.alpha) << 24;
    const int s0 = 8 * t.source[0], s1 = 8 * t.source[1], s2 = 8 * t.source[2];
    for (size_t i = 0; i < count; ++i) {
        const uint32_t w = in[i];
        all &= w;
        out[i] = alpha | (uint32_t(t.table[2][(w >> s2) & 0xFF]) << 16) | (uint32_t(t.table[1][(w >> s1) & 0xFF]) << 8)
            | t.table[0][(w >> s0) & 0xFF];
    }
    return (all >> 24) == 0xFF;
}

#if defined(__x86_64__) && defined(__GNUC__)
// GCC's own permute intrinsics start from an undefined vector, which it then warns about.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
// 64 bytes at a time with the processor's byte permutes over two 128-byte halves of each table.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) bool tableRowVbmi(const uint32_t* in, size_t count,
                                                                            uint32_t* out, const CIByteTables& t)
{
    __m512i lo[3], hi[3], lo2[3], hi2[3], pick[3];
    for (int k = 0; k < 3; ++k) {
        lo[k] = _mm512_load_si512(t.table[k]);
        hi[k] = _mm512_load_si512(t.table[k] + 64);
        lo2[k] = _mm512_load_si512(t.table[k] + 128);
        hi2[k] = _mm512_load_si512(t.table[k] + 192);
        // Splats the source byte of each word to all four of its bytes.
        pick[k] = _mm512_load_si512(t.pick[k]);
    }
    const __m512i alpha = _mm512_set1_epi32(int(uint32_t(t.alpha) << 24));
    const __mmask64 blue = 0x1111111111111111ull, green = blue << 1, red = blue << 2;
    __m512i all = _mm512_set1_epi32(-1);
    size_t i = 0;
    auto lookup = [&](__m512i v) __attribute__((target("avx512f,avx512bw,avx512vbmi"))) {
        __m512i result = alpha;
        const __mmask64 masks[3] = {blue, green, red};
        for (int k = 0; k < 3; ++k) {
            const __m512i index = _mm512_permutexvar_epi8(pick[k], v);
            const __m512i low = _mm512_permutex2var_epi8(lo[k], index, hi[k]);
            const __m512i high = _mm512_permutex2var_epi8(lo2[k], index, hi2[k]);
            const __m512i value = _mm512_mask_blend_epi8(_mm512_movepi8_mask(index), low, high);
            result = _mm512_mask_blend_epi8(masks[k], result, value);
        }
        return result;
    };
    for (; i + 16 <= count; i += 16) {
        const __m512i v = _mm512_loadu_si512(in + i);
        all = _mm512_and_si512(all, v);
        _mm512_storeu_si512(out + i, lookup(v));
    }
    if (i < count) {
        const __mmask16 rest = __mmask16((1u << (count - i)) - 1);
        const __m512i v = _mm512_mask_loadu_epi32(_mm512_set1_epi32(-1), rest, in + i);
        all = _mm512_and_si512(all, v);
        _mm512_mask_storeu_epi32(out + i, rest, lookup(v));
    }
    return _mm512_cmplt_epu32_mask(all, _mm512_set1_epi32(int(0xFF000000u))) == 0;
}
#endif

} // namespace

bool CIPixelOps::tableRow(const uint32_t* in, size_t count, uint32_t* out, const CIByteTables& tables)
{
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool vbmi = __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512bw");
    if (vbmi)
        return tableRowVbmi(in, count, out, tables);
#endif
    return tableRowScalar(in, count, out, tables);
}

void CIPixelOps::addRow(float* sum, const float* row, size_t count)
{
    HWY_DYNAMIC_DISPATCH(zym_coreimage::AddRow)(sum, row, count);
}

void CIPixelOps::slideRow(float* sum, const float* enter, const float* leave, size_t count)
{
    HWY_DYNAMIC_DISPATCH(zym_coreimage::SlideRow)(sum, enter, leave, count);
}

void CIPixelOps::boxFinishRow(const float* sum, const float* low, const float* high, float edge, float scale,
                              size_t count, float* out)
{
    HWY_DYNAMIC_DISPATCH(zym_coreimage::BoxFinishRow)(sum, low, high, edge, scale, count, out);
}

void CIPixelOps::lumaRow(const float* in, size_t count, float* out)
{
    HWY_DYNAMIC_DISPATCH(zym_coreimage::LumaRow)(in, count, out);
}

void CIPixelOps::convolveRow(const float* in, size_t count, const float* weights, size_t taps, float* out)
{
    HWY_DYNAMIC_DISPATCH(zym_coreimage::ConvolveRow)(in, count, weights, taps, out);
}

void CIPixelOps::convolveColumns(const float* const* rows, const float* weights, size_t taps, size_t count, float* out)
{
    HWY_DYNAMIC_DISPATCH(zym_coreimage::ConvolveColumns)(rows, weights, taps, count, out);
}

void CIPixelOps::sharpenRow(float* pixels, const float* blurred, size_t count, float sharpness)
{
    HWY_DYNAMIC_DISPATCH(zym_coreimage::SharpenRow)(pixels, blurred, count, sharpness);
}

void CIPixelOps::colorControlsRow(const float* in, size_t count, float* out, const CIColorControlsParams& params)
{
    HWY_DYNAMIC_DISPATCH(zym_coreimage::ColorControlsRow)(in, count, out, params);
}
#endif
