// The sticker tool on a 12-megapixel photo in the editor, on a 390 x 844 point screen at scale 3
// (the headless screen, so frames are painted as a phone's would be):
//
// 1. A resize-and-rotate drag: a finger on a sticker's resize handle goes round the sticker and
//    in and out, one touch event per step. Per event: the event's handling (dispatch, the
//    recogniser, the new size and turn) and the frame painted after it, against the goal of 2 ms
//    for both together (dragging at display rate).
// 2. Baking five stickers (snapshotImageView): the picture view rendered at the screen's scale and
//    stretched to 4032 x 3024, against the goal of 150 ms. Beside it, a peer: Cairo's own bilinear
//    stretch of a screen-sized picture to 12 megapixels.
//
//   build/bench/stickers/bench_stickers [events] [bakes]

#include "QPPhotoEditorSDK/QPPhotoEditorViewController.h"

#include "backends/headless/HeadlessScreen.h"
#include "foundation/MediaClock.h"
#include "uikit/UIButton.h"
#include "uikit/UIEventDispatcher.h"
#include "uikit/UIGraphics.h"
#include "uikit/UIImage.h"
#include "uikit/UIImageView.h"
#include "uikit/UIScreen.h"
#include "uikit/UIWindow.h"

#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kWidth = 4032, kHeight = 3024;

double ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

struct Summary {
    double median, p95, max;
};
Summary summarize(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 95 / 100)], v.back()};
}

UIImagePtr makePhoto()
{
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(kWidth, kHeight), true, 1);
    CGContextRef ctx = UIGraphicsGetCurrentContext();
    for (size_t band = 0; band < 64; ++band) {
        const double t = band / 63.0;
        CGContextSetRGBFillColor(ctx, 0.2 + 0.7 * t, 0.5 + 0.3 * (1 - t), 0.9 - 0.6 * t, 1);
        CGContextFillRect(ctx, CGRectMake(0, kHeight * band / 64.0, kWidth, kHeight / 64.0 + 1));
    }
    UIImagePtr image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

void sendFinger(UITouchPhase phase, CGPoint p)
{
    UIEventDispatcher::shared().sendTouches({{0, phase, p}}, MediaClock::now());
}

} // namespace

