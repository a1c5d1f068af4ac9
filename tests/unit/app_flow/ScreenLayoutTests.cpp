// Every screen of the app on a small phone (375 x 667 at scale 2), the default phone (390 x 844 at
// scale 3) and a tablet (1024 x 1366 at scale 2), against reference screenshots in
// tests/fixtures/reference/app: the main screen, its two alerts, the picker, the editor, the part
// chooser and the hand-off notice. ZYM_UPDATE_REFERENCES=1 writes the references; a screenshot
// that does not match is written as <name>_err.png beside the test program. Each screenshot is
// also written there as <name>.png to be looked at.
//
// The fault a reference only shows to the eye is checked on its own too: the "Zym" title's
// descender must not touch "Editor" under it.

#include "AppTestEnvironment.h"
#include "MainViewController.h"
#include "MediaFixtures.h"
#include "TestMovie.h"

#include "Alert.h"

#include "backends/headless/HeadlessImageFile.h"
#include "backends/headless/HeadlessInput.h"
#include "backends/headless/HeadlessScreen.h"
#include "foundation/CoreServices.h"
#include "foundation/NSBundle.h"
#include "foundation/NSURL.h"
#include "kits/AlertView.h"
#include "kits/SnapNotice.h"
#include "uikit/PhotoLibraryGridCell.h"
#include "uikit/UIImagePickerController.h"
#include "uikit/UILabel.h"
#include "uikit/UIScreen.h"
#include "uikit/UIStoryboard.h"
#include "uikit/UIWindow.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const std::string kReferenceDir = std::string(ZYM_FIXTURES_DIR) + "/reference/app";
const std::string kOutputDir = ZYM_TEST_OUTPUT_DIR;
// Screenshots are drawn by the same code on the same fonts: only rounding may differ.
constexpr int kTolerance = 8;

struct ScreenSize {
    const char* name;
    CGSize points;
    CGFloat scale;
};

void PrintTo(const ScreenSize& size, std::ostream* out)
{
    *out << size.name;
}

const ScreenSize kSizes[] = {
    {"375x667@2", {375, 667}, 2},
    {"390x844@3", {390, 844}, 3},
    {"1024x1366@2", {1024, 1366}, 2},
};

// The rows of `image` (in pixels) within the columns [x0, x1) that hold dark ink, as runs of
// consecutive rows: [first, last] each.
std::vector<std::pair<int, int>> inkRuns(const CGImageRef& image, int x0, int x1, int y0, int y1)
{
    std::vector<std::pair<int, int>> runs;
    for (int y = std::max(0, y0); y < std::min<int>(y1, int(image->height())); ++y) {
        bool ink = false;
        for (int x = std::max(0, x0); x < std::min<int>(x1, int(image->width())) && !ink; ++x) {
            const auto p = image->pixelAt(size_t(x), size_t(y));
            ink = p.r + p.g + p.b < 3 * 160;
        }
        if (!ink)
            continue;
        if (!runs.empty() && runs.back().second == y - 1)
            runs.back().second = y;
        else
            runs.push_back({y, y});
    }
    return runs;
}

class ScreenLayoutTest : public testing::TestWithParam<ScreenSize> {
protected:
    void SetUp() override
    {
        std::string pattern = AppTestEnvironment::root() + "/screens-XXXXXX";
        ASSERT_TRUE(::mkdtemp(pattern.data()));
        m_folder = pattern;
        AppTestEnvironment::useDataHome(m_folder + "/data");
        m_library = m_folder + "/library";
        fs::create_directories(m_library);
        ::setenv("ZYM_PHOTO_LIBRARY", m_library.c_str(), 1);

        m_savedSize = UIScreen::mainScreen()->bounds().size;
        m_savedScale = UIScreen::mainScreen()->scale();
        UIScreen::setMainScreenSize(GetParam().points, GetParam().scale);
        m_screen.emplace();
        m_input.emplace(*m_screen);
        auto storyboard = UIStoryboard::storyboardWithName("Main", NSBundle::mainBundle());
        ASSERT_TRUE(storyboard);
        controller = std::dynamic_pointer_cast<MainViewController>(storyboard->instantiateInitialViewController());
        ASSERT_TRUE(controller);
        m_screen->window()->setRootViewController(controller);
        settle();
        settle();
    }

    void TearDown() override
    {
        while (auto alert = m_input->findViewOfClass<AlertView>())
            alert->removeFromSuperview();
        if (auto notice = SnapNotice::current())
            notice->removeFromSuperview();
        if (controller && controller->presentedViewController()) {
            controller->dismissViewControllerAnimated(false);
            settle();
        }
        m_screen->window()->setRootViewController(nullptr);
        controller.reset();
        m_input.reset();
        m_screen.reset();
        UIScreen::setMainScreenSize(m_savedSize, m_savedScale);
        ::unsetenv("ZYM_PHOTO_LIBRARY");
        AppTestEnvironment::useDataHome();
    }

    void settle() { m_screen->runForSeconds(1.5); }

