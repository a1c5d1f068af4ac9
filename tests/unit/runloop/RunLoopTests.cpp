/*
 * Drives the main NSRunLoop, mostly on the manual MediaClock so every firing time can be checked
 * exactly. The ManualClockLoop fixture switches to the manual clock, drains work left by earlier
 * tests and records start, against which Trace and the tick vectors measure times. TearDown drains
 * again and returns to the system clock. The tests cover timers, dispatch_after on the main queue,
 * frame observers and display links, the order of work within one iteration, how long the loop
 * waits through an installed event source, and calls from other threads. The RunLoop tests use the
 * system clock and real waits.
 */
#include "foundation/Dispatch.h"
#include "foundation/DisplayLink.h"
#include "foundation/MediaClock.h"
#include "foundation/NSRunLoop.h"
#include "foundation/NSTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// One frame at 60 Hz, about 0.016667 s.
constexpr double kFrame = 1.0 / 60.0;

class ManualClockLoop : public ::testing::Test {
protected:
    void SetUp() override
    {
        MediaClock::useManualClock();
        // Draining first keeps blocks and frames left by earlier tests out of this test's trace
        // and start time.
        loop->runUntilIdle();
        start = MediaClock::now();
    }
    void TearDown() override
    {
        loop->runUntilIdle();
        MediaClock::useSystemClock();
    }

    const NSRunLoopPtr& loop = NSRunLoop::mainRunLoop();
    double start = 0;
};

// Records the media time at which each labelled callback ran.
struct Trace {
    std::vector<std::pair<std::string, double>> events;
    double origin = 0;
    // Stores each label with the media time since origin, which the tests set to start.
    void operator()(const std::string& what) { events.emplace_back(what, MediaClock::now() - origin); }
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (auto& e : events)
            out.push_back(e.first);
        return out;
    }
};

// A source that counts what the loop asks of it; waits return at once.
class RecordingSource : public NSRunLoopEventSource {
public:
    // Only records the timeout and returns at once, so runOnce(true) never blocks the test.
    void wait(double timeout) override { waits.push_back(timeout); }
    void wake() override { ++wakes; }
    void dispatchInput() override { ++inputs; }

    std::vector<double> waits;
    // Atomic because wake is also called from other threads, as the cross-thread post below shows.
    std::atomic<int> wakes{0};
    int inputs = 0;
};

} // namespace

TEST_F(ManualClockLoop, ManualClockMovesOnlyByHandAndNeverBack)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Twenty real milliseconds leave the manual clock exactly where it was.
    EXPECT_EQ(MediaClock::now(), start);
    MediaClock::advance(1.5);
    EXPECT_DOUBLE_EQ(MediaClock::now(), start + 1.5);
    MediaClock::advanceTo(start); // the past: stays put
    EXPECT_DOUBLE_EQ(MediaClock::now(), start + 1.5);
    // Negative, NaN and infinite steps are each ignored.
    for (double bad : {-1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        MediaClock::advance(bad);
        EXPECT_DOUBLE_EQ(MediaClock::now(), start + 1.5) << bad;
    }

    // Run the manual clock far ahead of the system clock; switching back must not go backwards.
    MediaClock::advance(1000);
    double ahead = MediaClock::now();
    MediaClock::useSystemClock();
    // After the manual clock ran 1000 seconds ahead, leaving it must not bring now below where the
    // manual clock stood.
    EXPECT_GE(MediaClock::now(), ahead);
    EXPECT_FALSE(MediaClock::isManual());
    MediaClock::advance(1); // ignored without the manual clock
    EXPECT_LT(MediaClock::now(), ahead + 1);
    // Back on the manual clock, which the fixture's TearDown expects.
    MediaClock::useManualClock();
}

