#pragma once
// Drawing contexts on Cairo.
//
// A bitmap context (CGBitmapContextCreate) has its origin at the lower-left corner with y up, in
// pixels. An image context (UIGraphicsBeginImageContext...) has its origin at the upper-left with
// y down, in points at a scale; it is made by uikit through CGContextCreateImageContext.
//
// CGContextDrawImage draws a bitmap "for y-up coordinates": its top row goes to the rectangle's
// maximum y. In a y-down context that shows it upside down, as on the platform.

#include "coregraphics/CGAffineTransform.h"
#include "coregraphics/CGColor.h"
#include "coregraphics/CGImage.h"

#include <memory>

typedef struct _cairo cairo_t;

class CGContext;
using CGContextRef = std::shared_ptr<CGContext>;

enum CGLineCap : int { kCGLineCapButt = 0, kCGLineCapRound = 1, kCGLineCapSquare = 2 };
enum CGLineJoin : int { kCGLineJoinMiter = 0, kCGLineJoinRound = 1, kCGLineJoinBevel = 2 };
enum CGBlendMode : int {
    kCGBlendModeNormal = 0,
    kCGBlendModeMultiply = 1,
    kCGBlendModeScreen = 2,
    kCGBlendModeOverlay = 3,
    kCGBlendModeClear = 16,
    kCGBlendModeCopy = 17,
    kCGBlendModeSourceIn = 18,
    kCGBlendModeDestinationOut = 23,
};
enum CGInterpolationQuality : int {
    kCGInterpolationDefault = 0,
    kCGInterpolationNone = 1,
    kCGInterpolationLow = 2,
    kCGInterpolationHigh = 3,
    kCGInterpolationMedium = 4,
};

// A bitmap context of width x height pixels. `data` may be null (the context owns its pixels) or
// a caller's buffer of height * bytesPerRow bytes, which holds the drawing once the context is
// released (or flushed). Supported layouts: 8 bits per component, 32 bits per pixel, alpha
// premultiplied first or last, or none-skip; either byte order. Null when the arguments are
// unusable or the memory cannot be had.
CGContextRef CGBitmapContextCreate(void* data, size_t width, size_t height, size_t bitsPerComponent,
                                   size_t bytesPerRow, const CGColorSpaceRef& space, uint32_t bitmapInfo);
// A y-down context of size points at `scale` pixels per point (the pixel size is the point size
// times the scale, rounded to the nearest whole pixel, at least 1). Null when that cannot be had.
CGContextRef CGContextCreateImageContext(CGSize size, CGFloat scale, bool opaque);
// Snapshot of the pixels as an immutable image; null for a context that has no pixels.
CGImageRef CGBitmapContextCreateImage(const CGContextRef& context);
size_t CGBitmapContextGetWidth(const CGContextRef& context);
size_t CGBitmapContextGetHeight(const CGContextRef& context);
// Copies the drawing into the caller's buffer, when the context was made over one.
void CGContextFlush(const CGContextRef& context);
// Drops this reference (flushing into the caller's buffer first when it was the last).
void CGContextRelease(CGContextRef& context);

void CGContextSaveGState(const CGContextRef& context);
void CGContextRestoreGState(const CGContextRef& context);

void CGContextConcatCTM(const CGContextRef& context, const CGAffineTransform& transform);
void CGContextTranslateCTM(const CGContextRef& context, CGFloat tx, CGFloat ty);
void CGContextRotateCTM(const CGContextRef& context, CGFloat angle);
void CGContextScaleCTM(const CGContextRef& context, CGFloat sx, CGFloat sy);
// The user-space to device-space transform (device space: pixels, y down from the top-left).
CGAffineTransform CGContextGetCTM(const CGContextRef& context);

void CGContextSetInterpolationQuality(const CGContextRef& context, CGInterpolationQuality quality);
void CGContextDrawImage(const CGContextRef& context, CGRect rect, const CGImageRef& image);

void CGContextSetAlpha(const CGContextRef& context, CGFloat alpha);
void CGContextSetBlendMode(const CGContextRef& context, CGBlendMode mode);
void CGContextSetShouldAntialias(const CGContextRef& context, bool antialias);
void CGContextSetRGBFillColor(const CGContextRef& context, CGFloat r, CGFloat g, CGFloat b, CGFloat a);
void CGContextSetRGBStrokeColor(const CGContextRef& context, CGFloat r, CGFloat g, CGFloat b, CGFloat a);
void CGContextSetFillColorWithColor(const CGContextRef& context, const CGColorRef& color);
void CGContextSetStrokeColorWithColor(const CGContextRef& context, const CGColorRef& color);
void CGContextSetLineWidth(const CGContextRef& context, CGFloat width);
void CGContextSetLineCap(const CGContextRef& context, CGLineCap cap);
void CGContextSetLineJoin(const CGContextRef& context, CGLineJoin join);

void CGContextBeginPath(const CGContextRef& context);
void CGContextMoveToPoint(const CGContextRef& context, CGFloat x, CGFloat y);
void CGContextAddLineToPoint(const CGContextRef& context, CGFloat x, CGFloat y);
void CGContextAddQuadCurveToPoint(const CGContextRef& context, CGFloat cpx, CGFloat cpy, CGFloat x, CGFloat y);
void CGContextAddCurveToPoint(const CGContextRef& context, CGFloat cp1x, CGFloat cp1y, CGFloat cp2x, CGFloat cp2y,
                              CGFloat x, CGFloat y);
void CGContextAddRect(const CGContextRef& context, CGRect rect);
void CGContextAddEllipseInRect(const CGContextRef& context, CGRect rect);
void CGContextAddArc(const CGContextRef& context, CGFloat x, CGFloat y, CGFloat radius, CGFloat startAngle,
                     CGFloat endAngle, int clockwise);
void CGContextClosePath(const CGContextRef& context);
void CGContextStrokePath(const CGContextRef& context);
void CGContextFillPath(const CGContextRef& context);
void CGContextClip(const CGContextRef& context);
void CGContextClipToRect(const CGContextRef& context, CGRect rect);
void CGContextFillRect(const CGContextRef& context, CGRect rect);
void CGContextStrokeRect(const CGContextRef& context, CGRect rect);
void CGContextClearRect(const CGContextRef& context, CGRect rect);
void CGContextFillEllipseInRect(const CGContextRef& context, CGRect rect);

// The Cairo context underneath, for the platform's own drawing code (views, text). Drawing
// through it is the same as drawing through the functions above.
cairo_t* CGContextGetCairo(const CGContextRef& context);
