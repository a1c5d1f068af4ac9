// The image picker on the headless screen, over libraries the tests make: what the grid shows,
// what a tap hands the delegate, cancelling, the media types, bad files, a large library, and a
// screenshot over the demo library.

#include "PickerTestSupport.h"

#include "avfoundation/AVAssetExportSession.h"
#include "avfoundation/AVURLAsset.h"
#include "backends/headless/HeadlessInput.h"
#include "backends/headless/HeadlessScreen.h"
#include "foundation/CoreServices.h"
#include "foundation/MediaClock.h"
#include "foundation/NSURL.h"
#include "imageio/ImageDecodeBudget.h"
#include "uikit/PhotoLibraryGridView.h"
#include "photos/PhotoLibraryThumbnailCache.h"
#include "uikit/UIEventDispatcher.h"
#include "uikit/UIImagePickerController.h"
#include "uikit/UILabel.h"
#include "uikit/UIScreen.h"
#include "uikit/UIWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

namespace {

class RecordingDelegate : public UIImagePickerControllerDelegate {
public:
    std::vector<NSDictionary> picks;
    int cancels = 0;
    bool answersFinish = true;
    bool answersCancel = true;
    bool dismisses = true;

    void imagePickerControllerDidFinishPickingMediaWithInfo(const std::shared_ptr<UIImagePickerController>& picker,
                                                            const NSDictionary& info) override
    {
        picks.push_back(info);
        if (dismisses)
            picker->dismissViewControllerAnimated(true);
    }
    void imagePickerControllerDidCancel(const std::shared_ptr<UIImagePickerController>& picker) override
    {
        ++cancels;
        if (dismisses)
            picker->dismissViewControllerAnimated(true);
    }
    bool respondsToSelector(std::string_view selector) const override
    {
        if (selector == "imagePickerController:didFinishPickingMediaWithInfo:")
            return answersFinish;
        if (selector == "imagePickerControllerDidCancel:")
            return answersCancel;
        return true;
    }
};

void collectCells(const UIViewPtr& view, std::vector<std::shared_ptr<PhotoLibraryGridCell>>& cells)
{
    if (auto cell = std::dynamic_pointer_cast<PhotoLibraryGridCell>(view))
        cells.push_back(cell);
    for (const auto& sub : view->subviews())
        collectCells(sub, cells);
}

class ImagePickerTest : public testing::Test {
protected:
    TempFolder folder;
    std::shared_ptr<UIViewController> root;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();

    void SetUp() override
    {
        m_savedSize = UIScreen::mainScreen()->bounds().size;
        m_savedScale = UIScreen::mainScreen()->scale();
        UIScreen::setMainScreenSize(CGSizeMake(390, 844), screenScale());
        m_screen.emplace();
        m_input.emplace(*m_screen);
        root = std::make_shared<UIViewController>();
        root->view()->setBackgroundColor(UIColor::whiteColor());
        m_screen->window()->setRootViewController(root);
        settle();
        PhotoLibrary::setLibraryPath(folder.path());
    }
    void TearDown() override
    {
        UIEventDispatcher::shared().cancelAllTouches(MediaClock::now());
        if (root->presentedViewController()) {
            root->dismissViewControllerAnimated(false);
            settle();
        }
        m_screen->window()->setRootViewController(nullptr);
        m_input.reset();
        m_screen.reset();
        UIScreen::setMainScreenSize(m_savedSize, m_savedScale);
        PhotoLibrary::setLibraryPath("");
        PhotoLibraryThumbnailCache::shared().removeAllThumbnails();
    }
    virtual CGFloat screenScale() const { return 1; }

    HeadlessScreen& screen() { return *m_screen; }
    HeadlessInput& input() { return *m_input; }
    void settle() { m_screen->runForSeconds(1.5); }

