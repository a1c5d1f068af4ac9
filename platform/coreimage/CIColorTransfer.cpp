// The row loops are compiled once per instruction set (Highway re-includes this file for each);
// the tables and the scalar reference only once.
#ifndef ZYM_COLOR_TRANSFER_SHARED
#define ZYM_COLOR_TRANSFER_SHARED

#include "coreimage/CIColorTransfer.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace zym_transfer {

// Encoding a straight linear value looks up a coarse cell, then steps over the few sRGB byte
// boundaries (thresholds) above the cell's start. The cells are finer than the closest two
// thresholds (about 3e-4 apart near black), so one or two steps at most.
constexpr int kEncodeCells = 16384;

struct Tables {
    std::array<float, 256> device{};     // byte / 255
    std::vector<float> linear;           // [alpha * 256 + premultiplied byte]
    std::array<float, 256> threshold{};  // linear value where byte b turns into b + 1; [255] = infinity
    std::array<int32_t, kEncodeCells + 1> cellStart{};

    Tables()
    {
        for (int i = 0; i < 256; ++i)
            device[i] = float(double(i) / 255.0);
        linear.resize(256 * 256);
        for (int a = 0; a < 256; ++a) {
            for (int p = 0; p < 256; ++p) {
                double straight = a == 0 ? 0.0 : double(p < a ? p : a) / double(a);
                linear[a * 256 + p] = float(CIColorTransfer::srgbToLinear(straight) * double(a) / 255.0);
            }
        }
        for (int b = 0; b < 255; ++b)
            threshold[b] = float(CIColorTransfer::srgbToLinear((double(b) + 0.5) / 255.0));
        threshold[255] = std::numeric_limits<float>::infinity();
        // A conservative start: the count of thresholds below the previous cell's start, so the
        // stepping in encodeStraight only ever moves up.
        int b = 0;
        for (int i = 0; i <= kEncodeCells; ++i) {
            float lower = float(double(i > 0 ? i - 1 : 0) / kEncodeCells);
            while (b < 255 && threshold[b] <= lower)
                ++b;
            cellStart[i] = b;
        }
    }
};

inline const Tables& tables()
{
    static const Tables t;
    return t;
}

inline float clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; } // NaN -> 0

inline uint32_t roundByte(float v) { return uint32_t(v * 255.0f + 0.5f); }

// One float pixel into its word; the reference every vector path agrees with.
inline uint32_t encodePixel(const Tables& t, const float* p, bool linear)
{
    float a = clamp01(p[3]);
    uint32_t A = roundByte(a);
    if (A == 0)
        return 0;
    uint32_t c[3];
    if (!linear) {
        for (int k = 0; k < 3; ++k)
            c[k] = roundByte(p[k] > 0.0f ? (p[k] < a ? p[k] : a) : 0.0f);
    } else if (A == 255) {
        for (int k = 0; k < 3; ++k) {
            // Straight linear value in 0...1 -> sRGB byte, rounded to nearest.
            float s = clamp01(p[k] / a);
            uint32_t b = uint32_t(t.cellStart[size_t(s * float(kEncodeCells))]);
            while (s >= t.threshold[b])
                ++b;
            c[k] = b;
        }
    } else {
        // Translucent pixels are rare in photographs; the exact double path is fine here.
        for (int k = 0; k < 3; ++k) {
            double s = clamp01(p[k] / a);
            double v = CIColorTransfer::linearToSrgb(s) * double(A) + 0.5;
            uint32_t b = uint32_t(v);
            c[k] = b < A ? b : A;
        }
    }
    return (A << 24) | (c[0] << 16) | (c[1] << 8) | c[2];
}

} // namespace zym_transfer

