// Touch queries beside their baselines, in one run:
// - a 2D point query among 10,000 colliders: Physics2D.OverlapPointAll (layer mask,
//   depth range, answers by z then creation) beside Box2D's own query of the same
//   world (an AABB query and each fixture's point test); goal: at least 0.8 of its rate;
// - the UI ray cast at a point over 1,000 graphics on a canvas beside a plain loop over
//   their screen rectangles (taken once) that collects the hits topmost first;
//   goal: at least 0.5 of its rate;
// - a frame in which the UI moves: one graphic, or all of them, moved and then a cast
//   (as the event system casts for a finger held down), beside the same with the cast
//   worked out afresh as it was before the hit lists were kept; goal: no slower.
// hits/query counts the hits over the whole set of points once, outside the timing, so
// a case and its baseline count the same points whatever their iterations.
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/Physics2D.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiTree.h"

namespace {

using namespace lumo::engine;

constexpr int kColliders = 10000;  // a 100 x 100 grid of unit boxes, overlapping by half
constexpr int kGraphics = 1000;
constexpr int kPoints = 1024;

std::vector<glm::vec2> Points(float w, float h) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> x(0.0f, w), y(0.0f, h);
    std::vector<glm::vec2> out(kPoints);
    for (auto& p : out) p = {x(rng), y(rng)};
    return out;
}

struct ColliderWorld {
    World world;
    ColliderWorld() {
        Log::SetConsole(false);
        for (int i = 0; i < kColliders; ++i) {
            SceneObject* o = world.CreateObject("c");
            o->GetTransform()->localPosition = {(i % 100) * 0.5f, (i / 100) * 0.5f, static_cast<float>(i % 7)};
            o->AddComponent<BoxCollider2D>()->size = {1, 1};
        }
        world.Step();
        Physics2D::SyncTransforms();
    }
};

ColliderWorld& Colliders() {
    static ColliderWorld w;
    return w;
}

template <class Cast>
void HitsPerQuery(benchmark::State& state, const std::vector<glm::vec2>& points, Cast&& cast) {
    size_t found = 0;
    for (glm::vec2 p : points) found += cast(p);
    state.counters["hits/query"] = static_cast<double>(found) / static_cast<double>(points.size());
    state.SetItemsProcessed(state.iterations());
}

void BM_OverlapPointAll(benchmark::State& state) {
    Colliders();
    auto points = Points(50, 50);
    size_t i = 0;
    for (auto _ : state) {
        auto hits = Physics2D::OverlapPointAll(points[i++ % kPoints]);
        benchmark::DoNotOptimize(hits.data());
    }
    HitsPerQuery(state, points, [](glm::vec2 p) { return Physics2D::OverlapPointAll(p).size(); });
}
BENCHMARK(BM_OverlapPointAll);

class PointCallback : public b2QueryCallback {
public:
    b2Vec2 p;
    std::vector<b2Fixture*> found;
    bool ReportFixture(b2Fixture* f) override {
        if (f->TestPoint(p)) found.push_back(f);
        return true;
    }
};

void BM_Box2DQueryBaseline(benchmark::State& state) {
    Colliders();
    b2World* box2d = PhysicsWorld2D::Instance()->Box2D();
    auto points = Points(50, 50);
    size_t i = 0;
    PointCallback cb;
    auto query = [&](glm::vec2 q) {
        cb.p = b2Vec2(q.x, q.y);
        cb.found.clear();
        b2AABB box;
        box.lowerBound = b2Vec2(q.x - 1e-4f, q.y - 1e-4f);
        box.upperBound = b2Vec2(q.x + 1e-4f, q.y + 1e-4f);
        box2d->QueryAABB(&cb, box);
        return cb.found.size();
    };
    for (auto _ : state) {
        query(points[i++ % kPoints]);
        benchmark::DoNotOptimize(cb.found.data());
    }
    HitsPerQuery(state, points, query);
}
BENCHMARK(BM_Box2DQueryBaseline);

