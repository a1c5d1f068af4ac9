// The drawing screen on the headless screen, driven by fingers as a user drives it: the scene and
// its fitting, colours and the eraser, strokes on the overlay, two-finger pan and pinch, the result
// at full resolution, and the editor's side (draw_*.png next to the test program).

#include "QPDrawViewController.h"
#include "QPPhotoEditorImageUtils.h"
#include "QPPhotoEditorThemeManager.h"
#include "QPPhotoEditorSDK/QPPhotoEditorSDK.h"

#include "backends/headless/HeadlessImageFile.h"
#include "backends/headless/HeadlessInput.h"
#include "backends/headless/HeadlessScreen.h"
#include "backends/sdl/SDLInputMapper.h"
#include "coregraphics/CGPixelBuffer.h"
#include "foundation/MediaClock.h"
#include "uikit/UIButton.h"
#include "uikit/UIEventDispatcher.h"
#include "uikit/UIGraphics.h"
#include "uikit/UIImageView.h"
#include "uikit/UILabel.h"
#include "uikit/UIPanGestureRecognizer.h"
#include "uikit/UIScreen.h"
#include "uikit/UIScrollView.h"
#include "uikit/UISlider.h"
#include "uikit/UIStackView.h"
#include "uikit/UIWindow.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// --- Pictures ---

// width x height pixels, opaque, from a function of (column, row) giving 0xRRGGBB.
UIImagePtr makePicture(size_t width, size_t height, const std::function<uint32_t(size_t, size_t)>& colour)
{
    // Every pixel is written below, so nothing of the uninitialized content remains.
    auto pixels = CGPixelBuffer::createUninitialized(width, height);
    for (size_t y = 0; y < height; ++y) {
        uint8_t* row = pixels->row(y);
        for (size_t x = 0; x < width; ++x) {
            // The callback gives the low 24 bits; 0xFF in the top byte makes each pixel opaque,
            // and memcpy writes the word without relying on the row's alignment.
            const uint32_t word = 0xFF000000u | colour(x, y);
            std::memcpy(row + x * 4, &word, 4);
        }
    }
    // Scale 1, so one pixel is one point.
    return UIImage::imageWithCGImage(CGImage::createWithPixels(std::move(pixels)), 1, UIImageOrientationUp);
}

// Mid grey unless a colour is given.
UIImagePtr solidPicture(size_t width, size_t height, uint32_t rgb = 0x808080)
{
    return makePicture(width, height, [rgb](size_t, size_t) { return rgb; });
}

// Compares red, green and blue, each within `tolerance`; alpha is not compared. A tolerance of 0
// asks for an exact match.
bool near(const CGImage::RGBA& pixel, int r, int g, int b, int tolerance = 12)
{
    return std::abs(pixel.r - r) <= tolerance && std::abs(pixel.g - g) <= tolerance && std::abs(pixel.b - b) <= tolerance;
}

// A null image, or one without a bitmap, gives a default RGBA.
CGImage::RGBA pixelOf(const UIImagePtr& image, size_t x, size_t y)
{
    return image && image->CGImage() ? image->CGImage()->pixelAt(x, y) : CGImage::RGBA{};
}

// The rows of column x whose pixel passes `inked`: how thick a horizontal stroke is there.
size_t inkedRunInColumn(const UIImagePtr& image, size_t x, const std::function<bool(const CGImage::RGBA&)>& inked)
{
    // Counts every matching row of the column, not one run, so two strokes crossing the same
    // column add up.
    size_t count = 0;
    const CGImageRef bitmap = image ? image->CGImage() : nullptr;
    // A null image or bitmap gives a count of 0.
    for (size_t y = 0; bitmap && y < bitmap->height(); ++y)
        count += inked(bitmap->pixelAt(x, y)) ? 1 : 0;
    return count;
}

// More than half opaque, so faint antialiased edges do not add to a stroke's thickness.
bool opaqueInk(const CGImage::RGBA& p) { return p.a > 127; }

// --- Hosts ---

class RecordingDrawDelegate : public QPDrawViewControllerDelegate {
public:
    // One switch for every selector: either all callbacks are wanted or none.
    bool responds = true;
    // The callbacks in the order they arrived.
    std::vector<std::string> calls;
    // The image of the last finished call.
    UIImagePtr image;

    // The selector is ignored, so responds decides for apply and cancel alike.
    bool respondsToSelector(std::string_view) const override { return responds; }
    void qpDrawViewControllerFinishedWithImage(const std::shared_ptr<QPDrawViewController>&, const UIImagePtr& result) override
    {
        calls.push_back("finished");
        image = result;
    }
    void qpDrawViewControllerCanceled(const std::shared_ptr<QPDrawViewController>&) override { calls.push_back("canceled"); }
};

class RecordingHost : public QPPhotoEditorViewControllerDelegate {
public:
    // Keeps the image the editor hands back; the cancel callback does nothing.
    UIImagePtr image;
    void qpPhotoEditorFinishedWithImage(const std::shared_ptr<QPPhotoEditorViewController>&, const UIImagePtr& result) override
    {
        image = result;
    }
    void qpPhotoEditorCanceled(const std::shared_ptr<QPPhotoEditorViewController>&) override {}
};

// --- The screen ---

class DrawScreen : public testing::Test {
public:
    // Each test gets its own headless screen and root controller, as in the crop tests;
    // startScreen rebuilds them at another phone size.
    HeadlessScreen& screen() { return *m_screen; }
    HeadlessInput& input() { return *m_input; }

    std::shared_ptr<UIViewController> root;
    // Replaced by tests that want a fresh delegate, and the fixture's strong reference keeps it
    // alive while the screen uses it.
    std::shared_ptr<RecordingDrawDelegate> receiver = std::make_shared<RecordingDrawDelegate>();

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

    // Runs the screen for 1.5 seconds so presentations, taps and gestures finish.
    void settle() { screen().runForSeconds(1.5); }

    // A drawing screen on `photo`, presented full screen over the root and settled.
    std::shared_ptr<QPDrawViewController> presentDrawScreen(const UIImagePtr& photo)
    {
        // The ASSERT is left to the caller: a failed EXPECT records the problem and the caller's
        // ASSERT_TRUE on the null result stops the test.
        auto draw = QPDrawViewController::initWithImage(photo);
        EXPECT_TRUE(draw);
        if (!draw)
            return nullptr;
        // The delegate is set before presentation, so the screen has it from the start.
        draw->setDelegate(receiver);
        root->presentViewController(draw, true);
        settle();
        return draw;
    }

    // A point of the overlay (its own coordinates) on the screen.
    static CGPoint onScreen(const std::shared_ptr<QPDrawViewController>& draw, CGPoint overlayPoint)
    {
        // Converts to window coordinates each time it is called, so the point follows the canvas's
        // current zoom and scroll.
        return draw->_drawingView->convertPointToView(overlayPoint, nullptr);
    }

