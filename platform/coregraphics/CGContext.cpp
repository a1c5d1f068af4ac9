/*
 * Draws with Cairo into bitmap contexts. The creation functions either wrap the caller's memory or
 * allocate their own pixel buffer, then attach a Cairo image surface to it. The state setters keep
 * colours, global alpha, interpolation quality and blend mode in a GState stack, saved and
 * restored together with Cairo's own state. Path, fill, stroke, clip and image calls draw through
 * Cairo. A caller buffer in a foreign layout is imported once and exported back on each flush. A
 * snapshot can move the context's memory pages to the new image instead of copying them, so
 * willDraw must run before any pixel is touched to get them back. Image drawing takes shortcuts
 * (writing pixels in place, area averaging) when the context is blank and the mapping lands on
 * whole pixels.
 */
#include "coregraphics/CGContext.h"

#include "coregraphics/CGBitmapLayout.h"
#include "coregraphics/CGImageResampler.h"
#include "foundation/NSLog.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// Cairo's own limit on an image surface's side; the pixel cap keeps one context within 1 GiB.
constexpr size_t kMaxSide = 32767;
// 2^28 = 268,435,456 pixels. For example, 16384 × 16384 fits exactly.
constexpr size_t kMaxPixels = size_t(1) << 28;

// Drawing state that is saved and restored together with the Cairo state. The colours, global
// alpha and interpolation quality are applied from here when drawing, not held by Cairo.
struct GState {
    CGColor fill{0, 0, 0, 1};
    CGColor stroke{0, 0, 0, 1};
    CGFloat alpha = 1;
    CGInterpolationQuality quality = kCGInterpolationDefault;
    CGBlendMode blend = kCGBlendModeNormal;
    // A transform that cannot be inverted was applied: nothing draws until the state is restored.
    bool degenerate = false;
};

bool isFinite(CGFloat v) { return std::isfinite(v); }
bool isFinite(CGRect r) { return isFinite(r.origin.x) && isFinite(r.origin.y) && isFinite(r.size.width) && isFinite(r.size.height); }

CGFloat clamp01(CGFloat v) { return std::isnan(v) ? 0 : std::clamp(v, 0.0, 1.0); }

// The fields line up one to one: Cairo's xx, yx, xy, yy, x0, y0 are a, b, c, d, tx, ty.
cairo_matrix_t toCairo(const CGAffineTransform& t)
{
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    return m;
}

CGAffineTransform fromCairo(const cairo_matrix_t& m) { return {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0}; }

// A matrix is usable only when all six entries are finite and its determinant is finite and
// non-zero, which means Cairo can invert it.
bool usable(const cairo_matrix_t& m)
{
    double det = m.xx * m.yy - m.yx * m.xy;
    return isFinite(m.xx) && isFinite(m.yx) && isFinite(m.xy) && isFinite(m.yy) && isFinite(m.x0) && isFinite(m.y0) && det != 0
        && isFinite(det);
}

// kCGBlendModeNormal falls through to OVER.
cairo_operator_t operatorFor(CGBlendMode mode)
{
    switch (mode) {
    case kCGBlendModeMultiply: return CAIRO_OPERATOR_MULTIPLY;
    case kCGBlendModeScreen: return CAIRO_OPERATOR_SCREEN;
    case kCGBlendModeOverlay: return CAIRO_OPERATOR_OVERLAY;
    case kCGBlendModeClear: return CAIRO_OPERATOR_CLEAR;
    case kCGBlendModeCopy: return CAIRO_OPERATOR_SOURCE;
    case kCGBlendModeSourceIn: return CAIRO_OPERATOR_IN;
    case kCGBlendModeDestinationOut: return CAIRO_OPERATOR_DEST_OUT;
    case kCGBlendModeNormal: break;
    }
    return CAIRO_OPERATOR_OVER;
}

// Snaps a transform that is a quarter-turn/mirror with an integer offset (up to rounding noise,
// such as cos(pi/2) != 0) onto exact values, so such draws copy pixels instead of resampling.
bool snapToPixelGrid(CGAffineTransform& t)
{
    // A value is accepted only within 1e-9 of -1, 0 or 1. For example, 6.1e-17 snaps to 0, while
    // 0.5 fails.
    auto snapUnit = [](CGFloat& v) {
        CGFloat r = std::round(v);
        if (std::fabs(v - r) > 1e-9 || std::fabs(r) > 1)
            return false;
        v = r;
        return true;
    };
    CGAffineTransform s = t;
    if (!snapUnit(s.a) || !snapUnit(s.b) || !snapUnit(s.c) || !snapUnit(s.d))
        return false;
    // The result must be either a scale or mirror by ±1, or a quarter-turn that swaps the axes.
    // For example, a rotation by pi/2 snaps to b = 1 and c = -1.
    bool axisAligned = s.b == 0 && s.c == 0 && s.a != 0 && s.d != 0;
    bool swapped = s.a == 0 && s.d == 0 && s.b != 0 && s.c != 0;
    if (!axisAligned && !swapped)
        return false;
    // The offsets must also be whole numbers to within 1e-6. Otherwise the transform does not land
    // on the pixel grid.
    CGFloat rx = std::round(s.tx), ry = std::round(s.ty);
    if (std::fabs(s.tx - rx) > 1e-6 || std::fabs(s.ty - ry) > 1e-6)
        return false;
    s.tx = rx;
    s.ty = ry;
    // t is written only on success. On every false return it keeps its original value.
    t = s;
    return true;
}

} // namespace

