/*
 * Exercises the dispatch layer over real threads. Serial queues must keep order and run one block
 * at a time, and sync calls must see earlier blocks without deadlocking or starving. The main
 * queue runs only while the main thread drives NSRunLoop, and the global queue runs blocks side by
 * side. dispatch_after follows MediaClock, dispatch_time clamps, and null queues or blocks are
 * ignored. runMainLoopUntil serves waits that need main-queue blocks to run, while waitFor only
 * polls for results from worker threads.
 */
#include "foundation/Dispatch.h"
#include "foundation/MediaClock.h"
#include "foundation/NSRunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Runs the main loop until `done` holds, or a generous bound passes (then the test fails).
bool runMainLoopUntil(const std::function<bool()>& done, std::chrono::seconds bound = 30s)
{
    auto begin = std::chrono::steady_clock::now();
    while (!done()) {
        if (std::chrono::steady_clock::now() - begin > bound)
            return false;
        // Short slices, so done is checked again after each one. Returning false after the bound
        // lets the caller fail instead of hang.
        NSRunLoop::mainRunLoop()->runForSeconds(0.01);
    }
    return true;
}

bool waitFor(const std::function<bool()>& done, std::chrono::seconds bound = 30s)
{
    auto begin = std::chrono::steady_clock::now();
    while (!done()) {
        if (std::chrono::steady_clock::now() - begin > bound)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Checks that blocks of one queue never overlap.
struct OverlapDetector {
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    void enter()
    {
        // fetch_add returns the count from before this block entered, so any value other than 0
        // means another block of the same queue was still inside.
        if (inside.fetch_add(1) != 0)
            ++overlaps;
    }
    void leave() { inside.fetch_sub(1); }
};

} // namespace

TEST(Dispatch, SerialQueuesRunInOrderAndNeverConcurrently)
{
    // Several queues at once, with more blocks than one drain takes, so they share the workers.
    constexpr int kQueues = 4;
    // Four queues of 500 blocks each, queued round robin so their submissions interleave.
    constexpr int kBlocks = 500;
    std::vector<dispatch_queue_t> queues;
    std::vector<std::vector<int>> order(kQueues);
    std::vector<OverlapDetector> detectors(kQueues);
    for (int q = 0; q < kQueues; ++q)
        queues.push_back(dispatch_queue_create(("serial." + std::to_string(q)).c_str(), DISPATCH_QUEUE_SERIAL));
    for (int i = 0; i < kBlocks; ++i)
        for (int q = 0; q < kQueues; ++q)
            dispatch_async(queues[q], [&, q, i] {
                detectors[q].enter();
                order[q].push_back(i); // unsynchronised on purpose: serial means no lock is needed
                if (i % 50 == 0)
                    std::this_thread::yield();
                detectors[q].leave();
            });
    for (int q = 0; q < kQueues; ++q)
        dispatch_sync(queues[q], [] {}); // a barrier: runs after everything queued before it

    for (int q = 0; q < kQueues; ++q) {
        EXPECT_EQ(detectors[q].overlaps, 0);
        ASSERT_EQ(order[q].size(), size_t(kBlocks));
        for (int i = 0; i < kBlocks; ++i)
            ASSERT_EQ(order[q][i], i);
    }
    EXPECT_STREQ(dispatch_queue_get_label(queues[2]), "serial.2");
}

// Eight threads each post an increment and then a sync check on one serial queue. Because the
// queue runs in order, the check in round r finds its own thread's counter at exactly r, for
// example 3 in round 3, whatever the other threads post in between.
TEST(Dispatch, SyncOnASerialQueueSeesEachCallersEarlierBlocks)
{
    auto queue = dispatch_queue_create("counters", DISPATCH_QUEUE_SERIAL);
    constexpr int kThreads = 8;
    constexpr int kRounds = 200;
    std::vector<int> counters(kThreads, 0);
    OverlapDetector detector;
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int r = 1; r <= kRounds; ++r) {
                dispatch_async(queue, [&, t] {
                    detector.enter();
                    ++counters[t];
                    detector.leave();
                });
                dispatch_sync(queue, [&, t, r] {
                    detector.enter();
                    if (counters[t] != r)
                        ++mismatches;
                    detector.leave();
                });
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(detector.overlaps, 0);
}

TEST(Dispatch, SyncFromEveryWorkerCannotStarveTheSerialQueue)
{
    // More global blocks than workers, each waiting in sync on a serial queue that still has
    // asynchronous work queued ahead: the waiters themselves must move the queue along.
    auto queue = dispatch_queue_create("busy", DISPATCH_QUEUE_SERIAL);
    std::atomic<int> asyncDone{0};
    std::atomic<int> syncDone{0};
    constexpr int kAsync = 50;
    constexpr int kWaiters = 64;
    for (int i = 0; i < kAsync; ++i)
        dispatch_async(queue, [&] {
            std::this_thread::sleep_for(100us);
            ++asyncDone;
        });
    for (int i = 0; i < kWaiters; ++i)
        dispatch_async(dispatch_get_global_queue(QOS_CLASS_DEFAULT, 0), [&] {
            dispatch_sync(queue, [&] { ++syncDone; });
        });
    EXPECT_TRUE(waitFor([&] { return syncDone == kWaiters; }));
    // Each waiter's sync block was queued behind all 50 asynchronous ones, so once all 64 have
    // finished, the asynchronous ones must be done too.
    EXPECT_EQ(asyncDone, kAsync);
}

TEST(Dispatch, SyncThatCouldNeverReturnRunsAtOnce)
{
    // Onto a serial queue from its own block, and onto the main queue from the main thread.
    auto queue = dispatch_queue_create("reentrant", DISPATCH_QUEUE_SERIAL);
    std::vector<std::string> steps;
    // A sync onto the queue from its own block runs inline, as the order of steps shows; waiting
    // for the outer block to end would never return.
    dispatch_sync(queue, [&] {
        steps.push_back("outer");
        dispatch_sync(queue, [&] { steps.push_back("inner"); });
        steps.push_back("outer end");
    });
    EXPECT_EQ(steps, (std::vector<std::string>{"outer", "inner", "outer end"}));

    bool ran = false;
    // ran is checked with no turn of the loop in between, so this sync must run inline on the
    // calling main thread.
    dispatch_sync(dispatch_get_main_queue(), [&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST(Dispatch, SyncOntoMainFromAWorkerRunsOnTheMainThread)
{
    std::atomic<bool> onMain{false};
    std::atomic<bool> returned{false};
    // The worker's sync onto main blocks until the main thread turns the loop, which
    // runMainLoopUntil does below.
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [&] {
        dispatch_sync(dispatch_get_main_queue(), [&] { onMain = NSRunLoop::isMainThread(); });
        returned = true;
    });
    EXPECT_TRUE(runMainLoopUntil([&] { return returned.load(); }));
    EXPECT_TRUE(onMain);
}

TEST(Dispatch, GlobalQueueWorkHopsBackToMain)
{
    std::atomic<bool> workedOffMain{false};
    // These are plain bools because both the hop block and the loop that reads them run on the
    // main thread. workedOffMain is atomic because a worker writes it.
    bool hopRanOnMain = false;
    bool done = false;
    dispatch_async(dispatch_get_global_queue(QOS_CLASS_USER_INITIATED, 0), [&] {
        workedOffMain = !NSRunLoop::isMainThread();
        dispatch_async(dispatch_get_main_queue(), [&] {
            hopRanOnMain = NSRunLoop::isMainThread();
            done = true;
        });
    });
    EXPECT_TRUE(runMainLoopUntil([&] { return done; }));
    EXPECT_TRUE(workedOffMain);
    EXPECT_TRUE(hopRanOnMain);
}

TEST(Dispatch, GlobalQueueRunsBlocksAtTheSameTime)
{
    // The first block waits for the second: on a single thread this could never finish.
    std::mutex mutex;
    std::condition_variable changed;
    bool secondStarted = false;
    std::atomic<bool> firstFinished{false};
    auto global = dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_HIGH, 0);
    dispatch_async(global, [&] {
        bool sawSecond;
        {
            std::unique_lock lock(mutex);
            // wait_for with a predicate returns false only if 30 seconds pass without the second
            // block having started.
            sawSecond = changed.wait_for(lock, 30s, [&] { return secondStarted; });
        }
        firstFinished = sawSecond;
    });
    dispatch_async(global, [&] {
        std::lock_guard lock(mutex);
        secondStarted = true;
        changed.notify_all();
    });
    EXPECT_TRUE(waitFor([&] { return firstFinished.load(); }));
}

TEST(Dispatch, DispatchAfterOnABackgroundQueueFollowsTheManualClock)
{
    MediaClock::useManualClock();
    auto queue = dispatch_queue_create("later", DISPATCH_QUEUE_SERIAL);
    std::vector<int> order;
    std::atomic<int> ran{0};
    // Queued two seconds out before the one-second block, so the final order shows that blocks run
    // by due time, not by submission.
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, int64_t(2 * NSEC_PER_SEC)), queue, [&] { order.push_back(2); ++ran; });
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, int64_t(NSEC_PER_SEC)), queue, [&] { order.push_back(1); ++ran; });

    std::this_thread::sleep_for(50ms); // real time passing does not count
    dispatch_sync(queue, [] {});
    EXPECT_EQ(ran, 0);

    // At 1.5 seconds only the one-second block is due; the next advance, to 2.5, lets the
    // two-second one run.
    MediaClock::advance(1.5);
    EXPECT_TRUE(waitFor([&] { return ran == 1; }));
    MediaClock::advance(1);
    EXPECT_TRUE(waitFor([&] { return ran == 2; }));
    dispatch_sync(queue, [] {});
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    // Reached even if an expectation failed, since EXPECT does not end the test, so later tests
    // get the system clock back.
    MediaClock::useSystemClock();
}

