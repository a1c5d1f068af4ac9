// The app's media flow on the headless screen, as the storyboard builds the main screen: the
// media button, the photo-library picker over a folder the test fills, the editor, the 60-second
// rule, the part chooser, the cut, and what reaches the share kit's hand-off folder. The network
// is switched on and off in a namespace of the test's own (TestNetwork).

#include "AppTestEnvironment.h"
#include "MainViewController.h"
#include "MediaFixtures.h"
#include "TestMovie.h"
#include "TestNetwork.h"

#include "AlwaysPresentAsPopover.h"
#include "ArrayChoiceTableViewController.h"

#include "QPPhotoEditorSDK/QPPhotoEditorViewController.h"
#include "avfoundation/AVAssetExportSession.h"
#include "avfoundation/AVURLAsset.h"
#include "backends/headless/HeadlessInput.h"
#include "backends/headless/HeadlessScreen.h"
#include "foundation/CoreServices.h"
#include "foundation/MediaClock.h"
#include "foundation/NSBundle.h"
#include "foundation/NSPathUtilities.h"
#include "kits/AlertView.h"
#include "kits/SnapNotice.h"
#include "ScopedEnvironment.h"
#include "uikit/PhotoLibraryGridCell.h"
#include "uikit/UIApplication.h"
#include "uikit/UIButton.h"
#include "uikit/UIEventDispatcher.h"
#include "uikit/UIImagePickerController.h"
#include "uikit/UIPopoverPresentationController.h"
#include "uikit/UIScreen.h"
#include "uikit/UIStackView.h"
#include "uikit/UIStoryboard.h"
#include "uikit/UITableView.h"
#include "uikit/UITableViewCell.h"
#include "uikit/UIWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <functional>
#include <limits>
#include <optional>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Standard output goes to a file while it lives, so a test can see what the cut printed from the
// export's queue without turning the main run loop.
class StdoutFile {
public:
    explicit StdoutFile(std::string path) : m_path(std::move(path))
    {
        std::fflush(stdout);
        m_saved = ::dup(STDOUT_FILENO);
        int fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, STDOUT_FILENO);
        ::close(fd);
    }
    ~StdoutFile()
    {
        std::fflush(stdout);
        ::dup2(m_saved, STDOUT_FILENO);
        ::close(m_saved);
        const std::string all = text();
        std::fwrite(all.data(), 1, all.size(), stdout);
    }
    std::string text() const
    {
        std::ifstream in(m_path);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

private:
    std::string m_path;
    int m_saved = -1;
};

