/*
 * Free helpers that fix the orientation of, crop, scale, rotate and flip a UIImage passed as
 * `self`. Each returns a new image, or null on failure; fixOrientation returns the same object for
 * an image already Up. Scaling goes through scaleProportionally, which picks the scale factor and
 * offset, and then scaleIntoRect, which draws into a fresh image context of the target size. The
 * rotate and flip helpers draw the raw CGImage into a context at the source's scale, so the
 * orientation flag plays no part there, while fixOrientation builds its own bitmap context in the
 * source bitmap's format. Null images, missing CGImages and empty or non-finite sizes are caught
 * before any context is opened.
 */
#include "QPPhotoEditorSDK/UIImage+fixOrientation.h"

#include "coregraphics/CGAffineTransform.h"
#include "coregraphics/CGContext.h"
#include "foundation/NSLog.h"
#include "uikit/UIGraphics.h"

#include <cmath>

namespace {

// Used by both the degree conversions and the quarter and half turns in fixOrientation.
constexpr double kPi = 3.141592653589793;

// A point size that makes a usable drawing surface: positive and finite.
bool hasArea(CGSize size) { return size.width > 0 && size.height > 0 && std::isfinite(size.width) && std::isfinite(size.height); }

// Truncates to whole pixels; false for sizes no surface could have (so the cast is defined).
bool truncateToPixels(CGFloat v, size_t& out)
{
    // The negated form also rejects NaN, because every comparison with NaN is false; values below
    // one pixel or at 1e9 and above fail. Example: 0.5 fails, while 640.7 gives 640.
    if (!(v >= 1 && v < 1e9))
        return false;
    out = size_t(v);
    return true;
}

// Draws the image at thumbnailRect on a canvas of targetSize: canvas the rect leaves uncovered
// stays empty, and any part of the rect beyond the canvas is cut off. Null, with a log line, when
// the target has no area or the image has no CGImage.
UIImagePtr scaleIntoRect(const UIImagePtr& self, CGSize targetSize, CGRect thumbnailRect)
{
    UIImagePtr newImage;
    // A zero-sided canvas yields no image anyway; not opening one keeps any outer context safe.
    if (hasArea(targetSize) && self->CGImage()) {
        // Begin and End sit in the same branch, so the graphics context stack is left as it was
        // found.
        UIGraphicsBeginImageContext(targetSize);
        self->drawInRect(thumbnailRect);
        newImage = UIGraphicsGetImageFromCurrentImageContext();
        UIGraphicsEndImageContext();
    }
    if (!newImage)
        NSLog("could not scale image");
    return newImage;
}

enum class Proportion { Cover, Fit };

// Example: for a 200x100 image and a 100x100 target, widthFactor is 0.5 and heightFactor is 1.
// Cover takes 1, giving 200x100 at x = (100 - 200) / 2 = -50, so the middle 100 columns show. Fit
// takes 0.5, giving 100x50 at y = (100 - 50) / 2 = 25.
UIImagePtr scaleProportionally(const UIImagePtr& self, CGSize targetSize, Proportion mode)
{
    CGSize imageSize = self->size();
    // A zero or non-finite source side would make the factors below divide by zero or turn into
    // NaN.
    if (!hasArea(imageSize)) {
        NSLog("could not scale image");
        return nullptr;
    }
    CGFloat width = imageSize.width, height = imageSize.height;
    CGFloat targetWidth = targetSize.width, targetHeight = targetSize.height;
    CGFloat scaledWidth = targetWidth, scaledHeight = targetHeight;
    CGPoint thumbnailPoint = CGPointMake(0, 0);

    // When the sizes are equal, the factors are skipped and the image is drawn at 0,0 over the
    // full target.
    if (!CGSizeEqualToSize(imageSize, targetSize)) {
        CGFloat widthFactor = targetWidth / width;
        CGFloat heightFactor = targetHeight / height;
        CGFloat scaleFactor;
        // Cover takes the larger factor, so both sides reach the target; Fit takes the smaller
        // one, so both sides stay inside it.
        if (mode == Proportion::Cover)
            scaleFactor = widthFactor > heightFactor ? widthFactor : heightFactor;
        else
            scaleFactor = widthFactor < heightFactor ? widthFactor : heightFactor;
        scaledWidth = width * scaleFactor;
        scaledHeight = height * scaleFactor;
        // Centre along the side that does not match the target.
        bool centreVertically = mode == Proportion::Cover ? widthFactor > heightFactor : widthFactor < heightFactor;
        bool centreHorizontally = mode == Proportion::Cover ? widthFactor < heightFactor : widthFactor > heightFactor;
        // With equal factors neither flag is set and the origin stays at 0,0; that is right,
        // because the scaled size then equals the target.
        if (centreVertically)
            thumbnailPoint.y = (targetHeight - scaledHeight) * 0.5;
        else if (centreHorizontally)
            thumbnailPoint.x = (targetWidth - scaledWidth) * 0.5;
    }
    // A target without area still gets factors here, but scaleIntoRect then refuses it.
    return scaleIntoRect(self, targetSize, CGRectMake(thumbnailPoint.x, thumbnailPoint.y, scaledWidth, scaledHeight));
}

} // namespace

