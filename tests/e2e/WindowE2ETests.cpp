// The window test program in a real window on an X display: what it shows, clicks and typing
// that reach its screen, a resized window, no CPU while idle, closing, and no display at all.

#include "E2EDisplay.h"
#include "E2EPixels.h"
#include "E2EProcess.h"
#include "backends/headless/HeadlessImageFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {

const std::string kApp = ZYM_E2E_WINDOW_APP;
const std::string kTitle = "Zym-Editor window test";
const std::string kOutputDir = ZYM_TEST_OUTPUT_DIR;

// The program's screen, 200 x 300 points: a red target at (20, 20, 160, 80) that turns green
// when tapped and a white text field at (20, 140, 160, 40), on dark blue.
constexpr RGB kRed{230, 26, 26};
constexpr RGB kGreen{26, 204, 51};
constexpr RGB kBlue{26, 51, 128};
constexpr RGB kWhite{255, 255, 255};
constexpr RGB kBlack{0, 0, 0};

// CPU seconds the process has used.
double cpuSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = stat.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15)
            stime = std::stoull(field);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// Times the program's main thread has been switched out (it sleeps or is preempted): a loop that
// polls shows up here even when each turn costs almost no CPU.
long mainThreadSwitches(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    long total = 0;
    std::string key;
    long value = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        if (fields >> key >> value && (key == "voluntary_ctxt_switches:" || key == "nonvoluntary_ctxt_switches:"))
            total += value;
    }
    return total;
}

class WindowE2E : public testing::Test {
protected:
    static void SetUpTestSuite() { display = new E2EDisplay; }
    static void TearDownTestSuite()
    {
        delete display;
        display = nullptr;
    }

    void SetUp() override
    {
        if (!display->isAvailable())
            GTEST_SKIP() << "no X display for the window tests (" << display->unavailableReason() << ")";
    }

    // Starts the program and waits until its window shows the screen.
    void launch()
    {
        ASSERT_TRUE(app.start({kApp}, display->programEnvironment()));
        window = display->findWindow(kTitle, 30);
        ASSERT_NE(window, 0u) << "the window did not appear; the program said: " << app.errorOutput();
    }

    // Captures the window until `ready` holds for the capture (or 15 seconds pass), and keeps the
    // last capture as <name>.png beside the test.
    CGImageRef captureWhen(const std::string& name, const std::function<bool(const CGImageRef&)>& ready)
    {
        CGImageRef image;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        do {
            image = display->capture(window);
            if (image && ready(image))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        } while (std::chrono::steady_clock::now() < deadline);
        if (image)
            HeadlessImageFile::writePNG(image, kOutputDir + "/" + name + ".png");
        return image;
    }

    void click(int x, int y)
    {
        ASSERT_TRUE(display->xdotool({"mousemove", "--window", std::to_string(window), std::to_string(x),
                                      std::to_string(y), "click", "1"}));
    }

    void closeAndExpectExit()
    {
        display->requestClose(window);
        const auto code = app.wait(30);
        ASSERT_TRUE(code.has_value()) << "the program did not end when its window was closed";
        EXPECT_EQ(*code, 0) << app.errorOutput();
    }

    static E2EDisplay* display;
    E2EProcess app;
    unsigned long window = 0;
};

E2EDisplay* WindowE2E::display = nullptr;

