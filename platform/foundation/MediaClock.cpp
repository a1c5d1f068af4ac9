/*
 * Keeps one process-wide media clock in state that is never destroyed and is guarded by a mutex.
 * In system mode it reads CLOCK_MONOTONIC plus an offset and never reports less than it reported
 * before. In manual mode it returns a stored time that only advance() and advanceTo() raise. Every
 * change of mode or of manual time releases the state mutex before it notifies observers. They run
 * from a copied list under a separate recursive mutex, so an observer may call back into the
 * clock.
 */
#include "foundation/MediaClock.h"

#include "foundation/NSLog.h"

#include <cmath>
#include <ctime>
#include <map>
#include <mutex>
#include <vector>

namespace {

double monotonicSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // tv_sec 5 with tv_nsec 250000000 gives 5.25 seconds.
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

struct ClockState {
    std::mutex mutex;
    // Held while observers run, so that once removeChangeObserver() returns its observer is not
    // running and will not run again. Recursive: an observer may read or move the clock.
    std::recursive_mutex notifyMutex;
    bool manual = false;
    double manualTime = 0;
    // System time is the monotonic clock plus this offset, so a switch back from a manual clock
    // that ran ahead never makes time go backwards.
    double offset = 0;
    double lastReported = 0;
    uint64_t nextToken = 1;
    std::map<uint64_t, std::function<void()>> observers;
};

// Never destroyed: worker threads may read the clock while static objects are torn down.
ClockState& state()
{
    static ClockState* s = new ClockState;
    return *s;
}

double nowLocked(ClockState& s)
{
    if (s.manual)
        return s.manualTime;
    double t = monotonicSeconds() + s.offset;
    // If monotonic plus offset comes out below a value already returned, the earlier value is
    // returned again, so readings never decrease.
    if (t > s.lastReported)
        s.lastReported = t;
    return s.lastReported;
}

void notifyObservers()
{
    ClockState& s = state();
    std::lock_guard notifying(s.notifyMutex);
    // Copied under s.mutex and called without it: an observer that calls now() or advance() would
    // otherwise block on the non-recursive mutex its own thread holds.
    std::vector<std::function<void()>> observers;
    {
        std::lock_guard lock(s.mutex);
        for (auto& [token, observer] : s.observers)
            observers.push_back(observer);
    }
    for (auto& observer : observers)
        observer();
}

} // namespace

double MediaClock::now()
{
    ClockState& s = state();
    std::lock_guard lock(s.mutex);
    return nowLocked(s);
}

void MediaClock::useManualClock()
{
    {
        ClockState& s = state();
        std::lock_guard lock(s.mutex);
        if (s.manual)
            return;
        // Frozen at the current reading, so the switch causes no jump.
        s.manualTime = nowLocked(s);
        s.manual = true;
    }
    notifyObservers();
}

void MediaClock::useSystemClock()
{
    {
        ClockState& s = state();
        std::lock_guard lock(s.mutex);
        if (!s.manual)
            return;
        // Manual time 100 against a system reading of 40 adds 60 to the offset, so system readings
        // resume at 100. Manual time 30 against 40 leaves the offset alone, and time moves forward
        // to 40.
        double system = monotonicSeconds() + s.offset;
        if (s.manualTime > system)
            s.offset += s.manualTime - system;
        s.lastReported = s.manualTime;
        s.manual = false;
    }
    notifyObservers();
}

bool MediaClock::isManual()
{
    ClockState& s = state();
    std::lock_guard lock(s.mutex);
    return s.manual;
}

void MediaClock::advance(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0) {
        NSLog("MediaClock: ignoring a step of %g seconds (steps must be finite and not negative)", seconds);
        return;
    }
    {
        ClockState& s = state();
        std::lock_guard lock(s.mutex);
        if (!s.manual) {
            NSLog("MediaClock: advance() needs the manual clock; ignored");
            return;
        }
        s.manualTime += seconds;
    }
    notifyObservers();
}

void MediaClock::advanceTo(double time)
{
    if (!std::isfinite(time)) {
        NSLog("MediaClock: ignoring a move to time %g", time);
        return;
    }
    {
        ClockState& s = state();
        std::lock_guard lock(s.mutex);
        if (!s.manual) {
            NSLog("MediaClock: advanceTo() needs the manual clock; ignored");
            return;
        }
        // A time at or before the current one changes nothing and notifies no one.
        if (time <= s.manualTime)
            return;
        s.manualTime = time;
    }
    notifyObservers();
}

uint64_t MediaClock::addChangeObserver(std::function<void()> observer)
{
    ClockState& s = state();
    std::lock_guard lock(s.mutex);
    // Tokens start at 1 and only increase, so 0 is never handed out and no token is reused.
    uint64_t token = s.nextToken++;
    s.observers.emplace(token, std::move(observer));
    return token;
}

void MediaClock::removeChangeObserver(uint64_t token)
{
    ClockState& s = state();
    // notifyMutex is taken before mutex, in the same order notifyObservers uses; a removal from
    // inside an observer on the same thread re-enters the recursive lock rather than waiting.
    std::lock_guard notifying(s.notifyMutex);
    std::lock_guard lock(s.mutex);
    s.observers.erase(token);
}

double CACurrentMediaTime()
{
    return MediaClock::now();
}