    // Runs the main loop until `done`, waiting in real time for the background work; the bound
    // only stops a hang.
    bool waitUntil(const std::function<bool()>& done, double seconds = 60)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            m_screen->runUntilIdle();
            if (done())
                return true;
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    std::shared_ptr<UIImagePickerController> makePicker(std::vector<std::string> types = {kUTTypeImage, kUTTypeMovie})
    {
        auto picker = std::make_shared<UIImagePickerController>();
        picker->setDelegate(delegate);
        picker->setMediaTypes(types);
        picker->setVideoExportPreset(AVAssetExportPresetPassthrough);
        return picker;
    }

    // Presents the picker and waits until its library is read and every cell in view shows its
    // thumbnail or its marker.
    void present(const std::shared_ptr<UIImagePickerController>& picker)
    {
        root->presentViewController(picker, true);
        settle();
        ASSERT_TRUE(waitUntil([&] { return picker->photoLibrary() != nullptr; }));
        ASSERT_TRUE(waitUntil([&] {
            for (const auto& cell : grid(picker)->visibleCells())
                if (!cell->hasThumbnail() && !cell->isUnreadable())
                    return false;
            return true;
        }));
        settle();
    }

    static std::shared_ptr<PhotoLibraryGridView> grid(const std::shared_ptr<UIImagePickerController>& picker)
    {
        for (const auto& view : picker->view()->subviews())
            if (auto g = std::dynamic_pointer_cast<PhotoLibraryGridView>(view))
                return g;
        return nullptr;
    }
    static std::vector<std::string> shownNames(const std::shared_ptr<UIImagePickerController>& picker)
    {
        std::vector<std::string> names;
        for (const auto& cell : grid(picker)->visibleCells())
            names.push_back(cell->item() ? cell->item()->name : "?");
        return names;
    }
    // Taps an item and waits until what the tap opens in the background has been handed over (or
    // found unreadable).
    void pick(const std::shared_ptr<PhotoLibraryGridCell>& cell)
    {
        ASSERT_TRUE(cell);
        ASSERT_TRUE(input().tapView(cell));
        ASSERT_TRUE(waitUntil([&] { return !opening(); }));
        settle();
    }
    bool opening() { return input().findViewWithText("Opening Photo…") || input().findViewWithText("Opening Video…"); }

    static std::shared_ptr<PhotoLibraryGridCell> cellNamed(const std::shared_ptr<UIImagePickerController>& picker,
                                                           const std::string& name)
    {
        for (const auto& cell : grid(picker)->visibleCells())
            if (cell->item() && cell->item()->name == name)
                return cell;
        return nullptr;
    }

private:
    std::optional<HeadlessScreen> m_screen;
    std::optional<HeadlessInput> m_input;
    CGSize m_savedSize;
    CGFloat m_savedScale = 1;
};

} // namespace

TEST_F(ImagePickerTest, GridShowsTheLibraryNewestFirstWithDurationsOnVideos)
{
    writeQuadrantJPEG(folder / "oldest.jpg", 320, 240, 1);
    writeMovie(folder / "short.mp4", 3);
    writeQuadrantPNG(folder / "middle.png", 200, 300);
    writeMovie(folder / "long.mp4", 75);
    writeQuadrantJPEG(folder / "newest.jpg", 240, 320, 6);
    int64_t when = 1700000000;
    for (const char* name : {"oldest.jpg", "short.mp4", "middle.png", "long.mp4", "newest.jpg"})
        setModificationTime(folder / name, when += 3600);

    auto picker = makePicker();
    present(picker);
    EXPECT_EQ(root->presentedViewController(), picker);
    EXPECT_EQ(picker->view()->frame(), CGRectMake(0, 0, 390, 844));
    EXPECT_EQ(shownNames(picker), std::vector<std::string>({"newest.jpg", "long.mp4", "middle.png", "short.mp4", "oldest.jpg"}));
    // Four squares a row on a phone, two points apart, under the bar.
    EXPECT_EQ(grid(picker)->columns(), 4u);
    EXPECT_EQ(grid(picker)->rectForItemAtIndex(5 - 1), CGRectMake(0, 98, 96, 96));
    EXPECT_EQ(cellNamed(picker, "long.mp4")->durationBadgeText(), "1:15");
    EXPECT_EQ(cellNamed(picker, "short.mp4")->durationBadgeText(), "0:03");
    EXPECT_EQ(cellNamed(picker, "middle.png")->durationBadgeText(), "");
    for (const auto& cell : grid(picker)->visibleCells())
        EXPECT_TRUE(cell->hasThumbnail()) << cell->item()->name;
    EXPECT_TRUE(input().findViewWithText("Photos"));
    EXPECT_TRUE(input().findViewWithText("Cancel"));
    // The first cell starts just below the bar.
    const CGPoint corner = cellNamed(picker, "newest.jpg")->convertPointToView(CGPointZero, nullptr);
    EXPECT_EQ(corner, CGPointMake(0, 47 + 44));
}

