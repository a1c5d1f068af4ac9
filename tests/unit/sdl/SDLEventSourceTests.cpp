// The run loop's wait in SDL's event queue: woken from other threads, one wake-up event however
// many wakes, every event handed over in order, in bounded batches.

#include "backends/sdl/SDLEventSource.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

class SDLEventSourceTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Only SDL's event subsystem is started, and the flush drops anything an earlier test left
        // queued, so the counts from queued() start at zero.
        ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        // Two consecutive user event types are registered: the first is the wake type handed to
        // the source, and the second is the input type that push() posts. SDL_RegisterEvents
        // returns (uint32_t)-1 when no types are left.
        wakeType = SDL_RegisterEvents(2);
        ASSERT_NE(wakeType, uint32_t(-1));
        inputType = wakeType + 1;
        // The handler records the codes of inputType events only, so `received` stays empty if a
        // wake-up event ever reaches it.
        source = std::make_shared<SDLEventSource>(wakeType, [this](const SDL_Event& e) {
            if (e.type == inputType)
                received.push_back(e.user.code);
        });
    }
    void TearDown() override
    {
        // The source is released before SDL_Quit, so it never outlives the event subsystem it was
        // built on.
        source.reset();
        SDL_Quit();
    }

    void push(int code)
    {
        SDL_Event e{};
        e.type = inputType;
        e.user.code = code;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    int queued(uint32_t type)
    {
        // With a null array and SDL_PEEKEVENT, SDL_PeepEvents counts the queued events of this
        // type without removing them.
        return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, type, type);
    }

    uint32_t wakeType = 0;
    uint32_t inputType = 0;
    std::shared_ptr<SDLEventSource> source;
    std::vector<int> received;
};

TEST_F(SDLEventSourceTest, WakeFromAnotherThreadEndsAWait)
{
    std::thread waker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        source->wake();
    });
    const auto start = std::chrono::steady_clock::now();
    // The timeout is far longer than the 50 ms the waker sleeps. A waited time under 10 seconds
    // therefore shows the wake ended the wait, not the timeout.
    source->wait(20);
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    waker.join();
    EXPECT_LT(waited, 10) << "the wait ran to its timeout; the wake was lost";
    source->dispatchInput();
    EXPECT_TRUE(received.empty()) << "a wake-up reached the input handler";
}

TEST_F(SDLEventSourceTest, ManyWakesPostOneEventUntilItIsHandled)
{
    // A thousand wakes before any dispatch must leave exactly one wake event queued. Once
    // dispatchInput consumes it, the next wake posts a new one.
    for (int i = 0; i < 1000; ++i)
        source->wake();
    EXPECT_EQ(queued(wakeType), 1);
    source->dispatchInput();
    EXPECT_EQ(queued(wakeType), 0);
    source->wake();
    EXPECT_EQ(queued(wakeType), 1);

    // After close, nothing more is posted.
    source->dispatchInput();
    source->close();
    source->wake();
    EXPECT_EQ(queued(wakeType), 0);
}

TEST_F(SDLEventSourceTest, EveryEventArrivesInOrderInBoundedBatches)
{
    // The event a wait takes off the queue comes first.
    push(0);
    // This wait takes event 0 off the queue while events 1 to 999 are not yet posted. The order
    // check below then proves the source keeps that event and delivers it first.
    source->wait(1);
    for (int i = 1; i < 1000; ++i)
        push(i);
    source->dispatchInput();
    ASSERT_FALSE(received.empty());
    // A first batch smaller than 1000 shows that dispatch is bounded. The loop then drains the
    // rest with at most 100 rounds of wait(0) followed by dispatch.
    EXPECT_LT(received.size(), 1000u) << "one dispatch drained a flood without a frame in between";
    for (int round = 0; round < 100 && received.size() < 1000; ++round) {
        source->wait(0);
        source->dispatchInput();
    }
    ASSERT_EQ(received.size(), 1000u);
    // Every code from 0 to 999 must arrive exactly once, in the order it was pushed.
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(received[size_t(i)], i);
}

} // namespace
