// Download transports against the loopback content server, each beside its
// baseline: a 256 MiB streaming fetch to disk against the curl program fetching the
// same URL from the same server, and a group of 1,000 files of 16 KiB against
// libcurl alone (ten transfers at once, the same atomic writes). Files are made in
// a temporary directory at setup and removed afterwards.
#include <curl/curl.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/files/FileUtil.h"
#include "engine/web/StaticServer.h"
#include "engine/web/WebRequests.h"
#include "update/DownloadSingleFiles.h"
#include "update/SingleStreamingWebRequest.h"

namespace {
using namespace lumo;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// 268,435,456 bytes, also the exact size a fetched file must have to count as complete.
constexpr size_t kBigSize = 256ull << 20;
constexpr int kGroupFiles = 1000;
constexpr size_t kSmallSize = 16 * 1024;

// A temporary directory with a served folder and an output folder, and the server.
class Fixture {
public:
    // mkdtemp fills in the trailing X characters in place, so it needs a writable string, and root
    // is taken only after the call.
    Fixture() {
        std::string pattern = (fs::temp_directory_path() / "lumo-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        root = pattern;
        fs::create_directories(root + "/served");
        fs::create_directories(root + "/out");
    }
    // The server stops before its folder is deleted. The error code overload keeps a failed
    // removal from throwing out of the destructor.
    ~Fixture() {
        server.Stop();
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    void Serve() {
        if (!server.Start(root + "/served")) std::abort();
    }
    // Repeats one 1 MiB chunk until size is reached, cutting the last piece: 256 full chunks for
    // the big file, the first 16,384 bytes for a small one. The seed shifts the byte pattern, so
    // seed 1 starts 1, 132, 7. Folders within name must already exist.
    void WriteServed(const std::string& name, size_t size, unsigned seed) const {
        std::vector<char> chunk(1 << 20);
        for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>((i * 131 + seed) & 0xff);
        std::ofstream file(root + "/served/" + name, std::ios::binary);
        for (size_t left = size; left > 0;) {
            size_t n = std::min(left, chunk.size());
            file.write(chunk.data(), static_cast<std::streamsize>(n));
            left -= n;
        }
    }
    void ClearOut() const {
        std::error_code ec;
        fs::remove_all(root + "/out", ec);
        fs::create_directories(root + "/out");
    }

    std::string root;
    engine::StaticServer server;
};

// The shell's streaming fetch, its world stepped as fast as the bytes come.
void BM_StreamingFetch256MiB(benchmark::State& state) {
    engine::Log::SetConsole(false);
    Fixture f;
    f.WriteServed("big.zip", kBigSize, 1);
    f.Serve();
    const std::string url = f.server.Url("/big.zip");
    const std::string target = f.root + "/out/big.zip";
    // Summed over all iterations and divided by their number at the end.
    double frames = 0;
    for (auto _ : state) {
        // Built before the clock starts, so its construction is not measured. It is declared
        // before the fetch and therefore outlives it.
        engine::World world;
        auto& web = engine::WebRequests::Of(world);
        auto start = Clock::now();
        SingleStreamingWebRequest fetch(url, target, 0, &world);
        while (fetch.KeepWaiting()) {
            // Waiting before each step keeps the loop from spinning through empty frames while no
            // bytes have come.
            web.WaitForActivity(50);
            world.Step();
            ++frames;
        }
        // Disposed inside the timed span and before the file's size is checked.
        fetch.Dispose();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        // The size is looked at only when the fetch reports no error, so a short file fails the
        // case as well.
        if (fetch.IsError() || fs::file_size(target) != kBigSize) state.SkipWithError("the fetch failed");
        std::remove(target.c_str());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBigSize));
    state.counters["frames"] = benchmark::Counter(frames / static_cast<double>(state.iterations()));
}
// The fixed count makes the function run its setup once for three measured fetches, and manual
// time reports only the span set in the loop.
BENCHMARK(BM_StreamingFetch256MiB)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// Baseline: the curl program writing the same URL to a file.
void BM_CurlProgram256MiB(benchmark::State& state) {
    Fixture f;
    f.WriteServed("big.zip", kBigSize, 1);
    f.Serve();
    const std::string target = f.root + "/out/big.zip";
    // With -s and -S together curl hides its progress meter but still prints errors.
    const std::string command = "curl -sS -o '" + target + "' '" + f.server.Url("/big.zip") + "'";
    for (auto _ : state) {
        auto start = Clock::now();
        // The measured time includes starting the shell and the curl process.
        int status = std::system(command.c_str());
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        std::error_code ec;
        // With an error code, file_size returns the largest value instead of throwing, so a
        // missing file simply fails the comparison.
        if (status != 0 || fs::file_size(target, ec) != kBigSize) state.SkipWithError("curl failed");
        std::remove(target.c_str());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBigSize));
}
BENCHMARK(BM_CurlProgram256MiB)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// The folder is made first because opening an output stream does not create it.
void WriteGroupFiles(Fixture& f) {
    fs::create_directories(f.root + "/served/g");
    for (int i = 0; i < kGroupFiles; ++i) f.WriteServed("g/" + std::to_string(i) + ".bin", kSmallSize, static_cast<unsigned>(i));
}

// 1,000 small files through DownloadSingleFiles: frames used, and the time the
// shell spends inside each frame (the network wait between frames excluded).
void BM_Group1000Files16KiB(benchmark::State& state) {
    engine::Log::SetConsole(false);
    Fixture f;
    WriteGroupFiles(f);
    f.Serve();
    double frames = 0, inFrame = 0, worstFrame = 0;
    for (auto _ : state) {
        // Emptied before the clock starts, so every iteration writes new files rather than
        // replacing old ones.
        f.ClearOut();
        engine::World world;
        auto& web = engine::WebRequests::Of(world);
        auto start = Clock::now();
        DownloadSingleFiles::AssetGroup group;
        for (int i = 0; i < kGroupFiles; ++i)
            group.push_back(std::make_shared<DownloadSingleFiles::Asset>(
                f.server.Url("/g/" + std::to_string(i) + ".bin"), f.root + "/out/" + std::to_string(i) + ".bin"));
        // The callbacks set these by reference, and the loop below runs until one of them is true.
        bool loaded = false, failed = false;
        DownloadSingleFiles::Instance()->LoadGroup(
            group, [&](const auto&) { loaded = true; }, [&](const auto&) { failed = true; }, nullptr);
        while (!loaded && !failed) {
            web.WaitForActivity(50);
            // Only the step lies between the two clock readings; the wait above counts toward the
            // iteration's total but not toward the frame figures.
            auto before = Clock::now();
            world.Step();
            double spent = std::chrono::duration<double>(Clock::now() - before).count();
            inFrame += spent;
            worstFrame = std::max(worstFrame, spent);
            ++frames;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (failed) state.SkipWithError("a file failed");
    }
    double n = static_cast<double>(state.iterations());
    state.counters["frames"] = benchmark::Counter(frames / n);
    // An average over the frames of all iterations: 0.5 s spent in 1,000 frames gives 0.5 ms. The
    // worst frame below is the single maximum, so it is not divided.
    state.counters["shell_ms_per_frame"] = benchmark::Counter(inFrame / frames * 1e3);
    state.counters["worst_frame_ms"] = benchmark::Counter(worstFrame * 1e3);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kGroupFiles));
    f.ClearOut();
}
BENCHMARK(BM_Group1000Files16KiB)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// State of one transfer; the whole file gathers in body and is written out only when the transfer
// ends.
struct Easy {
    CURL* handle = nullptr;
    std::string body;
    std::string target;
};

