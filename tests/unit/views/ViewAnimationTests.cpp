/*
 * Tests UIView block animations on a headless screen whose run loop moves a media clock forward.
 * Setting a property inside an animation block changes the model value at once. The presentation
 * value then follows it over the duration, measured from the first frame that shows the animation.
 * Completion blocks run on the calling thread after the end, with true or false for whether the
 * animation ran its course. The tests cover chaining, cutting an animation short, zero-length
 * cases and views that go away. The last test calls the curve and spring functions directly,
 * including with nonsense input.
 */
#include "backends/headless/HeadlessScreen.h"
#include "foundation/MediaClock.h"
#include "foundation/NSRunLoop.h"
#include "uikit/UIViewAnimation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace {

// A view on a headless screen, whose loop runs on the test's clock.
class ViewAnimationTest : public testing::Test {
protected:
    void SetUp() override
    {
        view = UIView::make(CGRectMake(0, 0, 100, 100));
        screen.window()->addSubview(view);
        // Runs the screen so that the view is shown and settled before any animation starts.
        screen.runForSeconds(0.1);
    }

    HeadlessScreen screen;
    UIViewPtr view;
};

TEST_F(ViewAnimationTest, ReachesItsEndAtItsDurationAndChains)
{
    std::vector<std::pair<int, bool>> completions;
    const auto testThread = std::this_thread::get_id();
    std::thread::id completionThread;

    // The completion starts a second animation, which is how chaining is tested; both completions
    // record their order and result.
    UIView::animateWithDuration(1.0, [&] { view->setAlpha(0); }, [&](bool finished) {
        completions.push_back({1, finished});
        completionThread = std::this_thread::get_id();
        UIView::animateWithDuration(0.5, [&] { view->setCenter(CGPointMake(200, 50)); },
                                    [&](bool finished2) { completions.push_back({2, finished2}); });
    });
    // The model changes at once; the screen follows.
    EXPECT_EQ(view->alpha(), 0);
    // No frame has run yet, so the screen still shows the old alpha.
    EXPECT_EQ(view->presentationAlpha(), 1);

    // Halfway through the one-second animation, alpha must lie between 0.3 and 0.7.
    screen.runForSeconds(0.5);
    const CGFloat mid = view->presentationAlpha();
    EXPECT_GT(mid, 0.3);
    EXPECT_LT(mid, 0.7);
    screen.runForSeconds(0.3);
    EXPECT_LT(view->presentationAlpha(), mid);
    EXPECT_TRUE(completions.empty());

    // 1.05 seconds in total, just past the first animation's end.
    screen.runForSeconds(0.25); // past the first animation's end
    EXPECT_EQ(view->presentationAlpha(), 0);
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_EQ(completions[0], std::make_pair(1, true));
    EXPECT_EQ(completionThread, testThread);
    // The chained animation set the model centre at once, while the screen has not yet moved.
    EXPECT_EQ(view->center(), CGPointMake(200, 50));
    EXPECT_NE(view->presentationCenter(), CGPointMake(200, 50));

    // 0.55 seconds, past the chained animation's 0.5.
    screen.runForSeconds(0.55);
    ASSERT_EQ(completions.size(), 2u);
    EXPECT_EQ(completions[1], std::make_pair(2, true));
    EXPECT_EQ(view->presentationCenter(), CGPointMake(200, 50));
    EXPECT_FALSE(UIViewAnimation::isRunning());

    // Once everything has settled the screen paints nothing more.
    const uint64_t frames = screen.framesRendered();
    // With nothing animating, two seconds of loop time must render no frame.
    screen.runForSeconds(2);
    EXPECT_EQ(screen.framesRendered(), frames);
}

// The time between the call and the first frame that shows the animation (a window still
// opening), and the time that frame takes to draw, are none of the animation's.
TEST_F(ViewAnimationTest, ItsTimeStartsWithTheFirstFrameThatShowsIt)
{
    bool done = false;
    UIView::animateWithDuration(1.0, [&] { view->setAlpha(0); }, [&](bool) { done = true; });
    // Clock time that passes before any frame shows the animation must not count towards its
    // second.
    MediaClock::advance(1.5);
    // The first frame takes half a second to draw (a software renderer's first full paint).
    bool slow = true;
    const auto& loop = NSRunLoop::mainRunLoop();
    // This observer runs at the Display stage; std::exchange gives true only once, so only the
    // first frame costs half a second.
    const uint64_t paint = loop->addFrameObserver(NSRunLoopFrameStage::Display, [&](double) {
        if (std::exchange(slow, false))
            MediaClock::advance(0.5);
    });
    screen.runUntilIdle();
    // The observer is removed so that later frames take no extra clock time.
    loop->removeFrameObserver(paint);
    EXPECT_EQ(view->presentationAlpha(), 1) << "the first frame shows the start";
    EXPECT_FALSE(done);

    // Timing counts from the first frame, so 0.5 seconds later alpha is mid-way and not at its
    // end.
    screen.runForSeconds(0.5);
    EXPECT_GT(view->presentationAlpha(), 0.3);
    EXPECT_LT(view->presentationAlpha(), 0.7);
    screen.runForSeconds(0.55);
    EXPECT_EQ(view->presentationAlpha(), 0);
    EXPECT_TRUE(done);
}

