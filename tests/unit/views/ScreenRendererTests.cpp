/*
 * Tests the renderer behind a window. It repaints only the screen areas whose content changed
 * since the last frame, paints nothing while idle, and reuses what a view drew until that view
 * asks to draw again. Each fixture test builds a white 100 x 100 point key window and then changes
 * views. It calls renderFrame, whose result tells whether anything was painted. It then checks
 * pixels in the renderer's snapshot and how many pixels the last frame painted. The last test
 * drives a ScreenRenderer directly to check surface sizes and degenerate sizes.
 */
#include "uikit/CALayer.h"
#include "uikit/ScreenRenderer.h"
#include "uikit/UIGraphics.h"
#include "uikit/UIScreen.h"
#include "uikit/UIWindow.h"

#include <gtest/gtest.h>

namespace {

using RGBA = CGImage::RGBA;

// Counts every drawRect call and fills the asked-for rect green, so a test can tell drawn content
// apart from reused content.
class Counter : public UIView {
public:
    int draws = 0;

protected:
    void drawRect(CGRect rect) override
    {
        ++draws;
        CGContextRef ctx = UIGraphicsGetCurrentContext();
        CGContextSetRGBFillColor(ctx, 0, 1, 0, 1);
        CGContextFillRect(ctx, rect);
    }
};

// A 100 x 100 point window (at the screen's scale) with a white background.
class ScreenRendererTest : public testing::Test {
protected:
    void SetUp() override
    {
        window = UIView::make<UIWindow>(CGRectMake(0, 0, 100, 100));
        window->setBackgroundColor(UIColor::whiteColor());
        window->makeKeyAndVisible();
        scale = UIScreen::mainScreen()->scale();
    }

    // Points become pixels by multiplying by the scale and truncating, so at scale 2 the point
    // (15, 15) reads pixel (30, 30); each call takes a fresh snapshot.
    RGBA at(CGFloat x, CGFloat y) { return window->renderer().snapshot()->pixelAt(size_t(x * scale), size_t(y * scale)); }
    uint64_t frames() { return window->renderer().framesRendered(); }
    // The pixel count of a whole-screen paint, e.g. 200 * 200 = 40000 at scale 2.
    uint64_t fullScreen() { return uint64_t(100 * scale) * uint64_t(100 * scale); }

