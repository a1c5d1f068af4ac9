// The drawing screen on a 12-megapixel photo (4032 x 3024), on a 375 x 812 point screen at scale 3,
// where the photo fits to 365 x 273 points and the stroke overlay is 1095 x 819 pixels.
//
// Per stroke segment, over one long drag:
//   handler    drawLine alone: a new overlay image with one more segment (the images take turns
//              between two buffers, so only what the last segment changed is copied)
//   event      one finger move through the dispatcher: recogniser, action, drawLine
//   frame      the frame that shows it: the changed part of the screen painted again
// and the event and frame again with the canvas zoomed in as far as it goes.
// beside plain Cairo drawing the whole overlay again per segment (a fresh surface, the previous
// overlay copied in, one segment stroked) and the floor of stroking one segment onto a surface
// that is kept.
// Then buildResultImage, beside plain Cairo compositing the stretched overlay over the photo.
// Goals: 4 ms per event, 150 ms per result. Times are medians and 95th percentiles.
//
//   build/bench/draw/bench_draw [segments] [results]

#include "QPDrawViewController.h"

#include "backends/headless/HeadlessScreen.h"
#include "foundation/MediaClock.h"
#include "uikit/UIEventDispatcher.h"
#include "uikit/UIGraphics.h"
#include "uikit/UIImageView.h"
#include "uikit/UIScreen.h"
#include "uikit/UIScrollView.h"
#include "uikit/UISlider.h"
#include "uikit/UIWindow.h"

#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kWidth = 4032, kHeight = 3024;
constexpr double kEventGoalMs = 4, kResultGoalMs = 150;

double milliseconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

double percentile(std::vector<double> v, double fraction)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(fraction * double(v.size())))];
}

void report(const char* what, const std::vector<double>& ms, double goal = 0)
{
    std::printf("  %-44s median %8.3f ms   p95 %8.3f ms", what, percentile(ms, 0.5), percentile(ms, 0.95));
    if (goal > 0)
        std::printf("   goal %g ms: %s", goal, percentile(ms, 0.5) < goal ? "met" : "NOT met");
    std::printf("\n");
}

// A photo-like picture: bands of colour with small blocks over them.
UIImagePtr makePhoto()
{
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(kWidth, kHeight), true, 1);
    CGContextRef ctx = UIGraphicsGetCurrentContext();
    for (size_t band = 0; band < 64; ++band) {
        const double t = double(band) / 63.0;
        CGContextSetRGBFillColor(ctx, 0.2 + 0.7 * t, 0.5 + 0.3 * (1 - t), 0.9 - 0.6 * t, 1);
        CGContextFillRect(ctx, CGRectMake(0, kHeight * double(band) / 64.0, kWidth, kHeight / 64.0 + 1));
    }
    for (size_t i = 0; i < 4000; ++i) {
        CGContextSetRGBFillColor(ctx, double(i % 7) / 6.0, double(i % 5) / 4.0, double(i % 3) / 2.0, 1);
        CGContextFillRect(ctx, CGRectMake(double((i * 7919) % kWidth), double((i * 104729) % kHeight), 3 + double(i % 40),
                                          2 + double(i % 25)));
    }
    UIImagePtr image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

// A zig-zag across the overlay in steps of about 4 points, as a finger's 60 Hz moves are.
std::vector<CGPoint> strokePath(size_t count, CGSize overlay)
{
    std::vector<CGPoint> path;
    for (size_t i = 0; i < count; ++i) {
        const double t = double(i) * 4;
        const double x = std::fmod(t, 2 * (overlay.width - 20));
        path.push_back({10 + (x < overlay.width - 20 ? x : 2 * (overlay.width - 20) - x),
                        overlay.height / 2 + (overlay.height / 2 - 15) * std::sin(t / 97)});
    }
    return path;
}

