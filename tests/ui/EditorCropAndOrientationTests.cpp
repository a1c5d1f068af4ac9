// The editor's crop, circle-crop and orientation tools, used as a user uses them on the headless
// screen: the crop screen over a 12-megapixel photo, its result in the editor's full-resolution
// picture and preview without an apply, its cancel; the orientation bar's layout and what its
// taps, cancel and apply do to the shown and the full-resolution picture.

#include "QPPhotoEditorSDK/QPPhotoEditorSDK.h"

#include "backends/headless/HeadlessInput.h"
#include "backends/headless/HeadlessScreen.h"
#include "coregraphics/CGPixelBuffer.h"
#include "foundation/MediaClock.h"
#include "kits/CropToolbar.h"
#include "kits/CropViewController.h"
#include "uikit/UIButton.h"
#include "uikit/UIEventDispatcher.h"
#include "uikit/UIImageView.h"
#include "uikit/UILabel.h"
#include "uikit/UIScreen.h"
#include "uikit/UIScrollView.h"
#include "uikit/UIStackView.h"
#include "uikit/UIWindow.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>

namespace {

// Opaque pixels whose colour tells where they are, so every move of a pixel shows.
UIImagePtr codedPicture(size_t width, size_t height)
{
    auto pixels = CGPixelBuffer::createUninitialized(width, height);
    for (size_t y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(pixels->row(y));
        for (size_t x = 0; x < width; ++x)
            row[x] = 0xFF000000u | uint32_t(x % 251) << 16 | uint32_t(y % 241) << 8 | uint32_t((x / 251 + y / 241 * 17) % 256);
    }
    return UIImage::imageWithCGImage(CGImage::createWithPixels(std::move(pixels)));
}

// The 12-megapixel photo of the crop tests, made once: pictures are immutable, so the tests can
// share it.
const UIImagePtr& twelveMegapixelPhoto()
{
    static const UIImagePtr photo = codedPicture(4032, 3024);
    return photo;
}

uint32_t word(const CGImageRef& image, size_t x, size_t y)
{
    uint32_t w;
    std::memcpy(&w, image->row(y) + x * 4, 4);
    return w;
}

// Where a pixel of the result comes from in a W x H source: (x, y) of the result -> source.
struct Mapping {
    std::function<std::pair<size_t, size_t>(size_t x, size_t y, size_t W, size_t H)> source;
    bool swapsSides;
};
const Mapping kSame{[](size_t x, size_t y, size_t, size_t) { return std::pair{x, y}; }, false};
const Mapping kTurnedRight{[](size_t x, size_t y, size_t, size_t H) { return std::pair{y, H - 1 - x}; }, true};
const Mapping kTurnedLeft{[](size_t x, size_t y, size_t W, size_t) { return std::pair{W - 1 - y, x}; }, true};
const Mapping kHalfTurn{[](size_t x, size_t y, size_t W, size_t H) { return std::pair{W - 1 - x, H - 1 - y}; }, false};

// Whether `result` is `source` moved as `mapping` says, every pixel alike.
::testing::AssertionResult isMoved(const CGImageRef& result, const CGImageRef& source, const Mapping& mapping)
{
    if (!result || !source)
        return ::testing::AssertionFailure() << "no picture";
    const size_t W = source->width(), H = source->height();
    const size_t w = mapping.swapsSides ? H : W, h = mapping.swapsSides ? W : H;
    if (result->width() != w || result->height() != h)
        return ::testing::AssertionFailure() << result->width() << " x " << result->height() << ", expected " << w << " x " << h;
    for (size_t y = 0; y < h; ++y)
        for (size_t x = 0; x < w; ++x) {
            const auto [sx, sy] = mapping.source(x, y, W, H);
            if (word(result, x, y) != word(source, sx, sy))
                return ::testing::AssertionFailure() << "pixel " << x << "," << y << " differs";
        }
    return ::testing::AssertionSuccess();
}

class RecordingHost : public QPPhotoEditorViewControllerDelegate {
public:
    std::vector<std::string> calls;
    UIImagePtr image;
    void qpPhotoEditorFinishedWithImage(const std::shared_ptr<QPPhotoEditorViewController>&, const UIImagePtr& result) override
    {
        calls.push_back("finished");
        image = result;
    }
    void qpPhotoEditorCanceled(const std::shared_ptr<QPPhotoEditorViewController>&) override { calls.push_back("canceled"); }
};

class EditorShapeTools : public testing::Test {
public:
    HeadlessScreen& screen() { return *m_screen; }
    HeadlessInput& input() { return *m_input; }

