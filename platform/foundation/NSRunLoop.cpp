/*
 * A main-thread run loop. Each iteration may wait on an event source, then dispatches input, fires
 * due timers, runs posted blocks and delivers a display frame when one is due. One mutex in State
 * guards the block queue, the timer map, display links, frame observers, frame timing and the
 * current source; any thread may post blocks, add timers, request frames or wake the loop, while
 * running, changing the source and adding or removing frame observers are refused off the main
 * thread. Callbacks run outside the lock and their exceptions are logged. Time comes from
 * MediaClock; with a manual clock runUntilDate steps the clock from event to event instead of
 * sleeping.
 */
#include "foundation/NSRunLoop.h"

#include "foundation/DisplayLink.h"
#include "foundation/MediaClock.h"
#include "foundation/NSLog.h"
#include "foundation/NSTimer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <limits>
#include <map>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

// Stands for "no deadline" and, as a next-event date, for "nothing scheduled".
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// A loop that is still busy after this many back-to-back iterations is not going to settle.
constexpr int kIdleIterationLimit = 10000;

// The source used when no backend supplies one: nothing but a wake-up flag.
class WakeOnlyEventSource final : public NSRunLoopEventSource {
public:
    // A negative timeout waits until woken, zero never blocks, a positive one waits at most that
    // long. A wake that came before the wait makes it return at once, and clearing the flag means
    // each wake ends one wait only.
    void wait(double timeoutSeconds) override
    {
        std::unique_lock lock(m_mutex);
        auto woken = [this] { return m_woken; };
        if (timeoutSeconds < 0)
            m_condition.wait(lock, woken);
        else if (timeoutSeconds > 0)
            m_condition.wait_for(lock, std::chrono::duration<double>(std::min(timeoutSeconds, 86400.0)), woken);
        m_woken = false;
    }

    void wake() override
    {
        {
            std::lock_guard lock(m_mutex);
            m_woken = true;
        }
        m_condition.notify_one();
    }

    void dispatchInput() override {}

private:
    std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_woken = false;
};

template <typename F>
void runGuarded(const char* what, F&& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        NSLog("NSRunLoop: a %s threw an exception: %s", what, e.what());
    } catch (...) {
        NSLog("NSRunLoop: a %s threw an exception", what);
    }
}

} // namespace

struct NSRunLoop::State {
    mutable std::mutex mutex;
    std::deque<std::function<void()>> blocks;
    // Keyed by fire date, then by the order of scheduling.
    std::map<std::pair<double, uint64_t>, std::shared_ptr<NSTimer>> timers;
    uint64_t nextSequence = 1;

    std::vector<std::shared_ptr<DisplayLink>> links;
    struct Observer {
        uint64_t token;
        NSRunLoopFrameStage stage;
        std::function<void(double)> block;
    };
    std::vector<Observer> observers;
    uint64_t nextObserverToken = 1;
    bool frameRequested = false;
    // Starting at minus infinity makes the first wanted frame due immediately.
    double lastFrameTime = -kInfinity;
    double frameInterval = 1.0 / 60.0;

    // Kept apart from `source` so setEventSource(nullptr) can put it back.
    std::shared_ptr<NSRunLoopEventSource> defaultSource = std::make_shared<WakeOnlyEventSource>();
    std::shared_ptr<NSRunLoopEventSource> source = defaultSource;

    std::atomic<bool> stopRequested{false};
};

const NSRunLoopPtr& NSRunLoop::mainRunLoop()
{
    // Never destroyed: other threads may still post to it while the process exits.
    static const NSRunLoopPtr* loop = [] {
        auto* p = new NSRunLoopPtr(new NSRunLoop);
        NSRunLoop* raw = p->get();
        // A change of the clock wakes the loop so a wait timed against the old time is worked out
        // again.
        MediaClock::addChangeObserver([raw] { raw->wake(); });
        return p;
    }();
    return *loop;
}

bool NSRunLoop::isMainThread()
{
    // The main thread is the one whose thread id equals the process id; each thread works this out
    // once.
    static thread_local const bool isMain = syscall(SYS_gettid) == getpid();
    return isMain;
}

NSRunLoop::NSRunLoop() : m_state(std::make_unique<State>()) {}

