/*
 * Creates colours and the device RGB colour space behind shared pointers. The colour space is a
 * single instance made on first use.
 */
#include "coregraphics/CGColor.h"

CGColorRef CGColorCreateSRGB(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha)
{
    return std::make_shared<const CGColor>(CGColor{red, green, blue, alpha});
}

CGColorSpaceRef CGColorSpaceCreateDeviceRGB()
{
    static const CGColorSpaceRef deviceRGB = std::make_shared<const CGColorSpace>();
    return deviceRGB;
}