TEST_F(ViewAnimationTest, ALaterChangeCutsAnAnimationShort)
{
    std::optional<bool> first, second, third;
    UIView::animateWithDuration(1.0, [&] { view->setAlpha(0); }, [&](bool f) { first = f; });
    screen.runForSeconds(0.4);
    const CGFloat shown = view->presentationAlpha();

    // A new animation of the same property starts where the screen is, without a jump.
    UIView::animateWithDuration(1.0, [&] { view->setAlpha(1); }, [&](bool f) { second = f; });
    // The second animation starts from the value on screen, about 0.6 after 0.4 seconds, and not
    // from the model's 0.
    EXPECT_EQ(view->presentationAlpha(), shown);
    screen.runUntilIdle();
    // The replaced animation completes, but with false.
    EXPECT_EQ(first, std::optional<bool>(false));
    EXPECT_FALSE(second.has_value());

    // A change outside any animation ends the running one and shows the new value at once.
    screen.runForSeconds(0.2);
    UIView::animateWithDuration(1.0, [&] { view->setCenter(CGPointMake(10, 10)); }, [&](bool f) { third = f; });
    // A plain set, outside any block, of the property the second animation drives.
    view->setAlpha(0.25);
    EXPECT_EQ(view->presentationAlpha(), 0.25);
    screen.runUntilIdle();
    EXPECT_EQ(second, std::optional<bool>(false));
    // The centre animation drives another property, so the alpha change leaves it running.
    EXPECT_FALSE(third.has_value()); // the centre animation is untouched
    screen.runForSeconds(1.1);
    // 1.1 seconds after the centre animation started, past its one second, it completes with true.
    EXPECT_EQ(third, std::optional<bool>(true));
}

