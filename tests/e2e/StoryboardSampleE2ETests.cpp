// The storyboard sample program in a real window on an X display: started through
// UIApplicationMain from its property list and storyboard, it shows the storyboard's screen, its
// button's action reaches its controller, and closing the window ends its scene and the program.

#include "E2EDisplay.h"
#include "E2EPixels.h"
#include "E2EProcess.h"
#include "backends/headless/HeadlessImageFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <thread>

namespace {

const std::string kApp = ZYM_E2E_STORYBOARD_APP;
const std::string kTitle = "Storyboard sample";
const std::string kOutputDir = ZYM_TEST_OUTPUT_DIR;
// In a sanitizer build the window's system libraries (the desktop-bus connection that SDL's video
// start opens, the GL driver it unloads at the end) leave blocks the leak checker reports, some
// from a library already unloaded and so beyond any suppression. The sample's own start-up is
// leak-checked by the headless application tests; here the checker stays off for the child.
const std::string kNoLeakChecker = "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1";

// The storyboard's colours.
constexpr RGB kBackground{0xF2, 0xF2, 0xF7};
constexpr RGB kHeader{0x1C, 0x1C, 0x1E};
constexpr RGB kRed{0xFF, 0x3B, 0x30};
constexpr RGB kGreen{0x34, 0xC7, 0x59};
constexpr RGB kBlue{0x00, 0x7A, 0xFF};

TEST(StoryboardSampleE2E, StartsFromItsStoryboardTakesATapAndEndsItsSceneWhenClosed)
{
    E2EDisplay display;
    if (!display.isAvailable())
        GTEST_SKIP() << "no X display for the window tests (" << display.unavailableReason() << ")";

    E2EProcess app;
    // 300 x 500 points fit the display as they are: window pixels are screen points.
    ASSERT_TRUE(app.start({kApp, "--screen", "300x500@2"}, {display.displayVariable(), "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", kNoLeakChecker}));
    EXPECT_EQ(app.readLine(30), "launched") << app.errorOutput();
    EXPECT_EQ(app.readLine(30), "connected with a window") << app.errorOutput();
    EXPECT_EQ(app.readLine(30), "active") << app.errorOutput();
    const unsigned long window = display.findWindow(kTitle, 30);
    ASSERT_NE(window, 0u) << "the window did not appear; the program said: " << app.errorOutput();

    auto captureWhen = [&](const std::string& name, const std::function<bool(const CGImageRef&)>& ready) {
        CGImageRef image;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        do {
            image = display.capture(window);
            if (image && ready(image))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        } while (std::chrono::steady_clock::now() < deadline);
        if (image)
            HeadlessImageFile::writePNG(image, kOutputDir + "/" + name + ".png");
        return image;
    };

    auto shown = captureWhen("e2e_storyboard_sample", [](const CGImageRef& img) { return isNear(img, 215, 185, kBlue); });
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->width(), 300u);
    EXPECT_EQ(shown->height(), 500u);
    EXPECT_TRUE(isNear(shown, 10, 20, kHeader)) << describe(shown, 10, 20);
    EXPECT_TRUE(isNear(shown, 10, 460, kBackground)) << describe(shown, 10, 460);
    // The stack view shares its width equally among the three squares.
    EXPECT_TRUE(isNear(shown, 85, 185, kRed)) << describe(shown, 85, 185);
    EXPECT_TRUE(isNear(shown, 150, 185, kGreen)) << describe(shown, 150, 185);
    EXPECT_TRUE(isNear(shown, 215, 185, kBlue)) << describe(shown, 215, 185);
    EXPECT_TRUE(isNear(shown, 90, 315, kBlue)) << "the button" << describe(shown, 90, 315);

    // The button's storyboard action reaches the controller, which updates its outlet label.
    for (int taps = 1; taps <= 2; ++taps) {
        ASSERT_TRUE(display.xdotool({"mousemove", "--window", std::to_string(window), "150", "315", "click", "1"}));
        EXPECT_EQ(app.readLine(15), "tapped " + std::to_string(taps)) << app.errorOutput();
    }
    captureWhen("e2e_storyboard_sample_tapped", [](const CGImageRef&) { return true; });

    display.requestClose(window);
    for (const char* line : {"resigned", "background", "disconnected", "discarded 1"})
        EXPECT_EQ(app.readLine(30), line) << app.errorOutput();
    const auto code = app.wait(30);
    ASSERT_TRUE(code.has_value()) << "the program did not end when its window was closed";
    EXPECT_EQ(*code, 0) << app.errorOutput();
}

// A program whose start fails says why and ends with an error, also without a display.
TEST(StoryboardSampleE2E, WithoutADisplayItEndsWithAnError)
{
    E2EProcess app;
    ASSERT_TRUE(app.start({kApp}, {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", kNoLeakChecker}));
    const auto code = app.wait(60);
    ASSERT_TRUE(code.has_value()) << "the program hung without a display";
    EXPECT_EQ(*code, 1);
    EXPECT_NE(app.errorOutput().find("no display available"), std::string::npos) << app.errorOutput();
}

} // namespace