TEST_F(WindowE2E, ShowsTheScreenTakesClicksAndTypingAndEndsWhenClosed)
{
    launch();
    // 200 x 300 points fit the 1024 x 768 display as they are.
    const auto [w, h] = display->windowSize(window);
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 300);

    auto shown = captureWhen("e2e_window_start", [](const CGImageRef& img) { return isNear(img, 100, 60, kRed); });
    EXPECT_TRUE(isNear(shown, 100, 60, kRed)) << describe(shown, 100, 60);
    EXPECT_TRUE(isNear(shown, 5, 5, kBlue)) << describe(shown, 5, 5);
    EXPECT_TRUE(isNear(shown, 100, 160, kWhite)) << describe(shown, 100, 160);
    EXPECT_TRUE(isNear(shown, 100, 250, kBlue)) << describe(shown, 100, 250);

    // A click is a tap at the same point of the screen.
    click(100, 60);
    EXPECT_TRUE(app.waitForLine("tap 80 40", 15)) << app.errorOutput();
    auto tapped = captureWhen("e2e_window_tapped", [](const CGImageRef& img) { return isNear(img, 100, 60, kGreen); });
    EXPECT_TRUE(isNear(tapped, 100, 60, kGreen)) << describe(tapped, 100, 60);

    // Typing reaches the text field once a click has made it first responder.
    click(100, 160);
    display->xdotool({"windowfocus", "--sync", std::to_string(window)});
    ASSERT_TRUE(display->xdotool({"type", "--delay", "40", "hello"}));
    EXPECT_TRUE(app.waitForLine("text hello", 15)) << app.errorOutput();
    ASSERT_TRUE(display->xdotool({"key", "BackSpace"}));
    EXPECT_TRUE(app.waitForLine("text hell", 15)) << app.errorOutput();
    auto typed = captureWhen("e2e_window_typed", [](const CGImageRef& img) {
        int dark = 0;
        for (int y = 142; y < 178; ++y)
            for (int x = 22; x < 178; ++x)
                dark += isNear(img, x, y, kBlack) ? 1 : 0;
        return dark > 20;
    });
    int darkPixels = 0;
    for (int y = 142; y < 178; ++y)
        for (int x = 22; x < 178; ++x)
            darkPixels += isNear(typed, x, y, kBlack) ? 1 : 0;
    EXPECT_GT(darkPixels, 20) << "no text shows in the text field";

    // Idle: the program sleeps in its event queue, neither spinning nor polling.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const double cpuBefore = cpuSeconds(app.pid());
    const long switchesBefore = mainThreadSwitches(app.pid());
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const double used = cpuSeconds(app.pid()) - cpuBefore;
    const long wakeups = mainThreadSwitches(app.pid()) - switchesBefore;
    EXPECT_LT(used, 0.1) << "the idle program used " << used << " s of CPU in 1.5 s";
    EXPECT_LT(wakeups, 30) << "the idle program's main thread woke " << wakeups << " times in 1.5 s";

    closeAndExpectExit();
}

TEST_F(WindowE2E, ResizedWindowKeepsTheAspectAndClicksStillLandOnTheirPoint)
{
    launch();
    ASSERT_TRUE(display->xdotool({"windowsize", std::to_string(window), "600", "450"}));
    // 1.5 pixels per point: the screen is 300 x 450 pixels in the middle, black bars at the sides.
    auto shown = captureWhen("e2e_window_resized", [](const CGImageRef& img) {
        return img->width() == 600 && isNear(img, 75, 225, kBlack) && isNear(img, 300, 90, kRed);
    });
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->width(), 600u);
    EXPECT_TRUE(isNear(shown, 75, 225, kBlack)) << describe(shown, 75, 225);
    EXPECT_TRUE(isNear(shown, 525, 225, kBlack)) << describe(shown, 525, 225);
    EXPECT_TRUE(isNear(shown, 300, 90, kRed)) << describe(shown, 300, 90);
    EXPECT_TRUE(isNear(shown, 160, 10, kBlue)) << describe(shown, 160, 10);

    // Window (195, 45) is screen point (30, 30): the target's own (10, 10).
    click(195, 45);
    EXPECT_TRUE(app.waitForLine("tap 10 10", 15)) << app.errorOutput();
    closeAndExpectExit();
}

// Without a display the program says so in one line and fails, promptly: SDL's drivers that draw
// nowhere (offscreen, dummy) are not fallen back on.
TEST(WindowWithoutDisplay, SaysSoInOneLineAndExitsWithAnError)
{
    struct Case {
        const char* name;
        std::vector<std::string> env;
        const char* cause; // a part of the line that names the cause
    };
    const Case cases[] = {
        {"no display set", {"DISPLAY"}, "neither DISPLAY nor WAYLAND_DISPLAY is set"},
        {"a display that is not there", {"DISPLAY=:64999"}, "cannot reach the display DISPLAY=:64999"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        E2EProcess app;
        auto env = E2EDisplay::quietEnvironment();
        env.insert(env.end(), c.env.begin(), c.env.end());
        ASSERT_TRUE(app.start({kApp}, env));
        const auto code = app.wait(60);
        ASSERT_TRUE(code.has_value()) << "the program hung without a display";
        EXPECT_EQ(*code, 1);
        const std::string err = app.errorOutput();
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(err.rfind(kTitle + ": no display available (", 0), 0u) << err;
        EXPECT_NE(err.find(c.cause), std::string::npos) << err;
    }
}

// A driver that draws nowhere is used when asked for by name: the program then runs on.
TEST(WindowWithoutDisplay, UsesADriverAskedForByName)
{
    E2EProcess app;
    auto env = E2EDisplay::quietEnvironment();
    env.insert(env.end(), {"DISPLAY", "SDL_VIDEODRIVER=offscreen"});
    ASSERT_TRUE(app.start({kApp}, env));
    EXPECT_FALSE(app.wait(3).has_value()) << "it ended: " << app.errorOutput();
    app.terminate(10);
}

} // namespace
