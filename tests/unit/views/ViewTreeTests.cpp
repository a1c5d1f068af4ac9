/*
 * Unit tests of the view tree: the order of siblings under every insert and reorder call, moving a
 * view between parents, refusing a view as its own subview or an ancestor's, the weak superview
 * and owning subview links, tag search, layout passes and the window lookup. The helpers tagged
 * and tags let each expectation read as the list of subview tags from back to front, with index 0
 * as the backmost. LayoutCounter appends its name to a shared log on each layout pass, so a test
 * can check that a parent lays out before its child.
 */
#include "uikit/UIView.h"
#include "uikit/UIWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

UIViewPtr tagged(NSInteger tag)
{
    auto v = UIView::make(CGRectZero);
    v->setTag(tag);
    return v;
}

// Reads the direct subviews in stored order, so the first element is the backmost view.
std::vector<NSInteger> tags(const UIViewPtr& parent)
{
    std::vector<NSInteger> out;
    for (const auto& v : parent->subviews())
        out.push_back(v->tag());
    return out;
}

TEST(ViewTree, SubviewOrder)
{
    auto parent = UIView::make(CGRectZero);
    auto a = tagged(1), b = tagged(2), c = tagged(3), d = tagged(4);
    parent->addSubview(a);
    parent->addSubview(b);
    parent->addSubview(c);
    EXPECT_EQ(tags(parent), (std::vector<NSInteger>{1, 2, 3}));

    // d is not a subview yet, so index 1 places it between a and b.
    parent->insertSubview(d, 1);
    EXPECT_EQ(tags(parent), (std::vector<NSInteger>{1, 4, 2, 3}));
    // d is already a subview, so it is moved rather than added twice, and the list keeps four
    // entries.
    parent->insertSubview(d, 99); // clamped: on top
    EXPECT_EQ(tags(parent), (std::vector<NSInteger>{1, 2, 3, 4}));
    parent->insertSubview(d, -5); // clamped: at the back
    EXPECT_EQ(tags(parent), (std::vector<NSInteger>{4, 1, 2, 3}));

    parent->bringSubviewToFront(a);
    EXPECT_EQ(tags(parent), (std::vector<NSInteger>{4, 2, 3, 1}));
    parent->sendSubviewToBack(c);
    EXPECT_EQ(tags(parent), (std::vector<NSInteger>{3, 4, 2, 1}));
    // From {3,4,2,1}, a is taken out to give {3,4,2} and then put just before d, which gives
    // {3,1,4,2}.
    parent->insertSubviewBelowSubview(a, d);
    EXPECT_EQ(tags(parent), (std::vector<NSInteger>{3, 1, 4, 2}));
    // From {3,1,4,2}, c is taken out to give {1,4,2} and then put just after b, which gives
    // {1,4,2,3}.
    parent->insertSubviewAboveSubview(c, b);
    EXPECT_EQ(tags(parent), (std::vector<NSInteger>{1, 4, 2, 3}));
    // Adding a subview again puts it on top.
    parent->addSubview(a);
    EXPECT_EQ(tags(parent), (std::vector<NSInteger>{4, 2, 3, 1}));

    // Views that are not subviews change nothing.
    auto stranger = tagged(9);
    // A view that is not a subview, and a null view, leave the order unchanged.
    parent->bringSubviewToFront(stranger);
    parent->sendSubviewToBack(nullptr);
    EXPECT_EQ(tags(parent), (std::vector<NSInteger>{4, 2, 3, 1}));

    b->removeFromSuperview();
    EXPECT_EQ(tags(parent), (std::vector<NSInteger>{4, 3, 1}));
    EXPECT_EQ(b->superview(), nullptr);
    b->removeFromSuperview(); // no superview: nothing happens
}

TEST(ViewTree, MovingAViewAndRefusingCycles)
{
    auto first = UIView::make(CGRectZero);
    auto second = UIView::make(CGRectZero);
    auto child = UIView::make(CGRectZero);
    first->addSubview(child);
    // Adding to a second parent detaches the view from the first, so a view has at most one
    // superview.
    second->addSubview(child);
    EXPECT_TRUE(first->subviews().empty());
    EXPECT_EQ(child->superview(), second);

    // A view cannot hold itself or one of its ancestors.
    auto grandchild = UIView::make(CGRectZero);
    child->addSubview(grandchild);
    // second is an ancestor of grandchild (second > child > grandchild), so this call is refused.
    grandchild->addSubview(second);
    child->addSubview(child);
    second->addSubview(nullptr);
    EXPECT_EQ(second->superview(), nullptr);
    EXPECT_EQ(child->subviews().size(), 1u);
    EXPECT_TRUE(grandchild->subviews().empty());
    // isDescendantOfView follows superview links upward, here two steps from grandchild to second.
    EXPECT_TRUE(grandchild->isDescendantOfView(second));
    EXPECT_FALSE(second->isDescendantOfView(grandchild));

    // The superview is weak; the subviews are owned.
    std::weak_ptr<UIView> weakChild = child;
    // child stays alive because second still owns it through its subviews.
    child.reset();
    EXPECT_FALSE(weakChild.expired());
    // Releasing second drops the last owner of child, and grandchild's weak link to child expires
    // with it.
    second.reset();
    EXPECT_TRUE(weakChild.expired());
    EXPECT_EQ(grandchild->superview(), nullptr);
}

