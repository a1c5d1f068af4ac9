#include "kits/CropImage.h"

#include "coregraphics/CGColor.h"
#include "coregraphics/CGContext.h"
#include "coregraphics/CGPixelBuffer.h"
#include "foundation/NSLog.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

// Copies below this side are not worth keeping: the screen never needs less.
constexpr size_t kSmallestLevelSide = 256;

int normalizedTurns(int quarterTurns) { return ((quarterTurns % 4) + 4) % 4; }

// A fresh bitmap context in the images' own layout (premultiplied, native order), y up.
CGContextRef makeContext(size_t width, size_t height)
{
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    return CGBitmapContextCreate(nullptr, width, height, 8, width * 4, space,
                                 uint32_t(kCGImageAlphaPremultipliedFirst) | kCGBitmapByteOrder32Little);
}

// Multiplies a premultiplied native pixel by coverage/255.
uint32_t scaled(uint32_t pixel, uint32_t coverage)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t c = (pixel >> shift) & 0xFF;
        out |= ((c * coverage + 127) / 255) << shift;
    }
    return out;
}

} // namespace

namespace {

// The part `source` (whole pixels of `image`) turned `turns` quarters counter-clockwise, drawn
// straight from `image`: every turn lands the picture exactly on the pixel grid of a blank
// surface, so the drawing is a move of whole pixels, and only the part's pixels move.
CGImageRef turnedPart(const CGImageRef& image, CGRect source, int turns)
{
    const bool swaps = turns % 2 == 1;
    const size_t w = size_t(source.size.width), h = size_t(source.size.height);
    const size_t outWidth = swaps ? h : w, outHeight = swaps ? w : h;
    CGContextRef ctx = makeContext(outWidth, outHeight);
    if (!ctx) {
        NSLog("CropTurnedImage: no memory for %zu x %zu pixels", outWidth, outHeight);
        return nullptr;
    }
    // In the surface's y-up space, with the part's own size (w0, h0): the steps that turn a
    // w0 x h0 picture drawn at the origin onto the surface.
    const CGFloat pi = std::numbers::pi;
    const CGFloat w0 = source.size.width, h0 = source.size.height;
    if (turns == 1) {
        CGContextTranslateCTM(ctx, h0, 0);
        CGContextRotateCTM(ctx, pi / 2);
    } else if (turns == 2) {
        CGContextTranslateCTM(ctx, w0, h0);
        CGContextRotateCTM(ctx, pi);
    } else if (turns == 3) {
        CGContextTranslateCTM(ctx, 0, w0);
        CGContextRotateCTM(ctx, -pi / 2);
    }
    // The whole picture, placed so that the part falls on the surface (y up: the part's top row
    // lands on the surface's top edge).
    const CGFloat W = CGFloat(image->width()), H = CGFloat(image->height());
    const CGFloat partBottom = H - CGRectGetMaxY(source);
    CGContextDrawImage(ctx, CGRectMake(-source.origin.x, -partBottom, W, H), image);
    CGImageRef turned = CGBitmapContextCreateImage(ctx);
    CGContextRelease(ctx);
    return turned;
}

} // namespace

CGImageRef CropTurnedImage(const CGImageRef& image, int quarterTurns)
{
    if (!image)
        return nullptr;
    const int turns = normalizedTurns(quarterTurns);
    if (turns == 0)
        return image;
    return turnedPart(image, CGRectMake(0, 0, CGFloat(image->width()), CGFloat(image->height())), turns);
}

CGImageRef CropCutImage(const CGImageRef& upright, CGRect rect, int quarterTurns, bool circular)
{
    if (!upright)
        return nullptr;
    const int turns = normalizedTurns(quarterTurns);
    const CGFloat W0 = CGFloat(upright->width()), H0 = CGFloat(upright->height());
    rect = CGRectStandardize(rect);
    // The rectangle on the unturned picture: undo the counter-clockwise turns.
    CGRect source = rect;
    const CGFloat x = rect.origin.x, y = rect.origin.y, w = rect.size.width, h = rect.size.height;
    if (turns == 1)
        source = CGRectMake(W0 - y - h, x, h, w);
    else if (turns == 2)
        source = CGRectMake(W0 - x - w, H0 - y - h, w, h);
    else if (turns == 3)
        source = CGRectMake(y, H0 - x - w, h, w);
    source = CGRectIntersection(CGRectIntegral(source), CGRectMake(0, 0, W0, H0));
    if (CGRectIsNull(source) || CGRectIsEmpty(source))
        return nullptr;

    if (turns == 0) {
        if (circular) {
            const size_t side = size_t(std::min(source.size.width, source.size.height));
            return CropCircleImage(upright, size_t(source.origin.x), size_t(source.origin.y), side);
        }
        if (source == CGRectMake(0, 0, W0, H0))
            return upright;
        return CGImageCreateWithImageInRect(upright, source);
    }
    CGImageRef turned = turnedPart(upright, source, turns);
    if (!circular || !turned)
        return turned;
    return CropCircleImage(turned, 0, 0, std::min(turned->width(), turned->height()));
}