NSRunLoop::~NSRunLoop() = default;

std::mutex& NSRunLoop::mutex() const
{
    return m_state->mutex;
}

bool NSRunLoop::requireMainThread(const char* what) const
{
    if (isMainThread())
        return true;
    NSLog("NSRunLoop: %s must be called on the main thread; ignored", what);
    return false;
}

// MARK: - Running

void NSRunLoop::run()
{
    if (!requireMainThread("run()"))
        return;
    // The flag is consumed, so a stop() that came before run() makes it return without iterating,
    // and the next run() starts clean.
    while (!consumeStop())
        iterate(true, kInfinity);
}

void NSRunLoop::stop()
{
    // Set before the wake, so the woken loop sees it when its wait returns.
    m_state->stopRequested = true;
    wake();
}

bool NSRunLoop::consumeStop()
{
    return m_state->stopRequested.exchange(false);
}

void NSRunLoop::runForSeconds(double seconds)
{
    if (std::isnan(seconds)) {
        NSLog("NSRunLoop: runForSeconds(NaN) ignored");
        return;
    }
    // Negative durations count as zero: the loop runs only what is due now.
    runUntilDate(MediaClock::now() + std::max(seconds, 0.0));
}

void NSRunLoop::runUntilDate(double date)
{
    if (!requireMainThread("runUntilDate()"))
        return;
    if (std::isnan(date)) {
        NSLog("NSRunLoop: runUntilDate(NaN) ignored");
        return;
    }
    // An infinite date has no deadline to reach: only stop() ends it, as with run().
    if (date == kInfinity) {
        run();
        return;
    }
    for (;;) {
        // E.g. clock at 0, a timer at 2, date 5: drain, advance to 2, drain (the timer fires), the
        // next event is now beyond 5, so leave the loop, advance to 5 and drain once more.
        if (MediaClock::isManual()) {
            // Never sleep for real: step the clock from one due event to the next.
            if (!drainUntilIdle())
                return;
            double next;
            {
                std::lock_guard lock(m_state->mutex);
                next = nextEventDateLocked();
            }
            if (next > date)
                break;
            MediaClock::advanceTo(next);
            continue;
        }
        // On a real clock each iteration waits no later than the date.
        if (MediaClock::now() >= date)
            break;
        iterate(true, date);
        if (consumeStop())
            return;
    }
    // A manual clock ends exactly at the date, and work due at that moment still runs.
    if (MediaClock::isManual()) {
        MediaClock::advanceTo(date);
        drainUntilIdle();
    }
}

bool NSRunLoop::runOnce(bool waitIfIdle)
{
    if (!requireMainThread("runOnce()"))
        return false;
    // Returns whether any phase did work.
    return iterate(waitIfIdle, kInfinity);
}

void NSRunLoop::runUntilIdle()
{
    if (!requireMainThread("runUntilIdle()"))
        return;
    drainUntilIdle();
}

// Runs iterations that never wait until one does nothing; returns false only when a stop was
// consumed. After the iteration limit it logs and gives up with true, so a block that keeps
// reposting cannot hang the caller.
bool NSRunLoop::drainUntilIdle()
{
    for (int i = 0; i < kIdleIterationLimit; ++i) {
        if (consumeStop())
            return false;
        if (!iterate(false, kInfinity))
            return true;
    }
    NSLog("NSRunLoop: still busy after %d iterations; something keeps posting work", kIdleIterationLimit);
    return true;
}

bool NSRunLoop::iterate(bool waitIfIdle, double deadline)
{
    // Taken once, so waiting and dispatching use the same source.
    auto source = currentSource();
    // With a stop pending there is no wait, so the stop takes effect on the next check.
    if (waitIfIdle && !m_state->stopRequested) {
        double now = MediaClock::now();
        double timeout = -1;
        bool ready;
        {
            std::lock_guard lock(m_state->mutex);
            // Readiness and the next date are read under the same lock that posting takes; work
            // posted after this wakes the source, and the kept wake flag makes the wait return at
            // once, so no wake-up is lost.
            ready = hasReadyWorkLocked(now);
            // E.g. now 10.0, a timer at 10.25, deadline 11: timeout 0.25. Posted blocks give minus
            // infinity, so the timeout is 0; nothing scheduled leaves -1, wait until woken.
            double next = std::min(nextEventDateLocked(), deadline);
            // A manual clock only moves when someone moves it, and that wakes the loop.
            if (!MediaClock::isManual() && next < kInfinity)
                timeout = std::max(0.0, next - now);
        }
        if (!ready)
            source->wait(timeout);
    }
    runGuarded("input handler", [&] { source->dispatchInput(); });
    bool did = fireDueTimers();
    // Each phase is called before `||` is tried, so every phase runs even when an earlier one did
    // work.
    did = runPostedBlocks() || did;
    did = tickIfDue() || did;
    return did;
}