TEST(PhotoLibraryGridCell, DurationText)
{
    const std::pair<double, const char*> cases[] = {{0, "0:00"}, {0.4, "0:00"}, {19.6, "0:20"}, {20, "0:20"}, {59.5, "1:00"},
                                                   {150, "2:30"}, {600, "10:00"}, {3725, "1:02:05"}};
    for (auto [seconds, text] : cases)
        EXPECT_EQ(PhotoLibraryGridCell::durationText(seconds), std::string(text)) << seconds;
    for (double none : {-1.0, std::nan(""), double(INFINITY), 1e12})
        EXPECT_FALSE(PhotoLibraryGridCell::durationText(none)) << none;
}

TEST(PhotoLibraryGridView, FourColumnsOnAPhoneAndMoreOnWiderScreens)
{
    const std::pair<CGFloat, size_t> cases[] = {{320, 4}, {390, 4}, {430, 4}, {514, 5}, {844, 8}, {1024, 10}, {0, 4}};
    for (auto [width, columns] : cases)
        EXPECT_EQ(PhotoLibraryGridView::columnsForWidth(width), columns) << width;
}

TEST_F(ImagePickerTest, PickingAPhotoHandsOverTheWholePictureWithItsOrientation)
{
    writeQuadrantJPEG(folder / "portrait.jpg", 1600, 1200, 6);
    auto picker = makePicker();
    present(picker);
    // Two quick taps: the second comes while the first is being opened and is not a second pick.
    // The decode waits on memory the test holds, so that the first is surely still opening.
    auto held = std::make_unique<imagecodec::DecodeReservation>(imagecodec::decodeMemoryBudget());
    ASSERT_TRUE(held->ok());
    const CGPoint centre = HeadlessInput::screenCenterOfView(cellNamed(picker, "portrait.jpg"));
    for (int tap = 0; tap < 2; ++tap) {
        input().touchDown(0, centre);
        input().touchUp(0, centre);
    }
    EXPECT_TRUE(opening());
    held.reset();
    ASSERT_TRUE(waitUntil([&] { return !delegate->picks.empty(); }));
    settle();

    ASSERT_EQ(delegate->picks.size(), 1u);
    const NSDictionary& info = delegate->picks[0];
    const std::string* type = NSDictionaryValue<std::string>(info, UIImagePickerControllerMediaType);
    ASSERT_TRUE(type);
    EXPECT_EQ(CFStringCompare(*type, kUTTypeImage, kCFCompareLocalized), kCFCompareEqualTo);
    EXPECT_FALSE(NSDictionaryValue<NSURLPtr>(info, UIImagePickerControllerMediaURL));
    const UIImagePtr* image = NSDictionaryValue<UIImagePtr>(info, UIImagePickerControllerOriginalImage);
    ASSERT_TRUE(image && *image);
    // The stored bitmap as the camera wrote it, with the flag that turns it upright.
    EXPECT_EQ((*image)->imageOrientation(), UIImageOrientationRight);
    EXPECT_EQ((*image)->CGImage()->width(), 1200u);
    EXPECT_EQ((*image)->size(), CGSizeMake(1600, 1200));
    CGImageRef shown = displayedBitmap(*image);
    EXPECT_TRUE(showsQuadrant(shown, 100, 100, Quadrant::TopLeft));
    EXPECT_TRUE(showsQuadrant(shown, 1500, 1100, Quadrant::BottomRight));
    EXPECT_FALSE(root->presentedViewController()) << "the delegate dismissed it";
}