TEST_F(ManualClockLoop, TimersFireInDateOrderAndNotBeforeTheirTime)
{
    Trace trace{{}, start};
    std::vector<NSTimerPtr> timers;
    // Created out of date order, with b1 and b2 sharing a date, so the run shows the loop sorting
    // by date.
    for (auto [name, delay] : std::vector<std::pair<std::string, double>>{
             {"c", 0.3}, {"a", 0.1}, {"b1", 0.2}, {"b2", 0.2}, {"d", 2.0}})
        timers.push_back(NSTimer::scheduledTimerWithTimeInterval(delay, false, [&, name = name](const NSTimerPtr&) { trace(name); }));

    loop->runForSeconds(0.15);
    EXPECT_EQ(trace.names(), (std::vector<std::string>{"a"}));
    // runForSeconds advances the manual clock by the whole span, even though nothing was due after
    // 0.1.
    EXPECT_DOUBLE_EQ(MediaClock::now(), start + 0.15);

    loop->runForSeconds(0.85);
    // b1 fires before b2: timers with the same date keep their creation order.
    ASSERT_EQ(trace.names(), (std::vector<std::string>{"a", "b1", "b2", "c"}));
    // Each ran at its own fire date: the loop steps the clock to it instead of jumping past.
    EXPECT_NEAR(trace.events[0].second, 0.1, 1e-6);
    EXPECT_NEAR(trace.events[1].second, 0.2, 1e-6);
    EXPECT_NEAR(trace.events[3].second, 0.3, 1e-6);
    // timers[1] is a, already fired; timers[4] is d, still pending at start plus 2.
    EXPECT_FALSE(timers[1]->isValid()); // one-shot timers end after firing
    EXPECT_TRUE(timers[4]->isValid());
    EXPECT_NEAR(timers[4]->fireDate() - start, 2.0, 1e-6);

    timers[4]->invalidate();
    loop->runForSeconds(5);
    // d was invalidated before its date, so five more seconds add nothing.
    EXPECT_EQ(trace.events.size(), 4u);
}

TEST_F(ManualClockLoop, RepeatingTimerRepeatsUntilInvalidated)
{
    Trace trace{{}, start};
    int count = 0;
    auto timer = NSTimer::scheduledTimerWithTimeInterval(0.25, true, [&](const NSTimerPtr& t) {
        trace("tick");
        // Invalidating the timer from its own callback on the third tick stops it: ticks come at
        // 0.25, 0.5 and 0.75, and none later in the two seconds.
        if (++count == 3)
            t->invalidate();
    });
    loop->runForSeconds(2);
    ASSERT_EQ(count, 3);
    EXPECT_NEAR(trace.events[0].second, 0.25, 1e-6);
    EXPECT_NEAR(trace.events[1].second, 0.50, 1e-6);
    EXPECT_NEAR(trace.events[2].second, 0.75, 1e-6);
    EXPECT_FALSE(timer->isValid());

    // Invalidated from outside before its first firing: never fires.
    int other = 0;
    auto quiet = NSTimer::scheduledTimerWithTimeInterval(0.1, true, [&](const NSTimerPtr&) { ++other; });
    quiet->invalidate();
    loop->runForSeconds(1);
    EXPECT_EQ(other, 0);
}

TEST_F(ManualClockLoop, ZeroIntervalRepeatingTimerCannotSpinTheLoop)
{
    int count = 0;
    auto timer = NSTimer::scheduledTimerWithTimeInterval(0, true, [&](const NSTimerPtr&) { ++count; });
    ASSERT_TRUE(timer);
    // The loop raises a zero interval to some positive floor.
    EXPECT_GT(timer->timeInterval(), 0);
    // Without a floor on the interval this would never return.
    loop->runUntilIdle();
    loop->runForSeconds(0.01);
    timer->invalidate();
    EXPECT_GT(count, 0);
    // At most one firing per interval within 0.01 s, plus one; with an interval of 0.001 that is
    // ceil(10) + 1 = 11.
    EXPECT_LE(count, int(std::ceil(0.01 / timer->timeInterval())) + 1);
}

TEST_F(ManualClockLoop, DispatchAfterOnMainQueueKeepsItsPlaceAmongTimers)
{
    Trace trace{{}, start};
    auto t1 = NSTimer::scheduledTimerWithTimeInterval(0.3, false, [&](const NSTimerPtr&) { trace("timer 0.3"); });
    auto t2 = NSTimer::scheduledTimerWithTimeInterval(0.7, false, [&](const NSTimerPtr&) { trace("timer 0.7"); });
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, int64_t(0.5 * NSEC_PER_SEC)), dispatch_get_main_queue(),
                   [&] { trace("after 0.5"); });
    // A FOREVER deadline never comes due, even across the ten seconds run below.
    dispatch_after(DISPATCH_TIME_FOREVER, dispatch_get_main_queue(), [&] { trace("never"); });

    loop->runForSeconds(0.49);
    EXPECT_EQ(trace.names(), (std::vector<std::string>{"timer 0.3"}));
    loop->runForSeconds(10);
    // The delayed block runs between the timers at its own 0.5 s, so timers and dispatch_after
    // share one date order.
    ASSERT_EQ(trace.names(), (std::vector<std::string>{"timer 0.3", "after 0.5", "timer 0.7"}));
    EXPECT_NEAR(trace.events[1].second, 0.5, 1e-6);
}

