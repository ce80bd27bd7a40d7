// Loading a 10 MB bundle from a file (read, parse, load its one 10 MB bytes asset),
// beside just reading the same file into memory: with the engine's ReadFile, which
// the bundle manager uses, and with one plain fread.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "engine/bundles/AssetBundle.h"
#include "engine/bundles/BundleWriter.h"
#include "engine/bundles/TextAsset.h"
#include "engine/files/FileUtil.h"

namespace {
using namespace lumo::engine;

constexpr size_t kPayload = 10 * 1024 * 1024;

// The bundle file, written once per run and removed at exit.
class BundleFile {
public:
    BundleFile() {
        m_path = (std::filesystem::temp_directory_path() / ("lumo-bench-" + std::to_string(::getpid()) + ".zorb3d"))
                     .string();
        std::string payload(kPayload, '\0');
        for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 131 + (i >> 9));
        BundleWriter writer("bench.zorb3d");
        writer.Add("payload.bytes", AssetType::Bytes, std::move(payload));
        std::ofstream(m_path, std::ios::binary) << writer.Write();
    }
    ~BundleFile() { std::remove(m_path.c_str()); }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

const BundleFile& File() {
    static BundleFile file;
    return file;
}

void BM_ReadFileOnly(benchmark::State& state) {
    const std::string& path = File().Path();
    for (auto _ : state) {
        std::string bytes;
        if (!ReadFile(path, bytes)) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kPayload));
}
BENCHMARK(BM_ReadFileOnly)->Unit(benchmark::kMillisecond);

// The floor under both: one sized fread into a string.
void BM_ReadFileWithFread(benchmark::State& state) {
    const std::string& path = File().Path();
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        std::string bytes(std::filesystem::file_size(path), '\0');
        if (!f || std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) state.SkipWithError("read failed");
        if (f) std::fclose(f);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kPayload));
}
BENCHMARK(BM_ReadFileWithFread)->Unit(benchmark::kMillisecond);

void BM_LoadBundleFromFile(benchmark::State& state) {
    const std::string& path = File().Path();
    for (auto _ : state) {
        std::string bytes;
        if (!ReadFile(path, bytes)) state.SkipWithError("read failed");
        AssetBundle* bundle = AssetBundle::LoadFromMemory(std::move(bytes));
        auto* asset = bundle ? bundle->LoadAsset<TextAsset>("payload.bytes") : nullptr;
        if (!asset || asset->Bytes().size() != kPayload) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(asset);
        if (bundle) bundle->Unload(true);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kPayload));
}
BENCHMARK(BM_LoadBundleFromFile)->Unit(benchmark::kMillisecond);

// The bundle's own share: parse and load from bytes already read (copying them in
// each time, as a fresh read would hand them over).
void BM_LoadBundleFromMemory(benchmark::State& state) {
    std::string file;
    ReadFile(File().Path(), file);
    for (auto _ : state) {
        AssetBundle* bundle = AssetBundle::LoadFromMemory(file);
        auto* asset = bundle ? bundle->LoadAsset<TextAsset>("payload.bytes") : nullptr;
        if (!asset) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(asset);
        if (bundle) bundle->Unload(true);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kPayload));
}
BENCHMARK(BM_LoadBundleFromMemory)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
