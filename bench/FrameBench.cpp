// Frames under content work, as a player meets them: the shell's time inside each
// frame (worst and p99 beside the mean), each case beside its baseline.
// - A hub update of 500 and 5,000 changed files from a loopback server on an unpaced
//   virtual clock: worst frame and p99 of shell work beside the 8 ms goal, and the
//   whole update's time beside the work its worker jobs did ("jobs_s").
// - The same with nothing to fetch, first launch (hashes everything) and second
//   launch (finds the digest cache): the main thread's total work.
// - First-run extraction of a 5,000-file hub: worst frame, and the whole time beside
//   `unzip -o` of the same archives into the same folder.
// - `lumo pack` of the demo content plus 5,000 raw files beside `zip -r` of the same folder.
// Files live in a temporary directory made at start and removed at exit.
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/Packer.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/files/FileUtil.h"
#include "engine/web/StaticServer.h"
#include "engine/web/WebRequests.h"
#include "launch/AppConst.h"
#include "script/Util.h"
#include "update/AppUpdateAndDownloader.h"
#include "update/ZipArchive.h"
#include "tests/support/TempDir.h"

#ifndef LUMO_DEMO_CONTENT
#define LUMO_DEMO_CONTENT ""
#endif

namespace {
using namespace lumo;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr size_t kFileSize = 2 * 1024;

std::string Bytes(size_t n, unsigned seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 97 + seed * 7919) & 0xff);
    return s;
}

std::string PathOf(int i) { return "mainapp/d" + std::to_string(i % 50) + "/f" + std::to_string(i) + ".bin"; }

// One scratch folder for the whole run, removed at exit.
const test::TempDir& Root() {
    static test::TempDir root;
    return root;
}

// Each frame's shell time, summed up.
struct Frames {
    std::vector<double> ms;
    double worstMs = 0;
    std::string worstWhat;  // what ran longest in the worst frame
    void Add(double seconds) { ms.push_back(seconds * 1000); }
    void Merge(const Frames& f) {
        ms.insert(ms.end(), f.ms.begin(), f.ms.end());
        if (f.worstMs >= worstMs) {
            worstMs = f.worstMs;
            worstWhat = f.worstWhat;
        }
    }
    double Worst() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
    double P99() const {
        if (ms.empty()) return 0;
        std::vector<double> s = ms;
        std::sort(s.begin(), s.end());
        return s[std::min(s.size() - 1, static_cast<size_t>(0.99 * static_cast<double>(s.size())))];
    }
    double Total() const { return std::accumulate(ms.begin(), ms.end(), 0.0); }
};

// A world on a writable directory, the update service pointed at `server`.
struct Shell {
    engine::World world{std::make_unique<engine::VirtualClock>(1.0 / 60.0)};
    AppUpdateAndDownloader* service = nullptr;
    bool done = false, ok = false, noUpdate = false;

    Shell(const std::string& writable, const std::string& package, const engine::StaticServer* server) {
        engine::Directories dirs;
        dirs.SetPackage(package);
        dirs.writableDir = writable;
        dirs.cacheDir = Root().Path() + "/cache";
        world.SetDirectories(dirs);
        AppConst::Reset();
        AppConst::UpdateMode = true;
        AppConst::DebugMode = false;
        AppConst::config.wrapVersion = 2;
        AppConst::config.resVersion = 1;
        AppUpdateAndDownloader::Native() = UpdateNative{};
        service = AppUpdateAndDownloader::Instance();
        if (server) {
            ConfigUrls here{server->Url("/"), "/", ""};
            service->currRemote = RemoteConfig{{here}, {here}};
            service->currUrls = here;
        }
        service->OnComplete = [this](std::string) { done = ok = true; };
        service->OnFail = [this](std::string) {
            done = true;
            ok = false;
        };
        service->OnNoUpdate = [this] { done = ok = noUpdate = true; };
    }
    // Steps until the operation ends, timing each frame's work.
    // Between frames it waits for the network, and with `idleWaits` a moment when
    // nothing transfers (a worker job runs): else the count of empty frames would be
    // much of the main thread's time. The changed-files update steps unpaced: its
    // items start one a frame.
    Frames Run(bool idleWaits = true) {
        Frames frames;
        engine::FrameProfile profile;
        world.SetFrameProfile(&profile);
        engine::WebRequests& web = engine::WebRequests::Of(world);
        auto started = Clock::now();
        while (!done && Clock::now() - started < std::chrono::seconds(300)) {
            world.Step();
            const engine::FrameProfile::Frame& f = profile.EndFrame();
            frames.Add(f.seconds);
            if (f.seconds * 1000 >= frames.worstMs) {
                frames.worstMs = f.seconds * 1000;
                frames.worstWhat = f.item.empty() ? f.phase : f.item;
            }
            if (web.ActiveCount())
                web.WaitForActivity(1);
            else if (idleWaits)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        world.SetFrameProfile(nullptr);
        return frames;
    }
    ~Shell() {
        AppUpdateAndDownloader::Native() = UpdateNative{};
        AppConst::Reset();
    }
};

// Version 2 of `n` files served; version 1 (different bytes) or version 2 installable.
struct UpdateFixture {
    int n;
    std::string base, served;
    engine::StaticServer server;