TEST_F(ManualClockLoop, IdleLoopTicksNoFrames)
{
    int ticks = 0;
    uint64_t token = loop->addFrameObserver(NSRunLoopFrameStage::Display, [&](double) { ++ticks; });
    auto paused = DisplayLink::displayLinkWithBlock([&](const DisplayLinkPtr&) { ++ticks; });
    paused->setPaused(true);

    loop->runForSeconds(3600);
    EXPECT_EQ(ticks, 0);
    // With no frame requested and nothing due, the loop moves the manual clock across the full
    // hour without ticking.
    EXPECT_DOUBLE_EQ(MediaClock::now(), start + 3600);

    paused->invalidate();
    loop->removeFrameObserver(token);
}

TEST_F(ManualClockLoop, RedrawRequestTicksOnceAtOnceThenAtMostOncePerInterval)
{
    std::vector<double> ticks;
    uint64_t token = loop->addFrameObserver(NSRunLoopFrameStage::Display, [&](double t) { ticks.push_back(t - start); });

    // After a long idle spell a redraw happens in the same iteration that asked for it.
    loop->setNeedsFrame();
    // Two requests made before the iteration produce a single redraw.
    loop->setNeedsFrame();
    EXPECT_TRUE(loop->runOnce(false));
    ASSERT_EQ(ticks.size(), 1u);
    // The tick's time is start itself, with no wait for a frame slot.
    EXPECT_DOUBLE_EQ(ticks[0], 0);

    // A second request right away waits for the next frame slot, and runs there.
    loop->setNeedsFrame();
    loop->runUntilIdle();
    // runUntilIdle leaves the second request pending; the next slot is one frame after the first
    // tick, at about 0.016667.
    EXPECT_EQ(ticks.size(), 1u);
    loop->runForSeconds(1);
    ASSERT_EQ(ticks.size(), 2u);
    EXPECT_NEAR(ticks[1], kFrame, 1e-6);

    loop->removeFrameObserver(token);
}

TEST_F(ManualClockLoop, DisplayLinkTicksAtFrameRateWhileUnpausedInStageOrder)
{
    std::vector<std::string> order;
    std::vector<double> linkTimes;
    int linkTicks = 0;
    uint64_t present = loop->addFrameObserver(NSRunLoopFrameStage::Present, [&](double) { order.push_back("present"); });
    uint64_t layout = loop->addFrameObserver(NSRunLoopFrameStage::Layout, [&](double) { order.push_back("layout"); });
    uint64_t display = loop->addFrameObserver(NSRunLoopFrameStage::Display, [&](double) { order.push_back("display"); });
    auto link = DisplayLink::displayLinkWithBlock([&](const DisplayLinkPtr& l) {
        order.push_back("link");
        linkTimes.push_back(l->timestamp() - start);
        EXPECT_NEAR(l->targetTimestamp() - l->timestamp(), kFrame, 1e-6);
        ++linkTicks;
    });

    // Runs to half a frame before 1 s. Frames fall at 0, 1/60, ... up to 59/60 (0.98333), 60 of
    // them, and the frame at 1.0 falls outside.
    loop->runForSeconds(1.0 - kFrame / 2); // frames 0 .. 59
    EXPECT_EQ(linkTicks, 60);
    // Within a frame the link runs first, then layout, display and present, even though present
    // was registered first.
    EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 4),
              (std::vector<std::string>{"link", "layout", "display", "present"}));
    for (size_t i = 0; i < linkTimes.size(); ++i)
        EXPECT_NEAR(linkTimes[i], double(i) * kFrame, 1e-6);

    link->setPaused(true);
    loop->runForSeconds(5);
    EXPECT_EQ(linkTicks, 60);
    link->setPaused(false);
    loop->runForSeconds(0.1);
    EXPECT_GT(linkTicks, 60);
    link->invalidate();
    int afterInvalidate = linkTicks;
    loop->runForSeconds(1);
    // An invalidated link never ticks again.
    EXPECT_EQ(linkTicks, afterInvalidate);

    for (uint64_t token : {present, layout, display})
        loop->removeFrameObserver(token);
}

