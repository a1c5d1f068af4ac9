/*
 * Renders a view's layer into a fresh image context and checks single pixels. It covers
 * backgrounds, corner radius, borders, alpha, hidden views, clipping, subview transforms, group
 * opacity, drawRect content and rendering with no context or no view. Each test builds a small
 * tree of coloured views, renders the root once, and compares channels with a small tolerance,
 * because blended edges round differently.
 */
#include "uikit/CALayer.h"
#include "uikit/UIGraphics.h"
#include "uikit/UIView.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using RGBA = CGImage::RGBA;

constexpr RGBA kWhite{255, 255, 255, 255};
constexpr RGBA kRed{255, 0, 0, 255};
constexpr RGBA kBlue{0, 0, 255, 255};
constexpr RGBA kGreen{0, 255, 0, 255};
constexpr RGBA kClear{0, 0, 0, 0};

// Makes a view with the given frame and background colour, the basis of most trees here.
UIViewPtr coloured(CGRect frame, const UIColorPtr& color)
{
    auto v = UIView::make(frame);
    v->setBackgroundColor(color);
    return v;
}

// Renders the view's layer into a fresh image context and returns the pixels.
CGImageRef render(const UIViewPtr& view, CGFloat scale = 1)
{
    // The context matches the view's bounds size at the given scale; it is not opaque, so pixels
    // left undrawn stay fully transparent.
    UIGraphicsBeginImageContextWithOptions(view->bounds().size, false, scale);
    view->layer()->renderInContext(UIGraphicsGetCurrentContext());
    UIImagePtr image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    // Null when no image came back, which expectPixel rejects.
    return image ? image->CGImage() : nullptr;
}

// Each channel may differ by the tolerance, 2 by default.
void expectPixel(const CGImageRef& image, size_t x, size_t y, RGBA expected, int tolerance = 2)
{
    ASSERT_TRUE(image);
    const RGBA p = image->pixelAt(x, y);
    SCOPED_TRACE(testing::Message() << "pixel (" << x << ", " << y << ") is " << int(p.r) << "," << int(p.g) << ","
                                    << int(p.b) << "," << int(p.a));
    EXPECT_NEAR(p.r, expected.r, tolerance);
    EXPECT_NEAR(p.g, expected.g, tolerance);
    EXPECT_NEAR(p.b, expected.b, tolerance);
    EXPECT_NEAR(p.a, expected.a, tolerance);
}

TEST(ViewRendering, BackgroundCornersBorderAlphaAndHidden)
{
    auto root = coloured(CGRectMake(0, 0, 40, 40), UIColor::whiteColor());
    auto round = coloured(CGRectMake(0, 0, 20, 20), UIColor::redColor());
    // A radius of half the 20-point side makes the red view a circle, so its corner pixel (1, 1)
    // stays white.
    round->layer()->setCornerRadius(10);
    auto bordered = coloured(CGRectMake(20, 0, 20, 20), UIColor::blueColor());
    // The 3-point border is drawn inside the bounds, so pixel 21, one point in, is green.
    bordered->layer()->setBorderWidth(3);
    bordered->layer()->setBorderColor(UIColor::greenColor());
    auto faded = coloured(CGRectMake(0, 20, 20, 20), UIColor::blackColor());
    faded->setAlpha(0.5);
    auto hidden = coloured(CGRectMake(20, 20, 20, 20), UIColor::redColor());
    hidden->setHidden(true);
    for (const auto& v : {round, bordered, faded, hidden})
        root->addSubview(v);

    const CGImageRef image = render(root);
    expectPixel(image, 1, 1, kWhite);   // outside the rounded corner
    expectPixel(image, 10, 10, kRed);   // inside it
    expectPixel(image, 21, 10, kGreen); // the border lies inside the bounds...
    expectPixel(image, 30, 10, kBlue);  // ...around the background
    // Black at 0.5 alpha over white gives about 127.5 per colour channel.
    expectPixel(image, 10, 30, RGBA{128, 128, 128, 255}, 3);
    expectPixel(image, 30, 30, kWhite);
}

TEST(ViewRendering, ClippingToRectangularAndRoundedBounds)
{
    auto root = coloured(CGRectMake(0, 0, 40, 40), UIColor::whiteColor());
    auto frameView = UIView::make(CGRectMake(10, 10, 20, 20));
    // In frameView's coordinates the child covers -10...30, which is 0...40 in the root, the whole
    // image.
    frameView->addSubview(coloured(CGRectMake(-10, -10, 40, 40), UIColor::redColor()));
    root->addSubview(frameView);

    // Without clipping the child spills over its parent.
    expectPixel(render(root), 2, 2, kRed);

    frameView->setClipsToBounds(true);
    CGImageRef image = render(root);
    expectPixel(image, 2, 2, kWhite);
    expectPixel(image, 11, 11, kRed);

    frameView->layer()->setCornerRadius(10);
    image = render(root);
    // (11, 11) is one point inside frameView's corner, outside the radius-10 arc.
    expectPixel(image, 11, 11, kWhite); // cut by the rounded corner
    expectPixel(image, 20, 20, kRed);
}

