// Unpacking a 100 MB sub-app archive, as the shell does it (ZipArchive on a worker
// thread, its done flag polled like a frame-stepped task does) beside the unzip
// program writing the same archive over the same directory, and beside a variant
// that inflates the entries on several threads at once. The archive is made once
// in a temporary directory, which is removed afterwards.
#include <stdlib.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "update/ArchiveUnzip.h"
#include "update/ZipArchive.h"

namespace {
using namespace lumo;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Bytes that deflate cannot shrink, as textures and sounds in bundles are.
std::string Noise(size_t n, uint64_t seed) {
    std::string s(n, '\0');
    uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    for (size_t i = 0; i < n; ++i) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        s[i] = static_cast<char>(x >> 24);
    }
    return s;
}

// Script-like text, which deflates about four to one.
std::string Text(size_t n, unsigned seed) {
    static const char* words[] = {"local ", "function ", "end\n",      "return ", "self.",
                                  "if ",    "then ",     "UpdateBeat", "= ",      "nil "};
    std::string s;
    for (unsigned i = 0; s.size() < n; ++i) s += words[(i * 7 + seed + i / 13) % 10] + std::to_string(i % 97);
    s.resize(n);
    return s;
}

// The archive of a sub-app "bench": bundles, raw sounds and scripts, about 100 MB.
class Fixture {
public:
    Fixture() {
        engine::Log::SetConsole(false);
        std::string pattern = (fs::temp_directory_path() / "lumo-unzip-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        root = pattern;
        archive = root + "/bench.zip";
        std::vector<ZipArchive::Entry> entries;
        for (unsigned i = 0; i < 70; ++i)
            entries.push_back({"bench/bundle" + std::to_string(i) + ".zorb3d", Noise(1'300'000, i)});
        for (unsigned i = 0; i < 30; ++i)
            entries.push_back({"bench/raw/sound" + std::to_string(i) + ".ogg", Noise(200'000, 1000 + i)});
        for (unsigned i = 0; i < 500; ++i)
            entries.push_back({"lua/bench/Script" + std::to_string(i) + ".lua", Text(16'000, i)});
        for (auto& e : entries) {
            files += 1;
            bytes += e.bytes.size();
        }
        std::string why;
        if (!ZipArchive::Write(archive, std::move(entries), &why)) {
            std::fprintf(stderr, "cannot write the archive: %s\n", why.c_str());
            std::abort();
        }
        archiveBytes = fs::file_size(archive);
        // How much of it is deflated: the writer stores what deflate cannot shrink.
        int code = 0;
        if (zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY, &code)) {
            for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
                zip_stat_t st;
                if (zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st) == 0 && st.comp_method != ZIP_CM_STORE)
                    deflatedBytes += st.size;
            }
            zip_discard(za);
        }
    }
    ~Fixture() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    std::string Dest() const { return root + "/out"; }
    // Every file there, with the right size in total.
    bool Complete() const {
        size_t n = 0, total = 0;
        std::error_code ec;
        for (auto& e : fs::recursive_directory_iterator(Dest(), ec))
            if (e.is_regular_file()) ++n, total += e.file_size();
        return n == files && total == bytes;
    }

    std::string root, archive;
    size_t files = 0, bytes = 0;
    uintmax_t archiveBytes = 0;
    uint64_t deflatedBytes = 0;  // uncompressed size of the deflated entries
};

Fixture& Shared() {
    static Fixture f;
    return f;
}

void Report(benchmark::State& state, const Fixture& f) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.archiveBytes));
    state.counters["archive_MB"] = benchmark::Counter(static_cast<double>(f.archiveBytes) / 1e6);
    state.counters["deflated_MB"] = benchmark::Counter(static_cast<double>(f.deflatedBytes) / 1e6);
    if (!f.Complete()) state.SkipWithError("the destination does not hold every file");
}

// The shell: ArchiveUnzip on a world's worker, its flag polled every millisecond.
void BM_ShellUnpack100MB(benchmark::State& state) {
    Fixture& f = Shared();
    engine::World world;
    for (auto _ : state) {
        auto start = Clock::now();
        auto unzip = ArchiveUnzip::Start(world, f.archive, f.Dest());
        while (!unzip->Done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (!unzip->Succeeded()) state.SkipWithError(unzip->Error().c_str());
    }
    Report(state, f);
}

// Baseline: the unzip program over the same directory.
void BM_UnzipProgram100MB(benchmark::State& state) {
    Fixture& f = Shared();
    const std::string command = "unzip -o -q '" + f.archive + "' -d '" + f.Dest() + "'";
    for (auto _ : state) {
        auto start = Clock::now();
        int status = std::system(command.c_str());
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (status != 0) state.SkipWithError("unzip failed");
    }
    Report(state, f);
}

// One entry to `target` through a temporary file beside it, as the shell writes.
bool ExtractOne(zip_t* za, zip_uint64_t index, const std::string& target, std::vector<char>& buffer) {
    zip_file_t* zf = zip_fopen_index(za, index, 0);
    if (!zf) return false;
    std::string temp = target + ".unzip-tmp";
    std::FILE* out = std::fopen(temp.c_str(), "wb");
    bool ok = out != nullptr;
    for (zip_int64_t n; ok && (n = zip_fread(zf, buffer.data(), buffer.size())) > 0;)
        ok = std::fwrite(buffer.data(), 1, static_cast<size_t>(n), out) == static_cast<size_t>(n);
    ok = zip_fclose(zf) == 0 && ok;
    if (out) ok = std::fclose(out) == 0 && ok;
    ok = ok && std::rename(temp.c_str(), target.c_str()) == 0;
    return ok;
}

// The variant: names checked and directories made first, then the entries shared
// out by size between threads that each read the archive through their own handle.
bool ParallelExtract(const std::string& archive, const std::string& dest, unsigned threads) {
    int code = 0;
    zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY, &code);
    if (!za) return false;
    struct Job {
        zip_uint64_t index;
        uint64_t size;
        std::string target;
    };
    std::vector<Job> jobs;
    std::set<std::string> dirs;
    zip_int64_t count = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st);
        std::string name = st.name;
        if (!ZipArchive::IsSafeEntryName(name)) {
            zip_discard(za);
            return false;
        }
        std::string target = dest + "/" + name;
        if (name.back() == '/') {
            dirs.insert(target);
            continue;
        }
        dirs.insert(fs::path(target).parent_path().string());
        jobs.push_back({static_cast<zip_uint64_t>(i), st.size, target});
    }
    zip_discard(za);
    for (auto& d : dirs) fs::create_directories(d);
    std::sort(jobs.begin(), jobs.end(), [](const Job& a, const Job& b) { return a.size > b.size; });
    std::vector<std::vector<const Job*>> shares(threads);
    std::vector<uint64_t> load(threads, 0);
    for (const Job& j : jobs) {
        size_t least = static_cast<size_t>(std::min_element(load.begin(), load.end()) - load.begin());
        shares[least].push_back(&j);
        load[least] += j.size;
    }
    std::vector<int> ok(threads, 1);
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            int c = 0;
            zip_t* own = zip_open(archive.c_str(), ZIP_RDONLY, &c);
            if (!own) {
                ok[t] = 0;
                return;
            }
            std::vector<char> buffer(1 << 18);
            for (const Job* j : shares[t])
                if (!ExtractOne(own, j->index, j->target, buffer)) ok[t] = 0;
            zip_discard(own);
        });
    for (auto& th : pool) th.join();
    return std::all_of(ok.begin(), ok.end(), [](int v) { return v == 1; });
}

void BM_ParallelInflate100MB(benchmark::State& state) {
    Fixture& f = Shared();
    const auto threads = static_cast<unsigned>(state.range(0));
    for (auto _ : state) {
        auto start = Clock::now();
        bool ok = ParallelExtract(f.archive, f.Dest(), threads);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (!ok) state.SkipWithError("the parallel extraction failed");
    }
    state.counters["threads"] = benchmark::Counter(threads);
    Report(state, f);
}

// Each case first unpacks once untimed, so every one overwrites existing files.
void Warm(const benchmark::State&) {
    Fixture& f = Shared();
    if (!fs::exists(f.Dest() + "/bench/bundle0.zorb3d")) ZipArchive::Extract(f.archive, f.Dest());
}

}  // namespace

BENCHMARK(BM_ShellUnpack100MB)->Setup(Warm)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnzipProgram100MB)->Setup(Warm)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParallelInflate100MB)
    ->Setup(Warm)
    ->Arg(2)
    ->Arg(4)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