double DegreesToRadians(double degrees) { return degrees * kPi / 180; }
double RadiansToDegrees(double radians) { return radians * 180 / kPi; }

// Redraws an image that is not Up into a bitmap whose pixels are upright, so the result carries Up
// orientation. An Up image comes back as the same object; a null image, or one without a CGImage,
// gives null.
UIImagePtr fixOrientation(const UIImagePtr& self)
{
    if (!self)
        return nullptr;
    const UIImageOrientation orientation = self->imageOrientation();
    if (orientation == UIImageOrientationUp)
        return self;
    const CGImageRef& cgImage = self->CGImage();
    if (!cgImage)
        return nullptr;

    // The transform that turns the stored bitmap upright, in the surface's y-up coordinates.
    const CGSize size = self->size();
    const CGFloat w = size.width, h = size.height;
    CGAffineTransform transform = CGAffineTransformIdentity;
    // This switch turns the drawing by a half turn for Down and by opposite quarter turns for Left
    // and Right, each with a translation that brings it back into the w x h surface. Mirrored
    // cases share the turn of their plain case.
    switch (orientation) {
    case UIImageOrientationDown:
    case UIImageOrientationDownMirrored:
        transform = CGAffineTransformTranslate(transform, w, h);
        transform = CGAffineTransformRotate(transform, kPi);
        break;
    case UIImageOrientationLeft:
    case UIImageOrientationLeftMirrored:
        transform = CGAffineTransformTranslate(transform, w, 0);
        transform = CGAffineTransformRotate(transform, kPi / 2);
        break;
    case UIImageOrientationRight:
    case UIImageOrientationRightMirrored:
        transform = CGAffineTransformTranslate(transform, 0, h);
        transform = CGAffineTransformRotate(transform, -kPi / 2);
        break;
    default:
        break;
    }
    // This switch adds the mirror in x. For Left and Right the stored bitmap lies sideways, so the
    // translation uses h instead of w.
    switch (orientation) {
    case UIImageOrientationUpMirrored:
    case UIImageOrientationDownMirrored:
        transform = CGAffineTransformTranslate(transform, w, 0);
        transform = CGAffineTransformScale(transform, -1, 1);
        break;
    case UIImageOrientationLeftMirrored:
    case UIImageOrientationRightMirrored:
        transform = CGAffineTransformTranslate(transform, h, 0);
        transform = CGAffineTransformScale(transform, -1, 1);
        break;
    default:
        break;
    }

    // A surface in the stored bitmap's own format, at one pixel per point of the displayed size.
    size_t pixelWidth = 0, pixelHeight = 0;
    // For Left and Right orientations the displayed size already has its sides swapped, so this
    // surface is upright. Fractional sizes are cut to whole pixels, and out-of-range sizes give
    // null.
    if (!truncateToPixels(w, pixelWidth) || !truncateToPixels(h, pixelHeight))
        return nullptr;
    // Row bytes follow the stored bitmap; for example, 32 bits per pixel gives 4 bytes, so a
    // 640-pixel row takes 2560 bytes.
    const size_t bytesPerPixel = cgImage->bitsPerPixel() / 8;
    // Device RGB is the only colour space a bitmap can have here.
    CGColorSpaceRef colorSpace = CGColorSpaceCreateDeviceRGB();
    // Bits per component and bitmap info are taken from the source. Creation fails for a
    // combination the context does not accept, and the function then returns null.
    CGContextRef ctx = CGBitmapContextCreate(nullptr, pixelWidth, pixelHeight, CGImageGetBitsPerComponent(cgImage),
                                             pixelWidth * bytesPerPixel, colorSpace, CGImageGetBitmapInfo(cgImage));
    CGColorSpaceRelease(colorSpace);
    if (!ctx)
        return nullptr;
    CGContextConcatCTM(ctx, transform);
    // Sideways bitmaps are drawn into an h x w rect, which the transform turns to fill the w x h
    // surface.
    switch (orientation) {
    case UIImageOrientationLeft:
    case UIImageOrientationLeftMirrored:
    case UIImageOrientationRight:
    case UIImageOrientationRightMirrored:
        CGContextDrawImage(ctx, CGRectMake(0, 0, h, w), cgImage);
        break;
    default:
        CGContextDrawImage(ctx, CGRectMake(0, 0, w, h), cgImage);
        break;
    }

    // Both Core Graphics objects were created in this function, so each is released once after the
    // result has been made from them.
    CGImageRef cgimg = CGBitmapContextCreateImage(ctx);
    UIImagePtr img = UIImage::imageWithCGImage(cgimg);
    CGContextRelease(ctx);
    CGImageRelease(cgimg);
    return img;
}

// The rect is in the CGImage's pixels, not points, and the result does not take over the source's
// scale or orientation.
UIImagePtr imageAtRect(const UIImagePtr& self, CGRect rect)
{
    if (!self)
        return nullptr;
    CGImageRef imageRef = CGImageCreateWithImageInRect(self->CGImage(), rect);
    UIImagePtr subImage = UIImage::imageWithCGImage(imageRef);
    CGImageRelease(imageRef);
    return subImage;
}

