#include "engine/render/RowBands.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "engine/time/Workers.h"

namespace lumo::engine {
namespace {

unsigned DefaultThreads() {
    const unsigned hw = std::thread::hardware_concurrency();
    return hw > 1 ? std::min(3u, hw - 1) : 0u;
}

unsigned g_threads = DefaultThreads();

WorkerPool& Pool() {
    static WorkerPool pool(3);
    return pool;
}

// What the helpers of one draw share. A helper that starts after the draw has
// finished finds no band left and never touches the caller's rows.
struct Bands {
    std::atomic<int> next{0};
    std::atomic<int> done{0};
    int count = 0, first = 0, last = 0, height = 0;
    const std::function<void(int, int)>* rows = nullptr;

    void Work() {
        for (;;) {
            const int b = next.fetch_add(1, std::memory_order_relaxed);
            if (b >= count) return;
            const int from = first + b * height;
            (*rows)(from, std::min(last, from + height - 1));
            done.fetch_add(1, std::memory_order_acq_rel);
        }
    }
};

}  // namespace

void SetRenderThreads(unsigned count) { g_threads = std::min(count, 3u); }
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
    for (unsigned i = 0; i < helpers; ++i) Pool().Run([bands] { bands->Work(); });
    bands->Work();
    // The bands still running are short: spin a while before giving the core away.
    for (int spins = 0; bands->done.load(std::memory_order_acquire) < bands->count; ++spins) {
#if defined(__x86_64__)
        if (spins < 20000) {
            _mm_pause();
            continue;
        }
#endif
        std::this_thread::yield();
    }
}

}  // namespace lumo::engine
