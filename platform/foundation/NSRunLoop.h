#pragma once
// The main thread's run loop. One iteration: input from the event source, due timers, the
// main-queue blocks posted before the iteration began, then the display tick when a frame is due.
// A frame is due only while something asks for frames (setNeedsFrame(), or a display link that is
// not paused), at most once per frame interval; with nothing to do the loop sleeps in its event
// source until a post, an input event, the next timer or the next frame.
//
// The main thread is the process's initial thread. Posting blocks, scheduling timers, stop() and
// wake() work from any thread; the run methods, setEventSource() and the frame observers belong
// to the main thread (called elsewhere they log a line and do nothing).

#include "foundation/NSRunLoopEventSource.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class NSRunLoop;
class NSTimer;
class DisplayLink;
using NSRunLoopPtr = std::shared_ptr<NSRunLoop>;

// The order in which frame observers run in a tick, after the display links.
enum class NSRunLoopFrameStage : int {
    Animation = 0,
    Layout = 1,
    Display = 2,
    Present = 3,
    // The frame is on screen: what it showed for the first time starts from here.
    Presented = 4,
};

class NSRunLoop {
public:
    // The loop of the main thread; it lives for the whole process.
    static const NSRunLoopPtr& mainRunLoop();
    static bool isMainThread();

    // Runs until stop(). A stop() that arrives while no run method is running makes the next one
    // return at once.
    void run();
    // Makes the innermost running run method return. Any thread.
    void stop();
    // Runs until media time `date` (or stop()). With the manual clock it does not sleep: it moves
    // the clock to each timer, delayed block and frame due before `date` in turn, runs it, and
    // leaves the clock at `date`.
    void runUntilDate(double date);
    void runForSeconds(double seconds);
    // One iteration; with waitIfIdle it first sleeps when nothing is ready (until a post, input,
    // the next timer or frame). Returns whether it ran any timer, block or frame.
    bool runOnce(bool waitIfIdle);
    // Runs iterations without waiting until nothing is ready at the current media time. A loop
    // that never settles (a block that always posts another) is cut off after a bounded number
    // of iterations with a log line.
    void runUntilIdle();

    // Any thread. Runs `block` on the main thread in a later iteration; FIFO across all posters.
    void performBlock(std::function<void()> block);
    // Any thread. Wakes the loop if it sleeps.
    void wake();

    // Null restores the default (eventfd) source.
    void setEventSource(std::shared_ptr<NSRunLoopEventSource> source);
    std::shared_ptr<NSRunLoopEventSource> eventSource() const;

    // Display tick. Asks for one frame (a pending redraw): it runs in this iteration when the last
    // frame is at least one interval old, else one interval after the last. Any thread.
    void setNeedsFrame();
    // Seconds per frame; 1/60 unless a backend sets its display's refresh (kept within 1/240 .. 1/10).
    double frameInterval() const;
    void setFrameInterval(double seconds);
    // Called on every tick, by stage and then in the order added, with the frame's media time.
    // Observers never ask for frames themselves. Returns a token for removeFrameObserver().
    uint64_t addFrameObserver(NSRunLoopFrameStage stage, std::function<void(double timestamp)> observer);
    void removeFrameObserver(uint64_t token);

    ~NSRunLoop();
    NSRunLoop(const NSRunLoop&) = delete;
    NSRunLoop& operator=(const NSRunLoop&) = delete;

private:
    friend class NSTimer;
    friend class DisplayLink;
    friend class DispatchQueue;
    struct State;

    NSRunLoop();
    // Guards the loop's queues and the state of its timers and display links.
    std::mutex& mutex() const;
    bool requireMainThread(const char* what) const;

    void addTimer(const std::shared_ptr<NSTimer>& timer, double fireDate);
    void removeTimer(NSTimer& timer);
    // One-shot block at a media time (delayed main-queue work).
    void performBlockAt(double date, std::function<void()> block);
    void addDisplayLink(const std::shared_ptr<DisplayLink>& link);
    void removeDisplayLink(DisplayLink& link);
    void displayLinkChanged();

    bool iterate(bool waitIfIdle, double deadline);
    bool drainUntilIdle();
    bool hasReadyWorkLocked(double now) const;
    bool frameWantedLocked() const;
    double nextEventDateLocked() const;
    bool fireDueTimers();
    bool runPostedBlocks();
    bool tickIfDue();
    bool consumeStop();
    std::shared_ptr<NSRunLoopEventSource> currentSource() const;

    std::unique_ptr<State> m_state;
};
