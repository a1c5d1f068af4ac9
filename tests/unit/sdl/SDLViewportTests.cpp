/*
 * Checks SDLViewport, which fits a fixed-size screen into a window at the largest scale that keeps
 * its aspect, centres it between bars in drawable pixels, and maps pointer positions back to
 * screen points. Each case builds a viewport from screen, window and drawable sizes, checks the
 * drawable rectangle, then maps the picture's corners and centre back to screen points. Other
 * tests cover points in the bars, empty or unusable windows, and the first window size chosen for
 * a display.
 */
#include "backends/sdl/SDLViewport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A tolerance of 1e-9 absorbs the rounding from scaling and dividing back, such as by 1.5, which
// exact equality would trip on.
void expectPoint(CGPoint actual, CGPoint expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-9);
    EXPECT_NEAR(actual.y, expected.y, 1e-9);
}

TEST(SDLViewport, FitsTheScreenWithItsAspectCentredAndMapsBothWays)
{
    struct Case {
        const char* name;
        CGSize window;
        CGSize drawable;
        CGRect expected; // drawable pixels
    };
    const CGSize screen = CGSizeMake(200, 300);
    // Wider: the scale is min(600 / 200, 450 / 300) = 1.5, so the picture is 300 x 450 with (600 -
    // 300) / 2 = 150 of bar on each side. High-DPI and wider works in drawable pixels: 600 x 600
    // gives scale 2, a 400 x 600 picture and bars of 100. Odd: 401 wide at scale 1 leaves 201 of
    // bar, and the left share rounds down to 100.
    const Case cases[] = {
        {"same size", {200, 300}, {200, 300}, {{0, 0}, {200, 300}}},
        {"wider: bars left and right", {600, 450}, {600, 450}, {{150, 0}, {300, 450}}},
        {"taller: bars above and below", {200, 600}, {200, 600}, {{0, 150}, {200, 300}}},
        {"high-DPI: twice the pixels", {200, 300}, {400, 600}, {{0, 0}, {400, 600}}},
        {"high-DPI and wider", {300, 300}, {600, 600}, {{100, 0}, {400, 600}}},
        {"odd bar rounds down on the left", {401, 300}, {401, 300}, {{100, 0}, {200, 300}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SDLViewport v(screen, c.window, c.drawable);
        ASSERT_FALSE(v.isEmpty());
        EXPECT_EQ(v.drawableRect(), c.expected);
        // The picture's corners and middle, as the pointer finds them in window coordinates.
        const CGRect w = v.windowRect();
        // Window points and drawable pixels differ by the DPI factor, so these checks show the
        // pointer path divides it out: the window rectangle's corners land on the screen's corners
        // for every case.
        expectPoint(v.screenPointForWindowPoint(w.origin), CGPointMake(0, 0));
        expectPoint(v.screenPointForWindowPoint(CGPointMake(CGRectGetMaxX(w), CGRectGetMaxY(w))), CGPointMake(200, 300));
        expectPoint(v.screenPointForWindowPoint(CGPointMake(CGRectGetMidX(w), CGRectGetMidY(w))), CGPointMake(100, 150));
        // Normalized coordinates span the whole window, bars included, so (0.5, 0.5) must map like
        // the window's centre.
        expectPoint(v.screenPointForNormalizedPoint(CGPointMake(0.5, 0.5)),
                    v.screenPointForWindowPoint(CGPointMake(c.window.width / 2, c.window.height / 2)));
    }
}

TEST(SDLViewport, PointsInTheBarsLieOffTheScreen)
{
    const SDLViewport v(CGSizeMake(200, 300), CGSizeMake(600, 450), CGSizeMake(600, 450));
    // The picture spans window x 150 to 450 at scale 1.5. Mapping is not clamped: x = 20 gives (20
    // - 150) / 1.5, about -87, and x = 590 gives about 293, past the 200-point width.
    EXPECT_FALSE(v.containsWindowPoint(CGPointMake(20, 200)));
    EXPECT_TRUE(v.containsWindowPoint(CGPointMake(300, 200)));
    EXPECT_LT(v.screenPointForWindowPoint(CGPointMake(20, 200)).x, 0);
    EXPECT_GT(v.screenPointForWindowPoint(CGPointMake(590, 200)).x, 200);
}

TEST(SDLViewport, AnEmptyWindowMapsNothing)
{
    // A zero, zero-height or NaN window leaves no picture, so mapping returns the zero point and
    // no point is contained.
    for (CGSize window : {CGSizeMake(0, 0), CGSizeMake(200, 0), CGSizeMake(NAN, 300)}) {
        const SDLViewport v(CGSizeMake(200, 300), window, window);
        EXPECT_TRUE(v.isEmpty());
        EXPECT_EQ(v.screenPointForWindowPoint(CGPointMake(10, 10)), CGPointZero);
        EXPECT_FALSE(v.containsWindowPoint(CGPointMake(10, 10)));
    }
    // A default-constructed viewport counts as empty too.
    EXPECT_TRUE(SDLViewport().isEmpty());
}

TEST(SDLViewport, FirstWindowIsTheScreenSizeOrSmallerToFitTheDisplay)
{
    struct Case {
        const char* name;
        CGSize screen;
        CGSize usable;
        CGSize expected;
    };
    // Too tall: 90% of 728 is 655.2, and keeping the aspect gives a width of 390 x 655.2 / 844,
    // about 302.8, so 303 x 655 after rounding. Too wide: 90% of 800 is 720, so the height of 200
    // becomes 144. A zero usable size keeps the screen size, and a NaN screen size falls back to 1
    // x 1.
    const Case cases[] = {
        {"fits as it is", {390, 844}, {1920, 1050}, {390, 844}},
        {"too tall: 90% of the height", {390, 844}, {1366, 728}, {303, 655}},
        {"too wide: 90% of the width", {1000, 200}, {800, 600}, {720, 144}},
        {"unknown display", {390, 844}, {0, 0}, {390, 844}},
        {"unusable screen size", {NAN, 844}, {1920, 1080}, {1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SDLViewport::initialWindowSize(c.screen, c.usable), c.expected);
    }
}

} // namespace
