// Touches and gesture recognisers through the headless input driver: hit testing, delivery to the
// hit view and up the responder chain, the recognisers' state machines and their arbitration.

#include "EventTestSupport.h"

#include "uikit/UIPanGestureRecognizer.h"
#include "uikit/UIPinchGestureRecognizer.h"
#include "uikit/UITapGestureRecognizer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using EventTest = HeadlessEventTest;

TEST_F(EventTest, HitTestingHonoursVisibilityInteractionTransformsAndOrder)
{
    // The parent is 200 × 250, so the overhang is clipped to it for hit testing.
    auto parent = UIView::make(CGRectMake(0, 0, 200, 250));
    window()->addSubview(parent);
    // Makes a view with the given frame and adds it as the last subview, which puts it in front of
    // earlier siblings.
    auto add = [&](CGRect frame, const UIViewPtr& to) {
        auto v = UIView::make(frame);
        to->addSubview(v);
        return v;
    };
    auto hidden = add(CGRectMake(0, 0, 50, 50), parent);
    hidden->setHidden(true);
    auto faint = add(CGRectMake(50, 0, 50, 50), parent);
    // An alpha below 0.01 hides the view from hit testing, so the parent gets the touch.
    faint->setAlpha(0.005);
    auto dim = add(CGRectMake(100, 0, 50, 50), parent);
    dim->setAlpha(0.02);
    auto inert = add(CGRectMake(150, 0, 50, 50), parent);
    inert->setUserInteractionEnabled(false);
    // Disabling interaction on inert also blocks this child, which covers the same 50 × 50 square.
    auto inertChild = add(CGRectMake(0, 0, 50, 50), inert);
    // Back covers x 0 to 100 and front covers x 50 to 150 in the same band, so they overlap from x
    // 50 to 100.
    auto back = add(CGRectMake(0, 60, 100, 40), parent);
    auto front = add(CGRectMake(50, 60, 100, 40), parent);
    // A 100 x 20 bar turned upright about its centre (100, 160): it covers x 90...110, y 110...210.
    auto turned = add(CGRectMake(50, 150, 100, 20), parent);
    // The rotation is about the view's centre, so the covered area changes without any change to
    // the frame.
    turned->setTransform(CGAffineTransformMakeRotation(M_PI / 2));
    // Sticks out of its parent: only the part inside the parent can be hit.
    auto overhang = add(CGRectMake(180, 230, 50, 50), parent);

    // Points are in window coordinates; since the parent is at the origin, they are also its
    // coordinates.
    struct Case {
        CGPoint point;
        UIViewPtr expected;
        const char* what;
    } cases[] = {
        {{25, 25}, parent, "hidden view"},
        {{75, 25}, parent, "alpha below 0.01"},
        {{125, 25}, dim, "alpha 0.02 still takes touches"},
        {{175, 25}, parent, "interaction off, and its subview with it"},
        {{25, 80}, back, "back sibling where the front one does not reach"},
        {{75, 80}, front, "front sibling wins the overlap"},
        {{100, 120}, turned, "inside the turned bar"},
        {{140, 160}, parent, "inside the bar's untransformed frame only"},
        {{190, 240}, overhang, "overhang inside the parent"},
        {{210, 260}, window(), "overhang outside the parent"},
    };
    // Worked cases: (140, 160) lies in the bar's frame (x 50 to 150, y 150 to 170) but outside the
    // turned area (x 90 to 110), so the parent is hit; (210, 260) lies outside the parent's 200 ×
    // 250 bounds, so even the overhang cannot be hit there and the window is returned.
    for (const auto& c : cases)
        EXPECT_EQ(window()->hitTest(c.point, nullptr), c.expected) << c.what;
    (void)hidden;
    (void)faint;
    (void)inertChild;
}

