#pragma once
// A device RGB colour with straight alpha, and the device RGB colour space.

#include "coregraphics/CGGeometry.h"

#include <memory>

struct CGColor {
    CGFloat red = 0, green = 0, blue = 0, alpha = 1;
    bool operator==(const CGColor&) const = default;
};
using CGColorRef = std::shared_ptr<const CGColor>;
CGColorRef CGColorCreateSRGB(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha);

// Only device RGB exists on this platform; the object is there so callers can follow the usual
// create/use/release steps, and creation can fail like anywhere else.
struct CGColorSpace {};
using CGColorSpaceRef = std::shared_ptr<const CGColorSpace>;
CGColorSpaceRef CGColorSpaceCreateDeviceRGB();
inline void CGColorSpaceRelease(CGColorSpaceRef& space) { space.reset(); }