    explicit UpdateFixture(int files) : n(files) {
        base = Root().Path() + "/update" + std::to_string(n);
        served = base + "/served";
        std::string root = served + "/ios/production/2/", list;
        for (int i = 0; i < n; ++i) {
            std::string bytes = Bytes(kFileSize, static_cast<unsigned>(i + 1));
            engine::WriteFileAtomic(root + PathOf(i), bytes);
            list += PathOf(i) + "|" + Util::md5(bytes) + "\n";
        }
        engine::WriteFileAtomic(root + "mainapp.txt", list);
        engine::WriteFileAtomic(root + "mainapp.zip.txt", Util::md5("whole") + "|5");
        if (!server.Start(served)) std::abort();
    }
    // Installs version 1 (changed = true) or the served version into a fresh folder.
    std::string Install(bool changed) {
        std::string writable = base + "/w";
        std::error_code ec;
        fs::remove_all(writable, ec);
        std::string list;
        for (int i = 0; i < n; ++i) {
            std::string bytes = Bytes(kFileSize, static_cast<unsigned>(i + (changed ? 100000 : 1)));
            std::string file = writable + "/" + PathOf(i);
            fs::create_directories(fs::path(file).parent_path(), ec);
            std::FILE* f = std::fopen(file.c_str(), "wb");
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
            list += PathOf(i) + "|" + Util::md5(bytes) + "\n";
        }
        engine::WriteFileAtomic(writable + "/mainapp.txt", list);
        return writable;
    }
};

UpdateFixture& Fixture(int n) {
    static std::map<int, std::unique_ptr<UpdateFixture>> fixtures;
    auto& f = fixtures[n];
    if (!f) f = std::make_unique<UpdateFixture>(n);
    return *f;
}

void Report(benchmark::State& state, const Frames& all, double wall, double jobs) {
    state.counters["frames"] = static_cast<double>(all.ms.size());
    state.counters["worst_ms"] = all.Worst();
    state.counters["p99_ms"] = all.P99();
    state.counters["mean_ms"] = all.ms.empty() ? 0 : all.Total() / static_cast<double>(all.ms.size());
    state.counters["goal_worst_ms"] = 8;
    state.counters["main_thread_s"] = all.Total() / 1000;
    state.counters["update_s"] = wall;
    if (jobs > 0) state.counters["update_vs_work"] = wall / jobs;
    state.SetLabel("worst: " + all.worstWhat);
}

// Every file changed: fetched, hashed, written and swapped in.
void BM_HubUpdateChangedFiles(benchmark::State& state) {
    UpdateFixture& fx = Fixture(static_cast<int>(state.range(0)));
    Frames all;
    double wall = 0, work = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string writable = fx.Install(true);
        state.ResumeTiming();
        Shell shell(writable, fx.base + "/package", &fx.server);
        double busy0 = shell.world.Workers().BusySeconds();
        auto t0 = Clock::now();
        shell.service->UpdateGame("mainapp", 0);
        Frames f = shell.Run(false);
        wall += std::chrono::duration<double>(Clock::now() - t0).count();
        work += f.Total() / 1000 + shell.world.Workers().BusySeconds() - busy0;
        if (!shell.ok || shell.noUpdate) state.SkipWithError("the update did not complete");
        all.Merge(f);
    }
    double it = static_cast<double>(state.iterations());
    Report(state, all, wall / it, work / it);
    state.counters["jobs_s"] = work / it;
}
BENCHMARK(BM_HubUpdateChangedFiles)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(2);

// Nothing to fetch: launch one hashes every file, launch two finds the cache.
void BM_HubUpdateNothingToFetch(benchmark::State& state) {
    UpdateFixture& fx = Fixture(static_cast<int>(state.range(0)));
    Frames first, second;
    double firstWall = 0, secondWall = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string writable = fx.Install(false);
        // Installed a while ago, as at a real launch: the cache trusts only files
        // whose last change is older than the second it was written in.
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        state.ResumeTiming();
        for (Frames* f : {&first, &second}) {
            Shell shell(writable, fx.base + "/package", &fx.server);
            auto t0 = Clock::now();
            shell.service->UpdateGame("mainapp", 0);
            Frames run = shell.Run();
            (f == &first ? firstWall : secondWall) += std::chrono::duration<double>(Clock::now() - t0).count();
            if (!shell.noUpdate) state.SkipWithError("something was fetched");
            f->Merge(run);
        }
    }
    double it = static_cast<double>(state.iterations());
    state.counters["first_main_ms"] = first.Total() / it;
    state.counters["first_worst_ms"] = first.Worst();
    state.counters["second_main_ms"] = second.Total() / it;
    state.counters["second_worst_ms"] = second.Worst();
    state.counters["first_s"] = firstWall / it;
    state.counters["second_s"] = secondWall / it;
    state.counters["goal_main_ms"] = 2;
    state.SetLabel("worst: " + first.worstWhat + " / " + second.worstWhat);
}
BENCHMARK(BM_HubUpdateNothingToFetch)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(2);

