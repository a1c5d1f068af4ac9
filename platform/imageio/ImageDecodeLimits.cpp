/*
 * Holds the process-wide pixel limit. A value stored by setMaximumDecodedPixels wins; otherwise
 * the environment variable is parsed again on each call, falling back to 100 million.
 */
#include "imageio/ImageDecodeLimits.h"

#include "foundation/NSLog.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace imagecodec {

namespace {

constexpr size_t kDefaultMaximumPixels = 100'000'000;
std::atomic<size_t> g_maximumPixels{0}; // 0: not set, use the environment or the default

size_t maximumPixelsFromEnvironment()
{
    const char* text = std::getenv("ZYM_MAX_IMAGE_PIXELS");
    if (!text || !*text)
        return kDefaultMaximumPixels;
    errno = 0;
    char* end = nullptr;
    unsigned long long value = std::strtoull(text, &end, 10);
    // strtoull accepts a leading minus and wraps it, so that case is refused here, along with
    // trailing text, out-of-range values and zero.
    if (errno == 0 && *end == '\0' && value > 0 && text[0] != '-')
        return static_cast<size_t>(value);
    static std::atomic<bool> warned{false};
    // Warns only once per process, however often a bad value is read.
    if (!warned.exchange(true))
        NSLog("ZYM_MAX_IMAGE_PIXELS=%s is not a positive whole number; using %zu", text, kDefaultMaximumPixels);
    return kDefaultMaximumPixels;
}

} // namespace

size_t maximumDecodedPixels()
{
    size_t set = g_maximumPixels.load(std::memory_order_relaxed);
    return set ? set : maximumPixelsFromEnvironment();
}

void setMaximumDecodedPixels(size_t pixels) { g_maximumPixels.store(pixels, std::memory_order_relaxed); }

} // namespace imagecodec
