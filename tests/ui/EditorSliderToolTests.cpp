// The editor's eight adjustment tools, used as a user uses them on the headless screen: the tool
// button opens its slider in the bar, dragging the thumb renders the adjustment over the tool's
// start picture at every move, cancel puts the start picture back, and a tool closed without a
// touch of its slider leaves sliderValue at its "not moved" mark.

#include "QPPhotoEditorSDK/QPPhotoEditorSDK.h"

#include "QPPhotoEditorFilterUtils.h"
#include "QPPhotoEditorFrameUtils.h"
#include "QPPhotoEditorImageUtils.h"
#include "QPPhotoEditorSliderUtils.h"

#include "backends/headless/HeadlessInput.h"
#include "backends/headless/HeadlessScreen.h"
#include "coregraphics/CGPixelBuffer.h"
#include "foundation/MediaClock.h"
#include "uikit/CIImage+UIKitAdditions.h"
#include "uikit/UIButton.h"
#include "uikit/UIEventDispatcher.h"
#include "uikit/UIImageView.h"
#include "uikit/UIScreen.h"
#include "uikit/UIScrollView.h"
#include "uikit/UIStackView.h"
#include "uikit/UISlider.h"
#include "uikit/UIWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

namespace {

// An opaque photo of smooth gradients and mid-tones, so every adjustment shows in it.
UIImagePtr gradientPhoto(size_t width, size_t height)
{
    auto pixels = CGPixelBuffer::createUninitialized(width, height);
    for (size_t y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(pixels->row(y));
        for (size_t x = 0; x < width; ++x) {
            // Integer arithmetic keeps every channel away from 0 and 255: red runs from 40 up to
            // just under 210 across the width and green from 60 up to just under 200 down the
            // height. For example, at x = 450 of a 900-wide photo red is 40 + 76500 / 900 = 125.
            const uint32_t r = uint32_t(40 + 170 * x / width), g = uint32_t(60 + 140 * y / height);
            // Blue alternates between 90 and 170 in 16-pixel squares: at x = 20, y = 5 the sum 1 +
            // 0 is odd, giving 90.
            const uint32_t b = uint32_t((x / 16 + y / 16) % 2 ? 90 : 170); // a checker: edges to sharpen
            // Alpha goes in the top byte of the 32-bit word and blue in the lowest, so every pixel
            // is fully opaque.
            row[x] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    }
    return UIImage::imageWithCGImage(CGImage::createWithPixels(std::move(pixels)));
}

// Byte-for-byte equality. A null picture or differing sizes give false. Each row compares exactly
// width × 4 bytes, so any bytes past that in a row are not looked at.
bool samePixels(const UIImagePtr& a, const UIImagePtr& b)
{
    if (!a || !b)
        return false;
    const CGImageRef x = a->CGImage(), y = b->CGImage();
    if (x->width() != y->width() || x->height() != y->height())
        return false;
    for (size_t row = 0; row < x->height(); ++row)
        if (std::memcmp(x->row(row), y->row(row), x->width() * 4) != 0)
            return false;
    return true;
}

// The largest difference of one channel between two pictures of one size; -1 when the sizes differ.
int largestDifference(const UIImagePtr& a, const UIImagePtr& b)
{
    if (!a || !b)
        return -1;
    const CGImageRef x = a->CGImage(), y = b->CGImage();
    if (x->width() != y->width() || x->height() != y->height())
        return -1;
    int largest = 0;
    for (size_t row = 0; row < x->height(); ++row) {
        const uint8_t *p = x->row(row), *q = y->row(row);
        // Rows that match byte for byte are skipped before the per-byte scan. Alpha bytes are
        // compared too. For example, channels 200 and 197 count as a difference of 3.
        if (std::memcmp(p, q, x->width() * 4) == 0)
            continue;
        for (size_t i = 0; i < x->width() * 4; ++i)
            largest = std::max(largest, std::abs(int(p[i]) - int(q[i])));
    }
    return largest;
}

// The picture turned a quarter to the right.
UIImagePtr turnedRight(const UIImagePtr& image)
{
    const CGImageRef source = image->CGImage();
    const size_t W = source->width(), H = source->height();
    // The output is H wide and W tall. Output pixel (x, y) takes the source pixel in column y of
    // row H - 1 - x, so the source's bottom-left corner lands at the top-left. A 4032 × 3024
    // picture becomes 3024 × 4032.
    auto pixels = CGPixelBuffer::createUninitialized(H, W);
    for (size_t y = 0; y < W; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(pixels->row(y));
        for (size_t x = 0; x < H; ++x)
            std::memcpy(&row[x], source->row(H - 1 - x) + y * 4, 4);
    }
    return UIImage::imageWithCGImage(CGImage::createWithPixels(std::move(pixels)));
}

// The landscape 12-megapixel photo, and a strip as wide with a quarter of its pixels, made once
// (pictures are immutable). On a 390-point screen at scale 3 the preview of either is 1053 pixels
// wide.
const UIImagePtr& twelveMegapixelPhoto()
{
    // A function-local static is built on first use and kept for the rest of the process. The
    // gradient loop over twelve million pixels therefore runs at most once, however many tests ask
    // for the photo.
    static const UIImagePtr photo = gradientPhoto(4032, 3024);
    return photo;
}
const UIImagePtr& wideStrip()
{
    static const UIImagePtr strip = gradientPhoto(4032, 1008);
    return strip;
}

// Wraps the picture as a CIImage and renders it with the editor's own slider renderer. The tests
// compare the editor's full-resolution result against this.
UIImagePtr adjustedDirectly(int32_t sliderType, float value, const UIImagePtr& image)
{
    return QPPhotoEditorSliderUtils::outputImageWithSliderType(sliderType, value, CIImage::initWithImage(image));
}

// Counts finish callbacks and keeps the last finished picture; cancellation records nothing.
class RecordingHost : public QPPhotoEditorViewControllerDelegate {
public:
    int finished = 0;
    UIImagePtr image;
    void qpPhotoEditorFinishedWithImage(const std::shared_ptr<QPPhotoEditorViewController>&, const UIImagePtr& result) override
    {
        ++finished;
        image = result;
    }
    void qpPhotoEditorCanceled(const std::shared_ptr<QPPhotoEditorViewController>&) override {}
};

// Every test starts with the editor presented full screen over an empty root controller on a 390 ×
// 844, scale-1 headless screen. A test may call startScreen again to rebuild everything at another
// size, scale or photo. SetUp saves the main screen's size and scale, and TearDown puts them back
// after its own teardown.
class EditorSliderTools : public testing::Test {
public:
    HeadlessScreen& screen() { return *m_screen; }
    HeadlessInput& input() { return *m_input; }

    std::shared_ptr<UIViewController> root;
    std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
    std::shared_ptr<QPPhotoEditorViewController> editor;

    // The default photo is 900 × 1200 portrait. Any earlier screen is torn down first. The main
    // screen size must be set before the HeadlessScreen is built, and the input is bound to that
    // screen. The root is installed and settled before the editor is presented over it.
    void startScreen(CGSize size, CGFloat scale = 1, const UIImagePtr& photo = gradientPhoto(900, 1200))
    {
        stopScreen();
        UIScreen::setMainScreenSize(size, scale);
        m_screen.emplace();
        m_input.emplace(*m_screen);
        root = std::make_shared<UIViewController>();
        m_screen->window()->setRootViewController(root);
        settle();
        editor = QPPhotoEditorViewController::initWithImage(photo, std::nullopt);
        ASSERT_TRUE(editor);
        editor->setDelegate(host);
        editor->setModalPresentationStyle(UIModalPresentationFullScreen);
        root->presentViewController(editor, true);
        settle();
    }
    // Each user step is followed by 1.5 seconds of screen time, so presentations and bar changes
    // have run before anything is checked.
    void settle() { screen().runForSeconds(1.5); }

    // Taps a view of the bar, first scrolling the bar with a finger until it is on screen.
    void tapInBar(const UIViewPtr& view)
    {
        ASSERT_TRUE(view && view->window());
        const CGFloat width = UIScreen::mainScreen()->bounds().size.width;
        // Makes up to six scroll attempts. A view counts as reachable once its centre is more than
        // 30 points from both screen edges. For example, with a view centre at x = 500 on a
        // 390-point screen, the shift is 305, clamped to 195. The finger drags from 292.5 to 97.5,
        // pulling the bar 195 points left.
        for (int attempt = 0; attempt < 6; ++attempt) {
            const CGPoint centre = HeadlessInput::screenCenterOfView(view);
            if (centre.x > 30 && centre.x < width - 30)
                break;
            const CGFloat shift = std::clamp(centre.x - width / 2, -width / 2, width / 2);
            input().drag({{width / 2 + shift / 2, centre.y}, {width / 2 - shift / 2, centre.y}});
            settle();
        }
        // The tap is tried even if six attempts did not bring the view in, and a refused tap fails
        // the test here.
        ASSERT_TRUE(input().tapView(view));
        settle();
    }
    // Tool buttons in the bar are found by a tag of twice the tool number; for example, tool 3 has
    // tag 6.
    void openTool(int32_t tool) { tapInBar(editor->qpBottomContentView.lock()->viewWithTag(2 * tool)); }
    // Cancel and apply are the top stack's views tagged 10 and 20.
    void cancel() { ASSERT_TRUE(input().tapView(editor->qpTopStackView.lock()->viewWithTag(10))); settle(); }
    void apply() { ASSERT_TRUE(input().tapView(editor->qpTopStackView.lock()->viewWithTag(20))); settle(); }
    // Drags the open tool's slider thumb by `dx` points.
    void dragSlider(CGFloat dx)
    {
        auto s = slider();
        ASSERT_TRUE(s);
        // The drag starts on the thumb's current centre, so the finger moves the thumb rather than
        // landing elsewhere on the track.
        const CGPoint from = thumb(s);
        input().drag({from, {from.x + dx, from.y}});
    }

    // The one slider the open tool put in the bar.
    std::shared_ptr<UISlider> slider()
    {
        // Only direct subviews of the bar's content view are searched. A second slider is reported
        // but the last one found is kept. The result is null when no slider is there, which tests
        // use to see that the main bar is back.
        std::shared_ptr<UISlider> found;
        for (const auto& view : editor->qpBottomContentView.lock()->subviews())
            if (auto s = std::dynamic_pointer_cast<UISlider>(view)) {
                EXPECT_FALSE(found) << "more than one slider in the bar";
                found = s;
            }
        return found;
    }
    // The thumb's centre on the screen.
    static CGPoint thumb(const std::shared_ptr<UISlider>& s)
    {
        const CGRect bounds = s->bounds();
        // thumbRectForBounds works in the slider's own coordinates. Offsetting from the slider's
        // on-screen centre by half its size turns this into screen points. For example, a slider
        // 330 wide centred at x = 195 puts a thumb whose rect has midX 15 at 195 - 165 + 15 = 45.
        const CGRect rect = s->thumbRectForBounds(bounds, s->trackRectForBounds(bounds), s->value());
        const CGPoint centre = HeadlessInput::screenCenterOfView(s);
        return {centre.x - bounds.size.width / 2 + CGRectGetMidX(rect), centre.y - bounds.size.height / 2 + CGRectGetMidY(rect)};
    }
    // The picture the image view currently shows, which is what the user sees.
    UIImagePtr shown() { return editor->qpPhotoEditorImageView.lock()->image(); }

protected:
    void SetUp() override
    {
        // Saved before startScreen changes the main screen, so TearDown can return it to what it
        // was before this test.
        m_savedSize = UIScreen::mainScreen()->bounds().size;
        m_savedScale = UIScreen::mainScreen()->scale();
        startScreen(CGSizeMake(390, 844));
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
        // Touches still down, for example from a test that stopped mid-drag, are cancelled before
        // the screen goes away.
        UIEventDispatcher::shared().cancelAllTouches(MediaClock::now());
        if (root && root->presentedViewController()) {
            // Dismissed without animation, then settled, so the editor is gone before the root is
            // detached.
            root->dismissViewControllerAnimated(false);
            settle();
        }
        m_screen->window()->setRootViewController(nullptr);
        root.reset();
        // The controllers are released before the input, and the input before the screen it was
        // built on.
        editor.reset();
        m_input.reset();
        m_screen.reset();
    }

    // Held in optionals so that one test can destroy and rebuild the screen and its input.
    std::optional<HeadlessScreen> m_screen;
    std::optional<HeadlessInput> m_input;
    CGSize m_savedSize;
    CGFloat m_savedScale = 1;
};

TEST_F(EditorSliderTools, DraggingExposureRendersAtEveryMoveFromTheStartPictureAndCancelRestoresIt)
{
    openTool(TOOL_EXPOSURE);
    auto s = slider();
    ASSERT_TRUE(s);
    EXPECT_EQ(editor->sliderValue, -1000.0f);
    const UIImagePtr start = editor->preview;
    const UIImagePtr hd = editor->hdBitmap;
    ASSERT_TRUE(samePixels(shown(), start));

    const CGPoint from = thumb(s);
    // A finger goes down on the thumb and moves right in 12-point steps. Each move must change the
    // shown picture and raise the slider above 0.
    input().touchDown(0, from);
    UIImagePtr last = shown();
    for (int step = 1; step <= 5; ++step) {
        SCOPED_TRACE("move " + std::to_string(step));
        input().touchMove(0, {from.x + 12 * step, from.y});
        EXPECT_GT(s->value(), 0);
        EXPECT_EQ(editor->sliderValue, s->value()); // exposure stores the slider's value as it is
        EXPECT_FALSE(samePixels(shown(), last));
        EXPECT_FALSE(samePixels(shown(), start));
        last = shown();
    }
    // Back to where the drag began: 0 again, which renders the start picture itself, so nothing
    // built up on the way.
    input().touchMove(0, from);
    input().touchUp(0, from);
    EXPECT_EQ(s->value(), 0);
    EXPECT_EQ(editor->sliderValue, 0);
    EXPECT_TRUE(samePixels(shown(), start));

    // An 80-point drag followed by cancel. Besides the pixels, cancel must leave the preview and
    // hdBitmap as the very same image objects, since EXPECT_EQ compares the pointers.
    input().drag({from, {from.x + 80, from.y}});
    EXPECT_FALSE(samePixels(shown(), start));
    cancel();
    EXPECT_TRUE(samePixels(shown(), start));
    EXPECT_EQ(editor->preview, start);
    EXPECT_EQ(editor->hdBitmap, hd);
    EXPECT_FALSE(slider()); // the main bar is back
}

TEST_F(EditorSliderTools, EachToolOpensItsSliderAndOneDragAdjustsThePicture)
{
    // For each tool, the table gives the slider's expected tag, range and starting value. The
    // round-corner maximum is worked out from the shown picture when it is checked.
    const struct {
        const char* name;
        int32_t tool, sliderType;
        float minimum, maximum, start;
    } tools[] = {
        {"round corners", TOOL_ROUND, QP_SLIDER_ROUND_CORNER, 0, 0, 0}, // maximum: a third of the shorter side
        {"exposure", TOOL_EXPOSURE, QP_SLIDER_EXPOSURE, -0.4f, 0.4f, 0},
        {"contrast", TOOL_CONTRAST, QP_SLIDER_CONTRAST, -180, 180, 0},
        {"vignette", TOOL_VIGNETTE, QP_SLIDER_VIGNETTE, -100, 100, 0},
        {"saturation", TOOL_SATURATION, QP_SLIDER_SATURATION, 0, 2, 1},
        {"sharpness", TOOL_SHARPNESS, QP_SLIDER_SHARPNESS, -1, 1, 0},
        {"warmth", TOOL_WARMTH, QP_SLIDER_WARMTH, -0.5f, 0.5f, 0},
        {"pixelate", TOOL_PIXELATE, QP_SLIDER_PIXELATE, 0, 40, 0},
    };
    for (const auto& t : tools) {
        SCOPED_TRACE(t.name);
        openTool(t.tool);
        EXPECT_EQ(editor->toolType, t.tool);
        auto s = slider();
        ASSERT_TRUE(s);
        EXPECT_EQ(s->tag(), t.sliderType);
        // On the 390-point screen the slider sits 30 points in from the left, and is 330 wide and
        // 70 tall.
        EXPECT_EQ(s->frame().origin.x, 30);
        EXPECT_EQ(s->frame().size.width, 390 - 60);
        EXPECT_EQ(s->frame().size.height, 70);
        EXPECT_EQ(s->minimumValue(), t.minimum);
        const CGSize shownSize = editor->qpPhotoEditorImageView.lock()->image()->size();
        // For round corners the maximum is a third of the shown picture's shorter side, capped at
        // 800.
        EXPECT_EQ(s->maximumValue(), t.sliderType == QP_SLIDER_ROUND_CORNER
                                         ? std::min(float(std::min(shownSize.width, shownSize.height) / 3), 800.0f)
                                         : t.maximum);
        EXPECT_EQ(s->value(), t.start);
        EXPECT_EQ(editor->sliderValue, -1000.0f);
        const UIImagePtr start = editor->preview;

        const CGPoint from = thumb(s);
        // A 90-point drag right must raise every tool above its start value and change the picture
        // while keeping its size.
        input().drag({from, {from.x + 90, from.y}});
        EXPECT_GT(s->value(), t.start);
        EXPECT_NE(editor->sliderValue, -1000.0f);
        EXPECT_FALSE(samePixels(shown(), start));
        EXPECT_EQ(shown()->size(), start->size());
        // Cancelling before the next tool means each tool starts from the same preview.
        cancel();
        EXPECT_TRUE(samePixels(shown(), start));
    }
}

TEST_F(EditorSliderTools, AToolClosedWithoutTouchingTheSliderLeavesItsValueUnmoved)
{
    for (int32_t tool : {TOOL_ROUND, TOOL_EXPOSURE, TOOL_CONTRAST, TOOL_VIGNETTE, TOOL_SATURATION, TOOL_SHARPNESS,
                         TOOL_WARMTH, TOOL_PIXELATE}) {
        for (int apply : {0, 1}) {
            SCOPED_TRACE("tool " + std::to_string(tool) + (apply ? ", apply" : ", cancel"));
            // Captured before the tool opens. Checking the pointer afterwards shows that neither
            // apply nor cancel replaced the full-resolution picture when the slider was never
            // touched.
            const UIImagePtr hd = editor->hdBitmap;
            openTool(tool);
            const UIImagePtr start = editor->preview;
            ASSERT_TRUE(input().tapView(editor->qpTopStackView.lock()->viewWithTag(apply ? 20 : 10)));
            settle();
            EXPECT_EQ(editor->sliderValue, -1000.0f);
            EXPECT_TRUE(samePixels(shown(), start));
            EXPECT_EQ(editor->hdBitmap, hd);
        }
    }
}

TEST_F(EditorSliderTools, TheSliderValueIsMappedForItsAdjustment)
{
    const struct {
        int32_t tool;
        float value, stored;
    } cases[] = {
        {TOOL_SATURATION, 1.4999f, 1.4999f}, {TOOL_SATURATION, 1.5f, 1.875f}, {TOOL_SATURATION, 2, 2.5f},
        {TOOL_SATURATION, 0, 0},             {TOOL_CONTRAST, 180, 180.0f / 255}, {TOOL_CONTRAST, -180, -180.0f / 255},
        {TOOL_VIGNETTE, -100, -1},           {TOOL_VIGNETTE, 50, 0.5f},        {TOOL_EXPOSURE, -0.4f, -0.4f},
        {TOOL_SHARPNESS, -1, -1},            {TOOL_WARMTH, 0.5f, 0.5f},        {TOOL_PIXELATE, 40, 40},
        {TOOL_ROUND, 20, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("tool " + std::to_string(c.tool) + " at " + std::to_string(c.value));
        openTool(c.tool);
        auto s = slider();
        ASSERT_TRUE(s);
        // Setting the value and firing ValueChanged by hand reaches exact values, such as 1.4999
        // and 1.5, that a finger drag cannot aim at.
        s->setValue(c.value);
        s->sendActionsForControlEvents(UIControlEventValueChanged);
        // EXPECT_FLOAT_EQ allows a few units in the last place, since 180 / 255 has no exact
        // float.
        EXPECT_FLOAT_EQ(editor->sliderValue, c.stored);
        cancel();
    }
}

TEST_F(EditorSliderTools, TheSliderSpansTheScreenLessThirtyPointsEachSide)
{
    for (CGFloat width : {375.0, 414.0}) {
        SCOPED_TRACE(width);
        // The screen is rebuilt for each width, so the slider's frame is laid out from that width.
        startScreen(CGSizeMake(width, 812));
        openTool(TOOL_WARMTH);
        auto s = slider();
        ASSERT_TRUE(s);
        EXPECT_EQ(s->frame().origin.x, 30);
        EXPECT_EQ(s->frame().size.width, width - 60); // 315 and 354
        // Centred in the bar, which is one screen wide and scrolled home.
        auto content = editor->qpBottomContentView.lock();
        EXPECT_EQ(s->center().y, content->bounds().size.height / 2);
        EXPECT_EQ(content->frame().size.width, width);
        // With the slider open, the bar is scrolled to its start, and its content is exactly one
        // screen wide, so nothing can scroll sideways.
        EXPECT_EQ(editor->qpBottomScrollView.lock()->contentOffset().x, 0);
        EXPECT_EQ(editor->qpBottomScrollView.lock()->contentSize().width, width);
    }
}

// --- Apply: the adjustment carried out on the full-resolution picture ---

TEST_F(EditorSliderTools, ApplyRendersTheAdjustmentAgainOnTheFullResolutionPicture)
{
    // Scale 3 with the 4032 × 1008 strip, so that preview pixels and full-resolution pixels differ
    // by the ratio 4032 / 1053.
    startScreen(CGSizeMake(390, 844), 3, wideStrip());
    ASSERT_EQ(editor->preview->CGImage()->width(), 1053u);
    UIImagePtr hd = editor->hdBitmap;

    // A corner radius of 30 preview pixels becomes 4032 x 30 / 1053, about 114.8718.
    openTool(TOOL_ROUND);
    slider()->setValue(30);
    slider()->sendActionsForControlEvents(UIControlEventValueChanged);
    apply();
    // Comparing against the float of the double computation checks both the ratio and its
    // rounding. The EXPECT_NEAR beside it states the figure readably.
    EXPECT_EQ(editor->sliderValue, static_cast<float>(4032.0 * 30 / 1053));
    EXPECT_NEAR(editor->sliderValue, 114.8718, 1e-4);
    // The full-resolution result must equal rendering the rescaled radius directly on the
    // full-resolution picture held before this apply.
    EXPECT_TRUE(samePixels(editor->hdBitmap, adjustedDirectly(QP_SLIDER_ROUND_CORNER, editor->sliderValue, hd)));
    // Each later step is checked against the picture left by the previous apply.
    hd = editor->hdBitmap;

    // Warmth is no length: applied with the value as it is.
    openTool(TOOL_WARMTH);
    // A drag 70 points left, which must give a negative warmth.
    dragSlider(-70);
    const float warmth = editor->sliderValue;
    ASSERT_LT(warmth, 0);
    apply();
    EXPECT_EQ(editor->sliderValue, warmth);
    EXPECT_TRUE(samePixels(editor->hdBitmap, adjustedDirectly(QP_SLIDER_WARMTH, warmth, hd)));
    hd = editor->hdBitmap;

    // Sharpness is not rendered again: the shown result, stretched to the full size.
    openTool(TOOL_SHARPNESS);
    dragSlider(100);
    const UIImagePtr sharpened = shown();
    apply();
    EXPECT_EQ(editor->hdBitmap->CGImage()->width(), 4032u);
    EXPECT_EQ(editor->hdBitmap->CGImage()->height(), 1008u);
    // The expected picture is the sharpened preview that was shown, scaled up to 4032 × 1008.
    EXPECT_TRUE(samePixels(editor->hdBitmap, QPPhotoEditorImageUtils::scaleImage(sharpened, CGRectMake(0, 0, 4032, 1008))));
}

TEST_F(EditorSliderTools, AfterAStickerApplyTheRadiusIsRescaledByTheRatioOfPixelWidths)
{
    startScreen(CGSizeMake(390, 844), 3, wideStrip());
    // A sticker apply bakes the screen's rendering, at the screen's scale, into both pictures.
    openTool(TOOL_STICKER);
    std::shared_ptr<UIButton> firstSticker;
    // The first UIButton among the sticker bar's subviews is taken. If there is none, the null
    // pointer fails the assertion in tapInBar.
    for (const auto& view : editor->qpBottomContentView.lock()->subviews())
        if ((firstSticker = std::dynamic_pointer_cast<UIButton>(view)))
            break;
    tapInBar(firstSticker);
    apply();
    openTool(TOOL_ROUND);
    const size_t previewPixels = editor->preview->CGImage()->width();
    // After the sticker apply, the preview's pixel width must be three times its point width. The
    // pixel ratio used below is therefore the one the editor works with.
    ASSERT_EQ(editor->preview->scale(), 3);
    ASSERT_EQ(double(previewPixels), editor->preview->size().width * 3);
    const size_t hdPixels = editor->hdBitmap->CGImage()->width();
    const UIImagePtr hd = editor->hdBitmap;
    slider()->setValue(30);
    slider()->sendActionsForControlEvents(UIControlEventValueChanged);
    apply();
    // The radius is rescaled by the ratio of the two pictures' pixel widths as they stand after
    // the sticker apply.
    EXPECT_EQ(editor->sliderValue, static_cast<float>(double(hdPixels) * 30 / double(previewPixels)));
    EXPECT_TRUE(samePixels(editor->hdBitmap, adjustedDirectly(QP_SLIDER_ROUND_CORNER, editor->sliderValue, hd)));
}

TEST_F(EditorSliderTools, AHostGetsEveryAppliedToolAtFullResolution)
{
    startScreen(CGSizeMake(390, 844), 3, twelveMegapixelPhoto());
    ASSERT_EQ(editor->preview->CGImage()->width(), 1053u);
    // The expected picture is built alongside the editor: after each apply, the same renderer runs
    // on the previous expected picture, in the order the user applied the tools.
    UIImagePtr expected = editor->hdBitmap;

    // A filter: thumbnail 7.
    openTool(TOOL_FILTER);
    tapInBar(editor->qpBottomContentView.lock()->viewWithTag(7));
    apply();
    expected = QPPhotoEditorFilterUtils::outputImageWithFilterName(7, expected);

    // A frame: number 5.
    openTool(TOOL_FRAME);
    tapInBar(editor->qpBottomContentView.lock()->viewWithTag(5));
    // frameIdValue must hold the frame number that was tapped before the frame is applied.
    ASSERT_EQ(editor->frameIdValue, 5);
    apply();
    expected = QPPhotoEditorFrameUtils::outputImageWithFrameId(5, expected);

    // Contrast, by a finger.
    openTool(TOOL_CONTRAST);
    dragSlider(60);
    ASSERT_GT(editor->sliderValue, 0);
    apply();
    expected = adjustedDirectly(QP_SLIDER_CONTRAST, editor->sliderValue, expected);

    // Pixelate: the cell's radius in preview pixels, rescaled to the photo's.
    openTool(TOOL_PIXELATE);
    dragSlider(40);
    const float onPreview = editor->sliderValue;
    ASSERT_GT(onPreview, 0);
    apply();
    // Pixelate's value is rescaled by 4032 / 1053, as the round-corner radius is.
    EXPECT_EQ(editor->sliderValue, static_cast<float>(4032.0 * onPreview / 1053));
    expected = adjustedDirectly(QP_SLIDER_PIXELATE, editor->sliderValue, expected);

    // A quarter turn to the right.
    openTool(TOOL_ORIENTATION);
    tapInBar(editor->qpBottomContentView.lock()->viewWithTag(1));
    apply();
    expected = turnedRight(expected);

    // The main bar's apply hands the picture over.
    apply();
    ASSERT_EQ(host->finished, 1);
    ASSERT_TRUE(host->image);
    // The photo's width and height are swapped by the quarter turn.
    EXPECT_EQ(host->image->CGImage()->width(), 3024u);
    EXPECT_EQ(host->image->CGImage()->height(), 4032u);
    // A difference of at most 1 per channel allows for rounding between the editor's pipeline and
    // the step-by-step expected picture.
    EXPECT_LE(largestDifference(host->image, expected), 1);
    EXPECT_GE(largestDifference(host->image, turnedRight(twelveMegapixelPhoto())), 10); // the edits are in it
}

} // namespace
