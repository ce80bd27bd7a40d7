/*
 * Runs queued jobs on a small set of threads that grows as jobs arrive. Run queues a job and
 * returns it; a thread takes it, records any exception in it and then sets its done flag. One
 * mutex guards the queue and the counters on which the two wait methods rely.
 */
#include "engine/time/Workers.h"

#include <algorithm>
#include <chrono>
#include <exception>

namespace lumo::engine {

WorkerPool::WorkerPool(unsigned threads) {
    unsigned hw = std::thread::hardware_concurrency();
    // For a request of 0, 8 cores give 4 threads, 2 cores give 1, and an unknown count (0) also
    // gives 1.
    m_threadCount = threads ? threads : std::max(1u, std::min(4u, hw > 1 ? hw - 1 : 1u));
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
        m_queue.clear();
    }
    m_cv.notify_all();
    for (auto& t : m_threads) t.join();
}

std::shared_ptr<WorkerJob> WorkerPool::Run(std::function<void()> work) {
    auto job = std::make_shared<WorkerJob>();
    job->m_work = std::move(work);
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(job);
        ++m_pending;
        // Each Run adds at most one thread until the limit is reached; later jobs share those.
        if (m_threads.size() < m_threadCount)
            m_threads.emplace_back([this] { ThreadMain(); });
    }
    m_cv.notify_one();
    return job;
}

void WorkerPool::ThreadMain() {
    for (;;) {
        std::shared_ptr<WorkerJob> job;
        {
            std::unique_lock lock(m_mutex);
            m_cv.wait(lock, [this] { return m_quit || !m_queue.empty(); });
            if (m_quit) return;
            job = std::move(m_queue.front());
            m_queue.pop_front();
        }
        auto start = std::chrono::steady_clock::now();
        try {
            job->m_work();
        } catch (const std::exception& e) {
            job->m_failed = true;
            job->m_error = e.what();
        } catch (...) {
            job->m_failed = true;
            job->m_error = "unknown exception";
        }
        // Frees what the work captured before the job can be seen as done.
        job->m_work = nullptr;
        m_busyNs += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
        // The release store pairs with the acquire in Done(), so a reader that sees true also sees
        // m_failed and m_error.
        job->m_done.store(true, std::memory_order_release);
        {
            std::lock_guard lock(m_mutex);
            --m_pending;
            ++m_endedCount;
        }
        m_ended.notify_all();
    }
}

void WorkerPool::WaitForJob(int milliseconds) {
    std::unique_lock lock(m_mutex);
    if (m_pending == 0 || milliseconds <= 0) return;
    // Waits for the count to change, not for idleness: with 2 jobs pending and a count of 5, it
    // returns at 6 while the other may still run.
    const size_t seen = m_endedCount;
    m_ended.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return m_endedCount != seen; });
}

void WorkerPool::WaitUntilIdle(int milliseconds) {
    std::unique_lock lock(m_mutex);
    if (milliseconds <= 0) return;
    m_ended.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return m_pending == 0; });
}

}  // namespace lumo::engine
