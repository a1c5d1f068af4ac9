// View controllers on the headless screen: loading, appearance, layout and status-bar answers,
// and modal presentation and dismissal with their completions.

#include "ControllerTestSupport.h"

#include "uikit/UIPresentationController.h"
#include "uikit/UIStatusBar.h"

namespace {

using Log = std::vector<std::string>;

bool inWindow(const UIViewPtr& view, const std::shared_ptr<UIWindow>& window)
{
    return view && view->window() == window;
}

TEST_F(ControllerTest, ViewLoadsOnceOnFirstUseAndTheRootAppearsSizedToTheWindow)
{
    auto controller = makeController("c");
    EXPECT_FALSE(controller->isViewLoaded());
    auto view = controller->view();
    ASSERT_TRUE(view);
    EXPECT_EQ(controller->view(), view);
    EXPECT_EQ(*log, Log({"c didLoad"}));

    // A storyboard's loader builds the view in place of the default one.
    auto loaded = std::make_shared<UIViewController>();
    auto built = UIView::make<UIView>(CGRectMake(0, 0, 10, 10));
    int loads = 0;
    loaded->setViewLoader([&](const UIViewControllerPtr& owner) {
        EXPECT_EQ(owner, loaded);
        ++loads;
        return built;
    });
    EXPECT_EQ(loaded->view(), built);
    EXPECT_EQ(loaded->view(), built);
    EXPECT_EQ(loads, 1);

    // Memory warnings reach the controllers whose views are loaded.
    auto unloaded = makeController("unloaded");
    log->clear();
    UIViewController::sendMemoryWarningToAllControllers();
    EXPECT_EQ(*log, Log({"root memoryWarning", "c memoryWarning"}));

    log->clear();
    window()->setRootViewController(controller);
    EXPECT_EQ(*log, Log({"root willDisappear", "root didDisappear", "c willAppear", "c didAppear"}));
    EXPECT_TRUE(CGRectEqualToRect(view->frame(), window()->bounds()));
    EXPECT_FALSE(inWindow(root->view(), window()));

    // The root view's layout passes reach its controller; a new size brings another.
    screen().runUntilIdle();
    const int layouts = controller->layouts;
    EXPECT_GE(layouts, 1);
    window()->setFrame(CGRectMake(0, 0, 390, 700));
    screen().runForSeconds(0.1);
    EXPECT_GT(controller->layouts, layouts);
    EXPECT_EQ(view->bounds().size.height, 700);

    // A controller made from a loader that gives no view has none, and says so.
    auto broken = std::make_shared<UIViewController>();
    broken->setViewLoader([](const UIViewControllerPtr&) { return UIViewPtr(); });
    EXPECT_FALSE(broken->view());
}

TEST_F(ControllerTest, FullScreenPresentationSlidesUpAndCompletesAfterItsAnimation)
{
    auto presented = makeController("p", UIColor::colorWithRed(0.2, 0.2, 0.25, 1));
    bool presentedDone = false;
    root->presentViewController(presented, true, [&] {
        presentedDone = true;
        log->push_back("completion");
    });
    EXPECT_EQ(root->presentedViewController(), presented);
    EXPECT_EQ(presented->presentingViewController(), root);
    EXPECT_TRUE(presented->isBeingPresented());

    // Part way up: the view is still below its place and nothing has completed.
    screen().runForSeconds(0.1);
    EXPECT_FALSE(presentedDone);
    EXPECT_GT(presented->view()->presentationCenter().y, presented->view()->center().y);
    EXPECT_TRUE(inWindow(root->view(), window()));

    settle();
    EXPECT_TRUE(presentedDone);
    EXPECT_EQ(*log, Log({"p didLoad", "p willAppear animated", "root willDisappear", "p didAppear",
                         "root didDisappear", "completion"}));
    EXPECT_TRUE(CGRectEqualToRect(presented->view()->frame(), window()->bounds()));
    // The screen under a full-screen presentation leaves the window until it comes back.
    EXPECT_FALSE(inWindow(root->view(), window()));

    // Sent to the presented controller, the dismissal goes through its presenter.
    log->clear();
    bool dismissedDone = false;
    presented->dismissViewControllerAnimated(true, [&] {
        dismissedDone = true;
        log->push_back("completion");
    });
    EXPECT_TRUE(inWindow(root->view(), window()));
    screen().runForSeconds(0.1);
    EXPECT_FALSE(dismissedDone);
    settle();
    EXPECT_TRUE(dismissedDone);
    EXPECT_EQ(*log, Log({"p willDisappear", "root willAppear animated", "p didDisappear", "root didAppear",
                         "completion"}));
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_FALSE(presented->presentingViewController());
    EXPECT_FALSE(inWindow(presented->view(), window()));
}

TEST_F(ControllerTest, WithoutAnimationTheCompletionStillWaitsForTheNextTurn)
{
    auto presented = makeController("p");
    bool done = false;
    root->presentViewController(presented, false, [&] { done = true; });
    EXPECT_FALSE(done);
    screen().runUntilIdle();
    EXPECT_TRUE(done);
    EXPECT_TRUE(CGRectEqualToRect(presented->view()->frame(), window()->bounds()));

    // With nothing presented a dismissal has nothing to do but still answers.
    done = false;
    auto lone = makeController("lone");
    lone->dismissViewControllerAnimated(true, [&] { done = true; });
    screen().runUntilIdle();
    EXPECT_TRUE(done);
    EXPECT_EQ(root->presentedViewController(), presented);
}

TEST_F(ControllerTest, OnePresentationAtATimeAndRequestsDuringAnAnimationWait)
{
    auto first = makeController("first");
    auto second = makeController("second");
    auto third = makeController("third");
    root->presentViewController(first, true);
    // Asked while the first one is still sliding up: it waits, then stacks on the first.
    bool secondDone = false;
    first->presentViewController(second, true, [&] { secondDone = true; });
    EXPECT_FALSE(first->presentedViewController());
    settle();
    EXPECT_TRUE(secondDone);
    EXPECT_EQ(first->presentedViewController(), second);

    // The root already presents: a second presentation from it is refused and never completes.
    bool thirdDone = false;
    root->presentViewController(third, true, [&] { thirdDone = true; });
    settle();
    EXPECT_FALSE(thirdDone);
    EXPECT_EQ(root->presentedViewController(), first);
    EXPECT_FALSE(third->presentingViewController());

    // Dismissing from the root takes the whole stack away.
    log->clear();
    bool dismissed = false;
    root->dismissViewControllerAnimated(true, [&] { dismissed = true; });
    settle();
    EXPECT_TRUE(dismissed);
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_FALSE(first->presentedViewController());
    EXPECT_FALSE(second->presentingViewController());
    EXPECT_TRUE(inWindow(root->view(), window()));
    EXPECT_EQ(window()->subviews().front(), root->view());
}

TEST_F(ControllerTest, PresentationWhoseWindowWentMidwayDoesNotHoldUpTheNext)
{
    {
        auto other = UIView::make<UIWindow>(window()->bounds());
        auto otherRoot = makeController("otherRoot");
        other->setRootViewController(otherRoot);
        other->makeKeyAndVisible();
        otherRoot->presentViewController(makeController("lost"), true);
        screen().runForSeconds(0.05);
        other->setRootViewController(nullptr);
    }
    window()->makeKeyAndVisible();
    auto next = makeController("next");
    root->presentViewController(next, true);
    EXPECT_EQ(root->presentedViewController(), next);
    settle();
    EXPECT_TRUE(CGRectEqualToRect(next->view()->frame(), window()->bounds()));
}

TEST_F(ControllerTest, PresentationsThatCannotHappenAreRefused)
{
    auto offScreen = makeController("off");
    auto other = makeController("other");
    struct Case {
        const char* what;
        std::function<void(bool*)> attempt;
    };
    const Case cases[] = {
        {"a null controller", [&](bool* done) { root->presentViewController(nullptr, true, [=] { *done = true; }); }},
        {"itself", [&](bool* done) { root->presentViewController(root, true, [=] { *done = true; }); }},
        {"the window's root",
         [&](bool* done) { other->view(); window()->addSubview(other->view());
                           other->presentViewController(root, true, [=] { *done = true; }); }},
        {"from a view off screen",
         [&](bool* done) { offScreen->presentViewController(makeController("x"), true, [=] { *done = true; }); }},
    };
    for (const auto& c : cases) {
        bool done = false;
        c.attempt(&done);
        settle();
        EXPECT_FALSE(done) << c.what;
    }
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_FALSE(other->presentedViewController());
    EXPECT_FALSE(offScreen->presentedViewController());
}

TEST_F(ControllerTest, StatusBarFollowsTheScreenOnTopAndSafeAreaIsAPhones)
{
    const UIEdgeInsets insets = window()->safeAreaInsets();
    EXPECT_EQ(insets, UIEdgeInsetsMake(47, 0, 34, 0));
    auto bar = window()->statusBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->frame().size.height, 47);
    EXPECT_FALSE(bar->isUserInteractionEnabled());
    EXPECT_EQ(bar->style(), UIStatusBarStyleDefault);

