/*
 * Keeps a per-thread stack of drawing contexts: image contexts from the Begin calls and contexts
 * pushed by callers share it, and UIGraphicsGetCurrentContext reads its top. A Begin is matched by
 * an End, a push by a pop, in reverse order.
 */
#include "uikit/UIGraphics.h"

#include "foundation/NSLog.h"
#include "uikit/UIScreen.h"

#include <cmath>
#include <vector>

namespace {

struct Entry {
    CGContextRef context; // null for an image context that could not be made
    bool imageContext = false;
    CGFloat scale = 1;
};

// Each thread draws into its own stack of contexts.
std::vector<Entry>& stack()
{
    thread_local std::vector<Entry> entries;
    return entries;
}

} // namespace

void UIGraphicsBeginImageContext(CGSize size) { UIGraphicsBeginImageContextWithOptions(size, false, 1); }

void UIGraphicsBeginImageContextWithOptions(CGSize size, bool opaque, CGFloat scale)
{
    // Replaced before the checks, so the entry stores the screen's scale.
    if (scale == 0)
        scale = UIScreen::mainScreen()->scale();
    Entry entry{nullptr, true, scale};
    // A bad size or scale still pushes an entry with a null context, so the matching End pops it,
    // and until then the current context is null.
    if (!std::isfinite(size.width) || !std::isfinite(size.height) || size.width <= 0 || size.height <= 0
        || !std::isfinite(scale) || scale < 0) {
        // The caller still ends the context; until then there is nothing to draw into.
        NSLog("UIGraphicsBeginImageContext: no context for size %g x %g at scale %g", size.width, size.height, scale);
    } else {
        entry.context = CGContextCreateImageContext(size, scale, opaque);
    }
    stack().push_back(std::move(entry));
}

UIImagePtr UIGraphicsGetImageFromCurrentImageContext()
{
    auto& entries = stack();
    // Only the top entry is looked at: a context pushed over an image context hides it until
    // popped.
    if (entries.empty() || !entries.back().imageContext || !entries.back().context)
        return nullptr;
    const Entry& top = entries.back();
    return UIImage::imageWithCGImage(CGBitmapContextCreateImage(top.context), top.scale, UIImageOrientationUp);
}

void UIGraphicsEndImageContext()
{
    auto& entries = stack();
    // Only an image context is popped here; with a pushed context on top, the stack is left
    // unchanged.
    if (entries.empty() || !entries.back().imageContext) {
        NSLog("UIGraphicsEndImageContext: the current context is not an image context");
        return;
    }
    entries.pop_back();
}

CGContextRef UIGraphicsGetCurrentContext()
{
    auto& entries = stack();
    return entries.empty() ? nullptr : entries.back().context;
}

void UIGraphicsPushContext(const CGContextRef& context) { stack().push_back({context, false, 1}); }

void UIGraphicsPopContext()
{
    auto& entries = stack();
    if (entries.empty()) {
        NSLog("UIGraphicsPopContext: no context to pop");
        return;
    }
    // No kind check, so this can remove an image context as well.
    entries.pop_back();
}
