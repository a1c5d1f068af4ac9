// The editor screen as a host drives it, on the headless screen: opening a photo, the top bar's
// cancel and apply, the error alert, hiding tools, fitting the picture, the host's custom view,
// opening and leaving a tool, the picture's tap menu, and what the screen looks like
// (editor_*.png next to the test program).

#include "QPPhotoEditorSDK/QPPhotoEditorSDK.h"

#include "backends/headless/HeadlessInput.h"
#include "backends/headless/HeadlessScreen.h"
#include "coregraphics/CGPixelBuffer.h"
#include "foundation/MediaClock.h"
#include "uikit/UIAlertController.h"
#include "uikit/UIButton.h"
#include "uikit/UIEventDispatcher.h"
#include "uikit/UIImageView.h"
#include "uikit/UILabel.h"
#include "uikit/UIPopoverPresentationController.h"
#include "uikit/UIScreen.h"
#include "uikit/UIScrollView.h"
#include "uikit/UISlider.h"
#include "uikit/UIStackView.h"
#include "uikit/UIWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// --- Pictures ---

// width x height pixels, opaque, from a function of (column, row) giving 0xRRGGBB.
UIImagePtr makePicture(size_t width, size_t height, const std::function<uint32_t(size_t, size_t)>& colour,
                       UIImageOrientation orientation = UIImageOrientationUp)
{
    // Every pixel is written in the loops below, so nothing of the uninitialized buffer stays
    // visible.
    auto pixels = CGPixelBuffer::createUninitialized(width, height);
    for (size_t y = 0; y < height; ++y) {
        uint8_t* row = pixels->row(y);
        for (size_t x = 0; x < width; ++x) {
            // The top byte is forced to 0xFF so the picture is opaque whatever `colour` returns;
            // memcpy writes the word in the machine's byte order without assuming the row is
            // aligned for 32-bit stores.
            const uint32_t word = 0xFF000000u | colour(x, y);
            std::memcpy(row + x * 4, &word, 4);
        }
    }
    // Scale 1 keeps pixel and point sizes equal; `orientation` only tags the stored pixels with
    // how they are to be seen and does not move them.
    return UIImage::imageWithCGImage(CGImage::createWithPixels(std::move(pixels)), 1, orientation);
}

// A mid-grey picture for cases that only need some picture of a given size.
UIImagePtr solidPicture(size_t width, size_t height)
{
    // Every pixel gets the same colour, so nothing here depends on where a pixel ends up.
    return makePicture(width, height, [](size_t, size_t) { return 0x808080u; });
}

// A JPEG of `stored` whose EXIF data says the stored pixels must be turned by `orientation`
// (the EXIF value) to be seen upright, decoded as a host would get it from a camera.
UIImagePtr decodedJpegWithOrientation(const UIImagePtr& stored, int orientation)
{
    // Encoding at quality 0.9; a missing result, or one too short to hold the two-byte
    // start-of-image marker, makes the helper return null.
    NSDataPtr jpeg = UIImageJPEGRepresentation(stored, 0.9);
    if (!jpeg || jpeg->length() < 2)
        return nullptr;
    // A little-endian TIFF structure whose first IFD holds one entry: Orientation, a SHORT.
    const std::vector<uint8_t> tiff = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0,
                                       static_cast<uint8_t>(orientation), 0, 0, 0, 0, 0, 0, 0};
    // Bytes 2 and 3 are the segment's length, left as zero until the TIFF data is appended and the
    // final size is known.
    std::vector<uint8_t> segment = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
    segment.insert(segment.end(), tiff.begin(), tiff.end());
    // The length counts everything after the two marker bytes, high byte first: 10 header bytes
    // plus 26 TIFF bytes make 36, so 34 is stored as 0 and 34.
    segment[2] = static_cast<uint8_t>((segment.size() - 2) >> 8);
    segment[3] = static_cast<uint8_t>(segment.size() - 2);
    // The new segment goes straight after these two bytes and the rest of the original JPEG
    // follows, so a decoder meets the orientation before the image data.
    std::vector<uint8_t> file(jpeg->bytes(), jpeg->bytes() + 2); // the start-of-image marker
    file.insert(file.end(), segment.begin(), segment.end());
    file.insert(file.end(), jpeg->bytes() + 2, jpeg->bytes() + jpeg->length());
    // Decoding the assembled bytes lets the library read the orientation as it would from a camera
    // file; for EXIF 6 the result is tagged UIImageOrientationRight.
    return UIImage::imageWithData(NSData::dataWithVector(std::move(file)));
}

// Compares one pixel's channels to an expected colour.
bool near(const CGImage::RGBA& pixel, int r, int g, int b, int tolerance = 12)
{
    // Each channel may differ by up to `tolerance`; the default 12 absorbs JPEG rounding, while
    // callers checking drawn UI colours pass 0 or 1.
    return std::abs(pixel.r - r) <= tolerance && std::abs(pixel.g - g) <= tolerance && std::abs(pixel.b - b) <= tolerance;
}

// Renders a rectangle as "(x,y,w,h)" for readable failure messages.
std::string describe(CGRect r)
{
    // Each field is truncated to an int, so a frame at y 55.5 reads as "(...,55,...)"; string
    // comparison then checks whole-point positions only.
    return "(" + std::to_string(int(r.origin.x)) + "," + std::to_string(int(r.origin.y)) + "," +
           std::to_string(int(r.size.width)) + "," + std::to_string(int(r.size.height)) + ")";
}

// --- The host ---

