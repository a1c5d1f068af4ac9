#include "foundation/DispatchWorkerPool.h"

#include "foundation/MediaClock.h"
#include "foundation/NSLog.h"
#include "foundation/NSRunLoop.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr auto kExitGracePeriod = std::chrono::seconds(2);

void runJob(const std::function<void()>& job)
{
    try {
        job();
    } catch (const std::exception& e) {
        NSLog("dispatch: a block threw an exception: %s", e.what());
    } catch (...) {
        NSLog("dispatch: a block threw an exception");
    }
}

} // namespace

// Shared with the threads, so that a worker still busy when the pool is torn down at exit never
// touches freed memory.
struct DispatchWorkerPool::Shared {
    std::mutex mutex;
    std::condition_variable workAvailable;
    std::condition_variable workerExited;
    std::condition_variable timerChanged;
    std::deque<std::function<void()>> jobs;
    std::multimap<double, std::function<void()>> delayed;
    std::vector<bool> exited;
    bool exiting = false;
    bool timerStarted = false;
    std::thread timerThread;
    uint64_t clockObserver = 0;
};

namespace {

void workerMain(std::shared_ptr<DispatchWorkerPool::Shared> shared, size_t index);

} // namespace

struct DispatchWorkerPool::ExitGuard {
    DispatchWorkerPool* pool;
    ~ExitGuard() { pool->shutdown(); }
};

DispatchWorkerPool& DispatchWorkerPool::shared()
{
    static DispatchWorkerPool* pool = new DispatchWorkerPool;
    static ExitGuard guard{pool};
    return *pool;
}

DispatchWorkerPool::DispatchWorkerPool() : m_shared(std::make_shared<Shared>())
{
    // Made first so that they outlive the pool at exit.
    MediaClock::now();
    NSRunLoop::mainRunLoop();

    m_threadCount = std::max(2u, std::thread::hardware_concurrency());
    m_shared->exited.assign(m_threadCount, false);
    std::weak_ptr<Shared> weak = m_shared;
    m_shared->clockObserver = MediaClock::addChangeObserver([weak] {
        if (auto shared = weak.lock()) {
            std::lock_guard lock(shared->mutex);
            shared->timerChanged.notify_all();
        }
    });
    for (size_t i = 0; i < m_threadCount; ++i)
        m_threads.emplace_back(workerMain, m_shared, i);
}

void DispatchWorkerPool::shutdown()
{
    MediaClock::removeChangeObserver(m_shared->clockObserver);
    std::deque<std::function<void()>> dropped;
    std::multimap<double, std::function<void()>> droppedDelayed;
    std::unique_lock lock(m_shared->mutex);
    m_shared->exiting = true;
    dropped.swap(m_shared->jobs);
    droppedDelayed.swap(m_shared->delayed);
    m_shared->workAvailable.notify_all();
    m_shared->timerChanged.notify_all();
    std::thread timer = std::move(m_shared->timerThread);
    bool allExited = m_shared->workerExited.wait_for(lock, kExitGracePeriod, [&] {
        return std::all_of(m_shared->exited.begin(), m_shared->exited.end(), [](bool e) { return e; });
    });
    std::vector<bool> exited = m_shared->exited;
    lock.unlock();
    if (timer.joinable())
        timer.join();
    for (size_t i = 0; i < m_threads.size(); ++i) {
        if (exited[i])
            m_threads[i].join();
        else
            m_threads[i].detach();
    }
    if (!allExited)
        NSLog("dispatch: background work still running at exit is abandoned");
    // The dropped jobs' captures are released here, outside the lock.
}

void DispatchWorkerPool::submit(std::function<void()> job)
{
    {
        std::lock_guard lock(m_shared->mutex);
        if (m_shared->exiting)
            return;
        m_shared->jobs.push_back(std::move(job));
    }
    m_shared->workAvailable.notify_one();
}

namespace {

void timerMain(std::shared_ptr<DispatchWorkerPool::Shared> shared)
{
    std::unique_lock lock(shared->mutex);
    while (!shared->exiting) {
        if (shared->delayed.empty()) {
            shared->timerChanged.wait(lock);
            continue;
        }
        double now = MediaClock::now();
        auto first = shared->delayed.begin();
        if (first->first <= now) {
            auto job = std::move(first->second);
            shared->delayed.erase(first);
            lock.unlock();
            runJob(job);
            job = nullptr;
            lock.lock();
            continue;
        }
        // A manual clock only moves by hand, and moving it notifies us.
        if (MediaClock::isManual())
            shared->timerChanged.wait(lock);
        else
            shared->timerChanged.wait_for(lock, std::chrono::duration<double>(std::min(first->first - now, 3600.0)));
    }
}

void workerMain(std::shared_ptr<DispatchWorkerPool::Shared> shared, size_t index)
{
    std::unique_lock lock(shared->mutex);
    for (;;) {
        shared->workAvailable.wait(lock, [&] { return shared->exiting || !shared->jobs.empty(); });
        if (shared->exiting)
            break;
        auto job = std::move(shared->jobs.front());
        shared->jobs.pop_front();
        lock.unlock();
        runJob(job);
        job = nullptr;
        lock.lock();
    }
    shared->exited[index] = true;
    shared->workerExited.notify_all();
}

} // namespace

void DispatchWorkerPool::submitAt(double date, std::function<void()> job)
{
    std::lock_guard lock(m_shared->mutex);
    if (m_shared->exiting)
        return;
    m_shared->delayed.emplace(date, std::move(job));
    if (!m_shared->timerStarted) {
        m_shared->timerStarted = true;
        m_shared->timerThread = std::thread(timerMain, m_shared);
    }
    m_shared->timerChanged.notify_all();
}