// The result covers the whole target, with the overflow on the longer side trimmed evenly from
// both ends.
UIImagePtr imageByScalingProportionallyToMinimumSize(const UIImagePtr& self, CGSize targetSize)
{
    if (!self)
        return nullptr;
    return scaleProportionally(self, targetSize, Proportion::Cover);
}

// The whole image fits inside the target, with empty bands left evenly on the side that does not
// match.
UIImagePtr imageByScalingProportionallyToSize(const UIImagePtr& self, CGSize targetSize)
{
    if (!self)
        return nullptr;
    return scaleProportionally(self, targetSize, Proportion::Fit);
}

// Stretches to the target without keeping proportions; the source check stops an empty image from
// being drawn.
UIImagePtr imageByScalingToSize(const UIImagePtr& self, CGSize targetSize)
{
    if (!self)
        return nullptr;
    if (!hasArea(self->size())) {
        NSLog("could not scale image");
        return nullptr;
    }
    return scaleIntoRect(self, targetSize, CGRectMake(0, 0, targetSize.width, targetSize.height));
}

UIImagePtr imageRotatedByRadians(const UIImagePtr& self, double radians)
{
    return imageRotatedByDegrees(self, RadiansToDegrees(radians));
}

// Draws the image turned about its centre on a canvas just large enough for the turned bounding
// box, at the source's scale. Example: a 100x50 image turned by 90 gives a canvas of about 50x100.
UIImagePtr imageRotatedByDegrees(const UIImagePtr& self, double degrees)
{
    if (!self || !self->CGImage())
        return nullptr;
    const CGSize size = self->size();
    if (!hasArea(size))
        return nullptr;
    const double angle = DegreesToRadians(degrees);

    // The frame a w x h view would have when it carries the rotation.
    CGSize rotatedSize =
        CGRectApplyAffineTransform(CGRectMake(0, 0, size.width, size.height), CGAffineTransformMakeRotation(angle)).size;
    // Catches an infinite or NaN angle, which makes the turned box non-finite.
    if (!hasArea(rotatedSize))
        return nullptr;

    UIGraphicsBeginImageContextWithOptions(rotatedSize, false, self->scale());
    CGContextRef bitmap = UIGraphicsGetCurrentContext();
    UIImagePtr newImage;
    if (bitmap) {
        // Origin to the middle, turn, and flip so the y-up drawing of the bitmap shows upright.
        CGContextTranslateCTM(bitmap, rotatedSize.width / 2, rotatedSize.height / 2);
        CGContextRotateCTM(bitmap, angle);
        CGContextScaleCTM(bitmap, 1.0, -1.0);
        // The rect is centred on the origin, so the turn happens about the middle of the image.
        CGContextDrawImage(bitmap, CGRectMake(-size.width / 2, -size.height / 2, size.width, size.height), self->CGImage());
        newImage = UIGraphicsGetImageFromCurrentImageContext();
    }
    UIGraphicsEndImageContext();
    return newImage;
}

// Uses the same null, CGImage and size checks as the other drawing helpers and keeps the source's
// size and scale.
UIImagePtr flipImageHorizontally(const UIImagePtr& self)
{
    if (!self || !self->CGImage())
        return nullptr;
    const CGSize size = self->size();
    if (!hasArea(size))
        return nullptr;
    UIGraphicsBeginImageContextWithOptions(size, false, self->scale());
    CGContextRef ctx = UIGraphicsGetCurrentContext();
    UIImagePtr img;
    if (ctx) {
        // Undo the y-down flip of the canvas, then mirror in x.
        CGContextTranslateCTM(ctx, 0, size.height);
        CGContextScaleCTM(ctx, 1.0, -1.0);
        CGContextTranslateCTM(ctx, size.width, 0);
        CGContextScaleCTM(ctx, -1.0, 1.0);
        CGContextDrawImage(ctx, CGRectMake(0, 0, size.width, size.height), self->CGImage());
        img = UIGraphicsGetImageFromCurrentImageContext();
    }
    UIGraphicsEndImageContext();
    return img;
}

// No change to the drawing transform is needed here, which is the only difference from
// flipImageHorizontally.
UIImagePtr flipImageVertically(const UIImagePtr& self)
{
    if (!self || !self->CGImage())
        return nullptr;
    const CGSize size = self->size();
    if (!hasArea(size))
        return nullptr;
    UIGraphicsBeginImageContextWithOptions(size, false, self->scale());
    CGContextRef ctx = UIGraphicsGetCurrentContext();
    UIImagePtr img;
    if (ctx) {
        // The bitmap is drawn for y-up coordinates; on the y-down canvas it lands upside down.
        CGContextDrawImage(ctx, CGRectMake(0, 0, size.width, size.height), self->CGImage());
        img = UIGraphicsGetImageFromCurrentImageContext();
    }
    UIGraphicsEndImageContext();
    return img;
}