struct UiWorld {
    World world;
    std::vector<Rect> rects;  // screen rectangles, in drawing order
    UiWorld() {
        Log::SetConsole(false);
        world.GetDevice().screenWidth = 1080;
        world.GetDevice().screenHeight = 1920;
        SceneObject* c = world.CreateObject("Canvas");
        c->AddComponent<Canvas>();
        c->AddComponent<GraphicRaycaster>();
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> x(-440, 440), y(-860, 860);
        for (int i = 0; i < kGraphics; ++i) {
            SceneObject* o = world.CreateObject("g", c->GetTransform());
            auto* r = o->AddComponent<RectTransform>();
            r->sizeDelta = {200, 200};
            r->anchoredPosition = {x(rng), y(rng)};
            o->AddComponent<Image>();
        }
        world.Step();
        RaycastAllResults(world, {0, 0});  // lays the rectangles out
        for (Graphic* g : GraphicsInDrawOrder(world)) {
            // The loop's rectangles: the graphic's corners on screen (canvas units are pixels here).
            RectTransform* rt = g->GetRectTransform();
            Rect local = rt->GetRect();
            glm::mat4 m = rt->GetTransform()->WorldMatrix();
            glm::vec4 lo = m * glm::vec4(local.x, local.y, 0, 1), hi = m * glm::vec4(local.xMax(), local.yMax(), 0, 1);
            rects.push_back({std::min(lo.x, hi.x), std::min(lo.y, hi.y), std::abs(hi.x - lo.x), std::abs(hi.y - lo.y)});
        }
    }
};

UiWorld& Ui() {
    static UiWorld w;
    return w;
}

void BM_UiRaycastAll(benchmark::State& state) {
    UiWorld& ui = Ui();
    auto points = Points(1080, 1920);
    size_t i = 0;
    for (auto _ : state) {
        auto hits = RaycastAllResults(ui.world, points[i++ % kPoints]);
        benchmark::DoNotOptimize(hits.data());
    }
    HitsPerQuery(state, points, [&](glm::vec2 p) { return RaycastAllResults(ui.world, p).size(); });
}
BENCHMARK(BM_UiRaycastAll);

void BM_RectLoopBaseline(benchmark::State& state) {
    UiWorld& ui = Ui();
    auto points = Points(1080, 1920);
    size_t i = 0;
    std::vector<int> hits;
    auto loop = [&](glm::vec2 p) {
        hits.clear();
        for (int k = static_cast<int>(ui.rects.size()) - 1; k >= 0; --k)
            if (ui.rects[static_cast<size_t>(k)].Contains(p)) hits.push_back(k);
        return hits.size();
    };
    for (auto _ : state) {
        loop(points[i++ % kPoints]);
        benchmark::DoNotOptimize(hits.data());
    }
    HitsPerQuery(state, points, loop);
}
BENCHMARK(BM_RectLoopBaseline);

// Moves one graphic (range 0) or every graphic (range 1) a pixel to and fro, then casts.
template <class Cast>
void MovingFrames(benchmark::State& state, Cast&& cast) {
    UiWorld& ui = Ui();
    auto points = Points(1080, 1920);
    std::vector<Graphic*> graphics = GraphicsInDrawOrder(ui.world);
    graphics.resize(state.range(0) == 0 ? 1 : graphics.size());
    std::vector<glm::vec3> start;
    for (Graphic* g : graphics) start.push_back(g->GetTransform()->localPosition);
    size_t i = 0;
    for (auto _ : state) {
        float dx = (i & 1) ? 0.0f : 1.0f;
        for (size_t k = 0; k < graphics.size(); ++k)
            graphics[k]->GetTransform()->localPosition.x = start[k].x + dx;
        auto hits = cast(points[i++ % kPoints]);
        benchmark::DoNotOptimize(hits.data());
    }
    for (size_t k = 0; k < graphics.size(); ++k) graphics[k]->GetTransform()->localPosition = start[k];
    RaycastAllResults(ui.world, {0, 0});  // laid out where they started, for the cases after this
    state.SetItemsProcessed(state.iterations());
}

void BM_UiMovingFrame(benchmark::State& state) {
    MovingFrames(state, [&](glm::vec2 p) { return RaycastAllResults(Ui().world, p); });
}
BENCHMARK(BM_UiMovingFrame)->Arg(0)->Arg(1);

void BM_UiMovingFrameAfreshBaseline(benchmark::State& state) {
    MovingFrames(state, [&](glm::vec2 p) { return RaycastAllResultsAfresh(Ui().world, p); });
}
BENCHMARK(BM_UiMovingFrameAfreshBaseline)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