// A package whose hub archives hold 5,000 files.
struct PackageFixture {
    std::string package = Root().Path() + "/package5000";
    PackageFixture() {
        std::vector<ZipArchive::Entry> bundles, raw, lua;
        std::string list;
        for (int i = 0; i < 5000; ++i) {
            std::string bytes = Bytes(kFileSize, static_cast<unsigned>(i));
            std::string path = i % 10 == 0   ? "lua/lua_s" + std::to_string(i) + ".zorb3d"
                               : i % 2 == 0 ? PathOf(i)
                                            : "mainappraw/r" + std::to_string(i % 50) + "/f" + std::to_string(i) + ".txt";
            list += path + "|" + Util::md5(bytes) + "\n";
            (i % 10 == 0 ? lua : i % 2 == 0 ? bundles : raw).push_back({path, bytes});
        }
        ZipArchive::Write(package + "/lua.zip", lua);
        ZipArchive::Write(package + "/mainapp.zip", bundles);
        ZipArchive::Write(package + "/mainappraw.zip", raw);
        engine::WriteFileAtomic(package + "/mainapp.txt", list);
    }
};

void BM_FirstRunExtraction5000(benchmark::State& state) {
    static PackageFixture fx;
    Frames all;
    double wall = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string writable = Root().Path() + "/extract";
        std::error_code ec;
        fs::remove_all(writable, ec);
        state.ResumeTiming();
        Shell shell(writable, fx.package, nullptr);
        auto t0 = Clock::now();
        shell.service->InitGame();
        Frames f = shell.Run();
        wall += std::chrono::duration<double>(Clock::now() - t0).count();
        if (!shell.ok) state.SkipWithError("the extraction did not complete");
        all.Merge(f);
    }
    Report(state, all, wall / static_cast<double>(state.iterations()), 0);
}
BENCHMARK(BM_FirstRunExtraction5000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Baseline: the unzip program writing the same three archives over the same folder.
void BM_UnzipProgramSameArchives(benchmark::State& state) {
    static PackageFixture fx;
    for (auto _ : state) {
        state.PauseTiming();
        std::string writable = Root().Path() + "/extract";
        std::error_code ec;
        fs::remove_all(writable, ec);
        fs::create_directories(writable, ec);
        state.ResumeTiming();
        for (const char* a : {"lua.zip", "mainapp.zip", "mainappraw.zip"})
            if (std::system(("unzip -qo " + fx.package + "/" + a + " -d " + writable).c_str()) != 0)
                state.SkipWithError("unzip failed");
    }
}
BENCHMARK(BM_UnzipProgramSameArchives)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The demo content with 5,000 raw files of script-like text added.
struct PackSource {
    std::string src = Root().Path() + "/packsrc";
    PackSource() {
        std::error_code ec;
        fs::copy(LUMO_DEMO_CONTENT, src, fs::copy_options::recursive, ec);
        if (ec) std::abort();
        for (int i = 0; i < 5000; ++i) {
            std::string text;
            for (int line = 0; line < 5 + i % 40; ++line)
                text += "line " + std::to_string(line) + " of file " + std::to_string(i) + "\n";
            engine::WriteFileAtomic(src + "/mainapp/raw/bulk/d" + std::to_string(i % 50) + "/f" + std::to_string(i) + ".txt",
                                    text);
        }
    }
};

void BM_PackDemoPlus5000RawFiles(benchmark::State& state) {
    static PackSource fx;
    std::string out = Root().Path() + "/packout";
    for (auto _ : state) {
        app::PackResult r = app::Packer::Pack(fx.src, out, nullptr);
        if (!r.errors.empty()) state.SkipWithError(r.errors[0].c_str());
    }
}
BENCHMARK(BM_PackDemoPlus5000RawFiles)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// Baseline: zip -r of the same folder into a new archive.
void BM_ZipProgramSameFolder(benchmark::State& state) {
    static PackSource fx;
    std::string zip = Root().Path() + "/pack.zip";
    for (auto _ : state) {
        state.PauseTiming();
        std::remove(zip.c_str());
        state.ResumeTiming();
        if (std::system(("cd " + fx.src + " && zip -qr " + zip + " .").c_str()) != 0) state.SkipWithError("zip failed");
    }
}
BENCHMARK(BM_ZipProgramSameFolder)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    lumo::engine::Log::SetConsole(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
