/*
 * Reads an options map into an immutable context and, for each render, checks the requested
 * rectangle before handing the image's recipe, the whole-pixel rectangle and the context's
 * settings to CIRenderer::render. Options are checked one at a time; any whose key or value fails
 * its check is logged and skipped, so the defaults stay in force.
 */
#include "coreimage/CIContext.h"

#include "coreimage/CIRecipeNode.h"
#include "coreimage/CIRenderer.h"
#include "foundation/NSLog.h"

#include <cmath>

const char* const kCIContextWorkingColorSpace = "kCIContextWorkingColorSpace";
const char* const kCIContextTileSize = "kCIContextTileSize";
const char* const kCIContextThreadCount = "kCIContextThreadCount";

namespace {
constexpr int kDefaultTileSize = 256;
constexpr int64_t kLargestTileSize = 4096;
constexpr int64_t kMostThreads = 1024;
} // namespace

CIContextPtr CIContext::contextWithOptions(const CIContextOptions& options)
{
    // Defaults: linear-light working space, 256-pixel tiles, and 0 threads, which the header
    // documents as no limit.
    bool linear = true;
    int tileSize = kDefaultTileSize;
    size_t maxThreads = 0;
    for (const auto& [key, value] : options) {
        const int64_t* number = std::get_if<int64_t>(&value);
        // Any colour-space value, null included, turns linear off. An integer under this key falls
        // through to the log branch.
        if (key == kCIContextWorkingColorSpace && std::holds_alternative<CGColorSpaceRef>(value)) {
            // Device RGB is the only space there is; a null space likewise means no conversion.
            linear = false;
        } else if (key == kCIContextTileSize && number && *number >= 1 && *number <= kLargestTileSize) {
            tileSize = int(*number);
        } else if (key == kCIContextThreadCount && number && *number >= 0 && *number <= kMostThreads) {
            maxThreads = size_t(*number);
        } else {
            NSLog("CIContext: ignoring option %s (unknown key or unusable value)", key.c_str());
        }
    }
    return std::make_shared<const CIContext>(linear, tileSize, maxThreads);
}

CGImageRef CIContext::createCGImage(const CIImagePtr& image, CGRect fromRect) const
{
    if (!image) {
        NSLog("CIContext: createCGImage without an image");
        return nullptr;
    }
    if (CGRectIsNull(fromRect) || CGRectIsEmpty(fromRect) || CGRectIsInfinite(fromRect)) {
        NSLog("CIContext: createCGImage needs a finite, non-empty rectangle");
        return nullptr;
    }
    // Pixel coordinates stay well inside 32 bits, so the area below cannot overflow.
    constexpr double kFarthest = double(int64_t(1) << 30);
    CGRect s = CGRectStandardize(fromRect);
    bool usable = std::fabs(s.origin.x) < kFarthest && std::fabs(s.origin.y) < kFarthest
        && s.size.width < kFarthest && s.size.height < kFarthest;
    // This spans -2^31 to 2^31 on each axis. That is wide enough that outward rounding of any
    // usable rectangle stays inside it.
    const CIPixelRect everywhere{-2 * int64_t(kFarthest), -2 * int64_t(kFarthest), 4 * int64_t(kFarthest),
                                 4 * int64_t(kFarthest)};
    CIPixelRect rect = usable ? CIPixelRect::covering(s, everywhere) : CIPixelRect{};
    // An unusable rectangle arrives here as an empty rect and gets the same log. Example: 20000 x
    // 20000 is 4e8 pixels, above 2^28 (268,435,456), so the result is null.
    if (rect.isEmpty() || rect.width * rect.height > kMaximumRenderPixels) {
        NSLog("CIContext: cannot render %g x %g pixels (at most %lld)", s.size.width, s.size.height,
              (long long)kMaximumRenderPixels);
        return nullptr;
    }
    return CIRenderer::render(*image->recipe(), rect, {m_linear, m_tileSize, m_maxThreads});
}