// Waits in real time, checking every few milliseconds, without running the main loop.
bool waitFor(const std::function<bool()>& done, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

class MediaFlowTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = AppTestEnvironment::root() + "/flow-XXXXXX";
        ASSERT_TRUE(::mkdtemp(pattern.data()));
        m_folder = pattern;
        AppTestEnvironment::useDataHome(m_folder + "/data");
        library = m_folder + "/library";
        fs::create_directories(library);
        ::setenv("ZYM_PHOTO_LIBRARY", library.c_str(), 1);

        m_savedSize = UIScreen::mainScreen()->bounds().size;
        m_savedScale = UIScreen::mainScreen()->scale();
        UIScreen::setMainScreenSize(CGSizeMake(390, 844), 1);
        m_screen.emplace();
        m_input.emplace(*m_screen);
        auto storyboard = UIStoryboard::storyboardWithName("Main", NSBundle::mainBundle());
        ASSERT_TRUE(storyboard);
        controller = std::dynamic_pointer_cast<MainViewController>(storyboard->instantiateInitialViewController());
        ASSERT_TRUE(controller);
        window()->setRootViewController(controller);
        // Past the intro: the media button takes taps.
        screen().runForSeconds(2);
        media = controller->mediaButton.lock();
        ASSERT_TRUE(media && media->isEnabled());
    }

    void TearDown() override
    {
        if (!m_screen)
            return;
        UIEventDispatcher::shared().cancelAllTouches(MediaClock::now());
        while (auto alert = input().findViewOfClass<AlertView>())
            alert->removeFromSuperview();
        if (controller && controller->presentedViewController()) {
            controller->dismissViewControllerAnimated(false);
            screen().runForSeconds(1);
        }
        window()->setRootViewController(nullptr);
        media.reset();
        controller.reset();
        m_input.reset();
        m_screen.reset();
        m_network.reset();
        UIScreen::setMainScreenSize(m_savedSize, m_savedScale);
        ::unsetenv("ZYM_PHOTO_LIBRARY");
        AppTestEnvironment::useDataHome();
    }

    HeadlessScreen& screen() { return *m_screen; }
    HeadlessInput& input() { return *m_input; }
    const std::shared_ptr<UIWindow>& window() { return m_screen->window(); }

    // Lets every animation and queued block run to its end.
    void settle() { screen().runForSeconds(1.5); }

    // Runs the main loop until `done`, for at most `seconds` of real time.
    bool runUntil(const std::function<bool()>& done, double seconds = 60)
    {
        return waitFor([&] {
            screen().runForSeconds(0.05);
            return done();
        }, seconds);
    }

    // Whether the network is `up` as the app sees it; false when the test cannot switch it.
    bool setNetwork(bool up)
    {
        if (!m_network)
            m_network.emplace();
        return m_network->setConnected(up);
    }
    std::string networkProblem() const
    {
        return m_network && !m_network->isAvailable() ? m_network->unavailableReason() : "the answer did not follow the route";
    }

    std::string documents() const { return m_folder + "/data/" + NSApplicationName() + "/Documents"; }
    // The share kit's hand-off folder: finished files only (a file being written has a hidden name).
    std::vector<std::string> outbox(const std::string& extension = {}) const
    {
        std::vector<std::string> files;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(m_folder + "/data/" + NSApplicationName() + "/Outbox", error)) {
            const std::string name = entry.path().filename().string();
            if (name.front() != '.' && (extension.empty() || entry.path().extension() == extension))
                files.push_back(entry.path().string());
        }
        std::sort(files.begin(), files.end());
        return files;
    }
    // Nothing arrives in the hand-off folder within a second (hand-offs run off the main thread).
    bool outboxStaysEmpty()
    {
        return !runUntil([&] { return !outbox().empty(); }, 1.0);
    }

    std::shared_ptr<AlertView> alert() { return input().findViewOfClass<AlertView>(); }
    int alertCount()
    {
        int n = 0;
        input().findView([&](const UIViewPtr& view) {
            n += dynamic_cast<AlertView*>(view.get()) != nullptr;
            return false;
        });
        return n;
    }
    bool showsNoInternetAlert()
    {
        auto shown = alert();
        return shown && shown->titleLabel()->text() == "Error"
            && shown->subtitleLabel()->text() == "Internet Connection not Available!";
    }

    template <class T>
    std::shared_ptr<T> presented() const
    {
        return std::dynamic_pointer_cast<T>(controller->presentedViewController());
    }

    // A movie of `frames` frames at fpsNum / fpsDen frames a second in the library; no sound, so
    // the file is exactly as long as its frames.
    std::string makeMovie(const std::string& name, int frames, int fpsNum, int fpsDen = 1)
    {
        TestMovieSpec spec;
        spec.width = 64;
        spec.height = 48;
        spec.frameRateNum = fpsNum;
        spec.frameRateDen = fpsDen;
        spec.frames = frames;
        spec.audio = false;
        const std::string path = library + "/" + name;
        const std::string failure = writeTestMovie(path, spec);
        EXPECT_EQ(failure, "");
        return path;
    }

    static NSDictionary photoInfo(const UIImagePtr& image)
    {
        return {{UIImagePickerControllerMediaType, std::string(kUTTypeImage)}, {UIImagePickerControllerOriginalImage, image}};
    }
    static NSDictionary movieInfo(const std::string& path)
    {
        return {{UIImagePickerControllerMediaType, std::string(kUTTypeMovie)},
                {UIImagePickerControllerMediaURL, NSURL::fileURLWithPath(path)}};
    }
    // What the picker does on a pick, without the picker: the dictionary goes to the delegate.
    void deliverPick(const NSDictionary& info)
    {
        controller->imagePickerControllerDidFinishPickingMediaWithInfo(presented<UIImagePickerController>(), info);
        settle();
    }

    // Taps the picker's cell of the library file `name`.
    bool tapLibraryItem(const std::string& name);

    std::string library;
    std::shared_ptr<MainViewController> controller;
    std::shared_ptr<UIButton> media;