class RecordingHost : public QPPhotoEditorViewControllerDelegate {
public:
    // Answer given by respondsToSelector for every selector; the editor's top bar must call the
    // host only while this is true.
    bool responds = true;
    std::vector<std::string> calls;
    UIImagePtr image;

    // The selector name is ignored, so one flag switches both the finish and the cancel call
    // together.
    bool respondsToSelector(std::string_view) const override { return responds; }
    // Records the call and keeps the handed-over picture so its identity and pixels can be
    // checked.
    void qpPhotoEditorFinishedWithImage(const std::shared_ptr<QPPhotoEditorViewController>&, const UIImagePtr& result) override
    {
        calls.push_back("finished");
        image = result;
    }
    void qpPhotoEditorCanceled(const std::shared_ptr<QPPhotoEditorViewController>&) override { calls.push_back("canceled"); }
};

// --- The screen ---

class EditorScreen : public testing::Test {
public:
    // Valid only between startScreen and stopScreen, while the optional holds a screen.
    HeadlessScreen& screen() { return *m_screen; }
    HeadlessInput& input() { return *m_input; }

    std::shared_ptr<UIViewController> root;
    // Replaced by a fresh host per case where a case needs its own responds flag.
    std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();

    // A phone screen of `size` points at `scale` with a plain root screen to present from.
    void startScreen(CGSize size, CGFloat scale)
    {
        // The previous screen is torn down first, so only one headless screen and input exist at a
        // time.
        stopScreen();
        // The main screen's size is set before the headless screen is built, so the new screen
        // takes it.
        UIScreen::setMainScreenSize(size, scale);
        m_screen.emplace();
        // The input is bound to the screen just made and must be destroyed before it.
        m_input.emplace(*m_screen);
        root = std::make_shared<UIViewController>();
        m_screen->window()->setRootViewController(root);
        // Lets the root lay out before anything is presented from it.
        settle();
    }

    // Lets every animation and queued block run to its end.
    void settle() { screen().runForSeconds(1.5); }

    // Builds an editor with the recording host as delegate, without presenting it.
    std::shared_ptr<QPPhotoEditorViewController> makeEditor(const UIImagePtr& image,
                                                            std::optional<std::vector<int32_t>> toolsToHide = std::nullopt)
    {
        // `toolsToHide` is passed on as given; std::nullopt means nothing is hidden.
        auto editor = QPPhotoEditorViewController::initWithImage(image, toolsToHide);
        // EXPECT rather than ASSERT because ASSERT cannot return from a function that returns a
        // value; callers check the null result themselves.
        EXPECT_TRUE(editor);
        if (editor)
            editor->setDelegate(host);
        return editor;
    }

    // Presented full screen and animated, as the app does, and settled.
    std::shared_ptr<QPPhotoEditorViewController> present(const std::shared_ptr<QPPhotoEditorViewController>& editor)
    {
        // A null editor passes through unchanged, so present(makeEditor(...)) stays a single
        // expression.
        if (editor) {
            editor->setModalPresentationStyle(UIModalPresentationFullScreen);
            // Animated like the app, then settled for 1.5 seconds so the slide-in finishes before
            // anything is tapped.
            root->presentViewController(editor, true);
            settle();
        }
        return editor;
    }

    // Taps the view's centre; false when it is off screen (scrolled away), where a finger
    // could not reach it.
    bool tap(const UIViewPtr& view)
    {
        // A view outside any window has no position on screen to tap.
        if (!view || !view->window())
            return false;
        const CGPoint centre = HeadlessInput::screenCenterOfView(view);
        // The centre must lie on screen: a tool view scrolled off the bar gives false instead of a
        // tap landing elsewhere.
        if (!CGRectContainsPoint(UIScreen::mainScreen()->bounds(), centre))
            return false;
        // The tap goes to a point, so whatever view is topmost there receives it, as with a real
        // finger.
        input().tap(centre);
        return true;
    }

    // Finds a top-bar control by tag: 10 is its cancel and 20 its apply.
    static UIViewPtr topBarButton(const std::shared_ptr<QPPhotoEditorViewController>& editor, NSInteger tag)
    {
        return editor->qpTopStackView.lock()->viewWithTag(tag);
    }
    // Finds a bottom-bar view by tag; the main bar tags each tool's button 2 × tool and its
    // caption 2 × tool + 1.
    static UIViewPtr barView(const std::shared_ptr<QPPhotoEditorViewController>& editor, NSInteger tag)
    {
        return editor->qpBottomContentView.lock()->viewWithTag(tag);
    }
    // A view's frame in the window's coordinates.
    static CGRect windowFrame(const UIViewPtr& view)
    {
        // Converting to a nil view gives window coordinates; the size is taken from the bounds.
        const CGPoint origin = view->convertPointToView(view->bounds().origin, nullptr);
        return CGRectMake(origin.x, origin.y, view->bounds().size.width, view->bounds().size.height);
    }

    // Reads one screen pixel at a point position.
    CGImage::RGBA pixel(CGFloat x, CGFloat y)
    {
        // Runs pending work first so the screenshot shows the latest layout and drawing.
        screen().runUntilIdle();
        auto shot = screen().screenshot();
        const CGFloat scale = UIScreen::mainScreen()->scale();
        EXPECT_TRUE(shot);
        // Points become pixels by the screen's scale, so (3, 50) on a scale-3 screen reads pixel
        // (9, 150); with no screenshot a zeroed pixel is returned.
        return shot ? shot->pixelAt(size_t(x * scale), size_t(y * scale)) : CGImage::RGBA{};
    }

