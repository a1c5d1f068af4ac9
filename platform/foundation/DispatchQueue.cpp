#include "foundation/DispatchQueue.h"

#include "foundation/DispatchWorkerPool.h"
#include "foundation/MediaClock.h"
#include "foundation/NSLog.h"
#include "foundation/NSRunLoop.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <limits>
#include <mutex>
#include <vector>

namespace {

// A drain job gives its worker back after this many blocks, so one busy serial queue cannot hold
// a worker while others wait.
constexpr int kDrainBudget = 64;

// The serial queues whose blocks this thread is running now (innermost last).
thread_local std::vector<const DispatchQueue*> t_heldQueues;

struct HoldingQueue {
    explicit HoldingQueue(const DispatchQueue* queue) { t_heldQueues.push_back(queue); }
    ~HoldingQueue() { t_heldQueues.pop_back(); }
};

bool isHeldByThisThread(const DispatchQueue* queue)
{
    return std::find(t_heldQueues.begin(), t_heldQueues.end(), queue) != t_heldQueues.end();
}

void runBlock(const dispatch_block_t& block)
{
    try {
        block();
    } catch (const std::exception& e) {
        NSLog("dispatch: a block threw an exception: %s", e.what());
    } catch (...) {
        NSLog("dispatch: a block threw an exception");
    }
}

double dateFromDispatchTime(dispatch_time_t when)
{
    return when == 0 ? MediaClock::now() : double(when) * 1e-9;
}

} // namespace

// A serial queue is owned by at most one thread at a time: a drain job on a worker, or a caller of
// sync(). A sync() caller waits for its turn in the queue, and when nobody owns the queue it drains
// the blocks ahead of it itself, so sync() never needs a free worker to make progress.
struct DispatchQueue::Serial {
    struct Waiter {
        bool granted = false;
    };
    struct Item {
        dispatch_block_t block;
        Waiter* waiter = nullptr;
    };
    enum class DrainResult { Emptied, HandedOff, ReachedOwnTurn };

    std::mutex mutex;
    std::condition_variable turnChanged;
    std::deque<Item> items;
    bool owned = false;
    bool drainScheduled = false;

    bool hasWaiterLocked() const
    {
        return std::any_of(items.begin(), items.end(), [](const Item& item) { return item.waiter != nullptr; });
    }
};

DispatchQueue::DispatchQueue(std::string label, Kind kind) : m_label(std::move(label)), m_kind(kind)
{
    if (kind == Kind::Serial)
        m_serial = std::make_unique<Serial>();
}

DispatchQueue::~DispatchQueue() = default;

const dispatch_queue_t& DispatchQueue::mainQueue()
{
    static const dispatch_queue_t* queue = new dispatch_queue_t(new DispatchQueue("main", Kind::Main));
    return *queue;
}

const dispatch_queue_t& DispatchQueue::globalQueue()
{
    static const dispatch_queue_t* queue = new dispatch_queue_t(new DispatchQueue("global", Kind::Global));
    return *queue;
}

dispatch_queue_t DispatchQueue::create(const std::string& label, dispatch_queue_attr_t attr)
{
    return dispatch_queue_t(new DispatchQueue(label, attr == DISPATCH_QUEUE_CONCURRENT ? Kind::Concurrent : Kind::Serial));
}

void DispatchQueue::async(dispatch_block_t block)
{
    if (!block) {
        NSLog("dispatch: an empty block for queue '%s' ignored", m_label.c_str());
        return;
    }
    switch (m_kind) {
    case Kind::Main:
        NSRunLoop::mainRunLoop()->performBlock(std::move(block));
        return;
    case Kind::Global:
    case Kind::Concurrent:
        DispatchWorkerPool::shared().submit(std::move(block));
        return;
    case Kind::Serial: {
        std::lock_guard lock(m_serial->mutex);
        m_serial->items.push_back({std::move(block), nullptr});
        if (!m_serial->owned)
            scheduleDrainLocked();
        return;
    }
    }
}

void DispatchQueue::scheduleDrainLocked()
{
    if (m_serial->drainScheduled)
        return;
    m_serial->drainScheduled = true;
    DispatchWorkerPool::shared().submit([self = shared_from_this()] { self->drain(); });
}

