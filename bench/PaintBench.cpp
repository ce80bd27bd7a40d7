// Painting's pixel loops beside memcpy of the bytes each touches: 64-px stamps on
// a 2048 x 2048 canvas, the mesh painter's composite of 1024 x 1024, and the
// progress checker's scan of a 2048 x 2048 coverage texture.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/bundles/Material.h"
#include "engine/bundles/Texture2D.h"
#include "engine/render/Graphics.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/RowBands.h"
#include "toolkit/paint/PaintCheckers.h"

namespace {

using namespace lumo::engine;

std::unique_ptr<Texture2D> SoftPen(int size) {
    auto t = std::make_unique<Texture2D>("pen", size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float dx = (x + 0.5f) / size - 0.5f, dy = (y + 0.5f) / size - 0.5f;
            t->SetPixel(x, y, Color{1, 1, 1, std::max(0.0f, 1.0f - 2.0f * std::sqrt(dx * dx + dy * dy))});
        }
    return t;
}

// 64 stamps at fractional places on a 2048 x 2048 canvas, blended source alpha
// over it. `oneCall`: the stamps in one call, as a painter draws a stroke's (it
// may use the render threads); else one call a stamp.
void Stamps(benchmark::State& state, bool oneCall) {
    RenderTexture canvas(2048, 2048);
    auto pen = SoftPen(64);
    Material mat("pen", "Lumo/Paint");
    mat.SetColor("_Color", Color{1, 0.2f, 0.2f, 1});
    Graphics::SetActive(&canvas);
    Graphics::LoadPixelMatrix(0, 2048, 2048, 0);
    std::vector<Rect> rects;
    for (int i = 0; i < 64; ++i) rects.push_back(Rect{100.25f + i * 29.5f, 300.5f + i * 21.75f, 64, 64});
    for (auto _ : state) {
        if (oneCall) {
            Graphics::DrawTextures(rects, pen.get(), &mat);
            continue;
        }
        for (const Rect& r : rects) Graphics::DrawTexture(r, pen.get(), &mat);
    }
    Graphics::SetActive(nullptr);
    // Each stamp reads its pen and its canvas footprint and writes the footprint.
    state.SetBytesProcessed(state.iterations() * 64 * 64 * 64 * 4 * 3);
}

// `body` with the calling thread alone drawing (a machine with one core draws like this).
template <typename Body>
void OnOneThread(Body body) {
    const unsigned threads = RenderThreads();
    SetRenderThreads(0);
    body();
    SetRenderThreads(threads);
}

void BM_Stamps64On2048(benchmark::State& state) { Stamps(state, true); }
BENCHMARK(BM_Stamps64On2048)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_Stamps64On2048OneThread(benchmark::State& state) {
    OnOneThread([&] { Stamps(state, true); });
}
BENCHMARK(BM_Stamps64On2048OneThread)->Unit(benchmark::kMicrosecond);

void BM_Stamps64On2048OneByOne(benchmark::State& state) {
    OnOneThread([&] { Stamps(state, false); });
}
BENCHMARK(BM_Stamps64On2048OneByOne)->Unit(benchmark::kMicrosecond);

// The baseline: each stamp's pen rows copied into the canvas rows it covers, in
// the same places. Both count the bytes they read and write, so the ratio of the
// two rates is the goal's ratio (the stamp also reads what it blends over).
void BM_MemcpyStampBytes(benchmark::State& state) {
    std::vector<uint8_t> canvas(2048u * 2048u * 4u), pen(64 * 64 * 4, 7);
    for (auto _ : state)
        for (int i = 0; i < 64; ++i) {
            const int x = static_cast<int>(100.25f + i * 29.5f), top = static_cast<int>(300.5f + i * 21.75f);
            uint8_t* base = canvas.data() + (static_cast<size_t>(2048 - top - 64) * 2048 + x) * 4;
            for (int row = 0; row < 64; ++row) std::memcpy(base + row * 2048 * 4, pen.data() + row * 256, 256);
            benchmark::DoNotOptimize(base);
        }
    state.SetBytesProcessed(state.iterations() * 64 * 64 * 64 * 4 * 2);
}
BENCHMARK(BM_MemcpyStampBytes)->Unit(benchmark::kMicrosecond);

// The mesh painter's composite: the paint layer through the canvas material into the receive texture.
void BM_Composite1024(benchmark::State& state) {
    RenderTexture layer(1024, 1024), recive(1024, 1024);
    const uint8_t c[4] = {200, 100, 50, 128};
    layer.Clear(false, true, c);
    Material mat("canvas", "Lumo/Canvas");
    for (auto _ : state) Graphics::Blit(&layer, &recive, &mat);
    state.SetBytesProcessed(state.iterations() * 1024 * 1024 * 4 * 3);
}
BENCHMARK(BM_Composite1024)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Composite1024OneThread(benchmark::State& state) {
    OnOneThread([&] { BM_Composite1024(state); });
}
BENCHMARK(BM_Composite1024OneThread)->Unit(benchmark::kMillisecond);

// A painted layer instead of a uniform one: transparent, with discs of flat
// colour whose edges soften over 12 pixels (flat runs take the byte tables, the
// edges are shaded pixel by pixel). One thread.
void Composite1024Painted(benchmark::State& state) {
    RenderTexture layer(1024, 1024), recive(1024, 1024);
    uint8_t* px = layer.Data();
    const float discs[][6] = {{300, 300, 180, 200, 40, 40}, {700, 420, 220, 30, 160, 220}, {480, 760, 150, 250, 210, 20}};
    for (int y = 0; y < 1024; ++y)
        for (int x = 0; x < 1024; ++x) {
            uint8_t* p = px + (static_cast<size_t>(y) * 1024 + x) * 4;
            for (const float* d : discs) {
                const float r = std::sqrt((x - d[0]) * (x - d[0]) + (y - d[1]) * (y - d[1]));
                const float a = std::clamp((d[2] - r) / 12.0f, 0.0f, 1.0f);
                if (a > 0) p[0] = static_cast<uint8_t>(d[3]), p[1] = static_cast<uint8_t>(d[4]), p[2] = static_cast<uint8_t>(d[5]),
                           p[3] = static_cast<uint8_t>(a * 255.0f + 0.5f);
            }
        }
    Material mat("canvas", "Lumo/Canvas");
    for (auto _ : state) Graphics::Blit(&layer, &recive, &mat);
    state.SetBytesProcessed(state.iterations() * 1024 * 1024 * 4 * 3);
}

void BM_Composite1024PaintedOneThread(benchmark::State& state) {
    OnOneThread([&] { Composite1024Painted(state); });
}
BENCHMARK(BM_Composite1024PaintedOneThread)->Unit(benchmark::kMillisecond);

void BM_MemcpyComposite1024(benchmark::State& state) {
    std::vector<uint8_t> a(1024u * 1024u * 4u, 1), b(a.size());
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::DoNotOptimize(b.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(a.size()) * 2);
}
BENCHMARK(BM_MemcpyComposite1024)->Unit(benchmark::kMillisecond);

// The progress checker's scan job over a copy of the texture's bytes.
void BM_Scan2048(benchmark::State& state) {
    const std::vector<uint8_t> bytes(2048u * 2048u * 4u, 255);
    for (auto _ : state) {
        lumo::JobCheckTextureData job;
        job.bytes = bytes;
        job.width = job.height = 2048;
        job.gx = job.gy = 16;
        job.outPutPos.assign(128 * 128 + 50, glm::vec2(0));
        job.Execute();
        benchmark::DoNotOptimize(job.indexs[0]);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_Scan2048)->Unit(benchmark::kMillisecond);

void BM_MemcpyScan2048(benchmark::State& state) {
    const std::vector<uint8_t> bytes(2048u * 2048u * 4u, 255);
    for (auto _ : state) {
        std::vector<uint8_t> copy = bytes;
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_MemcpyScan2048)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