TEST(Dispatch, DispatchTimeArithmetic)
{
    // All values are nanoseconds. From a base of 5e9, adding -5e9 lands on 0, which comes back as
    // 1, like the INT64_MIN case.
    const dispatch_time_t base = 5 * NSEC_PER_SEC;
    struct Case {
        dispatch_time_t when;
        int64_t delta;
        dispatch_time_t expected;
    } cases[] = {
        {base, 250, base + 250},
        {base, -int64_t(NSEC_PER_SEC), base - NSEC_PER_SEC},
        {base, INT64_MIN, 1},                              // clamps, and never becomes "now"
        {base, -int64_t(base), 1},
        {DISPATCH_TIME_FOREVER - 10, 100, DISPATCH_TIME_FOREVER}, // saturates
        {DISPATCH_TIME_FOREVER, -100, DISPATCH_TIME_FOREVER},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dispatch_time(c.when, c.delta), c.expected) << c.when << " + " << c.delta;

    MediaClock::useManualClock();
    double now = MediaClock::now();
    // On the manual clock, now cannot move between the two reads, so NOW plus 1 ms in nanoseconds
    // must equal the media time plus 0.001 s, within a microsecond.
    EXPECT_NEAR(double(dispatch_time(DISPATCH_TIME_NOW, int64_t(NSEC_PER_MSEC))) * 1e-9, now + 0.001, 1e-6);
    MediaClock::useSystemClock();
}

