#pragma once
// Reading colours back from a window's pixels.

#include "coregraphics/CGImage.h"

#include <cstdlib>
#include <sstream>
#include <string>

struct RGB {
    int r, g, b;
};

// Whether the pixel at (x, y) is within `tolerance` of `c` in every channel; false off the picture.
inline bool isNear(const CGImageRef& image, int x, int y, RGB c, int tolerance = 12)
{
    if (!image || x < 0 || y < 0 || size_t(x) >= image->width() || size_t(y) >= image->height())
        return false;
    const auto p = image->pixelAt(size_t(x), size_t(y));
    return std::abs(p.r - c.r) <= tolerance && std::abs(p.g - c.g) <= tolerance && std::abs(p.b - c.b) <= tolerance;
}

// The pixel's colour and place, for a failure message.
inline std::string describe(const CGImageRef& image, int x, int y)
{
    if (!image || x < 0 || y < 0 || size_t(x) >= image->width() || size_t(y) >= image->height())
        return "no pixel";
    const auto p = image->pixelAt(size_t(x), size_t(y));
    std::ostringstream s;
    s << "(" << int(p.r) << ", " << int(p.g) << ", " << int(p.b) << ") at " << x << ", " << y;
    return s.str();
}
