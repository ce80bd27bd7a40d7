// Lumo_Messenger.DispatchEvent to 10 C++ listeners beside 10 direct calls of the
// same member function on the same objects; the 1-listener case shows the fixed
// cost. The "allocs" counter proves a dispatch allocates nothing. Both sides make
// real calls (Hit is never inlined) and the event type is looked up as a name the
// compiler cannot see. Loops are aligned (CMakeLists) so that neither side's
// timing moves with where the linker happened to put it.
#include <atomic>
#include <cstdlib>
#include <new>
#include <string_view>

#include <benchmark/benchmark.h>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "messaging/Lumo_Messenger.h"

namespace {
std::atomic<long long> g_allocs{0};
}

// Counting replacements of the global allocator (GCC takes the pair for a mismatch).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
    g_allocs.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {
using namespace lumo;

constexpr int kListeners = 10;

struct Target {
    long long hits = 0;
    [[gnu::noinline]] void Hit(int v) { hits += v; }
};

void BM_DispatchEventTo10Listeners(benchmark::State& state) {
    engine::Log::SetConsole(false);
    engine::World world;
    Target targets[kListeners];
    int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) Lumo_Messenger::AddListener("score", engine::Listener<int>::Of<&Target::Hit>(&targets[i]));
    Lumo_Messenger::AddListener("other", engine::Listener<>::Of<&Lumo_Messenger::Cleanup>());
    long long before = g_allocs.load();
    std::string_view eventType = "score";
    for (auto _ : state) {
        benchmark::DoNotOptimize(eventType);  // looked up as a name known only at run time
        Lumo_Messenger::DispatchEvent<int>(eventType, 1);
    }
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(g_allocs.load() - before),
                                                  benchmark::Counter::kAvgIterations);
    benchmark::DoNotOptimize(targets[0].hits);
    Lumo_Messenger::eventTable.Clear();
}
BENCHMARK(BM_DispatchEventTo10Listeners)->Arg(1)->Arg(kListeners);

void BM_Direct10Calls(benchmark::State& state) {
    Target targets[kListeners];
    Target* volatile first = targets;  // keeps the calls from folding into one sum
    for (auto _ : state) {
        Target* t = first;
        for (int i = 0; i < kListeners; ++i) t[i].Hit(1);
    }
    benchmark::DoNotOptimize(targets[0].hits);
}
BENCHMARK(BM_Direct10Calls);

}  // namespace

BENCHMARK_MAIN();