TEST(ViewTree, TagLookup)
{
    // container (tag 0) > [a (5) > [a1 (0)], b (7) > [b1 (5)]]
    auto container = tagged(0);
    // The tree holds two views with tag 5 at different depths, and two views with tag 0, so the
    // tests can check which match wins.
    auto a = tagged(5), a1 = tagged(0), b = tagged(7), b1 = tagged(5);
    container->addSubview(a);
    a->addSubview(a1);
    container->addSubview(b);
    b->addSubview(b1);

    // Descendants only: tag 0 finds the descendant, never the container itself.
    EXPECT_EQ(container->viewWithTag(0), a1);
    EXPECT_EQ(container->viewWithTagIncludingSelf(0), container);
    // Depth first, back to front: a's subtree before b.
    EXPECT_EQ(container->viewWithTag(5), a);
    // b itself has tag 7 and is skipped, so its subview b1 is the only match for 5.
    EXPECT_EQ(b->viewWithTag(5), b1);
    EXPECT_EQ(b->viewWithTag(7), nullptr);
    EXPECT_EQ(b->viewWithTagIncludingSelf(7), b);
    EXPECT_EQ(container->viewWithTag(42), nullptr);
    EXPECT_EQ(a1->viewWithTag(0), nullptr);
}

class LayoutCounter : public UIView {
public:
    int layouts = 0;
    std::vector<std::string>* log = nullptr;
    std::string name;
    void layoutSubviews() override
    {
        ++layouts;
        if (log)
            log->push_back(name);
    }
    // A fixed size that differs from every frame used here, so the test can tell when sizeToFit
    // has applied it.
    CGSize sizeThatFits(CGSize) const override { return CGSizeMake(33, 11); }
};

TEST(ViewTree, LayoutRunsOncePerRequestParentsFirst)
{
    std::vector<std::string> log;
    auto parent = UIView::make<LayoutCounter>(CGRectMake(0, 0, 100, 100));
    auto child = UIView::make<LayoutCounter>(CGRectMake(0, 0, 10, 10));
    parent->log = child->log = &log;
    parent->name = "parent";
    child->name = "child";
    parent->addSubview(child);

    // Fresh views need a layout, so the first pass runs both views, the parent first.
    parent->layoutIfNeeded();
    EXPECT_EQ(log, (std::vector<std::string>{"parent", "child"}));
    // Nothing was invalidated since the last pass, so this pass runs no layoutSubviews.
    parent->layoutIfNeeded();
    EXPECT_EQ(log.size(), 2u);

    // Requests coalesce; a bounds size change asks for a layout, a move does not.
    child->setNeedsLayout();
    child->setNeedsLayout();
    child->setCenter(CGPointMake(50, 50));
    // The child's two requests give one more layout of the child only, and the parent's count
    // stays at 1.
    parent->layoutIfNeeded();
    EXPECT_EQ(child->layouts, 2);
    EXPECT_EQ(parent->layouts, 1);
    parent->setBounds(CGRectMake(0, 0, 120, 100));
    parent->layoutIfNeeded();
    EXPECT_EQ(parent->layouts, 2);

    // sizeToFit keeps the top-left corner.
    child->setFrame(CGRectMake(7, 8, 1, 1));
    child->sizeToFit();
    EXPECT_EQ(child->frame(), CGRectMake(7, 8, 33, 11));
    // A plain view's sizeThatFits returns its current size (5 by 6) whatever size it is offered.
    EXPECT_EQ(UIView::make(CGRectMake(0, 0, 5, 6))->sizeThatFits(CGSizeMake(100, 100)), CGSizeMake(5, 6));
    EXPECT_EQ(UIView::make(CGRectZero)->intrinsicContentSize(),
              CGSizeMake(UIViewNoIntrinsicMetric, UIViewNoIntrinsicMetric));
}

TEST(ViewTree, WindowIsTheRootWindow)
{
    auto window = UIView::make<UIWindow>(CGRectMake(0, 0, 100, 100));
    auto view = UIView::make(CGRectZero);
    auto leaf = UIView::make(CGRectZero);
    view->addSubview(leaf);
    EXPECT_EQ(leaf->window(), nullptr);
    window->addSubview(view);
    // window() walks up to the UIWindow, even across the intermediate view.
    EXPECT_EQ(leaf->window(), window);
    EXPECT_EQ(window->window(), window);
    view->removeFromSuperview();
    EXPECT_EQ(leaf->window(), nullptr);
}

} // namespace