    // Writes the whole screen as `name`.png into the directory named by ZYM_TEST_OUTPUT_DIR.
    void saveScreenshot(const std::string& name)
    {
        screen().runUntilIdle();
        EXPECT_TRUE(screen().writePNG(std::string(ZYM_TEST_OUTPUT_DIR) + "/" + name + ".png"));
    }

protected:
    // Every case starts on a 390 × 844 screen at scale 1 unless it calls startScreen again.
    void SetUp() override
    {
        // The process-wide main screen's size and scale are saved so TearDown can put them back
        // after cases that change them.
        m_savedSize = UIScreen::mainScreen()->bounds().size;
        m_savedScale = UIScreen::mainScreen()->scale();
        startScreen(CGSizeMake(390, 844), 1);
    }
    // Restores the saved main screen after the headless screen is gone.
    void TearDown() override
    {
        stopScreen();
        UIScreen::setMainScreenSize(m_savedSize, m_savedScale);
    }

private:
    // Tears down in an order that leaves no touch, presentation or window behind.
    void stopScreen()
    {
        if (!m_screen)
            return;
        // Cancels touches still in flight so no gesture reaches a later screen.
        UIEventDispatcher::shared().cancelAllTouches(MediaClock::now());
        // Dismissed without animation so nothing is still sliding when the window drops its root.
        if (root && root->presentedViewController()) {
            root->dismissViewControllerAnimated(false);
            settle();
        }
        // The root is detached before the input and then the screen are destroyed, the input first
        // because it refers to the screen.
        m_screen->window()->setRootViewController(nullptr);
        root.reset();
        m_input.reset();
        m_screen.reset();
    }

    // Optionals so a screen can be rebuilt with another size in place.
    std::optional<HeadlessScreen> m_screen;
    std::optional<HeadlessInput> m_input;
    CGSize m_savedSize;
    CGFloat m_savedScale = 1;
};

// --- Opening and ending ---

TEST_F(EditorScreen, ACameraPhotoOpensUprightFittedAndApplyHandsBackTheFullResolutionCopy)
{
    // 390 × 844 points at scale 3 is 1170 × 2532 pixels.
    startScreen(CGSizeMake(390, 844), 3);
    // Stored as the camera saw it: left half red, right half blue. EXIF 6 turns it a quarter
    // clockwise, so upright the red half is on top.
    UIImagePtr stored = makePicture(4032, 3024, [](size_t x, size_t) { return x < 2016 ? 0xFF0000u : 0x0000FFu; });
    UIImagePtr photo = decodedJpegWithOrientation(stored, 6);
    ASSERT_TRUE(photo);
    // EXIF 6 decodes as UIImageOrientationRight, so the picture is 3024 × 4032 when seen upright.
    ASSERT_EQ(photo->imageOrientation(), UIImageOrientationRight);

    auto editor = present(makeEditor(photo));
    ASSERT_TRUE(editor);

    // The screen shows the upright preview: 1519 pixels high on a 2532-pixel-high screen.
    auto imageView = editor->qpPhotoEditorImageView.lock();
    ASSERT_TRUE(imageView->image());
    EXPECT_EQ(imageView->image(), editor->preview);
    // The preview is redrawn upright rather than keeping the orientation tag.
    EXPECT_EQ(editor->preview->imageOrientation(), UIImageOrientationUp);
    // The width follows the upright 3 : 4 shape: 3024 × 1519 / 4032 = 1139.25, kept as 1139.
    EXPECT_EQ(editor->preview->size(), CGSizeMake(1139, 1519));
    // Row 100 lies in the upper half and row 1400 in the lower, so red over blue proves the
    // quarter turn.
    EXPECT_TRUE(near(editor->preview->CGImage()->pixelAt(570, 100), 255, 0, 0));
    EXPECT_TRUE(near(editor->preview->CGImage()->pixelAt(570, 1400), 0, 0, 255));
    // Picture area 390 x 617 (763 points of safe area less a 50-point top bar and a 96-point
    // bottom bar): W = 380, H = 607; 1139 / 380 > 1519 / 607, so the width fills and the height
    // is 1519 * 380 / 1139 = 506, centred.
    ASSERT_EQ(imageView->superview()->bounds().size, CGSizeMake(390, 617));
    // x 5 is the inset; y is 5 + (607 − 506.4) / 2, about 55.3, truncated to 55 by describe.
    EXPECT_EQ(describe(imageView->frame()), "(5,55,380,506)");

    // Tag 20 is the top bar's apply; with no tool open it finishes the edit.
    ASSERT_TRUE(tap(topBarButton(editor, 20)));
    ASSERT_EQ(host->calls, std::vector<std::string>{"finished"});
    ASSERT_TRUE(host->image);
    // The host receives the editor's full-resolution picture object itself.
    EXPECT_EQ(host->image, editor->hdBitmap);
    EXPECT_EQ(host->image->imageOrientation(), UIImageOrientationUp);
    // The sides are swapped from the stored 4032 × 3024, since the pixels were turned upright.
    EXPECT_EQ(host->image->CGImage()->width(), 3024u);
    EXPECT_EQ(host->image->CGImage()->height(), 4032u);
    // Rows 200 and 3800 sample the top and bottom quarters of the 4032 rows.
    EXPECT_TRUE(near(host->image->CGImage()->pixelAt(1512, 200), 255, 0, 0));
    EXPECT_TRUE(near(host->image->CGImage()->pixelAt(1512, 3800), 0, 0, 255));
    // The host dismisses the editor, not the editor itself.
    EXPECT_EQ(root->presentedViewController(), editor);
}