    // One finger along overlay points, in screen steps of at most 4 points.
    void drawStroke(const std::shared_ptr<QPDrawViewController>& draw, const std::vector<CGPoint>& overlayPath)
    {
        // The path is converted to screen points before the drag, each point on its own.
        std::vector<CGPoint> path;
        for (CGPoint p : overlayPath)
            path.push_back(onScreen(draw, p));
        // Screen steps of at most 4 points mean each move adds a short segment to the stroke.
        input().drag(path, 4);
        settle();
    }

    // The bar's buttons in subview order, the eraser at 0; a position past the end, or a subview
    // that is not a button, gives nullptr.
    static std::shared_ptr<UIButton> colourBarButton(const std::shared_ptr<QPDrawViewController>& draw, size_t position)
    {
        auto buttons = draw->drawColorContentView.lock()->subviews();
        return position < buttons.size() ? std::dynamic_pointer_cast<UIButton>(buttons[position]) : nullptr;
    }

    // Taps a button of the colour bar with a finger, the bar first scrolled to show it.
    void tapColourButton(const std::shared_ptr<QPDrawViewController>& draw, size_t position)
    {
        // The bar is scrolled so the button's left edge sits at the bar's middle before the finger
        // taps it.
        auto button = colourBarButton(draw, position);
        ASSERT_TRUE(button);
        auto bar = draw->drawBottomScrollView.lock();
        bar->setContentOffset(CGPointMake(button->frame().origin.x - bar->bounds().size.width / 2, 0));
        // Fails when no tap reaches the button.
        ASSERT_TRUE(input().tapView(button));
    }

    // Positions of the colour bar's subviews with the light grey highlight.
    static std::vector<size_t> highlighted(const std::shared_ptr<QPDrawViewController>& draw)
    {
        // Every subview with the light grey background is listed, so the tests can check that
        // exactly one is highlighted.
        std::vector<size_t> positions;
        auto buttons = draw->drawColorContentView.lock()->subviews();
        const auto grey = UIColor::lightGrayColor();
        for (size_t i = 0; i < buttons.size(); ++i) {
            auto colour = buttons[i]->backgroundColor();
            if (colour && colour->isEqual(*grey))
                positions.push_back(i);
        }
        return positions;
    }

    // Points to pixels by the screen's scale; with no screenshot the result is a default RGBA.
    CGImage::RGBA screenPixel(CGFloat x, CGFloat y)
    {
        screen().runUntilIdle();
        auto shot = screen().screenshot();
        const CGFloat scale = UIScreen::mainScreen()->scale();
        return shot ? shot->pixelAt(size_t(x * scale), size_t(y * scale)) : CGImage::RGBA{};
    }

    // Writes the current screen to <name>.png in the test output folder.
    void saveScreenshot(const std::string& name)
    {
        screen().runUntilIdle();
        EXPECT_TRUE(screen().writePNG(std::string(ZYM_TEST_OUTPUT_DIR) + "/" + name + ".png"));
    }

protected:
    void SetUp() override
    {
        // Saved for TearDown, since the main screen is shared by every test.
        m_savedSize = UIScreen::mainScreen()->bounds().size;
        m_savedScale = UIScreen::mainScreen()->scale();
        // The default screen is 375 x 667 points at scale 2.
        startScreen(CGSizeMake(375, 667), 2);
    }
    void TearDown() override
    {
        stopScreen();
        UIScreen::setMainScreenSize(m_savedSize, m_savedScale);
    }

private:
    // Same order as the crop fixture: touches cancelled, anything presented dismissed, then the
    // root, input and screen released, the input before the screen it uses.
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
        m_input.reset();
        m_screen.reset();
    }

    std::optional<HeadlessScreen> m_screen;
    std::optional<HeadlessInput> m_input;
    CGSize m_savedSize;
    CGFloat m_savedScale = 1;
};

// --- Loading ---

TEST_F(DrawScreen, LoadsWithEveryOutletTheFirstColourChosenAndAnEmptyOverlayOnTheFittedPhoto)
{
    // A 4032 x 3024 photo, 4:3.
    auto draw = presentDrawScreen(solidPicture(4032, 3024));
    ASSERT_TRUE(draw);
    // The outlets are weak; each lock gives a strong pointer that stays valid for the rest of the
    // test.
    auto canvas = draw->drawScrollView.lock();
    auto photo = draw->imageView.lock();
    auto slider = draw->lineWidthSlider.lock();
    auto content = draw->drawColorContentView.lock();
    // Every outlet still has its view once the screen has loaded.
    ASSERT_TRUE(canvas && photo && slider && content && draw->drawBottomScrollView.lock() && draw->drawCancelBtn.lock() &&
                draw->drawApplyBtn.lock() && draw->drawTitleView.lock());
    EXPECT_EQ(draw->drawTitleView.lock()->text(), "Draw");
    EXPECT_EQ(root->presentedViewController(), draw);

    // The eraser and the fifteen colours, each tagged with its place and showing its picture.
    const auto buttons = content->subviews();
    // Sixteen buttons: the eraser at position 0, then fifteen colours.
    ASSERT_EQ(buttons.size(), 16u);
    for (size_t i = 0; i < buttons.size(); ++i) {
        auto button = std::dynamic_pointer_cast<UIButton>(buttons[i]);
        ASSERT_TRUE(button) << i;
        // Each button's tag is its position in the bar.
        EXPECT_EQ(button->tag(), NSInteger(i));
        EXPECT_TRUE(button->currentImage()) << i;
    }
    // The bar scrolls over exactly the buttons' width, so the last button can be brought into
    // view.
    EXPECT_EQ(draw->drawBottomScrollView.lock()->contentSize().width, content->frame().size.width);
    // A real zoom range, so pinching can zoom.
    EXPECT_LT(canvas->minimumZoomScale(), canvas->maximumZoomScale());
    // The starting width lies strictly above the minimum and at most at the maximum.
    EXPECT_LT(slider->minimumValue(), slider->value());
    EXPECT_LE(slider->value(), slider->maximumValue());

    EXPECT_FALSE(draw->_isEraserMode);
    ASSERT_TRUE(draw->_drawColor);
    // The first colour, white, is chosen at load, and its button at position 1 is the one
    // highlighted.
    EXPECT_TRUE(draw->_drawColor->isEqual(*UIColor::colorWithRed(1, 1, 1, 1)));
    EXPECT_EQ(highlighted(draw), std::vector<size_t>{1});

    // 375 x 667: the photo is 365 x 273, centred in the canvas; the overlay covers it, empty.
    EXPECT_EQ(photo->frame().size, CGSizeMake(365, 273));
    // Centred: half the spare width on each side, and the same for height below.
    EXPECT_EQ(photo->frame().origin.x, (canvas->bounds().size.width - 365) / 2);
    EXPECT_EQ(photo->frame().origin.y, (canvas->bounds().size.height - 273) / 2);
    // The photo's own pixel size is kept for building the result.
    EXPECT_EQ(draw->_originalImageSize, CGSizeMake(4032, 3024));
    ASSERT_TRUE(draw->_drawingView);
    // The overlay is a child of the photo's view and covers it exactly, so it zooms and scrolls
    // with the photo.
    EXPECT_EQ(draw->_drawingView->superview(), photo);
    EXPECT_EQ(draw->_drawingView->frame(), photo->bounds());
    // No stroke yet, so the overlay has no image.
    EXPECT_FALSE(draw->_drawingView->image());
    // Panning the canvas needs two fingers, which leaves one finger to draw.
    EXPECT_EQ(canvas->panGestureRecognizer()->minimumNumberOfTouches(), 2u);
}

