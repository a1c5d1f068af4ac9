/*
 * Builds synthetic RGB pictures from deterministic noise, so the same width and height always give
 * the same bytes. The hash turns a point and a seed into pseudo-random bits. ValueNoise smooths
 * those bits over a grid, Fractal sums several grid sizes, and grain gives per-pixel noise.
 * makeLandscape and makeGrainy combine these into row-major pictures, 3 bytes per pixel with no
 * row padding.
 */
#include "BenchPictures.h"

#include <algorithm>
#include <cmath>

namespace {

// Unsigned multiply and xor-shift rounds wrap modulo 2^32, so any coordinate and seed give
// well-spread bits, and equal inputs give equal outputs.
uint32_t hash(uint32_t x, uint32_t y, uint32_t seed)
{
    uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    h *= 0x297a2d39u;
    h ^= h >> 15;
    return h;
}

// Value noise on a grid of `cell` pixels, in [-1, 1], smoothly interpolated.
struct ValueNoise {
    int cell;
    uint32_t seed;
    float at(int x, int y) const
    {
        // x and y must not be negative, since % would then give a negative fraction.
        const int gx = x / cell, gy = y / cell;
        float fx = float(x % cell) / float(cell), fy = float(y % cell) / float(cell);
        // Smoothstep, 3t² − 2t³, flattens the slope at cell edges so no creases show; for example,
        // 0.25 becomes 0.15625 and 0.5 stays 0.5.
        fx = fx * fx * (3 - 2 * fx);
        fy = fy * fy * (3 - 2 * fy);
        // The top 24 bits divided by 2^23 fall in [0, 2), so each corner value lies in [-1, 1).
        auto v = [&](int i, int j) { return float(hash(uint32_t(gx + i), uint32_t(gy + j), seed) >> 8) / 8388608.0f - 1; };
        const float top = v(0, 0) + (v(1, 0) - v(0, 0)) * fx;
        const float bottom = v(0, 1) + (v(1, 1) - v(0, 1)) * fx;
        return top + (bottom - top) * fy;
    }
};

// Octaves from `largest` down to 2 pixels, amplitudes falling as the cell shrinks (`falloff` 1
// is the 1/f spectrum of natural scenes), scaled so the sum stays near [-1, 1].
struct Fractal {
    std::vector<ValueNoise> octaves;
    std::vector<float> weights;
    // With largest 512 and falloff 1, the cells are 512, 256 and so on down to 2, which is 9
    // octaves weighted 1, 1/2, … 1/256, each with its own seed; dividing by total * 0.5 makes the
    // weights sum to 2.
    Fractal(int largest, float falloff, uint32_t seed)
    {
        float total = 0;
        for (int cell = largest; cell >= 2; cell /= 2) {
            octaves.push_back({cell, seed++});
            weights.push_back(std::pow(float(cell) / float(largest), falloff));
            total += weights.back();
        }
        for (float& w : weights)
            w /= total * 0.5f;
    }
    float at(int x, int y) const
    {
        float sum = 0;
        for (size_t i = 0; i < octaves.size(); ++i)
            sum += octaves[i].at(x, y) * weights[i];
        return sum;
    }
};

// Roughly normal noise of standard deviation 1 from four uniform draws.
float grain(int x, int y, uint32_t seed)
{
    float sum = 0;
    for (uint32_t k = 0; k < 4; ++k)
        sum += float(hash(uint32_t(x), uint32_t(y), seed + k) >> 8) / 16777216.0f;
    return (sum - 2) * 1.732f;
}

// Rounds to the nearest integer and then clamps, so out-of-range channel sums saturate at 0 or
// 255.
uint8_t clampByte(float v) { return uint8_t(std::clamp(std::lround(v), 0l, 255l)); }

} // namespace

RGBPicture makeLandscape(int width, int height)
{
    RGBPicture p{width, height, std::vector<uint8_t>(size_t(width) * size_t(height) * 3)};
    const Fractal clouds(512, 1.2f, 100), ridge(1024, 1.0f, 200), ground(256, 0.8f, 300), tint(512, 1.0f, 400);
    const float horizon = float(height) * 0.42f;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = &p.rgb[size_t(y) * size_t(width) * 3];
        for (int x = 0; x < width; ++x) {
            // Sampling the ridge at row 0 makes the skyline depend on x alone; it lies near 42% of
            // the height, moved by up to 8% of the height times the ridge value.
            const float ridgeY = horizon + float(height) * 0.08f * ridge.at(x, 0);
            float r, g, b;
            if (float(y) < ridgeY) {
                // Sky: deep blue above, pale at the horizon, with soft clouds.
                const float t = float(y) / horizon;
                const float c = std::max(0.0f, clouds.at(x, y) + 0.1f);
                r = 60 + 110 * t + 160 * c;
                g = 110 + 90 * t + 130 * c;
                b = 200 + 40 * t + 40 * c;
            } else {
                // Ground: greens and browns, darker and more detailed towards the viewer.
                const float depth = (float(y) - ridgeY) / (float(height) - ridgeY);
                const float detail = ground.at(x, y) * (0.4f + 0.8f * depth);
                const float hue = tint.at(x, y);
                r = 70 + 40 * hue + 70 * detail;
                g = 100 + 20 * hue + 80 * detail - 30 * depth;
                b = 40 + 10 * hue + 40 * detail;
            }
            // Buildings: flat walls with hard edges and windows.
            const int block = x / 400;
            if (block % 3 == 1 && float(y) > ridgeY - float(height) * 0.1f - float(block * 37 % 200) && y < height * 7 / 10) {
                // The windows are 24 pixels wide every 72 pixels and 32 pixels tall every 96
                // pixels.
                const bool window = (x / 24) % 3 == 1 && (y / 32) % 3 == 1;
                r = window ? 230.f : 150.f + float(block * 13 % 60);
                g = window ? 220.f : 140.f + float(block * 7 % 50);
                b = window ? 170.f : 130.f;
            }
            // Grain: mostly in brightness, a little in colour.
            const float n = 1.6f * grain(x, y, 7);
            row[x * 3] = clampByte(r + n + 0.6f * grain(x, y, 11));
            row[x * 3 + 1] = clampByte(g + n);
            row[x * 3 + 2] = clampByte(b + n + 0.6f * grain(x, y, 13));
        }
    }
    return p;
}

RGBPicture makeGrainy(int width, int height)
{
    RGBPicture p{width, height, std::vector<uint8_t>(size_t(width) * size_t(height) * 3)};
    const Fractal light(1024, 1.0f, 500);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = &p.rgb[size_t(y) * size_t(width) * 3];
        for (int x = 0; x < width; ++x) {
            // One fractal sets the brightness; slow sine and cosine waves and a diagonal ramp of
            // up to 40 add colour, and each channel gets its own grain of deviation 7 from seeds
            // 21 to 23.
            const float l = 80 + 50 * light.at(x, y);
            row[x * 3] = clampByte(l + 30 * std::sin(float(x) * 0.003f) + 7 * grain(x, y, 21));
            row[x * 3 + 1] = clampByte(l * 0.9f + 20 * std::cos(float(y) * 0.004f) + 7 * grain(x, y, 22));
            row[x * 3 + 2] = clampByte(l * 0.8f + float(x + y) * 40 / float(width + height) + 7 * grain(x, y, 23));
        }
    }
    return p;
}