// Cancel and apply reach the host only through a delegate that answers respondsToSelector with
// true.
TEST_F(EditorScreen, TopBarReachesOnlyAHostThatRespondsAndNeverClosesTheEditor)
{
    struct Case {
        const char* name;
        bool withHost;
        bool responds;
        NSInteger button;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"cancel", true, true, 10, {"canceled"}},
        {"apply", true, true, 20, {"finished"}},
        {"cancel, host declines", true, false, 10, {}},
        {"apply, host declines", true, false, 20, {}},
        {"apply, no host", false, true, 20, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh host per case keeps earlier cases' calls out of `expected`.
        host = std::make_shared<RecordingHost>();
        host->responds = c.responds;
        auto editor = makeEditor(solidPicture(300, 200));
        // With no delegate the fresh host is unknown to the editor, so it must record nothing.
        if (!c.withHost)
            editor->setDelegate(nullptr);
        present(editor);
        // 10 is cancel and 20 is apply.
        ASSERT_TRUE(tap(topBarButton(editor, c.button)));
        settle();
        EXPECT_EQ(host->calls, c.expected);
        // In every case, including the ones that reach the host, the editor is still presented.
        EXPECT_EQ(root->presentedViewController(), editor);
        // Dismissed without animation so the next case can present from a free root.
        root->dismissViewControllerAnimated(false);
        settle();
    }
}

TEST_F(EditorScreen, WithoutAnImageTheAlertsOkClosesTheEditorWithoutTellingTheHost)
{
    // A null image: the editor is made and presented, then shows an error instead of the picture.
    auto editor = present(makeEditor(nullptr));
    ASSERT_TRUE(editor);
    auto alert = std::dynamic_pointer_cast<UIAlertController>(editor->presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->preferredStyle(), UIAlertControllerStyleAlert);
    EXPECT_EQ(alert->title(), "Error: No input image was provided.");
    EXPECT_EQ(alert->message(), "");
    ASSERT_EQ(alert->actions().size(), 1u);
    EXPECT_EQ(alert->actions()[0]->title(), "OK");
    EXPECT_EQ(alert->actions()[0]->style(), UIAlertActionStyleDefault);
    // Nothing was set up behind it.
    EXPECT_FALSE(editor->qpPhotoEditorImageView.lock()->image());
    // No main bar was recorded, since setup stopped at the error.
    EXPECT_TRUE(editor->qpMainBottomSubViews.empty());

    // The OK button is found by its title and tapped like a user would.
    ASSERT_TRUE(tap(input().findViewWithText("OK")));
    settle();
    // OK dismisses the editor itself, with no call to the host.
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_TRUE(host->calls.empty());
}

TEST_F(EditorScreen, EachEditorIsMadeFreshFromTheLibrarysStoryboard)
{
    // The list of tools to hide is kept as given before any view is loaded.
    auto first = makeEditor(solidPicture(10, 10), std::vector<int32_t>{TOOL_TEXT});
    auto second = makeEditor(solidPicture(10, 10));
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->toolsToHide, std::vector<int32_t>{TOOL_TEXT});
    EXPECT_FALSE(first->qpDataBundle());
    ASSERT_TRUE(first->resourceBundle);
    // Only the last path component is compared, so the check holds wherever the library is
    // installed.
    EXPECT_EQ(first->resourceBundle->bundlePath().substr(first->resourceBundle->bundlePath().rfind('/') + 1),
              "QPPhotoEditorSDKResourceBundle.bundle");
    // The default stickers run from qp_sticker_1 to qp_sticker_31 in order.
    ASSERT_EQ(first->defaultStickerFiles.size(), 31u);
    EXPECT_EQ(first->defaultStickerFiles.front(), "qp_sticker_1");
    EXPECT_EQ(first->defaultStickerFiles.back(), "qp_sticker_31");
    // Nothing is loaded until the view is asked for.
    EXPECT_FALSE(first->isViewLoaded());
}

// --- The main bar ---

