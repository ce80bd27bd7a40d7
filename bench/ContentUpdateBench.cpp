// The downloader service's own costs, each beside its baseline:
// - Util.md5file over 2,000 files of 100 KiB (200 MB) against OpenSSL's MD5 over
//   the same bytes already in memory (the hashing alone), and against the loop a
//   caller would write with OpenSSL (open, read, hash); "vs_openssl" is the
//   throughput of md5file over that of OpenSSL on the bytes in memory, measured
//   in the same iterations.
// - A hub update of 500 changed small files from a loopback server: the frames it
//   takes and the shell's time inside each frame, beside the 60 fps frame budget.
// - The same update from a signed folder beside the unsigned one (goal: at most
//   1.02 times), and the signature check of its list alone.
// Files live in a temporary directory made at start and removed at exit.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/files/FileUtil.h"
#include "engine/web/StaticServer.h"
#include "engine/web/WebRequests.h"
#include "launch/AppConst.h"
#include "script/Util.h"
#include "update/AppUpdateAndDownloader.h"
#include "update/ContentPublish.h"
#include "update/FileList.h"
#include "update/ContentTrust.h"
#include "tests/support/TempDir.h"

namespace {
using namespace lumo;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kHashFiles = 2000;
constexpr size_t kHashFileSize = 100 * 1000;
constexpr int kUpdateFiles = 500;
constexpr size_t kUpdateFileSize = 2 * 1024;

std::string Bytes(size_t n, unsigned seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 97 + seed * 7919) & 0xff);
    return s;
}

// One scratch folder for the whole run, removed at exit.
const test::TempDir& Root() {
    static test::TempDir root;
    return root;
}

// The 2,000 files on disk, and their bytes in memory for the baseline.
struct HashSet {
    std::vector<std::string> paths;
    std::vector<std::string> bytes;
    HashSet() {
        for (int i = 0; i < kHashFiles; ++i) {
            std::string path = Root().Path() + "/hash/" + std::to_string(i) + ".bin";
            bytes.push_back(Bytes(kHashFileSize, static_cast<unsigned>(i)));
            if (!engine::WriteFileAtomic(path, bytes.back())) std::abort();
            paths.push_back(path);
        }
    }
};

HashSet& Hashes() {
    static HashSet set;
    return set;
}

std::string OpenSslMd5(const void* data, size_t length) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned n = 0;
    static EVP_MD* md = EVP_MD_fetch(nullptr, "MD5", nullptr);
    EVP_Digest(data, length, digest, &n, md, nullptr);
    return std::string(reinterpret_cast<char*>(digest), n);
}

void BM_Md5File(benchmark::State& state) {
    HashSet& set = Hashes();
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (const auto& p : set.paths) benchmark::DoNotOptimize(Util::md5file(p));
        auto t1 = Clock::now();
        for (const auto& b : set.bytes) benchmark::DoNotOptimize(OpenSslMd5(b.data(), b.size()));
        auto t2 = Clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        theirs += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kHashFiles *
                            static_cast<int64_t>(kHashFileSize));
    state.counters["vs_openssl"] = theirs / ours;
}
BENCHMARK(BM_Md5File)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_OpenSslMd5SameBytesInMemory(benchmark::State& state) {
    HashSet& set = Hashes();
    for (auto _ : state)
        for (const auto& b : set.bytes) benchmark::DoNotOptimize(OpenSslMd5(b.data(), b.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kHashFiles *
                            static_cast<int64_t>(kHashFileSize));
}
BENCHMARK(BM_OpenSslMd5SameBytesInMemory)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_OpenSslMd5ReadingTheFiles(benchmark::State& state) {
    HashSet& set = Hashes();
    std::vector<char> buffer(64 * 1024);
    EVP_MD* md = EVP_MD_fetch(nullptr, "MD5", nullptr);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    for (auto _ : state)
        for (const auto& p : set.paths) {
            int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
            EVP_DigestInit_ex(ctx, md, nullptr);
            for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;)
                EVP_DigestUpdate(ctx, buffer.data(), static_cast<size_t>(n));
            unsigned char digest[EVP_MAX_MD_SIZE];
            unsigned len = 0;
            EVP_DigestFinal_ex(ctx, digest, &len);
            ::close(fd);
            benchmark::DoNotOptimize(digest);
        }
    EVP_MD_CTX_free(ctx);
    EVP_MD_free(md);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kHashFiles *
                            static_cast<int64_t>(kHashFileSize));
}
BENCHMARK(BM_OpenSslMd5ReadingTheFiles)->Unit(benchmark::kMillisecond)->Iterations(5);