TEST_F(ImagePickerTest, PickingAVideoHandsOverTheLibraryFileItself)
{
    writeMovie(folder / "clip one.mp4", 2);
    auto picker = makePicker();
    present(picker);
    pick(cellNamed(picker, "clip one.mp4"));
    ASSERT_EQ(delegate->picks.size(), 1u);
    const NSDictionary& info = delegate->picks[0];
    ASSERT_TRUE(NSDictionaryValue<std::string>(info, UIImagePickerControllerMediaType));
    EXPECT_EQ(*NSDictionaryValue<std::string>(info, UIImagePickerControllerMediaType), kUTTypeMovie);
    const NSURLPtr* url = NSDictionaryValue<NSURLPtr>(info, UIImagePickerControllerMediaURL);
    ASSERT_TRUE(url && *url);
    EXPECT_TRUE((*url)->isFileURL());
    EXPECT_EQ((*url)->path(), folder / "clip one.mp4");
    EXPECT_FALSE(NSDictionaryValue<UIImagePtr>(info, UIImagePickerControllerOriginalImage));
}

// Without the passthrough preset the video is exported with the preset into the app's temporary
// folder, and the copy is handed over.
TEST_F(ImagePickerTest, WithoutPassthroughAVideoIsHandedOverAsAnExportedCopy)
{
    writeMovie(folder / "clip.mp4", 2);
    auto picker = makePicker();
    picker->setVideoExportPreset("");
    present(picker);
    ASSERT_TRUE(input().tapView(cellNamed(picker, "clip.mp4")));
    ASSERT_TRUE(waitUntil([&] { return input().findViewWithText("Preparing Video…") || !delegate->picks.empty(); }, 300));
    ASSERT_TRUE(waitUntil([&] { return !delegate->picks.empty(); }, 300));
    settle();
    ASSERT_EQ(delegate->picks.size(), 1u);
    const NSURLPtr* url = NSDictionaryValue<NSURLPtr>(delegate->picks[0], UIImagePickerControllerMediaURL);
    ASSERT_TRUE(url && *url);
    EXPECT_NE((*url)->path(), folder / "clip.mp4");
    EXPECT_EQ((*url)->pathExtension(), "mp4");
    EXPECT_TRUE(std::filesystem::exists((*url)->path()));
    EXPECT_NEAR(CMTimeGetSeconds(AVURLAsset::assetWithURL(*url)->duration()), 2.0, 0.2);
    EXPECT_TRUE(std::filesystem::exists(folder / "clip.mp4")) << "the library's file is left alone";
    std::filesystem::remove((*url)->path());
}

TEST_F(ImagePickerTest, CancelTellsTheDelegateOrElseThePickerDismissesItself)
{
    auto picker = makePicker();
    present(picker);
    EXPECT_TRUE(input().findViewWithText("No Photos or Videos"));
    ASSERT_TRUE(input().tapView(input().findViewWithText("Cancel")));
    settle();
    EXPECT_EQ(delegate->cancels, 1);
    EXPECT_FALSE(root->presentedViewController());

    // A delegate that does not answer the message, and no delegate at all.
    delegate->answersCancel = false;
    for (bool withDelegate : {true, false}) {
        auto other = makePicker();
        if (!withDelegate)
            other->setDelegate(nullptr);
        present(other);
        ASSERT_TRUE(input().tapView(input().findViewWithText("Cancel")));
        settle();
        EXPECT_FALSE(root->presentedViewController()) << (withDelegate ? "silent delegate" : "no delegate");
    }
    EXPECT_EQ(delegate->cancels, 1);
}

