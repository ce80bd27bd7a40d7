// The desktop preview, each case beside its baseline:
// - a 1080 x 1920 frame of the running demo hub drawn and shown in the window,
//   beside the same frame drawn only (goal: showing adds at most 20 percent; the
//   show_percent counter is showing's time over drawing's in the same frames). Without
//   a display the benchmark starts a virtual one of its own.
// - a reload of the demo by `lumo run --source`, from the save to the new Main
//   (goal: under 1 s), beside what a developer would otherwise do: stop the run and
//   start it again (to the first Main), and beside the repack alone.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include <benchmark/benchmark.h>

#include "app/Commands.h"
#include "app/Packer.h"
#include "app/PreviewWindow.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/files/FileUtil.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/SceneRenderer.h"
#include "launch/AppConst.h"
#include "script/LuaManager.h"
#include "tests/support/TempDir.h"
#include "tests/support/Xvfb.h"

#ifndef LUMO_DEMO_CONTENT
#define LUMO_DEMO_CONTENT ""
#endif

namespace {
using namespace lumo;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using Temp = test::TempDir;

size_t Count(const engine::LogCapture& log, const std::string& needle) {
    size_t n = 0;
    for (const std::string& line : log.Lines(engine::LogLevel::Log)) n += line.find(needle) != std::string::npos;
    return n;
}

bool WaitFor(const engine::LogCapture& log, const std::string& needle, size_t times) {
    auto deadline = Clock::now() + std::chrono::minutes(1);
    while (Count(log, needle) < times) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A running `lumo run --source` on a copy of the demo, stopped at the end.
struct SourceRun {
    Temp temp;
    engine::LogCapture log;
    std::thread run;
    std::string src;
    explicit SourceRun(bool start) {
        engine::Log::SetConsole(false);
        src = temp.Path() + "/src";
        fs::copy(LUMO_DEMO_CONTENT, src, fs::copy_options::recursive);
        if (start) Start();
    }
    void Start() {
        run = std::thread([this] {
            std::ostringstream out, err;
            app::RunCommand({"run", "--source", src, "--data", temp.Path() + "/data", "--seconds", "600"}, out, err);
        });
    }
    void Stop() {
        app::RequestStop();
        if (run.joinable()) run.join();
    }
    ~SourceRun() { Stop(); }
};

void BM_ReloadFromSaveToMain(benchmark::State& state) {
    SourceRun r(true);
    if (!WaitFor(r.log, "Main: the hub starts", 1)) return state.SkipWithError("the demo did not start");
    const std::string main = r.src + "/mainapp/lua/Comm/Main.lua";
    std::string text;
    engine::ReadFile(main, text);
    size_t reloads = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        std::ofstream(main, std::ios::trunc) << text << "\n-- save " << reloads << "\n";
        if (!WaitFor(r.log, "lumo run: reloaded:", ++reloads)) return state.SkipWithError("no reload");
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}
BENCHMARK(BM_ReloadFromSaveToMain)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_RestartToMain(benchmark::State& state) {
    SourceRun r(false);
    size_t starts = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        r.Start();
        if (!WaitFor(r.log, "Main: the hub starts", ++starts)) return state.SkipWithError("the demo did not start");
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        r.Stop();
    }
}
BENCHMARK(BM_RestartToMain)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_RepackOnly(benchmark::State& state) {
    Temp out;
    for (auto _ : state) app::Packer::Pack(LUMO_DEMO_CONTENT, out.Path(), nullptr);
}
BENCHMARK(BM_RepackOnly)->Unit(benchmark::kMillisecond);

// After the runs above: the demo world below holds the services for the rest of the process.

// The demo hub running on a virtual clock, its first second played.
struct DemoWorld {
    Temp temp;
    engine::World world;
    DemoWorld() {
        engine::Log::SetConsole(false);
        app::Packer::Pack(LUMO_DEMO_CONTENT, temp.Path(), nullptr);
        engine::Directories dirs;
        dirs.SetPackage(temp.Path() + "/package");
        dirs.writableDir = temp.Path() + "/data";
        dirs.cacheDir = temp.Path() + "/cache";
        world.GetDevice().screenWidth = 1080;
        world.GetDevice().screenHeight = 1920;
        world.SetDirectories(dirs);
        std::string config;
        if (engine::ReadFile(temp.Path() + "/package/config.json", config)) AppConst::SetConfig(config);
        app::DeclareAllApis();
        LuaManager::Instance();
        world.RunFrames(60);
    }
};

DemoWorld& Demo() {
    static DemoWorld demo;
    return demo;
}

void BM_FrameDrawnOnly(benchmark::State& state) {
    DemoWorld& demo = Demo();
    engine::RenderTexture screen(1080, 1920, 24);
    for (auto _ : state) {
        engine::SceneRenderer::RenderScreen(demo.world, screen);
        benchmark::DoNotOptimize(screen.Pixels().data());
    }
}
BENCHMARK(BM_FrameDrawnOnly)->Unit(benchmark::kMillisecond);

void BM_FrameDrawnAndShown(benchmark::State& state) {
    // Kept for the process: SDL's video stays connected to it once up.
    static std::unique_ptr<test::Xvfb> display = std::getenv("DISPLAY") ? nullptr : std::make_unique<test::Xvfb>();
    DemoWorld& demo = Demo();
    // The argument is the window's scale in percent: 100 sends the whole frame to
    // the display, the dearest case; 50 is what a 1080p desktop fits.
    static std::map<int64_t, std::unique_ptr<app::PreviewWindow>> windows;
    auto& window = windows[state.range(0)];
    std::string why;
    if (!window) {
        window = std::make_unique<app::PreviewWindow>();
        // Without vsync: the cost of showing, not the wait for the display.
        if (!window->Open({.width = 1080, .height = 1920, .scale = state.range(0) / 100.0, .name = "bench",
                           .shotDir = ".", .recordTouches = "", .vsync = false},
                          why)) {
            state.SkipWithError(why.c_str());
            return;
        }
    }
    // The same frames timed in two parts, so the share of showing does not depend on how
    // busy the machine was while the baseline ran.
    engine::RenderTexture screen(1080, 1920, 24);
    double drawing = 0, showing = 0;
    long long frame = 0;
    for (auto _ : state) {
        window->HandleEvents(demo.world, ++frame);
        auto start = Clock::now();
        engine::SceneRenderer::RenderScreen(demo.world, screen);
        auto drawn = Clock::now();
        if (!window->Present(screen, frame, why)) state.SkipWithError(why.c_str());
        auto shown = Clock::now();
        drawing += std::chrono::duration<double>(drawn - start).count();
        showing += std::chrono::duration<double>(shown - drawn).count();
    }
    state.counters["draw_ms"] = benchmark::Counter(drawing * 1e3 / std::max<long long>(frame, 1));
    state.counters["show_ms"] = benchmark::Counter(showing * 1e3 / std::max<long long>(frame, 1));
    state.counters["show_percent"] = benchmark::Counter(drawing > 0 ? 100 * showing / drawing : 0);
}
BENCHMARK(BM_FrameDrawnAndShown)->Arg(100)->Arg(50)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