TEST_F(EventTest, TouchStaysWithItsViewAndReportsLocationsInItsCoordinates)
{
    // The view's origin is (50, 300), which is subtracted from each location it logs.
    auto view = UIView::make<RecordingView>(CGRectMake(50, 300, 100, 100));
    window()->addSubview(view);
    // Leaves the view and the window's middle: the view still gets every move until the finger lifts.
    input().drag({{60, 310}, {300, 600}});
    // At least a began, one move and an ended.
    ASSERT_GE(view->log.size(), 3u);
    // (60, 310) − (50, 300) = (10, 10).
    EXPECT_EQ(view->log.front(), "began 10,10");
    // (300, 600) − (50, 300) = (250, 300), far outside the view's 100 × 100 bounds, yet it is
    // still reported to this view.
    EXPECT_EQ(view->log.back(), "ended 250,300");
    // rfind with position 0 checks that the entry starts with "moved".
    for (size_t i = 1; i + 1 < view->log.size(); ++i)
        EXPECT_EQ(view->log[i].rfind("moved", 0), 0u) << view->log[i];
    // Lifting the finger leaves no touch tracked.
    EXPECT_EQ(UIEventDispatcher::shared().activeTouchCount(), 0u);
}

TEST_F(EventTest, UnhandledTouchesTravelUpTheResponderChain)
{
    auto parent = UIView::make<RecordingView>(CGRectMake(0, 0, 300, 300));
    auto passing = UIView::make<RecordingView>(CGRectMake(10, 10, 50, 50));
    auto keeping = UIView::make<RecordingView>(CGRectMake(100, 10, 50, 50));
    // This view logs its touches and also passes them on, so the parent sees them too.
    passing->passesTouchesOn = true;
    window()->addSubview(parent);
    parent->addSubview(passing);
    parent->addSubview(keeping);

    // (20, 20) lands in passing, whose frame begins at (10, 10), giving the local (10, 10).
    input().tap({20, 20});
    EXPECT_EQ(passing->log, (std::vector<std::string>{"began 10,10", "ended 10,10"}));
    // The parent reads the location in its own coordinates.
    EXPECT_EQ(parent->log, (std::vector<std::string>{"began 20,20", "ended 20,20"}));

    // Clears the log so the second tap is checked on its own.
    parent->log.clear();
    // (110, 20) lands in keeping, which does not pass touches on.
    input().tap({110, 20});
    EXPECT_EQ(keeping->log.size(), 2u);
    // Nothing reached the parent from keeping.
    EXPECT_TRUE(parent->log.empty());
}

TEST_F(EventTest, OneTouchPanReportsBeganChangedEndedInItsViewAlsoUnderAZoomedAncestor)
{
    // Unscaled, enlarged and shrunk: the pan must report the same local numbers in each case.
    for (CGFloat zoom : {1.0, 2.0, 0.5}) {
        SCOPED_TRACE(zoom);
        auto container = UIView::make(CGRectMake(0, 100, 300, 300));
        window()->addSubview(container);
        // The scale is about the container's centre, so the target's position on screen changes
        // with zoom.
        container->setTransform(CGAffineTransformMakeScale(zoom, zoom));
        auto target = UIView::make(CGRectMake(100, 100, 120, 60));
        container->addSubview(target);
        auto pan = std::make_shared<UIPanGestureRecognizer>();
        target->addGestureRecognizer(pan);
        auto recorder = GestureRecorder::attach(pan, target);

        // Finger from (10, 20) to (90, 20) in the target's coordinates.
        const CGPoint from = target->convertPointToView({10, 20}, nullptr);
        // Both ends are converted to window coordinates, so the distance on the screen is 80 ×
        // zoom.
        const CGPoint to = target->convertPointToView({90, 20}, nullptr);
        // The drag moves in 4-point steps, so there are several intermediate moves.
        input().drag({from, to}, 4);

        ASSERT_GE(recorder->states.size(), 3u);
        EXPECT_EQ(recorder->states.front(), UIGestureRecognizerStateBegan);
        EXPECT_EQ(recorder->states.back(), UIGestureRecognizerStateEnded);
        for (size_t i = 1; i + 1 < recorder->states.size(); ++i)
            EXPECT_EQ(recorder->states[i], UIGestureRecognizerStateChanged);
        CGFloat lastX = 0;
        // Locations come in the target's coordinates, so y stays 20 and x never decreases,
        // whatever the zoom.
        for (const CGPoint& p : recorder->locations) {
            EXPECT_NEAR(p.y, 20, 1e-6);
            EXPECT_GE(p.x, lastX);
            lastX = p.x;
        }
        // The last location is the finger's end point, 90.
        EXPECT_NEAR(recorder->locations.back().x, 90, 1e-6);
        // The pan begins once the finger has travelled past its threshold on the screen.
        EXPECT_GT(recorder->locations.front().x, 10 + UIPanGestureRecognizer::hysteresis / zoom - 1e-6);
        // Translation is also in the target's coordinates: at zoom 2 the finger moves 160 points
        // on screen and the translation is still 80.
        EXPECT_NEAR(recorder->translations.back().x, 80, 1e-6);
        // Removed so the next zoom value starts with an empty window.
        container->removeFromSuperview();
    }
}

