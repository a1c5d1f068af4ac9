#pragma once
// Renders image recipes into bitmaps. A render is one synchronous call; inside, it is split into
// tiles spread over a pool of threads, with the same result for any split.
//
// Working colour space: by default linear light (the sRGB transfer is undone before any
// arithmetic and redone at the end); with kCIContextWorkingColorSpace set to a device RGB space
// (or to a null space) the stored values are worked on as they are.

#include "coregraphics/CGColor.h"
#include "coregraphics/CGImage.h"
#include "coreimage/CIImage.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>

using CIContextOptionValue = std::variant<CGColorSpaceRef, int64_t>;
using CIContextOptions = std::map<std::string, CIContextOptionValue>;

// A colour space (CGColorSpaceRef).
extern const char* const kCIContextWorkingColorSpace;
// This platform's own: output tile side in pixels (int64_t, 1...4096; default 256) and the most
// threads one render may use (int64_t, 0 = all, the default). Neither changes the result.
extern const char* const kCIContextTileSize;
extern const char* const kCIContextThreadCount;

class CIContext;
using CIContextPtr = std::shared_ptr<const CIContext>;

class CIContext {
public:
    // Unknown keys and values of the wrong kind are ignored with a log line.
    static CIContextPtr contextWithOptions(const CIContextOptions& options = {});

    // Renders `fromRect` of the image (image coordinates, y up; rounded outward to whole pixels)
    // into a new bitmap whose top row is the rectangle's highest y; pixels outside the image's
    // extent are transparent. Null (with a log line) for a null image, an empty, null or infinite
    // rectangle, or one of more than kMaximumRenderPixels pixels.
    CGImageRef createCGImage(const CIImagePtr& image, CGRect fromRect) const;

    static constexpr int64_t kMaximumRenderPixels = int64_t(1) << 28;

    bool workingSpaceIsLinear() const { return m_linear; }

    CIContext(bool linear, int tileSize, size_t maxThreads)
        : m_linear(linear), m_tileSize(tileSize), m_maxThreads(maxThreads) {}

private:
    bool m_linear;
    int m_tileSize;
    size_t m_maxThreads;
};