// Owns the Cairo surface and context, which draw over either the context's own CGPixelBuffer or a
// caller's buffer. Copying is deleted because the destructor destroys the raw Cairo pointers.
class CGContext {
public:
    CGContext() = default;
    CGContext(const CGContext&) = delete;
    CGContext& operator=(const CGContext&) = delete;
    ~CGContext()
    {
        // Flushing first writes a foreign-layout caller buffer back one last time before teardown.
        flush();
        if (cr)
            cairo_destroy(cr);
        if (surface)
            cairo_surface_destroy(surface);
    }

    // Sets up the surface over `data` (rows `stride` bytes apart) and the Cairo context.
    bool attach(uint8_t* data, size_t stride)
    {
        // An opaque context uses RGB24, whose top byte Cairo does not define. The creators cap
        // width and height at 32767, so the int casts hold.
        surface = cairo_image_surface_create_for_data(data, opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32,
                                                      static_cast<int>(width), static_cast<int>(height),
                                                      static_cast<int>(stride));
        // On failure the partly built object is returned as false, and its destructor releases
        // whatever was created.
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
            return false;
        cr = cairo_create(surface);
        if (cairo_status(cr) != CAIRO_STATUS_SUCCESS)
            return false;
        pixelData = data;
        pixelStride = stride;
        // Starting values: lines one unit wide and a miter limit of 10.
        cairo_set_line_width(cr, 1);
        cairo_set_miter_limit(cr, 10);
        return true;
    }

    void flush()
    {
        if (!surface)
            return;
        cairo_surface_flush(surface);
        // While pages are lent, the current picture is in the lent buffer and pixelData reads as
        // zeros, so the export reads from the lent buffer instead.
        if (callerData)
            CGBitmapLayoutExport(callerLayout, lent ? lent->data() : pixelData, pixelStride, callerData, callerStride,
                                 width, height);
    }

    // A degenerate state blocks drawing until the GState that caused it is restored.
    bool canDraw() const { return cr && !state.degenerate; }

    // Called before anything may read or write the surface's pixels.
    void willDraw()
    {
        // Any drawing clears pristine. Only a whole-surface CGContextClearRect sets it again.
        pristine = false;
        // With no lent pages, the surface memory is already current. Otherwise a use_count above 1
        // means an image still holds the buffer, so its pages must stay with it and the picture is
        // copied back instead.
        if (!lent)
            return;
        // Take the pages back when no image holds them any more, else copy the picture back.
        if (lent.use_count() > 1 || !movePages(lent->data(), pixelData, lent->byteCount()))
            std::memcpy(pixelData, lent->data(), lent->byteCount());
        // Cairo is told its memory changed behind its back, and lent is dropped so that the next
        // snapshot takes a new buffer.
        cairo_surface_mark_dirty(surface);
        lent.reset();
    }

    // Moves the pages of `from` to `to` without copying; `from` stays mapped and reads as zeros.
    static bool movePages(uint8_t* from, uint8_t* to, size_t size)
    {
        // The page size is read once. Moves under 1 MiB, or with either end not page aligned, are
        // refused so that the caller falls back to memcpy.
        static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
        if (size < (size_t(1) << 20) || reinterpret_cast<uintptr_t>(from) % page
            || reinterpret_cast<uintptr_t>(to) % page)
            return false;
        // MREMAP_DONTUNMAP keeps the source mapped, now reading as zeros. MREMAP_FIXED places the
        // pages exactly at `to`, replacing what was mapped there. On error mremap returns
        // MAP_FAILED, which never equals `to`.
        void* moved = mremap(from, size, size, MREMAP_MAYMOVE | MREMAP_FIXED | MREMAP_DONTUNMAP, to);
        return moved == to;
    }

    // The step is multiplied in front of the current matrix, so it acts first on user coordinates.
    // If the result cannot be inverted, the matrix is left as it was and the state is marked
    // degenerate.
    void applyTransform(const cairo_matrix_t& step)
    {
        if (state.degenerate)
            return;
        cairo_matrix_t current, next;
        cairo_get_matrix(cr, &current);
        cairo_matrix_multiply(&next, &step, &current);
        if (!usable(next)) {
            state.degenerate = true;
            return;
        }
        cairo_set_matrix(cr, &next);
    }

    size_t width = 0, height = 0;
    bool opaque = false;
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    // What the surface draws into: our own pixels, or the caller's buffer when its layout is Cairo's.
    std::shared_ptr<CGPixelBuffer> pixels;
    // Base address and row pitch of whichever memory the surface draws into.
    uint8_t* pixelData = nullptr;
    size_t pixelStride = 0;
    // A caller's buffer of another layout, written back on flush.
    uint8_t* callerData = nullptr;
    size_t callerStride = 0;
    CGBitmapLayout callerLayout;

    // Our pixels are untouched since creation (all transparent).
    bool pristine = false;
    // The last snapshot took our pages instead of a copy; they come back on the next drawing.
    std::shared_ptr<CGPixelBuffer> lent;

    // The current state. `saved` holds one copy per CGContextSaveGState, kept at the same depth as
    // Cairo's own save stack.
    GState state;
    std::vector<GState> saved;
};

