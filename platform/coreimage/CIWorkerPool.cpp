/*
 * Runs an indexed batch of calls on the caller plus a fixed set of worker threads. run queues a
 * shared Job and wakes helpers. Each thread pulls indices from one atomic counter, and whichever
 * completes the last call signals the caller. Workers claim helper slots under m_mutex and trim
 * their scratch after each job.
 */
#include "coreimage/CIWorkerPool.h"

#include <algorithm>
#include <atomic>

struct CIWorkerPool::Job {
    size_t count = 0;
    size_t helperSlots = 0; // workers that may join besides the caller
    const std::function<void(size_t, CIRenderScratch&)>* work = nullptr;
    std::atomic<size_t> next{0};
    std::atomic<size_t> done{0};
    std::mutex mutex;
    std::condition_variable finished;
};

CIWorkerPool& CIWorkerPool::shared()
{
    // Hardware threads clamped to 1 to 16, minus the caller: 8 gives 7 workers, and an unknown
    // count (0) gives none.
    static CIWorkerPool pool(std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 16) - 1);
    return pool;
}

CIWorkerPool::CIWorkerPool(size_t workers)
{
    m_workers.reserve(workers);
    for (size_t i = 0; i < workers; ++i)
        m_workers.emplace_back([this] { workerLoop(); });
}

CIWorkerPool::~CIWorkerPool()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (auto& t : m_workers)
        t.join();
}

void CIWorkerPool::workOn(Job& job, CIRenderScratch& scratch)
{
    for (;;) {
        size_t i = job.next.fetch_add(1);
        if (i >= job.count)
            return;
        (*job.work)(i, scratch);
        // Taking the job's mutex before notifying keeps the wake-up from slipping between the
        // caller's check and its sleep.
        if (job.done.fetch_add(1) + 1 == job.count) {
            std::lock_guard lock(job.mutex);
            job.finished.notify_all();
        }
    }
}

void CIWorkerPool::workerLoop()
{
    CIRenderScratch scratch;
    std::unique_lock lock(m_mutex);
    for (;;) {
        std::shared_ptr<Job> job;
        m_wake.wait(lock, [&] {
            if (m_stopping)
                return true;
            for (auto& j : m_jobs) {
                // A slot is taken only while indices remain, and under m_mutex, so at most
                // helperSlots workers join a job.
                if (j->helperSlots > 0 && j->next.load() < j->count) {
                    --j->helperSlots;
                    job = j;
                    return true;
                }
            }
            return false;
        });
        if (!job)
            return; // stopping
        lock.unlock();
        workOn(*job, scratch);
        scratch.trim();
        lock.lock();
    }
}

void CIWorkerPool::run(size_t count, size_t maxThreads, const std::function<void(size_t, CIRenderScratch&)>& work)
{
    if (count == 0)
        return;
    thread_local CIRenderScratch callerScratch;
    size_t threads = maxThreads == 0 ? threadCount() : std::min(maxThreads, threadCount());
    // Never more helpers than spare indices: count 3 on 8 threads gives 2 helpers, and the caller
    // takes the third.
    size_t helpers = std::min(threads - 1, count - 1);
    if (helpers == 0) {
        for (size_t i = 0; i < count; ++i)
            work(i, callerScratch);
        callerScratch.trim();
        return;
    }

    auto job = std::make_shared<Job>();
    job->count = count;
    job->helperSlots = helpers;
    job->work = &work;
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(job);
    }
    for (size_t i = 0; i < helpers; ++i)
        m_wake.notify_one();

    workOn(*job, callerScratch);
    {
        std::unique_lock lock(job->mutex);
        job->finished.wait(lock, [&] { return job->done.load() == job->count; });
    }
    {
        std::lock_guard lock(m_mutex);
        // Workers still returning from workOn hold their own shared_ptr, so the Job outlives this
        // removal.
        m_jobs.erase(std::find(m_jobs.begin(), m_jobs.end(), job));
    }
    callerScratch.trim();
}
