/*
 * Wraps a CGImage with a scale and an orientation flag. The bitmap's pixels stay as stored; the
 * flag only changes the reported size and how drawing turns or mirrors them. size divides the
 * pixel dimensions by the scale and swaps them for quarter turns. drawInRect builds the matching
 * transform and draws into UIGraphicsGetCurrentContext.
 */
#include "uikit/UIImage.h"

#include "coregraphics/CGContext.h"
#include "foundation/NSLog.h"
#include "uikit/UIGraphics.h"

#include <cmath>
#include <numbers>

namespace {

bool quarterTurned(UIImageOrientation orientation)
{
    switch (orientation) {
    case UIImageOrientationLeft:
    case UIImageOrientationRight:
    case UIImageOrientationLeftMirrored:
    case UIImageOrientationRightMirrored: return true;
    default: return false;
    }
}

} // namespace

UIImagePtr UIImage::imageWithCGImage(const CGImageRef& image) { return imageWithCGImage(image, 1, UIImageOrientationUp); }

UIImagePtr UIImage::imageWithCGImage(const CGImageRef& image, CGFloat scale, UIImageOrientation orientation)
{
    if (!image)
        return nullptr;
    // NaN fails isfinite; a zero or negative scale would break the division in size().
    if (!std::isfinite(scale) || scale <= 0) {
        NSLog("UIImage imageWithCGImage: invalid scale %g", scale);
        return nullptr;
    }
    return std::make_shared<UIImage>(image, scale, orientation);
}

CGSize UIImage::size() const
{
    if (!m_image || !(m_scale > 0))
        return CGSizeZero;
    // Example: a 200 × 100 pixel bitmap at scale 2 is 100 × 50 points, and oriented Left or Right
    // it reports 50 × 100.
    CGFloat w = static_cast<CGFloat>(m_image->width()) / m_scale;
    CGFloat h = static_cast<CGFloat>(m_image->height()) / m_scale;
    return quarterTurned(m_orientation) ? CGSize{h, w} : CGSize{w, h};
}

void UIImage::drawInRect(CGRect rect) const
{
    CGContextRef context = UIGraphicsGetCurrentContext();
    const CGSize displayed = size();
    if (!context || !m_image || displayed.width <= 0 || displayed.height <= 0)
        return;
    // A negative width or height passes and mirrors the drawing through the scale below; only zero
    // and non-finite values are rejected.
    if (!std::isfinite(rect.origin.x) || !std::isfinite(rect.origin.y) || !std::isfinite(rect.size.width)
        || !std::isfinite(rect.size.height) || rect.size.width == 0 || rect.size.height == 0)
        return;

    const CGFloat w = displayed.width, h = displayed.height;
    // The flag's transform is written for a y-up space of the displayed size, where drawing the
    // stored bitmap through it shows the picture upright.
    CGAffineTransform t = CGAffineTransformIdentity;
    CGRect bitmapRect = CGRectMake(0, 0, w, h);
    const CGFloat pi = std::numbers::pi;
    switch (m_orientation) {
    case UIImageOrientationDown:
        t = CGAffineTransformRotate(CGAffineTransformTranslate(t, w, h), pi);
        break;
    case UIImageOrientationLeft:
        t = CGAffineTransformRotate(CGAffineTransformTranslate(t, w, 0), pi / 2);
        // For quarter turns the bitmap rectangle keeps the stored proportions, h by w, and the
        // rotation lays it onto the w × h displayed space. For the 200 × 100 pixel example at
        // scale 2 oriented Right, that is a 100 × 50 rectangle shown as 50 × 100.
        bitmapRect = CGRectMake(0, 0, h, w);
        break;
    case UIImageOrientationRight:
        t = CGAffineTransformRotate(CGAffineTransformTranslate(t, 0, h), -pi / 2);
        bitmapRect = CGRectMake(0, 0, h, w);
        break;
    case UIImageOrientationUpMirrored:
        t = CGAffineTransformScale(CGAffineTransformTranslate(t, w, 0), -1, 1);
        break;
    case UIImageOrientationDownMirrored:
        t = CGAffineTransformRotate(CGAffineTransformTranslate(t, w, h), pi);
        t = CGAffineTransformScale(CGAffineTransformTranslate(t, w, 0), -1, 1);
        break;
    case UIImageOrientationLeftMirrored:
        t = CGAffineTransformRotate(CGAffineTransformTranslate(t, w, 0), pi / 2);
        t = CGAffineTransformScale(CGAffineTransformTranslate(t, h, 0), -1, 1);
        bitmapRect = CGRectMake(0, 0, h, w);
        break;
    case UIImageOrientationRightMirrored:
        t = CGAffineTransformRotate(CGAffineTransformTranslate(t, 0, h), -pi / 2);
        t = CGAffineTransformScale(CGAffineTransformTranslate(t, h, 0), -1, 1);
        bitmapRect = CGRectMake(0, 0, h, w);
        break;
    default:
        break;
    }

    // The save and restore leave the caller's transform as it was after drawing.
    CGContextSaveGState(context);
    // The rectangle (y down) as a y-up space of the displayed size.
    CGContextTranslateCTM(context, rect.origin.x, rect.origin.y + rect.size.height);
    // Example: a 50 × 100 displayed image drawn in (10, 20, 100, 200) gets origin (10, 220) and
    // scale (2, -2), so the top edge y = 100 lands at y = 20.
    CGContextScaleCTM(context, rect.size.width / w, -rect.size.height / h);
    CGContextConcatCTM(context, t);
    CGContextDrawImage(context, bitmapRect, m_image);
    CGContextRestoreGState(context);
}

void UIImage::drawAtPoint(CGPoint point) const
{
    // Draws at the image's size in points, with its top-left corner at point.
    CGSize s = size();
    drawInRect(CGRectMake(point.x, point.y, s.width, s.height));
}