TEST_F(EventTest, PanThatNeedsTwoTouchesIgnoresOne)
{
    auto view = UIView::make(CGRectMake(0, 0, 400, 600));
    window()->addSubview(view);
    auto pan = std::make_shared<UIPanGestureRecognizer>();
    // One finger is then too few for this pan to begin.
    pan->setMinimumNumberOfTouches(2);
    view->addGestureRecognizer(pan);
    auto recorder = GestureRecorder::attach(pan, view);

    input().drag({{100, 100}, {300, 300}});
    // The pan never left Possible, so its action was never called.
    EXPECT_TRUE(recorder->states.empty());
    EXPECT_EQ(pan->state(), UIGestureRecognizerStatePossible);

    // Both fingers move 100 points down, so the translation is (0, 100).
    input().twoFingerPan({200, 300}, {200, 400});
    ASSERT_FALSE(recorder->states.empty());
    EXPECT_EQ(recorder->states.front(), UIGestureRecognizerStateBegan);
    EXPECT_EQ(recorder->states.back(), UIGestureRecognizerStateEnded);
    EXPECT_NEAR(recorder->translations.back().y, 100, 1e-6);
    EXPECT_NEAR(recorder->translations.back().x, 0, 1e-6);
}

TEST_F(EventTest, PanWithAMaximumFailsOnTooManyFingersButIgnoresLateOnes)
{
    auto view = UIView::make(CGRectMake(0, 0, 400, 600));
    window()->addSubview(view);
    auto pan = std::make_shared<UIPanGestureRecognizer>();
    // Two fingers touching from the start are more than this pan allows, so it fails.
    pan->setMaximumNumberOfTouches(1);
    view->addGestureRecognizer(pan);
    auto recorder = GestureRecorder::attach(pan, view);

    input().twoFingerPan({200, 300}, {200, 400});
    // The pan failed, so nothing was reported.
    EXPECT_TRUE(recorder->states.empty());

    // One finger begins the pan; a second one that lands later does not disturb it.
    input().touchDown(0, {100, 100});
    // A 30-point move with one finger begins the pan.
    input().touchMove(0, {100, 130});
    // The second finger lands after the pan has begun.
    input().touchDown(1, {300, 100});
    input().touchMove(0, {100, 160});
    input().touchMove(1, {300, 300});
    input().touchUp(1, {300, 300});
    input().touchUp(0, {100, 160});
    ASSERT_FALSE(recorder->states.empty());
    EXPECT_EQ(recorder->states.back(), UIGestureRecognizerStateEnded);
    // If the second finger at x 300 were counted, the location would move away from x 100; it
    // stays at 100.
    for (const CGPoint& p : recorder->locations)
        EXPECT_NEAR(p.x, 100, 1e-6);
    // Only the first finger's travel counts: 160 − 100 = 60.
    EXPECT_NEAR(recorder->translations.back().y, 60, 1e-6);
}

// Delegate that lets its recogniser act together with any other.
class AllowTogether : public UIGestureRecognizerDelegate {
public:
    bool gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(const UIGestureRecognizerPtr&,
                                                                            const UIGestureRecognizerPtr&) override
    {
        return true;
    }
};

