#pragma once
// Paints a view tree into a screen-sized surface of pixels at the screen's scale, repainting only
// the parts that changed since the last frame: views that moved, changed their look or asked to be
// redrawn. A view with content of its own keeps it in a backing store drawn at the pixel scale it
// is shown at, so a frame that only moves views draws no content again.

#include "coregraphics/CGAffineTransform.h"
#include "coregraphics/CGGeometry.h"
#include "coregraphics/CGImage.h"

#include <cstdint>
#include <memory>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;
class UIView;

class ScreenRenderer {
public:
    // A surface of size x scale pixels (rounded, at least 1 x 1; at most 16384 on a side).
    ScreenRenderer(CGSize points, CGFloat scale);
    ~ScreenRenderer();
    ScreenRenderer(const ScreenRenderer&) = delete;
    ScreenRenderer& operator=(const ScreenRenderer&) = delete;

    CGFloat scale() const { return m_scale; }
    size_t pixelWidth() const { return m_width; }
    size_t pixelHeight() const { return m_height; }

    // Paints what changed in the tree under `root` (whose own coordinates are the screen's) since
    // the last call. Returns false, touching no pixel, when nothing did.
    bool renderFrame(UIView& root);
    // Repaint everything at the next frame.
    void invalidateAll();
    // Repaint the given rectangle of the screen (in points, or in pixels) at the next frame.
    void invalidateRect(CGRect points);
    void invalidateDeviceRect(CGRect pixels);
    bool hasDirtyArea() const;

    // Frames painted so far, and the pixels repainted by the last one.
    uint64_t framesRendered() const { return m_frames; }
    uint64_t lastFramePixels() const { return m_lastFramePixels; }

    // The pixels painted since the last call, in screen pixels, for a backend that copies only what
    // changed to the display. Taking them empties the record.
    std::vector<CGRect> takeDamage();

    // A copy of the screen's pixels; null if the memory cannot be had.
    CGImageRef snapshot() const;
    // The pixels themselves (Cairo ARGB32), for a backend that shows them.
    cairo_surface_t* surface() const { return m_surface; }

private:
    void collectChanges(UIView& view, const CGAffineTransform& ctm, CGFloat parentAlpha, CGRect clip, bool visible);

    struct Impl;
    CGFloat m_scale;
    size_t m_width;
    size_t m_height;
    cairo_surface_t* m_surface = nullptr;
    std::unique_ptr<Impl> m_impl;
    uint64_t m_frames = 0;
    uint64_t m_lastFramePixels = 0;
};
