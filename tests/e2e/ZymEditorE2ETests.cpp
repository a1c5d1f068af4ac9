// The Zym-Editor program in a real window on an X display, clicked through as a user would: the
// intro, the media button, a photo from a small library the test makes, apply in the editor, and
// the photo handed off at full size; then the long video of the library, its second minute in
// the part chooser, and the cut file handed off. Each step leaves a screenshot beside the test
// program (e2e_zym_*.png).
//
// The app sends only while it sees a network route. The machine running the test may have none,
// so the program runs in a network namespace of the test's own with a default route through a
// virtual Ethernet pair (as root); without root it runs in the machine's own network.

#include "E2EDisplay.h"
#include "E2EPixels.h"
#include "E2EProcess.h"
#include "MediaFixtures.h"
#include "NetworkNamespace.h"
#include "TempFolder.h"
#include "TestMovie.h"
#include "backends/headless/HeadlessImageFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>
#include <tuple>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const std::string kApp = ZYM_E2E_ZYM_EDITOR;
const std::string kTitle = "Zym-Editor";
const std::string kOutputDir = ZYM_TEST_OUTPUT_DIR;
// A phone screen that fits the virtual display as it is: window pixels are screen points.
constexpr int kWidth = 375;
constexpr int kHeight = 667;
// See StoryboardSampleE2ETests: the window's system libraries leave blocks beyond suppression.
const std::string kNoLeakChecker = "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1";

constexpr RGB kMediaYellow{0xFF, 0xFC, 0x00};
constexpr RGB kBlack{0, 0, 0};
constexpr RGB kPhotoRed{230, 25, 25};
constexpr RGB kPhotoBlue{25, 51, 230};
constexpr RGB kEditorBar{39, 50, 57};
// The share kit's notice: a dark card over the screen's light foot.
constexpr RGB kNotice{45, 45, 50};

struct Box {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1; // inclusive
    bool empty() const { return x1 < x0; }
    int centerX() const { return (x0 + x1) / 2; }
    int centerY() const { return (y0 + y1) / 2; }
    int width() const { return x1 - x0 + 1; }
    int height() const { return y1 - y0 + 1; }
};

// The bounds of the pixels near `c` (of at least `minimum` of them) within rows [top, bottom).
Box findColour(const CGImageRef& image, RGB c, int top = 0, int bottom = kHeight, int minimum = 50)
{
    Box box{kWidth, kHeight, -1, -1};
    int count = 0;
    if (!image)
        return box;
    for (int y = std::max(top, 0); y < std::min<int>(bottom, int(image->height())); ++y) {
        for (int x = 0; x < int(image->width()); ++x) {
            if (isNear(image, x, y, c, 24)) {
                ++count;
                box.x0 = std::min(box.x0, x);
                box.y0 = std::min(box.y0, y);
                box.x1 = std::max(box.x1, x);
                box.y1 = std::max(box.y1, y);
            }
        }
    }
    return count >= minimum ? box : Box{kWidth, kHeight, -1, -1};
}

// The bounds of the pixels that differ between two captures.
Box changedArea(const CGImageRef& before, const CGImageRef& after)
{
    Box box{kWidth, kHeight, -1, -1};
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const auto a = before->pixelAt(size_t(x), size_t(y));
            const auto b = after->pixelAt(size_t(x), size_t(y));
            if (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 24) {
                box.x0 = std::min(box.x0, x);
                box.y0 = std::min(box.y0, y);
                box.x1 = std::max(box.x1, x);
                box.y1 = std::max(box.y1, y);
            }
        }
    }
    return box;
}

// Whether every pixel of `box` is white: a notice there has gone, not only faded a little.
bool isWhite(const CGImageRef& image, const Box& box)
{
    for (int y = box.y0; y <= box.y1; ++y)
        for (int x = box.x0; x <= box.x1; ++x)
            if (!isNear(image, x, y, RGB{255, 255, 255}, 24))
                return false;
    return true;
}