TEST_F(EditorScreen, HidingToolsDropsTheirViewsMovesLaterOnesLeftAndNarrowsTheBar)
{
    // An editor with nothing hidden gives the reference positions for every case below.
    auto plain = makeEditor(solidPicture(40, 30));
    // Loads the view without presenting it, which is enough to build the bar.
    plain->loadViewIfNeeded();
    std::map<NSInteger, CGFloat> centres; // every tool view's centre x with nothing hidden
    // Keyed by tag, so a repeated tag would collapse into one entry; the size checks below rule
    // that out.
    for (const UIViewPtr& v : plain->qpBottomContentView.lock()->subviews())
        centres[v->tag()] = v->center().x;
    // Tags 0 to 31 once each, and nothing else: an untagged view would go with the filter tool.
    ASSERT_EQ(plain->qpBottomContentView.lock()->subviews().size(), 32u);
    ASSERT_EQ(centres.size(), 32u);
    ASSERT_EQ(centres.rbegin()->first, 31);
    // One pitch is the distance between neighbouring tools; hiding a tool should move later ones
    // by whole pitches.
    const int32_t pitch = plain->distanceUnit;
    ASSERT_GT(pitch, 0);
    const CGFloat fullWidth = plain->qpBottomContentView.lock()->frame().size.width;
    // The recorded main-bar content size equals the content view's width.
    EXPECT_EQ(plain->qpMainBottomScrollViewContentSize, fullWidth);

    struct Case {
        const char* name;
        std::optional<std::vector<int32_t>> hide;
        std::vector<NSInteger> removed;
        // Ordered by tag; each view takes the count of the highest threshold at or below its tag.
        std::map<NSInteger, int> pitchesLeftFromTag; // views from this tag on move this many pitches
        int narrowerBy;                               // pitches
        std::optional<std::vector<int32_t>> kept;     // toolsToHide afterwards
    };
    // Each tool owns tags 2 × tool and 2 × tool + 1, so hiding contrast removes 8 and 9. A
    // repeated tool is kept once, TOOL_SDK removes no view but still narrows the bar by a pitch,
    // and an empty list and no list both leave the bar alone.
    const Case cases[] = {
        {"contrast", std::vector<int32_t>{TOOL_CONTRAST}, {8, 9}, {{10, 1}}, 1, std::vector<int32_t>{TOOL_CONTRAST}},
        {"text, the last tool", std::vector<int32_t>{TOOL_TEXT}, {30, 31}, {}, 1, std::vector<int32_t>{TOOL_TEXT}},
        {"filter and frame", std::vector<int32_t>{TOOL_FILTER, TOOL_FRAME}, {0, 1, 2, 3}, {{4, 2}}, 2,
         std::vector<int32_t>{TOOL_FILTER, TOOL_FRAME}},
        {"vignette three times", std::vector<int32_t>{TOOL_VIGNETTE, TOOL_VIGNETTE, TOOL_VIGNETTE}, {10, 11}, {{12, 1}}, 1,
         std::vector<int32_t>{TOOL_VIGNETTE}},
        {"TOOL_SDK", std::vector<int32_t>{TOOL_SDK}, {}, {}, 1, std::vector<int32_t>{TOOL_SDK}},
        {"an empty list", std::vector<int32_t>{}, {}, {}, 0, std::vector<int32_t>{}},
        {"no list", std::nullopt, {}, {}, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto editor = makeEditor(solidPicture(40, 30), c.hide);
        editor->loadViewIfNeeded();
        auto content = editor->qpBottomContentView.lock();
        // The reference centres less the removed tags, then shifted left.
        std::map<NSInteger, CGFloat> expected = centres;
        for (NSInteger tag : c.removed)
            expected.erase(tag);
        for (auto& [tag, x] : expected) {
            int pitches = 0;
            // Thresholds are visited in ascending order, so the last match wins: for "filter and
            // frame" tag 4 and everything above move two pitches.
            for (const auto& [from, n] : c.pitchesLeftFromTag)
                if (tag >= from)
                    pitches = n;
            x -= pitches * pitch;
        }
        std::map<NSInteger, CGFloat> actual;
        for (const UIViewPtr& v : content->subviews())
            actual[v->tag()] = v->center().x;
        EXPECT_EQ(actual, expected);
        EXPECT_EQ(editor->distanceUnit, pitch);
        // The content view, the scroll view's content size and the recorded size all narrow by the
        // same whole pitches.
        const CGFloat width = fullWidth - c.narrowerBy * pitch;
        EXPECT_EQ(content->frame().size.width, width);
        EXPECT_EQ(editor->qpBottomScrollView.lock()->contentSize().width, width);
        EXPECT_EQ(editor->qpMainBottomScrollViewContentSize, width);
        // The saved main bar is the content view's views after hiding, so going back from a tool
        // restores the narrowed bar.
        EXPECT_EQ(editor->qpMainBottomSubViews, content->subviews());
        EXPECT_EQ(editor->toolsToHide, c.kept);
    }
}

TEST_F(EditorScreen, OpeningAToolAndCancellingBringsBackTheMainBarWhereItWasScrolled)
{
    // A 1200 × 900 picture is larger than the preview, so the preview and hdBitmap are different
    // pictures.
    auto editor = present(makeEditor(solidPicture(1200, 900)));
    auto scrollView = editor->qpBottomScrollView.lock();
    auto content = editor->qpBottomContentView.lock();
    auto title = editor->qpTopTitleView.lock();
    const auto mainBar = content->subviews();

    // Scroll the bar by a finger, then open exposure.
    const CGRect bar = windowFrame(scrollView);
    // A finger moving 200 points left scrolls the bar's content to the right.
    input().drag({{300, CGRectGetMidY(bar)}, {100, CGRectGetMidY(bar)}});
    settle();
    const CGPoint scrolled = scrollView->contentOffset();
    // More than 100 points, so restoring it later cannot be mistaken for the reset to zero below.
    ASSERT_GT(scrolled.x, 100);
    // The exposure tool takes over the bar and sets the restore flag.
    ASSERT_TRUE(tap(barView(editor, 2 * TOOL_EXPOSURE)));
    EXPECT_EQ(editor->toolType, TOOL_EXPOSURE);
    // True while a bar tool is open; it gates the restore on leaving.
    EXPECT_TRUE(editor->shouldRestoreMainBottomScrollView);
    ASSERT_EQ(content->subviews().size(), 1u); // the tool's slider alone
    EXPECT_TRUE(std::dynamic_pointer_cast<UISlider>(content->subviews().front()));
    EXPECT_EQ(title->text(), "Exposure");
    EXPECT_EQ(editor->preview, editor->qpPhotoEditorImageView.lock()->image());

    // The tool's own scrolling, then cancel.
    scrollView->setContentOffset(CGPointMake(0, 0));
    // Kept to show that cancel inside a tool leaves the full-resolution picture alone.
    auto hd = editor->hdBitmap;
    ASSERT_TRUE(tap(topBarButton(editor, 10)));
    EXPECT_EQ(content->subviews(), mainBar);
    // The offset saved on opening the tool comes back, even though the tool's bar was scrolled to
    // zero.
    EXPECT_EQ(scrollView->contentOffset(), scrolled);
    // The content view returns to the full main-bar width and the bar's 96-point height.
    EXPECT_EQ(content->frame(), CGRectMake(0, 0, editor->qpMainBottomScrollViewContentSize, 96));
    EXPECT_EQ(scrollView->contentSize().width, editor->qpMainBottomScrollViewContentSize);
    EXPECT_EQ(title->text(), "Photo Editor");
    EXPECT_FALSE(editor->shouldRestoreMainBottomScrollView);
    EXPECT_EQ(editor->hdBitmap, hd);
    EXPECT_TRUE(host->calls.empty()); // cancel inside a tool stays inside the editor

    // Apply inside a tool also comes back to the main bar without reaching the host.
    ASSERT_TRUE(tap(barView(editor, 2 * TOOL_CONTRAST)));
    // Contrast takes over the bar and its title in the same way as exposure.
    EXPECT_EQ(title->text(), "Contrast");
    // Apply inside a tool leaves the tool; only the main bar's apply reaches the host.
    ASSERT_TRUE(tap(topBarButton(editor, 20)));
    EXPECT_EQ(content->subviews(), mainBar);
    EXPECT_EQ(title->text(), "Photo Editor");
    EXPECT_TRUE(host->calls.empty());
}

// Each tool button sets the tool type; crop and circle open a crop screen instead of taking the
// bar.
TEST_F(EditorScreen, ToolButtonsSetTheToolTypeAndOnlyBarToolsTakeTheBar)
{
    struct Case {
        int32_t tool;
        bool takesBar;
        int64_t croppingStyle;
    };
    const Case cases[] = {
        {TOOL_FILTER, true, 0},  {TOOL_FRAME, true, 0},     {TOOL_ROUND, true, 0},      {TOOL_EXPOSURE, true, 0},
        {TOOL_CONTRAST, true, 0}, {TOOL_VIGNETTE, true, 0}, {TOOL_CROP, false, 0},      {TOOL_CIRCLE, false, 1},
        {TOOL_ORIENTATION, true, 0}, {TOOL_SATURATION, true, 0}, {TOOL_SHARPNESS, true, 0}, {TOOL_WARMTH, true, 0},
        {TOOL_PIXELATE, true, 0}, {TOOL_STICKER, true, 0}, {TOOL_TEXT, true, 0},
    };
    auto editor = makeEditor(solidPicture(40, 30));
    // The editor is never presented; buttons are fired directly, so no tool needs to be scrolled
    // onto the screen.
    editor->loadViewIfNeeded();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        // Reset before each case, so a value seen afterwards was set by this button.
        editor->croppingStyle = -1;
        auto button = std::dynamic_pointer_cast<UIButton>(barView(editor, 2 * c.tool));
        ASSERT_TRUE(button);
        // Fires the button's touch-up action as a tap would, without touches.
        button->sendActionsForControlEvents(UIControlEventTouchUpInside);
        EXPECT_EQ(editor->toolType, c.tool);
        // Crop and circle leave the flag false because they present a screen instead of taking the
        // bar.
        EXPECT_EQ(editor->shouldRestoreMainBottomScrollView, c.takesBar);
        if (c.takesBar) {
            // A null sender is enough to leave the tool and restore the main bar for the next
            // case.
            editor->qpPhotoEditorCancel(nullptr);
        } else {
            // 0 for the plain crop, 1 for the circle.
            EXPECT_EQ(editor->croppingStyle, c.croppingStyle);
        }
    }
    // Drawing leaves the tool type as it was.
    std::dynamic_pointer_cast<UIButton>(barView(editor, 2 * TOOL_DRAW))->sendActionsForControlEvents(UIControlEventTouchUpInside);
    // The last case set TOOL_TEXT, and the draw button leaves it so.
    EXPECT_EQ(editor->toolType, TOOL_TEXT);
}