bool NSRunLoop::frameWantedLocked() const
{
    if (m_state->frameRequested)
        return true;
    // A frame is wanted on an explicit request or while any display link is not paused.
    return std::any_of(m_state->links.begin(), m_state->links.end(),
                       [](const auto& link) { return !link->m_paused; });
}

bool NSRunLoop::hasReadyWorkLocked(double now) const
{
    if (!m_state->blocks.empty())
        return true;
    if (!m_state->timers.empty() && m_state->timers.begin()->first.first <= now)
        return true;
    // A frame is ready once a full interval has passed since the last one.
    return frameWantedLocked() && now >= m_state->lastFrameTime + m_state->frameInterval;
}

double NSRunLoop::nextEventDateLocked() const
{
    double next = kInfinity;
    // Posted blocks are due now, so the date is minus infinity.
    if (!m_state->blocks.empty())
        next = -kInfinity;
    if (!m_state->timers.empty())
        next = std::min(next, m_state->timers.begin()->first.first);
    if (frameWantedLocked())
        next = std::min(next, m_state->lastFrameTime + m_state->frameInterval);
    return next;
}

// MARK: - Main-queue blocks

void NSRunLoop::performBlock(std::function<void()> block)
{
    // An empty block is refused here rather than thrown as bad_function_call when the queue runs.
    if (!block) {
        NSLog("NSRunLoop: performBlock() with an empty block ignored");
        return;
    }
    bool wasEmpty;
    {
        std::lock_guard lock(m_state->mutex);
        wasEmpty = m_state->blocks.empty();
        m_state->blocks.push_back(std::move(block));
    }
    // A non-empty queue has already woken the loop, or the loop is about to run it.
    if (wasEmpty)
        wake();
}

bool NSRunLoop::runPostedBlocks()
{
    size_t count;
    {
        std::lock_guard lock(m_state->mutex);
        count = m_state->blocks.size();
    }
    // Only the blocks that were there when the phase began: a block that posts another cannot
    // starve input, timers or frames. One at a time, so a nested run keeps the order.
    size_t ran = 0;
    for (; ran < count; ++ran) {
        std::function<void()> block;
        {
            std::lock_guard lock(m_state->mutex);
            // A nested run inside an earlier block may already have taken the rest.
            if (m_state->blocks.empty())
                break;
            block = std::move(m_state->blocks.front());
            m_state->blocks.pop_front();
        }
        runGuarded("main-queue block", block);
    }
    return ran > 0;
}

void NSRunLoop::wake()
{
    currentSource()->wake();
}

void NSRunLoop::setEventSource(std::shared_ptr<NSRunLoopEventSource> source)
{
    if (!requireMainThread("setEventSource()"))
        return;
    {
        std::lock_guard lock(m_state->mutex);
        // A null source puts back the wake-only default.
        m_state->source = source ? std::move(source) : m_state->defaultSource;
    }
}

std::shared_ptr<NSRunLoopEventSource> NSRunLoop::eventSource() const
{
    return currentSource();
}

std::shared_ptr<NSRunLoopEventSource> NSRunLoop::currentSource() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->source;
}

// MARK: - Timers

void NSRunLoop::addTimer(const std::shared_ptr<NSTimer>& timer, double fireDate)
{
    {
        std::lock_guard lock(m_state->mutex);
        // A timer invalidated before it was scheduled is not added.
        if (!timer->m_valid)
            return;
        // The key is stored on the timer so removeTimer can find its entry.
        timer->m_fireDate = fireDate;
        timer->m_sequence = m_state->nextSequence++;
        m_state->timers.emplace(std::make_pair(fireDate, timer->m_sequence), timer);
    }
    // The new timer may be earlier than what the loop is waiting for, so the wait is worked out
    // again.
    wake();
}