#endif // ZYM_COLOR_TRANSFER_SHARED

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "coreimage/CIColorTransfer.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace zym_transfer {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// A whole vector of pixels at a time; the tail through a padded copy with the same arithmetic.
template<class Body>
HWY_INLINE void forEachWordVector(size_t count, const Body& body)
{
    const hn::ScalableTag<uint32_t> du;
    const size_t lanes = hn::Lanes(du);
    size_t i = 0;
    for (; i + lanes <= count; i += lanes)
        body(i, lanes);
    if (i < count)
        body(i, count - i);
}

void DecodeRow(const uint32_t* HWY_RESTRICT in, size_t count, float* HWY_RESTRICT out, bool linear)
{
    const hn::ScalableTag<uint32_t> du;
    const hn::ScalableTag<int32_t> di;
    const hn::ScalableTag<float> df;
    const size_t lanes = hn::Lanes(du);
    const Tables& t = tables();
    const auto mask = hn::Set(du, 0xFFu);
    const auto denominator = hn::Set(df, 255.0f);
    // byte / 255 in single precision is the table's value for every byte. Where the processor
    // fuses multiply-add, a product with the reciprocal and one correction step give exactly that
    // quotient for all 256 bytes (checked by the tests) at a fraction of a division's cost.
    [[maybe_unused]] const auto reciprocal = hn::Set(df, 1.0f / 255.0f);
    auto unit = [&](auto bytes) {
        const auto v = hn::ConvertTo(df, hn::BitCast(di, bytes));
#if HWY_NATIVE_FMA
        const auto q = hn::Mul(v, reciprocal);
        return hn::MulAdd(hn::NegMulAdd(q, denominator, v), reciprocal, q);
#else
        return hn::Div(v, denominator);
#endif
    };
    HWY_ALIGN uint32_t words[HWY_MAX_BYTES / sizeof(uint32_t)] = {};
    HWY_ALIGN float pixels[4 * HWY_MAX_BYTES / sizeof(float)];
    forEachWordVector(count, [&](size_t i, size_t n) {
        hn::Vec<decltype(du)> w;
        if (n == lanes) {
            w = hn::LoadU(du, in + i);
        } else {
            std::memcpy(words, in + i, n * sizeof(uint32_t));
            w = hn::Load(du, words);
        }
        const auto a = hn::ShiftRight<24>(w);
        const auto r = hn::And(hn::ShiftRight<16>(w), mask);
        const auto g = hn::And(hn::ShiftRight<8>(w), mask);
        const auto b = hn::And(w, mask);
        const auto af = unit(a);
        hn::Vec<decltype(df)> rf, gf, bf;
        if (linear) {
            const auto row = hn::ShiftLeft<8>(a);
            rf = hn::GatherIndex(df, t.linear.data(), hn::BitCast(di, hn::Or(row, r)));
            gf = hn::GatherIndex(df, t.linear.data(), hn::BitCast(di, hn::Or(row, g)));
            bf = hn::GatherIndex(df, t.linear.data(), hn::BitCast(di, hn::Or(row, b)));
        } else {
            rf = unit(r);
            gf = unit(g);
            bf = unit(b);
        }
        if (n == lanes) {
            hn::StoreInterleaved4(rf, gf, bf, af, df, out + 4 * i);
        } else {
            hn::StoreInterleaved4(rf, gf, bf, af, df, pixels);
            std::memcpy(out + 4 * i, pixels, n * 4 * sizeof(float));
        }
    });
}

