/*
 * Checks how UIScreen parses "WxH@S" size text and refuses malformed or out-of-range values. It
 * also checks that the main screen reads ZYM_SCREEN only at first use and falls back to 390 x 844
 * at scale 3. The main screen is one shared object whose bounds and scale change in place, so a
 * pointer taken once sees every later setting.
 */
#include "uikit/UIScreen.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(UIScreen, ParsesAndRejectsScreenSizes)
{
    ASSERT_TRUE(UIScreen::setMainScreenSize("390x844@3"));
    UIScreenPtr screen = UIScreen::mainScreen();
    EXPECT_EQ(UIScreen::mainScreen(), screen);

    struct Case {
        const char* text;
        bool accepted;
        CGSize size;
        CGFloat scale;
    };
    // Accepted: positive finite sizes up to 10000 and scales above 0 up to 4. Refused: a missing
    // scale, extra characters, and spaces.
    const Case cases[] = {
        {"320x480@1", true, {320, 480}, 1},
        {"1024.5x768@2.5", true, {1024.5, 768}, 2.5},
        {"10000x10000@4", true, {10000, 10000}, 4},
        {"390x844", false, {}, 0},
        {"0x844@3", false, {}, 0},
        {"-390x844@3", false, {}, 0},
        {"390x844@0", false, {}, 0},
        {"390x844@4.5", false, {}, 0},
        {"10001x844@3", false, {}, 0},
        {"nanx844@3", false, {}, 0},
        {"infx844@3", false, {}, 0},
        {"390x844@3x", false, {}, 0},
        {" 390x844@3", false, {}, 0},
        {"390 x 844 @ 3", false, {}, 0},
        {"", false, {}, 0},
    };
    for (const Case& k : cases) {
        // Reset first, so a refused text must leave exactly 390 x 844 at scale 3 on the same
        // screen object.
        ASSERT_TRUE(UIScreen::setMainScreenSize("390x844@3"));
        EXPECT_EQ(UIScreen::setMainScreenSize(k.text), k.accepted) << k.text;
        CGSize size = k.accepted ? k.size : CGSize{390, 844};
        EXPECT_EQ(screen->bounds(), (CGRect{{0, 0}, size})) << k.text;
        EXPECT_EQ(screen->scale(), k.accepted ? k.scale : 3) << k.text;
    }

    UIScreen::setMainScreenSize(CGSizeMake(390, 844), 3);
    UIScreen::setMainScreenSize(CGSizeMake(390, NAN), 2); // refused
    // Native bounds are bounds times scale, 390 x 3 = 1170 and 844 x 3 = 2532, and the refused NaN
    // call left them as they were.
    EXPECT_EQ(screen->nativeBounds(), CGRectMake(0, 0, 1170, 2532));
}

// The environment is read once, at first use: each check runs in a fresh process.
TEST(UIScreenDeathTest, ReadsZymScreenOnceAtFirstUse)
{
    // The threadsafe style re-runs the test binary for each child, so each child starts before the
    // main screen has been read.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("ZYM_SCREEN", "320x568@2", 1);
            bool ok = UIScreen::mainScreen()->bounds().size == CGSizeMake(320, 568) && UIScreen::mainScreen()->scale() == 2;
            setenv("ZYM_SCREEN", "100x100@1", 1);
            ok = ok && UIScreen::mainScreen()->scale() == 2;
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    // An unusable value falls back to the default, and the child's stderr must match
    // "ZYM_SCREEN=big".
    EXPECT_EXIT(
        {
            setenv("ZYM_SCREEN", "big", 1);
            bool ok = UIScreen::mainScreen()->bounds().size == CGSizeMake(390, 844) && UIScreen::mainScreen()->scale() == 3;
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "ZYM_SCREEN=big");
    // With the variable unset, the default 390 x 844 at scale 3 gives native bounds of 1170 x
    // 2532.
    EXPECT_EXIT(
        {
            unsetenv("ZYM_SCREEN");
            std::exit(UIScreen::mainScreen()->nativeBounds() == CGRectMake(0, 0, 1170, 2532) ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
