#pragma once
// The worker threads behind the global and serial dispatch queues (one per core, at least two),
// and the thread that holds delayed work until its media time. Used by DispatchQueue only.
//
// At process exit queued and delayed jobs are dropped unrun; jobs already running get a short
// grace period to finish and are then left to the exiting process.

#include <cstddef>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class DispatchWorkerPool {
public:
    static DispatchWorkerPool& shared();

    // Runs `job` on a worker thread. Dropped once the process is exiting.
    void submit(std::function<void()> job);
    // Runs `job` on the timer thread once media time reaches `date`; it must not block.
    void submitAt(double date, std::function<void()> job);

    size_t threadCount() const { return m_threadCount; }

    DispatchWorkerPool(const DispatchWorkerPool&) = delete;
    DispatchWorkerPool& operator=(const DispatchWorkerPool&) = delete;

    struct Shared;

private:
    struct ExitGuard;
    DispatchWorkerPool();
    // At exit; the pool object itself is never destroyed, so late callers find it refusing work.
    void shutdown();

    std::shared_ptr<Shared> m_shared;
    std::vector<std::thread> m_threads;
    size_t m_threadCount = 0;
};
