#include "LookRecipes.h"

#include <algorithm>
#include <cmath>

namespace {

RGB grey(double level) { return {level, level, level}; }

// --- Colour looks ---

RGB vivid(RGB c)
{
    c = vibrance(c, 0.6);
    c = saturate(c, 1.12);
    return contrast(c, 0.28);
}

RGB golden(RGB c)
{
    c = whiteBalance(c, 0.9, 0.1);
    c = splitTone(c, hexColor(0xA0522D), 0.12, hexColor(0xFFC45A), 0.35);
    c = curves(c, ToneCurve{{0, 0.02}, {0.5, 0.55}, {1, 1}});
    return vibrance(c, 0.2);
}

RGB arctic(RGB c)
{
    c = whiteBalance(c, -0.7, -0.1);
    c = saturate(c, 0.8);
    c = splitTone(c, hexColor(0x1F4E79), 0.25, hexColor(0xBDE8FF), 0.3);
    return curves(c, ToneCurve{{0, 0.03}, {0.5, 0.55}, {1, 1}});
}

RGB tealOrange(RGB c)
{
    // Warm tones (skin, sunlight) gathered towards orange, cool ones towards teal.
    c = adjustHue(c, 30, 45, 0, 1.25);
    c = adjustHue(c, 120, 70, 55, 0.85);
    c = adjustHue(c, 220, 60, -30, 1.1);
    c = splitTone(c, hexColor(0x007C80), 0.45, hexColor(0xFF9A3C), 0.35);
    return contrast(c, 0.25);
}

RGB faded(RGB c)
{
    c = saturate(c, 0.78);
    c = curves(c, ToneCurve{{0, 0.13}, {0.3, 0.33}, {0.7, 0.72}, {1, 0.93}}, ToneCurve{{0, 0.15}, {0.5, 0.53}, {1, 0.94}},
               ToneCurve{{0, 0.14}, {0.5, 0.5}, {1, 0.88}});
    return splitTone(c, hexColor(0x3E7A6A), 0.18, hexColor(0xF2D6A2), 0.15);
}

RGB crossProcess(RGB c)
{
    // Slide film in negative chemistry: hard reds and greens, blues flattened, yellow highlights
    // over cyan-blue shadows.
    c = curves(c, ToneCurve{{0, 0}, {0.25, 0.18}, {0.75, 0.86}, {1, 1}}, ToneCurve{{0, 0}, {0.25, 0.2}, {0.75, 0.84}, {1, 1}},
               ToneCurve{{0, 0.22}, {0.5, 0.45}, {1, 0.7}});
    return saturate(c, 1.1);
}

RGB pastel(RGB c)
{
    c = exposure(c, 0.3);
    c = saturate(c, 0.6);
    c = fade(c, 0.16, 0.98);
    return splitTone(c, hexColor(0xB58BD6), 0.3, hexColor(0xFFC2D4), 0.3);
}

RGB vintage(RGB c)
{
    // An old print: yellowed paper, rose-brown shadows, little contrast and colour left.
    c = saturate(c, 0.55);
    c = curves(c, ToneCurve{{0, 0.2}, {0.5, 0.6}, {1, 0.97}}, ToneCurve{{0, 0.14}, {0.5, 0.54}, {1, 0.93}},
               ToneCurve{{0, 0.16}, {0.5, 0.42}, {1, 0.72}});
    return splitTone(c, hexColor(0xA0456E), 0.3, hexColor(0xF7E08A), 0.2);
}

RGB chrome(RGB c)
{
    // Saturated slide colours: deep blues, strong reds, dense shadows.
    c = adjustHue(c, 0, 40, 0, 1.3);
    c = adjustHue(c, 215, 50, 5, 1.35);
    c = saturate(c, 1.1);
    c = curves(c, ToneCurve{{0, 0}, {0.25, 0.19}, {0.6, 0.62}, {1, 1}});
    return whiteBalance(c, 0.15, 0);
}

RGB instant(RGB c)
{
    // Instant prints: deep cyan-blue shadows that never reach black, warm yellow highlights,
    // punchy mid-tones.
    c = contrast(c, 0.45);
    c = curves(c, ToneCurve{{0, 0.04}, {0.5, 0.5}, {1, 1}}, ToneCurve{{0, 0.1}, {0.5, 0.5}, {1, 0.96}},
               ToneCurve{{0, 0.22}, {0.5, 0.47}, {1, 0.78}});
    c = splitTone(c, hexColor(0x1F6FA0), 0.55, hexColor(0xFFD070), 0.3);
    return saturate(c, 1.05);
}

RGB bleachBypass(RGB c)
{
    // The silver left in: a monochrome layer over the colour, most of the colour gone.
    const double l = luma(c);
    auto overlay = [l](double v) { return l < 0.5 ? 2 * v * l : 1 - 2 * (1 - v) * (1 - l); };
    RGB layered{overlay(c.r), overlay(c.g), overlay(c.b)};
    c = mix(c, layered, 0.7);
    c = saturate(c, 0.45);
    return curves(c, ToneCurve{{0, 0}, {0.3, 0.25}, {0.7, 0.78}, {1, 0.98}});
}

RGB sunset(RGB c)
{
    c = whiteBalance(c, 0.5, 0.35);
    c = splitTone(c, hexColor(0x5B2A86), 0.5, hexColor(0xFF8C42), 0.45);
    c = saturate(c, 1.1);
    return contrast(c, 0.15);
}

RGB lomo(RGB c)
{
    // A toy camera's film: crushed blue-black shadows, acid yellow-green highlights.
    c = curves(c, ToneCurve{{0, 0}, {0.3, 0.16}, {0.7, 0.86}, {1, 1}}, ToneCurve{{0, 0}, {0.3, 0.2}, {0.7, 0.86}, {1, 1}},
               ToneCurve{{0, 0.08}, {0.3, 0.24}, {0.7, 0.6}, {1, 0.78}});
    c = splitTone(c, hexColor(0x102080), 0.35, hexColor(0xE0F040), 0.15);
    return saturate(c, 1.2);
}

RGB moody(RGB c)
{
    c = exposure(c, -0.35);
    c = saturate(c, 0.65);
    c = splitTone(c, hexColor(0x1E5B56), 0.45, hexColor(0xD9B38C), 0.15);
    return curves(c, ToneCurve{{0, 0.04}, {0.35, 0.28}, {0.8, 0.82}, {1, 0.95}});
}

RGB infrared(RGB c)
{
    // False-colour infrared film: reds turn yellow, foliage turns crimson and pink, skies deepen.
    c = adjustHue(c, 10, 40, 35, 1.1);
    c = adjustHue(c, 105, 75, -115, 1.2);
    c = adjustHue(c, 215, 50, 10, 1.2);
    return contrast(c, 0.2);
}

RGB summer(RGB c)
{
    c = exposure(c, 0.25);
    c = whiteBalance(c, 0.35, -0.1);
    c = adjustHue(c, 55, 40, -5, 1.35);
    c = adjustHue(c, 200, 50, 0, 1.25);
    return vibrance(c, 0.5);
}

RGB winter(RGB c)
{
    c = exposure(c, 0.2);
    c = whiteBalance(c, -0.7, 0.05);
    c = saturate(c, 0.55);
    c = splitTone(c, hexColor(0x30507A), 0.3, hexColor(0xE8F4FF), 0.2);
    return fade(c, 0.04, 1.0);
}

RGB autumn(RGB c)
{
    // Greens turned to gold and rust.
    c = adjustHue(c, 100, 65, -55, 1.1);
    c = adjustHue(c, 30, 40, -5, 1.2);
    c = whiteBalance(c, 0.45, 0);
    return contrast(c, 0.15);
}

RGB rose(RGB c)
{
    c = saturate(c, 0.8);
    c = whiteBalance(c, 0.2, 1.6);
    c = splitTone(c, hexColor(0xB03060), 0.45, hexColor(0xFFA8C0), 0.55);
    return fade(c, 0.06, 1.0);
}

RGB emerald(RGB c)
{
    // Film greens: green-cyan shadows and mids, cool clean highlights.
    c = curves(c, ToneCurve{{0, 0}, {0.5, 0.46}, {1, 0.98}}, ToneCurve{{0, 0.05}, {0.5, 0.56}, {1, 1}},
               ToneCurve{{0, 0.04}, {0.5, 0.5}, {1, 0.96}});
    c = adjustHue(c, 110, 60, 15, 1.2);
    c = splitTone(c, hexColor(0x0F6B4F), 0.35, hexColor(0xE0F5EC), 0.1);
    return contrast(c, 0.15);
}

RGB dusk(RGB c)
{
    c = exposure(c, -0.15);
    c = whiteBalance(c, -0.5, 1.0);
    c = splitTone(c, hexColor(0x3B1E78), 0.45, hexColor(0xF7A8C8), 0.3);
    return saturate(c, 0.95);
}

RGB retro(RGB c)
{
    // The seventies: burnt orange and chocolate browns, olive greens, teal where blue was.
    c = adjustHue(c, 130, 70, -40, 0.8);
    c = adjustHue(c, 215, 60, -35, 0.8);
    c = adjustHue(c, 20, 40, 8, 1.35);
    c = curves(c, ToneCurve{{0, 0.04}, {0.3, 0.28}, {0.7, 0.8}, {1, 1}}, ToneCurve{{0, 0.03}, {0.5, 0.47}, {1, 0.92}},
               ToneCurve{{0, 0.03}, {0.5, 0.32}, {1, 0.7}});
    return contrast(c, 0.2);
}

RGB twoStrip(RGB c)
{
    // Two-colour cinema: red-orange and blue-green are all the film could hold.
    const double cyan = 0.55 * c.g + 0.45 * c.b;
    RGB out{c.r, cyan, 0.15 * c.r + 0.85 * cyan};
    out = mix(c, out, 0.9);
    return contrast(saturate(out, 1.15), 0.15);
}

RGB tropical(RGB c)
{
    c = adjustHue(c, 170, 60, 5, 1.5);
    c = adjustHue(c, 100, 50, 15, 1.3);
    c = adjustHue(c, 20, 40, 5, 1.2);
    c = exposure(c, 0.1);
    c = splitTone(c, hexColor(0x008B8B), 0.2, hexColor(0xFFE08A), 0.25);
    return contrast(c, 0.1);
}

RGB airy(RGB c)
{
    c = exposure(c, 0.5);
    c = whiteBalance(c, -0.2, 0);
    c = saturate(c, 0.85);
    return curves(c, ToneCurve{{0, 0.08}, {0.5, 0.6}, {1, 1}});
}

RGB dramatic(RGB c)
{
    c = exposure(c, -0.2);
    c = saturate(c, 0.55);
    c = contrast(c, 0.85);
    return splitTone(c, hexColor(0x203A5A), 0.25, hexColor(0xF0E0C0), 0.1);
}

RGB redscale(RGB c)
{
    // Film exposed through its back: everything in reds, oranges and yellows.
    const double l = luma(c);
    RGB out{std::pow(clamp01(0.15 + 1.1 * l + 0.2 * c.r), 0.8), std::pow(clamp01(l * 0.9 + 0.05 * c.g), 1.25),
            std::pow(clamp01(l * 0.45), 1.6)};
    return mix(c, out, 0.85);
}

RGB portrait(RGB c)
{
    // Kind to skin: warm, soft contrast, greens and blues held back.
    c = adjustHue(c, 25, 35, 3, 0.9);
    c = adjustHue(c, 110, 60, 0, 0.7);
    c = adjustHue(c, 215, 50, 0, 0.8);
    c = whiteBalance(c, 0.3, 0.2);
    return curves(c, ToneCurve{{0, 0.04}, {0.3, 0.32}, {0.7, 0.74}, {1, 0.97}});
}

RGB midnight(RGB c)
{
    c = exposure(c, -0.6);
    c = saturate(c, 0.45);
    c = whiteBalance(c, -1.2, 0.1);
    c = splitTone(c, hexColor(0x0B1D51), 0.5, hexColor(0xA9C8FF), 0.25);
    return contrast(c, 0.2);
}

RGB bronze(RGB c)
{
    const double l = luma(c);
    RGB toned = gradientMap(l, {{0, hexColor(0x1C1008)}, {0.45, hexColor(0x8C5A2B)}, {0.8, hexColor(0xE0B070)}, {1, hexColor(0xFFF1D6)}});
    c = mix(c, toned, 0.6);
    return contrast(c, 0.2);
}

RGB spring(RGB c)
{
    // Fresh and light: mint greens, blossom pinks, lavender in the shadows.
    c = exposure(c, 0.35);
    c = adjustHue(c, 100, 60, 40, 0.8);
    c = adjustHue(c, 0, 40, -15, 1.1);
    c = splitTone(c, hexColor(0x9A7FD0), 0.35, hexColor(0xFFF0E0), 0.1);
    return curves(c, ToneCurve{{0, 0.1}, {0.5, 0.58}, {1, 1}});
}

// --- Black and white, and toned prints ---

RGB mono(RGB c)
{
    const double l = monoMix(c, 0.3, 0.59, 0.11);
    return contrast(grey(l), 0.15);
}

RGB noir(RGB c)
{
    const double l = monoMix(c, 0.25, 0.65, 0.1);
    const ToneCurve hard{{0, 0}, {0.2, 0.06}, {0.5, 0.5}, {0.8, 0.95}, {1, 1}};
    return grey(hard(l));
}

RGB redFilter(RGB c)
{
    // A red filter on the lens: skies and foliage go dark, skin and clouds bright.
    const double l = monoMix(c, 1.05, 0.15, -0.2);
    return contrast(grey(l), 0.25);
}

RGB softMono(RGB c)
{
    // High key on silver: light, low contrast, a cool sheen.
    const double l = monoMix(c, 0.3, 0.59, 0.11);
    const ToneCurve lifted{{0, 0.22}, {0.4, 0.62}, {1, 0.98}};
    const double v = lifted(l);
    return RGB{v - 0.015, v, v + 0.02};
}

RGB infraredMono(RGB c)
{
    // Infrared black and white: foliage glows white, blue skies turn black.
    const double l = monoMix(c, 0.45, 1.1, -0.55);
    return contrast(grey(l), 0.2);
}

RGB sepia(RGB c)
{
    const double l = monoMix(c, 0.3, 0.59, 0.11);
    return gradientMap(l, {{0, hexColor(0x2B1B10)}, {0.5, hexColor(0x9C7A56)}, {1, hexColor(0xF6EBD4)}});
}

RGB cyanotype(RGB c)
{
    const double l = monoMix(c, 0.3, 0.59, 0.11);
    return gradientMap(l, {{0, hexColor(0x0B1F4B)}, {0.45, hexColor(0x2F6FA8)}, {1, hexColor(0xE8F2F8)}});
}

RGB selenium(RGB c)
{
    // Selenium-toned silver: aubergine shadows, neutral highlights.
    const double l = monoMix(c, 0.3, 0.59, 0.11);
    RGB toned = gradientMap(l, {{0, hexColor(0x1A0E1C)}, {0.35, hexColor(0x5A4256)}, {0.7, hexColor(0xB3A8AC)}, {1, hexColor(0xF7F5F2)}});
    return contrast(toned, 0.2);
}

RGB duotone(RGB c)
{
    const double l = monoMix(c, 0.3, 0.59, 0.11);
    return gradientMap(l, {{0, hexColor(0x1B1464)}, {0.5, hexColor(0xC0306B)}, {1, hexColor(0xFFD6A5)}});
}

} // namespace