// libcurl treats any return value other than the number of bytes offered as a write error and ends
// the transfer.
size_t Collect(char* data, size_t size, size_t count, void* easy) {
    static_cast<Easy*>(easy)->body.append(data, size * count);
    return size * count;
}

// Baseline: libcurl alone, ten transfers at once on one multi handle, each file
// written the same way (temporary file, rename) when it ends.
void BM_LibcurlAlone1000Files16KiB(benchmark::State& state) {
    Fixture f;
    WriteGroupFiles(f);
    f.Serve();
    // Done once, outside the timing and before the first handle is made.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    for (auto _ : state) {
        f.ClearOut();
        auto start = Clock::now();
        CURLM* multi = curl_multi_init();
        // Sized in full at the start because libcurl keeps pointers to the elements; growing the
        // vector later would move them.
        std::vector<Easy> easies(kGroupFiles);
        // The loop goes by next, active and done; running only receives the count that
        // curl_multi_perform reports.
        int next = 0, running = 0, active = 0, done = 0;
        auto add = [&] {
            Easy& e = easies[static_cast<size_t>(next)];
            e.handle = curl_easy_init();
            e.target = f.root + "/out/" + std::to_string(next) + ".bin";
            std::string url = f.server.Url("/g/" + std::to_string(next) + ".bin");
            // libcurl copies the URL string, so the local may end with this call.
            curl_easy_setopt(e.handle, CURLOPT_URL, url.c_str());
            curl_easy_setopt(e.handle, CURLOPT_WRITEFUNCTION, &Collect);
            curl_easy_setopt(e.handle, CURLOPT_WRITEDATA, &e);
            // Lets a finished message, which carries only the curl handle, lead back to its Easy.
            curl_easy_setopt(e.handle, CURLOPT_PRIVATE, &e);
            curl_multi_add_handle(multi, e.handle);
            ++next;
            ++active;
        };
        while (done < kGroupFiles) {
            while (active < 10 && next < kGroupFiles) add();
            curl_multi_perform(multi, &running);
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
                if (msg->msg != CURLMSG_DONE) continue;
                Easy* e = nullptr;
                curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&e));
                // A failed transfer skips the write but is still counted as done below, so the
                // loop ends even when files fail.
                if (msg->data.result != CURLE_OK || !engine::WriteFileAtomic(e->target, e->body))
                    state.SkipWithError("a file failed");
                // The message is not valid once its handle is removed, so everything needed from
                // it has been read by now. Removal also has to come before cleanup.
                curl_multi_remove_handle(multi, e->handle);
                curl_easy_cleanup(e->handle);
                // Assigning a new string gives the memory back, which keeps about ten bodies, some
                // 160 KiB, in use rather than all 1,000.
                e->body = std::string();
                --active;
                ++done;
            }
            // Sleeps until a socket is ready or 50 ms have passed. With nothing active there is
            // nothing to wait for, and the next turn starts more transfers or ends the loop.
            if (active > 0) curl_multi_poll(multi, nullptr, 0, 50, nullptr);
        }
        // By now each easy handle has been removed and freed, as the multi handle's cleanup
        // expects.
        curl_multi_cleanup(multi);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kGroupFiles));
    f.ClearOut();
}
BENCHMARK(BM_LibcurlAlone1000Files16KiB)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
