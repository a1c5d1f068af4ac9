#include "coreimage/CIPixelOps.h"

#include <cstring>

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
    forEachPixel(in, count, out, [&](auto& r, auto& g, auto& b, auto& a) {
        const auto opaqueEnough = hn::Gt(a, zero);
        auto sr = hn::IfThenElseZero(opaqueEnough, hn::Div(r, a));
        auto sg = hn::IfThenElseZero(opaqueEnough, hn::Div(g, a));
        auto sb = hn::IfThenElseZero(opaqueEnough, hn::Div(b, a));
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

void CIPixelOps::boxSumRow(const float* in, int64_t bx0, int64_t x0, int64_t x1, int64_t reach, float edge,
                           int64_t block, float* out)
{
    using zym_coreimage::loadPixel;
    using zym_coreimage::Pixel4;
    // in[j] is column bx0 - reach + j.
    auto at = [&](int64_t x) { return loadPixel(in + 4 * (x - (bx0 - reach))); };
    Pixel4 sum = {0, 0, 0, 0};
    for (int64_t x = bx0; x < x1; ++x) {
        if ((x - bx0) % block == 0) {
            sum = Pixel4{0, 0, 0, 0};
            for (int64_t k = -(reach - 1); k <= reach - 1; ++k)
                sum = sum + at(x + k);
        } else {
            sum = sum + (at(x + reach - 1) - at(x - reach));
        }
        if (x >= x0) {
            Pixel4 v = sum + edge * (at(x - reach) + at(x + reach));
            std::memcpy(out + 4 * (x - x0), &v, sizeof v);
        }
    }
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
