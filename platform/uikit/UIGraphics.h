#pragma once
// The stack of current drawing contexts (one stack per thread), and image contexts.

#include "coregraphics/CGContext.h"
#include "uikit/UIImage.h"

// An image context of `size` points at scale 1, not opaque.
void UIGraphicsBeginImageContext(CGSize size);
// Scale 0 means the main screen's scale. A size with a zero side gives no context: the matching
// UIGraphicsGetImageFromCurrentImageContext then yields no image.
void UIGraphicsBeginImageContextWithOptions(CGSize size, bool opaque, CGFloat scale);
// The current image context's drawing as an image (at the context's scale, orientation up), or
// null when the current context is no image context.
UIImagePtr UIGraphicsGetImageFromCurrentImageContext();
void UIGraphicsEndImageContext();

CGContextRef UIGraphicsGetCurrentContext();
void UIGraphicsPushContext(const CGContextRef& context);
void UIGraphicsPopContext();
