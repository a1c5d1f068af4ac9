#pragma once
// The process's media time in seconds: a monotonic clock, or a manual one that tests move by hand.
// Timers, delayed main-queue blocks and the display tick all read it, so moving the manual clock
// makes them due in order. Media time never goes backwards, not even across a switch of clocks.

#include <cstdint>
#include <functional>

class MediaClock {
public:
    // Seconds; any thread.
    static double now();

    // Freezes media time at its current value; from now on only advance()/advanceTo() move it.
    static void useManualClock();
    // Back to the monotonic clock, continuing from the current media time.
    static void useSystemClock();
    static bool isManual();

    // Manual clock only (logged and ignored otherwise). Negative, NaN or infinite steps are
    // ignored with a log line; advanceTo() to a time in the past leaves the clock where it is.
    static void advance(double seconds);
    static void advanceTo(double time);

    // Called on the thread that moved or switched the clock, after the change, so that anything
    // sleeping until a media time can look again (the run loop and the dispatch timer thread).
    static uint64_t addChangeObserver(std::function<void()> observer);
    static void removeChangeObserver(uint64_t token);
};

// Media time in seconds, as the animation and timing code reads it.
double CACurrentMediaTime();