TEST_F(ImagePickerTest, MediaTypesChooseWhatTheGridShows)
{
    writeQuadrantPNG(folder / "photo.png", 64, 64);
    writeMovie(folder / "clip.mp4", 1);
    setModificationTime(folder / "photo.png", 1700000000);
    setModificationTime(folder / "clip.mp4", 1700000001);

    auto byDefault = std::make_shared<UIImagePickerController>();
    EXPECT_EQ(byDefault->mediaTypes(), std::vector<std::string>({kUTTypeImage}));
    byDefault->setDelegate(delegate);
    present(byDefault);
    EXPECT_EQ(shownNames(byDefault), std::vector<std::string>({"photo.png"}));
    root->dismissViewControllerAnimated(false);
    settle();

    auto movies = makePicker({kUTTypeMovie});
    present(movies);
    EXPECT_EQ(shownNames(movies), std::vector<std::string>({"clip.mp4"}));
    EXPECT_TRUE(input().findViewWithText("Videos"));
    // Changed while up: the grid follows.
    movies->setMediaTypes({"public.image", "public.movie", "public.audio"});
    EXPECT_EQ(movies->mediaTypes(), std::vector<std::string>({kUTTypeImage, kUTTypeMovie}));
    movies->view()->layoutIfNeeded();
    EXPECT_EQ(shownNames(movies), std::vector<std::string>({"clip.mp4", "photo.png"}));
    // Nothing that can be offered: photos.
    movies->setMediaTypes({"public.audio"});
    EXPECT_EQ(movies->mediaTypes(), std::vector<std::string>({kUTTypeImage}));
}

// Files that are not what they seem are shown without harm: the unreadable ones with a marker, and
// a tap on them sends nothing.
TEST_F(ImagePickerTest, BadFilesAreShownAndOnlyReadableOnesCanBePicked)
{
    std::vector<uint8_t> corrupt = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43};
    corrupt.resize(2048, 0x37);
    writeBytes(folder / "corrupt.jpg", corrupt);
    writeBytes(folder / "empty.mp4", {});
    writeBytes(folder / "readme.jpg", {'h', 'e', 'l', 'l', 'o'});
    writeBytes(folder / "notes.txt", {'h', 'e', 'l', 'l', 'o'});
    writeQuadrantPNG(folder / "picture.mov", 64, 48);
    const std::string odd = "Ünïcødé \"quoted\" 'name' with spaces ☀.jpg";
    writeQuadrantJPEG(folder / odd, 64, 48, 1);

    auto picker = makePicker();
    present(picker);
    std::vector<std::string> names = shownNames(picker);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, std::vector<std::string>({"corrupt.jpg", "empty.mp4", "picture.mov", "readme.jpg", odd}));
    for (const char* name : {"corrupt.jpg", "empty.mp4", "readme.jpg"}) {
        auto cell = cellNamed(picker, name);
        ASSERT_TRUE(cell) << name;
        EXPECT_TRUE(cell->isUnreadable()) << name;
        EXPECT_FALSE(cell->hasThumbnail()) << name;
        input().tapView(cell);
        settle();
        EXPECT_TRUE(delegate->picks.empty()) << name;
    }
    EXPECT_TRUE(input().findViewWithText("Can't Open"));
    EXPECT_FALSE(cellNamed(picker, "picture.mov")->isUnreadable());
    EXPECT_EQ(root->presentedViewController(), picker);

    delegate->dismisses = false;
    for (const std::string& name : {std::string("picture.mov"), odd})
        pick(cellNamed(picker, name));
    ASSERT_EQ(delegate->picks.size(), 2u);
    for (const NSDictionary& info : delegate->picks) {
        EXPECT_EQ(*NSDictionaryValue<std::string>(info, UIImagePickerControllerMediaType), kUTTypeImage);
        const UIImagePtr* image = NSDictionaryValue<UIImagePtr>(info, UIImagePickerControllerOriginalImage);
        ASSERT_TRUE(image && *image);
        EXPECT_EQ((*image)->size(), CGSizeMake(64, 48));
    }
    EXPECT_EQ(root->presentedViewController(), picker) << "a delegate that does not dismiss keeps it up";
}