    auto dark = makeController("dark", UIColor::blackColor());
    dark->statusBarStyle = UIStatusBarStyleLightContent;
    root->presentViewController(dark, true);
    settle();
    EXPECT_EQ(window()->statusBarController(), dark);
    EXPECT_EQ(bar->style(), UIStatusBarStyleLightContent);
    // The bar stays over every screen.
    EXPECT_EQ(window()->subviews()[window()->subviews().size() - 2], bar);

    dark->dismissViewControllerAnimated(true);
    settle();
    EXPECT_EQ(bar->style(), UIStatusBarStyleDefault);

    // The insets of other phone and tablet shapes.
    const struct {
        CGSize size;
        UIEdgeInsets insets;
    } shapes[] = {
        {{375, 667}, {20, 0, 0, 0}},   // a phone without a notch
        {{844, 390}, {0, 47, 21, 47}}, // the tall phone turned
        {{768, 1024}, {24, 0, 20, 0}}, // a tablet
        {{0, 0}, {0, 0, 0, 0}},
    };
    for (const auto& s : shapes)
        EXPECT_EQ(UIStatusBar::safeAreaInsetsForScreenSize(s.size), s.insets) << s.size.width << "x" << s.size.height;
}

TEST_F(ControllerTest, TouchesDuringATransitionReachNothingUnderIt)
{
    int taps = 0;
    struct Counter : UIView {
        int* count = nullptr;
        void touchesEnded(const UITouchSet&, const UIEventPtr&) override { ++*count; }
    };
    auto counter = UIView::make<Counter>(CGRectMake(0, 100, 390, 300));
    counter->count = &taps;
    root->view()->addSubview(counter);
    input().tap(CGPointMake(195, 200));
    EXPECT_EQ(taps, 1);

    root->presentViewController(makeController("p"), true);
    screen().runForSeconds(0.05);
    // The top of the screen is still uncovered, but the transition holds the touches.
    input().touchDown(0, CGPointMake(195, 200));
    input().touchUp(0, CGPointMake(195, 200));
    EXPECT_EQ(taps, 1);
}

} // namespace