// Finished files of the hand-off folder with `extension` (a file being written has a hidden name).
std::vector<std::string> outbox(const std::string& folder, const std::string& extension)
{
    std::vector<std::string> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.path().filename().string().front() != '.' && entry.path().extension() == extension)
            files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

bool waitFor(const std::function<bool()>& done, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

TEST(ZymEditorE2E, SendsAnEditedPhotoAndAChosenMinuteOfALongVideo)
{
    E2EDisplay display;
    if (!display.isAvailable())
        GTEST_SKIP() << "no X display for the window tests (" << display.unavailableReason() << ")";

    // The library: a photo stored 1600 x 1200 and shown turned a quarter (1200 x 1600), and a
    // 150-second video at 2 frames a second, older, so the photo comes first in the grid.
    TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const std::string library = folder.path() + "/library";
    const std::string data = folder.path() + "/data";
    const std::string handOff = data + "/Zym-Editor/Outbox";
    fs::create_directories(library);
    ASSERT_TRUE(writeQuarterPhoto(library + "/photo.jpg", 1600, 1200, 6));
    TestMovieSpec movie;
    movie.width = 320;
    movie.height = 180;
    movie.frameRateNum = 2;
    movie.frames = 300;
    movie.audio = false;
    ASSERT_EQ(writeTestMovie(library + "/long.mp4", movie), "");
    fs::last_write_time(library + "/long.mp4", fs::file_time_type::clock::now() - std::chrono::hours(1));

    // The desktop's opener, as the program finds it in PATH: one that writes down what it opens.
    const std::string bin = folder.path() + "/bin";
    const std::string opened = folder.path() + "/opened.txt";
    fs::create_directories(bin);
    std::ofstream(bin + "/xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << opened << "'\n";
    fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
    const char* path = std::getenv("PATH");

    std::vector<std::string> environment = display.programEnvironment();
    for (const std::string& setting : {"XDG_DATA_HOME=" + data, "XDG_CACHE_HOME=" + folder.path() + "/cache",
             "XDG_CONFIG_HOME=" + folder.path() + "/config", "TMPDIR=" + folder.path(),
             "ZYM_PHOTO_LIBRARY=" + library, std::string("ZYM_SHARE_COMMAND"), kNoLeakChecker,
             "PATH=" + bin + ":" + (path ? path : "/usr/bin:/bin")})
        environment.push_back(setting);
    const std::vector<std::string> argv = {kApp, "--screen", std::to_string(kWidth) + "x" + std::to_string(kHeight) + "@1"};

    E2EProcess app;
    bool started = false;
    std::string routeProblem;
    const std::string noNamespace = runInFreshNetworkNamespace([&] {
        for (const char* command : {"link add zv0 type veth peer name zv1", "link set zv0 up", "link set zv1 up",
                 "route add default dev zv0"}) {
            if (std::string failure = ipCommand(command); !failure.empty()) {
                routeProblem = failure;
                return;
            }
        }
        // The child keeps this thread's namespace; X is reached through its socket file.
        started = app.start(argv, environment);
    });
    if (!noNamespace.empty() || !routeProblem.empty()) {
        std::cout << "[ NOTE     ] running in the machine's own network: " << noNamespace << routeProblem << "\n";
        started = app.start(argv, environment);
    }
    ASSERT_TRUE(started);
    const unsigned long window = display.findWindow(kTitle, 60);
    ASSERT_NE(window, 0u) << "the window did not appear; the program said: " << app.errorOutput();
    ASSERT_EQ(display.windowSize(window), std::make_pair(kWidth, kHeight));

    // Captures the window until it has settled (two captures alike, so no animation is under
    // way) and shows what `ready` looks for; saves the last capture.
    int shot = 0;
    auto captureWhen = [&](const std::string& name, const std::function<bool(const CGImageRef&)>& ready,
                           double seconds = 30) {
        CGImageRef image, previous;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        bool isReady = false;
        do {
            previous = image;
            image = display.capture(window);
            if (image && previous && changedArea(previous, image).empty() && (isReady = ready(image)))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        } while (std::chrono::steady_clock::now() < deadline);
        if (image)
            HeadlessImageFile::writePNG(image, kOutputDir + "/e2e_zym_" + std::to_string(++shot) + "_" + name + ".png");
        return isReady ? image : nullptr;
    };
    auto click = [&](int x, int y) {
        return display.xdotool({"mousemove", "--window", std::to_string(window), std::to_string(x), std::to_string(y),
                                "click", "1"})
            .has_value();
    };

    // The intro ends with the media button usable: its border turns black.
    Box button;
    auto main = captureWhen("main_screen", [&](const CGImageRef& image) {
        button = findColour(image, kMediaYellow, kHeight / 2);
        if (button.empty())
            return false;
        // The border lies just outside the yellow, smoothed over two pixels: dark once black,
        // light while grey.
        for (int x = button.x0 - 3; x < button.x0; ++x)
            if (isNear(image, x, button.centerY(), kBlack, 140))
                return true;
        return false;
    });
    ASSERT_TRUE(main) << "the media button did not become usable; " << app.errorOutput();

    // Photo: the picker, the photo's cell (its red and blue thumbnail), the editor.
    ASSERT_TRUE(click(button.centerX(), button.centerY()));
    Box photoCell;
    auto picker = captureWhen("picker", [&](const CGImageRef& image) {
        const Box red = findColour(image, kPhotoRed), blue = findColour(image, kPhotoBlue);
        if (red.empty() || blue.empty())
            return false;
        photoCell = {std::min(red.x0, blue.x0), std::min(red.y0, blue.y0), std::max(red.x1, blue.x1), std::max(red.y1, blue.y1)};
        return findColour(image, kMediaYellow, kHeight / 2).empty();
    });
    ASSERT_TRUE(picker) << "the picker did not show the photo; " << app.errorOutput();
    // Esc is the picker's Cancel: the main screen again; then the picker once more.
    ASSERT_TRUE(display.xdotool({"key", "--window", std::to_string(window), "Escape"}));
    ASSERT_TRUE(captureWhen("picker_cancelled", [&](const CGImageRef& image) {
        return !findColour(image, kMediaYellow, kHeight / 2).empty();
    })) << "Esc did not close the picker";
    ASSERT_TRUE(click(button.centerX(), button.centerY()));
    ASSERT_TRUE(captureWhen("picker", [&](const CGImageRef& image) {
        return !findColour(image, kPhotoRed).empty() && findColour(image, kMediaYellow, kHeight / 2).empty();
    }));
    EXPECT_NEAR(photoCell.width(), photoCell.height(), 3) << "a square thumbnail";

    ASSERT_TRUE(click(photoCell.centerX(), photoCell.centerY()));
    int pictureTop = -1;
    auto editor = captureWhen("editor", [&](const CGImageRef& image) {
        // The editor's bar over a black picture area holding the upright photo.
        for (int y = 0; y < kHeight / 3; ++y) {
            if (isNear(image, 2, y, kBlack, 8) && y >= 25 && isNear(image, 2, y - 25, kEditorBar, 8)) {
                pictureTop = y;
                break;
            }
        }
        const Box red = findColour(image, kPhotoRed, pictureTop);
        return pictureTop > 0 && !red.empty() && red.centerX() > kWidth / 2;
    });
    ASSERT_TRUE(editor) << "the editor did not open on the upright photo; " << app.errorOutput();

    // A plain wheel over the tool bar, which only scrolls sideways, scrolls it sideways: the bar's
    // buttons move, nothing else does.
    ASSERT_TRUE(display.xdotool({"mousemove", "--window", std::to_string(window), std::to_string(kWidth / 2),
                                 std::to_string(kHeight - 40), "click", "--repeat", "3", "--delay", "50", "5"}));
    const CGImageRef scrolled = captureWhen("tool_bar_scrolled", [&](const CGImageRef& image) {
        return !changedArea(editor, image).empty();
    });
    ASSERT_TRUE(scrolled) << "the wheel did not move the tool bar";
    const Box moved = changedArea(editor, scrolled);
    EXPECT_GT(moved.y0, kHeight * 4 / 5) << "only the tool bar at the foot moves";
    EXPECT_GT(moved.width(), kWidth / 2) << "its buttons move sideways";

    // Apply, in the top bar's right part.
    ASSERT_TRUE(click(kWidth * 5 / 6, pictureTop - 25));
    ASSERT_TRUE(waitFor([&] { return outbox(handOff, ".png").size() == 1; }, 60))
        << "no photo was handed off; " << app.errorOutput();
    auto sent = HeadlessImageFile::readPNG(outbox(handOff, ".png").front());
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->width(), 1200u) << "the full-resolution picture, upright";
    EXPECT_EQ(sent->height(), 1600u);
    EXPECT_TRUE(isNear(sent, 900, 400, kPhotoRed, 40)) << describe(sent, 900, 400);
    // The hand-off shows a notice naming the file; a tap on it opens the Outbox folder.
    Box notice;
    ASSERT_TRUE(captureWhen("photo_notice", [&](const CGImageRef& image) {
        notice = findColour(image, kNotice, kHeight * 3 / 4, kHeight, 2000);
        return !notice.empty();
    })) << "no notice of the hand-off";
    ASSERT_TRUE(click(notice.centerX(), notice.centerY()));
    const std::string outboxFolder = fs::canonical(handOff).string();
    auto openedText = [&] {
        std::ifstream in(opened);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    ASSERT_TRUE(waitFor([&] { return openedText() == outboxFolder + "\n"; }, 30))
        << "the opener got: " << openedText() << "; " << app.errorOutput();
    // The main screen as it is again, the notice gone, to tell the chooser from it later.
    const CGImageRef mainAgain = captureWhen("photo_sent", [&](const CGImageRef& image) {
        button = findColour(image, kMediaYellow, kHeight / 2);
        return !button.empty() && isWhite(image, notice);
    });
    ASSERT_TRUE(mainAgain) << "the main screen did not come back";

    // Video: the picker again, the cell beside the photo's, the chooser.
    ASSERT_TRUE(click(button.centerX(), button.centerY()));
    ASSERT_TRUE(captureWhen("picker_again", [&](const CGImageRef& image) {
        return !findColour(image, kPhotoRed).empty() && findColour(image, kMediaYellow, kHeight / 2).empty();
    }));
    const int videoX = photoCell.x1 + 2 + photoCell.width() / 2;
    ASSERT_TRUE(click(videoX, photoCell.centerY()));
    // The picker goes and the popover comes in over the main screen.
    auto chooser = captureWhen("chooser", [&](const CGImageRef& image) {
        return !findColour(image, kMediaYellow, kHeight / 2).empty() && !changedArea(mainAgain, image).empty();
    });
    ASSERT_TRUE(chooser) << "the part chooser did not appear; " << app.errorOutput();
    // The panel sits above the button with its arrow down; rows of 44 points from its top.
    const Box panel = changedArea(mainAgain, chooser);
    EXPECT_LT(panel.y1, button.y1) << "the chooser is above the media button";
    ASSERT_TRUE(click(panel.centerX(), panel.y0 + 44 + 22 + 4)) << "the second row";

    ASSERT_TRUE(waitFor([&] { return outbox(handOff, ".mp4").size() == 1; }, 120))
        << "no cut video was handed off; " << app.errorOutput();
    // Its notice goes away by itself.
    ASSERT_TRUE(captureWhen("video_notice", [&](const CGImageRef& image) {
        notice = findColour(image, kNotice, kHeight * 3 / 4, kHeight, 2000);
        return !notice.empty();
    })) << "no notice of the hand-off";
    ASSERT_TRUE(captureWhen("video_sent", [&](const CGImageRef& image) { return isWhite(image, notice); }, 15))
        << "the notice stayed";
    const std::string cut = outbox(handOff, ".mp4").front();
    const Probe probe = ffprobe(cut);
    ASSERT_TRUE(probe.ok) << probe.error;
    EXPECT_NEAR(probe.duration, 60, 0.6);
    const auto frames = decodeFrames(cut);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.front().index, 120) << "the second minute starts with the frame at 60 s";

    display.requestClose(window);
    const auto code = app.wait(60);
    ASSERT_TRUE(code.has_value()) << "the program did not end when its window was closed";
    EXPECT_EQ(*code, 0) << app.errorOutput();
}

// The program as a user starts it without a display (no driver named): one line, status 1, at
// once, before anything starts (no update check prints, no folder of its own is emptied).
TEST(ZymEditorWithoutDisplay, SaysSoInOneLineAndExitsWithStatusOne)
{
    TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const std::string kept = folder.path() + "/data/Zym-Editor/Documents/kept.txt";
    fs::create_directories(fs::path(kept).parent_path());
    std::ofstream(kept) << "kept";
    for (const char* display : {"DISPLAY", "DISPLAY=:64999"}) {
        SCOPED_TRACE(display);
        E2EProcess app;
        auto env = E2EDisplay::quietEnvironment();
        env.insert(env.end(), {display, "XDG_DATA_HOME=" + folder.path() + "/data", "TMPDIR=" + folder.path(),
                               "ZYM_PHOTO_LIBRARY=" + folder.path(), kNoLeakChecker});
        ASSERT_TRUE(app.start({kApp}, env));
        EXPECT_EQ(app.readLine(60), std::nullopt) << "nothing on standard output";
        const auto code = app.wait(60);
        ASSERT_TRUE(code.has_value()) << "the program ran on without a display";
        EXPECT_EQ(*code, 1);
        const std::string err = app.errorOutput();
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(err.rfind(kTitle + ": no display available (", 0), 0u) << err;
        EXPECT_TRUE(fs::exists(kept)) << "the Documents folder was emptied";
    }
}

// --help and --version answer on standard output and end at once; a wrong command line is one
// line on standard error and status 2. None of them needs a display.
TEST(ZymEditorCommandLine, AnswersHelpAndVersionAndRefusesWhatItDoesNotKnow)
{
    auto run = [](const std::vector<std::string>& args, std::string& out) {
        E2EProcess app;
        std::vector<std::string> argv{kApp};
        argv.insert(argv.end(), args.begin(), args.end());
        auto env = E2EDisplay::quietEnvironment();
        env.insert(env.end(), {"DISPLAY", kNoLeakChecker});
        EXPECT_TRUE(app.start(argv, env));
        out.clear();
        while (auto line = app.readLine(30))
            out += *line + "\n";
        const auto code = app.wait(30);
        return std::make_pair(code.value_or(-1), app.errorOutput());
    };
    std::string out;

    auto [code, err] = run({"--help"}, out);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(err, "");
    EXPECT_EQ(out.rfind("Usage: Zym-Editor [options]\n", 0), 0u) << out;
    // Every option and setting the README lists.
    for (const char* named : {"--screen", "--photo-library", "--help", "--version", "ZYM_SCREEN", "ZYM_PHOTO_LIBRARY",
                              "ZYM_MAX_IMAGE_PIXELS", "ZYM_SHARE_COMMAND", "XDG_DATA_HOME", "SDL_VIDEODRIVER"})
        EXPECT_NE(out.find(named), std::string::npos) << named;

    std::tie(code, err) = run({"--version"}, out);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(err, "");
    EXPECT_EQ(out, "Zym-Editor " ZYM_APP_VERSION "\n");

    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const Case wrong[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"--screen", "390x844@3", "-x"}, "unknown option -x"},
        {{"photo.jpg"}, "unexpected argument photo.jpg"},
        {{"--screen"}, "--screen needs a value"},
        {{"--photo-library="}, "--photo-library needs a value"},
        {{"--screen=big"}, "--screen big is not a usable size"},
    };
    for (const auto& c : wrong) {
        SCOPED_TRACE(c.args.front());
        std::tie(code, err) = run(c.args, out);
        EXPECT_EQ(code, 2);
        EXPECT_EQ(out, "");
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(err.rfind(std::string("Zym-Editor: ") + c.says, 0), 0u) << err;
    }
}

} // namespace

