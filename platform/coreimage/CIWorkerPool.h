#pragma once
// The threads that share the work of one render, as a GPU's cores would. Made on first use and
// kept for the process. The calling thread always works on its own job too, so a render makes
// progress even while every worker is busy with another one; to the caller a render stays one
// synchronous call.

#include "coreimage/CIRenderScratch.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CIWorkerPool {
public:
    static CIWorkerPool& shared();

    // Threads that can work on one job, the caller included.
    size_t threadCount() const { return m_workers.size() + 1; }

    // Calls work(i, scratch) once for every i in [0, count), on at most `maxThreads` threads
    // (0: all), each with its own scratch; returns when every call has returned. The calls must
    // not throw.
    void run(size_t count, size_t maxThreads, const std::function<void(size_t, CIRenderScratch&)>& work);

    ~CIWorkerPool();
    CIWorkerPool(const CIWorkerPool&) = delete;
    CIWorkerPool& operator=(const CIWorkerPool&) = delete;

private:
    struct Job;
    explicit CIWorkerPool(size_t workers);
    void workerLoop();
    static void workOn(Job& job, CIRenderScratch& scratch);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::shared_ptr<Job>> m_jobs;
    bool m_stopping = false;
    std::vector<std::thread> m_workers;
};