// A photo that became unreadable after its thumbnail was made: the tap marks it and sends nothing.
TEST_F(ImagePickerTest, APhotoThatCannotBeDecodedWhenPickedIsMarkedAndNothingIsSent)
{
    writeQuadrantJPEG(folder / "photo.jpg", 320, 240, 1);
    auto picker = makePicker();
    present(picker);
    auto cell = cellNamed(picker, "photo.jpg");
    ASSERT_TRUE(cell && cell->hasThumbnail());
    std::vector<uint8_t> bytes = readBytes(folder / "photo.jpg");
    std::fill(bytes.begin() + 2, bytes.end(), 0x42);
    writeBytes(folder / "photo.jpg", bytes);

    pick(cell);
    EXPECT_TRUE(delegate->picks.empty());
    EXPECT_TRUE(cell->isUnreadable());
    input().tapView(cell);
    EXPECT_FALSE(opening()) << "an item found unreadable is not opened again";
    settle();
    EXPECT_TRUE(delegate->picks.empty());
}

// The library is read once; a link in it may be pointed out of it afterwards (here at a photo and
// a video of the user's elsewhere). A tap opens what the link leads to now, sees that it is not
// in the library, and hands nothing over.
TEST_F(ImagePickerTest, ALinkPointedOutOfTheLibraryAfterListingHandsNothingOver)
{
    TempFolder outside;
    writeQuadrantJPEG(outside / "private.jpg", 64, 48, 1);
    writeMovie(outside / "private.mp4", 1);
    // The links' targets sit in a hidden folder, so that only the links are listed.
    std::filesystem::create_directories(folder / ".kept");
    writeQuadrantJPEG(folder / ".kept/photo.jpg", 64, 48, 1);
    writeMovie(folder / ".kept/clip.mp4", 1);
    writeMovie(folder / ".kept/other.mp4", 1);
    std::filesystem::create_symlink(folder / ".kept/photo.jpg", folder / "photo-link.jpg");
    std::filesystem::create_symlink(folder / ".kept/clip.mp4", folder / "clip-link.mp4");
    std::filesystem::create_symlink(folder / ".kept/other.mp4", folder / "other-link.mp4");

    auto picker = makePicker();
    present(picker);
    ASSERT_TRUE(cellNamed(picker, "photo-link.jpg") && cellNamed(picker, "clip-link.mp4"));
    std::filesystem::remove(folder / "photo-link.jpg");
    std::filesystem::create_symlink(outside / "private.jpg", folder / "photo-link.jpg");
    std::filesystem::remove(folder / "clip-link.mp4");
    std::filesystem::create_symlink(outside / "private.mp4", folder / "clip-link.mp4");
    testing::internal::CaptureStderr();
    for (const char* name : {"photo-link.jpg", "clip-link.mp4"}) {
        pick(cellNamed(picker, name));
        EXPECT_TRUE(cellNamed(picker, name)->isUnreadable()) << name;
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(delegate->picks.empty());
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
    EXPECT_NE(log.find("leads out of the library"), std::string::npos) << log;

    // A link that still leads into the library is picked, and a video is handed over as the file
    // it leads to, not as the link that could still be pointed elsewhere.
    delegate->dismisses = false;
    pick(cellNamed(picker, "other-link.mp4"));
    ASSERT_EQ(delegate->picks.size(), 1u);
    const NSURLPtr* url = NSDictionaryValue<NSURLPtr>(delegate->picks[0], UIImagePickerControllerMediaURL);
    ASSERT_TRUE(url && *url);
    EXPECT_EQ((*url)->path(), std::filesystem::canonical(folder / ".kept/other.mp4").string());
}

// A pick that takes long (here: its decode waits for memory that the test holds) leaves the
// picker answering: it says it is opening, its grid scrolls, Cancel ends it and nothing is handed
// over, then or later. Taps meanwhile start no second pick: one tap, one pick.
TEST_F(ImagePickerTest, ASlowPickKeepsThePickerAnsweringAndIsReportedOnce)
{
    for (int i = 0; i < 40; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "photo-%02d.png", i);
        writeSolidPNG(folder / name, 8, 8, {uint8_t(i * 6), 0, 0, 255});
        setModificationTime(folder / name, 1700000000 + i);
    }
    auto picker = makePicker();
    present(picker);
    const auto heldBudget = [] { return std::make_unique<imagecodec::DecodeReservation>(imagecodec::decodeMemoryBudget()); };

    auto held = heldBudget();
    ASSERT_TRUE(held->ok());
    ASSERT_TRUE(input().tapView(cellNamed(picker, "photo-39.png")));
    EXPECT_TRUE(opening());
    screen().runForSeconds(0.5);
    EXPECT_TRUE(opening()) << "the decode was let through the held budget";
    const CGFloat before = grid(picker)->contentOffset().y;
    input().drag({{200, 700}, {200, 300}});
    settle();
    EXPECT_GT(grid(picker)->contentOffset().y, before) << "the grid does not scroll while a pick opens";
    ASSERT_TRUE(input().tapView(input().findViewWithText("Cancel")));
    settle();
    EXPECT_EQ(delegate->cancels, 1);
    EXPECT_FALSE(root->presentedViewController());
    held.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    settle();
    EXPECT_TRUE(delegate->picks.empty()) << "a cancelled pick was handed over";

    // Two taps on two photos while the first is held up: the first is the one pick.
    auto again = makePicker();
    delegate->dismisses = false;
    present(again);
    held = heldBudget();
    ASSERT_TRUE(input().tapView(cellNamed(again, "photo-39.png")));
    ASSERT_TRUE(input().tapView(cellNamed(again, "photo-38.png")));
    settle();
    held.reset();
    ASSERT_TRUE(waitUntil([&] { return !opening(); }));
    settle();
    ASSERT_EQ(delegate->picks.size(), 1u);
    const UIImagePtr* image = NSDictionaryValue<UIImagePtr>(delegate->picks[0], UIImagePickerControllerOriginalImage);
    ASSERT_TRUE(image && *image);
    EXPECT_EQ((*image)->CGImage()->pixelAt(4, 4), (CGImage::RGBA{39 * 6, 0, 0, 255}));
}