    std::shared_ptr<UIWindow> window;
    // Stays 1 only until SetUp reads the main screen's scale.
    CGFloat scale = 1;
};

constexpr RGBA kWhite{255, 255, 255, 255};
constexpr RGBA kRed{255, 0, 0, 255};
constexpr RGBA kGreen{0, 255, 0, 255};

TEST_F(ScreenRendererTest, PaintsOnlyWhatChangedAndNothingWhileIdle)
{
    auto label = UIView::make(CGRectMake(10, 10, 20, 10));
    label->setBackgroundColor(UIColor::redColor());
    window->addSubview(label);
    auto other = UIView::make(CGRectMake(50, 50, 40, 40));
    other->setBackgroundColor(UIColor::blueColor());
    window->addSubview(other);

    // The first frame has nothing to reuse, so it paints every pixel.
    EXPECT_TRUE(window->renderFrame());
    EXPECT_EQ(window->renderer().lastFramePixels(), fullScreen());
    EXPECT_EQ(at(15, 15), kRed);
    const uint64_t afterFirst = frames();

    // Nothing changed: no frame, no pixel touched.
    EXPECT_FALSE(window->needsFrame());
    EXPECT_FALSE(window->renderFrame());
    // Neither a tag nor a colour equal to the current one changes what is shown, so neither may
    // cause a frame.
    label->setTag(3);
    label->setBackgroundColor(UIColor::redColor()); // the same colour again
    EXPECT_FALSE(window->renderFrame());
    EXPECT_EQ(frames(), afterFirst);

    // One small view changes: only its box is painted again.
    label->setBackgroundColor(UIColor::greenColor());
    EXPECT_TRUE(window->needsFrame());
    EXPECT_TRUE(window->renderFrame());
    EXPECT_EQ(frames(), afterFirst + 1);
    // The label's box in pixels, with two pixels of slack per side length; at scale 2 that is 42 *
    // 22 = 924, far below a full screen.
    EXPECT_LE(window->renderer().lastFramePixels(), uint64_t(20 * scale + 2) * uint64_t(10 * scale + 2));
    EXPECT_EQ(at(15, 15), kGreen);
    // The blue view lies outside the repainted area, so it must survive from the earlier frame.
    EXPECT_EQ(at(60, 60), (RGBA{0, 0, 255, 255}));
}

TEST_F(ScreenRendererTest, MovedHiddenAndRemovedViewsLeaveNothingBehind)
{
    auto box = UIView::make(CGRectMake(10, 10, 10, 10));
    box->setBackgroundColor(UIColor::redColor());
    window->addSubview(box);
    window->renderFrame();

    // The box now covers 70...80 in both directions, away from its old 10...20.
    box->setCenter(CGPointMake(75, 75));
    EXPECT_TRUE(window->renderFrame());
    EXPECT_EQ(at(15, 15), kWhite);
    EXPECT_EQ(at(75, 75), kRed);
    // Old and new place, nothing more.
    EXPECT_LE(window->renderer().lastFramePixels(), 2 * uint64_t(10 * scale + 2) * uint64_t(10 * scale + 2));

    box->setHidden(true);
    EXPECT_TRUE(window->renderFrame());
    EXPECT_EQ(at(75, 75), kWhite);
    box->setHidden(false);
    window->renderFrame();
    EXPECT_EQ(at(75, 75), kRed);

    // A removed subtree is painted away, even when only a child of it showed.
    auto holder = UIView::make(CGRectMake(0, 0, 1, 1));
    // The box leaves the window before joining holder; holder does not clip, so its 1 x 1 size
    // still leaves the box visible at 70...80.
    box->removeFromSuperview();
    holder->addSubview(box);
    window->addSubview(holder);
    window->renderFrame();
    EXPECT_EQ(at(75, 75), kRed);
    // Only the child showed, so the renderer must repaint the child's area and not just holder's 1
    // x 1 box.
    holder->removeFromSuperview();
    EXPECT_TRUE(window->renderFrame());
    EXPECT_EQ(at(75, 75), kWhite);

    // A change in a tree that is not on screen asks for nothing.
    box->setBackgroundColor(UIColor::greenColor());
    // The box's tree has left the window, so its change must not ask for a frame.
    EXPECT_FALSE(window->renderFrame());
}

TEST_F(ScreenRendererTest, ContentIsDrawnOnceUntilItIsAskedFor)
{
    // Covers 10...40, so (20, 20) shows its green content.
    auto counter = UIView::make<Counter>(CGRectMake(10, 10, 30, 30));
    window->addSubview(counter);
    window->renderFrame();
    const int first = counter->draws;
    // At least one draw; the later checks count from whatever the first frame did.
    EXPECT_GE(first, 1);
    EXPECT_EQ(at(20, 20), kGreen);

    // Moving, turning or fading the view reuses what it drew.
    counter->setCenter(CGPointMake(60, 60));
    counter->setTransform(CGAffineTransformMakeRotation(0.2));
    counter->setAlpha(0.9);
    window->renderFrame();
    EXPECT_EQ(counter->draws, first);

    counter->setNeedsDisplay();
    window->renderFrame();
    EXPECT_EQ(counter->draws, first + 1);
    // A new size draws again, at the new size.
    counter->setTransform(CGAffineTransformIdentity);
    counter->setAlpha(1);
    // The centre stays at (60, 60), so the 40 x 40 view covers 40...80; (42, 42) is green only if
    // content was drawn at the new size.
    counter->setBounds(CGRectMake(0, 0, 40, 40));
    window->renderFrame();
    EXPECT_EQ(counter->draws, first + 2);
    EXPECT_EQ(at(42, 42), kGreen);
}

// Draws only once switched on; until then it leaves drawing to the base class.
class Switchable : public UIView {
public:
    bool on = false;

protected:
    void drawRect(CGRect rect) override
    {
        if (!on) {
            // In this test the base drawing leaves the area white, and a later setNeedsDisplay
            // must still lead to a draw.
            UIView::drawRect(rect);
            return;
        }
        CGContextSetRGBFillColor(UIGraphicsGetCurrentContext(), 0, 1, 0, 1);
        CGContextFillRect(UIGraphicsGetCurrentContext(), rect);
    }
};

TEST_F(ScreenRendererTest, AViewThatDrewNothingIsAskedAgain)
{
    auto view = UIView::make<Switchable>(CGRectMake(10, 10, 20, 20));
    window->addSubview(view);
    window->renderFrame();
    EXPECT_EQ(at(20, 20), kWhite);
    view->on = true;
    view->setNeedsDisplay();
    window->renderFrame();
    EXPECT_EQ(at(20, 20), kGreen);
}

TEST_F(ScreenRendererTest, ClippedChildrenStayInsideTheirParent)
{
    auto clip = UIView::make(CGRectMake(20, 20, 20, 20));
    clip->setClipsToBounds(true);
    auto child = UIView::make(CGRectMake(0, 0, 10, 10));
    child->setBackgroundColor(UIColor::redColor());
    clip->addSubview(child);
    window->addSubview(clip);
    window->renderFrame();
    EXPECT_EQ(at(25, 25), kRed);

    // In clip's coordinates the child now spans 15...25; clip starts at 20 on screen, so the child
    // spans 35...45, and clip ends at 40.
    child->setCenter(CGPointMake(20, 5)); // half outside the parent: 35...45 on screen
    window->renderFrame();
    EXPECT_EQ(at(25, 25), kWhite);
    EXPECT_EQ(at(38, 25), kRed);
    EXPECT_EQ(at(42, 25), kWhite); // the half outside is cut off
    // Scrolling the parent's bounds moves the child with it: now at 15...25.
    clip->setBounds(CGRectMake(20, 0, 20, 20));
    window->renderFrame();
    EXPECT_EQ(at(18, 25), kWhite);
    EXPECT_EQ(at(22, 25), kRed);
    EXPECT_EQ(at(38, 25), kWhite);
}

TEST_F(ScreenRendererTest, ExtremeTransformsDoNotSpoilTheFrame)
{
    // Scales of 1e150, 1e-150 and 1e12 give frames of absurd size, which the renderer must get
    // past; this loop variable is not the fixture's scale, which at() uses.
    for (CGFloat scale : {1e150, 1e-150, 1e12}) {
        auto extreme = UIView::make(CGRectMake(0, 0, 50, 50));
        extreme->setBackgroundColor(UIColor::blueColor());
        extreme->setTransform(CGAffineTransformMakeScale(scale, scale));
        window->addSubview(extreme);
    }
    auto normal = UIView::make(CGRectMake(60, 60, 10, 10));
    normal->setBackgroundColor(UIColor::redColor());
    window->addSubview(normal);
    // A NaN rect is invalidated as well, and the frame must still paint the normal view correctly.
    window->renderer().invalidateRect(CGRectMake(NAN, 0, 1, 1));
    EXPECT_TRUE(window->renderFrame());
    EXPECT_EQ(at(65, 65), kRed);
}

TEST(ScreenRenderer, SurfaceSizeAndBadSizes)
{
    // 10 x 5 points at scale 3 give a 30 x 15 pixel surface.
    ScreenRenderer renderer(CGSizeMake(10, 5), 3);
    EXPECT_EQ(renderer.pixelWidth(), 30u);
    EXPECT_EQ(renderer.pixelHeight(), 15u);
    auto view = UIView::make(CGRectMake(0, 0, 10, 5));
    EXPECT_TRUE(renderer.renderFrame(*view)); // the first frame paints the screen
    EXPECT_FALSE(renderer.renderFrame(*view));
    renderer.invalidateRect(CGRectMake(1, 1, 1, 1));
    EXPECT_TRUE(renderer.renderFrame(*view));
    // The 1 x 1 point rect is 3 x 3 = 9 pixels at scale 3.
    EXPECT_EQ(renderer.lastFramePixels(), 9u);
    auto shot = renderer.snapshot();
    ASSERT_TRUE(shot);
    // The view has no background, so the pixel shows the black beneath everything.
    EXPECT_EQ(shot->pixelAt(0, 0), (RGBA{0, 0, 0, 255})); // black behind everything

    // A negative width, a NaN height and a zero scale still give a 1 x 1 pixel surface.
    ScreenRenderer degenerate(CGSizeMake(-4, NAN), 0);
    EXPECT_EQ(degenerate.pixelWidth(), 1u);
    EXPECT_EQ(degenerate.pixelHeight(), 1u);
    ScreenRenderer huge(CGSizeMake(1e9, 1), 1);
    // A width of a billion points is capped to at most 16384 pixels.
    EXPECT_LE(huge.pixelWidth(), 16384u);
}

} // namespace