private:
    std::string m_folder;
    std::optional<HeadlessScreen> m_screen;
    std::optional<HeadlessInput> m_input;
    std::optional<TestNetwork> m_network;
    CGSize m_savedSize;
    CGFloat m_savedScale = 1;
};

#define REQUIRE_NETWORK(up)                                                                        \
    do {                                                                                           \
        if (!setNetwork(up))                                                                       \
            GTEST_SKIP() << "the network cannot be switched here: " << networkProblem();           \
    } while (0)

bool MediaFlowTest::tapLibraryItem(const std::string& name)
{
    // The picker lists the folder in the background: wait for the item's cell.
    std::shared_ptr<PhotoLibraryGridCell> cell;
    runUntil([&] {
        cell = std::dynamic_pointer_cast<PhotoLibraryGridCell>(input().findView([&](const UIViewPtr& view) {
            auto candidate = dynamic_cast<PhotoLibraryGridCell*>(view.get());
            return candidate && candidate->item() && candidate->item()->name == name;
        }));
        return cell != nullptr;
    }, 30);
    if (!cell || !input().tapView(cell))
        return false;
    // The pick is opened in the background while the picker says so.
    return runUntil([&] { return !input().findViewWithText("Opening Photo…") && !input().findViewWithText("Opening Video…"); });
}

// The editor the screen presents, if that is what it presents.
std::shared_ptr<QPPhotoEditorViewController> presentedEditor(const std::shared_ptr<MainViewController>& screen)
{
    return std::dynamic_pointer_cast<QPPhotoEditorViewController>(screen->presentedViewController());
}

// The editor's top bar: cancel and apply, by their tags there (the tool bar below reuses the numbers).
constexpr NSInteger kCancel = 10;
constexpr NSInteger kApply = 20;
UIViewPtr topBarButton(const std::shared_ptr<QPPhotoEditorViewController>& editor, NSInteger tag)
{
    auto bar = editor ? editor->qpTopStackView.lock() : nullptr;
    return bar ? bar->viewWithTag(tag) : nullptr;
}

bool isNear(const CGImageRef& image, size_t x, size_t y, int r, int g, int b)
{
    const auto p = image->pixelAt(x, y);
    return std::abs(p.r - r) < 40 && std::abs(p.g - g) < 40 && std::abs(p.b - b) < 40;
}

} // namespace

