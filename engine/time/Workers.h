// Worker jobs: work run off the main thread that only sets a done flag; the main
// thread polls it (a job is also a wait condition for tasks).
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/time/Task.h"

namespace lumo::engine {

class WorkerJob : public WaitCondition {
public:
    bool Done() const { return m_done.load(std::memory_order_acquire); }
    // Valid once Done(): whether the work threw, and its message.
    bool Failed() const { return m_failed; }
    const std::string& Error() const { return m_error; }
    bool KeepWaiting() override { return !Done(); }

private:
    friend class WorkerPool;
    std::function<void()> m_work;
    bool m_failed = false;
    std::string m_error;
    std::atomic<bool> m_done{false};
};

class WorkerPool {
public:
    explicit WorkerPool(unsigned threads = 0);  // 0: one less than the cores, at least 1
    ~WorkerPool();                              // finishes running jobs, drops queued ones

    std::shared_ptr<WorkerJob> Run(std::function<void()> work);
    // Blocks until a job ends or `milliseconds` pass; at once when none is queued or
    // running. For a loop that steps frames while the workers work.
    void WaitForJob(int milliseconds);
    // Blocks until no job is queued or running, or `milliseconds` pass.
    void WaitUntilIdle(int milliseconds);
    // The time the threads have spent running jobs, summed (benchmarks).
    double BusySeconds() const { return static_cast<double>(m_busyNs.load()) * 1e-9; }

private:
    void ThreadMain();

    unsigned m_threadCount;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::condition_variable m_ended;  // a job ended
    size_t m_pending = 0;             // jobs queued or running
    size_t m_endedCount = 0;
    std::deque<std::shared_ptr<WorkerJob>> m_queue;
    std::vector<std::thread> m_threads;
    bool m_quit = false;
    std::atomic<long long> m_busyNs{0};
};

}  // namespace lumo::engine
