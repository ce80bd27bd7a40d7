#include "engine/render/RowBands.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace lumo::engine {
namespace {

inline void Pause() {
#if defined(__x86_64__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

unsigned DefaultThreads() {
    const unsigned hw = std::thread::hardware_concurrency();
    return hw > 1 ? std::min(3u, hw - 1) : 0u;
}

unsigned g_threads = DefaultThreads();

// What the threads of one draw share. The bands are split in one run a thread:
// each takes the bands of its own run first (the same rows as in the draw
// before, still in its cache when the draws repeat), then those left in the
// others'. A helper that starts after the draw has finished finds no band left
// and never touches the caller's rows.
struct Bands {
    static constexpr int kParts = 4;
    std::atomic<int> next[kParts];  // each run's next band
    int end[kParts] = {0, 0, 0, 0};
    std::atomic<int> done{0};
    int count = 0, parts = 1, first = 0, last = 0, height = 0;
    const std::function<void(int, int)>* rows = nullptr;

    void Split(int runs) {
        parts = std::clamp(runs, 1, kParts);
        for (int p = 0; p < parts; ++p) {
            next[p].store(count * p / parts, std::memory_order_relaxed);
            end[p] = count * (p + 1) / parts;
        }
    }

    void Work(int part) {
        for (int k = 0; k < parts; ++k) {
            const int p = (part + k) % parts;
            for (;;) {
                const int b = next[p].fetch_add(1, std::memory_order_relaxed);
                if (b >= end[p]) break;
                const int from = first + b * height;
                (*rows)(from, std::min(last, from + height - 1));
                done.fetch_add(1, std::memory_order_acq_rel);
            }
        }
    }
};

// The render threads, started on first use. After a draw each keeps looking for
// the next one a short while before it sleeps: a stroke's draws come one after
// another, and waking a sleeping thread costs more than a small draw.
class Crew {
public:
    static constexpr unsigned kThreads = 3;

    static Crew& Get() {
        static Crew crew;
        return crew;
    }

    // Offers `bands` to `helpers` of the threads.
    void Offer(const std::shared_ptr<Bands>& bands, unsigned helpers) {
        bool wake = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_current = bands;
            m_wanted = helpers;
            m_generation.fetch_add(1, std::memory_order_release);
            wake = m_sleeping > 0;
        }
        if (wake) m_cv.notify_all();
    }

    // Withdraws the offer (the draw is done: a late thread finds nothing).
    void Withdraw(const std::shared_ptr<Bands>& bands) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_current == bands) m_current.reset(), m_wanted = 0;
    }

    ~Crew() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_quit = true;
            m_generation.fetch_add(1, std::memory_order_release);
        }
        m_cv.notify_all();
        for (std::thread& t : m_threads) t.join();
    }

private:
    Crew() {
        for (unsigned i = 0; i < kThreads; ++i) m_threads.emplace_back([this] { Main(); });
    }

    void Main() {
        uint64_t seen = m_generation.load(std::memory_order_acquire);
        for (;;) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(300);
            for (int spins = 1; m_generation.load(std::memory_order_acquire) == seen; ++spins) {
                Pause();
                if (spins % 256 == 0 && std::chrono::steady_clock::now() > until) break;
            }
            std::shared_ptr<Bands> bands;
            int part = 0;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                // m_quit too: a thread that starts only after the process began to end
                // has never seen a generation before the last.
                if (!m_quit && m_generation.load(std::memory_order_relaxed) == seen) {
                    ++m_sleeping;
                    m_cv.wait(lock, [&] { return m_quit || m_generation.load(std::memory_order_relaxed) != seen; });
                    --m_sleeping;
                }
                if (m_quit) return;
                seen = m_generation.load(std::memory_order_relaxed);
                // Helper i of a draw (the caller is 0) starts on run i; the same thread
                // usually gets the same i from draw to draw.
                if (m_wanted > 0 && m_current) part = static_cast<int>(m_wanted--), bands = m_current;
            }
            if (bands) bands->Work(part);
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::atomic<uint64_t> m_generation{0};
    std::shared_ptr<Bands> m_current;  // the draw on offer
    unsigned m_wanted = 0;             // threads it still takes
    unsigned m_sleeping = 0;
    bool m_quit = false;
    std::vector<std::thread> m_threads;
};

}  // namespace

void SetRenderThreads(unsigned count) { g_threads = std::min(count, Crew::kThreads); }
unsigned RenderThreads() { return g_threads; }

void ForRowBands(int first, int last, size_t pixelsPerRow, const std::function<void(int, int)>& rows) {
    if (last < first) return;
    const int n = last - first + 1;
    const unsigned helpers = g_threads;
    if (helpers == 0 || static_cast<size_t>(n) * pixelsPerRow < kBandPixels || n < 32) {
        rows(first, last);
        return;
    }
    auto bands = std::make_shared<Bands>();
    // Several bands a thread, so one slow thread does not hold the draw up.
    bands->height = std::max(8, n / static_cast<int>((helpers + 1) * 16));
    bands->count = (n + bands->height - 1) / bands->height;
    bands->first = first;
    bands->last = last;
    bands->rows = &rows;
    bands->Split(static_cast<int>(helpers) + 1);
    Crew& crew = Crew::Get();
    crew.Offer(bands, helpers);
    bands->Work(0);
    // The bands still running are short: spin a while before giving the core away.
    for (int spins = 0; bands->done.load(std::memory_order_acquire) < bands->count; ++spins) {
        if (spins < 20000) {
            Pause();
            continue;
        }
        std::this_thread::yield();
    }
    crew.Withdraw(bands);
}

}  // namespace lumo::engine