// The road of a photo: media button, picker, editor full screen on the upright picture, apply,
// the editor goes, and the full-resolution result (not the screen-sized preview) is handed off.
TEST_F(MediaFlowTest, APickedPhotoGoesThroughTheEditorAndItsFullResolutionResultIsSent)
{
    REQUIRE_NETWORK(true);
    // Stored 1600 x 1200, shown turned a quarter clockwise: 1200 x 1600 with the red quarter at
    // the top right.
    ASSERT_TRUE(writeQuarterPhoto(library + "/photo.jpg", 1600, 1200, 6));

    ASSERT_TRUE(input().tapView(media));
    auto picker = presented<UIImagePickerController>();
    ASSERT_TRUE(picker);
    EXPECT_TRUE(media->isEnabled()) << "enabled again just before the picker shows";
    EXPECT_EQ(picker->modalPresentationStyle(), UIModalPresentationFullScreen);
    EXPECT_EQ(picker->mediaTypes(), std::vector<std::string>({kUTTypeImage, kUTTypeMovie}));
    EXPECT_EQ(picker->videoExportPreset(), AVAssetExportPresetPassthrough);
    EXPECT_EQ(picker->delegate().get(), static_cast<UIImagePickerControllerDelegate*>(controller.get()));
    settle();

    ASSERT_TRUE(tapLibraryItem("photo.jpg"));
    settle();
    auto editor = presentedEditor(controller);
    ASSERT_TRUE(editor) << "the editor follows the picker";
    EXPECT_EQ(editor->modalPresentationStyle(), UIModalPresentationFullScreen);
    EXPECT_EQ(editor->view()->frame(), window()->bounds());
    EXPECT_EQ(editor->delegate().get(), static_cast<QPPhotoEditorViewControllerDelegate*>(controller.get()));
    ASSERT_TRUE(editor->hdBitmap);
    EXPECT_EQ(editor->hdBitmap->size(), CGSizeMake(1200, 1600));

    ASSERT_TRUE(input().tapView(topBarButton(editor, kApply)));
    editor.reset();
    ASSERT_TRUE(runUntil([&] { return outbox(".png").size() == 1; }));
    EXPECT_FALSE(controller->presentedViewController());
    EXPECT_FALSE(alert());

    auto sent = UIImage::imageWithContentsOfFile(outbox(".png").front());
    ASSERT_TRUE(sent);
    ASSERT_EQ(sent->size(), CGSizeMake(1200, 1600));
    EXPECT_TRUE(isNear(sent->CGImage(), 900, 400, 230, 25, 25)) << "red at the top right";
    EXPECT_TRUE(isNear(sent->CGImage(), 300, 400, 25, 51, 230));
    EXPECT_TRUE(isNear(sent->CGImage(), 900, 1200, 25, 51, 230));
}

TEST_F(MediaFlowTest, CancellingTheEditorDismissesItAndSendsNothing)
{
    ASSERT_TRUE(writeQuarterPhoto(library + "/photo.jpg", 800, 600, 1));
    deliverPick(photoInfo(UIImage::imageWithContentsOfFile(library + "/photo.jpg")));
    ASSERT_TRUE(presentedEditor(controller));

    ASSERT_TRUE(input().tapView(topBarButton(presentedEditor(controller), kCancel)));
    settle();
    EXPECT_FALSE(controller->presentedViewController());
    EXPECT_TRUE(outboxStaysEmpty());
    EXPECT_FALSE(alert());
}

TEST_F(MediaFlowTest, APhotoFinishedWithoutANetworkShowsTheAlertOnceTheEditorHasGone)
{
    REQUIRE_NETWORK(false);
    ASSERT_TRUE(writeQuarterPhoto(library + "/photo.jpg", 800, 600, 1));
    deliverPick(photoInfo(UIImage::imageWithContentsOfFile(library + "/photo.jpg")));
    ASSERT_TRUE(presentedEditor(controller));

    // A bare touch down and up: a tap would idle long enough for the editor to have gone.
    auto apply = topBarButton(presentedEditor(controller), kApply);
    ASSERT_TRUE(apply);
    input().touchDown(0, HeadlessInput::screenCenterOfView(apply));
    input().touchUp(0, HeadlessInput::screenCenterOfView(apply));
    ASSERT_TRUE(controller->presentedViewController());
    // While the editor is on its way out there is no alert yet.
    for (int frame = 0; frame < 120 && controller->presentedViewController(); ++frame) {
        ASSERT_FALSE(alert()) << "the alert came while the editor was still up";
        screen().runForSeconds(1.0 / 60);
    }
    EXPECT_FALSE(controller->presentedViewController());
    settle();
    EXPECT_TRUE(showsNoInternetAlert());
    EXPECT_TRUE(outboxStaysEmpty()) << "the edited photo is dropped";
}