const std::vector<LookRecipe>& lookRecipes()
{
    static const std::vector<LookRecipe> all = {
        {"Vivid", vivid},          {"Golden", golden},       {"Arctic", arctic},      {"Mono", mono},
        {"Teal & Orange", tealOrange}, {"Faded", faded},     {"Sepia", sepia},        {"Cross Process", crossProcess},
        {"Pastel", pastel},        {"Noir", noir},           {"Vintage", vintage},    {"Chrome", chrome},
        {"Instant", instant},      {"Bleach", bleachBypass}, {"Cyanotype", cyanotype}, {"Sunset", sunset},
        {"Lomo", lomo},            {"Moody", moody},         {"Infrared", infrared},  {"Selenium", selenium},
        {"Summer", summer},        {"Winter", winter},       {"Autumn", autumn},      {"Rose", rose},
        {"Red Filter", redFilter}, {"Emerald", emerald},     {"Dusk", dusk},          {"Retro", retro},
        {"Two-Strip", twoStrip},   {"Soft Mono", softMono},  {"Tropical", tropical},  {"Airy", airy},
        {"Dramatic", dramatic},    {"Redscale", redscale},   {"Duotone", duotone},    {"Portrait", portrait},
        {"Midnight", midnight},    {"IR Mono", infraredMono}, {"Bronze", bronze},     {"Spring", spring},
    };
    return all;
}