// Two pans on nested views, run once without and once with the delegate.
TEST_F(EventTest, RecognisersShareATouchOnlyWhenTheDelegateAllows)
{
    for (bool together : {false, true}) {
        SCOPED_TRACE(together);
        auto parent = UIView::make(CGRectMake(0, 0, 400, 600));
        auto child = UIView::make(CGRectMake(50, 50, 300, 300));
        window()->addSubview(parent);
        parent->addSubview(child);
        auto outer = std::make_shared<UIPanGestureRecognizer>();
        auto inner = std::make_shared<UIPanGestureRecognizer>();
        parent->addGestureRecognizer(outer);
        child->addGestureRecognizer(inner);
        auto delegate = std::make_shared<AllowTogether>();
        // The delegate is given only to the outer pan; its consent is enough to let both act.
        if (together)
            outer->setDelegate(delegate);
        auto outerLog = GestureRecorder::attach(outer, parent);
        auto innerLog = GestureRecorder::attach(inner, child);

        // The drag starts and stays inside child, which covers (50, 50) to (350, 350).
        input().drag({{100, 100}, {200, 200}});
        // The recogniser nearest the touched view goes first and wins alone.
        ASSERT_FALSE(innerLog->states.empty());
        EXPECT_EQ(innerLog->states.back(), UIGestureRecognizerStateEnded);
        // Without the delegate the outer pan records nothing.
        EXPECT_EQ(outerLog->states.empty(), !together);
        if (together) {
            EXPECT_EQ(outerLog->states.back(), UIGestureRecognizerStateEnded);
        }
        parent->removeFromSuperview();
    }
}

TEST_F(EventTest, RecogniserThatTakesOverCancelsOrHoldsBackTheViewsTouches)
{
    struct Case {
        bool cancels;
        bool delays;
        std::vector<std::string> onDrag; // the view's calls, without locations
        std::vector<std::string> onTap;
    } cases[] = {
        // Moves reach the view until the pan begins; then the touch is cancelled for it.
        {true, false, {"began", "moved", "cancelled"}, {"began", "ended"}},
        {false, false, {"began", "moved", "moved", "moved", "moved", "ended"}, {"began", "ended"}},
        // Nothing until the pan fails; a tap without travel fails it and is delivered whole.
        {true, true, {}, {"began", "ended"}},
    };
    // Each case uses a fresh view, so its log holds only that case's calls.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "cancels " << c.cancels << " delays " << c.delays);
        auto view = UIView::make<RecordingView>(CGRectMake(0, 0, 400, 600));
        window()->addSubview(view);
        auto pan = std::make_shared<UIPanGestureRecognizer>();
        // Decides whether the view's touch is cancelled once the pan begins.
        pan->setCancelsTouchesInView(c.cancels);
        // Holds back the began from the view until the pan fails.
        pan->setDelaysTouchesBegan(c.delays);
        view->addGestureRecognizer(pan);

        // 32 points in 8-point moves gives four moves. The first move stays under the threshold,
        // so the view sees one "moved" before the cancel when cancelling is on.
        input().drag({{100, 100}, {100, 132}}, 8); // moves of 8 points: the pan begins on the second
        // kinds() is the log with locations removed, so the cases compare call names only.
        EXPECT_EQ(view->kinds(), c.onDrag);
        view->log.clear();
        // A tap without travel makes the pan fail, so in every case the view gets its touch whole.
        input().tap({100, 100});
        EXPECT_EQ(view->kinds(), c.onTap);
        // Removed so the next case starts with an empty window.
        view->removeFromSuperview();
    }
}