TEST_F(DrawScreen, FittingFollowsTheWholePointArithmetic)
{
    struct Case {
        CGSize image;
        CGSize fitted;
    };
    // The cases fit the photo into 365 x 484 points and keep whole points by cutting off
    // fractions. 4032 x 3024 gives 365 x 273.75, kept as 273; 3024 x 4032 is limited by height,
    // 484 x 3024 / 4032 = 363; 200 x 100 gives 365 x 182.5, kept as 182; 365 x 484 already has the
    // area's ratio.
    const Case cases[] = {
        {CGSizeMake(4032, 3024), CGSizeMake(365, 273)},
        {CGSizeMake(3024, 4032), CGSizeMake(363, 484)},
        {CGSizeMake(200, 100), CGSizeMake(365, 182)}, // scaled up
        {CGSizeMake(365, 484), CGSizeMake(365, 484)}, // equal ratios take the full height
    };
    // One drawing screen, given a new photo per case.
    auto draw = presentDrawScreen(solidPicture(10, 10));
    ASSERT_TRUE(draw);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.image.width)) + "x" + std::to_string(int(c.image.height)));
        // setImageViewWithImage refits the photo view at once, with no settle needed.
        draw->setImageViewWithImage(solidPicture(size_t(c.image.width), size_t(c.image.height)));
        EXPECT_EQ(draw->imageView.lock()->frame().size, c.fitted);
    }
}

// --- Colours and the eraser ---

TEST_F(DrawScreen, TheEraserKeepsTheColourAColourTurnsTheEraserOffAndOneButtonIsHighlighted)
{
    auto draw = presentDrawScreen(solidPicture(400, 300));
    ASSERT_TRUE(draw);
    // The button pressed, whether the eraser is on afterwards, and the colour expected to be
    // current.
    struct Step {
        size_t button;
        bool eraser;
        int32_t colour;
    };
    // The eraser keeps the current colour: white at first, then the 0x04AA02 chosen before it;
    // choosing any colour turns the eraser off.
    const Step steps[] = {
        {0, true, 0xFFFFFF}, {7, false, 0x04AA02}, {0, true, 0x04AA02}, {15, false, 0xFF0080}, {2, false, 0x000000},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.button);
        auto button = colourBarButton(draw, step.button);
        ASSERT_TRUE(button);
        // Sends the button's action without a touch, so only the screen's own handling is tested.
        button->sendActionsForControlEvents(UIControlEventTouchUpInside);
        EXPECT_EQ(draw->_isEraserMode, step.eraser);
        // The colour is checked through UIColorFromRGB on the step's value.
        EXPECT_TRUE(draw->_drawColor->isEqual(*QPPhotoEditorImageUtils::UIColorFromRGB(step.colour)));
        // Only the button just chosen is highlighted; the earlier one loses its highlight.
        EXPECT_EQ(highlighted(draw), std::vector<size_t>{step.button});
    }
    // Fingers work as well.
    tapColourButton(draw, 0);
    // A finger tap on the eraser turns it on as the action did.
    EXPECT_TRUE(draw->_isEraserMode);
    EXPECT_EQ(highlighted(draw), std::vector<size_t>{0});
    // A colour chosen by finger turns the eraser off and moves the highlight.
    tapColourButton(draw, 13);
    EXPECT_FALSE(draw->_isEraserMode);
    EXPECT_EQ(highlighted(draw), std::vector<size_t>{13});
}

// --- Strokes ---

TEST_F(DrawScreen, AFingerDrawsRoundCappedStrokesButATapDrawsNothing)
{
    // 1460 x 1092 fits to 365 x 273 points, four photo pixels to a point.
    auto draw = presentDrawScreen(solidPicture(1460, 1092));
    ASSERT_TRUE(draw);
    // The overlay image is at this scale, so overlay points are multiplied by it to reach its
    // pixels.
    const CGFloat scale = UIScreen::mainScreen()->scale();

    // Neither a tap nor a press without travel draws anything.
    input().tap(onScreen(draw, {180, 130}));
    input().drag({onScreen(draw, {100, 100})}); // a press without travel
    settle();
    EXPECT_FALSE(draw->_drawingView->image());

    colourBarButton(draw, 14)->sendActionsForControlEvents(UIControlEventTouchUpInside); // red
    // A horizontal stroke along y 100 from x 40 to 300, in overlay points.
    drawStroke(draw, {{40, 100}, {300, 100}});
    UIImagePtr strokes = draw->_drawingView->image();
    ASSERT_TRUE(strokes);
    // The overlay is the fitted size at the screen's scale.
    EXPECT_EQ(strokes->size(), CGSizeMake(365, 273));
    // At scale 2 the 365 x 273 overlay is 730 x 546 pixels.
    EXPECT_EQ(strokes->scale(), scale);
    // The middle of the stroke is exactly red.
    EXPECT_TRUE(near(pixelOf(strokes, size_t(150 * scale), size_t(100 * scale)), 255, 0, 0, 0));
    // 20 points below the stroke the overlay stays fully transparent.
    EXPECT_EQ(pixelOf(strokes, size_t(150 * scale), size_t(120 * scale)).a, 0);
    // 10 points wide, the line's end rounded off.
    const size_t thickness = inkedRunInColumn(strokes, size_t(150 * scale), opaqueInk);
    // The default width is 10 points, so about 20 pixels at scale 2, give or take 2 for the edges.
    EXPECT_NEAR(double(thickness), 10 * scale, 2);
    // The point (304, 96) is 4 points past the end and 4 above it, about 5.7 points from the end,
    // beyond the cap's 5-point radius, so it stays clear.
    EXPECT_EQ(pixelOf(strokes, size_t(304 * scale), size_t(96 * scale)).a, 0);
    // The point (303, 100) is 3 points past the end, inside the round cap, so it is inked.
    EXPECT_GT(pixelOf(strokes, size_t(303 * scale), size_t(100 * scale)).a, 127);
}

