/*
 * Declares UIColor, held through UIColorPtr, a shared pointer to const, so one colour object can
 * be handed to many views and none of them can change it. The factories return such pointers, and
 * colorWithAlphaComponent makes a new colour rather than altering this one.
 */
#pragma once
// Colours as straight (unpremultiplied) red, green, blue and alpha components in 0...1.

#include "coregraphics/CGColor.h"
#include "coregraphics/CGGeometry.h"

#include <memory>

class UIColor;
using UIColorPtr = std::shared_ptr<const UIColor>;

class UIColor {
public:
    static UIColorPtr colorWithRed(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha);
    static UIColorPtr colorWithWhite(CGFloat white, CGFloat alpha);
    static UIColorPtr blackColor();
    static UIColorPtr whiteColor();
    static UIColorPtr clearColor();
    static UIColorPtr grayColor();
    static UIColorPtr lightGrayColor();
    static UIColorPtr darkGrayColor();
    static UIColorPtr redColor();
    static UIColorPtr greenColor();
    static UIColorPtr blueColor();
    static UIColorPtr yellowColor();
    static UIColorPtr orangeColor();
    static UIColorPtr systemBlueColor();
    static UIColorPtr labelColor();

    UIColorPtr colorWithAlphaComponent(CGFloat alpha) const;
    bool getRed(CGFloat* red, CGFloat* green, CGFloat* blue, CGFloat* alpha) const;
    CGFloat red() const { return m_r; }
    CGFloat green() const { return m_g; }
    CGFloat blue() const { return m_b; }
    CGFloat alpha() const { return m_a; }
    bool isEqual(const UIColor& other) const;
    // The same colour for Core Graphics drawing.
    CGColorRef CGColor() const;

    // Public so std::make_shared can build it; components are stored as given, not clamped to
    // 0...1.
    UIColor(CGFloat r, CGFloat g, CGFloat b, CGFloat a) : m_r(r), m_g(g), m_b(b), m_a(a) {}

private:
    CGFloat m_r, m_g, m_b, m_a;
};
