#pragma once
// A block that the main run loop runs at a media time, once or repeatedly. The run loop keeps a
// scheduled timer alive until it is invalidated (a one-shot timer invalidates itself after firing).

#include <cstdint>
#include <functional>
#include <memory>

class NSTimer;
using NSTimerPtr = std::shared_ptr<NSTimer>;

class NSTimer {
public:
    using Block = std::function<void(const NSTimerPtr& timer)>;

    // Fires on the main run loop `interval` seconds of media time from now, and then every
    // `interval` seconds if `repeats`. An interval below 0.1 ms (or NaN) is raised to 0.1 ms so a
    // zero interval cannot spin the loop; an infinite one never fires. Any thread. Null for an
    // empty block.
    static NSTimerPtr scheduledTimerWithTimeInterval(double interval, bool repeats, Block block);

    // Any thread. No firing starts after it returns; the block is released.
    void invalidate();
    bool isValid() const;

    double timeInterval() const { return m_interval; }
    bool repeats() const { return m_repeats; }
    // Media time of the next firing.
    double fireDate() const;

private:
    friend class NSRunLoop;
    NSTimer(double interval, bool repeats, Block block);

    const double m_interval;
    const bool m_repeats;
    // Guarded by the main run loop's lock.
    std::shared_ptr<const Block> m_block;
    double m_fireDate = 0;
    uint64_t m_sequence = 0;
    bool m_valid = true;
};