// A hub update of 500 changed files: version 1 installed, version 2 served.
void Publish500(const std::string& served) {
    const std::string root = served + "/ios/production/2/";
    std::string list;
    for (int i = 0; i < kUpdateFiles; ++i) {
        std::string path = "mainapp/f" + std::to_string(i) + ".bin";
        std::string bytes = Bytes(kUpdateFileSize, static_cast<unsigned>(i + 1));
        engine::WriteFileAtomic(root + path, bytes);
        list += path + "|" + Util::md5(bytes) + "\n";
    }
    engine::WriteFileAtomic(root + "mainapp.txt", list);
    engine::WriteFileAtomic(root + "mainapp.zip.txt", Util::md5("whole") + "|5");
}

struct UpdateCost {
    double frames = 0, shellSeconds = 0, wallSeconds = 0;
    double shellCpuSeconds = 0;  // the main thread's CPU time inside the frames
    bool ok = false;
};

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Installs version 1 below `base`, then updates it from `url` in a fresh world,
// trusting `key` ("" unsigned). Only the update itself is timed.
UpdateCost RunHubUpdate(const std::string& base, const std::string& url, const std::string& key) {
    const std::string writable = base + "/w";
    std::error_code ec;
    fs::remove_all(writable, ec);
    std::string oldList;
    for (int i = 0; i < kUpdateFiles; ++i) {
        std::string path = "mainapp/f" + std::to_string(i) + ".bin";
        std::string bytes = Bytes(kUpdateFileSize, static_cast<unsigned>(i + 100000));
        engine::WriteFileAtomic(writable + "/" + path, bytes);
        oldList += path + "|" + Util::md5(bytes) + "\n";
    }
    engine::WriteFileAtomic(writable + "/mainapp.txt", oldList);

    // A virtual 60 fps clock: the loopback server answers between two frames, as a
    // real network answers within a frame's 16 ms.
    engine::World world(std::make_unique<engine::VirtualClock>(1.0 / 60.0));
    engine::Directories dirs;
    dirs.SetPackage(base + "/package");
    dirs.writableDir = writable;
    dirs.cacheDir = base + "/cache";
    world.SetDirectories(dirs);
    AppConst::Reset();
    AppConst::UpdateMode = true;
    AppConst::DebugMode = false;
    AppConst::config.wrapVersion = 2;
    AppConst::config.contentPublicKey = key;
    AppUpdateAndDownloader::Native() = UpdateNative{};
    AppUpdateAndDownloader* s = AppUpdateAndDownloader::Instance();
    ConfigUrls here{url, "/", ""};
    s->currRemote = RemoteConfig{{here}, {here}};
    s->currUrls = here;
    UpdateCost cost;
    bool done = false;
    s->OnComplete = [&](std::string) {
        if (!done) cost.ok = true;
        done = true;
    };
    s->OnFail = [&](std::string) { done = true; };
    s->UpdateGame("mainapp", 0);
    engine::WebRequests& web = engine::WebRequests::Of(world);
    auto started = Clock::now();
    while (!done && Clock::now() - started < std::chrono::seconds(120)) {
        auto t0 = Clock::now();
        double cpu0 = ThreadCpuSeconds();
        world.Step();
        cost.shellCpuSeconds += ThreadCpuSeconds() - cpu0;
        cost.shellSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
        ++cost.frames;
        web.WaitForActivity(2);
    }
    cost.wallSeconds = std::chrono::duration<double>(Clock::now() - started).count();
    AppUpdateAndDownloader::Native() = UpdateNative{};
    AppConst::Reset();
    return cost;
}