TEST_F(DrawScreen, EachSegmentGivesTheStrokesSoFarAsIfTheWholeOverlayWereDrawnAgain)
{
    auto draw = presentDrawScreen(solidPicture(1460, 1092));
    ASSERT_TRUE(draw);
    auto slider = draw->lineWidthSlider.lock();
    // The overlay's size in points, which the reference context below is built at.
    const CGSize size = draw->_drawingView->bounds().size;
    // A segment from one overlay point to another, with its width and the button chosen for it.
    struct Segment {
        CGPoint from, to;
        float width;
        size_t button; // 0 the eraser, else a colour
    };
    std::vector<Segment> segments;
    // 40 zig-zag segments between y 40 and 190, 8 points apart along x; widths cycle 2, 11, 20,
    // and the button is 1 for segments 0 to 13, 7 for 14 to 27 and 13 for 28 to 39.
    for (int i = 0; i < 40; ++i) // a zig-zag in three colours and widths
        segments.push_back({{10.0 + 8 * i, 40.0 + (i % 2) * 150}, {18.0 + 8 * i, 40.0 + ((i + 1) % 2) * 150},
                            float(2 + (i % 3) * 9), size_t(1 + (i / 14) * 6)});
    // A segment of zero length, which has to leave a round dot.
    segments.push_back({{120, 120}, {120, 120}, 25, 14});   // a dot
    // Starts 30 points left of the overlay, so part of it is cut off at the edge.
    segments.push_back({{-30, 100}, {60, 260}, 12, 3});     // partly off the overlay
    // Ten eraser segments crossing the overlay from x 0 to 360 between y 110 and 130.
    for (int i = 0; i < 10; ++i)                            // the eraser across all of it
        segments.push_back({{0.0 + 36 * i, 110}, {36.0 + 36 * i, 130}, 18, 0});
    segments.push_back({{200, 20}, {340, 250}, 6, 9});

    // Grown one segment at a time: each round draws the previous reference, then the new segment,
    // into a fresh context.
    UIImagePtr reference;
    // Images taken during the loop, each with a copy of its bytes when taken.
    std::vector<std::pair<UIImagePtr, std::vector<uint8_t>>> kept; // earlier images someone still holds
    for (size_t i = 0; i < segments.size(); ++i) {
        SCOPED_TRACE(i);
        const Segment& g = segments[i];
        // The colour or eraser is chosen and the width set before drawLine, which draws one
        // segment directly, without touches.
        colourBarButton(draw, g.button)->sendActionsForControlEvents(UIControlEventTouchUpInside);
        slider->setValue(g.width);
        draw->drawLine(g.from, g.to);

        // The overlay drawn again whole: a fresh context, the strokes so far, the segment.
        UIGraphicsBeginImageContextWithOptions(size, false, 0);
        // The current image context, begun at the overlay's size just above.
        CGContextRef context = UIGraphicsGetCurrentContext();
        // The reference so far is drawn first, the way the overlay builds on its strokes.
        if (reference)
            reference->drawAtPoint(CGPointZero);
        // The same width, colour and round cap the screen has at that moment; for the eraser the
        // colour does not matter.
        CGContextSetLineWidth(context, g.width);
        CGContextSetStrokeColorWithColor(context, draw->_drawColor->CGColor());
        CGContextSetLineCap(context, kCGLineCapRound);
        // The eraser's segments use the clear blend mode, which makes the stroked pixels
        // transparent.
        if (g.button == 0)
            CGContextSetBlendMode(context, kCGBlendModeClear);
        CGContextMoveToPoint(context, g.from.x, g.from.y);
        CGContextAddLineToPoint(context, g.to.x, g.to.y);
        CGContextStrokePath(context);
        // The reference ends as an image and becomes the base for the next segment.
        reference = UIGraphicsGetImageFromCurrentImageContext();
        UIGraphicsEndImageContext();

        // The overlay's image after this segment.
        UIImagePtr overlay = draw->_drawingView->image();
        ASSERT_TRUE(overlay && reference);
        EXPECT_EQ(overlay->scale(), reference->scale());
        const auto& a = overlay->CGImage()->pixels();
        const auto& b = reference->CGImage()->pixels();
        // Same size and scale, then byte-identical contents.
        ASSERT_EQ(a->byteCount(), b->byteCount());
        ASSERT_EQ(std::memcmp(a->data(), b->data(), a->byteCount()), 0);
        // Every seventh image from segment 3 on is kept with a copy of its bytes, to check later
        // that nothing changed it.
        if (i % 7 == 3)
            kept.push_back({overlay, std::vector<uint8_t>(a->data(), a->data() + a->byteCount())});
    }
    // An overlay image never changes once made, whoever holds it.
    for (const auto& [image, bytes] : kept)
        EXPECT_EQ(std::memcmp(image->CGImage()->data(), bytes.data(), bytes.size()), 0);
}

TEST_F(DrawScreen, AWidthChangeInTheMiddleOfADragActsFromTheNextSegment)
{
    auto draw = presentDrawScreen(solidPicture(1460, 1092));
    ASSERT_TRUE(draw);
    const CGFloat scale = UIScreen::mainScreen()->scale();
    auto slider = draw->lineWidthSlider.lock();
    // The width is 4 points before the finger goes down.
    slider->setValue(4);
    // Moves in 4-point steps along y 150, first to x 150 at width 4, then on to 330 after the
    // width is set to 30.
    input().touchDown(0, onScreen(draw, {30, 150}));
    for (CGFloat x = 34; x <= 150; x += 4)
        input().touchMove(0, onScreen(draw, {x, 150}));
    slider->setValue(30);
    for (CGFloat x = 154; x <= 330; x += 4)
        input().touchMove(0, onScreen(draw, {x, 150}));
    input().touchUp(0, onScreen(draw, {330, 150}));
    settle();

    UIImagePtr strokes = draw->_drawingView->image();
    ASSERT_TRUE(strokes);
    // At x 80 the stroke is 4 points, 8 pixels at scale 2, thick.
    EXPECT_NEAR(double(inkedRunInColumn(strokes, size_t(80 * scale), opaqueInk)), 4 * scale, 2);
    // At x 250 it is 30 points, 60 pixels, thick: the new width took effect for the segments drawn
    // after the change.
    EXPECT_NEAR(double(inkedRunInColumn(strokes, size_t(250 * scale), opaqueInk)), 30 * scale, 2);
}