void NSRunLoop::removeTimer(NSTimer& timer)
{
    std::shared_ptr<NSTimer> keep;
    std::shared_ptr<const NSTimer::Block> block;
    {
        std::lock_guard lock(m_state->mutex);
        // Marked invalid even when not in the map, so a later addTimer of it is ignored; the
        // pointer comparison makes sure only this timer's own entry is erased.
        timer.m_valid = false;
        auto it = m_state->timers.find({timer.m_fireDate, timer.m_sequence});
        if (it != m_state->timers.end() && it->second.get() == &timer) {
            keep = std::move(it->second);
            m_state->timers.erase(it);
        }
        block = std::move(timer.m_block);
    }
    // The block and the timer are released outside the lock: their captures may touch the loop.
}

void NSRunLoop::performBlockAt(double date, std::function<void()> block)
{
    // A one-shot timer with interval 0 carries the block; its timer argument is ignored.
    auto timer = std::shared_ptr<NSTimer>(new NSTimer(0, false, [block = std::move(block)](const NSTimerPtr&) { block(); }));
    addTimer(timer, date);
}

bool NSRunLoop::fireDueTimers()
{
    double now = MediaClock::now();
    uint64_t limit;
    {
        std::lock_guard lock(m_state->mutex);
        // Sequence numbers from here on are assigned during this phase, including the reschedules
        // of repeating timers, so each timer fires at most once per phase.
        limit = m_state->nextSequence;
    }
    bool fired = false;
    for (;;) {
        std::shared_ptr<NSTimer> timer;
        std::shared_ptr<const NSTimer::Block> block;
        {
            std::lock_guard lock(m_state->mutex);
            auto& timers = m_state->timers;
            // Timers scheduled (or rescheduled) during this phase wait for the next one.
            auto it = timers.begin();
            while (it != timers.end() && it->first.first <= now && it->first.second >= limit)
                ++it;
            if (it == timers.end() || it->first.first > now)
                break;
            timer = std::move(it->second);
            timers.erase(it);
            block = timer->m_block;
            if (timer->m_repeats) {
                double interval = timer->m_interval;
                double next = timer->m_fireDate + interval;
                // Fell behind (a long block, a sleeping machine): skip the missed firings.
                if (next <= now)
                    next = timer->m_fireDate + std::ceil((now - timer->m_fireDate) / interval) * interval;
                // Landing exactly on now (now 2.5 above gives 2.5) would be due again at once; the
                // next firing goes one interval past now.
                if (next <= now)
                    next = now + interval;
                timer->m_fireDate = next;
                timer->m_sequence = m_state->nextSequence++;
                timers.emplace(std::make_pair(next, timer->m_sequence), timer);
            } else {
                // A one-shot timer is finished; the local copy of its block keeps it alive for the
                // call below.
                timer->m_valid = false;
                timer->m_block.reset();
            }
        }
        fired = true;
        // The block is empty when the timer was removed before it fired.
        if (block)
            runGuarded("timer block", [&] { (*block)(timer); });
    }
    return fired;
}

// MARK: - Display tick

void NSRunLoop::setNeedsFrame()
{
    // Only the first request wakes the loop; later ones join the same pending frame.
    bool wasRequested;
    {
        std::lock_guard lock(m_state->mutex);
        wasRequested = m_state->frameRequested;
        m_state->frameRequested = true;
    }
    if (!wasRequested)
        wake();
}

double NSRunLoop::frameInterval() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->frameInterval;
}

void NSRunLoop::setFrameInterval(double seconds)
{
    if (std::isnan(seconds)) {
        NSLog("NSRunLoop: frame interval NaN ignored");
        return;
    }
    std::lock_guard lock(m_state->mutex);
    // Kept between 240 and 10 frames a second: 0.001 becomes 1/240, an infinite interval 0.1.
    m_state->frameInterval = std::clamp(seconds, 1.0 / 240.0, 1.0 / 10.0);
}