TEST_F(ManualClockLoop, IterationRunsInputTimersBlocksThenFrame)
{
    auto source = std::make_shared<RecordingSource>();
    // Installs the recording source so the loop's waits, wakes and input calls can be counted; it
    // is removed at the end.
    loop->setEventSource(source);
    std::vector<std::string> order;
    uint64_t token = loop->addFrameObserver(NSRunLoopFrameStage::Display, [&](double) { order.push_back("frame"); });
    auto timer = NSTimer::scheduledTimerWithTimeInterval(0.001, false, [&](const NSTimerPtr&) { order.push_back("timer"); });
    loop->performBlock([&] { order.push_back("block"); });
    loop->setNeedsFrame();
    // Moves time to the timer's date so all three kinds of work are ready for one iteration.
    MediaClock::advance(0.001);

    EXPECT_TRUE(loop->runOnce(true));
    // One iteration runs due timers, then posted blocks, then the frame.
    EXPECT_EQ(order, (std::vector<std::string>{"timer", "block", "frame"}));
    EXPECT_TRUE(source->waits.empty()); // work was ready, so it did not wait
    EXPECT_EQ(source->inputs, 1);

    // Idle with a manual clock: wait without a time limit (moving the clock wakes the loop).
    int wakesBefore = source->wakes;
    EXPECT_FALSE(loop->runOnce(true));
    ASSERT_EQ(source->waits.size(), 1u);
    // A negative timeout is how the loop asks for a wait with no limit.
    EXPECT_LT(source->waits[0], 0);
    MediaClock::advance(1);
    // Advancing the manual clock calls wake on the source.
    EXPECT_GT(source->wakes, wakesBefore);

    // A post from another thread wakes the installed source.
    wakesBefore = source->wakes;
    std::thread([&] { dispatch_async(dispatch_get_main_queue(), [] {}); }).join();
    EXPECT_GT(source->wakes, wakesBefore);
    // Runs the empty block just posted so it does not reach later tests.
    loop->runUntilIdle();

    loop->removeFrameObserver(token);
    loop->setEventSource(nullptr);
}

TEST(RunLoop, WaitTimeoutFollowsTheNextTimerOnTheSystemClock)
{
    const auto& loop = NSRunLoop::mainRunLoop();
    loop->runUntilIdle();
    auto source = std::make_shared<RecordingSource>();
    loop->setEventSource(source);
    auto timer = NSTimer::scheduledTimerWithTimeInterval(30, false, [](const NSTimerPtr&) {});
    loop->runOnce(true);
    ASSERT_EQ(source->waits.size(), 1u);
    // The timeout is the time left to the timer's date on the system clock; the lower bound of 20
    // leaves room for time spent before the wait.
    EXPECT_GT(source->waits[0], 20);
    EXPECT_LE(source->waits[0], 30);
    timer->invalidate();
    loop->setEventSource(nullptr);
}

TEST_F(ManualClockLoop, BlockThatRepostsItselfDoesNotStarveTheLoop)
{
    int runs = 0;
    std::function<void()> again = [&] {
        ++runs;
        loop->performBlock(again);
    };
    int fired = 0;
    auto timer = NSTimer::scheduledTimerWithTimeInterval(0.5, false, [&](const NSTimerPtr&) { ++fired; });
    loop->performBlock(again);

    EXPECT_TRUE(loop->runOnce(false));
    EXPECT_EQ(runs, 1); // the re-posted block waits for the next iteration
    MediaClock::advance(0.5);
    // Once the clock reaches the timer's date, one iteration runs both the timer and the next link
    // of the chain.
    loop->runOnce(false);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(runs, 2);
    loop->runUntilIdle(); // cut off with a log line instead of running forever
    EXPECT_GT(runs, 2);

    again = [] {}; // let the chain end
    loop->runUntilIdle();
}