TEST_F(DrawScreen, TheEraserClearsStrokesToTransparencySoThePhotoShowsInTheResult)
{
    // 1460 x 1092 fits to 365 x 273: four photo pixels to an overlay point.
    auto draw = presentDrawScreen(solidPicture(1460, 1092, 0x808080));
    ASSERT_TRUE(draw);
    const CGFloat scale = UIScreen::mainScreen()->scale();
    // The stroke is red on a grey photo, so erased parts of it show the grey.
    colourBarButton(draw, 14)->sendActionsForControlEvents(UIControlEventTouchUpInside); // red
    drawStroke(draw, {{40, 100}, {300, 100}});
    colourBarButton(draw, 0)->sendActionsForControlEvents(UIControlEventTouchUpInside);

    // Over an empty part the eraser changes nothing.
    UIImagePtr before = draw->_drawingView->image();
    // The eraser runs along y 200, which the 10-point stroke at y 100 never reached.
    drawStroke(draw, {{40, 200}, {300, 200}});
    UIImagePtr after = draw->_drawingView->image();
    ASSERT_TRUE(before && after);
    // The overlay is byte-for-byte the same as before, so erasing where nothing is drawn changes
    // nothing.
    ASSERT_EQ(before->CGImage()->pixels()->byteCount(), after->CGImage()->pixels()->byteCount());
    EXPECT_EQ(std::memcmp(before->CGImage()->data(), after->CGImage()->data(), before->CGImage()->pixels()->byteCount()), 0);

    // Across the stroke it leaves a transparent gap.
    draw->lineWidthSlider.lock()->setValue(30);
    // A 30-point eraser stroke down x 150 crosses the red stroke.
    drawStroke(draw, {{150, 40}, {150, 160}});
    UIImagePtr strokes = draw->_drawingView->image();
    // Where the eraser crossed, the overlay is fully transparent.
    EXPECT_EQ(pixelOf(strokes, size_t(150 * scale), size_t(100 * scale)).a, 0);
    // Away from the eraser, at x 250, the stroke is still red.
    EXPECT_TRUE(near(pixelOf(strokes, size_t(250 * scale), size_t(100 * scale)), 255, 0, 0, 0));

    // The result puts the overlay over the photo at the photo's pixel size, four pixels to an
    // overlay point.
    UIImagePtr result = draw->buildResultImage();
    ASSERT_TRUE(result);
    // At pixel (600, 400), where the stroke was erased, the grey photo shows exactly.
    EXPECT_TRUE(near(pixelOf(result, 150 * 4, 100 * 4), 128, 128, 128, 0));
    EXPECT_TRUE(near(pixelOf(result, 250 * 4, 100 * 4), 255, 0, 0, 0));
    // Where the stroke remains, the result is opaque red.
    EXPECT_EQ(pixelOf(result, 250 * 4, 100 * 4).a, 255);
}

// --- Two fingers ---

TEST_F(DrawScreen, TwoFingersPinchAndPanTheCanvasWithTheOverlayAndNeverDraw)
{
    auto draw = presentDrawScreen(solidPicture(1460, 1092));
    ASSERT_TRUE(draw);
    auto canvas = draw->drawScrollView.lock();
    auto photo = draw->imageView.lock();
    // Near the middle of the 365 x 273 overlay, in screen points.
    const CGPoint centre = onScreen(draw, {182, 136});

    // Two fingers spread from 60 to 180 about the centre.
    input().pinch(centre, 60, 180);
    settle();
    // The zoom grew, and the two fingers drew nothing.
    EXPECT_GT(canvas->zoomScale(), 2);
    EXPECT_FALSE(draw->_drawingView->image());
    // Larger than the canvas, the photo starts at the content's corner; the overlay zooms with it.
    EXPECT_EQ(photo->frame().origin, CGPointZero);
    // Overlay points 100 apart are 100 times the zoom apart on screen, so the overlay is magnified
    // with the photo.
    const CGFloat zoom = canvas->zoomScale();
    const CGPoint a = onScreen(draw, {0, 0}), b = onScreen(draw, {100, 0});
    EXPECT_NEAR(b.x - a.x, 100 * zoom, 0.01);

    // The scroll offset before the two-finger pan, which the pan has to change.
    const CGPoint offset = canvas->contentOffset();
    input().twoFingerPan(centre, {centre.x + 80, centre.y + 60});
    settle();
    EXPECT_NE(canvas->contentOffset(), offset);
    EXPECT_FALSE(draw->_drawingView->image());

    // One finger still draws where the overlay is now under it.
    const CGFloat scale = UIScreen::mainScreen()->scale();
    // The screen centre converted back into overlay points, to draw where the overlay now lies
    // under it.
    const CGPoint visible = draw->_drawingView->convertPointFromView(centre, nullptr);
    // A 20-point stroke through that point, in the first colour, white, at the default width.
    drawStroke(draw, {{visible.x - 10, visible.y}, {visible.x + 10, visible.y}});
    ASSERT_TRUE(draw->_drawingView->image());
    // The stroke lands on the overlay at the point under the screen's centre.
    EXPECT_GT(pixelOf(draw->_drawingView->image(), size_t(visible.x * scale), size_t(visible.y * scale)).a, 127);
    // and the screen shows it there, magnified with the photo.
    EXPECT_TRUE(near(screenPixel(centre.x, centre.y), 255, 255, 255, 4));
    // 12 overlay points above the stroke, 12 times the zoom on screen, lies outside the 5-point
    // half width, so the grey photo shows there.
    EXPECT_TRUE(near(screenPixel(centre.x, centre.y - 12 * zoom), 128, 128, 128, 4));
    // Written for looking at; the check only confirms the file was written.
    EXPECT_TRUE(screen().writePNG(std::string(ZYM_TEST_OUTPUT_DIR) + "/draw_zoomed.png"));

    // Pinched back to the smallest zoom it is centred again.
    input().pinch(input().screenCenterOfView(canvas), 300, 20);
    // After settling, the zoom is exactly the minimum and the photo is centred again, as at load.
    settle();
    EXPECT_EQ(canvas->zoomScale(), canvas->minimumZoomScale());
    EXPECT_NEAR(photo->frame().origin.x, (canvas->bounds().size.width - 365) / 2, 1e-9);
    EXPECT_NEAR(photo->frame().origin.y, (canvas->bounds().size.height - 273) / 2, 1e-9);
}

