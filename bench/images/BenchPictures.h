#pragma once
// Photo-like test pictures, made the same on every run. Codecs and filters behave on them as on
// photographs: smooth areas, texture at every scale, hard edges and sensor grain.

#include <cstdint>
#include <vector>

struct RGBPicture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb; // rows of R, G, B
};

// A landscape in daylight: sky with clouds, hills, textured ground, a few buildings, fine grain.
RGBPicture makeLandscape(int width, int height);
// A dim, grainy scene: smooth gradients under strong per-pixel noise, as a high-ISO photo.
RGBPicture makeGrainy(int width, int height);
