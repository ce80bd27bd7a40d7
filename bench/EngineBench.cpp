// Frame and task costs of the engine core, each beside the plain C++ it replaces.
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/core/Component.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/time/Task.h"

namespace {
using namespace lumo::engine;

constexpr int kComponents = 10000;

class Counter : public Component {
public:
    long long ticks = 0;

protected:
    void OnFrame() override { ++ticks; }
};

// One frame of a world whose 10,000 components each count their frames.
void BM_FrameWith10kComponents(benchmark::State& state) {
    Log::SetConsole(false);
    World world;
    world.SetFixedDeltaTime(0);  // frame cost only
    for (int i = 0; i < kComponents; ++i) world.CreateObject("c")->AddComponent<Counter>();
    world.Step();
    for (auto _ : state) world.Step();
    state.SetItemsProcessed(state.iterations() * kComponents);
}
BENCHMARK(BM_FrameWith10kComponents);

struct Ticker {
    virtual ~Ticker() = default;
    virtual void Tick() = 0;
};
struct CountingTicker : Ticker {
    long long ticks = 0;
    void Tick() override { ++ticks; }
};

// Baseline: the same 10,000 virtual calls in a plain loop. The compiler sees every
// object's type here and inlines the call: what runs is an increment per object.
void BM_PlainVirtualLoop10k(benchmark::State& state) {
    std::vector<std::unique_ptr<Ticker>> items;
    for (int i = 0; i < kComponents; ++i) items.push_back(std::make_unique<CountingTicker>());
    for (auto _ : state) {
        for (auto& t : items) t->Tick();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kComponents);
}
BENCHMARK(BM_PlainVirtualLoop10k);

}  // namespace

// Outside the anonymous namespace and out of line, so the call stays a call, as the
// frame's does: the world never sees its components' classes.
namespace lumo_bench {
struct Ticker {
    virtual ~Ticker() = default;
    virtual void Tick() = 0;
};
struct CountingTicker : Ticker {
    long long ticks = 0;
    void Tick() override;
};
__attribute__((noinline)) void CountingTicker::Tick() { ++ticks; }
}  // namespace lumo_bench

namespace {

// Baseline: the same 10,000 virtual calls, each made.
void BM_PlainVirtualCallsMade10k(benchmark::State& state) {
    std::vector<std::unique_ptr<lumo_bench::Ticker>> items;
    for (int i = 0; i < kComponents; ++i) items.push_back(std::make_unique<lumo_bench::CountingTicker>());
    for (auto _ : state) {
        for (auto& t : items) t->Tick();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kComponents);
}
BENCHMARK(BM_PlainVirtualCallsMade10k);

constexpr int kTasks = 1000;

class TaskOwner : public Component {
public:
    long long resumes = 0;
    Task Loop() {
        for (;;) {
            co_await NextFrame();
            ++resumes;
        }
    }
};

// 1,000 tasks each resumed once per frame (frame overhead included).
void BM_TaskResume(benchmark::State& state) {
    Log::SetConsole(false);
    World world;
    world.SetFixedDeltaTime(0);
    auto* owner = world.CreateObject("owner")->AddComponent<TaskOwner>();
    for (int i = 0; i < kTasks; ++i) owner->StartTask(owner->Loop());
    world.Step();
    for (auto _ : state) world.Step();
    state.SetItemsProcessed(state.iterations() * kTasks);
}
BENCHMARK(BM_TaskResume);

__attribute__((noinline)) void PlainStep(long long& n) {
    ++n;
    benchmark::ClobberMemory();
}

// Baseline: 1,000 plain function calls.
void BM_PlainFunctionCall(benchmark::State& state) {
    long long n = 0;
    for (auto _ : state)
        for (int i = 0; i < kTasks; ++i) PlainStep(n);
    benchmark::DoNotOptimize(n);
    state.SetItemsProcessed(state.iterations() * kTasks);
}
BENCHMARK(BM_PlainFunctionCall);

}  // namespace

BENCHMARK_MAIN();
