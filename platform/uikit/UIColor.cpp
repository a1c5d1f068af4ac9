/*
 * Builds each colour as a new shared immutable object, except the named colours, which are made on
 * their first call and the same pointer returned afterwards. Because factories do not look for an
 * existing equal colour, pointer comparison cannot tell whether two colours match; isEqual
 * compares the four components instead, so blackColor and labelColor are equal by it though they
 * are distinct objects.
 */
#include "uikit/UIColor.h"

namespace {
// Each call makes a fresh object, so two equal colours are distinct pointers.
UIColorPtr shared(CGFloat r, CGFloat g, CGFloat b, CGFloat a) { return std::make_shared<const UIColor>(r, g, b, a); }
}

UIColorPtr UIColor::colorWithRed(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha)
{
    return shared(red, green, blue, alpha);
}

// All three channels take one value: colorWithWhite(0.5, 1) equals grayColor by isEqual.
UIColorPtr UIColor::colorWithWhite(CGFloat white, CGFloat alpha) { return shared(white, white, white, alpha); }

// The named colours are made once and shared; colours are immutable.
UIColorPtr UIColor::blackColor() { static const UIColorPtr c = shared(0, 0, 0, 1); return c; }
UIColorPtr UIColor::whiteColor() { static const UIColorPtr c = shared(1, 1, 1, 1); return c; }
UIColorPtr UIColor::clearColor() { static const UIColorPtr c = shared(0, 0, 0, 0); return c; }
UIColorPtr UIColor::grayColor() { static const UIColorPtr c = shared(0.5, 0.5, 0.5, 1); return c; }
UIColorPtr UIColor::lightGrayColor() { static const UIColorPtr c = shared(2.0 / 3.0, 2.0 / 3.0, 2.0 / 3.0, 1); return c; }
UIColorPtr UIColor::darkGrayColor() { static const UIColorPtr c = shared(1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0, 1); return c; }
UIColorPtr UIColor::redColor() { static const UIColorPtr c = shared(1, 0, 0, 1); return c; }
UIColorPtr UIColor::greenColor() { static const UIColorPtr c = shared(0, 1, 0, 1); return c; }
UIColorPtr UIColor::blueColor() { static const UIColorPtr c = shared(0, 0, 1, 1); return c; }
UIColorPtr UIColor::yellowColor() { static const UIColorPtr c = shared(1, 1, 0, 1); return c; }
UIColorPtr UIColor::orangeColor() { static const UIColorPtr c = shared(1, 0.5, 0, 1); return c; }
UIColorPtr UIColor::systemBlueColor() { static const UIColorPtr c = shared(0, 122.0 / 255.0, 1, 1); return c; }
UIColorPtr UIColor::labelColor() { static const UIColorPtr c = shared(0, 0, 0, 1); return c; }

// Keeps this colour's channels and replaces alpha in a new object; this colour stays as it is.
UIColorPtr UIColor::colorWithAlphaComponent(CGFloat alpha) const { return shared(m_r, m_g, m_b, alpha); }

// Any pointer may be null and is skipped; the result is always true because the components are
// stored directly.
bool UIColor::getRed(CGFloat* red, CGFloat* green, CGFloat* blue, CGFloat* alpha) const
{
    if (red)
        *red = m_r;
    if (green)
        *green = m_g;
    if (blue)
        *blue = m_b;
    if (alpha)
        *alpha = m_a;
    return true;
}

// Exact floating-point comparison: a channel of 2.0 / 3.0 and one of 0.6667 are not equal.
bool UIColor::isEqual(const UIColor& other) const
{
    return m_r == other.m_r && m_g == other.m_g && m_b == other.m_b && m_a == other.m_a;
}

// Builds an sRGB colour from the stored components on each call.
CGColorRef UIColor::CGColor() const { return CGColorCreateSRGB(m_r, m_g, m_b, m_a); }