uint64_t NSRunLoop::addFrameObserver(NSRunLoopFrameStage stage, std::function<void(double)> observer)
{
    if (!requireMainThread("addFrameObserver()"))
        return 0;
    if (!observer) {
        NSLog("NSRunLoop: addFrameObserver() with an empty block ignored");
        return 0;
    }
    std::lock_guard lock(m_state->mutex);
    // Tokens start at 1, so 0 can mean "refused".
    uint64_t token = m_state->nextObserverToken++;
    auto& observers = m_state->observers;
    // Observers stay sorted by stage; upper_bound puts a new one after those of its stage, so
    // within a stage they run in the order added.
    auto at = std::upper_bound(observers.begin(), observers.end(), stage,
                               [](NSRunLoopFrameStage s, const State::Observer& o) { return s < o.stage; });
    observers.insert(at, {token, stage, std::move(observer)});
    return token;
}

void NSRunLoop::removeFrameObserver(uint64_t token)
{
    if (!requireMainThread("removeFrameObserver()"))
        return;
    // Declared before the lock so the block is destroyed after the mutex is released; its captures
    // may call back into the loop.
    std::function<void(double)> released;
    std::lock_guard lock(m_state->mutex);
    auto& observers = m_state->observers;
    auto it = std::find_if(observers.begin(), observers.end(), [&](const auto& o) { return o.token == token; });
    if (it != observers.end()) {
        released = std::move(it->block);
        observers.erase(it);
    }
}

void NSRunLoop::addDisplayLink(const std::shared_ptr<DisplayLink>& link)
{
    {
        std::lock_guard lock(m_state->mutex);
        link->m_duration = m_state->frameInterval;
        m_state->links.push_back(link);
    }
    wake();
}

void NSRunLoop::removeDisplayLink(DisplayLink& link)
{
    std::shared_ptr<DisplayLink> keep;
    std::shared_ptr<const DisplayLink::Block> block;
    {
        std::lock_guard lock(m_state->mutex);
        // Invalid at once, so a link already gathered for the current frame is skipped; the link
        // and its block are released after the lock.
        link.m_valid = false;
        auto& links = m_state->links;
        auto it = std::find_if(links.begin(), links.end(), [&](const auto& l) { return l.get() == &link; });
        if (it != links.end()) {
            keep = std::move(*it);
            links.erase(it);
        }
        block = std::move(link.m_block);
    }
}

void NSRunLoop::displayLinkChanged()
{
    wake();
}

bool NSRunLoop::tickIfDue()
{
    std::vector<std::pair<std::shared_ptr<DisplayLink>, std::shared_ptr<const DisplayLink::Block>>> links;
    std::vector<std::function<void(double)>> observers;
    double frameTime;
    {
        std::lock_guard lock(m_state->mutex);
        if (!frameWantedLocked())
            return false;
        double now = MediaClock::now();
        double interval = m_state->frameInterval;
        double due = m_state->lastFrameTime + interval;
        if (now < due)
            return false;
        // Keep to the frame grid while frames follow each other; after a pause start afresh.
        frameTime = now - due < interval ? due : now;
        m_state->lastFrameTime = frameTime;
        // One request gives one frame; unpaused links keep frames coming on their own.
        m_state->frameRequested = false;
        for (auto& link : m_state->links) {
            // Paused links and links whose block was released get no frame; timestamp and duration
            // are set under the lock, before any callback sees them.
            if (link->m_paused || !link->m_block)
                continue;
            link->m_timestamp = frameTime;
            link->m_duration = interval;
            links.emplace_back(link, link->m_block);
        }
        for (auto& observer : m_state->observers)
            observers.push_back(observer.block);
    }
    for (auto& entry : links) {
        auto& link = entry.first;
        auto& block = entry.second;
        // A link removed by an earlier callback of this frame is skipped; the copied block stays
        // alive either way.
        if (link->isValid())
            runGuarded("display link block", [&] { (*block)(link); });
    }
    // Observers run after the links, in stage order, from a copy, so adding or removing one during
    // a callback does not disturb this frame.
    for (auto& observer : observers)
        runGuarded("frame observer", [&] { observer(frameTime); });
    return true;
}
