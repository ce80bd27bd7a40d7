// The app's start and its UI frame, each beside its baseline:
// - Start to Main: `lumo run --platform android` on the packed demo, second start
//   (nothing to extract or fetch), from the call until the hub's Main prints,
//   beside `--entry script` (Main at once) in the same run. Goal: the launch's
//   fixed waits (about 2.3 s) plus at most 100 ms. At the app's 60 frames a second
//   the sequence itself steps nine frames besides those waits (launch page to launch
//   screen 2, network notice 3, server probe, file list and its check 3, the
//   hand-over's two frame ends 1): 150 ms, so about 2.45 s is the floor.
// - A 1080 x 1920 UI frame like the launch screen (full-screen background, bar,
//   marker, labels with links) drawn by the UI pass, beside a memcpy of the same
//   frame. Goal: at most 10 times the copy.
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/Commands.h"
#include "app/Packer.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/render/RenderTexture.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiPass.h"
#include "tests/support/TempDir.h"

#ifndef LUMO_DEMO_CONTENT
#define LUMO_DEMO_CONTENT ""
#endif

namespace {
using namespace lumo;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// One scratch folder for the whole run, removed at exit.
const test::TempDir& Root() {
    static test::TempDir root;
    return root;
}

const std::string& Package() {
    static const std::string dir = [] {
        std::string out = Root().Path() + "/packed";
        app::PackResult r = app::Packer::Pack(LUMO_DEMO_CONTENT, out, nullptr);
        if (!r.errors.empty()) std::abort();
        return out + "/package";
    }();
    return dir;
}

// Runs lumo until the log file shows Main's first line; seconds from the call.
double SecondsToMain(const std::string& entry, const std::string& data) {
    const std::string log = Root().Path() + "/run-" + entry + ".log";
    fs::remove(log);
    app::RunOptions o;
    o.packageDir = Package();
    o.dataDir = data;
    o.cacheDir = data + "-cache";
    o.platform = engine::Platform::Android;
    o.entry = entry;
    o.seconds = 30.0;
    o.logFile = log;
    std::atomic<bool> done{false};
    std::atomic<double> seen{-1.0};
    const auto start = Clock::now();
    std::thread watch([&] {
        while (!done.load()) {
            std::ifstream in(log);
            std::stringstream s;
            s << in.rdbuf();
            if (s.str().find("Main: the hub starts") != std::string::npos) {
                seen = std::chrono::duration<double>(Clock::now() - start).count();
                app::RequestStop();
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    std::ostringstream out, err;
    app::Run(o, out, err);
    done = true;
    watch.join();
    return seen.load();
}

void BM_StartToMain(benchmark::State& state, const char* entry) {
    engine::Log::SetConsole(false);
    const std::string data = Root().Path() + "/data-" + entry;
    SecondsToMain(entry, data);  // the first start extracts; the timed ones find it done
    for (auto _ : state) {
        const double s = SecondsToMain(entry, data);
        if (s < 0) state.SkipWithError("Main never printed");
        state.SetIterationTime(s);
    }
    state.counters["goal_s"] = std::string(entry) == "launch" ? 2.4 : 0.0;
}
BENCHMARK_CAPTURE(BM_StartToMain, launch, "launch")->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StartToMain, entry_script, "script")->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

constexpr int kW = 1080, kH = 1920;

// The launch screen's shape: background, bar track, fill, marker, two labels.
struct LaunchUi {
    engine::World world;
    engine::RenderTexture screen{kW, kH};
    LaunchUi() {
        world.GetDevice().screenWidth = kW;
        world.GetDevice().screenHeight = kH;
        engine::SceneObject* root = world.CreateObject("Launch");
        root->AddComponent<engine::Canvas>();
        auto* scaler = root->AddComponent<engine::CanvasScaler>();
        scaler->uiScaleMode = engine::CanvasScaler::ScaleMode::ScaleWithScreenSize;
        scaler->referenceResolution = {1080, 1920};
        auto add = [&](const char* name, glm::vec2 size, glm::vec2 pos, engine::Color c) {
            engine::SceneObject* o = world.CreateObject(name, root->GetTransform());
            auto* r = o->AddComponent<engine::RectTransform>();
            r->sizeDelta = size;
            r->anchoredPosition = pos;
            auto* img = o->AddComponent<engine::Image>();
            img->color = c;
            return img;
        };
        add("Background", {1080, 1920}, {0, 0}, {0.09f, 0.11f, 0.2f, 1});
        add("Track", {440, 24}, {0, -600}, {0.25f, 0.27f, 0.35f, 1});
        engine::Image* fill = add("Fill", {440, 24}, {0, -600}, {0.99f, 0.89f, 0.24f, 1});
        fill->type = engine::Image::Type::Filled;
        fill->fillMethod = engine::Image::FillMethod::Horizontal;
        fill->SetFillAmount(0.6f);
        add("Ball", {44, 44}, {18, -600}, {1, 1, 1, 1});
        auto text = [&](const char* s, glm::vec2 pos, int size) {
            engine::SceneObject* o = world.CreateObject("Label", root->GetTransform());
            auto* r = o->AddComponent<engine::RectTransform>();
            r->sizeDelta = {900, 120};
            r->anchoredPosition = pos;
            auto* t = o->AddComponent<engine::Text>();
            t->text = s;
            t->fontSize = size;
            t->alignment = engine::TextAnchor::MiddleCenter;
        };
        text("Loading...", {0, -520}, 44);
        text("Tap to continue and agree to the <color=#FFE03C><a href=1>Terms of Use</a></color> and "
             "<color=#FFE03C><a href=2>Privacy Policy</a></color>.",
             {0, -780}, 40);
        text("lumo", {0, 300}, 120);
    }
};

void BM_UiFrame(benchmark::State& state) {
    LaunchUi ui;
    engine::DrawUi(ui.world, ui.screen);  // glyphs rasterised once, as after the first frame
    for (auto _ : state) {
        engine::DrawUi(ui.world, ui.screen);
        benchmark::DoNotOptimize(ui.screen.Data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kW * kH * 4);
}
BENCHMARK(BM_UiFrame)->Unit(benchmark::kMillisecond);

void BM_UiFrameBaselineMemcpy(benchmark::State& state) {
    std::vector<uint8_t> a(static_cast<size_t>(kW) * kH * 4, 7), b(a.size());
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kW * kH * 4);
}
BENCHMARK(BM_UiFrameBaselineMemcpy)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
