#include "coreimage/CIColorTransfer.h"

#include <array>
#include <cmath>
#include <vector>

namespace {

// Encoding a straight linear value looks up a coarse cell, then steps over the few sRGB byte
// boundaries (thresholds) above the cell's start. The cells are finer than the closest two
// thresholds (about 3e-4 apart near black), so one or two steps at most.
constexpr int kEncodeCells = 16384;

struct Tables {
    std::array<float, 256> device{};          // byte / 255
    std::vector<float> linear;                // [alpha * 256 + premultiplied byte]
    std::array<float, 255> threshold{};       // linear value where byte b turns into b + 1
    std::array<uint8_t, kEncodeCells + 1> cellStart{};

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
        // A conservative start: the count of thresholds below the previous cell's start, so the
        // stepping in encodeStraight only ever moves up.
        int b = 0;
        for (int i = 0; i <= kEncodeCells; ++i) {
            float lower = float(double(i > 0 ? i - 1 : 0) / kEncodeCells);
            while (b < 255 && threshold[b] <= lower)
                ++b;
            cellStart[i] = uint8_t(b);
        }
    }
};

const Tables& tables()
{
    static const Tables t;
    return t;
}

inline float clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; } // NaN -> 0

// Straight linear value in 0...1 -> sRGB byte, rounded to nearest.
inline uint32_t encodeStraight(const Tables& t, float s)
{
    int cell = int(s * float(kEncodeCells));
    uint32_t b = t.cellStart[cell > kEncodeCells ? kEncodeCells : cell];
    while (b < 255 && s >= t.threshold[b])
        ++b;
    return b;
}

inline uint32_t roundByte(float v) { return uint32_t(v * 255.0f + 0.5f); }

} // namespace

const float* CIColorTransfer::deviceTable() { return tables().device.data(); }
const float* CIColorTransfer::linearTable() { return tables().linear.data(); }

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
    const Tables& t = tables();
    if (!linear) {
        for (size_t i = 0; i < count; ++i) {
            uint32_t v = in[i];
            out[4 * i + 0] = t.device[(v >> 16) & 0xFF];
            out[4 * i + 1] = t.device[(v >> 8) & 0xFF];
            out[4 * i + 2] = t.device[v & 0xFF];
            out[4 * i + 3] = t.device[v >> 24];
        }
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        uint32_t v = in[i];
        const float* byAlpha = t.linear.data() + (v >> 24) * 256;
        out[4 * i + 0] = byAlpha[(v >> 16) & 0xFF];
        out[4 * i + 1] = byAlpha[(v >> 8) & 0xFF];
        out[4 * i + 2] = byAlpha[v & 0xFF];
        out[4 * i + 3] = t.device[v >> 24];
    }
}

void CIColorTransfer::encodeRow(const float* in, size_t count, uint32_t* out, bool linear)
{
    const Tables& t = tables();
    for (size_t i = 0; i < count; ++i) {
        const float* p = in + 4 * i;
        float a = clamp01(p[3]);
        uint32_t A = roundByte(a);
        if (A == 0) {
            out[i] = 0;
            continue;
        }
        uint32_t c[3];
        if (!linear) {
            for (int k = 0; k < 3; ++k) {
                float v = p[k] > 0.0f ? (p[k] < a ? p[k] : a) : 0.0f;
                c[k] = roundByte(v);
            }
        } else if (A == 255) {
            for (int k = 0; k < 3; ++k)
                c[k] = encodeStraight(t, clamp01(p[k] / a));
        } else {
            // Translucent pixels are rare in photographs; the exact double path is fine here.
            for (int k = 0; k < 3; ++k) {
                double s = clamp01(p[k] / a);
                double v = linearToSrgb(s) * double(A) + 0.5;
                uint32_t b = uint32_t(v);
                c[k] = b < A ? b : A;
            }
        }
        out[i] = (A << 24) | (c[0] << 16) | (c[1] << 8) | c[2];
    }
}
