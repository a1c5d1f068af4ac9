#include "foundation/Dispatch.h"

#include "foundation/MediaClock.h"
#include "foundation/NSLog.h"

#include <cmath>

dispatch_queue_t dispatch_get_main_queue()
{
    return DispatchQueue::mainQueue();
}

dispatch_queue_t dispatch_get_global_queue(intptr_t identifier, uintptr_t flags)
{
    if (flags != 0)
        NSLog("dispatch_get_global_queue: flags %#lx are reserved and ignored", static_cast<unsigned long>(flags));
    return DispatchQueue::globalQueue();
}

dispatch_queue_t dispatch_queue_create(const char* label, dispatch_queue_attr_t attr)
{
    return DispatchQueue::create(label ? label : "", attr);
}

const char* dispatch_queue_get_label(const dispatch_queue_t& queue)
{
    return queue ? queue->label().c_str() : "";
}

void dispatch_async(const dispatch_queue_t& queue, dispatch_block_t block)
{
    if (!queue) {
        NSLog("dispatch_async: no queue; the block is not run");
        return;
    }
    queue->async(std::move(block));
}

void dispatch_sync(const dispatch_queue_t& queue, const dispatch_block_t& block)
{
    if (!queue) {
        NSLog("dispatch_sync: no queue; the block is not run");
        return;
    }
    queue->sync(block);
}

void dispatch_after(dispatch_time_t when, const dispatch_queue_t& queue, dispatch_block_t block)
{
    if (!queue) {
        NSLog("dispatch_after: no queue; the block is not run");
        return;
    }
    if (when == DISPATCH_TIME_FOREVER) {
        NSLog("dispatch_after: a block for queue '%s' at DISPATCH_TIME_FOREVER never runs", queue->label().c_str());
        return;
    }
    queue->after(when, std::move(block));
}

dispatch_time_t dispatch_time(dispatch_time_t when, int64_t delta)
{
    if (when == DISPATCH_TIME_FOREVER)
        return DISPATCH_TIME_FOREVER;
    dispatch_time_t base = when;
    if (when == DISPATCH_TIME_NOW)
        base = static_cast<dispatch_time_t>(std::llround(MediaClock::now() * 1e9));
    dispatch_time_t result;
    if (delta >= 0) {
        auto step = static_cast<dispatch_time_t>(delta);
        result = base >= DISPATCH_TIME_FOREVER - step ? DISPATCH_TIME_FOREVER : base + step;
    } else {
        // Magnitude without overflow for INT64_MIN.
        auto step = static_cast<dispatch_time_t>(-(delta + 1)) + 1;
        result = base > step ? base - step : 0;
    }
    // 0 would read as "now" again, relative to a later clock.
    return result == DISPATCH_TIME_NOW ? 1 : result;
}