TEST_F(DrawScreen, OnTheDesktopTheMouseDrawsShiftDragPansAndCtrlWheelZooms)
{
    auto draw = presentDrawScreen(solidPicture(1460, 1092));
    ASSERT_TRUE(draw);
    auto canvas = draw->drawScrollView.lock();
    // A window twice the screen's size: two window pixels to a point.
    SDLInputMapper mapper;
    // The window is twice the screen in each direction, so event coordinates are screen points
    // times 2.
    const CGSize screenSize = UIScreen::mainScreen()->bounds().size;
    const CGSize window = CGSizeMake(screenSize.width * 2, screenSize.height * 2);
    mapper.setViewport(SDLViewport(screenSize, window, window));
    // Events at screen points.
    const auto send = [&](uint32_t type, CGPoint p) {
        // A zeroed event; only the fields for its type are filled in below.
        SDL_Event e{};
        e.type = type;
        // Motion carries the pointer's position in window pixels.
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = int(p.x * 2);
            e.motion.y = int(p.y * 2);
        } else if (type == SDL_MOUSEWHEEL) {
            // One wheel notch in the normal direction, at the pointer's position in window pixels.
            e.wheel.preciseY = 1;
            e.wheel.y = 1;
            e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
            e.wheel.mouseX = int(p.x * 2);
            e.wheel.mouseY = int(p.y * 2);
        } else {
            // Any other type is taken as a left-button press or release at the point.
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = int(p.x * 2);
            e.button.y = int(p.y * 2);
        }
        // Each event goes to the mapper with the current time, then the screen runs one event
        // interval so consecutive events are spaced apart.
        mapper.handleEvent(e, MediaClock::now());
        screen().runForSeconds(HeadlessInput::eventInterval);
    };
    // A mouse drag between two overlay points: a press, 20 evenly spaced moves, then a release.
    const auto drag = [&](CGPoint overlayFrom, CGPoint overlayTo) {
        // Overlay points are converted to screen points before the events are built.
        const CGPoint from = onScreen(draw, overlayFrom), to = onScreen(draw, overlayTo);
        send(SDL_MOUSEBUTTONDOWN, from);
        for (int k = 1; k <= 20; ++k)
            send(SDL_MOUSEMOTION, {from.x + (to.x - from.x) * k / 20, from.y + (to.y - from.y) * k / 20});
        send(SDL_MOUSEBUTTONUP, to);
    };

    // Ctrl + wheel: zoom in around the pointer; nothing is drawn.
    const CGPoint middle = onScreen(draw, {180, 130});
    // SDL's modifier state holds left Ctrl for the eight wheel notches and is cleared right after.
    SDL_SetModState(KMOD_LCTRL);
    for (int step = 0; step < 8; ++step)
        send(SDL_MOUSEWHEEL, middle);
    SDL_SetModState(KMOD_NONE);
    // Waits twice the mapper's pinch pause after the last notch.
    screen().runForSeconds(SDLInputMapper::kPinchPause * 2);
    // Each notch multiplies the zoom by kPinchStep, so eight notches give kPinchStep to the
    // eighth; the expectation assumes the canvas starts at zoom 1.
    EXPECT_NEAR(canvas->zoomScale(), std::pow(SDLInputMapper::kPinchStep, 8), 0.01);
    EXPECT_FALSE(draw->_drawingView->image());

    // Shift + drag: the canvas moves; nothing is drawn.
    const CGPoint offset = canvas->contentOffset();
    // Shift is held only while the button goes down; the moves that follow still pan the canvas.
    SDL_SetModState(KMOD_LSHIFT);
    send(SDL_MOUSEBUTTONDOWN, middle);
    SDL_SetModState(KMOD_NONE);
    // Ten moves of 3 left and 2 up, ending 30 by 20 points from the start, where the button is
    // released.
    for (int k = 1; k <= 10; ++k)
        send(SDL_MOUSEMOTION, {middle.x - 3 * k, middle.y - 2 * k});
    send(SDL_MOUSEBUTTONUP, {middle.x - 30, middle.y - 20});
    // The canvas scrolled and the overlay still has no image.
    EXPECT_NE(canvas->contentOffset(), offset);
    EXPECT_FALSE(draw->_drawingView->image());

    // The mouse draws.
    drag({160, 120}, {200, 120});
    // A plain mouse drag draws, even after the canvas was zoomed and scrolled.
    ASSERT_TRUE(draw->_drawingView->image());
    const CGFloat scale = UIScreen::mainScreen()->scale();
    // The point (185, 120) lies on the stroke from x 160 to 200.
    EXPECT_GT(pixelOf(draw->_drawingView->image(), size_t(185 * scale), size_t(120 * scale)).a, 127);
    // Releases anything the mapper still holds before teardown.
    mapper.cancelAll(MediaClock::now());
}

// --- The result ---

TEST_F(DrawScreen, TheResultHasThePhotosPixelsWithTheOverlayStretchedOverIt)
{
    auto draw = presentDrawScreen(solidPicture(4032, 3024, 0xFFFFFF));
    ASSERT_TRUE(draw);
    // Black ink on a white photo, so inked result pixels have red below 128.
    colourBarButton(draw, 2)->sendActionsForControlEvents(UIControlEventTouchUpInside); // black
    // The width the screen starts with is 10 points.
    ASSERT_EQ(draw->lineWidthSlider.lock()->value(), 10);
    // A stroke along y 136 from x 40 to 320, in overlay points.
    drawStroke(draw, {{40, 136}, {320, 136}});
    UIImagePtr result = draw->buildResultImage();
    ASSERT_TRUE(result);
    // The result is at the photo's pixel size and scale 1, not the overlay's size.
    EXPECT_EQ(result->scale(), 1);
    EXPECT_EQ(result->CGImage()->width(), 4032u);
    EXPECT_EQ(result->CGImage()->height(), 3024u);
    // 10 points on an overlay 365 points wide over 4032 pixels: about 110 pixels.
    const size_t thickness =
        inkedRunInColumn(result, 180 * 4032 / 365, [](const CGImage::RGBA& p) { return p.r < 128; });
    // The column checked is 180 x 4032 / 365 = 1988 in whole numbers; 10 points at 4032 / 365
    // pixels a point is about 110.5 pixels.
    EXPECT_NEAR(double(thickness), 110, 4);
}

TEST_F(DrawScreen, WithNothingDrawnTheResultIsThePhotoAtItsOwnSizeAndScale)
{
    // The pixel pattern differs along each row and each column, so the byte comparison below
    // notices a shift.
    auto pixels = makePicture(600, 400, [](size_t x, size_t y) { return uint32_t(x % 256) << 16 | uint32_t(y % 256); });
    // The same 600 x 400 pixels at scale 2 make a photo of 300 x 200 points.
    UIImagePtr photo = UIImage::imageWithCGImage(pixels->CGImage(), 2, UIImageOrientationUp);
    auto draw = presentDrawScreen(photo);
    ASSERT_TRUE(draw);
    UIImagePtr result = draw->buildResultImage();
    ASSERT_TRUE(result);
    // The result is a new image, not the photo itself.
    EXPECT_NE(result, photo);
    // With nothing drawn the result keeps the photo's scale and point size, with byte-identical
    // pixels.
    EXPECT_EQ(result->scale(), 2);
    EXPECT_EQ(result->size(), CGSizeMake(300, 200));
    ASSERT_EQ(result->CGImage()->pixels()->byteCount(), photo->CGImage()->pixels()->byteCount());
    EXPECT_EQ(std::memcmp(result->CGImage()->data(), photo->CGImage()->data(), photo->CGImage()->pixels()->byteCount()), 0);
}

// --- Apply and cancel ---

