#pragma once
// Private to coregraphics: the two ways an image is drawn without Cairo's general resampler.
// Area averaging for a pure scale (and possibly a flip): each destination pixel gets the average
// of the source area it covers, which is what a good downscale needs and several times faster
// than Cairo's own box filter at photo sizes. And pixel moves for quarter turns and mirrors.

#include "coregraphics/CGImage.h"

#include <memory>

// Source pixel (u, v) lands at device (scaleX * u + offsetX, scaleY * v + offsetY). Writes the
// device pixels [x0, x0 + width) x [y0, y0 + height) as premultiplied native pixels into `out`
// (rows `stride` bytes apart); edges repeat the image's border pixels. Large jobs use several cores.
void CGImageResampleArea(const CGImage& image, double scaleX, double offsetX, double scaleY, double offsetY, long x0,
                         long y0, size_t width, size_t height, uint8_t* out, size_t stride);

// For a transform that maps pixels onto pixels (entries 0 or +-1, whole-number offsets): copies
// the source pixel under each device pixel of [x0, x0 + width) x [y0, y0 + height), all of which
// must lie on the image, into `out` (rows `stride` bytes apart). Large jobs use several cores.
void CGImageMovePixels(const CGImage& image, double a, double b, double c, double d, double tx, double ty, long x0,
                       long y0, size_t width, size_t height, uint8_t* out, size_t stride);

// How many times this thread has taken each of the two ways, for tests that a draw takes the one
// it should.
struct CGImageDrawTally {
    size_t moved = 0;
    size_t averaged = 0;
};
CGImageDrawTally CGImageDrawTallyOfThisThread();
