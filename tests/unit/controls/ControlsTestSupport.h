#pragma once
// Rendering views into pixels for the controls' tests.

#include "coregraphics/CGImage.h"
#include "uikit/CALayer.h"
#include "uikit/UIGraphics.h"
#include "uikit/UIView.h"

#include <algorithm>
#include <cstdlib>

// The view and its subtree, laid out, drawn at `scale` over `background` (none: transparent).
inline CGImageRef renderView(const UIViewPtr& view, CGFloat scale, const UIColorPtr& background = nullptr)
{
    view->layoutIfNeeded();
    UIGraphicsBeginImageContextWithOptions(view->bounds().size, false, scale);
    CGContextRef context = UIGraphicsGetCurrentContext();
    if (background) {
        CGContextSetRGBFillColor(context, background->red(), background->green(), background->blue(), background->alpha());
        CGContextFillRect(context, view->bounds());
    }
    view->layer()->renderInContext(context);
    UIImagePtr image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image ? image->CGImage() : nullptr;
}

// How far a pixel is from grey: the spread of its components (0 for black, white and greys).
inline int colourfulness(const CGImage::RGBA& p)
{
    return std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b});
}

template <class Predicate>
size_t countPixels(const CGImageRef& image, Predicate predicate)
{
    size_t count = 0;
    for (size_t y = 0; y < image->height(); ++y)
        for (size_t x = 0; x < image->width(); ++x)
            count += predicate(image->pixelAt(x, y)) ? 1 : 0;
    return count;
}