TEST_F(DrawScreen, ApplyAndCancelReachOnlyADelegateThatRespondsAndNeverCloseTheScreen)
{
    // Whether the delegate responds, whether Apply or Cancel is tapped, and the calls expected.
    struct Case {
        const char* name;
        bool responds;
        bool apply;
        std::vector<std::string> expected;
    };
    // A delegate that declines the selectors gets no call at all.
    const Case cases[] = {
        {"apply", true, true, {"finished"}},
        {"cancel", true, false, {"canceled"}},
        {"apply, declined", false, true, {}},
        {"cancel, declined", false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh receiver is made before each screen, since presentDrawScreen hands it
        // `receiver`.
        receiver = std::make_shared<RecordingDrawDelegate>();
        receiver->responds = c.responds;
        auto draw = presentDrawScreen(solidPicture(300, 200));
        ASSERT_TRUE(draw);
        // A finger tap on the centre of the Apply or Cancel button.
        input().tap(HeadlessInput::screenCenterOfView(c.apply ? draw->drawApplyBtn.lock() : draw->drawCancelBtn.lock()));
        settle();
        // Exactly the expected calls, in order.
        EXPECT_EQ(receiver->calls, c.expected);
        if (c.apply && c.responds) {
            ASSERT_TRUE(receiver->image);
            // A 300 x 200 photo at scale 1 gives a 300 x 200 point result.
            EXPECT_EQ(receiver->image->size(), CGSizeMake(300, 200));
        }
        // Neither button closes the drawing screen: it is still presented in every case.
        EXPECT_EQ(root->presentedViewController(), draw);
        // Dismissed here so the next case presents from a clear root.
        root->dismissViewControllerAnimated(false);
        settle();
    }
}

// --- In the editor ---

class DrawInEditor : public DrawScreen {
public:
    std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();

    std::shared_ptr<QPPhotoEditorViewController> presentEditor(const UIImagePtr& photo)
    {
        // No dictionary is passed, so the editor has none of its own.
        auto editor = QPPhotoEditorViewController::initWithImage(photo, std::nullopt);
        EXPECT_TRUE(editor);
        if (!editor)
            return nullptr;
        // The host receives the editor's finished image.
        editor->setDelegate(host);
        root->presentViewController(editor, true);
        settle();
        return editor;
    }

    std::shared_ptr<QPDrawViewController> openDrawing(const std::shared_ptr<QPPhotoEditorViewController>& editor)
    {
        // The bottom bar's view tagged 2 * TOOL_DRAW is taken as the draw button; anything else
        // there gives null.
        auto button = std::dynamic_pointer_cast<UIButton>(editor->qpBottomContentView.lock()->viewWithTag(2 * TOOL_DRAW));
        EXPECT_TRUE(button);
        if (!button)
            return nullptr;
        // The draw button lies beyond the bar's visible part: scroll it into view, as a user would.
        auto bar = editor->qpBottomScrollView.lock();
        // The bar is scrolled so the button's left edge sits 100 points from the bar's left before
        // the finger taps it.
        bar->setContentOffset(CGPointMake(button->frame().origin.x - 100, 0));
        input().tap(HeadlessInput::screenCenterOfView(button));
        settle();
        // The drawing screen is whatever the editor presented; anything else gives null.
        return std::dynamic_pointer_cast<QPDrawViewController>(editor->presentedViewController());
    }
};

TEST_F(DrawInEditor, CancelChangesNothingAndApplyReplacesBothPicturesEvenWithNothingDrawn)
{
    auto editor = presentEditor(solidPicture(2400, 1800));
    ASSERT_TRUE(editor);
    // The tool type is set before the drawing screen opens, to check that neither cancel nor apply
    // changes it.
    editor->toolType = TOOL_WARMTH;
    // The editor's images before any drawing, to tell afterwards whether they were replaced.
    const UIImagePtr hd = editor->hdBitmap, preview = editor->preview;

    auto draw = openDrawing(editor);
    ASSERT_TRUE(draw);
    // The editor is the drawing screen's delegate, and it hands over its full-resolution image
    // itself, not a copy.
    EXPECT_EQ(draw->delegate().get(), editor.get());
    EXPECT_EQ(draw->_originalImage, hd);
    EXPECT_EQ(editor->toolType, TOOL_WARMTH);
    EXPECT_FALSE(editor->shouldRestoreMainBottomScrollView);
    // Cancel closes the drawing screen and leaves both of the editor's images as they were.
    input().tap(HeadlessInput::screenCenterOfView(draw->drawCancelBtn.lock()));
    settle();
    EXPECT_FALSE(editor->presentedViewController());
    EXPECT_EQ(editor->hdBitmap, hd);
    EXPECT_EQ(editor->preview, preview);

    draw = openDrawing(editor);
    ASSERT_TRUE(draw);
    // Apply with nothing drawn still closes the screen and replaces both images.
    input().tap(HeadlessInput::screenCenterOfView(draw->drawApplyBtn.lock()));
    settle();
    EXPECT_FALSE(editor->presentedViewController());
    ASSERT_TRUE(editor->hdBitmap && editor->preview);
    EXPECT_NE(editor->hdBitmap, hd);
    EXPECT_NE(editor->preview, preview);
    // The full-resolution image keeps the photo's size, and the preview keeps its own size.
    EXPECT_EQ(editor->hdBitmap->size(), CGSizeMake(2400, 1800));
    EXPECT_EQ(editor->preview->size(), preview->size());
    // The editor's image view shows the new preview.
    EXPECT_EQ(editor->qpPhotoEditorImageView.lock()->image(), editor->preview);
    EXPECT_EQ(editor->toolType, TOOL_WARMTH);
}

TEST_F(DrawInEditor, AStrokeDrawnAndPartlyErasedReachesTheHostAtFullResolution)
{
    // A 390 x 844 screen at scale 3 instead of the default.
    startScreen(CGSizeMake(390, 844), 3);
    // A 12-megapixel photo, left half green and right half blue.
    auto editor = presentEditor(makePicture(4032, 3024, [](size_t x, size_t) { return x < 2016 ? 0x00A000u : 0x0000C0u; }));
    ASSERT_TRUE(editor);
    auto draw = openDrawing(editor);
    ASSERT_TRUE(draw);
    // 390 x 844: the photo fits to 380 x 285 points.
    ASSERT_EQ(draw->imageView.lock()->frame().size, CGSizeMake(380, 285));

    // Red is chosen by finger, the bar scrolled first to show its button.
    tapColourButton(draw, 14); // red
    // A red stroke along y 140 across both halves.
    drawStroke(draw, {{40, 140}, {340, 140}});
    // The eraser, 30 points wide, goes down x 190 across the stroke.
    tapColourButton(draw, 0);
    draw->lineWidthSlider.lock()->setValue(30);
    drawStroke(draw, {{190, 90}, {190, 190}});
    // Apply hands the drawing to the editor and closes the drawing screen.
    input().tap(HeadlessInput::screenCenterOfView(draw->drawApplyBtn.lock()));
    settle();
    ASSERT_FALSE(editor->presentedViewController());
    // A tap on the top bar's view tagged 20; the checks below expect it to give the host the
    // finished picture.
    input().tap(HeadlessInput::screenCenterOfView(editor->qpTopStackView.lock()->viewWithTag(20)));
    settle();

    // The picture the host received.
    UIImagePtr result = host->image;
    ASSERT_TRUE(result);
    ASSERT_EQ(result->CGImage()->width(), 4032u);
    ASSERT_EQ(result->CGImage()->height(), 3024u);
    // Overlay points to photo pixels: 4032 / 380 and 3024 / 285 are both about 10.6 pixels a
    // point. The erased point (190, 140) maps to (2016, 1485), the first column of the blue half.
    const auto photoPoint = [](CGFloat x, CGFloat y) {
        return std::pair<size_t, size_t>{size_t(x * 4032 / 380), size_t(y * 3024 / 285)};
    };
    const auto at = [&](CGFloat x, CGFloat y) {
        const auto [px, py] = photoPoint(x, y);
        return pixelOf(result, px, py);
    };
    EXPECT_TRUE(near(at(100, 140), 255, 0, 0, 2));   // the stroke on the green half
    EXPECT_TRUE(near(at(300, 140), 255, 0, 0, 2));   // and on the blue half
    EXPECT_TRUE(near(at(190, 140), 0, 0, 192, 2));   // erased: the photo shows
    EXPECT_TRUE(near(at(100, 200), 0, 160, 0, 2));   // untouched photo
}

TEST_F(DrawInEditor, ASecondEditorWithoutAThemeAndItsDrawingScreenShowTheFirstHostsTheme)
{
    // The theme outlives every editor: start and end with the defaults.
    struct Reset {
        // The theme manager is shared and outlives editors, so it is set to its default both
        // before the test and after it, even when an ASSERT ends the test early.
        Reset() { *QPPhotoEditorThemeManager::sharedThemeManager() = QPPhotoEditorThemeManager(); }
        ~Reset() { *QPPhotoEditorThemeManager::sharedThemeManager() = QPPhotoEditorThemeManager(); }
    } reset;
    // A 375 x 667 screen at scale 1.
    startScreen(CGSizeMake(375, 667), 1);
    const UIColorPtr background = QPPhotoEditorImageUtils::UIColorFromRGB(0x1E2A44);
    const UIColorPtr header = QPPhotoEditorImageUtils::UIColorFromRGB(0x7A1F3D);
    const UIColorPtr text = QPPhotoEditorImageUtils::UIColorFromRGB(0xFFD166);
    // A cancel icon of 10-pixel squares in two of the theme's colours.
    const UIImagePtr cancelIcon = makePicture(60, 60, [](size_t x, size_t y) { return (x / 10 + y / 10) % 2 ? 0xFFD166u : 0x7A1F3Du; });
    // A solid draw icon, compared below by pointer.
    const UIImagePtr drawIcon = solidPicture(40, 40, 0x00FFAA);

    auto first = QPPhotoEditorViewController::initWithImage(solidPicture(300, 200), std::nullopt);
    ASSERT_TRUE(first);
    // The first host's theme: background, header and text colours and the cancel and draw icons.
    first->setQpDataBundle(std::make_shared<const NSDictionary>(NSDictionary{
        {QP_BACKGROUND_COLOR, background}, {QP_HEADER_COLOR, header}, {QP_TEXT_COLOR, text},
        {QP_ICON_CANCEL, cancelIcon}, {QP_ICON_DRAW, drawIcon}}));
    // Presented and dismissed without animation; the theme it was given stays in the shared
    // manager.
    root->presentViewController(first, false);
    settle();
    root->dismissViewControllerAnimated(false);
    settle();

    // The second host passes no dictionary.
    auto editor = presentEditor(makePicture(1600, 1200, [](size_t x, size_t y) {
        // A gentle gradient across and down the photo.
        return uint32_t(60 + x * 150 / 1600) << 16 | uint32_t(90 + y * 120 / 1200) << 8 | 0xB0u;
    }));
    ASSERT_TRUE(editor);
    auto drawButton = std::dynamic_pointer_cast<UIButton>(editor->qpBottomContentView.lock()->viewWithTag(2 * TOOL_DRAW));
    ASSERT_TRUE(drawButton);
    // The second editor shows the first host's draw icon, the same image.
    EXPECT_EQ(drawButton->imageForState(UIControlStateNormal), drawIcon);
    // The editor's title is in the first host's text colour.
    EXPECT_TRUE(editor->qpTopTitleView.lock()->textColor()->isEqual(*text));

    auto draw = openDrawing(editor);
    ASSERT_TRUE(draw);
    // The drawing screen's canvas has the first host's background colour.
    EXPECT_TRUE(draw->drawScrollView.lock()->backgroundColor()->isEqual(*background));
    // Every view beside the title has the header colour.
    for (const UIViewPtr& view : draw->drawTitleView.lock()->superview()->subviews())
        EXPECT_TRUE(view->backgroundColor() && view->backgroundColor()->isEqual(*header));
    EXPECT_TRUE(draw->lineWidthSlider.lock()->backgroundColor()->isEqual(*header));
    EXPECT_TRUE(draw->drawBottomScrollView.lock()->backgroundColor()->isEqual(*header));
    EXPECT_TRUE(draw->drawTitleView.lock()->textColor()->isEqual(*text));
    EXPECT_EQ(draw->drawCancelBtn.lock()->imageForState(UIControlStateNormal), cancelIcon);
    // The theme has no apply icon, so the apply button keeps the layout's own image.
    EXPECT_NE(draw->drawApplyBtn.lock()->imageForState(UIControlStateNormal), nullptr); // the layout's stays

    tapColourButton(draw, 9); // yellow
    // A stroke through three points in yellow.
    drawStroke(draw, {{60, 80}, {180, 200}, {300, 90}});
    // Pending drawing runs before the screen is compared.
    screen().runUntilIdle();
    const std::string name = "draw_themed";
    // The reference screenshot kept with the test fixtures.
    const std::string reference = std::string(ZYM_FIXTURES_DIR) + "/reference/" + name + ".png";
    // With ZYM_UPDATE_REFERENCES set to 1 the test writes the current screen as the new reference
    // and is skipped instead of compared.
    if (const char* update = std::getenv("ZYM_UPDATE_REFERENCES"); update && std::string(update) == "1") {
        ASSERT_TRUE(screen().writePNG(reference));
        GTEST_SKIP() << "wrote " << reference;
    }
    // The screen is compared with the reference, allowing a difference of 8; the last argument
    // names the image the comparison writes its differences to.
    const auto result = HeadlessImageFile::compare(screen().screenshot(), HeadlessImageFile::readPNG(reference), 8,
                                                   std::string(ZYM_TEST_OUTPUT_DIR) + "/" + name + "_err.png");
    // The comparison's message tells what did not match.
    EXPECT_TRUE(result.matches) << result.message;
}

// --- The look ---

TEST_F(DrawScreen, LooksFinishedOnATallAndASmallPhone)
{
    // A screenshot name, a phone size and a scale.
    struct Case {
        const char* file;
        CGSize size;
        CGFloat scale;
    };
    // A tall phone at scale 3 and a small one at scale 2.
    const Case cases[] = {
        {"draw_390x844", CGSizeMake(390, 844), 3},
        {"draw_375x667", CGSizeMake(375, 667), 2},
    };
    // A sun of radius 120 about (1440, 450), a hill below a sine curve, sky above.
    UIImagePtr photo = makePicture(2000, 1500, [](size_t x, size_t y) -> uint32_t {
        if (std::hypot(x - 1440.0, y - 450.0) < 120)
            return 0xFFD75A;
        if (y > 900 + 100 * std::sin(x / 300.0))
            return 0x2E7D32;
        return 0x5A9BE0;
    });
    // Each case rebuilds the screen at its own size and scale.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        startScreen(c.size, c.scale);
        // The same photo is shown on each phone.
        auto draw = presentDrawScreen(photo);
        ASSERT_TRUE(draw);
        // A four-point stroke in the first colour at the default width.
        drawStroke(draw, {{40, 60}, {120, 90}, {200, 70}, {300, 140}});
        // Written for looking at; only the write is checked.
        saveScreenshot(c.file);
    }
}

} // namespace
