#include "backends/sdl/SDLEventSource.h"

#include "foundation/NSLog.h"

#include <SDL.h>

#include <climits>
#include <cmath>

namespace {

// Enough for a burst of pointer motion, small enough that a frame is never held up for long.
constexpr int kMaxEventsPerDispatch = 256;

} // namespace

struct SDLEventSource::Pending {
    SDL_Event event;
    bool present = false;
};

SDLEventSource::SDLEventSource(uint32_t wakeEventType, Handler handler)
    : m_wakeType(wakeEventType), m_handler(std::move(handler)), m_pending(std::make_unique<Pending>())
{
}

SDLEventSource::~SDLEventSource() = default;

void SDLEventSource::wait(double timeoutSeconds)
{
    if (m_pending->present)
        return;
    SDL_Event event;
    int got;
    if (std::isnan(timeoutSeconds) || timeoutSeconds < 0) {
        got = SDL_WaitEvent(&event);
    } else {
        // Whole milliseconds, rounded up so that the loop does not wake just before its deadline
        // and spin until it.
        const double ms = std::ceil(timeoutSeconds * 1000.0);
        got = ms <= 0 ? SDL_PollEvent(&event) : SDL_WaitEventTimeout(&event, ms >= INT_MAX ? INT_MAX : int(ms));
    }
    if (got == 1) {
        m_pending->event = event;
        m_pending->present = true;
    }
}

void SDLEventSource::wake()
{
    // The flag is cleared before the event is handled, so a wake that races with the handling
    // posts again rather than being lost.
    if (m_wakePosted.exchange(true))
        return;
    std::lock_guard lock(m_closeMutex);
    if (m_closed)
        return;
    SDL_Event event{};
    event.type = m_wakeType;
    if (SDL_PushEvent(&event) != 1) {
        m_wakePosted = false;
        NSLog("SDLEventSource: cannot post a wake-up event (%s)", SDL_GetError());
    }
}

void SDLEventSource::dispatchInput()
{
    int handled = 0;
    if (m_pending->present) {
        m_pending->present = false;
        const SDL_Event event = m_pending->event;
        handle(event);
        ++handled;
    }
    SDL_Event event;
    while (handled < kMaxEventsPerDispatch && SDL_PollEvent(&event) == 1) {
        handle(event);
        ++handled;
    }
}

void SDLEventSource::close()
{
    std::lock_guard lock(m_closeMutex);
    m_closed = true;
}

void SDLEventSource::handle(const SDL_Event& event)
{
    if (event.type == m_wakeType) {
        m_wakePosted = false;
        return;
    }
    if (m_handler)
        m_handler(event);
}