TEST_F(ViewAnimationTest, NothingToAnimateCompletesOnTheNextTurn)
{
    struct Case {
        const char* name;
        double duration;
        bool changes;
    };
    // Each case has nothing to animate over time: a duration of zero, below zero or NaN, or a
    // block that changes nothing.
    const Case cases[] = {
        {"zero duration", 0, true},
        {"negative duration", -3, true},
        {"no duration at all", NAN, true},
        {"empty block", 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<bool> finished;
        // The target flips between 0.2 and 0.8, so each case really changes alpha; from 1 the
        // first target is 0.2, then 0.8.
        const CGFloat target = view->alpha() > 0.5 ? 0.2 : 0.8;
        UIView::animateWithDuration(
            c.duration,
            [&] {
                if (c.changes)
                    view->setAlpha(target);
            },
            [&](bool f) { finished = f; });
        // The completion is deferred to the run loop even when there is nothing to wait for.
        EXPECT_FALSE(finished.has_value()); // never inside the call
        if (c.changes) {
            EXPECT_EQ(view->presentationAlpha(), target);
        }
        screen.runUntilIdle();
        EXPECT_EQ(finished, std::optional<bool>(true));
    }
    // Null animation and completion blocks are accepted and start nothing.
    UIView::animateWithDuration(1, nullptr, nullptr); // nothing at all: no crash, nothing runs
    EXPECT_FALSE(UIViewAnimation::isRunning());
}

TEST_F(ViewAnimationTest, SpringWithDelayFromATranslationBackToIdentity)
{
    std::optional<bool> finished;
    view->setTransform(CGAffineTransformMakeTranslation(0, -250));
    // A 0.9-second, critically damped spring after a 0.2-second delay, moving ty from -250 back to
    // 0.
    UIView::animateWithDuration(0.9, 0.2, 1.0, 1.0, UIViewAnimationOptionCurveEaseOut,
                                [&] { view->setTransform(CGAffineTransformIdentity); },
                                [&](bool f) { finished = f; });
    screen.runForSeconds(0.15); // still in the delay: the start value shows
    EXPECT_EQ(view->presentationTransform().ty, -250);

    double last = -250;
    // Checked every 0.1 seconds from 0.25 to 0.95 seconds: ty only rises and never passes 0.
    for (int i = 0; i < 8; ++i) {
        screen.runForSeconds(0.1);
        const double ty = view->presentationTransform().ty;
        EXPECT_GE(ty, last); // critically damped: no overshoot
        EXPECT_LE(ty, 0);
        last = ty;
    }
    EXPECT_FALSE(finished.has_value());
    // 1.15 seconds, past the 1.1 of delay plus duration.
    screen.runForSeconds(0.2);
    EXPECT_EQ(finished, std::optional<bool>(true));
    EXPECT_TRUE(CGAffineTransformIsIdentity(view->presentationTransform()));
}

TEST_F(ViewAnimationTest, TurningKeepsTheSizeAndColoursBlend)
{
    view->setBackgroundColor(UIColor::blackColor());
    UIView::animateWithDuration(1.0, [&] {
        view->setTransform(CGAffineTransformMakeRotation(M_PI / 2));
        view->setBackgroundColor(UIColor::whiteColor());
        view->setFrame(CGRectMake(0, 0, 300, 300)); // centre and bounds move too
    });
    screen.runForSeconds(0.5);
    const CGAffineTransform t = view->presentationTransform();
    // A rotation is blended by angle. Blending the matrix entries would shrink it, since halfway
    // between identity and a quarter turn gives a = b = 0.5 and a length of about 0.707.
    EXPECT_NEAR(std::hypot(t.a, t.b), 1, 1e-9);
    const double angle = std::atan2(t.b, t.a);
    EXPECT_GT(angle, 0.3);
    EXPECT_LT(angle, 1.3);
    // Halfway from black to white, the red component must be a mid grey.
    const CGFloat grey = view->presentationBackgroundColor()->red();
    EXPECT_GT(grey, 0.2);
    EXPECT_LT(grey, 0.8);
    // setFrame changed the bounds too, so the presented width lies between the old 100 and the new
    // 300.
    EXPECT_GT(view->presentationBounds().size.width, 100);
    EXPECT_LT(view->presentationBounds().size.width, 300);
    screen.runForSeconds(0.6);
    EXPECT_EQ(view->presentationTransform(), view->transform());
    EXPECT_EQ(view->presentationBounds(), view->bounds());
    EXPECT_TRUE(view->presentationBackgroundColor()->isEqual(*UIColor::whiteColor()));
}

TEST_F(ViewAnimationTest, AViewThatGoesAwayEndsItsAnimation)
{
    std::optional<bool> finished;
    auto doomed = UIView::make(CGRectMake(0, 0, 10, 10));
    UIView::animateWithDuration(1.0, [&] { doomed->setAlpha(0); }, [&](bool f) { finished = f; });
    // Destroying the only reference ends the animation; it still completes with true.
    doomed.reset();
    screen.runForSeconds(0.1);
    EXPECT_EQ(finished, std::optional<bool>(true));
    EXPECT_FALSE(UIViewAnimation::isRunning());
}

TEST(ViewAnimationCurves, CurvesAndSprings)
{
    using A = UIViewAnimation;
    for (auto curve : {UIViewAnimationOptionCurveEaseInOut, UIViewAnimationOptionCurveEaseIn,
                       UIViewAnimationOptionCurveEaseOut, UIViewAnimationOptionCurveLinear}) {
        EXPECT_NEAR(A::curveProgress(curve, 0), 0, 1e-9);
        EXPECT_NEAR(A::curveProgress(curve, 1), 1, 1e-9);
        // Progress is clamped, so a time of 2 gives the same result as 1.
        EXPECT_EQ(A::curveProgress(curve, 2), A::curveProgress(curve, 1));
    }
    EXPECT_NEAR(A::curveProgress(UIViewAnimationOptionCurveEaseInOut, 0.5), 0.5, 1e-6);
    EXPECT_EQ(A::curveProgress(UIViewAnimationOptionCurveLinear, 0.25), 0.25);
    EXPECT_LT(A::curveProgress(UIViewAnimationOptionCurveEaseIn, 0.25), 0.25);
    EXPECT_GT(A::curveProgress(UIViewAnimationOptionCurveEaseOut, 0.25), 0.25);

    // Springs start at 0 and end exactly at 1 at the duration; only an underdamped one passes 1.
    for (double damping : {0.3, 1.0, 3.0}) {
        EXPECT_EQ(A::springProgress(damping, 1, 0.9, 0), 0);
        // At t equal to the duration of 0.9 the spring gives exactly 1, whatever the damping.
        EXPECT_EQ(A::springProgress(damping, 1, 0.9, 0.9), 1);
        double peak = 0;
        for (int i = 1; i < 90; ++i)
            peak = std::max(peak, A::springProgress(damping, 1, 0.9, i * 0.01));
        EXPECT_NEAR(A::springProgress(damping, 1, 0.9, 0.899), 1, 0.01);
        // Only damping below 1 overshoots, peaking above 1.05; damping of 1 or 3 never exceeds 1.
        if (damping < 1)
            EXPECT_GT(peak, 1.05);
        else
            EXPECT_LE(peak, 1.0);
    }
    // Nonsense parameters still give a motion from 0 to 1.
    EXPECT_EQ(A::springProgress(NAN, INFINITY, 1, 1), 1);
    EXPECT_TRUE(std::isfinite(A::springProgress(-1, NAN, 1, 0.5)));
    // A zero duration gives progress 1 at once.
    EXPECT_EQ(A::springProgress(1, 1, 0, 0.5), 1);
}

} // namespace