CGImageRef CropCircleImage(const CGImageRef& image, size_t x0, size_t y0, size_t side)
{
    if (!image || side == 0 || x0 > image->width() || y0 > image->height() || side > image->width() - x0
        || side > image->height() - y0)
        return nullptr;
    auto out = CGPixelBuffer::createUninitialized(side, side);
    if (!out) {
        NSLog("CropCircleImage: no memory for %zu x %zu pixels", side, side);
        return nullptr;
    }
    // Coverage of a pixel is how far its centre lies inside the rim, clamped to one pixel: rows
    // are copied whole between the rim's inner band and cleared outside its outer band.
    const double r = double(side) / 2;
    for (size_t row = 0; row < side; ++row) {
        const uint32_t* in = reinterpret_cast<const uint32_t*>(image->row(y0 + row)) + x0;
        uint32_t* dst = reinterpret_cast<uint32_t*>(out->row(row));
        const double dy = double(row) + 0.5 - r;
        auto halfWidth = [&](double radius) { return radius > std::fabs(dy) ? std::sqrt(radius * radius - dy * dy) : -1.0; };
        const double inner = halfWidth(r - 0.5), outer = halfWidth(r + 0.5);
        // Columns whose centre lies within `inner` of the middle are fully inside; beyond `outer`
        // fully outside.
        size_t innerBegin = side, innerEnd = side;
        if (inner >= 0) {
            innerBegin = size_t(std::clamp(std::ceil(r - inner - 0.5), 0.0, double(side)));
            innerEnd = size_t(std::clamp(std::floor(r + inner - 0.5) + 1, double(innerBegin), double(side)));
        }
        size_t outerBegin = side, outerEnd = side;
        if (outer >= 0) {
            outerBegin = size_t(std::clamp(std::floor(r - outer - 0.5), 0.0, double(side)));
            outerEnd = size_t(std::clamp(std::ceil(r + outer - 0.5) + 1, double(outerBegin), double(side)));
        }
        if (outerBegin == side) {
            std::memset(dst, 0, side * 4);
            continue;
        }
        std::memset(dst, 0, outerBegin * 4);
        std::memset(dst + outerEnd, 0, (side - outerEnd) * 4);
        auto rim = [&](size_t from, size_t to) {
            for (size_t c = from; c < to; ++c) {
                const double d = std::hypot(double(c) + 0.5 - r, dy);
                const double coverage = std::clamp(r + 0.5 - d, 0.0, 1.0);
                dst[c] = scaled(in[c], uint32_t(std::lround(coverage * 255)));
            }
        };
        if (innerBegin >= innerEnd) {
            rim(outerBegin, outerEnd);
            continue;
        }
        rim(outerBegin, innerBegin);
        std::memcpy(dst + innerBegin, in + innerBegin, (innerEnd - innerBegin) * 4);
        rim(innerEnd, outerEnd);
    }
    return CGImage::createWithPixels(std::move(out));
}

CropImagePyramid::CropImagePyramid(CGImageRef upright)
{
    if (!upright)
        return;
    CGSize size = CGSizeMake(CGFloat(upright->width()), CGFloat(upright->height()));
    m_sizes.push_back(size);
    while (std::max(size.width, size.height) / 2 >= CGFloat(kSmallestLevelSide)) {
        size = CGSizeMake(std::max<CGFloat>(1, std::floor(size.width / 2)), std::max<CGFloat>(1, std::floor(size.height / 2)));
        m_sizes.push_back(size);
    }
    for (auto& levels : m_levels)
        levels.resize(m_sizes.size());
    m_levels[0][0] = std::move(upright);
}

CGImageRef CropImagePyramid::levelFor(int quarterTurns, CGFloat pixelsWide, CGFloat pixelsHigh)
{
    if (m_sizes.empty())
        return nullptr;
    const int turns = normalizedTurns(quarterTurns);
    // Compare in the unturned picture's sides.
    const CGFloat wide = turns % 2 ? pixelsHigh : pixelsWide, high = turns % 2 ? pixelsWide : pixelsHigh;
    size_t index = 0;
    while (index + 1 < m_sizes.size() && m_sizes[index + 1].width >= wide && m_sizes[index + 1].height >= high)
        ++index;
    return level(turns, index);
}

CGImageRef CropImagePyramid::level(int turns, size_t index)
{
    CGImageRef& slot = m_levels[size_t(turns)][index];
    if (slot)
        return slot;
    if (turns != 0) {
        slot = CropTurnedImage(level(0, index), turns);
        return slot;
    }
    CGImageRef larger = level(0, index - 1);
    if (!larger)
        return nullptr;
    const size_t w = size_t(m_sizes[index].width), h = size_t(m_sizes[index].height);
    CGContextRef ctx = makeContext(w, h);
    if (!ctx)
        return nullptr;
    // Each pixel is the average of the larger copy's pixels under it.
    CGContextSetInterpolationQuality(ctx, kCGInterpolationHigh);
    CGContextDrawImage(ctx, CGRectMake(0, 0, CGFloat(w), CGFloat(h)), larger);
    slot = CGBitmapContextCreateImage(ctx);
    CGContextRelease(ctx);
    return slot;
}