// --- The picture ---

TEST_F(EditorScreen, FittingThePictureFollowsTheWholePointArithmetic)
{
    // The picture is fitted into its area less a 5-point inset, with whole-point sizes and
    // centring.
    struct Case {
        const char* name;
        CGSize image;
        bool customView;
        const char* frame;
    };
    // Area 375 × 500 leaves 365 × 490. 3000 × 4000 fills the width: height 486, y 5 + (490 − 486)
    // / 2 = 7. A 50-point custom view leaves 440 high: width 330, x 5 + 17.5 shown as 22. 730 ×
    // 980 ties at 2 and takes the full height. 73 × 49 grows to 365 × 245 at y 127.
    const Case cases[] = {
        {"width-limited", CGSizeMake(3000, 4000), false, "(5,7,365,486)"},
        {"height-limited under a custom view", CGSizeMake(3000, 4000), true, "(22,5,330,440)"},
        {"a tie takes the full height", CGSizeMake(730, 980), false, "(5,5,365,490)"},
        {"a small picture is scaled up", CGSizeMake(73, 49), false, "(5,127,365,245)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made for every case but handed over only where the case asks.
        auto custom = UIView::make(CGRectMake(0, 0, 375, 50));
        auto editor = makeEditor(solidPicture(10, 10));
        if (c.customView)
            editor->setCustomView(custom);
        // The custom view must be set before loading, since loading is when it is added.
        editor->loadViewIfNeeded();
        auto imageView = editor->qpPhotoEditorImageView.lock();
        // A fixed area makes the arithmetic independent of the screen.
        imageView->superview()->setFrame(CGRectMake(0, 50, 375, 500));
        // Fitting happens here, from the picture's size and the area's bounds.
        editor->setImageViewWithImage(solidPicture(size_t(c.image.width), size_t(c.image.height)));
        EXPECT_EQ(describe(imageView->frame()), c.frame);
    }
}

TEST_F(EditorScreen, ACustomViewSitsAboveTheBottomBarAndOnlyCountsOnceOnTheRootView)
{
    // 375 × 812 points, one of the screens whose safe area differs from its bounds.
    startScreen(CGSizeMake(375, 812), 1);
    auto custom = UIView::make(CGRectMake(0, 0, 200, 50));
    custom->setBackgroundColor(UIColor::redColor());
    auto editor = makeEditor(solidPicture(3000, 4000));
    editor->setCustomView(custom);
    present(editor);
    // The custom view goes onto the editor's root view.
    EXPECT_EQ(custom->superview(), editor->view());
    // Stretched to the full screen width and placed at y 632, keeping its own 50-point height.
    EXPECT_EQ(custom->frame(), CGRectMake(0, 632, 375, 50));
    // It lies right on the bottom bar, and the picture keeps clear of it.
    EXPECT_EQ(CGRectGetMaxY(custom->frame()), CGRectGetMinY(windowFrame(editor->qpBottomScrollView.lock())));
    auto imageView = editor->qpPhotoEditorImageView.lock();
    EXPECT_LE(CGRectGetMaxY(windowFrame(imageView)), CGRectGetMinY(custom->frame()));

    // A view handed over after loading is never added, so it takes nothing off the picture.
    auto late = makeEditor(solidPicture(3000, 4000));
    late->loadViewIfNeeded();
    auto area = late->qpPhotoEditorImageView.lock()->superview();
    area->setFrame(CGRectMake(0, 50, 375, 500));
    // Handed over after loading, it leaves the picture area and the fitting alone.
    late->setCustomView(custom);
    late->setImageViewWithImage(solidPicture(3000, 4000));
    // The same frame as the width-limited case with no custom view.
    EXPECT_EQ(describe(late->qpPhotoEditorImageView.lock()->frame()), "(5,7,365,486)");
}

TEST_F(EditorScreen, ThePictureTapOffersResetWhichDropsEveryEdit)
{
    // Green on the left half and yellow on the right, to tell the reset picture by its colours.
    UIImagePtr photo = makePicture(1600, 1200, [](size_t x, size_t) { return x < 800 ? 0x00FF00u : 0xFFFF00u; });
    auto editor = present(makeEditor(photo));
    auto imageView = editor->qpPhotoEditorImageView.lock();

    // While a tool is open the tap does nothing.
    ASSERT_TRUE(tap(barView(editor, 2 * TOOL_EXPOSURE)));
    // A bar tool is open, which is when the picture ignores taps.
    ASSERT_TRUE(editor->shouldRestoreMainBottomScrollView);
    // Tapping the picture while the tool is open.
    ASSERT_TRUE(tap(imageView));
    settle();
    // No sheet came up.
    EXPECT_FALSE(editor->presentedViewController());
    // Cancel leaves the tool, so the picture's tap works again.
    ASSERT_TRUE(tap(topBarButton(editor, 10)));

    // Edits, as a tool would have left them.
    UIImagePtr edited = solidPicture(700, 500);
    // hdBitmap and the shown picture are set directly, as an edit would leave them.
    editor->hdBitmap = edited;
    editor->setImageViewWithImage(solidPicture(70, 50));

    // With no tool open, the tap brings up the menu.
    ASSERT_TRUE(tap(imageView));
    settle();
    auto sheet = std::dynamic_pointer_cast<UIAlertController>(editor->presentedViewController());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->preferredStyle(), UIAlertControllerStyleActionSheet);
    EXPECT_FALSE(sheet->title());
    EXPECT_FALSE(sheet->message());
    ASSERT_EQ(sheet->actions().size(), 2u);
    EXPECT_EQ(sheet->actions()[0]->title(), "Reset");
    EXPECT_EQ(sheet->actions()[0]->style(), UIAlertActionStyleDefault);
    EXPECT_EQ(sheet->actions()[1]->title(), "Cancel");
    EXPECT_EQ(sheet->actions()[1]->style(), UIAlertActionStyleCancel);
    // The popover is anchored to the picture with its arrow up, for screens that show sheets as
    // popovers.
    auto popover = sheet->popoverPresentationController();
    ASSERT_TRUE(popover);
    EXPECT_EQ(popover->sourceView(), imageView);
    EXPECT_EQ(popover->permittedArrowDirections(), UIPopoverArrowDirectionUp);

    // Cancel changes nothing.
    ASSERT_TRUE(tap(input().findViewWithText("Cancel")));
    settle();
    EXPECT_FALSE(editor->presentedViewController());
    EXPECT_EQ(editor->hdBitmap, edited);

    ASSERT_TRUE(tap(imageView));
    settle();
    // Reset rebuilds the full-resolution picture from the photo the editor was opened with.
    ASSERT_TRUE(tap(input().findViewWithText("Reset")));
    settle();
    EXPECT_FALSE(editor->presentedViewController());
    ASSERT_TRUE(editor->hdBitmap);
    // A new picture object with the opened photo's size, not the edited one.
    EXPECT_NE(editor->hdBitmap, edited);
    EXPECT_EQ(editor->hdBitmap->size(), CGSizeMake(1600, 1200));
    // Tolerance 0: the halves come back exactly green and yellow.
    EXPECT_TRUE(near(editor->hdBitmap->CGImage()->pixelAt(100, 600), 0, 255, 0, 0));
    EXPECT_TRUE(near(editor->hdBitmap->CGImage()->pixelAt(1500, 600), 255, 255, 0, 0));
    // A new preview is made from the reset picture and shown.
    EXPECT_EQ(imageView->image(), editor->preview);
    EXPECT_EQ(editor->preview->size(), CGSizeMake(351, 263)); // nine tenths of the 390-pixel-wide screen
    EXPECT_TRUE(host->calls.empty());
}