// A movable item with a corner handle on a picture that has its own tap: the item's touches, the
// handle's drag, the item's pinch and the picture's tap each get their share.
TEST_F(EventTest, ItemOnAPictureSharesTouchesWithTheRecognisersAroundIt)
{
    auto picture = UIView::make(CGRectMake(0, 0, 400, 600));
    window()->addSubview(picture);
    // The delegate lets the picture's tap recognise alongside the item's recognisers.
    auto pictureTap = std::make_shared<UITapGestureRecognizer>();
    auto allow = std::make_shared<AllowTogether>();
    pictureTap->setDelegate(allow);
    picture->addGestureRecognizer(pictureTap);
    auto pictureTaps = GestureRecorder::attach(pictureTap, picture);

    // Window frame (100, 100) to (300, 200).
    auto item = UIView::make<RecordingView>(CGRectMake(100, 100, 200, 100));
    picture->addSubview(item);
    auto pinch = std::make_shared<UIPinchGestureRecognizer>();
    item->addGestureRecognizer(pinch);
    // In the window the handle covers (264, 164) to (300, 200), the item's lower-right corner.
    auto handle = UIView::make(CGRectMake(164, 64, 36, 36)); // passes its touches to the item
    item->addSubview(handle);
    auto resize = std::make_shared<UIPanGestureRecognizer>();
    handle->addGestureRecognizer(resize);
    // The recorder reports the resize pan's locations in the item's coordinates, not the handle's.
    auto resizes = GestureRecorder::attach(resize, item);

    // A tap on the item: the picture's tap recognises as the finger lifts, and the item's touch
    // still ends normally (it is not cancelled).
    input().tap({150, 150});
    // The picture's tap recognises once.
    EXPECT_EQ(pictureTaps->states.size(), 1u);
    // The picture's tap does not cancel the item's touch.
    EXPECT_EQ(item->kinds(), (std::vector<std::string>{"began", "ended"}));

    // A drag on the handle reaches the item until the handle's pan takes it over.
    item->log.clear();
    // (282, 182) is inside the handle. The end point y 222 is y 122 in the item's coordinates.
    input().drag({{282, 182}, {282, 222}}, 8);
    // As in the cancelling pan case, one move reaches the item before the pan begins.
    EXPECT_EQ(item->kinds(), (std::vector<std::string>{"began", "moved", "cancelled"}));
    ASSERT_FALSE(resizes->states.empty());
    EXPECT_EQ(resizes->states.front(), UIGestureRecognizerStateBegan);
    EXPECT_EQ(resizes->states.back(), UIGestureRecognizerStateEnded);
    EXPECT_NEAR(resizes->locations.back().y, 122, 1e-6); // in the item's coordinates

    // Two fingers on the item: the pinch takes them.
    item->log.clear();
    // Two fingers centred on the item, their spread going from 40 to 120.
    input().pinch({200, 150}, 40, 120);
    EXPECT_EQ(item->kinds().back(), "cancelled");
    // The pinch added no tap on the picture.
    EXPECT_EQ(pictureTaps->states.size(), 1u);
}