TEST_F(ManualClockLoop, ThrowingCallbacksAreLoggedAndTheLoopGoesOn)
{
    int after = 0;
    loop->performBlock([] { throw std::runtime_error("block failure"); });
    loop->performBlock([&] { ++after; });
    // Throws an int, not a std::exception, so the loop must catch exceptions of any type.
    auto timer = NSTimer::scheduledTimerWithTimeInterval(0.1, false, [](const NSTimerPtr&) { throw 42; });
    auto timer2 = NSTimer::scheduledTimerWithTimeInterval(0.2, false, [&](const NSTimerPtr&) { ++after; });
    loop->runForSeconds(1);
    // Both the block after the throwing block and the timer after the throwing timer still ran.
    EXPECT_EQ(after, 2);
}

TEST(RunLoop, BlocksFromEightThreadsRunOnMainOnceInPerThreadOrder)
{
    const auto& loop = NSRunLoop::mainRunLoop();
    constexpr int kThreads = 8;
    // Eight threads of 2000 blocks make 16000 in all, and the last one to run stops the loop.
    constexpr int kPerThread = 2000;
    std::vector<std::vector<int>> seen(kThreads);
    std::atomic<int> offMain{0};
    // A plain int, since every block that touches it runs on the main thread.
    int total = 0;

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i)
                dispatch_async(dispatch_get_main_queue(), [&, t, i] {
                    if (!NSRunLoop::isMainThread())
                        ++offMain;
                    seen[t].push_back(i);
                    if (++total == kThreads * kPerThread)
                        loop->stop();
                });
        });
    // A generous safety net so a lost block fails the test instead of hanging it.
    auto safety = NSTimer::scheduledTimerWithTimeInterval(60, false, [&](const NSTimerPtr&) { loop->stop(); });
    // Blocks until the last posted block or the safety timer calls stop.
    loop->run();
    for (auto& thread : threads)
        thread.join();
    safety->invalidate();
    loop->runUntilIdle();

    EXPECT_EQ(offMain, 0);
    EXPECT_EQ(total, kThreads * kPerThread);
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), size_t(kPerThread)) << "thread " << t;
        // Each thread's blocks ran in the order that thread posted them.
        for (int i = 0; i < kPerThread; ++i)
            ASSERT_EQ(seen[t][i], i) << "thread " << t;
    }
}

TEST(RunLoop, SleepingLoopWakesForAPostAndForStop)
{
    const auto& loop = NSRunLoop::mainRunLoop();
    loop->runUntilIdle();
    bool ran = false;
    std::thread poster([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        dispatch_async(dispatch_get_main_queue(), [&] { ran = true; });
    });
    auto safety = NSTimer::scheduledTimerWithTimeInterval(60, false, [&](const NSTimerPtr&) {});
    auto begin = std::chrono::steady_clock::now();
    while (!ran && std::chrono::steady_clock::now() - begin < std::chrono::seconds(30))
        loop->runOnce(true); // nothing else is due for 60 s: only the post can end this wait
    poster.join();
    EXPECT_TRUE(ran);
    // Ending well before 30 s shows that the post woke the loop, not a timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(30));

    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // stop called from another thread must also wake the sleeping loop and end run.
        loop->stop();
    });
    begin = std::chrono::steady_clock::now();
    loop->run();
    stopper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(30));
    safety->invalidate();
}

TEST(RunLoop, MainThreadOnlyCallsAreRefusedElsewhere)
{
    const auto& loop = NSRunLoop::mainRunLoop();
    EXPECT_TRUE(NSRunLoop::isMainThread());
    bool ran = false;
    loop->performBlock([&] { ran = true; });
    std::thread([&] {
        EXPECT_FALSE(NSRunLoop::isMainThread());
        // Off the main thread, runOnce returns false and runs nothing, and the other run calls do
        // nothing either, so the block posted above stays pending.
        EXPECT_FALSE(loop->runOnce(false));
        loop->runUntilIdle();
        loop->runForSeconds(0.01);
    }).join();
    EXPECT_FALSE(ran);
    loop->runUntilIdle();
    EXPECT_TRUE(ran);

    // A null callback yields no timer and no link, and a null block is ignored.
    EXPECT_EQ(NSTimer::scheduledTimerWithTimeInterval(1, false, nullptr), nullptr);
    EXPECT_EQ(DisplayLink::displayLinkWithBlock(nullptr), nullptr);
    loop->performBlock(nullptr);
    loop->runUntilIdle();
}
