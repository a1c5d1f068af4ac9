// Input handling: a screen of 60 views (a top bar, a picture with items on it, a scrolling bottom
// bar of buttons, nested two or three deep, some turned), with a one-finger pan over it. Reports
// the time of one hit test, and of one whole move event (recognisers, delivery, actions) while the
// pan runs, in microseconds.
//
//   build/bench/events/bench_events [events]

#include "uikit/UIButton.h"
#include "uikit/UIEventDispatcher.h"
#include "uikit/UILabel.h"
#include "uikit/UIPanGestureRecognizer.h"
#include "uikit/UIPinchGestureRecognizer.h"
#include "uikit/UIScreen.h"
#include "uikit/UIScrollView.h"
#include "uikit/UITapGestureRecognizer.h"
#include "uikit/UIWindow.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double g_sink = 0;
int g_actions = 0;

double microseconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::micro>(b - a).count();
}

// The value below which `fraction` of the samples lie.
double percentile(std::vector<double> v, double fraction)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(fraction * v.size()))];
}

// 60 views: window, 3 bars, a picture with 12 items (each with 2 handles), 16 buttons in a
// scrolling bar with their captions.
int buildScreen(const std::shared_ptr<UIWindow>& window)
{
    int count = 1;
    auto add = [&](const UIViewPtr& parent, const UIViewPtr& view) {
        parent->addSubview(view);
        ++count;
        return view;
    };
    const CGSize screen = window->bounds().size;
    auto top = add(window, UIView::make(CGRectMake(0, 0, screen.width, 56)));
    add(top, UIView::make<UILabel>(CGRectMake(100, 10, 190, 36)));
    add(top, UIView::make<UIButton>(CGRectMake(8, 8, 60, 40)));
    add(top, UIView::make<UIButton>(CGRectMake(screen.width - 68, 8, 60, 40)));
    auto picture = add(window, UIView::make(CGRectMake(0, 56, screen.width, screen.height - 56 - 120)));
    picture->addGestureRecognizer(std::make_shared<UITapGestureRecognizer>());
    for (int i = 0; i < 12; ++i) {
        auto item = add(picture, UIView::make(CGRectMake(20 + (i % 3) * 120, 20 + (i / 3) * 150, 100, 100)));
        item->setTransform(CGAffineTransformMakeRotation(0.2 * i));
        item->addGestureRecognizer(std::make_shared<UIPinchGestureRecognizer>());
        auto handle = add(item, UIView::make(CGRectMake(64, 64, 36, 36)));
        auto pan = std::make_shared<UIPanGestureRecognizer>();
        // Reads the location, as a real action does.
        pan->addTarget(std::weak_ptr<void>(), [handle](const UIGestureRecognizerPtr& r) {
            g_sink += r->locationInView(handle).x;
            ++g_actions;
        });
        handle->addGestureRecognizer(pan);
        add(item, UIView::make(CGRectMake(0, 0, 36, 36)));
    }
    auto bar = std::static_pointer_cast<UIScrollView>(
        add(window, UIView::make<UIScrollView>(CGRectMake(0, screen.height - 120, screen.width, 120))));
    bar->setContentSize(CGSizeMake(16 * 85 + 25, 120));
    for (int i = 0; i < 16 && count < 60; ++i) {
        add(bar, UIView::make<UIButton>(CGRectMake(25 + i * 85, 20, 60, 60)));
        if (count < 60)
            add(bar, UIView::make<UILabel>(CGRectMake(25 + i * 85, 84, 60, 20)));
    }
    while (count < 60)
        add(top, UIView::make(CGRectMake(70 + count, 4, 2, 2)));
    return count;
}

} // namespace

int main(int argc, char** argv)
{
    const int events = argc > 1 ? std::max(10, std::atoi(argv[1])) : 2000;
    auto window = UIView::make<UIWindow>(UIScreen::mainScreen()->bounds());
    window->makeKeyAndVisible();
    const int views = buildScreen(window);
    const CGSize screen = window->bounds().size;

    // Hit tests at points spread over the screen.
    std::vector<double> hits;
    size_t found = 0;
    for (int i = 0; i < events; ++i) {
        const CGPoint p{std::fmod(i * 37.0, screen.width), std::fmod(i * 53.0, screen.height)};
        auto a = Clock::now();
        found += window->hitTest(p, nullptr) != nullptr;
        hits.push_back(microseconds(a, Clock::now()));
    }

    // A one-finger pan on an item's handle (its recogniser runs; the others compete and fail),
    // back and forth, one event per move.
    auto& dispatcher = UIEventDispatcher::shared();
    double t = 0;
    const CGPoint start{20 + 82, 56 + 20 + 82};
    // Fingers landing (hit test, the recognisers of the hit view's chain gathered) and lifting.
    std::vector<double> downs;
    for (int i = 0; i < events / 10; ++i) {
        auto a = Clock::now();
        dispatcher.sendTouches({{1, UITouchPhaseBegan, start}}, t);
        downs.push_back(microseconds(a, Clock::now()));
        t += 1.0;
        dispatcher.sendTouches({{1, UITouchPhaseEnded, start}}, t);
        t += 1.0;
    }
    dispatcher.sendTouches({{0, UITouchPhaseBegan, start}}, t);
    std::vector<double> moves;
    for (int i = 0; i < events; ++i) {
        t += 1.0 / 120;
        const CGPoint p{start.x + 100 * std::sin(i * 0.05), start.y + 200 * std::sin(i * 0.03)};
        auto b = Clock::now();
        dispatcher.sendTouches({{0, UITouchPhaseMoved, p}}, t);
        moves.push_back(microseconds(b, Clock::now()));
    }
    dispatcher.sendTouches({{0, UITouchPhaseEnded, start}}, t);

    std::printf("screen of %d views, %d events (median, 99th percentile)\n", views, events);
    std::printf("hit test:              %8.2f us %8.2f us (%zu of %d points hit a view)\n", percentile(hits, 0.5),
                percentile(hits, 0.99), found, events);
    std::printf("finger down:           %8.2f us %8.2f us\n", percentile(downs, 0.5), percentile(downs, 0.99));
    std::printf("move event during pan: %8.2f us %8.2f us (%d pan actions)\n", percentile(moves, 0.5),
                percentile(moves, 0.99), g_actions);
    return 0;
}