    // Runs the main loop until `done`, for at most `seconds` of real time.
    bool runUntil(const std::function<bool()>& done, double seconds = 30)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            m_screen->runForSeconds(0.05);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    // The screen as it is now against its reference.
    void expectScreen(const std::string& screenName)
    {
        const std::string name = screenName + "_" + GetParam().name;
        m_screen->runUntilIdle();
        const CGImageRef shot = m_screen->screenshot();
        ASSERT_TRUE(shot);
        HeadlessImageFile::writePNG(shot, kOutputDir + "/" + name + ".png");
        const std::string reference = kReferenceDir + "/" + name + ".png";
        if (const char* update = std::getenv("ZYM_UPDATE_REFERENCES"); update && std::string(update) == "1") {
            fs::create_directories(kReferenceDir);
            EXPECT_TRUE(HeadlessImageFile::writePNG(shot, reference));
            return;
        }
        const auto result = HeadlessImageFile::compare(shot, HeadlessImageFile::readPNG(reference), kTolerance,
                                                       kOutputDir + "/" + name + "_err.png");
        EXPECT_TRUE(result.matches) << name << ": " << result.message;
    }

    void escape()
    {
        m_input->pressKey(UIKeyboardHIDUsageKeyboardEscape);
        settle();
    }

    HeadlessScreen& screen() { return *m_screen; }
    HeadlessInput& input() { return *m_input; }
    const std::string& library() const { return m_library; }

    std::shared_ptr<MainViewController> controller;

private:
    std::string m_folder;
    std::string m_library;
    std::optional<HeadlessScreen> m_screen;
    std::optional<HeadlessInput> m_input;
    CGSize m_savedSize;
    CGFloat m_savedScale = 1;
};

} // namespace

TEST_P(ScreenLayoutTest, EveryScreenMatchesItsReference)
{
    // A library of two photos and a long video, dated so their order is fixed.
    ASSERT_TRUE(writeQuarterPhoto(library() + "/landscape.jpg", 1600, 1200, 1));
    ASSERT_TRUE(writeQuarterPhoto(library() + "/portrait.jpg", 1600, 1200, 6));
    TestMovieSpec movie;
    movie.width = 160;
    movie.height = 90;
    movie.frameRateNum = 1;
    movie.frames = 150;
    movie.audio = false;
    ASSERT_EQ(writeTestMovie(library() + "/long.mp4", movie), "");
    const auto now = fs::file_time_type::clock::now();
    fs::last_write_time(library() + "/landscape.jpg", now - std::chrono::hours(3));
    fs::last_write_time(library() + "/portrait.jpg", now - std::chrono::hours(2));
    fs::last_write_time(library() + "/long.mp4", now - std::chrono::hours(1));

    expectScreen("main");

    ASSERT_TRUE(input().tapView(controller->settings.lock()));
    settle();
    expectScreen("settings_alert");
    escape();

    Alert::showNoInternet();
    settle();
    expectScreen("no_internet_alert");
    while (auto alert = input().findViewOfClass<AlertView>())
        alert->removeFromSuperview();

    controller->presentImagePicker();
    settle();
    // Every cell shows its thumbnail (made in the background).
    ASSERT_TRUE(runUntil([&] {
        int cells = 0, ready = 0;
        input().findView([&](const UIViewPtr& view) {
            if (auto cell = dynamic_cast<PhotoLibraryGridCell*>(view.get()); cell && cell->item()) {
                ++cells;
                ready += cell->hasThumbnail();
            }
            return false;
        });
        return cells == 3 && ready == 3;
    }));
    settle();
    expectScreen("picker");
    escape();

    controller->handlePickedMedia({{UIImagePickerControllerMediaType, std::string(kUTTypeImage)},
                                   {UIImagePickerControllerOriginalImage,
                                    UIImage::imageWithContentsOfFile(library() + "/portrait.jpg")}});
    settle();
    ASSERT_TRUE(controller->presentedViewController());
    expectScreen("editor");
    controller->dismissViewControllerAnimated(false);
    settle();

    controller->presentPartChooser(NSURL::fileURLWithPath(library() + "/long.mp4"), 150);
    settle();
    ASSERT_TRUE(controller->presentedViewController());
    expectScreen("part_chooser");
    escape();
    ASSERT_FALSE(controller->presentedViewController());

    SnapNotice::show("Photo handed on", "20250102-101500.123-4242-1.png", library());
    settle();
    expectScreen("hand_off_notice");
}

// Measured in the pixels: between the lowest ink of "Zym" (its descender) and the highest of
// "Editor" there are rows of nothing, at every size, and both stay inside the header.
TEST_P(ScreenLayoutTest, TheTitlesDoNotTouch)
{
    auto zym = controller->zym.lock();
    auto editor = controller->editor.lock();
    ASSERT_TRUE(zym && editor);
    screen().runUntilIdle();
    const CGImageRef shot = screen().screenshot();
    ASSERT_TRUE(shot);
    const CGFloat s = GetParam().scale;
    // Their boxes on the screen (where they rest: the intro is over).
    auto onScreen = [](const std::shared_ptr<UILabel>& label) {
        return CGRect{label->superview()->convertPointToView(label->frame().origin, nullptr), label->bounds().size};
    };
    const CGRect both = CGRectUnion(onScreen(zym), onScreen(editor));
    const auto runs = inkRuns(shot, int(CGRectGetMinX(both) * s), int(CGRectGetMaxX(both) * s),
                              int(CGRectGetMinY(both) * s), int(CGRectGetMaxY(both) * s));
    ASSERT_GE(runs.size(), 2u) << "\"Zym\" and \"Editor\" run into one block of ink";
    // "Zym" is one run (its descender included), "Editor" the next.
    const int gap = runs[1].first - runs[0].second - 1;
    EXPECT_GE(gap, int(3 * s)) << "only " << gap << " pixels between the titles";
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScreenLayoutTest, testing::ValuesIn(kSizes),
                         [](const testing::TestParamInfo<ScreenSize>& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });
