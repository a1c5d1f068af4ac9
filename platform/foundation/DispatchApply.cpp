#include "foundation/DispatchApply.h"

#include "foundation/NSLog.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// More threads than this gain nothing for memory-bound pixel loops.
constexpr size_t kMostThreads = 64;

struct Loop {
    size_t count = 0;
    size_t helperSlots = 0; // workers that may still join besides the caller
    const std::function<void(size_t, size_t)>* block = nullptr;
    std::atomic<size_t> next{0};
    std::atomic<size_t> done{0};
    std::atomic<size_t> nextSlot{1}; // 0 is the caller's
    std::mutex mutex;
    std::condition_variable finished;
};

void callBlock(const std::function<void(size_t, size_t)>& block, size_t index, size_t slot)
{
    try {
        block(index, slot);
    } catch (const std::exception& e) {
        NSLog("dispatch_apply: a block threw an exception: %s", e.what());
    } catch (...) {
        NSLog("dispatch_apply: a block threw an exception");
    }
}

void workOn(Loop& loop, size_t slot)
{
    for (;;) {
        size_t i = loop.next.fetch_add(1);
        if (i >= loop.count)
            return;
        callBlock(*loop.block, i, slot);
        if (loop.done.fetch_add(1) + 1 == loop.count) {
            std::lock_guard lock(loop.mutex);
            loop.finished.notify_all();
        }
    }
}

class ApplyPool {
public:
    static ApplyPool& shared()
    {
        static ApplyPool pool(std::clamp<size_t>(std::thread::hardware_concurrency(), 1, kMostThreads) - 1);
        return pool;
    }

    size_t threadCount() const { return m_workers.size() + 1; }

    void run(size_t count, size_t maxThreads, const std::function<void(size_t, size_t)>& block)
    {
        if (count == 0)
            return;
        size_t threads = maxThreads == 0 ? threadCount() : std::min(maxThreads, threadCount());
        size_t helpers = std::min(threads - 1, count - 1);
        if (helpers == 0) {
            for (size_t i = 0; i < count; ++i)
                callBlock(block, i, 0);
            return;
        }
        auto loop = std::make_shared<Loop>();
        loop->count = count;
        loop->helperSlots = helpers;
        loop->block = &block;
        {
            std::lock_guard lock(m_mutex);
            m_loops.push_back(loop);
        }
        for (size_t i = 0; i < helpers; ++i)
            m_wake.notify_one();

        workOn(*loop, 0);
        {
            std::unique_lock lock(loop->mutex);
            loop->finished.wait(lock, [&] { return loop->done.load() == loop->count; });
        }
        std::lock_guard lock(m_mutex);
        m_loops.erase(std::find(m_loops.begin(), m_loops.end(), loop));
    }

    ~ApplyPool()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        for (auto& t : m_workers)
            t.join();
    }

private:
    explicit ApplyPool(size_t workers)
    {
        m_workers.reserve(workers);
        for (size_t i = 0; i < workers; ++i) {
            try {
                m_workers.emplace_back([this] { workerLoop(); });
            } catch (...) {
                break; // fewer workers; the callers do the rest
            }
        }
    }

    void workerLoop()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            std::shared_ptr<Loop> loop;
            m_wake.wait(lock, [&] {
                if (m_stopping)
                    return true;
                for (auto& l : m_loops) {
                    if (l->helperSlots > 0 && l->next.load() < l->count) {
                        --l->helperSlots;
                        loop = l;
                        return true;
                    }
                }
                return false;
            });
            if (!loop)
                return; // stopping
            lock.unlock();
            workOn(*loop, loop->nextSlot.fetch_add(1));
            loop.reset();
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::shared_ptr<Loop>> m_loops;
    bool m_stopping = false;
    std::vector<std::thread> m_workers;
};

} // namespace

void dispatch_apply(size_t iterations, const dispatch_queue_t& queue, const std::function<void(size_t)>& block)
{
    if (!queue || !block) {
        NSLog("dispatch_apply: %s", queue ? "empty block" : "null queue");
        return;
    }
    bool parallel = queue->kind() == DispatchQueue::Kind::Global || queue->kind() == DispatchQueue::Kind::Concurrent;
    if (!parallel) {
        for (size_t i = 0; i < iterations; ++i)
            block(i);
        return;
    }
    std::function<void(size_t, size_t)> withSlot = [&block](size_t i, size_t) { block(i); };
    ApplyPool::shared().run(iterations, 0, withSlot);
}

void dispatch_apply_slots(size_t iterations, size_t maxThreads, const std::function<void(size_t, size_t)>& block)
{
    if (!block) {
        NSLog("dispatch_apply: empty block");
        return;
    }
    ApplyPool::shared().run(iterations, maxThreads, block);
}

size_t dispatch_apply_thread_count() { return ApplyPool::shared().threadCount(); }

size_t dispatch_apply_width(size_t maxThreads)
{
    size_t all = dispatch_apply_thread_count();
    return maxThreads == 0 ? all : std::min(maxThreads, all);
}