    std::shared_ptr<UIViewController> root;
    std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
    std::shared_ptr<QPPhotoEditorViewController> editor;

    void startScreen(CGSize size, CGFloat scale)
    {
        stopScreen();
        UIScreen::setMainScreenSize(size, scale);
        m_screen.emplace();
        m_input.emplace(*m_screen);
        root = std::make_shared<UIViewController>();
        m_screen->window()->setRootViewController(root);
        settle();
    }
    void settle() { screen().runForSeconds(1.5); }

    void present(const UIImagePtr& image)
    {
        editor = QPPhotoEditorViewController::initWithImage(image, std::nullopt);
        ASSERT_TRUE(editor);
        editor->setDelegate(host);
        editor->setModalPresentationStyle(UIModalPresentationFullScreen);
        root->presentViewController(editor, true);
        settle();
    }

    UIViewPtr barView(NSInteger tag) { return editor->qpBottomContentView.lock()->viewWithTag(tag); }
    UIViewPtr topBarButton(NSInteger tag) { return editor->qpTopStackView.lock()->viewWithTag(tag); }

    // Taps the view, first scrolling the bar with a finger until it is on screen.
    void tap(const UIViewPtr& view)
    {
        ASSERT_TRUE(view && view->window());
        const CGFloat width = UIScreen::mainScreen()->bounds().size.width;
        for (int attempt = 0; attempt < 6; ++attempt) {
            const CGPoint centre = HeadlessInput::screenCenterOfView(view);
            if (centre.x > 30 && centre.x < width - 30)
                break;
            const CGFloat shift = std::clamp(centre.x - width / 2, -width / 2, width / 2);
            input().drag({{width / 2 + shift / 2, centre.y}, {width / 2 - shift / 2, centre.y}});
            settle();
        }
        ASSERT_TRUE(input().tapView(view));
    }
    void tapTool(int32_t tool) { tap(barView(2 * tool)); }
    // Opens a crop tool and waits for its screen to finish sliding in.
    std::shared_ptr<CropViewController> openCrop(int32_t tool)
    {
        tapTool(tool);
        settle();
        return cropScreen();
    }

    std::shared_ptr<CropViewController> cropScreen()
    {
        return std::dynamic_pointer_cast<CropViewController>(editor->presentedViewController());
    }
    UIImagePtr shown() { return editor->qpPhotoEditorImageView.lock()->image(); }

protected:
    void SetUp() override
    {
        m_savedSize = UIScreen::mainScreen()->bounds().size;
        m_savedScale = UIScreen::mainScreen()->scale();
        startScreen(CGSizeMake(390, 844), 1);
    }
    void TearDown() override
    {
        stopScreen();
        UIScreen::setMainScreenSize(m_savedSize, m_savedScale);
    }

private:
    void stopScreen()
    {
        if (!m_screen)
            return;
        UIEventDispatcher::shared().cancelAllTouches(MediaClock::now());
        if (root && root->presentedViewController()) {
            root->dismissViewControllerAnimated(false);
            settle();
        }
        m_screen->window()->setRootViewController(nullptr);
        root.reset();
        editor.reset();
        m_input.reset();
        m_screen.reset();
    }