TEST_F(EventTest, TapRecognisesTheRequiredTapsOnly)
{
    struct Case {
        const char* what;
        NSUInteger taps;
        // Runs the touches of the case on the fixture's input driver.
        std::function<void(HeadlessEventTest&)> gesture;
        size_t recognised;
    } cases[] = {
        {"one tap", 1, [](HeadlessEventTest& t) { t.input().tap({200, 200}); }, 1},
        {"double tap", 2,
         [](HeadlessEventTest& t) {
             t.input().touchDown(0, {200, 200});
             t.input().touchUp(0, {200, 200});
             // A gap of 0.1 seconds, short enough for a double tap.
             t.screen().runForSeconds(0.1);
             // The second tap lands 3 and 1 points from the first and still counts as a double
             // tap.
             t.input().touchDown(0, {203, 201});
             t.input().touchUp(0, {203, 201});
         },
         1},
        {"second tap too late", 2,
         [](HeadlessEventTest& t) {
             t.input().tap({200, 200});
             // A gap of 0.5 seconds is too long: neither the double tap nor a later one is
             // recognised.
             t.screen().runForSeconds(0.5);
             t.input().tap({200, 200});
         },
         0},
        {"finger travels", 1, [](HeadlessEventTest& t) { t.input().drag({{200, 200}, {200, 230}}); }, 0},
        {"two fingers", 1,
         [](HeadlessEventTest& t) {
             t.input().touchDown(0, {200, 200});
             // A second finger makes a one-finger tap fail.
             t.input().touchDown(1, {250, 200});
             t.input().touchUp(1, {250, 200});
             t.input().touchUp(0, {200, 200});
         },
         0},
        {"held too long", 1,
         [](HeadlessEventTest& t) {
             t.input().touchDown(0, {200, 200});
             // A press of 2 seconds is too long for a tap.
             t.screen().runForSeconds(2);
             t.input().touchUp(0, {200, 200});
         },
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto view = UIView::make(CGRectMake(0, 0, 400, 600));
        window()->addSubview(view);
        auto tap = std::make_shared<UITapGestureRecognizer>();
        tap->setNumberOfTapsRequired(c.taps);
        view->addGestureRecognizer(tap);
        auto recorder = GestureRecorder::attach(tap, view);
        c.gesture(*this);
        // Lets pending timers expire so that every recogniser has recognised or failed before the
        // check.
        screen().runForSeconds(1);
        EXPECT_EQ(recorder->states.size(), c.recognised);
        if (c.recognised) {
            // A tap reports only Recognized, once.
            EXPECT_EQ(recorder->states.back(), UIGestureRecognizerStateRecognized);
        }
        // After recognising or failing, the recogniser is back in Possible, ready for the next
        // gesture.
        EXPECT_EQ(tap->state(), UIGestureRecognizerStatePossible);
        view->removeFromSuperview();
    }
}

TEST_F(EventTest, PinchScaleFollowsTheFingersAndCanBeResetBetweenEvents)
{
    for (bool resetEachEvent : {false, true}) {
        SCOPED_TRACE(resetEachEvent);
        auto view = UIView::make(CGRectMake(0, 0, 400, 600));
        window()->addSubview(view);
        auto pinch = std::make_shared<UIPinchGestureRecognizer>();
        view->addGestureRecognizer(pinch);
        // Ends at the overall scale either way: read directly, or multiplied step by step.
        CGFloat product = 1;
        std::vector<UIGestureRecognizerState> states;
        // An empty owner is passed; the action still runs, as the recorded states show.
        pinch->addTarget(std::weak_ptr<void>(), [&](const UIGestureRecognizerPtr& r) {
            auto p = std::static_pointer_cast<UIPinchGestureRecognizer>(r);
            states.push_back(p->state());
            if (resetEachEvent) {
                // After setScale(1), each event reports only the change since the last one; with
                // steps of 1.25 and 1.6 the product is 1.25 × 1.6 = 2.
                product *= p->scale();
                p->setScale(1);
            } else {
                // Without a reset, scale() is the total since the pinch began.
                product = p->scale();
            }
        });
        // The spread doubles from 100 to 200, so the total scale is 2.
        input().pinch({200, 300}, 100, 200);
        ASSERT_FALSE(states.empty());
        EXPECT_EQ(states.front(), UIGestureRecognizerStateBegan);
        EXPECT_EQ(states.back(), UIGestureRecognizerStateEnded);
        EXPECT_NEAR(product, 2, 1e-9);
        view->removeFromSuperview();
    }
}

TEST_F(EventTest, LocationsOfTheGestureAndOfEachTouch)
{
    // Local coordinates are window coordinates minus (100, 100).
    auto view = UIView::make(CGRectMake(100, 100, 200, 200));
    window()->addSubview(view);
    auto pinch = std::make_shared<UIPinchGestureRecognizer>();
    view->addGestureRecognizer(pinch);
    std::vector<CGPoint> seen;
    NSUInteger touches = 0;
    pinch->addTarget(std::weak_ptr<void>(), [&](const UIGestureRecognizerPtr& r) {
        touches = r->numberOfTouches();
        // Index 2 is out of range for a two-finger pinch.
        seen = {r->locationInView(view), r->locationOfTouch(0, view), r->locationOfTouch(1, view),
                r->locationOfTouch(2, view)};
    });
    // The last spread is 80: the fingers are 40 points on each side of the centre (200, 200),
    // which is (100, 100) locally.
    input().pinch({200, 200}, 40, 80, 2);
    EXPECT_EQ(touches, 2u);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0], CGPointMake(100, 100));
    // Centre x 100 − 40 = 60.
    EXPECT_EQ(seen[1], CGPointMake(60, 100));
    // Centre x 100 + 40 = 140.
    EXPECT_EQ(seen[2], CGPointMake(140, 100));
    EXPECT_EQ(seen[3], CGPointZero); // out of range: zero, with a log line
}

class Target : public std::enable_shared_from_this<Target> {
public:
    // Counts calls so the test can tell which targets were reached.
    void handle(std::shared_ptr<UITapGestureRecognizer>) { ++calls; }
    int calls = 0;
};