// A thousand photos open with one screenful of cells, reused as the grid scrolls: every cell
// ends up showing its own photo's thumbnail, however fast the grid went past others, and a tap
// after scrolling picks the photo under the finger.
TEST_F(ImagePickerTest, AThousandItemsOpenWithOnlyTheCellsInView)
{
    // Photo i has its own colour; newest first, so item k of the grid is photo 999 - k.
    const auto colourOf = [](int i) { return CGImage::RGBA{uint8_t(i % 256), uint8_t(60 * (i / 256)), 128, 255}; };
    for (int i = 0; i < 1000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "photo-%04d.png", i);
        writeSolidPNG(folder / name, 8, 8, colourOf(i));
        setModificationTime(folder / name, 1700000000 + i);
    }
    auto picker = makePicker();
    present(picker);
    auto g = grid(picker);
    ASSERT_EQ(g->numberOfItems(), 1000u);

    // 844 points tall at 98 points a row: at most 10 rows show at once, 4 cells each.
    std::vector<std::shared_ptr<PhotoLibraryGridCell>> cells;
    collectCells(picker->view(), cells);
    EXPECT_EQ(cells.size(), g->visibleCells().size());
    EXPECT_LE(cells.size(), 40u);
    EXPECT_GE(cells.size(), 28u);
    EXPECT_EQ(shownNames(picker).front(), "photo-0999.png");

    // Flung through the grid: thumbnails of rows long gone arrive while the cells show others.
    for (int row : {3, 9, 20, 40, 80, 121, 119, 120}) {
        g->setContentOffset(CGPointMake(0, 98.0 * row));
        g->layoutIfNeeded();
        screen().runUntilIdle();
    }
    EXPECT_EQ(shownNames(picker).front(), "photo-0519.png") << "row 120 starts with item 480";
    const auto showsOwnPhoto = [&] {
        for (const auto& cell : g->visibleCells()) {
            if (!cell->thumbnail())
                return false;
            const int photo = std::stoi(cell->item()->name.substr(6, 4));
            const CGImageRef image = cell->thumbnail()->CGImage();
            if (!(image->pixelAt(image->width() / 2, image->height() / 2) == colourOf(photo)))
                return false;
        }
        return true;
    };
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& cell : g->visibleCells())
            if (!cell->hasThumbnail())
                return false;
        return true;
    }));
    // Late results for items a cell no longer shows must not land on it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    screen().runUntilIdle();
    EXPECT_TRUE(showsOwnPhoto());
    cells.clear();
    collectCells(picker->view(), cells);
    EXPECT_LE(cells.size(), 40u);

    // A finger drag scrolls further; then a tap picks what is under it.
    input().drag({{200, 600}, {200, 300}});
    settle();
    ASSERT_TRUE(waitUntil(showsOwnPhoto));
    const CGPoint finger = CGPointMake(150, 500);
    const auto index = g->indexForItemAtPoint(g->convertPointFromView(finger, nullptr));
    ASSERT_TRUE(index);
    input().tap(finger);
    ASSERT_TRUE(waitUntil([&] { return !delegate->picks.empty(); }));
    settle();
    ASSERT_EQ(delegate->picks.size(), 1u);
    const UIImagePtr* image = NSDictionaryValue<UIImagePtr>(delegate->picks[0], UIImagePickerControllerOriginalImage);
    ASSERT_TRUE(image && *image);
    EXPECT_EQ((*image)->CGImage()->pixelAt(4, 4), colourOf(999 - int(*index)));
}