// Plain Cairo: one segment, the whole overlay made again (fresh surface, previous copied in).
std::vector<double> cairoWholeRedraw(const std::vector<CGPoint>& path, int pw, int ph, double scale)
{
    std::vector<double> ms;
    cairo_surface_t* previous = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
    for (size_t i = 1; i < path.size(); ++i) {
        const auto start = Clock::now();
        cairo_surface_t* next = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
        cairo_t* cr = cairo_create(next);
        cairo_set_source_surface(cr, previous, 0, 0);
        cairo_paint(cr);
        cairo_scale(cr, scale, scale);
        cairo_set_source_rgb(cr, 1, 0, 0);
        cairo_set_line_width(cr, 10);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_move_to(cr, path[i - 1].x, path[i - 1].y);
        cairo_line_to(cr, path[i].x, path[i].y);
        cairo_stroke(cr);
        cairo_destroy(cr);
        cairo_surface_flush(next);
        cairo_surface_destroy(previous);
        previous = next;
        ms.push_back(milliseconds(start, Clock::now()));
    }
    cairo_surface_destroy(previous);
    return ms;
}

// Plain Cairo: one segment stroked onto a surface that is kept (the incremental floor).
std::vector<double> cairoIncremental(const std::vector<CGPoint>& path, int pw, int ph, double scale)
{
    std::vector<double> ms;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_set_line_width(cr, 10);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (size_t i = 1; i < path.size(); ++i) {
        const auto start = Clock::now();
        cairo_move_to(cr, path[i - 1].x, path[i - 1].y);
        cairo_line_to(cr, path[i].x, path[i].y);
        cairo_stroke(cr);
        cairo_surface_flush(surface);
        ms.push_back(milliseconds(start, Clock::now()));
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return ms;
}

// Plain Cairo on one core: the photo, then the overlay stretched over it, into a new surface.
double cairoResult(const UIImagePtr& photo, const UIImagePtr& strokes)
{
    auto wrap = [](const CGImageRef& image) {
        return cairo_image_surface_create_for_data(const_cast<unsigned char*>(image->data()), CAIRO_FORMAT_ARGB32,
                                                   int(image->width()), int(image->height()), int(image->width() * 4));
    };
    cairo_surface_t* photoSurface = wrap(photo->CGImage());
    cairo_surface_t* strokeSurface = wrap(strokes->CGImage());
    const auto start = Clock::now();
    cairo_surface_t* result = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(kWidth), int(kHeight));
    cairo_t* cr = cairo_create(result);
    cairo_set_source_surface(cr, photoSurface, 0, 0);
    cairo_paint(cr);
    cairo_scale(cr, double(kWidth) / double(strokes->CGImage()->width()), double(kHeight) / double(strokes->CGImage()->height()));
    cairo_set_source_surface(cr, strokeSurface, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(result);
    const double ms = milliseconds(start, Clock::now());
    cairo_surface_destroy(result);
    cairo_surface_destroy(photoSurface);
    cairo_surface_destroy(strokeSurface);
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    const size_t segments = argc > 1 ? size_t(std::max(10, std::atoi(argv[1]))) : 400;
    const int results = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;

    UIScreen::setMainScreenSize(CGSizeMake(375, 812), 3);
    HeadlessScreen screen;
    auto root = std::make_shared<UIViewController>();
    screen.window()->setRootViewController(root);
    screen.runForSeconds(0.1);

    UIImagePtr photo = makePhoto();
    auto draw = QPDrawViewController::initWithImage(photo);
    if (!draw) {
        std::fprintf(stderr, "bench_draw: no drawing screen (is the resource bundle beside the program?)\n");
        return 1;
    }
    root->presentViewController(draw, false);
    screen.runForSeconds(0.5);
    const CGSize overlay = draw->_drawingView->bounds().size;
    const double scale = UIScreen::mainScreen()->scale();
    const int pw = int(std::lround(overlay.width * scale)), ph = int(std::lround(overlay.height * scale));
    std::printf("overlay %g x %g points at scale %g: %d x %d pixels; %zu segments\n", overlay.width, overlay.height,
                scale, pw, ph, segments);

    const std::vector<CGPoint> path = strokePath(segments + 1, overlay);

    // The handler alone.
    std::vector<double> handler;
    for (size_t i = 1; i < path.size(); ++i) {
        const auto start = Clock::now();
        draw->drawLine(path[i - 1], path[i]);
        handler.push_back(milliseconds(start, Clock::now()));
    }

    // A finger along `fingerPath` (overlay points): the whole event, then the frame that shows it.
    auto& dispatcher = UIEventDispatcher::shared();
    const auto finger = [&](const std::vector<CGPoint>& fingerPath, std::vector<double>& events, std::vector<double>& frames) {
        draw->_drawingView->setImage(nullptr);
        screen.runForSeconds(0.1);
        // Screen points fixed before the drag: the canvas does not move under one finger.
        std::vector<CGPoint> points;
        for (CGPoint p : fingerPath)
            points.push_back(draw->_drawingView->convertPointToView(p, nullptr));
        dispatcher.sendTouches({{1, UITouchPhaseBegan, points[0]}}, MediaClock::now());
        screen.runForSeconds(1.0 / 60);
        for (size_t i = 1; i < points.size(); ++i) {
            auto start = Clock::now();
            dispatcher.sendTouches({{1, UITouchPhaseMoved, points[i]}}, MediaClock::now());
            auto end = Clock::now();
            if (i > 3) // once the pan has begun
                events.push_back(milliseconds(start, end));
            start = Clock::now();
            screen.runForSeconds(1.0 / 60);
            frames.push_back(milliseconds(start, Clock::now()));
        }
        dispatcher.sendTouches({{1, UITouchPhaseEnded, points.back()}}, MediaClock::now());
        screen.runForSeconds(0.1);
    };
    std::vector<double> events, frames;
    finger(path, events, frames);

    // The same, zoomed in as far as the canvas goes, over the part of the overlay on screen.
    auto canvas = draw->drawScrollView.lock();
    canvas->setZoomScale(canvas->maximumZoomScale());
    screen.runForSeconds(0.2);
    const CGRect visible = canvas->bounds();
    const CGPoint topLeft = draw->_drawingView->convertPointFromView(visible.origin, canvas);
    const CGPoint bottomRight = draw->_drawingView->convertPointFromView(
        CGPointMake(CGRectGetMaxX(visible), CGRectGetMaxY(visible)), canvas);
    std::vector<CGPoint> zoomedPath;
    for (CGPoint p : path) // the zig-zag squeezed into the visible part
        zoomedPath.push_back({topLeft.x + (bottomRight.x - topLeft.x) * p.x / overlay.width,
                              topLeft.y + (bottomRight.y - topLeft.y) * p.y / overlay.height});
    std::vector<double> zoomedEvents, zoomedFrames;
    finger(zoomedPath, zoomedEvents, zoomedFrames);

    std::printf("\none stroke segment:\n");
    report("drawLine (handler)", handler, kEventGoalMs);
    report("touch event through the dispatcher", events, kEventGoalMs);
    report("frame showing it", frames);
    std::printf("  zoomed in %gx:\n", canvas->zoomScale());
    report("touch event through the dispatcher", zoomedEvents, kEventGoalMs);
    report("frame showing it", zoomedFrames);
    report("plain Cairo, whole overlay again", cairoWholeRedraw(path, pw, ph, scale));
    report("plain Cairo, one segment on a kept surface", cairoIncremental(path, pw, ph, scale));

    std::vector<double> built, peer;
    for (int r = 0; r < results; ++r) {
        const auto start = Clock::now();
        UIImagePtr result = draw->buildResultImage();
        built.push_back(milliseconds(start, Clock::now()));
        if (!result) {
            std::fprintf(stderr, "bench_draw: no result image\n");
            return 1;
        }
        peer.push_back(cairoResult(photo, draw->_drawingView->image()));
    }
    std::printf("\nthe result on %zu x %zu pixels (%d runs):\n", kWidth, kHeight, results);
    report("buildResultImage", built, kResultGoalMs);
    report("plain Cairo, one core", peer);
    return 0;
}