void BM_HubUpdate500ChangedFiles(benchmark::State& state) {
    const std::string base = Root().Path() + "/update";
    Publish500(base + "/served");
    engine::StaticServer server;
    if (!server.Start(base + "/served")) std::abort();

    double frames = 0, shellSeconds = 0, wallSeconds = 0;
    for (auto _ : state) {
        UpdateCost cost = RunHubUpdate(base, server.Url("/"), "");
        if (!cost.ok) state.SkipWithError("the update did not complete");
        frames += cost.frames;
        shellSeconds += cost.shellSeconds;
        wallSeconds += cost.wallSeconds;
        state.SetIterationTime(cost.wallSeconds);
    }
    double it = static_cast<double>(state.iterations());
    state.counters["frames"] = frames / it;
    state.counters["shell_ms_per_frame"] = shellSeconds * 1000 / frames;
    state.counters["frame_budget_ms"] = 1000.0 / 60.0;
    state.counters["update_s"] = wallSeconds / it;
}
BENCHMARK(BM_HubUpdate500ChangedFiles)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The same update from the same folder signed, beside the unsigned one in the same
// iterations (in turn, so that drift hits both): what the signature checks cost.
void BM_HubUpdate500FilesSignedBesideUnsigned(benchmark::State& state) {
    const std::string base = Root().Path() + "/signed";
    Publish500(base + "/plain");
    Publish500(base + "/signed");
    auto secret = content_signature::SecretKey::Generate();
    std::vector<std::string> errors;
    const int64_t now = std::time(nullptr);
    if (!secret || !SignServerFolder(base + "/signed", *secret, {now - 60, now + 86400}, errors)) std::abort();
    const std::string key = content_signature::FormatPublicKey(secret->Public());
    engine::StaticServer plain, signedServer;
    if (!plain.Start(base + "/plain") || !signedServer.Start(base + "/signed")) std::abort();

    UpdateCost unsignedSum, signedSum;
    int turn = 0;
    for (auto _ : state) {
        for (int k = 0; k < 2; ++k) {
            const bool isSigned = (turn + k) % 2 == 1;
            UpdateCost c = isSigned ? RunHubUpdate(base, signedServer.Url("/"), key)
                                    : RunHubUpdate(base, plain.Url("/"), "");
            if (!c.ok) state.SkipWithError("an update did not complete");
            UpdateCost& sum = isSigned ? signedSum : unsignedSum;
            sum.frames += c.frames;
            sum.shellSeconds += c.shellSeconds;
            sum.wallSeconds += c.wallSeconds;
            sum.shellCpuSeconds += c.shellCpuSeconds;
            if (isSigned) state.SetIterationTime(c.wallSeconds);
        }
        ++turn;
    }
    double it = static_cast<double>(state.iterations());
    // Frames are what a player waits at 60 fps; CPU time is the shell's own work and
    // holds up on a busy machine, where wall times swing.
    state.counters["frames_signed_vs_unsigned"] = signedSum.frames / unsignedSum.frames;
    state.counters["cpu_signed_vs_unsigned"] = signedSum.shellCpuSeconds / unsignedSum.shellCpuSeconds;
    state.counters["wall_signed_vs_unsigned"] = signedSum.wallSeconds / unsignedSum.wallSeconds;
    state.counters["cpu_ms_signed"] = signedSum.shellCpuSeconds * 1000 / it;
    state.counters["cpu_ms_unsigned"] = unsignedSum.shellCpuSeconds * 1000 / it;
    state.counters["frames_signed"] = signedSum.frames / it;
    state.counters["frames_unsigned"] = unsignedSum.frames / it;
}
BENCHMARK(BM_HubUpdate500FilesSignedBesideUnsigned)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The check alone, over the list of that update, beside what an unsigned update
// does with the same list anyway (split and check every line), in the same iterations.
void BM_CheckOfA500FileList(benchmark::State& state) {
    auto secret = content_signature::SecretKey::Generate();
    std::string list;
    for (int i = 0; i < kUpdateFiles; ++i)
        list += "mainapp/f" + std::to_string(i) + ".bin|" + Util::md5(std::to_string(i)) + "\n";
    ContentStatement statement;
    statement.folder = "ios/production/2";
    statement.version = 2;
    statement.signedAt = 1000;
    statement.expires = 2000;
    statement.files["mainapp.txt"] = content_signature::Sha256Hex(list);
    ContentTrust::Evidence e{list, content_signature::FormatSignatureFile(secret->Sign(list)), statement.Format(), ""};
    e.statementSignature = content_signature::FormatSignatureFile(secret->Sign(e.statement));
    const auto key = secret->Public();
    const std::string writable = Root().Path() + "/parse";
    fs::create_directories(writable);
    double check = 0, parse = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        SeenStatements seen;
        benchmark::DoNotOptimize(ContentTrust::Judge(key, "ios/production/2/", "mainapp.txt", e, seen, 1500));
        auto t1 = Clock::now();
        std::vector<FileList::Entry> entries;
        benchmark::DoNotOptimize(FileList::ParseRemote(FileList::SplitLines(list), writable, entries));
        auto t2 = Clock::now();
        check += std::chrono::duration<double>(t1 - t0).count();
        parse += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    state.counters["vs_list_parse"] = check / parse;
}
BENCHMARK(BM_CheckOfA500FileList)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    lumo::engine::Log::SetConsole(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
