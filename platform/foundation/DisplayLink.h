#pragma once
// A per-frame callback on the main run loop. While a link is not paused the loop ticks at the
// frame rate and calls it once per tick; a paused link asks for no frames, so a loop with nothing
// to animate sleeps. The run loop keeps the link alive until it is invalidated.

#include <functional>
#include <memory>

class DisplayLink;
using DisplayLinkPtr = std::shared_ptr<DisplayLink>;

class DisplayLink {
public:
    using Block = std::function<void(const DisplayLinkPtr& link)>;

    // Added to the main run loop, not paused. Null for an empty block. Any thread.
    static DisplayLinkPtr displayLinkWithBlock(Block block);

    void setPaused(bool paused);
    bool isPaused() const;
    // Removes the link from the run loop and releases the block. Any thread.
    void invalidate();
    bool isValid() const;

    // Media time of the frame being shown (valid inside the block), the frame that follows it,
    // and the frame interval.
    double timestamp() const;
    double targetTimestamp() const;
    double duration() const;

private:
    friend class NSRunLoop;
    explicit DisplayLink(Block block);

    // Guarded by the main run loop's lock.
    std::shared_ptr<const Block> m_block;
    bool m_paused = false;
    bool m_valid = true;
    double m_timestamp = 0;
    double m_duration = 0;
};
