/*
 * Creates timers and hands them to the main run loop, which owns their schedule. isValid and
 * fireDate read their fields under that loop's mutex, because the loop changes them while firing.
 * invalidate defers entirely to the loop's removeTimer.
 */
#include "foundation/NSTimer.h"

#include "foundation/MediaClock.h"
#include "foundation/NSLog.h"
#include "foundation/NSRunLoop.h"

#include <cmath>

namespace {
constexpr double kMinimumInterval = 0.0001;
}

NSTimer::NSTimer(double interval, bool repeats, Block block)
    : m_interval(interval), m_repeats(repeats), m_block(std::make_shared<const Block>(std::move(block)))
{
}

NSTimerPtr NSTimer::scheduledTimerWithTimeInterval(double interval, bool repeats, Block block)
{
    if (!block) {
        NSLog("NSTimer: a timer needs a block; none scheduled");
        return nullptr;
    }
    if (std::isnan(interval))
        NSLog("NSTimer: interval NaN treated as %g seconds", kMinimumInterval);
    // The negated comparison also catches NaN, which fails every comparison. Zero and negative
    // intervals are likewise raised to 0.1 ms.
    if (!(interval >= kMinimumInterval))
        interval = kMinimumInterval;
    auto timer = NSTimerPtr(new NSTimer(interval, repeats, std::move(block)));
    NSRunLoop::mainRunLoop()->addTimer(timer, MediaClock::now() + interval);
    return timer;
}

void NSTimer::invalidate()
{
    NSRunLoop::mainRunLoop()->removeTimer(*this);
}

bool NSTimer::isValid() const
{
    std::lock_guard lock(NSRunLoop::mainRunLoop()->mutex());
    return m_valid;
}

double NSTimer::fireDate() const
{
    std::lock_guard lock(NSRunLoop::mainRunLoop()->mutex());
    return m_fireDate;
}
