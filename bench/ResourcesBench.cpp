// Loose pictures and sound: LoadGroup of 50 PNGs of 1024 x 1024 beside libpng
// decoding the same files alone; a 60 s OGG mixed beside libvorbisfile decoding it alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <png.h>
#include <vorbis/vorbisfile.h>

#include "assets/LumoResManager.h"
#include "engine/audio/AudioMixer.h"
#include "engine/bundles/AssetStore.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/files/FileUtil.h"
#include "tests/support/Media.h"

namespace {
namespace fs = std::filesystem;
using namespace lumo;

// Decoded to RGBA, one picture is 1024 * 1024 * 4 bytes = 4 MiB, so a pass over the group yields
// 200 MiB of pixels.
constexpr int kPictures = 50;
constexpr int kSide = 1024;

// The pictures are made on the first call and shared by the three PNG benchmarks, which call this
// before their loops so that encoding is not timed. The process id in the name keeps runs at the
// same time apart.
const std::string& PictureDir() {
    static const std::string dir = [] {
        std::string d = (fs::temp_directory_path() / ("lumo-bench-res-" + std::to_string(::getpid()))).string();
        fs::create_directories(d + "/package/pics");
        std::vector<uint8_t> px(static_cast<size_t>(kSide) * kSide * 4);
        for (int i = 0; i < kPictures; ++i) {
            // A gradient with some texture: compresses like a drawn picture, not like noise or a flat colour.
            for (int y = 0; y < kSide; ++y)
                for (int x = 0; x < kSide; ++x) {
                    uint8_t* p = &px[(static_cast<size_t>(y) * kSide + x) * 4];
                    // x / 4 spans 0 to 255 over the width and i shifts it, so the pictures differ.
                    // The cast wraps: x = 1023 in picture 49 gives 255 + 49 = 304, stored as 48.
                    p[0] = static_cast<uint8_t>(x / 4 + i);
                    p[1] = static_cast<uint8_t>(y / 4);
                    // The low six bits of x ^ y make a pattern of 0 to 63 that repeats every 64
                    // pixels, for example 5 ^ 3 = 6.
                    p[2] = static_cast<uint8_t>((x ^ y) & 0x3F);
                    p[3] = 255;
                }
            // The place under package/ must match BM_LoadGroup50Png, which sets that folder as the
            // package and asks for "pics/pN.png".
            engine::WriteFileAtomic(d + "/package/pics/p" + std::to_string(i) + ".png", test::MakePng(kSide, kSide, 0, px));
        }
        return d;
    }();
    return dir;
}

void BM_LoadGroup50Png(benchmark::State& state) {
    engine::Log::SetConsole(false);
    const std::string dir = PictureDir();
    for (auto _ : state) {
        // A fresh World for each iteration; its set-up and teardown are inside the timing, along
        // with the loading.
        engine::World world;
        engine::Directories dirs;
        dirs.writableDir = dir + "/data";
        dirs.cacheDir = dir + "/cache";
        dirs.SetPackage(dir + "/package");
        world.SetDirectories(dirs);
        auto* m = LumoResManager::Instance();
        m->debug = false;
        std::vector<LumoResManager::AssetPtr> group;
        for (int i = 0; i < kPictures; ++i)
            group.push_back(std::make_shared<LumoResManager::Asset>("pics/p" + std::to_string(i) + ".png",
                                                                    LumoResManager::AssetType::Texture2D,
                                                                    LumoResManager::AssetPath::StreamingAssets, false));
        bool done = false;
        // The callback holds a reference to the local flag, and loading moves on only as RunUntil
        // drives the world. If the limit is reached first, done stays false and the benchmark
        // reports an error.
        m->LoadGroup(group, [&](auto) { done = true; }, nullptr);
        world.RunUntil([&] { return done; }, 100000);
        if (!done) state.SkipWithError("the group did not load");
        // Drops this iteration's assets before the next one asks for the same paths, so that they
        // are loaded again.
        engine::AssetStore::Shared().DestroyAll();
    }
    state.SetItemsProcessed(state.iterations() * kPictures);
}
BENCHMARK(BM_LoadGroup50Png)->Unit(benchmark::kMillisecond)->UseRealTime();

// The engine's decoder alone, to tell decoding from the manager's own work.
void BM_Decode50PngAlone(benchmark::State& state) {
    const std::string dir = PictureDir();
    for (auto _ : state) {
        for (int i = 0; i < kPictures; ++i) {
            std::string bytes, reason;
            // Reading the file is timed here and in BM_Libpng50PngAlone alike, so the difference
            // between the two comes from decoding.
            engine::ReadFile(dir + "/package/pics/p" + std::to_string(i) + ".png", bytes);
            auto t = engine::Texture2D::Decode("p", bytes, reason);
            benchmark::DoNotOptimize(t.get());
        }
    }
}
BENCHMARK(BM_Decode50PngAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

// Baseline: libpng's simplified API reading each file into RGBA.
void BM_Libpng50PngAlone(benchmark::State& state) {
    const std::string dir = PictureDir();
    // Kept across pictures: after the first one, resize finds the size unchanged and allocates
    // nothing.
    std::vector<uint8_t> px;
    for (auto _ : state) {
        for (int i = 0; i < kPictures; ++i) {
            std::string bytes;
            engine::ReadFile(dir + "/package/pics/p" + std::to_string(i) + ".png", bytes);
            png_image img;
            // libpng's simplified API wants the struct zeroed and its version set before reading
            // begins.
            std::memset(&img, 0, sizeof img);
            img.version = PNG_IMAGE_VERSION;
            png_image_begin_read_from_memory(&img, bytes.data(), bytes.size());
            // Must stand between the two calls: beginning the read fills in the file's own format,
            // while PNG_IMAGE_SIZE and the finishing call go by the one set here. For RGBA the
            // size comes to 4,194,304 bytes.
            img.format = PNG_FORMAT_RGBA;
            px.resize(PNG_IMAGE_SIZE(img));
            // A row stride of 0 means tightly packed rows. No background colour is needed because
            // the output keeps its alpha. Finishing also frees what libpng allocated for the
            // image.
            png_image_finish_read(&img, nullptr, px.data(), 0, nullptr);
            benchmark::DoNotOptimize(px.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kPictures);
}
BENCHMARK(BM_Libpng50PngAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

// Encoded once, on the first call. Both sound benchmarks call it before their loops, so the
// encoding is never timed.
const std::string& Ogg60s() {
    static const std::string bytes = test::MakeOggSine(60.0, 2, 44100, 440.0);
    return bytes;
}

// The mix of a world running 60 s on the virtual clock with the clip playing.
void BM_Mix60sOgg(benchmark::State& state) {
    engine::Log::SetConsole(false);
    std::string reason;
    // Decode is called once, outside the timing. The sources get a plain pointer to the clip,
    // which outlives each iteration's world.
    auto clip = engine::AudioClip::Decode("theme", Ogg60s(), reason);
    for (auto _ : state) {
        engine::World world;
        engine::AudioMixer mixer(world);
        world.Step();
        auto* src = world.CreateObject("s")->AddComponent<engine::AudioSource>();
        src->SetClip(clip.get());
        src->Play();
        // 3600 frames, 60 for each of the clip's 60 seconds.
        world.RunFrames(60 * 60);
        benchmark::DoNotOptimize(mixer.Samples().data());
    }
}
BENCHMARK(BM_Mix60sOgg)->Unit(benchmark::kMillisecond)->UseRealTime();

// A read position over borrowed bytes, standing in for a file in the vorbisfile callbacks. The
// string must outlive it.
struct Mem {
    const std::string* bytes;
    size_t pos = 0;
};

// Baseline: libvorbisfile decoding the same bytes to floats, nothing else.
void BM_Vorbisfile60sAlone(benchmark::State& state) {
    const std::string& bytes = Ogg60s();
    ov_callbacks cb{[](void* p, size_t s, size_t n, void* src) -> size_t {
                        auto* m = static_cast<Mem*>(src);
                        // Works like fread: whole items only, and the count returned is of items
                        // while pos moves in bytes. With 10 bytes left, s = 4 and n = 5, k is 2
                        // and pos moves by 8. At the end k is 0, which vorbisfile takes as end of
                        // file.
                        size_t k = std::min(n, (m->bytes->size() - m->pos) / s);
                        std::memcpy(p, m->bytes->data() + m->pos, k * s);
                        m->pos += k * s;
                        return k;
                    },
                    [](void* src, ogg_int64_t off, int whence) -> int {
                        auto* m = static_cast<Mem*>(src);
                        // An offset of 0 from the end puts pos at the size, which the tell
                        // callback then reports; vorbisfile learns the stream's length this way.
                        ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<ogg_int64_t>(m->pos)
                                                                                    : static_cast<ogg_int64_t>(m->bytes->size());
                        m->pos = static_cast<size_t>(base + off);
                        return 0;
                    },
                    nullptr, [](void* src) -> long { return static_cast<long>(static_cast<Mem*>(src)->pos); }};
    for (auto _ : state) {
        // Made anew so that each pass starts at byte 0. It has to live until ov_clear, because f
        // keeps its address.
        Mem mem{&bytes};
        OggVorbis_File f;
        ov_open_callbacks(&mem, &f, nullptr, 0, cb);
        // ov_read_float points this at the decoder's own buffers, so nothing is copied out or
        // freed here.
        float** pcm = nullptr;
        int section = 0;
        // total counts samples per channel. The loop ends on 0, the end of the stream, or on a
        // negative error code.
        long total = 0, got = 0;
        while ((got = ov_read_float(&f, &pcm, 4096, &section)) > 0) total += got;
        benchmark::DoNotOptimize(total);
        // Frees the decoder's state. The close callback is null, since Mem owns nothing that needs
        // closing.
        ov_clear(&f);
    }
}
BENCHMARK(BM_Vorbisfile60sAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
