#pragma once
// The crop screen's pixel work: quarter turns, the cut at full resolution (with the circular
// mask), and the smaller copies it shows while the user zooms. Pixels are moved, never redrawn:
// a turn or a cut copies whole pixels, and only the screen copies are resampled.

#include "coregraphics/CGGeometry.h"
#include "coregraphics/CGImage.h"

#include <array>
#include <cstddef>
#include <vector>

// `image` turned `quarterTurns` quarters counter-clockwise (any integer; 0 gives `image` itself).
// Null when the memory cannot be had.
CGImageRef CropTurnedImage(const CGImageRef& image, int quarterTurns);

// The part `rect` of `upright` turned `quarterTurns` quarters counter-clockwise: `rect` is in whole
// pixels of the turned picture, within it. With `circular` the part is square and everything
// outside the circle inscribed in it becomes transparent, its rim smoothed over one pixel. A cut
// of the whole picture, unturned and not circular, is `upright` itself (pictures are immutable).
// Null for a rectangle off the picture or when the memory cannot be had.
CGImageRef CropCutImage(const CGImageRef& upright, CGRect rect, int quarterTurns, bool circular);

// The part (x, y, side x side) of `image` with the circle inscribed in it kept and the rest
// transparent. Null when the square leaves the image or the memory cannot be had.
CGImageRef CropCircleImage(const CGImageRef& image, size_t x, size_t y, size_t side);

// A picture and its halvings, each turned as asked, made the first time they are wanted.
class CropImagePyramid {
public:
    explicit CropImagePyramid(CGImageRef upright);

    // The picture itself; null without one.
    CGImageRef image() const { return m_sizes.empty() ? nullptr : m_levels[0].front(); }
    // The smallest copy, turned `quarterTurns` counter-clockwise, that is at least `pixelsWide` x
    // `pixelsHigh` (the sides of the turned picture), or the picture itself (turned) when even that
    // is smaller. Null without a picture or memory.
    CGImageRef levelFor(int quarterTurns, CGFloat pixelsWide, CGFloat pixelsHigh);
    size_t levelCount() const { return m_levels[0].size(); }

private:
    CGImageRef level(int quarterTurns, size_t index);

    // Level i of turn t, or null until made; level 0 of turn 0 is the picture. Sizes are unturned.
    std::array<std::vector<CGImageRef>, 4> m_levels;
    std::vector<CGSize> m_sizes;
};
