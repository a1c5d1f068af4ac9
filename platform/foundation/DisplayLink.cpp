/*
 * Holds a per-frame block and its paused, valid and timing fields, each read and written under the
 * main run loop's mutex. A link joins the main run loop as soon as it is made and leaves it only
 * through invalidate(). Nothing here writes the timestamp or duration; the run loop, a friend
 * class, reaches the fields directly.
 */
#include "foundation/DisplayLink.h"

#include "foundation/NSLog.h"
#include "foundation/NSRunLoop.h"

DisplayLink::DisplayLink(Block block) : m_block(std::make_shared<const Block>(std::move(block))) {}

DisplayLinkPtr DisplayLink::displayLinkWithBlock(Block block)
{
    // An empty std::function gives null and a log line, and nothing is added to the run loop.
    if (!block) {
        NSLog("DisplayLink: a display link needs a block; none made");
        return nullptr;
    }
    auto link = DisplayLinkPtr(new DisplayLink(std::move(block)));
    // Registered before it is returned, so the loop already holds a reference when the caller gets
    // the pointer.
    NSRunLoop::mainRunLoop()->addDisplayLink(link);
    return link;
}

void DisplayLink::setPaused(bool paused)
{
    const auto& loop = NSRunLoop::mainRunLoop();
    {
        std::lock_guard lock(loop->mutex());
        // Setting the same value returns early, so a repeated unpause does not notify the loop
        // again.
        if (m_paused == paused)
            return;
        m_paused = paused;
    }
    // Only unpausing notifies the loop, and only after the lock has been released.
    if (!paused)
        loop->displayLinkChanged();
}

bool DisplayLink::isPaused() const
{
    std::lock_guard lock(NSRunLoop::mainRunLoop()->mutex());
    return m_paused;
}

void DisplayLink::invalidate()
{
    NSRunLoop::mainRunLoop()->removeDisplayLink(*this);
}

bool DisplayLink::isValid() const
{
    std::lock_guard lock(NSRunLoop::mainRunLoop()->mutex());
    return m_valid;
}

double DisplayLink::timestamp() const
{
    std::lock_guard lock(NSRunLoop::mainRunLoop()->mutex());
    return m_timestamp;
}

double DisplayLink::targetTimestamp() const
{
    std::lock_guard lock(NSRunLoop::mainRunLoop()->mutex());
    // With timestamp 10.0 and duration 1/60 this gives about 10.0167.
    return m_timestamp + m_duration;
}

double DisplayLink::duration() const
{
    std::lock_guard lock(NSRunLoop::mainRunLoop()->mutex());
    return m_duration;
}
