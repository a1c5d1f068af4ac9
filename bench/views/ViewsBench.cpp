// Screen painting: a full 390 x 844 point screen at scale 3 with a 1139 x 1519 picture and 40
// buttons with pictures, painted whole, and then a frame in which one label changes.
//
//   build/bench/views/bench_views [repetitions]

#include "uikit/ScreenRenderer.h"
#include "uikit/UIButton.h"
#include "uikit/UIGraphics.h"
#include "uikit/UIImageView.h"
#include "uikit/UILabel.h"
#include "uikit/UIScreen.h"
#include "uikit/UIWindow.h"

#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

// Runs op reps times and returns the middle of the sorted timings, which for an even count is the
// upper of the two middle values; for example, reps 30 returns index 15, the sixteenth smallest.
// reps must be at least one, or there is no element to return.
double medianMs(int reps, const std::function<void()>& op)
{
    std::vector<double> t;
    for (int i = 0; i < reps; ++i) {
        auto a = std::chrono::steady_clock::now();
        op();
        auto b = std::chrono::steady_clock::now();
        t.push_back(std::chrono::duration<double, std::milli>(b - a).count());
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

// Builds an opaque image at scale 1 from 16 horizontal bands, running from blue (0, 0.5, 1) at the
// top to red (1, 0.5, 0) at the bottom.
UIImagePtr picture(CGFloat width, CGFloat height)
{
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(width, height), true, 1);
    CGContextRef ctx = UIGraphicsGetCurrentContext();
    for (int i = 0; i < 16; ++i) {
        CGContextSetRGBFillColor(ctx, i / 15.0, 0.5, 1 - i / 15.0, 1);
        // Each band is one point taller than a sixteenth, so fractional heights leave no gap. For
        // height 1519, each band is 94.94 + 1 points.
        CGContextFillRect(ctx, CGRectMake(0, height * i / 16, width, height / 16 + 1));
    }
    UIImagePtr image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    // Clamped to at least one, so medianMs always has a sample to return.
    const int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    // At scale 3 this screen is 1170 x 2532 pixels, the size the full-frame line prints.
    UIScreen::setMainScreenSize(CGSizeMake(390, 844), 3);
    auto window = UIView::make<UIWindow>(UIScreen::mainScreen()->bounds());
    window->setBackgroundColor(UIColor::whiteColor());
    window->makeKeyAndVisible();

    auto photo = UIImageView::initWithImage(picture(1139, 1519));
    photo->setFrame(CGRectMake(5, 60, 380, 507));
    window->addSubview(photo);
    const UIImagePtr icon = picture(120, 120);
    for (int i = 0; i < 40; ++i) {
        // Ten buttons per row, 38 points apart, so 36 wide with a 2-point gap. There are four
        // rows, 50 points apart, starting at y 600. For example, i = 23 lands at (119, 700).
        auto button = UIView::make<UIButton>(CGRectMake(5 + (i % 10) * 38, 600 + (i / 10) * 50, 36, 36));
        button->setImage(icon, UIControlStateNormal);
        window->addSubview(button);
    }
    auto label = UIView::make<UILabel>(CGRectMake(20, 20, 200, 24));
    label->setText("0");
    window->addSubview(label);

    // A single sample: this is the one frame that paints the freshly built content.
    const double first = medianMs(1, [&] { window->renderFrame(); });
    const double full = medianMs(reps, [&] {
        // Invalidating everything first makes every repetition repaint the whole screen rather
        // than only what changed.
        window->renderer().invalidateAll();
        window->renderFrame();
    });
    int n = 0;
    const double one = medianMs(reps, [&] {
        // The pre-increment gives a new text (1, 2, 3, …) every repetition, so each frame has a
        // real change to paint.
        label->setText(std::to_string(++n));
        window->renderFrame();
    });
    // Read after the last label frame, so it counts only that frame's painted pixels.
    const uint64_t labelPixels = window->renderer().lastFramePixels();
    // The floor: one plain Cairo copy of the same screen surface onto another of its size.
    cairo_surface_t* screen = window->renderer().surface();
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(screen),
                                                         cairo_image_surface_get_height(screen));
    const double blit = medianMs(reps, [&] {
        cairo_t* cr = cairo_create(target);
        cairo_set_source_surface(cr, screen, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        // The flush is inside the timed block, so the copy is counted as finished.
        cairo_surface_flush(target);
    });
    cairo_surface_destroy(target);
    std::printf("first frame (content drawn)        %8.2f ms\n", first);
    std::printf("full frame (1170 x 2532 px)        %8.2f ms\n", full);
    std::printf("one label changed                  %8.2f ms   %llu of %zu pixels painted\n", one,
                static_cast<unsigned long long>(labelPixels),
                window->renderer().pixelWidth() * window->renderer().pixelHeight());
    std::printf("plain Cairo blit of the screen     %8.2f ms   full frame / blit = %.1f\n", blit, full / blit);
    return 0;
}