    std::optional<HeadlessScreen> m_screen;
    std::optional<HeadlessInput> m_input;
    CGSize m_savedSize;
    CGFloat m_savedScale = 1;
};

// --- Crop ---

TEST_F(EditorShapeTools, CroppingA12MegapixelPhotoToItsLeftHalfReplacesThePictureWithoutApply)
{
    const UIImagePtr& photo = twelveMegapixelPhoto();
    present(photo);
    const auto mainBar = editor->qpBottomContentView.lock()->subviews();

    auto crop = openCrop(TOOL_CROP);
    ASSERT_TRUE(crop);
    EXPECT_EQ(editor->toolType, TOOL_CROP);
    EXPECT_EQ(editor->croppingStyle, 0);
    EXPECT_EQ(crop->croppingStyle(), CropViewCroppingStyleDefault);
    EXPECT_EQ(crop->toolbar()->doneTextButton()->currentTitle(), "Done");
    // Its texts come from the editor's string table (a key only that table has proves it).
    EXPECT_EQ(crop->localizedText("qp_photo_editor_main_title"), "Photo Editor");

    // The box's right edge, by a finger, to the middle of the picture; then done.
    const CGRect box = crop->cropView()->geometry().box();
    input().drag({{CGRectGetMaxX(box), CGRectGetMidY(box)}, {CGRectGetMidX(box), CGRectGetMidY(box) + 3}});
    settle();
    ASSERT_TRUE(input().tapView(crop->toolbar()->doneTextButton()));
    settle();

    // The crop screen is gone and the editor holds the left half, pixel for pixel.
    EXPECT_EQ(editor->presentedViewController(), nullptr);
    const CGImageRef hd = editor->hdBitmap->CGImage();
    ASSERT_EQ(hd->height(), 3024u);
    ASSERT_NEAR(double(hd->width()), 2016, 1); // the box's edge lands within a pixel of the middle
    for (size_t y = 0; y < hd->height(); ++y)
        ASSERT_EQ(std::memcmp(hd->row(y), photo->CGImage()->row(y), hd->width() * 4), 0) << "row " << y;

    // A new preview made from it is on screen; the editor is still in its main bar and the host
    // has heard nothing.
    EXPECT_EQ(shown(), editor->preview);
    EXPECT_EQ(editor->preview->size().height, 506); // six tenths of the 844-point screen
    EXPECT_FALSE(editor->shouldRestoreMainBottomScrollView);
    EXPECT_EQ(editor->qpBottomContentView.lock()->subviews(), mainBar);
    EXPECT_TRUE(host->calls.empty());

    // The main bar's apply hands on the cropped picture.
    tap(topBarButton(20));
    ASSERT_EQ(host->calls, std::vector<std::string>{"finished"});
    EXPECT_EQ(host->image, editor->hdBitmap);
}

TEST_F(EditorShapeTools, ACircleCropIsASquareWithClearCornersThatLaterToolsTakeAsAnyPicture)
{
    const UIImagePtr& photo = twelveMegapixelPhoto();
    present(photo);
    auto crop = openCrop(TOOL_CIRCLE);
    ASSERT_TRUE(crop);
    EXPECT_EQ(editor->toolType, TOOL_CIRCLE);
    EXPECT_EQ(editor->croppingStyle, 1);
    EXPECT_EQ(crop->croppingStyle(), CropViewCroppingStyleCircular);
    ASSERT_TRUE(input().tapView(crop->toolbar()->doneTextButton()));
    settle();
    ASSERT_EQ(editor->presentedViewController(), nullptr);

    // The largest square, in the middle: 3024 pixels a side from x 504.
    const CGImageRef circle = editor->hdBitmap->CGImage();
    ASSERT_EQ(circle->width(), 3024u);
    ASSERT_EQ(circle->height(), 3024u);
    EXPECT_EQ(word(circle, 0, 0), 0u);
    EXPECT_EQ(word(circle, 3023, 3023), 0u);
    EXPECT_EQ(word(circle, 1512, 1512), word(photo->CGImage(), 504 + 1512, 1512));
    EXPECT_EQ(word(circle, 1512, 5), word(photo->CGImage(), 504 + 1512, 5));
    EXPECT_EQ(shown(), editor->preview);
    EXPECT_EQ(editor->preview->size(), CGSizeMake(506, 506));

    // Turned right and applied like any picture: still square, its clear corners turned with it.
    tapTool(TOOL_ORIENTATION);
    tap(barView(1));
    tap(topBarButton(20));
    EXPECT_TRUE(isMoved(editor->hdBitmap->CGImage(), circle, kTurnedRight));
    EXPECT_EQ(word(editor->hdBitmap->CGImage(), 0, 0), 0u);
    tap(topBarButton(20));
    ASSERT_EQ(host->calls, std::vector<std::string>{"finished"});
    EXPECT_EQ(host->image, editor->hdBitmap);
}

TEST_F(EditorShapeTools, TurningTheCropScreenAQuarterCutsThePictureTurned)
{
    const UIImagePtr& photo = twelveMegapixelPhoto();
    present(photo);
    auto crop = openCrop(TOOL_CROP);
    ASSERT_TRUE(crop);
    ASSERT_TRUE(input().tapView(crop->toolbar()->rotateButton()));
    ASSERT_TRUE(input().tapView(crop->toolbar()->doneTextButton()));
    settle();
    EXPECT_TRUE(isMoved(editor->hdBitmap->CGImage(), photo->CGImage(), kTurnedLeft));
    EXPECT_EQ(editor->preview->size(), CGSizeMake(379, 506));
}

TEST_F(EditorShapeTools, CancellingTheCropScreenLeavesEverythingAsItWas)
{
    present(codedPicture(1200, 900));
    const UIImagePtr hd = editor->hdBitmap, preview = editor->preview, before = shown();
    const auto mainBar = editor->qpBottomContentView.lock()->subviews();
    for (int32_t tool : {TOOL_CROP, TOOL_CIRCLE}) {
        SCOPED_TRACE(tool);
        auto crop = openCrop(tool);
        ASSERT_TRUE(crop);
        // A change of mind after moving the box: nothing of it reaches the editor.
        const CGRect box = crop->cropView()->geometry().box();
        input().drag({{CGRectGetMaxX(box), CGRectGetMaxY(box)}, {CGRectGetMidX(box), CGRectGetMidY(box)}});
        settle();
        ASSERT_TRUE(input().tapView(crop->toolbar()->cancelTextButton()));
        settle();
        EXPECT_EQ(editor->presentedViewController(), nullptr); // it dismissed itself
        EXPECT_EQ(editor->hdBitmap, hd);
        EXPECT_EQ(editor->preview, preview);
        EXPECT_EQ(shown(), before);
        EXPECT_FALSE(editor->shouldRestoreMainBottomScrollView);
        EXPECT_EQ(editor->qpBottomContentView.lock()->subviews(), mainBar);
        EXPECT_EQ(editor->qpTopTitleView.lock()->text(), "Photo Editor");
    }
    EXPECT_TRUE(host->calls.empty());
}

// --- Orientation ---

TEST_F(EditorShapeTools, TheOrientationBarSpreadsFourButtonsOverTheScreenWidth)
{
    struct Case {
        CGFloat width;
        std::vector<CGFloat> x;
    };
    const Case cases[] = {
        {375, {27, 114, 201, 288}},
        {320, {16, 92, 168, 244}},
        {414, {34, 128, 222, 316}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        startScreen(CGSizeMake(c.width, 667), 1);
        present(codedPicture(300, 200));
        auto scrollView = editor->qpBottomScrollView.lock();
        auto content = editor->qpBottomContentView.lock();
        tapTool(TOOL_ORIENTATION);
        EXPECT_EQ(editor->qpTopTitleView.lock()->text(), "Rotate & Flip");
        const auto buttons = content->subviews();
        ASSERT_EQ(buttons.size(), 4u);
        for (size_t i = 0; i < 4; ++i) {
            auto button = std::dynamic_pointer_cast<UIButton>(buttons[i]);
            ASSERT_TRUE(button);
            EXPECT_EQ(button->tag(), NSInteger(i));
            EXPECT_EQ(button->frame(), CGRectMake(c.x[i], content->center().y - 30, 60, 60));
            EXPECT_TRUE(button->currentImage());
        }
        EXPECT_EQ(content->frame().size.width, c.width);
        EXPECT_EQ(scrollView->contentSize().width, c.width);
        EXPECT_EQ(scrollView->contentOffset(), CGPointMake(0, 0));
    }
}

TEST_F(EditorShapeTools, TheOrientationBarShowsItsFourIconsOnATallAndASmallPhone)
{
    struct Case {
        const char* file;
        CGSize size;
        CGFloat scale;
    };
    const Case cases[] = {
        {"editor_orientation_390x844", CGSizeMake(390, 844), 3},
        {"editor_orientation_375x667", CGSizeMake(375, 667), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        startScreen(c.size, c.scale);
        present(codedPicture(1600, 1200));
        tapTool(TOOL_ORIENTATION);
        tap(barView(1));
        screen().runUntilIdle();
        auto shot = screen().screenshot();
        ASSERT_TRUE(shot);
        // Each button shows its white icon on the bar.
        for (const UIViewPtr& button : editor->qpBottomContentView.lock()->subviews()) {
            const CGPoint origin = button->convertPointToView(CGPointZero, nullptr);
            int light = 0;
            for (CGFloat y = origin.y; y < origin.y + 60; y += 1 / c.scale)
                for (CGFloat x = origin.x; x < origin.x + 60; x += 1 / c.scale) {
                    const auto p = shot->pixelAt(size_t(x * c.scale), size_t(y * c.scale));
                    light += p.r > 200 && p.g > 200 && p.b > 200 ? 1 : 0;
                }
            EXPECT_GT(light, 100) << "button " << button->tag();
        }
        EXPECT_TRUE(screen().writePNG(std::string(ZYM_TEST_OUTPUT_DIR) + "/" + c.file + ".png"));
    }
}

TEST_F(EditorShapeTools, OrientationTapsTurnBothPicturesAndOnlyApplyKeepsThem)
{
    struct Case {
        const char* name;
        std::vector<NSInteger> taps;
        bool apply;
        const Mapping* both;  // what the taps do together, to either picture
        const Mapping* shown; // how the shown picture ends up, from the preview
        const Mapping* hd;    // how hdBitmap ends up, from the full-resolution picture
    };
    const Case cases[] = {
        {"turn right", {1}, true, &kTurnedRight, &kTurnedRight, &kTurnedRight},
        {"turn right twice", {1, 1}, true, &kHalfTurn, &kHalfTurn, &kHalfTurn},
        {"left then right", {0, 1}, true, &kSame, &kSame, &kSame},
        {"mirror left to right twice", {2, 2}, true, &kSame, &kSame, &kSame},
        {"turn left, then cancel", {0}, false, &kTurnedLeft, &kSame, &kSame},
        {"turn left, then apply", {0}, true, &kTurnedLeft, &kTurnedLeft, &kTurnedLeft},
        {"apply without a tap", {}, true, &kSame, &kSame, &kSame},
    };
    // A picture larger than the preview, so that the two copies differ in size.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        present(codedPicture(600, 400));
        const UIImagePtr hd = editor->hdBitmap;
        const UIImagePtr preview = editor->preview;
        ASSERT_LT(preview->size().width, 600);
        tapTool(TOOL_ORIENTATION);
        for (NSInteger tag : c.taps)
            tap(barView(tag));
        // Until apply, hdBitmap is untouched; the copy turns with the screen.
        EXPECT_EQ(editor->hdBitmap, hd);
        EXPECT_TRUE(isMoved(editor->orientationHdBitmap->CGImage(), hd->CGImage(), *c.both));
        EXPECT_TRUE(isMoved(shown()->CGImage(), preview->CGImage(), *c.both));
        tap(topBarButton(c.apply ? 20 : 10));
        EXPECT_FALSE(editor->shouldRestoreMainBottomScrollView);
        EXPECT_TRUE(isMoved(shown()->CGImage(), preview->CGImage(), *c.shown));
        if (c.apply) {
            EXPECT_TRUE(isMoved(editor->hdBitmap->CGImage(), hd->CGImage(), *c.hd));
        } else {
            EXPECT_EQ(editor->hdBitmap, hd);
            EXPECT_EQ(shown(), preview);
        }
        if (c.taps.empty()) {
            EXPECT_EQ(editor->hdBitmap, hd); // the very same picture
        }
        root->dismissViewControllerAnimated(false);
        settle();
    }
}

TEST_F(EditorShapeTools, TurningALandscapePictureRightStandsItUpOnScreenAndAtFullResolution)
{
    present(codedPicture(300, 200));
    tapTool(TOOL_ORIENTATION);
    tap(barView(1));
    EXPECT_EQ(shown()->size(), CGSizeMake(200, 300));
    EXPECT_EQ(editor->orientationHdBitmap->size(), CGSizeMake(200, 300));
    // The picture view takes the new shape.
    const CGRect frame = editor->qpPhotoEditorImageView.lock()->frame();
    EXPECT_LT(frame.size.width, frame.size.height);
    // A button with another tag changes nothing.
    auto stray = UIButton::buttonWithType(UIButtonTypeCustom);
    stray->setTag(7);
    const UIImagePtr before = shown(), copy = editor->orientationHdBitmap;
    editor->rotateFlipImage(stray);
    editor->rotateFlipImage(nullptr);
    EXPECT_EQ(shown(), before);
    EXPECT_EQ(editor->orientationHdBitmap, copy);
}

} // namespace
