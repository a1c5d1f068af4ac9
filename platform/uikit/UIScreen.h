#pragma once
// The phone screen the system draws for: a size in points and pixels per point.
// Default 390 x 844 points at scale 3; ZYM_SCREEN=<w>x<h>@<scale> (or the program's --screen
// option, through setMainScreenSize) sets another.

#include "coregraphics/CGGeometry.h"

#include <memory>
#include <string>

class UIScreen;
using UIScreenPtr = std::shared_ptr<UIScreen>;

class UIScreen {
public:
    static UIScreenPtr mainScreen();
    // Parses "390x844@3"; false (and nothing changed) for text that is not a usable size.
    static bool setMainScreenSize(const std::string& text);
    static void setMainScreenSize(CGSize points, CGFloat scale);

    CGRect bounds() const;
    CGFloat scale() const;
    CGRect nativeBounds() const; // in pixels

    UIScreen(CGSize points, CGFloat scale) : m_size(points), m_scale(scale) {}

private:
    friend class UIScreenAccess;
    CGSize m_size;
    CGFloat m_scale;
};
