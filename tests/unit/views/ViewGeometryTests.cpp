#include "uikit/UIView.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

void expectRectNear(CGRect actual, CGRect expected, double eps = 1e-9)
{
    EXPECT_NEAR(actual.origin.x, expected.origin.x, eps);
    EXPECT_NEAR(actual.origin.y, expected.origin.y, eps);
    EXPECT_NEAR(actual.size.width, expected.size.width, eps);
    EXPECT_NEAR(actual.size.height, expected.size.height, eps);
}

void expectPointNear(CGPoint actual, CGPoint expected, double eps = 1e-9)
{
    EXPECT_NEAR(actual.x, expected.x, eps);
    EXPECT_NEAR(actual.y, expected.y, eps);
}

TEST(ViewGeometry, FrameIsTheTransformedBoxAboutTheCentre)
{
    struct Case {
        const char* name;
        CGAffineTransform transform;
        CGRect frame;
    };
    // A 100 x 50 view centred on (60, 45).
    const Case cases[] = {
        {"identity", CGAffineTransformIdentity, CGRectMake(10, 20, 100, 50)},
        {"quarter turn", CGAffineTransformMakeRotation(M_PI / 2), CGRectMake(35, -5, 50, 100)},
        {"scale 2", CGAffineTransformMakeScale(2, 2), CGRectMake(-40, -5, 200, 100)},
        {"scale then turn", CGAffineTransformRotate(CGAffineTransformMakeScale(2, 2), M_PI / 2),
         CGRectMake(10, -55, 100, 200)},
        {"translation", CGAffineTransformMakeTranslation(5, -250), CGRectMake(15, -230, 100, 50)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = UIView::make(CGRectMake(10, 20, 100, 50));
        view->setTransform(c.transform);
        expectRectNear(view->frame(), c.frame);
        // The transform changes neither the bounds nor the centre.
        EXPECT_EQ(view->bounds(), CGRectMake(0, 0, 100, 50));
        EXPECT_EQ(view->center(), CGPointMake(60, 45));
        view->setTransform(CGAffineTransformIdentity);
        EXPECT_EQ(view->frame(), CGRectMake(10, 20, 100, 50));
    }
}

TEST(ViewGeometry, SettingTheFrameOfATransformedView)
{
    auto view = UIView::make(CGRectMake(0, 0, 100, 50));
    view->setTransform(CGAffineTransformMakeScale(2, 2));
    view->setFrame(CGRectMake(0, 0, 100, 100));
    // The bounds take the size that the transform turns into the frame.
    EXPECT_EQ(view->bounds().size, CGSizeMake(50, 50));
    EXPECT_EQ(view->center(), CGPointMake(50, 50));
    expectRectNear(view->frame(), CGRectMake(0, 0, 100, 100));

    // At 45 degrees no size gives a square box of another shape: the size stays, the centre moves.
    view->setTransform(CGAffineTransformMakeRotation(M_PI / 4));
    view->setFrame(CGRectMake(0, 0, 300, 100));
    EXPECT_EQ(view->bounds().size, CGSizeMake(50, 50));
    expectPointNear(view->center(), CGPointMake(150, 50));
}

TEST(ViewGeometry, BoundsAndCentreInterplay)
{
    auto view = UIView::make(CGRectMake(10, 10, 100, 100));
    view->setTransform(CGAffineTransformMakeRotation(0.3));

    // A new bounds size keeps the centre.
    view->setBounds(CGRectMake(0, 0, 40, 60));
    EXPECT_EQ(view->center(), CGPointMake(60, 60));
    // The bounds origin does not move the view in its superview.
    view->setTransform(CGAffineTransformIdentity);
    view->setBounds(CGRectMake(25, -5, 40, 60));
    EXPECT_EQ(view->frame(), CGRectMake(40, 30, 40, 60));
    // Moving the centre moves the frame.
    view->setCenter(CGPointMake(0, 0));
    EXPECT_EQ(view->frame(), CGRectMake(-20, -30, 40, 60));
}

TEST(ViewGeometry, BadGeometryIsRefused)
{
    auto view = UIView::make(CGRectMake(1, 2, 3, 4));
    view->setFrame(CGRectMake(NAN, 0, 1, 1));
    view->setBounds(CGRectMake(0, 0, INFINITY, 1));
    view->setCenter(CGPointMake(0, NAN));
    view->setTransform(CGAffineTransformMakeScale(NAN, 1));
    view->setAlpha(NAN);
    EXPECT_EQ(view->frame(), CGRectMake(1, 2, 3, 4));
    EXPECT_TRUE(CGAffineTransformIsIdentity(view->transform()));
    EXPECT_EQ(view->alpha(), 1);

    // A frame with a negative size covers the same area; negative bounds sizes count as zero.
    view->setFrame(CGRectMake(10, 10, -10, -20));
    EXPECT_EQ(view->frame(), CGRectMake(0, -10, 10, 20));
    view->setBounds(CGRectMake(0, 0, -5, 8));
    EXPECT_EQ(view->bounds().size, CGSizeMake(0, 8));
    view->setAlpha(3);
    EXPECT_EQ(view->alpha(), 1);
    view->setAlpha(-1);
    EXPECT_EQ(view->alpha(), 0);
}

TEST(ViewGeometry, AutoresizingFollowsTheSuperviewsSize)
{
    struct Case {
        unsigned mask;
        CGRect after;
    };
    // A 20, 10, 100 x 50 child in a 200 x 100 parent that grows to 300 x 150. Flexible parts share
    // the change in proportion to their lengths.
    const Case cases[] = {
        {UIViewAutoresizingNone, CGRectMake(20, 10, 100, 50)},
        {UIViewAutoresizingFlexibleWidth, CGRectMake(20, 10, 200, 50)},
        {UIViewAutoresizingFlexibleLeftMargin, CGRectMake(120, 10, 100, 50)},
        {UIViewAutoresizingFlexibleRightMargin, CGRectMake(20, 10, 100, 50)},
        {UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin, CGRectMake(40, 10, 100, 50)},
        {UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleWidth |
             UIViewAutoresizingFlexibleRightMargin,
         CGRectMake(30, 10, 150, 50)},
        {UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin, CGRectMake(20, 20, 100, 50)},
        {UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight, CGRectMake(20, 10, 200, 100)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        auto parent = UIView::make(CGRectMake(0, 0, 200, 100));
        auto child = UIView::make(CGRectMake(20, 10, 100, 50));
        child->setAutoresizingMask(c.mask);
        parent->addSubview(child);
        parent->setFrame(CGRectMake(0, 0, 300, 150));
        expectRectNear(child->frame(), c.after);
        // Back to the old size gives the old frame.
        parent->setBounds(CGRectMake(0, 0, 200, 100));
        expectRectNear(child->frame(), CGRectMake(20, 10, 100, 50));
    }
}

TEST(ViewGeometry, AutoresizingMovesATransformedViewAsIfUntransformed)
{
    // A label lifted 250 points by its transform (an intro about to drop it in) keeps the lift
    // and lands where it would have without it.
    auto parent = UIView::make(CGRectMake(0, 0, 390, 844));
    auto label = UIView::make(CGRectMake(20, 238, 350, 44));
    label->setAutoresizingMask(UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin);
    parent->addSubview(label);
    label->setTransform(CGAffineTransformMakeTranslation(0, -250));
    parent->setFrame(CGRectMake(0, 0, 375, 667));
    label->setTransform(CGAffineTransformIdentity);

    auto plain = UIView::make(CGRectMake(0, 0, 390, 844));
    auto reference = UIView::make(CGRectMake(20, 238, 350, 44));
    reference->setAutoresizingMask(UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin);
    plain->addSubview(reference);
    plain->setFrame(CGRectMake(0, 0, 375, 667));
    expectRectNear(label->frame(), reference->frame());
    EXPECT_NEAR(reference->frame().origin.y, 238 - 177 * 238.0 / 800, 1e-9);
}

TEST(ViewGeometry, AutoresizingEdgeCases)
{
    // Children that fill their parent with mask 18 keep doing so down the tree, also when the
    // parent's bounds (not its frame) change.
    auto sticker = UIView::make(CGRectMake(0, 0, 200, 100));
    auto content = UIView::make(CGRectMake(10, 10, 180, 80));
    auto inner = UIView::make(CGRectMake(0, 0, 180, 80));
    content->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    inner->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    sticker->addSubview(content);
    content->addSubview(inner);
    sticker->setBounds(CGRectMake(0, 0, 210, 105));
    EXPECT_EQ(content->frame(), CGRectMake(10, 10, 190, 85));
    EXPECT_EQ(inner->frame(), CGRectMake(0, 0, 190, 85));

    // Shrinking past nothing stops at an empty width instead of turning the frame inside out.
    sticker->setBounds(CGRectMake(0, 0, 5, 105));
    EXPECT_EQ(content->frame().size.width, 0);
    EXPECT_EQ(content->frame().origin.x, 10);

    // Flexible parts of zero length share the change equally.
    auto parent = UIView::make(CGRectMake(0, 0, 100, 100));
    auto full = UIView::make(CGRectMake(0, 0, 100, 100));
    full->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
    parent->addSubview(full);
    parent->setBounds(CGRectMake(0, 0, 140, 100));
    EXPECT_EQ(full->frame(), CGRectMake(20, 0, 100, 100));

    // A parent that does not autoresize leaves its children alone.
    parent->setAutoresizesSubviews(false);
    parent->setBounds(CGRectMake(0, 0, 400, 100));
    EXPECT_EQ(full->frame(), CGRectMake(20, 0, 100, 100));
}

TEST(ViewGeometry, ConvertPointThroughRotatedAndScaledViews)
{
    auto root = UIView::make(CGRectMake(0, 0, 400, 400));
    auto turned = UIView::make(CGRectMake(80, 90, 40, 20)); // centre (100, 100)
    turned->setTransform(CGAffineTransformMakeRotation(M_PI / 2));
    root->addSubview(turned);

    // Own top-left corner: (100, 100) + R90((0, 0) - (20, 10)) = (110, 80).
    expectPointNear(turned->convertPointToView(CGPointMake(0, 0), root), CGPointMake(110, 80));
    expectPointNear(turned->convertPointFromView(CGPointMake(110, 80), root), CGPointMake(0, 0));
    // A null view means the root's coordinates.
    expectPointNear(turned->convertPointToView(CGPointMake(40, 20), nullptr), CGPointMake(90, 120));

    // Through a scaled, shifted view with a bounds origin, into a sibling branch, and back.
    auto scaled = UIView::make(CGRectMake(200, 200, 100, 100));
    scaled->setTransform(CGAffineTransformMakeScale(2, 0.5));
    scaled->setBounds(CGRectMake(30, 40, 100, 100));
    root->addSubview(scaled);
    auto leaf = UIView::make(CGRectMake(5, 5, 10, 10));
    turned->addSubview(leaf);
    const CGPoint points[] = {{0, 0}, {3.5, -7}, {100, 250}};
    for (const auto& p : points) {
        const CGPoint there = leaf->convertPointToView(p, scaled);
        expectPointNear(scaled->convertPointToView(there, leaf), p, 1e-9);
        expectPointNear(leaf->convertPointFromView(there, scaled), p, 1e-9);
    }
    // The bounds origin is the point shown at the top-left corner: in the root, the scaled view's
    // top-left is at centre (250, 250) - (100, 25), whatever the bounds origin is.
    expectPointNear(scaled->convertPointToView(CGPointMake(30, 40), root), CGPointMake(150, 225));

    // A view flattened to nothing cannot take points in; they come back unchanged.
    auto flat = UIView::make(CGRectMake(0, 0, 10, 10));
    flat->setTransform(CGAffineTransformMakeScale(0, 1));
    root->addSubview(flat);
    EXPECT_EQ(flat->convertPointFromView(CGPointMake(7, 8), root), CGPointMake(7, 8));
}

TEST(ViewGeometry, ConvertPointBetweenSeparateTrees)
{
    auto a = UIView::make(CGRectMake(100, 0, 50, 50));
    auto b = UIView::make(CGRectMake(0, 200, 50, 50));
    auto childA = UIView::make(CGRectMake(10, 10, 10, 10));
    a->addSubview(childA);
    // The two roots meet in the space they are placed in.
    expectPointNear(childA->convertPointToView(CGPointMake(0, 0), b), CGPointMake(110, -190));
}

} // namespace