void EncodeRow(const float* HWY_RESTRICT in, size_t count, uint32_t* HWY_RESTRICT out, bool linear)
{
    const hn::ScalableTag<uint32_t> du;
    const hn::ScalableTag<int32_t> di;
    const hn::ScalableTag<float> df;
    const size_t lanes = hn::Lanes(du);
    const Tables& t = tables();
    const auto zero = hn::Zero(df), one = hn::Set(df, 1.0f), scale = hn::Set(df, 255.0f), half = hn::Set(df, 0.5f);
    const auto cells = hn::Set(df, float(kEncodeCells));
    const auto opaque = hn::Set(di, 255);
    HWY_ALIGN float pixels[4 * HWY_MAX_BYTES / sizeof(float)] = {};
    HWY_ALIGN uint32_t words[HWY_MAX_BYTES / sizeof(uint32_t)];
    auto clamp01 = [&](auto v) { return hn::IfThenElseZero(hn::Gt(v, zero), hn::Min(v, one)); };
    auto toByte = [&](auto v) { return hn::ConvertTo(di, hn::Add(hn::Mul(v, scale), half)); };
    forEachWordVector(count, [&](size_t i, size_t n) {
        const float* src = in + 4 * i;
        if (n < lanes) {
            std::memcpy(pixels, src, n * 4 * sizeof(float));
            src = pixels;
        }
        hn::Vec<decltype(df)> r, g, b, a;
        hn::LoadInterleaved4(df, src, r, g, b, a);
        a = clamp01(a);
        const auto A = toByte(a);
        hn::Vec<decltype(di)> R, G, B;
        bool translucent = false;
        if (!linear) {
            auto colour = [&](auto c) { return toByte(hn::IfThenElseZero(hn::Gt(c, zero), hn::Min(c, a))); };
            R = colour(r);
            G = colour(g);
            B = colour(b);
        } else {
            auto straight = [&](auto c) {
                const auto s = clamp01(hn::Div(c, a));
                auto byte = hn::GatherIndex(di, t.cellStart.data(), hn::ConvertTo(di, hn::Mul(s, cells)));
                for (;;) {
                    const auto step = hn::Ge(s, hn::GatherIndex(df, t.threshold.data(), byte));
                    if (hn::AllFalse(df, step))
                        return byte;
                    byte = hn::Add(byte, hn::IfThenElseZero(hn::RebindMask(di, step), hn::Set(di, 1)));
                }
            };
            R = straight(r);
            G = straight(g);
            B = straight(b);
            translucent = !hn::AllTrue(di, hn::Or(hn::Eq(A, opaque), hn::Eq(A, hn::Zero(di))));
        }
        auto word = hn::Or(hn::Or(hn::ShiftLeft<24>(A), hn::ShiftLeft<16>(R)), hn::Or(hn::ShiftLeft<8>(G), B));
        // A transparent pixel is 0 whatever its colour.
        word = hn::IfThenZeroElse(hn::Eq(A, hn::Zero(di)), word);
        // Whole vectors go straight to the output; only the tail goes through a copy.
        uint32_t* dst = n == lanes ? out + i : words;
        hn::StoreU(hn::BitCast(du, word), du, dst);
        if (translucent)
            for (size_t k = 0; k < n; ++k)
                if ((dst[k] >> 24) != 255 && (dst[k] >> 24) != 0)
                    dst[k] = encodePixel(t, src + 4 * k, true);
        if (dst == words)
            std::memcpy(out + i, words, n * sizeof(uint32_t));
    });
}

} // namespace HWY_NAMESPACE
} // namespace zym_transfer
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace zym_transfer {
HWY_EXPORT(DecodeRow);
HWY_EXPORT(EncodeRow);
} // namespace zym_transfer

const float* CIColorTransfer::deviceTable() { return zym_transfer::tables().device.data(); }
const float* CIColorTransfer::linearTable() { return zym_transfer::tables().linear.data(); }

double CIColorTransfer::srgbToLinear(double v)
{
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double CIColorTransfer::linearToSrgb(double v)
{
    return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

void CIColorTransfer::decodeRow(const uint32_t* in, size_t count, float* out, bool linear)
{
    HWY_DYNAMIC_DISPATCH(zym_transfer::DecodeRow)(in, count, out, linear);
}

void CIColorTransfer::encodeRow(const float* in, size_t count, uint32_t* out, bool linear)
{
    HWY_DYNAMIC_DISPATCH(zym_transfer::EncodeRow)(in, count, out, linear);
}

uint32_t CIColorTransfer::encodePixelReference(const float* pixel, bool linear)
{
    return zym_transfer::encodePixel(zym_transfer::tables(), pixel, linear);
}
#endif