// Decided here: the button is usable again under the alert, so the user can retry once it is
// closed; the alert takes every touch while it shows, so nothing opens twice.
TEST_F(MediaFlowTest, WithoutANetworkTheMediaButtonShowsTheAlertAndNoPicker)
{
    REQUIRE_NETWORK(false);
    ASSERT_TRUE(input().tapView(media));
    settle();
    EXPECT_FALSE(controller->presentedViewController());
    EXPECT_TRUE(showsNoInternetAlert());
    EXPECT_TRUE(media->isEnabled());

    input().tap(HeadlessInput::screenCenterOfView(media));
    settle();
    EXPECT_FALSE(controller->presentedViewController());
    EXPECT_EQ(alertCount(), 1);
}

TEST_F(MediaFlowTest, APickOfNoUsableKindDismissesThePickerAndDoesNothingElse)
{
    const struct {
        const char* pick;
        NSDictionary info;
    } cases[] = {
        {"another media type", {{UIImagePickerControllerMediaType, std::string("public.audio")}}},
        {"no media type", {}},
        {"a media type that is not a string", {{UIImagePickerControllerMediaType, 42}}},
        {"a photo without its picture", {{UIImagePickerControllerMediaType, std::string(kUTTypeImage)}}},
        {"a photo with an empty picture", photoInfo(nullptr)},
        {"a photo whose picture is of another kind", {{UIImagePickerControllerMediaType, std::string(kUTTypeImage)},
                                                      {UIImagePickerControllerOriginalImage, std::string("photo.jpg")}}},
        {"a video without its URL", {{UIImagePickerControllerMediaType, std::string(kUTTypeMovie)}}},
        {"a video whose URL is text", {{UIImagePickerControllerMediaType, std::string(kUTTypeMovie)},
                                       {UIImagePickerControllerMediaURL, std::string("/tmp/clip.mp4")}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pick);
        controller->presentImagePicker();
        settle();
        ASSERT_TRUE(presented<UIImagePickerController>());
        deliverPick(c.info);
        EXPECT_FALSE(controller->presentedViewController());
        EXPECT_FALSE(alert());
    }
    EXPECT_TRUE(outboxStaysEmpty());
}

// By its Cancel button or by the Esc key, which is its Cancel.
TEST_F(MediaFlowTest, CancellingThePickerDismissesIt)
{
    for (bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "Esc" : "Cancel");
        controller->presentImagePicker();
        settle();
        auto picker = presented<UIImagePickerController>();
        ASSERT_TRUE(picker);
        if (byKey)
            input().pressKey(UIKeyboardHIDUsageKeyboardEscape);
        else
            ASSERT_TRUE(input().tapView(input().findViewWithText("Cancel")));
        settle();
        EXPECT_FALSE(controller->presentedViewController());
        EXPECT_FALSE(alert());
    }
}

// The 60-second rule, with movies exactly as long as the container says.
TEST_F(MediaFlowTest, AVideoOfAtMostAMinuteIsSentWholeAndALongerOneIsOfferedInParts)
{
    REQUIRE_NETWORK(true);
    const std::string minute = makeMovie("minute.mp4", 60, 1);
    const std::string longer = makeMovie("longer.mp4", 60, 6000, 6001);
    const std::string unreadable = library + "/unreadable.mp4";
    std::ofstream(unreadable) << "not a movie";
    ASSERT_EQ(CMTimeGetSeconds(AVURLAsset::assetWithURL(NSURL::fileURLWithPath(minute))->duration()), 60.0);
    ASSERT_EQ(CMTimeGetSeconds(AVURLAsset::assetWithURL(NSURL::fileURLWithPath(longer))->duration()), 60.01);

    // Exactly 60 seconds, and a file of no readable length, go whole: the file itself is handed off.
    for (const std::string& path : {minute, unreadable}) {
        SCOPED_TRACE(path);
        const size_t before = outbox(".mp4").size();
        deliverPick(movieInfo(path));
        EXPECT_FALSE(controller->presentedViewController()) << "no chooser";
        ASSERT_TRUE(runUntil([&] { return outbox(".mp4").size() == before + 1; }));
        EXPECT_EQ(fs::file_size(outbox(".mp4").back()), fs::file_size(path));
    }

    deliverPick(movieInfo(longer));
    auto chooser = presented<ArrayChoiceTableViewController>();
    ASSERT_TRUE(chooser);
    EXPECT_EQ(chooser->tableView()->numberOfRowsInSection(0), 2);
    EXPECT_FALSE(alert());
}