TEST(Dispatch, MissingQueueOrBlockIsIgnored)
{
    int ran = 0;
    dispatch_async(nullptr, [&] { ++ran; });
    dispatch_sync(nullptr, [&] { ++ran; });
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 0), nullptr, [&] { ++ran; });
    auto queue = dispatch_queue_create(nullptr, DISPATCH_QUEUE_SERIAL);
    EXPECT_STREQ(dispatch_queue_get_label(queue), "");
    dispatch_async(queue, nullptr);
    dispatch_sync(queue, nullptr);
    // A normal sync after the null block shows the queue still works, and it acts as a barrier
    // before ran is checked.
    dispatch_sync(queue, [] {});
    EXPECT_EQ(ran, 0);
}

TEST(Dispatch, ExitWithWorkStillQueuedIsOrderly)
{
    // Nothing to assert here: the process exits right after with blocks still queued, delayed
    // and running, which must neither crash nor hang (the suite runs this under the sanitizers).
    auto queue = dispatch_queue_create("unfinished", DISPATCH_QUEUE_SERIAL);
    for (int i = 0; i < 1000; ++i)
        dispatch_async(queue, [] { std::this_thread::sleep_for(1ms); });
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, int64_t(3600 * NSEC_PER_SEC)), queue, [] {});
    dispatch_async(dispatch_get_main_queue(), [] {});
    SUCCEED();
}