// --- The look ---

TEST_F(EditorScreen, LooksFinishedOnATallAndASmallPhone)
{
    struct Case {
        const char* file;
        CGSize size;
        CGFloat scale;
        // Safe-area edges of each screen in points, where the bars must start and end.
        CGFloat top, bottom; // the safe area's edges
    };
    const Case cases[] = {
        {"editor_390x844", CGSizeMake(390, 844), 3, 47, 810},
        {"editor_375x667", CGSizeMake(375, 667), 2, 20, 667},
    };
    // A landscape scene: sky, sun, two hills.
    UIImagePtr scene = makePicture(2000, 1500, [](size_t x, size_t y) -> uint32_t {
        // Fractions of the picture's width and height, used for the hill curves and the sky's
        // gradient.
        const double fx = x / 2000.0, fy = y / 1500.0;
        // A sun: a disc of radius 120 pixels around (1440, 450).
        if (std::hypot(x - 1440.0, y - 450.0) < 120)
            return 0xFFD75A;
        // The nearer hill; its edge waves with a sine across the width.
        if (fy > 0.62 + 0.08 * std::sin(fx * 7))
            return 0x2E7D32;
        if (fy > 0.55 + 0.1 * std::cos(fx * 4 + 1))
            return 0x66A845;
        // Each sky channel runs linearly from its top value at row 0 towards its bottom value at
        // the last row.
        const auto sky = [&](double top, double bottom) { return uint32_t(top + (bottom - top) * fy); };
        return sky(0x3A, 0xB8) << 16 | sky(0x7B, 0xDD) << 8 | sky(0xD5, 0xF5);
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        startScreen(c.size, c.scale);
        auto editor = present(makeEditor(scene));
        const CGFloat w = c.size.width;

        // The bars sit inside the safe area, the picture area between them.
        const CGRect top = windowFrame(editor->qpTopStackView.lock());
        const CGRect bottom = windowFrame(editor->qpBottomScrollView.lock());
        const CGRect area = windowFrame(editor->qpPhotoEditorImageView.lock()->superview());
        // The top bar is 50 points high from the safe area's top.
        EXPECT_EQ(top, CGRectMake(0, c.top, w, 50));
        // The bottom bar is 96 points high and ends at the safe area's bottom.
        EXPECT_EQ(bottom, CGRectMake(0, c.bottom - 96, w, 96));
        // The picture area is what lies between: on 390 × 844, 810 − 96 − 47 − 50 = 617 points.
        EXPECT_EQ(area, CGRectMake(0, c.top + 50, w, c.bottom - 96 - c.top - 50));

        // Each tool's icon is centred on its caption, and both are centred in the bar's height.
        for (int tool = 0; tool < 16; ++tool) {
            // Tags 2 × tool and 2 × tool + 1 hold each tool's button and caption.
            auto button = std::dynamic_pointer_cast<UIButton>(barView(editor, 2 * tool));
            auto caption = std::dynamic_pointer_cast<UILabel>(barView(editor, 2 * tool + 1));
            ASSERT_TRUE(button && caption);
            EXPECT_TRUE(button->currentImage()) << tool;
            EXPECT_EQ(button->center().x, caption->center().x) << tool;
            // The caption's text fits its width in one line, so none is cut short; a failure
            // prints that text.
            EXPECT_LE(caption->sizeThatFits(CGSizeMake(1000, 100)).width, caption->bounds().size.width) << caption->text().value_or("");
        }

        // Header colour on the bars and under the status bar and home indicator, black around the
        // picture, the status bar in light content.
        EXPECT_TRUE(near(pixel(3, c.top + 3), 39, 50, 57, 1));
        // Just inside the bottom bar, which has the header colour.
        EXPECT_TRUE(near(pixel(3, c.bottom - 3), 39, 50, 57, 1));
        // Four points down, under the status bar, above the safe area.
        EXPECT_TRUE(near(pixel(w / 2, 4), 39, 50, 57, 1));
        // Near the bottom right corner, under the home indicator where there is one.
        EXPECT_TRUE(near(pixel(w - 2, c.size.height - 2), 39, 50, 57, 1));
        // Two points into the picture area, inside the 5-point inset where only the black
        // background shows.
        EXPECT_TRUE(near(pixel(w / 2, area.origin.y + 2), 0, 0, 0, 0));
        // Something light is drawn in the status bar: its time, signal and battery.
        screen().runUntilIdle();
        auto shot = screen().screenshot();
        ASSERT_TRUE(shot);
        bool light = false;
        // Scans the pixel rows above the safe area's top, where the status bar is drawn.
        for (size_t y = 0; y < size_t(c.top * c.scale); ++y)
            for (size_t x = 0; x < shot->width() && !light; ++x)
                light = shot->pixelAt(x, y).r > 200 && shot->pixelAt(x, y).b > 200;
        EXPECT_TRUE(light);
        // Saved as `c.file`.png for looking at.
        saveScreenshot(c.file);
    }
}

TEST_F(EditorScreen, VersionStringIsTheLibrarysIdentification)
{
    // The version string is converted to a char pointer and read to its terminating zero.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(QPPhotoEditorSDKVersionString)),
              "@(#)PROGRAM:QPPhotoEditorSDK  PROJECT:QPPhotoEditorSDK-1\n");
    EXPECT_EQ(QPPhotoEditorSDKVersionNumber, 1.0);
    // The left orientation icon's resource name.
    EXPECT_EQ(QP_ICON_ORIENTATION_LEFT, "qp_orientation_left");
}

} // namespace