TEST_F(EventTest, ActionsReachLiveTargetsOnly)
{
    auto view = UIView::make(CGRectMake(0, 0, 400, 600));
    window()->addSubview(view);
    auto kept = std::make_shared<Target>();
    auto gone = std::make_shared<Target>();
    // kept is the first target of the recogniser; gone is added as a second one just below.
    auto tap = UIGestureRecognizer::make<UITapGestureRecognizer>(kept, &Target::handle);
    tap->addTarget(gone, &Target::handle);
    view->addGestureRecognizer(tap);
    EXPECT_EQ(tap->view(), view);
    // Watches gone without keeping it alive.
    std::weak_ptr<Target> watch = gone;
    gone.reset();
    input().tap({200, 200});
    // Only the live target was called, once.
    EXPECT_EQ(kept->calls, 1);
    EXPECT_TRUE(watch.expired());

    // Removing the recogniser clears its view, and later taps no longer reach its actions.
    view->removeGestureRecognizer(tap);
    EXPECT_EQ(tap->view(), nullptr);
    input().tap({200, 200});
    // Still 1: the second tap called no action.
    EXPECT_EQ(kept->calls, 1);
}

// A view that takes itself away in the middle of its own gesture, as a sticker's delete does.
class SelfRemovingView : public UIView {
public:
    // Removes the view while its own touch is being ended.
    void touchesEnded(const UITouchSet&, const UIEventPtr&) override { removeFromSuperview(); }
};

TEST_F(EventTest, ViewsAndRecognisersRemovedDuringAnEventAreSafe)
{
    auto holder = UIView::make(CGRectMake(0, 0, 400, 600));
    window()->addSubview(holder);
    {
        auto v = UIView::make<SelfRemovingView>(CGRectMake(0, 0, 100, 100));
        holder->addSubview(v);
    }
    input().tap({50, 50});
    // The view removed itself when the tap ended.
    EXPECT_TRUE(holder->subviews().empty());

    // A recogniser's view dropped from its action, mid-pan.
    {
        auto v = UIView::make(CGRectMake(0, 0, 200, 200));
        holder->addSubview(v);
        auto pan = std::make_shared<UIPanGestureRecognizer>();
        v->addGestureRecognizer(pan);
        // The first action call, when the pan begins, removes the view while the drag is still
        // going.
        pan->addTarget(std::weak_ptr<void>(), [](const UIGestureRecognizerPtr& r) {
            if (auto view = r->view())
                view->removeFromSuperview();
        });
    }
    // The drag goes on after the view holding the recogniser has left the window.
    input().drag({{50, 50}, {150, 150}});
    EXPECT_TRUE(holder->subviews().empty());
    // The drag's touch is not left tracked after its view was removed.
    EXPECT_EQ(UIEventDispatcher::shared().activeTouchCount(), 0u);
}

TEST_F(EventTest, MalformedInputIsIgnored)
{
    auto view = UIView::make<RecordingView>(CGRectMake(0, 0, 400, 600));
    window()->addSubview(view);
    auto& d = UIEventDispatcher::shared();
    // All the events below use the same timestamp.
    const double t = MediaClock::now();
    // Moves and ends for ids that never began are dropped.
    d.sendTouches({{7, UITouchPhaseMoved, {10, 10}}, {8, UITouchPhaseEnded, {10, 10}}}, t); // never down
    // A began with a NaN coordinate is dropped and nothing is tracked for it.
    d.sendTouches({{9, UITouchPhaseBegan, {NAN, 10}}}, t);
    EXPECT_EQ(d.activeTouchCount(), 0u);
    d.sendTouches({{1, UITouchPhaseBegan, {10, 10}}}, t);
    // A second began for a touch already down is dropped, and the view keeps its first location
    // (10, 10).
    d.sendTouches({{1, UITouchPhaseBegan, {20, 20}}}, t); // already down
    // Two moves for one id in one event: only the first, (30, 30), reaches the view.
    d.sendTouches({{1, UITouchPhaseMoved, {30, 30}}, {1, UITouchPhaseMoved, {40, 40}}}, t); // twice in one event
    EXPECT_EQ(d.activeTouchCount(), 1u);
    // Cancelling ends every tracked touch and reports it as cancelled at its last location.
    d.cancelAllTouches(t);
    EXPECT_EQ(d.activeTouchCount(), 0u);
    EXPECT_EQ(view->log, (std::vector<std::string>{"began 10,10", "moved 30,30", "cancelled 30,30"}));
}

} // namespace