TEST(ViewRendering, TransformsOfSubviewsButNotOfTheRenderedView)
{
    auto root = coloured(CGRectMake(100, 100, 40, 40), UIColor::whiteColor());
    // The rendered view's own transform is ignored, so the image is upright and 40 points square.
    root->setTransform(CGAffineTransformMakeRotation(0.7)); // ignored: the view draws as its own content
    auto bar = coloured(CGRectMake(10, 18, 20, 4), UIColor::blueColor());
    // The bar turns about its centre (20, 20), so it covers x 18...22 and y 10...30.
    bar->setTransform(CGAffineTransformMakeRotation(M_PI / 2)); // now 4 wide, 20 high about (20, 20)
    root->addSubview(bar);

    const CGImageRef image = render(root, 2);
    // 40 points at scale 2 are 80 pixels, so pixel coordinates are twice the point coordinates.
    ASSERT_EQ(image->width(), 80u);
    expectPixel(image, 0, 0, kWhite);
    expectPixel(image, 40, 24, kBlue); // (20, 12) in points
    expectPixel(image, 24, 40, kWhite);
}

TEST(ViewRendering, GroupOpacityAppliesOnceToOverlappingSubviews)
{
    auto root = coloured(CGRectMake(0, 0, 30, 10), UIColor::whiteColor());
    auto group = UIView::make(CGRectMake(0, 0, 30, 10));
    group->setAlpha(0.5);
    group->addSubview(coloured(CGRectMake(0, 0, 20, 10), UIColor::blackColor()));
    group->addSubview(coloured(CGRectMake(10, 0, 20, 10), UIColor::blackColor()));
    root->addSubview(group);

    const CGImageRef image = render(root);
    const RGBA single = image->pixelAt(5, 5);
    // The two children overlap at 10...20. The group's alpha is applied once to the combined
    // children, so the overlap is no darker than a single child.
    expectPixel(image, 15, 5, single, 1); // the overlap is no darker
    EXPECT_NEAR(single.r, 128, 3);
}

// Records how often drawRect ran, the rect it got and whether a context was current; it paints a 5
// x 5 red square at the rect's origin.
class Marker : public UIView {
public:
    int draws = 0;
    CGRect lastRect = CGRectNull;
    bool hadContext = false;

protected:
    void drawRect(CGRect rect) override
    {
        ++draws;
        lastRect = rect;
        CGContextRef ctx = UIGraphicsGetCurrentContext();
        hadContext = bool(ctx);
        CGContextSetRGBFillColor(ctx, 1, 0, 0, 1);
        CGContextFillRect(ctx, CGRectMake(rect.origin.x, rect.origin.y, 5, 5));
    }
};

TEST(ViewRendering, DrawRectDrawsInOwnCoordinatesUnderTheBackground)
{
    auto root = coloured(CGRectMake(0, 0, 20, 20), UIColor::whiteColor());
    auto marker = UIView::make<Marker>(CGRectMake(10, 10, 10, 10));
    marker->setBackgroundColor(UIColor::blueColor());
    // The centre is kept, so the frame stays at 10...20, and content drawn at (50, 50) appears at
    // the view's top-left corner.
    marker->setBounds(CGRectMake(50, 50, 10, 10)); // drawRect's rect starts at the bounds origin
    root->addSubview(marker);

    const CGImageRef image = render(root);
    EXPECT_TRUE(marker->hadContext);
    EXPECT_EQ(marker->lastRect, CGRectMake(50, 50, 10, 10));
    expectPixel(image, 12, 12, kRed);  // content over the background
    expectPixel(image, 17, 17, kBlue); // background where nothing is drawn
}

TEST(ViewRendering, RenderingNothing)
{
    auto view = coloured(CGRectMake(0, 0, 4, 4), UIColor::redColor());
    // A null context must be accepted and ignored.
    view->layer()->renderInContext(nullptr); // no context: nothing happens

    view->setHidden(true);
    // A hidden view draws nothing, not even its background, so the pixel stays transparent.
    expectPixel(render(view), 1, 1, kClear);

    // A layer that outlives its view draws nothing.
    auto layer = view->layer();
    // Only the layer is still referenced after this, and it must render nothing.
    view.reset();
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(4, 4), false, 1);
    layer->renderInContext(UIGraphicsGetCurrentContext());
    expectPixel(UIGraphicsGetImageFromCurrentImageContext()->CGImage(), 1, 1, kClear);
    UIGraphicsEndImageContext();
}

} // namespace