namespace {

// Runs the queue's items in order while the caller owns the queue. Stops at `own` (the caller
// keeps the queue), at another sync() caller's turn (ownership passes to it), when empty, or, for
// a drain job, after its budget.
template <typename Serial>
typename Serial::DrainResult drainLocked(Serial& serial, std::unique_lock<std::mutex>& lock, const DispatchQueue* queue,
                                         typename Serial::Waiter* own, int budget)
{
    using Result = typename Serial::DrainResult;
    for (int ran = 0;; ++ran) {
        if (serial.items.empty() || ran >= budget) {
            serial.owned = false;
            if (serial.hasWaiterLocked())
                serial.turnChanged.notify_all();
            return Result::Emptied;
        }
        auto item = std::move(serial.items.front());
        serial.items.pop_front();
        if (item.waiter) {
            if (item.waiter == own)
                return Result::ReachedOwnTurn;
            item.waiter->granted = true;
            serial.turnChanged.notify_all();
            return Result::HandedOff;
        }
        lock.unlock();
        {
            HoldingQueue holding(queue);
            runBlock(item.block);
            item.block = nullptr;
        }
        lock.lock();
    }
}

} // namespace

void DispatchQueue::drain()
{
    std::unique_lock lock(m_serial->mutex);
    m_serial->drainScheduled = false;
    if (m_serial->owned)
        return;
    m_serial->owned = true;
    drainLocked(*m_serial, lock, this, nullptr, kDrainBudget);
    if (!m_serial->owned && !m_serial->items.empty())
        scheduleDrainLocked();
}

void DispatchQueue::sync(const dispatch_block_t& block)
{
    if (!block) {
        NSLog("dispatch: an empty block for queue '%s' ignored", m_label.c_str());
        return;
    }
    switch (m_kind) {
    case Kind::Main: {
        if (NSRunLoop::isMainThread()) {
            runBlock(block);
            return;
        }
        struct Done {
            std::mutex mutex;
            std::condition_variable condition;
            bool done = false;
        };
        auto done = std::make_shared<Done>();
        NSRunLoop::mainRunLoop()->performBlock([done, &block] {
            runBlock(block);
            std::lock_guard lock(done->mutex);
            done->done = true;
            done->condition.notify_all();
        });
        std::unique_lock lock(done->mutex);
        done->condition.wait(lock, [&] { return done->done; });
        return;
    }
    case Kind::Global:
    case Kind::Concurrent:
        runBlock(block);
        return;
    case Kind::Serial:
        break;
    }

    // The caller's reference may be the last one, and may be dropped by another thread the moment
    // the block has run; the queue must outlive its own release below.
    auto self = shared_from_this();
    if (isHeldByThisThread(this)) {
        NSLog("dispatch: sync onto serial queue '%s' from its own block would never return; running it at once",
              m_label.c_str());
        runBlock(block);
        return;
    }
    Serial::Waiter me;
    std::unique_lock lock(m_serial->mutex);
    if (m_serial->owned || !m_serial->items.empty()) {
        m_serial->items.push_back({nullptr, &me});
        for (;;) {
            if (m_serial->owned) {
                m_serial->turnChanged.wait(lock, [&] { return me.granted || !m_serial->owned; });
                if (me.granted)
                    break;
            }
            m_serial->owned = true;
            if (drainLocked(*m_serial, lock, this, &me, std::numeric_limits<int>::max()) == Serial::DrainResult::ReachedOwnTurn)
                break;
        }
    } else {
        m_serial->owned = true;
    }
    lock.unlock();
    {
        HoldingQueue holding(this);
        runBlock(block);
    }
    lock.lock();
    m_serial->owned = false;
    if (m_serial->hasWaiterLocked())
        m_serial->turnChanged.notify_all();
    if (!m_serial->items.empty())
        scheduleDrainLocked();
}

void DispatchQueue::after(dispatch_time_t when, dispatch_block_t block)
{
    if (!block) {
        NSLog("dispatch: an empty block for queue '%s' ignored", m_label.c_str());
        return;
    }
    double date = dateFromDispatchTime(when);
    if (m_kind == Kind::Main) {
        NSRunLoop::mainRunLoop()->performBlockAt(date, std::move(block));
        return;
    }
    DispatchWorkerPool::shared().submitAt(date, [self = shared_from_this(), block = std::move(block)]() mutable {
        self->async(std::move(block));
    });
}