namespace {

class ImagePickerScreenshotTest : public ImagePickerTest {
protected:
    CGFloat screenScale() const override { return 3; }
};

} // namespace

// The picker over the demo library the build makes, as the app shows it when the pictures folder
// is empty: written beside the test program for looking at.
TEST_F(ImagePickerScreenshotTest, OverTheDemoLibrary)
{
    PhotoLibrary::setLibraryPath("");
    TempFolder home;
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
    const std::optional<std::string> savedConfig = oldConfig ? std::optional<std::string>(oldConfig) : std::nullopt;
    ::setenv("HOME", home.path().c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("ZYM_PHOTO_LIBRARY");
    struct Restore {
        std::string home;
        std::optional<std::string> config;
        ~Restore()
        {
            ::setenv("HOME", home.c_str(), 1);
            if (config)
                ::setenv("XDG_CONFIG_HOME", config->c_str(), 1);
        }
    } restore{savedHome, savedConfig};

    auto picker = makePicker();
    present(picker);
    ASSERT_TRUE(picker->photoLibrary()->isDemoLibrary()) << "no demo library beside the test program";
    EXPECT_EQ(grid(picker)->numberOfItems(), 8u);
    EXPECT_TRUE(input().findViewWithText("Demo Library"));
    std::vector<std::string> badges;
    for (const auto& cell : grid(picker)->visibleCells()) {
        EXPECT_TRUE(cell->hasThumbnail()) << cell->item()->name;
        if (!cell->durationBadgeText().empty())
            badges.push_back(cell->durationBadgeText());
    }
    EXPECT_EQ(badges, std::vector<std::string>({"0:20", "2:30"}));
    screen().runUntilIdle();
    EXPECT_TRUE(screen().writePNG(std::string(ZYM_TEST_OUTPUT_DIR) + "/image_picker_demo_library.png"));

    // Pressed: the cell darkens under the finger.
    auto first = grid(picker)->visibleCells().front();
    input().touchDown(0, HeadlessInput::screenCenterOfView(first));
    EXPECT_TRUE(first->isHighlighted());
    input().touchMove(0, CGPointMake(HeadlessInput::screenCenterOfView(first).x, 700));
    EXPECT_FALSE(first->isHighlighted()) << "a finger that moves away is scrolling";
    input().touchUp(0, CGPointMake(HeadlessInput::screenCenterOfView(first).x, 700));
    settle();
    EXPECT_TRUE(delegate->picks.empty());
}