TEST_F(MediaFlowTest, AVideoOfAtMostAMinuteIsNotSentWithoutANetwork)
{
    REQUIRE_NETWORK(false);
    deliverPick(movieInfo(makeMovie("short.mp4", 20, 1)));
    EXPECT_TRUE(showsNoInternetAlert());
    EXPECT_TRUE(outboxStaysEmpty());
}

// The road of a long video: picker, chooser at the media button, part 3 of a 150-second video is
// cut from 120 to 150 s and handed off on the main queue, although the network went down
// meanwhile.
TEST_F(MediaFlowTest, AChosenPartOfALongVideoIsCutAndSentOnTheMainQueueEvenWithoutANetwork)
{
    makeMovie("long.mp4", 300, 2);
    controller->presentImagePicker();
    settle();
    ASSERT_TRUE(tapLibraryItem("long.mp4"));
    settle();
    auto chooser = presented<ArrayChoiceTableViewController>();
    ASSERT_TRUE(chooser);
    EXPECT_EQ(chooser->preferredContentSize(), CGSizeMake(300, 200));
    auto popover = chooser->popoverPresentationController();
    ASSERT_TRUE(popover);
    EXPECT_EQ(popover->sourceView(), media);
    EXPECT_EQ(popover->sourceRect(), media->bounds());
    EXPECT_EQ(popover->permittedArrowDirections(), UIPopoverArrowDirectionUp | UIPopoverArrowDirectionDown);
    EXPECT_EQ(popover->delegate().get(), AlwaysPresentAsPopover::shared().get());
    EXPECT_EQ(popover->arrowDirection(), UIPopoverArrowDirectionDown) << "a popover above the button, not a sheet";
    ASSERT_TRUE(input().findViewWithText("Video Part 3"));
    EXPECT_FALSE(input().findViewWithText("Video Part 4"));
    chooser.reset();

    // The network goes down, where the test can take it down; the rest holds either way.
    if (!setNetwork(false))
        std::cout << "[ NOTE     ] the network stays as it is: " << networkProblem() << "\n";
    StdoutFile console(AppTestEnvironment::root() + "/flow-stdout.txt");
    ASSERT_TRUE(input().tapView(input().findViewWithText("Video Part 3")));
    settle();
    EXPECT_FALSE(controller->presentedViewController());

    // The export ends on its own queue; the hand-off waits for the main one.
    ASSERT_TRUE(waitFor([&] { return console.text().find("exported at ") != std::string::npos; }, 120)) << console.text();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(outbox().empty()) << "nothing is sent before the main queue runs";
    ASSERT_TRUE(runUntil([&] { return outbox(".mp4").size() == 1; }));
    EXPECT_FALSE(alert()) << "a cut part is sent without a connectivity test";

    const std::string cut = documents() + "/output/long.mp4.mp4";
    EXPECT_EQ(console.text().find("exported at " + NSURL::fileURLWithPath(cut)->absoluteString()) != std::string::npos, true)
        << console.text();
    const Probe probe = ffprobe(outbox(".mp4").front());
    ASSERT_TRUE(probe.ok) << probe.error;
    EXPECT_NEAR(probe.duration, 30, 0.6);
    const auto frames = decodeFrames(outbox(".mp4").front());
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.front().index, 240) << "the frame at 120 s";
    EXPECT_EQ(frames.back().index, 299);
}