namespace {

// Both sides must be between 1 and 32767, and the area at most 2^28. For example, 32767 × 32767 ≈
// 1.07e9 pixels fails the area test.
bool sizeAllowed(size_t width, size_t height)
{
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide && width * height <= kMaxPixels;
}

// Fills or strokes the current path (consuming it) with the current source. `paintAlpha` fades a
// pattern source (colours carry their alpha already). Cairo's IN operator would also clear
// everything outside the shape; here, as for every other mode, only the shape is affected.
enum class Coverage { Fill, Stroke };
void renderPath(CGContext& c, Coverage coverage, double paintAlpha)
{
    cairo_t* cr = c.cr;
    // For the other operators with paintAlpha below 1, the path becomes a clip and the source is
    // painted through it at that alpha, because cairo_fill takes no alpha.
    if (cairo_get_operator(cr) != CAIRO_OPERATOR_IN) {
        if (paintAlpha >= 1) {
            coverage == Coverage::Fill ? cairo_fill(cr) : cairo_stroke(cr);
        } else {
            cairo_save(cr);
            cairo_clip(cr);
            cairo_paint_with_alpha(cr, paintAlpha);
            cairo_restore(cr);
        }
        return;
    }

    // The IN case takes three steps: build a coverage mask of the shape, compute source IN a copy
    // of the surface, then write that result with SOURCE through the mask. Pixels outside the
    // shape keep their values.
    cairo_save(cr);
    // The source is referenced here because later set_source calls replace it on the context.
    cairo_pattern_t* source = cairo_pattern_reference(cairo_get_source(cr));
    // The shape's coverage.
    cairo_push_group_with_content(cr, CAIRO_CONTENT_ALPHA);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    coverage == Coverage::Fill ? cairo_fill(cr) : cairo_stroke(cr);
    cairo_pattern_t* mask = cairo_pop_group(cr);
    // source IN destination, everywhere.
    cairo_push_group(cr);
    cairo_save(cr);
    // The copy of the surface is painted at the identity matrix so that it lines up pixel for
    // pixel with the device.
    cairo_identity_matrix(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, c.surface, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_IN);
    cairo_set_source(cr, source);
    // paintAlpha is capped at 1 for cairo_paint_with_alpha.
    cairo_paint_with_alpha(cr, std::min(paintAlpha, 1.0));
    cairo_pattern_t* blended = cairo_pop_group(cr);
    // ...kept only where the shape is. Both groups line up with the user space they were popped in.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source(cr, blended);
    cairo_mask(cr, mask);
    // The three patterns referenced above are released once the mask has been applied.
    cairo_pattern_destroy(blended);
    cairo_pattern_destroy(mask);
    cairo_pattern_destroy(source);
    cairo_restore(cr);
}

void setSourceColor(CGContext& c, const CGColor& color)
{
    // Each component is clamped to 0..1, and the global alpha multiplies the colour's alpha. For
    // example, colour alpha 0.5 under context alpha 0.5 paints at 0.25.
    cairo_set_source_rgba(c.cr, clamp01(color.red), clamp01(color.green), clamp01(color.blue),
                          clamp01(color.alpha) * c.state.alpha);
}

void fillCurrentPath(CGContext& c)
{
    setSourceColor(c, c.state.fill);
    renderPath(c, Coverage::Fill, 1);
}

void strokeCurrentPath(CGContext& c)
{
    setSourceColor(c, c.state.stroke);
    renderPath(c, Coverage::Stroke, 1);
}

void addEllipse(cairo_t* cr, CGRect r)
{
    // Standardizing makes a negative width give the same ellipse. An empty or non-finite rectangle
    // adds nothing.
    r = CGRectStandardize(r);
    if (!isFinite(r) || r.size.width == 0 || r.size.height == 0)
        return;
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    // A unit circle is scaled to the half-sizes. For example, rect (0,0,20,10) centres at (10,5)
    // with radii 10 and 5. The saved matrix is put back afterwards so the scale does not reach
    // later path or stroke calls.
    cairo_translate(cr, r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2);
    cairo_scale(cr, r.size.width / 2, r.size.height / 2);
    // A new sub-path stops the arc from being joined by a line to the previous current point.
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
    cairo_close_path(cr);
    cairo_set_matrix(cr, &m);
}

void addRect(cairo_t* cr, CGRect r)
{
    // A null or non-finite rectangle adds nothing to the path.
    if (isFinite(r) && !CGRectIsNull(r))
        cairo_rectangle(cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
}

// Every quality other than None and Low uses GOOD.
cairo_filter_t filterFor(CGInterpolationQuality quality)
{
    switch (quality) {
    case kCGInterpolationNone: return CAIRO_FILTER_NEAREST;
    case kCGInterpolationLow: return CAIRO_FILTER_BILINEAR;
    default: return CAIRO_FILTER_GOOD;
    }
}

} // namespace

// Checks the colour space, layout, size and stride, then takes one of two paths. It either draws
// straight into `data`, or draws into a private buffer that imports `data` now and exports back on
// every flush. A bytesPerRow of 0 means tightly packed rows; for example, width 100 gives a stride
// of 400.
CGContextRef CGBitmapContextCreate(void* data, size_t width, size_t height, size_t bitsPerComponent,
                                   size_t bytesPerRow, const CGColorSpaceRef& space, uint32_t bitmapInfo)
{
    if (!space) {
        NSLog("CGBitmapContextCreate: no colour space");
        return nullptr;
    }
    auto layout = CGBitmapLayout::fromBitmapInfo(bitmapInfo);
    if (bitsPerComponent != 8 || !layout) {
        NSLog("CGBitmapContextCreate: unsupported layout: %zu bits per component, bitmap info 0x%x",
              bitsPerComponent, bitmapInfo);
        return nullptr;
    }
    if (!sizeAllowed(width, height)) {
        NSLog("CGBitmapContextCreate: unsupported size %zu x %zu", width, height);
        return nullptr;
    }
    const size_t minStride = width * 4;
    size_t stride = bytesPerRow ? bytesPerRow : minStride;
    // The stride must hold a full row and fit Cairo's int.
    if (stride < minStride || stride > std::numeric_limits<int>::max()) {
        NSLog("CGBitmapContextCreate: %zu bytes per row do not hold %zu pixels", bytesPerRow, width);
        return nullptr;
    }

    auto context = std::make_shared<CGContext>();
    context->width = width;
    context->height = height;
    context->opaque = !layout->hasAlpha;
    // Drawing straight into the caller's memory needs Cairo's exact byte layout plus 4-byte
    // alignment of both the base address and the rows.
    bool direct = data && layout->isNative() && stride % 4 == 0 && reinterpret_cast<uintptr_t>(data) % 4 == 0;
    bool attached;
    if (direct) {
        attached = context->attach(static_cast<uint8_t*>(data), stride);
    } else {
        context->pixels = CGPixelBuffer::create(width, height);
        if (!context->pixels) {
            NSLog("CGBitmapContextCreate: out of memory for %zu x %zu pixels", width, height);
            return nullptr;
        }
        if (data) {
            CGBitmapLayoutImport(*layout, static_cast<const uint8_t*>(data), stride, context->pixels->data(),
                                 context->pixels->bytesPerRow(), width, height);
        }
        // Only a private buffer with nothing imported is marked pristine.
        context->pristine = !data;
        attached = context->attach(context->pixels->data(), context->pixels->bytesPerRow());
        if (attached && data) {
            // Cairo is told the imported pixels were written outside its knowledge.
            cairo_surface_mark_dirty(context->surface);
            context->callerData = static_cast<uint8_t*>(data);
            context->callerStride = stride;
            context->callerLayout = *layout;
        }
    }
    if (!attached) {
        NSLog("CGBitmapContextCreate: cannot draw into %zu x %zu pixels", width, height);
        return nullptr;
    }
    // Origin at the lower left, y up.
    cairo_matrix_t flip;
    // For example, user y = 0 maps to device row `height`, and y = height maps to row 0.
    cairo_matrix_init(&flip, 1, 0, 0, -1, 0, static_cast<double>(height));
    cairo_set_matrix(context->cr, &flip);
    return context;
}

// Pixel size is points times scale, rounded, with at least one pixel per side. For example, 10.3 ×
// 5 at scale 2 gives 21 × 10 pixels. No flip is applied, so user space is y-down and scaled by
// `scale`.
CGContextRef CGContextCreateImageContext(CGSize size, CGFloat scale, bool opaque)
{
    if (!isFinite(size.width) || !isFinite(size.height) || !isFinite(scale) || size.width <= 0 || size.height <= 0
        || scale <= 0) {
        NSLog("CGContextCreateImageContext: invalid size %g x %g at scale %g", size.width, size.height, scale);
        return nullptr;
    }
    double w = std::max(1.0, std::round(size.width * scale));
    double h = std::max(1.0, std::round(size.height * scale));
    // Checking against kMaxSide while the values are still doubles keeps huge values out of the
    // size_t conversion.
    if (w > kMaxSide || h > kMaxSide || !sizeAllowed(size_t(w), size_t(h))) {
        NSLog("CGContextCreateImageContext: %g x %g pixels is too large", w, h);
        return nullptr;
    }
    auto context = std::make_shared<CGContext>();
    context->width = size_t(w);
    context->height = size_t(h);
    context->opaque = opaque;
    context->pixels = CGPixelBuffer::create(context->width, context->height);
    if (!context->pixels) {
        NSLog("CGContextCreateImageContext: out of memory for %g x %g pixels", w, h);
        return nullptr;
    }
    if (!context->attach(context->pixels->data(), context->pixels->bytesPerRow())) {
        NSLog("CGContextCreateImageContext: cannot draw into %g x %g pixels", w, h);
        return nullptr;
    }
    cairo_scale(context->cr, scale, scale);
    // The buffer is the context's own and nothing was imported, so it starts pristine.
    context->pristine = true;
    return context;
}

// Snapshots the pixels into a new, tightly packed buffer. If pages are still lent, nothing has
// drawn since the last snapshot, so that buffer is shared again. Returns null for a null or
// unattached context.
CGImageRef CGBitmapContextCreateImage(const CGContextRef& context)
{
    if (!context || !context->surface)
        return nullptr;
    CGContext& c = *context;
    if (c.lent)
        return CGImage::createWithPixels(c.lent); // nothing drawn since the last snapshot
    // Cairo finishes any pending writes before the memory is read.
    cairo_surface_flush(c.surface);
    auto copy = CGPixelBuffer::createUninitialized(c.width, c.height);
    if (!copy) {
        NSLog("CGBitmapContextCreateImage: out of memory for %zu x %zu pixels", c.width, c.height);
        return nullptr;
    }
    const size_t rowBytes = c.width * 4;
    // A big picture changes hands without a copy: its pages move to the image, and come back
    // (or are copied back) only if the context draws again.
    if (c.pixels && c.pixelData == c.pixels->data()
        && CGContext::movePages(c.pixelData, copy->data(), copy->byteCount())) {
        // Only the context's own buffer can lend its pages; a caller's buffer is always copied.
        c.lent = copy;
    } else if (c.pixelStride == rowBytes) {
        std::memcpy(copy->data(), c.pixelData, rowBytes * c.height);
    } else {
        for (size_t y = 0; y < c.height; ++y)
            std::memcpy(copy->row(y), c.pixelData + y * c.pixelStride, rowBytes);
    }
    if (c.opaque) {
        // The unused byte of an opaque surface is undefined; the image says opaque.
        for (size_t y = 0; y < c.height; ++y) {
            // Setting the top byte of each native 0xAARRGGBB word makes alpha 255.
            uint32_t* d = reinterpret_cast<uint32_t*>(copy->row(y));
            for (size_t x = 0; x < c.width; ++x)
                d[x] |= 0xFF000000u;
        }
    }
    return CGImage::createWithPixels(std::move(copy));
}

// A null context reports 0.
size_t CGBitmapContextGetWidth(const CGContextRef& context) { return context ? context->width : 0; }
size_t CGBitmapContextGetHeight(const CGContextRef& context) { return context ? context->height : 0; }

void CGContextFlush(const CGContextRef& context)
{
    if (context)
        context->flush();
}

// Dropping this reference destroys the context, and with it flushes, once no other holder remains.
void CGContextRelease(CGContextRef& context) { context.reset(); }

void CGContextSaveGState(const CGContextRef& context)
{
    if (!context || !context->cr)
        return;
    cairo_save(context->cr);
    // The GState is pushed together with cairo_save so that both stacks stay the same depth.
    context->saved.push_back(context->state);
}

void CGContextRestoreGState(const CGContextRef& context)
{
    if (!context || !context->cr)
        return;
    if (context->saved.empty()) {
        // Cairo would stop drawing for good on an unbalanced restore.
        NSLog("CGContextRestoreGState: no saved state to restore");
        return;
    }
    cairo_restore(context->cr);
    // Restoring the GState also clears `degenerate` when the transform that set it came after the
    // matching save.
    context->state = context->saved.back();
    context->saved.pop_back();
}

// A transform whose result cannot be inverted leaves the CTM unchanged and stops drawing until the
// next restore.
void CGContextConcatCTM(const CGContextRef& context, const CGAffineTransform& transform)
{
    if (context && context->cr)
        context->applyTransform(toCairo(transform));
}

void CGContextTranslateCTM(const CGContextRef& context, CGFloat tx, CGFloat ty)
{
    CGContextConcatCTM(context, CGAffineTransformMakeTranslation(tx, ty));
}

void CGContextRotateCTM(const CGContextRef& context, CGFloat angle)
{
    CGContextConcatCTM(context, CGAffineTransformMakeRotation(angle));
}

void CGContextScaleCTM(const CGContextRef& context, CGFloat sx, CGFloat sy)
{
    CGContextConcatCTM(context, CGAffineTransformMakeScale(sx, sy));
}

// Returns identity for a null or unattached context. Otherwise it returns the full device matrix,
// including the creator's initial flip or scale.
CGAffineTransform CGContextGetCTM(const CGContextRef& context)
{
    if (!context || !context->cr)
        return CGAffineTransformIdentity;
    cairo_matrix_t m;
    cairo_get_matrix(context->cr, &m);
    return fromCairo(m);
}

// Stored only in the GState. CGContextDrawImage reads it to choose the Cairo filter and to decide
// on area averaging.
void CGContextSetInterpolationQuality(const CGContextRef& context, CGInterpolationQuality quality)
{
    if (context)
        context->state.quality = quality;
}

// Maps the image onto `rect` through the CTM, then uses the first method that applies: write
// pixels straight in when the context is blank and the mapping lands exactly on the pixel grid,
// average areas for plain downscales, or else fill through a Cairo pattern. The path under
// construction is kept.
void CGContextDrawImage(const CGContextRef& context, CGRect rect, const CGImageRef& image)
{
    if (!context || !context->canDraw() || !image)
        return;
    rect = CGRectStandardize(rect);
    if (!isFinite(rect) || CGRectIsEmpty(rect))
        return;
    CGContext& c = *context;
    cairo_t* cr = c.cr;
    const double iw = static_cast<double>(image->width()), ih = static_cast<double>(image->height());

    // Image pixels -> user space: the top row lands on the rectangle's maximum y.
    CGAffineTransform toUser{rect.size.width / iw, 0, 0, -rect.size.height / ih, rect.origin.x,
                             rect.origin.y + rect.size.height};
    cairo_matrix_t ctm;
    cairo_get_matrix(cr, &ctm);
    // Applying toUser and then the CTM takes image pixels to device pixels. For example, a 100×50
    // image in rect (0,0,100,50) on a bitmap context 50 pixels high: toUser flips y and the CTM
    // flips it back, giving ty = 50*(-1) + 50 = 0, so the map is the identity.
    CGAffineTransform toDevice = CGAffineTransformConcat(toUser, fromCairo(ctm));
    bool exact = snapToPixelGrid(toDevice);
    cairo_matrix_t patternMatrix = toCairo(toDevice);
    // The pattern matrix must map device space back to image space, so it is the inverse of
    // toDevice. A map that cannot be inverted draws nothing.
    if (!usable(patternMatrix) || cairo_matrix_invert(&patternMatrix) != CAIRO_STATUS_SUCCESS)
        return;

    // Read before willDraw, which clears the flag.
    const bool wasPristine = c.pristine;
    // The pages must come back before any pixel is read or written.
    c.willDraw();

    // The part of the surface the image covers.
    const CGRect covered = CGRectApplyAffineTransform(CGRectMake(0, 0, iw, ih), toDevice);
    if (!isFinite(covered))
        return;
    double cx0, cy0, cx1, cy1;
    cairo_save(cr);
    cairo_identity_matrix(cr);
    // The clip extents are taken at the identity matrix, so they come out in device pixels.
    cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
    cairo_restore(cr);
    // The visible box is the covered area intersected with the clip and the surface, widened out
    // to whole pixels. For example, covered x from -10.5 to 40.2 on a surface 32 wide gives left 0
    // and right 32.
    const long left = long(std::floor(std::max({CGRectGetMinX(covered), cx0, 0.0})));
    const long top = long(std::floor(std::max({CGRectGetMinY(covered), cy0, 0.0})));
    const long right = long(std::ceil(std::min({CGRectGetMaxX(covered), cx1, double(c.width)})));
    const long bottom = long(std::ceil(std::min({CGRectGetMaxY(covered), cy1, double(c.height)})));
    if (right <= left || bottom <= top)
        return; // nothing of it is visible
    const size_t visibleWidth = size_t(right - left), visibleHeight = size_t(bottom - top);

    // Onto a blank surface, covering whole pixels, with nothing in the way, drawing is writing
    // the image's pixels (moved or resampled) in place.
    auto whole = [](double v) { return std::fabs(v - std::round(v)) < 1e-6; };
    // Direct writing also needs a non-opaque surface, full global alpha, and every edge within
    // 1e-6 of a pixel boundary.
    bool direct = wasPristine && !c.opaque && c.state.alpha >= 1 && whole(CGRectGetMinX(covered))
        && whole(CGRectGetMaxX(covered)) && whole(CGRectGetMinY(covered)) && whole(CGRectGetMaxY(covered));
    if (direct) {
        const cairo_operator_t op = cairo_get_operator(cr);
        // The clip in device pixels (Cairo gives it in the user space of the present matrix).
        cairo_save(cr);
        cairo_identity_matrix(cr);
        cairo_rectangle_list_t* clips = cairo_copy_clip_rectangle_list(cr);
        cairo_restore(cr);
        // Writing in place gives the same result as drawing only with OVER or SOURCE onto blank
        // pixels, and only when the clip is one rectangle that covers the whole surface.
        direct = (op == CAIRO_OPERATOR_OVER || op == CAIRO_OPERATOR_SOURCE) && clips->status == CAIRO_STATUS_SUCCESS
            && clips->num_rectangles == 1 && clips->rectangles[0].x <= 0 && clips->rectangles[0].y <= 0
            && clips->rectangles[0].x + clips->rectangles[0].width >= double(c.width)
            && clips->rectangles[0].y + clips->rectangles[0].height >= double(c.height);
        cairo_rectangle_list_destroy(clips);
    }
    // Address of the first visible device pixel. left and top are never negative here.
    uint8_t* const target = c.pixelData + size_t(top) * c.pixelStride + size_t(left) * 4;
    // The flush before the write and mark_dirty after it bracket a direct write into Cairo's
    // memory.
    if (direct && exact) {
        cairo_surface_flush(c.surface);
        CGImageMovePixels(*image, toDevice.a, toDevice.b, toDevice.c, toDevice.d, toDevice.tx, toDevice.ty, left, top,
                          visibleWidth, visibleHeight, target, c.pixelStride);
        cairo_surface_mark_dirty(c.surface);
        return;
    }

    std::shared_ptr<CGPixelBuffer> resampled;
    // A pure scale has off-diagonal terms no larger than 1e-12 of the diagonal ones.
    const CGFloat sx = std::fabs(toDevice.a), sy = std::fabs(toDevice.d);
    const bool pureScale = std::fabs(toDevice.b) <= 1e-12 * sx && std::fabs(toDevice.c) <= 1e-12 * sy;
    // Area averaging applies only when all of these hold: the map is not exact, it has no
    // rotation, neither axis grows and at least one shrinks, and quality is not None or Low. For
    // example, a 200-pixel image drawn into 100 device pixels gives sx = 0.5.
    if (!exact && pureScale && sx <= 1 && sy <= 1 && (sx < 1 || sy < 1) && c.state.quality != kCGInterpolationNone
        && c.state.quality != kCGInterpolationLow) {
        // A downscale: average the source area behind each visible device pixel.
        if (direct) {
            cairo_surface_flush(c.surface);
            CGImageResampleArea(*image, toDevice.a, toDevice.tx, toDevice.d, toDevice.ty, left, top, visibleWidth,
                                visibleHeight, target, c.pixelStride);
            cairo_surface_mark_dirty(c.surface);
            return;
        }
        // When writing in place is not possible, the averaged visible part goes into a temporary
        // buffer, which is then drawn as an exact image.
        resampled = CGPixelBuffer::createUninitialized(visibleWidth, visibleHeight);
        if (!resampled) {
            NSLog("CGContextDrawImage: out of memory for %zu x %zu pixels", visibleWidth, visibleHeight);
            return;
        }
        CGImageResampleArea(*image, toDevice.a, toDevice.tx, toDevice.d, toDevice.ty, left, top, visibleWidth,
                            visibleHeight, resampled->data(), resampled->bytesPerRow());
        // The temporary buffer's pixel (0,0) is device pixel (left, top). The pattern needs only
        // that translation, and nearest filtering copies it one to one.
        cairo_matrix_init_translate(&patternMatrix, -double(left), -double(top));
        exact = true;
    }
    const auto& pixels = resampled ? resampled : image->pixels();

    // Cairo reads the pixel memory in place as ARGB32, the native layout.
    cairo_surface_t* source = cairo_image_surface_create_for_data(
        pixels->data(), CAIRO_FORMAT_ARGB32, static_cast<int>(pixels->width()), static_cast<int>(pixels->height()),
        static_cast<int>(pixels->bytesPerRow()));
    if (cairo_surface_status(source) != CAIRO_STATUS_SUCCESS) {
        NSLog("CGContextDrawImage: cannot draw an image of %zu x %zu pixels", image->width(), image->height());
        cairo_surface_destroy(source);
        return;
    }
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(source);
    cairo_pattern_set_matrix(pattern, &patternMatrix);
    // PAD repeats the edge pixels, so filtering at the image border samples those pixels rather
    // than empty space outside the image.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern, exact ? CAIRO_FILTER_NEAREST : filterFor(c.state.quality));

    // Drawing an image leaves the path being built alone.
    cairo_path_t* path = cairo_copy_path(cr);
    cairo_save(cr);
    cairo_new_path(cr);
    // The rectangle is built under the CTM, then the matrix is reset so that the pattern matrix
    // applies in device space.
    cairo_rectangle(cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    cairo_identity_matrix(cr);
    cairo_set_source(cr, pattern);
    // Global alpha is passed as paintAlpha, because an image pattern carries no colour alpha.
    renderPath(c, Coverage::Fill, c.state.alpha);
    cairo_restore(cr);
    // The path that was under construction before the draw is put back.
    cairo_new_path(cr);
    if (path->status == CAIRO_STATUS_SUCCESS)
        cairo_append_path(cr, path);
    cairo_path_destroy(path);
    cairo_pattern_destroy(pattern);
    cairo_surface_destroy(source);
}

void CGContextSetAlpha(const CGContextRef& context, CGFloat alpha)
{
    // Clamped to 0..1, with NaN becoming 0. It is only stored here and applied when colours and
    // images are painted.
    if (context)
        context->state.alpha = clamp01(alpha);
}

void CGContextSetBlendMode(const CGContextRef& context, CGBlendMode mode)
{
    if (!context || !context->cr)
        return;
    context->state.blend = mode;
    // The operator is set on Cairo as well, so cairo_save and cairo_restore keep it in step with
    // the GState.
    cairo_set_operator(context->cr, operatorFor(mode));
}

void CGContextSetShouldAntialias(const CGContextRef& context, bool antialias)
{
    if (context && context->cr)
        cairo_set_antialias(context->cr, antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

void CGContextSetRGBFillColor(const CGContextRef& context, CGFloat r, CGFloat g, CGFloat b, CGFloat a)
{
    // Stored unclamped; the components are clamped only when the colour becomes the Cairo source.
    if (context)
        context->state.fill = {r, g, b, a};
}

void CGContextSetRGBStrokeColor(const CGContextRef& context, CGFloat r, CGFloat g, CGFloat b, CGFloat a)
{
    if (context)
        context->state.stroke = {r, g, b, a};
}

void CGContextSetFillColorWithColor(const CGContextRef& context, const CGColorRef& color)
{
    if (context && color)
        context->state.fill = *color;
}

void CGContextSetStrokeColorWithColor(const CGContextRef& context, const CGColorRef& color)
{
    if (context && color)
        context->state.stroke = *color;
}

void CGContextSetLineWidth(const CGContextRef& context, CGFloat width)
{
    if (context && context->cr)
        cairo_set_line_width(context->cr, isFinite(width) && width > 0 ? width : 0);
}

void CGContextSetLineCap(const CGContextRef& context, CGLineCap cap)
{
    if (!context || !context->cr)
        return;
    // Any cap other than round or square maps to butt.
    cairo_line_cap_t value = cap == kCGLineCapRound    ? CAIRO_LINE_CAP_ROUND
                             : cap == kCGLineCapSquare ? CAIRO_LINE_CAP_SQUARE
                                                       : CAIRO_LINE_CAP_BUTT;
    cairo_set_line_cap(context->cr, value);
}

void CGContextSetLineJoin(const CGContextRef& context, CGLineJoin join)
{
    if (!context || !context->cr)
        return;
    cairo_line_join_t value = join == kCGLineJoinRound   ? CAIRO_LINE_JOIN_ROUND
                              : join == kCGLineJoinBevel ? CAIRO_LINE_JOIN_BEVEL
                                                         : CAIRO_LINE_JOIN_MITER;
    cairo_set_line_join(context->cr, value);
}

void CGContextBeginPath(const CGContextRef& context)
{
    if (context && context->cr)
        cairo_new_path(context->cr);
}

void CGContextMoveToPoint(const CGContextRef& context, CGFloat x, CGFloat y)
{
    // Non-finite coordinates are ignored and the path stays as it was.
    if (context && context->canDraw() && isFinite(x) && isFinite(y))
        cairo_move_to(context->cr, x, y);
}

void CGContextAddLineToPoint(const CGContextRef& context, CGFloat x, CGFloat y)
{
    if (context && context->canDraw() && isFinite(x) && isFinite(y))
        cairo_line_to(context->cr, x, y);
}

void CGContextAddQuadCurveToPoint(const CGContextRef& context, CGFloat cpx, CGFloat cpy, CGFloat x, CGFloat y)
{
    if (!context || !context->canDraw() || !isFinite(cpx) || !isFinite(cpy) || !isFinite(x) || !isFinite(y))
        return;
    cairo_t* cr = context->cr;
    // With no current point, the curve reduces to a move to its end point.
    if (!cairo_has_current_point(cr)) {
        cairo_move_to(cr, x, y);
        return;
    }
    double x0, y0;
    cairo_get_current_point(cr, &x0, &y0);
    // The quadratic is raised to a cubic: each control point lies 2/3 of the way from an end point
    // toward the quadratic control. For example, from (0,0) via (3,3) to (6,0) gives controls
    // (2,2) and (4,2).
    cairo_curve_to(cr, x0 + 2.0 / 3.0 * (cpx - x0), y0 + 2.0 / 3.0 * (cpy - y0), x + 2.0 / 3.0 * (cpx - x),
                   y + 2.0 / 3.0 * (cpy - y), x, y);
}

void CGContextAddCurveToPoint(const CGContextRef& context, CGFloat cp1x, CGFloat cp1y, CGFloat cp2x, CGFloat cp2y,
                              CGFloat x, CGFloat y)
{
    if (context && context->canDraw() && isFinite(cp1x) && isFinite(cp1y) && isFinite(cp2x) && isFinite(cp2y) && isFinite(x)
        && isFinite(y))
        cairo_curve_to(context->cr, cp1x, cp1y, cp2x, cp2y, x, y);
}

void CGContextAddRect(const CGContextRef& context, CGRect rect)
{
    if (context && context->canDraw())
        addRect(context->cr, rect);
}

void CGContextAddEllipseInRect(const CGContextRef& context, CGRect rect)
{
    if (context && context->canDraw())
        addEllipse(context->cr, rect);
}

void CGContextAddArc(const CGContextRef& context, CGFloat x, CGFloat y, CGFloat radius, CGFloat startAngle,
                     CGFloat endAngle, int clockwise)
{
    if (!context || !context->canDraw() || !isFinite(x) || !isFinite(y) || !isFinite(radius) || !isFinite(startAngle)
        || !isFinite(endAngle))
        return;
    // A negative radius is drawn with its absolute value.
    radius = std::fabs(radius);
    // "Clockwise" is the sense of decreasing angles, as in y-up user space.
    if (clockwise)
        cairo_arc_negative(context->cr, x, y, radius, startAngle, endAngle);
    else
        cairo_arc(context->cr, x, y, radius, startAngle, endAngle);
}

void CGContextClosePath(const CGContextRef& context)
{
    if (context && context->cr)
        cairo_close_path(context->cr);
}

// The path is consumed even when nothing draws, such as after a degenerate transform.
void CGContextStrokePath(const CGContextRef& context)
{
    if (!context || !context->cr)
        return;
    if (context->canDraw()) {
        context->willDraw();
        strokeCurrentPath(*context);
    }
    cairo_new_path(context->cr);
}

void CGContextFillPath(const CGContextRef& context)
{
    if (!context || !context->cr)
        return;
    if (context->canDraw()) {
        context->willDraw();
        fillCurrentPath(*context);
    }
    cairo_new_path(context->cr);
}

void CGContextClip(const CGContextRef& context)
{
    if (!context || !context->cr)
        return;
    cairo_t* cr = context->cr;
    if (context->state.degenerate)
        cairo_new_path(cr); // nothing draws anyway until the state is restored
    else
        cairo_clip(cr);
}

void CGContextClipToRect(const CGContextRef& context, CGRect rect)
{
    if (!context || !context->canDraw())
        return;
    cairo_t* cr = context->cr;
    // The path under construction is saved here and put back after the rectangle clip.
    cairo_path_t* path = cairo_copy_path(cr);
    cairo_new_path(cr);
    rect = CGRectStandardize(rect);
    if (isFinite(rect) && !CGRectIsNull(rect))
        cairo_rectangle(cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    else
        cairo_rectangle(cr, 0, 0, 0, 0); // clips everything away
    cairo_clip(cr);
    if (path->status == CAIRO_STATUS_SUCCESS)
        cairo_append_path(cr, path);
    cairo_path_destroy(path);
}

// Any path under construction is replaced by the rectangle, which the fill then consumes.
void CGContextFillRect(const CGContextRef& context, CGRect rect)
{
    if (!context || !context->canDraw())
        return;
    context->willDraw();
    cairo_new_path(context->cr);
    addRect(context->cr, rect);
    fillCurrentPath(*context);
}

void CGContextStrokeRect(const CGContextRef& context, CGRect rect)
{
    if (!context || !context->canDraw())
        return;
    context->willDraw();
    cairo_new_path(context->cr);
    addRect(context->cr, rect);
    strokeCurrentPath(*context);
}

// Makes the pixels in `rect` transparent with the CLEAR operator. When the rectangle and the clip
// both cover the whole surface and the CTM has no rotation, it instead zeroes the memory directly
// and marks the context pristine.
void CGContextClearRect(const CGContextRef& context, CGRect rect)
{
    if (!context || !context->canDraw())
        return;
    CGContext& c = *context;
    cairo_t* cr = c.cr;
    // Clearing all of the pixels (nothing clipped away) leaves the context as blank as a new one,
    // so that a picture drawn next over whole pixels is written straight in.
    double x0, y0, x1, y1, cx0, cy0, cx1, cy1;
    cairo_save(cr);
    cairo_new_path(cr);
    addRect(cr, CGRectStandardize(rect));
    // The fill extents are taken in user space and their corners converted to device space. Two
    // corners describe the area only when the CTM is axis-aligned, which the test below also
    // requires.
    cairo_fill_extents(cr, &x0, &y0, &x1, &y1);
    cairo_user_to_device(cr, &x0, &y0);
    cairo_user_to_device(cr, &x1, &y1);
    cairo_new_path(cr);
    cairo_identity_matrix(cr);
    cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
    cairo_restore(cr);
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    const double W = double(c.width), H = double(c.height);
    const bool axisAligned = m.xy == 0 && m.yx == 0;
    const bool whole = axisAligned && std::min(x0, x1) <= 0 && std::min(y0, y1) <= 0 && std::max(x0, x1) >= W
        && std::max(y0, y1) >= H && cx0 <= 0 && cy0 <= 0 && cx1 >= W && cy1 >= H;
    // Opaque surfaces take the Cairo CLEAR path below instead of a memory clear.
    if (whole && c.pixelData && !c.opaque) {
        c.willDraw();
        cairo_surface_flush(c.surface);
        const size_t rowBytes = c.width * 4;
        if (c.pixelStride == rowBytes) {
            std::memset(c.pixelData, 0, rowBytes * c.height);
        } else {
            for (size_t y = 0; y < c.height; ++y)
                std::memset(c.pixelData + y * c.pixelStride, 0, rowBytes);
        }
        cairo_surface_mark_dirty(c.surface);
        c.pristine = true;
        return;
    }
    c.willDraw();
    cairo_new_path(cr);
    addRect(cr, rect);
    cairo_save(cr);
    // CLEAR is set inside save/restore so the context's blend operator is back in place
    // afterwards.
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_fill(cr);
    cairo_restore(cr);
}

void CGContextFillEllipseInRect(const CGContextRef& context, CGRect rect)
{
    if (!context || !context->canDraw())
        return;
    context->willDraw();
    cairo_new_path(context->cr);
    addEllipse(context->cr, rect);
    fillCurrentPath(*context);
}

// Calls willDraw first, so lent pages are back and pristine is cleared before outside code touches
// the surface.
cairo_t* CGContextGetCairo(const CGContextRef& context)
{
    if (!context || !context->cr)
        return nullptr;
    context->willDraw(); // whoever asks is about to draw
    return context->cr;
}
