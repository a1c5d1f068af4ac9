#pragma once
// The main run loop's event source while a desktop window is open: the loop sleeps in SDL's event
// queue (no polling, so an idle program uses no CPU) until input arrives, its next timer or frame
// is due, or another thread wakes it by posting a wake-up event to the queue.

#include "foundation/NSRunLoopEventSource.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

union SDL_Event;

class SDLEventSource final : public NSRunLoopEventSource {
public:
    using Handler = std::function<void(const SDL_Event& event)>;

    // `wakeEventType` is a user event type registered with SDL; such events only wake the loop.
    // Every other event goes to `handler`, on the main thread.
    SDLEventSource(uint32_t wakeEventType, Handler handler);
    ~SDLEventSource() override;

    void wait(double timeoutSeconds) override;
    void wake() override;
    // Hands at most a bounded batch of events to the handler so that frames keep coming during
    // a flood of input; the rest wait for the next iteration (which then does not sleep).
    void dispatchInput() override;

    // From now on wake() posts nothing: SDL's event queue is about to go away. Any thread.
    void close();

private:
    void handle(const SDL_Event& event);

    uint32_t m_wakeType;
    Handler m_handler;
    // The event a wait took off the queue, for the next dispatchInput.
    struct Pending;
    std::unique_ptr<Pending> m_pending;
    // One wake-up event in the queue at a time, however many threads post.
    std::atomic<bool> m_wakePosted{false};
    std::mutex m_closeMutex;
    bool m_closed = false;
};
