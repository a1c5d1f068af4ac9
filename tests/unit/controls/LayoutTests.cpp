// Stack view arrangement and scroll view geometry.

#include "uikit/UILabel.h"
#include "uikit/UIScrollView.h"
#include "uikit/UIStackView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A view with a natural size of its own, as labels and buttons have.
class SizedView : public UIView {
public:
    explicit SizedView(CGSize size) : m_size(size) {}
    CGSize intrinsicContentSize() const override { return m_size; }

private:
    CGSize m_size;
};

std::vector<CGRect> framesOf(const std::vector<UIViewPtr>& views)
{
    std::vector<CGRect> frames;
    for (const auto& v : views)
        frames.push_back(v->frame());
    return frames;
}

std::shared_ptr<UIStackView> makeStack(const std::vector<CGSize>& sizes)
{
    std::vector<UIViewPtr> views;
    for (CGSize s : sizes)
        views.push_back(UIView::make<SizedView>(CGRectZero, s));
    auto stack = UIStackView::initWithArrangedSubviews(views);
    stack->setFrame(CGRectMake(10, 10, 300, 40));
    stack->setSpacing(10);
    return stack;
}

} // namespace

TEST(UIStackViewTest, DistributionsAndAlignmentsOnARow)
{
    // Three views of natural sizes 40x10, 60x20 and 20x30 in a 300 x 40 row, spacing 10.
    struct Case {
        UIStackViewDistribution distribution;
        UIStackViewAlignment alignment;
        std::vector<CGRect> frames;
    };
    const Case cases[] = {
        // Fill: natural widths, the last view takes the room left (300 - 120 - 20 = 160 more).
        {UIStackViewDistributionFill, UIStackViewAlignmentFill,
         {CGRectMake(0, 0, 40, 40), CGRectMake(50, 0, 60, 40), CGRectMake(120, 0, 180, 40)}},
        {UIStackViewDistributionFillEqually, UIStackViewAlignmentFill,
         {CGRectMake(0, 0, 280.0 / 3, 40), CGRectMake(280.0 / 3 + 10, 0, 280.0 / 3, 40),
          CGRectMake(2 * 280.0 / 3 + 20, 0, 280.0 / 3, 40)}},
        {UIStackViewDistributionFillProportionally, UIStackViewAlignmentTop,
         {CGRectMake(0, 0, 280.0 / 3, 10), CGRectMake(280.0 / 3 + 10, 0, 140, 20),
          CGRectMake(280.0 / 3 + 160, 0, 280.0 / 6, 30)}},
        // Equal spacing: gaps of (300 - 120) / 2 = 90.
        {UIStackViewDistributionEqualSpacing, UIStackViewAlignmentCenter,
         {CGRectMake(0, 15, 40, 10), CGRectMake(130, 10, 60, 20), CGRectMake(280, 5, 20, 30)}},
        // Equal centring: centres at 20, 155 and 290.
        {UIStackViewDistributionEqualCentering, UIStackViewAlignmentBottom,
         {CGRectMake(0, 30, 40, 10), CGRectMake(125, 20, 60, 20), CGRectMake(280, 10, 20, 30)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "distribution " << c.distribution << " alignment " << c.alignment);
        auto stack = makeStack({{40, 10}, {60, 20}, {20, 30}});
        stack->setDistribution(c.distribution);
        stack->setAlignment(c.alignment);
        stack->layoutIfNeeded();
        const auto frames = framesOf(stack->arrangedSubviews());
        ASSERT_EQ(frames.size(), c.frames.size());
        for (size_t i = 0; i < frames.size(); ++i) {
            EXPECT_NEAR(frames[i].origin.x, c.frames[i].origin.x, 1e-9) << i;
            EXPECT_NEAR(frames[i].origin.y, c.frames[i].origin.y, 1e-9) << i;
            EXPECT_NEAR(frames[i].size.width, c.frames[i].size.width, 1e-9) << i;
            EXPECT_NEAR(frames[i].size.height, c.frames[i].size.height, 1e-9) << i;
        }
    }
}

TEST(UIStackViewTest, ColumnsHiddenViewsFlexibleViewsAndOverflow)
{
    // A column: a view without a natural height takes the room left in fill.
    auto title = UIView::make<SizedView>(CGRectZero, CGSize{80, 20});
    auto flexible = UIView::make<UIView>(CGRectMake(0, 0, 50, 10));
    auto hidden = UIView::make<SizedView>(CGRectZero, CGSize{80, 20});
    auto footer = UIView::make<SizedView>(CGRectZero, CGSize{30, 20});
    hidden->setHidden(true);
    auto stack = UIStackView::initWithArrangedSubviews({title, flexible, hidden, footer});
    stack->setAxis(UILayoutConstraintAxisVertical);
    stack->setAlignment(UIStackViewAlignmentLeading);
    stack->setSpacing(5);
    stack->setFrame(CGRectMake(0, 0, 100, 200));
    stack->layoutIfNeeded();
    EXPECT_EQ(title->frame(), CGRectMake(0, 0, 80, 20));
    EXPECT_EQ(flexible->frame(), CGRectMake(0, 25, 50, 150));
    EXPECT_EQ(footer->frame(), CGRectMake(0, 180, 30, 20));
    EXPECT_EQ(stack->intrinsicContentSize(), CGSizeMake(80, 200));

    // Showing the hidden view takes its room (and a gap) from the flexible one.
    hidden->setHidden(false);
    stack->setNeedsLayout();
    stack->layoutIfNeeded();
    EXPECT_EQ(flexible->frame().size.height, 125);
    EXPECT_EQ(footer->frame().origin.y, 180);

    // Too little room: views shrink from the end, never below zero.
    auto row = makeStack({{200, 10}, {200, 10}});
    row->setFrame(CGRectMake(0, 0, 150, 10));
    row->layoutIfNeeded();
    const auto frames = framesOf(row->arrangedSubviews());
    EXPECT_EQ(frames[0], CGRectMake(0, 0, 140, 10));
    EXPECT_EQ(frames[1], CGRectMake(150, 0, 0, 10));
}

TEST(UIStackViewTest, ArrangedListFollowsTheTreeAndContent)
{
    auto stack = makeStack({});
    auto a = UIView::make<UILabel>(CGRectZero);
    auto b = UIView::make<UILabel>(CGRectZero);
    a->setText("Cancel");
    b->setText("Apply");
    stack->addArrangedSubview(a);
    stack->insertArrangedSubview(b, -5); // clamped to the front
    EXPECT_EQ(stack->arrangedSubviews(), (std::vector<UIViewPtr>{b, a}));
    EXPECT_EQ(stack->subviews().size(), 2u);
    stack->setDistribution(UIStackViewDistributionEqualSpacing);
    stack->layoutIfNeeded();
    const CGFloat before = a->frame().size.width;

    // New text changes the label's natural width: the stack lays out again.
    a->setText("Cancel everything");
    stack->layoutIfNeeded();
    EXPECT_GT(a->frame().size.width, before);

    stack->removeArrangedSubview(b);
    EXPECT_EQ(stack->arrangedSubviews(), std::vector<UIViewPtr>{a});
    EXPECT_EQ(b->superview(), stack); // still a subview
    a->removeFromSuperview();
    EXPECT_TRUE(stack->arrangedSubviews().empty());
    stack->layoutIfNeeded(); // nothing arranged: nothing to do

    // A stack cannot arrange itself or its own container.
    auto outer = UIView::make<UIView>(CGRectZero);
    outer->addSubview(stack);
    stack->addArrangedSubview(stack);
    stack->addArrangedSubview(outer);
    EXPECT_TRUE(stack->arrangedSubviews().empty());
}

TEST(UIScrollViewTest, ContentOffsetIsKeptInTheScrollableRange)
{
    auto scroll = UIView::make<UIScrollView>(CGRectMake(0, 0, 375, 100));
    EXPECT_TRUE(scroll->clipsToBounds());
    scroll->setContentSize({2660, 100});

    struct Case {
        CGPoint set, expected;
    };
    const Case cases[] = {
        {{500, 0}, {500, 0}},   {{-40, 0}, {0, 0}},       {{5000, 0}, {2285, 0}},
        {{100, 30}, {100, 0}},  {{NAN, 0}, {100, 0}},     {{INFINITY, -INFINITY}, {100, 0}},
    };
    for (const Case& c : cases) {
        scroll->setContentOffset(c.set);
        EXPECT_EQ(scroll->contentOffset(), c.expected) << c.set.x << "," << c.set.y;
        EXPECT_EQ(scroll->bounds().origin, c.expected); // the offset is the bounds' origin
    }

    // Insets widen the range on their sides; content smaller than the view cannot scroll.
    scroll->setContentInset(UIEdgeInsetsMake(10, 20, 30, 40));
    EXPECT_EQ(scroll->clampedContentOffset({-100, -100}), CGPointMake(-20, -10));
    EXPECT_EQ(scroll->clampedContentOffset({1e6, 1e6}), CGPointMake(2660 + 40 - 375, 100 + 30 - 100));
    scroll->setContentInset(UIEdgeInsetsZero);
    scroll->setContentSize({200, 50});
    EXPECT_EQ(scroll->clampedContentOffset({80, 80}), CGPointZero);
    scroll->setContentSize({-5, NAN});
    EXPECT_EQ(scroll->contentSize(), CGSizeZero);
}

namespace {

class ZoomDelegate : public UIScrollViewDelegate {
public:
    UIViewPtr zoomView;
    int zooms = 0;
    int scrolls = 0;
    UIViewPtr viewForZoomingInScrollView(const std::shared_ptr<UIScrollView>&) override { return zoomView; }
    void scrollViewDidZoom(const std::shared_ptr<UIScrollView>&) override { ++zooms; }
    void scrollViewDidScroll(const std::shared_ptr<UIScrollView>&) override { ++scrolls; }
};

} // namespace

TEST(UIScrollViewTest, ZoomScaleIsKeptWithinItsLimitsAndScalesTheZoomingView)
{
    auto scroll = UIView::make<UIScrollView>(CGRectMake(0, 0, 200, 100));
    auto image = UIView::make<UIView>(CGRectMake(0, 0, 200, 100));
    scroll->addSubview(image);
    scroll->setContentSize({200, 100});
    scroll->setMinimumZoomScale(0.5);
    scroll->setMaximumZoomScale(4);

    // Without a zooming view nothing zooms.
    scroll->setZoomScale(2);
    EXPECT_EQ(scroll->zoomScale(), 1);

    auto delegate = std::make_shared<ZoomDelegate>();
    delegate->zoomView = image;
    scroll->setDelegate(delegate);
    struct Case {
        CGFloat set, expected;
    };
    for (Case c : {Case{2, 2}, Case{10, 4}, Case{0.1, 0.5}, Case{1, 1}}) {
        scroll->setZoomScale(c.set);
        EXPECT_EQ(scroll->zoomScale(), c.expected) << c.set;
        EXPECT_EQ(image->frame(), CGRectMake(0, 0, 200 * c.expected, 100 * c.expected));
        EXPECT_EQ(scroll->contentSize(), CGSizeMake(200 * c.expected, 100 * c.expected));
        EXPECT_EQ(image->transform(), CGAffineTransformMakeScale(c.expected, c.expected));
    }
    EXPECT_EQ(delegate->zooms, 4);

    // The middle of what is seen stays in the middle: at 2x the view shows the content's centre.
    scroll->setZoomScale(2);
    EXPECT_EQ(scroll->contentOffset(), CGPointMake(100, 50));
    EXPECT_GT(delegate->scrolls, 0);

    // Unusable scales change nothing; crossed limits let the minimum win.
    for (CGFloat bad : {0.0, -1.0, double(NAN), double(INFINITY)}) {
        scroll->setZoomScale(bad);
        scroll->setMinimumZoomScale(bad);
        scroll->setMaximumZoomScale(bad);
    }
    EXPECT_EQ(scroll->zoomScale(), 2);
    EXPECT_EQ(scroll->minimumZoomScale(), 0.5);
    EXPECT_EQ(scroll->maximumZoomScale(), 4);
    scroll->setMinimumZoomScale(3);
    scroll->setMaximumZoomScale(1.5);
    EXPECT_EQ(scroll->clampedZoomScale(2), 3);

    // A zooming view outside the scroll view is not zoomed; a gone delegate is not asked.
    delegate->zoomView = UIView::make<UIView>(CGRectMake(0, 0, 10, 10));
    scroll->setZoomScale(1);
    EXPECT_EQ(scroll->zoomScale(), 2);
    delegate.reset();
    scroll->setZoomScale(1);
    EXPECT_EQ(scroll->zoomScale(), 2);
}