// A tap outside, or the Esc key, which does what a tap outside does.
TEST_F(MediaFlowTest, ATapOutsideTheChooserClosesItAndCutsNothing)
{
    const std::string path = makeMovie("long.mp4", 150, 1);
    for (bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "Esc" : "tap outside");
        controller->presentPartChooser(NSURL::fileURLWithPath(path), 150);
        settle();
        ASSERT_TRUE(presented<ArrayChoiceTableViewController>());
        if (byKey)
            input().pressKey(UIKeyboardHIDUsageKeyboardEscape);
        else
            input().tap(CGPointMake(195, 150));
        settle();
        EXPECT_FALSE(controller->presentedViewController());
    }
    EXPECT_TRUE(outboxStaysEmpty());
    EXPECT_FALSE(fs::exists(documents() + "/output")) << "no cut was started";
}

// What the user sees of a hand-off: a notice at the foot of the screen naming the file, which
// opens the Outbox folder (and only that) when tapped, and goes away by itself otherwise. A
// hand-off command that does not start leaves the file in the Outbox, and the notice says so.
TEST_F(MediaFlowTest, AHandOffShowsANoticeNamingTheFileThatOpensTheOutbox)
{
    // The desktop's opener: one that writes down what it was asked to open.
    const std::string opened = AppTestEnvironment::root() + "/opened.txt";
    const std::string opener = AppTestEnvironment::root() + "/opener";
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << opened << "'\n";
    fs::permissions(opener, fs::perms::owner_all);
    fs::remove(opened);
    UIApplication::setURLOpener(opener);
    auto openedText = [&] {
        std::ifstream in(opened);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    auto noticeShown = [&] { return input().findViewOfClass<SnapNotice>(); };

    const std::string clip = makeMovie("clip.mp4", 10, 1);
    MainViewController::shareCutVideo(NSURL::fileURLWithPath(clip), controller);
    ASSERT_TRUE(runUntil([&] { return noticeShown() != nullptr; })) << "no notice";
    auto notice = noticeShown();
    ASSERT_EQ(outbox(".mp4").size(), 1u);
    const std::string file = outbox(".mp4").front();
    EXPECT_EQ(notice->titleLabel()->text(), "Video handed on");
    EXPECT_EQ(notice->detailLabel()->text(), fs::path(file).filename().string());
    EXPECT_TRUE(input().findViewWithText("Tap to open the Outbox folder."));
    const CGRect card = notice->frame();
    EXPECT_GT(CGRectGetMinY(card), CGRectGetMaxY(media->frame())) << "at the foot, clear of the media button";
    EXPECT_LE(CGRectGetMaxY(card), window()->bounds().size.height - window()->safeAreaInsets().bottom);

    ASSERT_TRUE(input().tapView(notice));
    ASSERT_TRUE(runUntil([&] { return !openedText().empty(); }, 20));
    EXPECT_EQ(openedText(), fs::canonical(fs::path(file).parent_path()).string() + "\n");
    settle();
    EXPECT_FALSE(noticeShown()) << "a tapped notice goes";

    // Untouched, it goes by itself; the command that does not start is named.
    {
        ScopedEnvironment command("ZYM_SHARE_COMMAND", "/nonexistent/send-it");
        MainViewController::shareCutVideo(NSURL::fileURLWithPath(clip), controller);
        ASSERT_TRUE(runUntil([&] { return noticeShown() != nullptr; })) << "no notice";
    }
    EXPECT_EQ(noticeShown()->titleLabel()->text(), "Video left in the Outbox");
    screen().runForSeconds(SnapNotice::shownSeconds - 0.5);
    EXPECT_TRUE(noticeShown());
    screen().runForSeconds(1.0);
    EXPECT_FALSE(noticeShown());
    UIApplication::setURLOpener("");
}

TEST_F(MediaFlowTest, TheChooserOffersCeilOfTheMinutesAndNothingForAnAbsurdLength)
{
    const struct {
        double duration;
        int rows; // 0: no chooser
    } cases[] = {{60.01, 2}, {60.5, 2}, {120.0, 2}, {120.01, 3}, {150, 3}, {kInfinity, 0}, {kNaN, 0}, {1e300, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.duration);
        controller->presentPartChooser(NSURL::fileURLWithPath(library + "/any.mp4"), c.duration);
        settle();
        auto chooser = presented<ArrayChoiceTableViewController>();
        EXPECT_EQ(chooser ? chooser->tableView()->numberOfRowsInSection(0) : 0, c.rows);
        if (chooser) {
            controller->dismissViewControllerAnimated(false);
            settle();
        }
    }
}

TEST_F(MediaFlowTest, WithoutAMediaButtonTheChooserIsNotShown)
{
    auto bare = std::make_shared<MainViewController>();
    window()->setRootViewController(bare);
    settle();
    bare->presentPartChooser(NSURL::fileURLWithPath(library + "/any.mp4"), 150);
    settle();
    EXPECT_FALSE(bare->presentedViewController());
    window()->setRootViewController(controller);
}

// The chooser and the cut hold the screen weakly: a screen that is gone by the choice starts no
// cut, and one that goes during the cut gets nothing sent.
TEST_F(MediaFlowTest, AScreenThatIsGoneStopsTheCutOrItsSending)
{
    const auto url = NSURL::fileURLWithPath(makeMovie("long.mp4", 150, 1));

    MainViewController::cutAndShare(0, std::weak_ptr<MainViewController>(), url, 150);
    EXPECT_FALSE(fs::exists(documents() + "/output")) << "no cut was started";

    auto other = std::make_shared<MainViewController>();
    std::weak_ptr<MainViewController> weak = other;
    StdoutFile console(AppTestEnvironment::root() + "/flow-stdout.txt");
    MainViewController::cutAndShare(1, weak, url, 150);
    other.reset();
    EXPECT_TRUE(weak.expired()) << "the pending cut does not keep the screen";
    ASSERT_TRUE(waitFor([&] { return console.text().find("exported at ") != std::string::npos; }, 120)) << console.text();
    EXPECT_TRUE(outboxStaysEmpty());
}

TEST(MediaFlowArithmetic, PartCountsAndRanges)
{
    constexpr int64_t most = std::numeric_limits<int64_t>::max();
    const struct {
        double duration;
        std::optional<int64_t> parts;
    } counts[] = {
        {60.01, 2}, {60.5, 2}, {120.0, 2}, {120.01, 3}, {150, 3},
        {60.0 * 4611686018427387904.0, 4611686018427387904}, // 2^62 parts still fit
        {60.0 * 9223372036854775808.0, std::nullopt},         // 2^63 do not
        {1e300, std::nullopt}, {kInfinity, std::nullopt}, {kNaN, std::nullopt},
    };
    for (const auto& c : counts)
        EXPECT_EQ(MainViewController::numberOfParts(c.duration), c.parts) << c.duration;

    const struct {
        int64_t part;
        double duration;
        std::optional<std::pair<double, double>> range;
    } ranges[] = {
        {0, 150, std::pair{0.0, 60.0}},
        {1, 150, std::pair{60.0, 120.0}},
        {2, 150, std::pair{120.0, 150.0}},
        {1, 120, std::pair{60.0, 120.0}},
        {1, 60.01, std::pair{60.0, 60.01}},
        // The largest part whose start fits, but whose end does not.
        {most / 60, 1e300, std::nullopt},
        {most / 60 - 1, 1e300, std::pair{double((most / 60 - 1) * 60), double(most / 60 * 60)}},
        {most, 150, std::nullopt},
    };
    for (const auto& c : ranges) {
        const auto range = MainViewController::partRange(c.part, c.duration);
        ASSERT_EQ(range.has_value(), c.range.has_value()) << c.part;
        if (range) {
            EXPECT_EQ(range->start, c.range->first) << c.part;
            EXPECT_EQ(range->end, c.range->second) << c.part;
        }
    }
}