int main(int argc, char** argv)
{
    const int events = argc > 1 ? std::max(10, std::atoi(argv[1])) : 600;
    const int bakes = argc > 2 ? std::max(3, std::atoi(argv[2])) : 15;

    UIScreen::setMainScreenSize(CGSizeMake(390, 844), 3);
    HeadlessScreen screen;
    auto root = std::make_shared<UIViewController>();
    screen.window()->setRootViewController(root);
    auto editor = QPPhotoEditorViewController::initWithImage(makePhoto(), std::nullopt);
    if (!editor) {
        std::fprintf(stderr, "bench_stickers: initWithImage gave no editor\n");
        return 1;
    }
    root->presentViewController(editor, false);
    screen.runForSeconds(1);

    // Five stickers spread over the picture.
    editor->qpPhotoEditorSticker(nullptr);
    auto bar = editor->qpBottomContentView.lock();
    auto picture = editor->qpPhotoEditorImageView.lock();
    const CGSize area = picture->bounds().size;
    const CGPoint places[] = {{0.5, 0.5}, {0.25, 0.3}, {0.75, 0.3}, {0.25, 0.75}, {0.75, 0.75}};
    for (int i = 0; i < 5; ++i) {
        auto button = std::dynamic_pointer_cast<UIButton>(bar->subviews().at(size_t(i * 3)));
        editor->addImageSticker(button);
        picture->subviews().back()->setCenter(CGPointMake(area.width * places[i].x, area.height * places[i].y));
    }
    screen.runForSeconds(0.1);

    // --- The drag ---
    UIViewPtr sticker = picture->subviews().back();
    const CGSize size = sticker->bounds().size;
    CGPoint finger = sticker->convertPointToView(CGPointMake(size.width - 18, size.height - 18), nullptr);
    const CGPoint centre = sticker->convertPointToView(CGPointMake(size.width / 2, size.height / 2), nullptr);
    sendFinger(UITouchPhaseBegan, finger);
    screen.runForSeconds(1.0 / 60);
    const double radius = std::hypot(finger.x - centre.x, finger.y - centre.y);
    const double start = std::atan2(finger.y - centre.y, finger.x - centre.x);
    std::vector<double> handling, frames, total;
    for (int i = 1; i <= events; ++i) {
        // Round and round, the radius breathing in and out by a third.
        const double a = start + 0.02 * i, r = radius * (1 + 0.33 * std::sin(i * 0.05));
        finger = CGPointMake(centre.x + r * std::cos(a), centre.y + r * std::sin(a));
        const auto t0 = Clock::now();
        sendFinger(UITouchPhaseMoved, finger);
        const auto t1 = Clock::now();
        screen.runForSeconds(1.0 / 60);
        const auto t2 = Clock::now();
        handling.push_back(ms(t0, t1));
        frames.push_back(ms(t1, t2));
        total.push_back(ms(t0, t2));
    }
    sendFinger(UITouchPhaseEnded, finger);
    screen.runForSeconds(0.1);
    std::printf("resize-and-rotate drag, %d events (sticker now %.0f x %.0f points):\n", events,
                sticker->bounds().size.width, sticker->bounds().size.height);
    for (auto [name, values] : {std::pair{"event handling", &handling}, std::pair{"frame painted", &frames},
                                std::pair{"event + frame", &total}}) {
        const Summary s = summarize(*values);
        std::printf("  %-16s median %7.3f ms   p95 %7.3f ms   max %7.3f ms\n", name, s.median, s.p95, s.max);
    }
    std::printf("  goal: event + frame under 2 ms\n");

    // --- Baking ---
    std::vector<double> bakesMs;
    for (int i = 0; i < bakes; ++i) {
        const auto t0 = Clock::now();
        editor->snapshotImageView();
        bakesMs.push_back(ms(t0, Clock::now()));
    }
    const Summary bake = summarize(bakesMs);
    std::printf("snapshotImageView, five stickers, %zu x %zu result (%d runs): median %.1f ms, max %.1f ms (goal 150 ms)\n",
                size_t(editor->hdBitmap->size().width), size_t(editor->hdBitmap->size().height), bakes, bake.median, bake.max);

    // The peer: Cairo's own bilinear stretch of the screen-sized rendering to 12 megapixels.
    const int sw = int(area.width * 3), sh = int(area.height * 3);
    cairo_surface_t* small = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, sw, sh);
    {
        cairo_t* cr = cairo_create(small);
        cairo_pattern_t* ground = cairo_pattern_create_linear(0, 0, sw, sh);
        cairo_pattern_add_color_stop_rgb(ground, 0, 0.2, 0.5, 0.9);
        cairo_pattern_add_color_stop_rgb(ground, 1, 0.9, 0.8, 0.3);
        cairo_set_source(cr, ground);
        cairo_paint(cr);
        cairo_pattern_destroy(ground);
        cairo_destroy(cr);
    }
    std::vector<double> peerMs;
    for (int i = 0; i < bakes; ++i) {
        const auto t0 = Clock::now();
        cairo_surface_t* big = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
        cairo_t* cr = cairo_create(big);
        cairo_scale(cr, double(kWidth) / sw, double(kHeight) / sh);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, small, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(big);
        peerMs.push_back(ms(t0, Clock::now()));
    }
    cairo_surface_destroy(small);
    const Summary peer = summarize(peerMs);
    std::printf("peer: Cairo stretching %d x %d to %zu x %zu alone: median %.1f ms, max %.1f ms\n", sw, sh, kWidth, kHeight,
                peer.median, peer.max);
    root->dismissViewControllerAnimated(false);
    screen.runForSeconds(1);
    return 0;
}
