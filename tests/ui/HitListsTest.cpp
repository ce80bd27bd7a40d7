// The kept hit lists against the cast worked out afresh: a tree of canvases,
// groups and graphics takes random changes of every kind that can move a hit,
// and after each one every cast must answer exactly what the fresh cast answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiTree.h"

namespace lumo::engine {
namespace {

using Rng = std::mt19937;

float Uniform(Rng& rng, float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
// Gives an index from 0 to n - 1. n must be at least 1, since 0 would make the range run from 0 to
// -1.
int Pick(Rng& rng, size_t n) { return std::uniform_int_distribution<int>(0, static_cast<int>(n) - 1)(rng); }
bool Coin(Rng& rng) { return Pick(rng, 2) == 0; }

// The scene under test, together with plain lists of the objects and canvases that random changes
// draw from. The lists hold raw pointers, so whatever destroys an object must first take it and
// everything below it out of both.
struct Tree {
    World world;
    Camera* camera = nullptr;
    std::vector<Canvas*> canvases;
    std::vector<SceneObject*> objects;  // every object below a canvas, canvases' own included

    Tree() {
        world.GetDevice().screenWidth = 1080;
        world.GetDevice().screenHeight = 1920;
        SceneObject* cam = world.CreateObject("Main Camera");
        camera = cam->AddComponent<Camera>();
        cam->GetTransform()->localPosition = {5.4f, 9.6f, -10.0f};
        // A plain object above the first canvas: its placing reaches the canvas.
        SceneObject* holder = world.CreateObject("Holder");
        // Listed like the elements, so random moves, turns and scales also strike above a canvas.
        objects.push_back(holder);
        Canvas* main = AddCanvas("Main", holder->GetTransform(), 0);
        main->Object()->AddComponent<CanvasScaler>();
        Canvas* over = AddCanvas("Over", nullptr, 2);
        Canvas* shown = AddCanvas("Shown", nullptr, 0);
        shown->renderMode = RenderMode::ScreenSpaceCamera;
        shown->worldCamera = camera;
        Canvas* inWorld = AddCanvas("InWorld", nullptr, 0);
        inWorld->renderMode = RenderMode::WorldSpace;
        // At 0.01 the 1080 x 1920 rectangle measures 10.8 x 19.2 in the world. Its middle is
        // placed at (5.4, 9.6), straight ahead of the camera's starting position.
        inWorld->GetTransform()->localScale = glm::vec3(0.01f);
        auto* r = inWorld->Object()->GetComponent<RectTransform>();
        r->sizeDelta = {1080, 1920};
        r->anchoredPosition = {5.4f, 9.6f};
        inWorld->GetTransform()->localPosition = {5.4f, 9.6f, 0.0f};
        Canvas* nested = AddCanvas("Nested", main->GetTransform(), 1);
        // Nested inside Main yet sorted by its own order, so the tree starts with a case where
        // nesting and sorting disagree.
        nested->overrideSorting = true;
        // Has no ray caster of its own although its parent canvas has one, so the casts must agree
        // about graphics on such a canvas too.
        AddCanvas("Deaf", over->GetTransform(), 0, /*raycaster=*/false);
        // A fixed seed, apart from the one the test uses for its changes, builds the same tree on
        // every run.
        Rng rng(11);
        // Each of the six canvases gets 6 panels with 2 graphics apiece and 6 graphics directly
        // below it, 24 elements in all. With the holder and the canvases that makes 151 objects.
        // Panels 0 and 3 carry a group. AddElement appends to objects and not to canvases, so the
        // list being walked here does not change.
        for (Canvas* c : canvases)
            for (int i = 0; i < 6; ++i) {
                SceneObject* panel = AddElement("Panel", c->GetTransform(), rng, /*graphic=*/false);
                if (i % 3 == 0) panel->AddComponent<CanvasGroup>();
                for (int j = 0; j < 2; ++j) AddElement("G", panel->GetTransform(), rng, true);
                AddElement("G", c->GetTransform(), rng, true);
            }
    }

    Canvas* AddCanvas(const std::string& name, Transform* parent, int order, bool raycaster = true) {
        SceneObject* o = world.CreateObject(name, parent);
        auto* c = o->AddComponent<Canvas>();
        c->sortingOrder = order;
        if (raycaster) o->AddComponent<GraphicRaycaster>();
        canvases.push_back(c);
        objects.push_back(o);
        return c;
    }

    SceneObject* AddElement(const std::string& name, Transform* parent, Rng& rng, bool graphic) {
        SceneObject* o = world.CreateObject(name, parent);
        auto* r = o->AddComponent<RectTransform>();
        r->sizeDelta = {Uniform(rng, 50, 500), Uniform(rng, 50, 500)};
        r->anchoredPosition = {Uniform(rng, -400, 400), Uniform(rng, -800, 800)};
        if (graphic) o->AddComponent<Image>();
        objects.push_back(o);
        return o;
    }

    SceneObject* Any(Rng& rng) { return objects[static_cast<size_t>(Pick(rng, objects.size()))]; }
    template <class T>
    T* AnyWith(Rng& rng) {
        // Draws at random up to 20 times instead of searching, so it can return null even though a
        // match exists. Callers have to check, and a change that finds nothing simply leaves the
        // tree as it was.
        for (int tries = 0; tries < 20; ++tries)
            if (auto* c = Any(rng)->GetComponent<T>()) return c;
        return nullptr;
    }
};

std::string Describe(const std::vector<RaycastResult>& hits) {
    std::string out;
    for (const RaycastResult& r : hits)
        out += (r.object ? r.object->Name() : "?") + "@" + std::to_string(r.sortingIndex) + "." +
               std::to_string(r.depth) + " ";
    return out;
}

// Order counts: the same hits in another sequence are a difference. World positions are compared
// without tolerance, so the kept lists must lead to exactly the same floats as the fresh work, not
// merely close ones.
bool SameHits(const std::vector<RaycastResult>& a, const std::vector<RaycastResult>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].graphic.Get() != b[i].graphic.Get() || a[i].object.Get() != b[i].object.Get() ||
            a[i].module.Get() != b[i].module.Get() || a[i].worldPosition != b[i].worldPosition ||
            a[i].sortingIndex != b[i].sortingIndex || a[i].depth != b[i].depth)
            return false;
    return true;
}

// Applies each of the 32 changes in turn, 12 rounds over, and compares casts at 12 random points
// after each one. The tree is never rebuilt between changes, so they pile up: a later round may
// turn an element that was already flattened, reparented or switched off. That reaches
// combinations no single change would produce.
TEST(HitListsTest, EveryCastAgreesWithTheFreshCastThroughRandomChanges) {
    Tree tree;
    Rng rng(5);
    auto vec3 = [&](float lo, float hi) { return glm::vec3(Uniform(rng, lo, hi), Uniform(rng, lo, hi), Uniform(rng, lo, hi)); };
    // The name serves only the failure message. The functions capture the tree and the generator
    // by reference and draw their random values when applied, so the same entry does something
    // different each round.
    struct Change {
        const char* name;
        std::function<void()> apply;
    };
    const Change changes[] = {
        {"move", [&] { tree.Any(rng)->GetTransform()->localPosition += vec3(-200, 200); }},
        {"move one axis", [&] { tree.Any(rng)->GetTransform()->localPosition.x += Uniform(rng, -300, 300); }},
        {"turn in the plane",
         [&] { tree.Any(rng)->GetTransform()->localRotation = glm::angleAxis(Uniform(rng, -3, 3), glm::vec3(0, 0, 1)); }},
        {"turn out of the plane",
         [&] { tree.Any(rng)->GetTransform()->localRotation = glm::quat(glm::radians(vec3(-80, 80))); }},
        {"scale", [&] { tree.Any(rng)->GetTransform()->localScale = vec3(-2, 2); }},
        {"flatten", [&] { tree.Any(rng)->GetTransform()->localScale.x = 0.0f; }},
        {"size", [&] { if (auto* r = tree.AnyWith<RectTransform>(rng)) r->sizeDelta = {Uniform(rng, 0, 600), Uniform(rng, 0, 600)}; }},
        {"anchored position",
         [&] { if (auto* r = tree.AnyWith<RectTransform>(rng)) r->anchoredPosition = {Uniform(rng, -500, 500), Uniform(rng, -900, 900)}; }},
        {"anchors", [&] {
             if (auto* r = tree.AnyWith<RectTransform>(rng)) {
                 // The minimum stays within 0 to 0.5 and the maximum within 0.5 to 1, so the
                 // anchors can meet but never cross.
                 r->anchorMin = {Uniform(rng, 0, 0.5f), Uniform(rng, 0, 0.5f)};
                 r->anchorMax = {Uniform(rng, 0.5f, 1), Uniform(rng, 0.5f, 1)};
             }
         }},
        {"pivot", [&] { if (auto* r = tree.AnyWith<RectTransform>(rng)) r->pivot = {Uniform(rng, 0, 1), Uniform(rng, 0, 1)}; }},
        {"reparent", [&] { tree.Any(rng)->GetTransform()->SetParent(tree.Any(rng)->GetTransform(), Coin(rng)); }},
        {"sibling order", [&] { tree.Any(rng)->GetTransform()->SetSiblingIndex(Pick(rng, 8)); }},
        {"active", [&] { SceneObject* o = tree.Any(rng); o->SetActive(!o->ActiveSelf()); }},
        {"graphic enabled", [&] { if (auto* g = tree.AnyWith<Graphic>(rng)) g->SetEnabled(!g->Enabled()); }},
        {"canvas enabled", [&] { Canvas* c = tree.canvases[static_cast<size_t>(Pick(rng, tree.canvases.size()))]; c->SetEnabled(!c->Enabled()); }},
        {"ray caster enabled", [&] { if (auto* r = tree.AnyWith<GraphicRaycaster>(rng)) r->SetEnabled(!r->Enabled()); }},
        {"group enabled", [&] { if (auto* g = tree.AnyWith<CanvasGroup>(rng)) g->SetEnabled(!g->Enabled()); }},
        {"group blocks", [&] { if (auto* g = tree.AnyWith<CanvasGroup>(rng)) g->blocksRaycasts = !g->blocksRaycasts; }},
        {"group ignores parents", [&] { if (auto* g = tree.AnyWith<CanvasGroup>(rng)) g->ignoreParentGroups = !g->ignoreParentGroups; }},
        {"raycast target", [&] { if (auto* g = tree.AnyWith<Graphic>(rng)) g->raycastTarget = !g->raycastTarget; }},
        {"add a graphic", [&] {
             SceneObject* o = tree.Any(rng);
             if (!o->GetComponent<Graphic>()) o->AddComponent<Image>();
         }},
        {"add a group", [&] { tree.Any(rng)->AddComponent<CanvasGroup>()->blocksRaycasts = Coin(rng); }},
        {"add a canvas", [&] {
             SceneObject* o = tree.Any(rng);
             // An object that already has a canvas is left alone; the casts that follow still run
             // on the unchanged tree.
             if (o->GetComponent<Canvas>()) return;
             auto* c = o->AddComponent<Canvas>();
             c->overrideSorting = Coin(rng);
             // Gives -1 to 2, which overlaps the starting orders 0, 1 and 2, so ties between
             // canvases come up as well as clear orderings.
             c->sortingOrder = Pick(rng, 4) - 1;
             if (Coin(rng)) o->AddComponent<GraphicRaycaster>();
             // Only the canvas list needs the addition, as the object is already in the other one.
             // From here on the canvas changes can pick it too.
             tree.canvases.push_back(c);
         }},
        {"new element", [&] { tree.AddElement("New", tree.Any(rng)->GetTransform(), rng, true); }},
        {"destroy a component", [&] {
             if (auto* g = tree.AnyWith<Graphic>(rng)) tree.world.Destroy(g);
             // The world steps before the casts are compared, whether or not a graphic was found
             // to destroy.
             tree.world.Step();
         }},
        {"destroy an object", [&] {
             SceneObject* o = tree.Any(rng);
             if (o->Name() == "Holder" || o->GetComponent<Canvas>()) return;  // keeps a few canvases about
             // Gathers the object and all its descendants, level by level. The outer loop goes by
             // index because the vector grows as it is walked, which would invalidate iterators.
             std::vector<SceneObject*> gone{o};
             for (size_t i = 0; i < gone.size(); ++i)
                 for (Transform* c : gone[i]->GetTransform()->Children()) gone.push_back(c->Object());
             auto isGone = [&](SceneObject* x) { return std::find(gone.begin(), gone.end(), x) != gone.end(); };
             std::erase_if(tree.objects, isGone);
             // A canvas may sit below the chosen object even though the object itself has none.
             // This asks each canvas for its object, so it has to run while the canvases still
             // exist, before Destroy.
             std::erase_if(tree.canvases, [&](Canvas* c) { return isGone(c->Object()); });
             tree.world.Destroy(o);
             tree.world.Step();
         }},
        {"sorting order", [&] { tree.canvases[static_cast<size_t>(Pick(rng, tree.canvases.size()))]->sortingOrder = Pick(rng, 5) - 2; }},
        {"override sorting", [&] {
             Canvas* c = tree.canvases[static_cast<size_t>(Pick(rng, tree.canvases.size()))];
             c->overrideSorting = !c->overrideSorting;
         }},
        {"render mode", [&] {
             Canvas* c = tree.canvases[static_cast<size_t>(Pick(rng, tree.canvases.size()))];
             // Casts 0, 1 or 2 to the mode. The camera is drawn separately, so a canvas can also
             // end up in camera mode with no camera set.
             c->renderMode = static_cast<RenderMode>(Pick(rng, 3));
             c->worldCamera = Coin(rng) ? tree.camera : nullptr;
         }},
        {"camera", [&] {
             // Offset from the starting position and not from the current one, so the camera
             // cannot drift away over the rounds: x stays within 2.4 to 8.4 and z within -13 to
             // -7.
             tree.camera->GetTransform()->localPosition = glm::vec3(5.4f, 9.6f, -10.0f) + vec3(-3, 3);
             tree.camera->fieldOfView = Uniform(rng, 30, 90);
             tree.camera->depth = Uniform(rng, -2, 2);
         }},
        {"screen size", [&] {
             // Widths run from 540 to 1539 and heights from 960 to 2159, so the screen can become
             // smaller or larger than the area the test points are drawn from.
             tree.world.GetDevice().screenWidth = 540 + Pick(rng, 1000);
             tree.world.GetDevice().screenHeight = 960 + Pick(rng, 1200);
         }},
        {"scale factor", [&] {
             if (auto* s = tree.AnyWith<CanvasScaler>(rng)) s->scaleFactor = Uniform(rng, 0.5f, 2.0f);
         }},
    };
    const int kRounds = 12;
    for (int round = 0; round < kRounds; ++round)
        for (const Change& change : changes) {
            change.apply();
            for (int p = 0; p < 12; ++p) {
                // Reaches 50 beyond each edge of the starting 1080 x 1920 screen, so points
                // outside it are compared as well.
                glm::vec2 at(Uniform(rng, -50, 1130), Uniform(rng, -50, 1970));
                // The kept answer is asked for first. At the first point after a change it must
                // therefore notice the change by itself, with no fresh cast having gone over the
                // tree beforehand.
                auto kept = RaycastAllResults(tree.world, at);
                auto fresh = RaycastAllResultsAfresh(tree.world, at);
                ASSERT_TRUE(SameHits(kept, fresh)) << "after " << change.name << " in round " << round << " at "
                                                   << at.x << "," << at.y << "\nkept:  " << Describe(kept)
                                                   << "\nfresh: " << Describe(fresh);
                // Compares a single ray caster as well, since agreement over the whole world does
                // not show that each caster agrees when asked alone. The draw may find none, and
                // then only the whole cast counts for this point.
                if (auto* caster = tree.AnyWith<GraphicRaycaster>(rng)) {
                    auto one = Raycast(*caster, at);
                    auto oneFresh = RaycastAfresh(*caster, at);
                    ASSERT_TRUE(SameHits(one, oneFresh)) << "one ray caster, after " << change.name << " in round "
                                                         << round << "\nkept:  " << Describe(one)
                                                         << "\nfresh: " << Describe(oneFresh);
                }
            }
        }
}

TEST(HitListsTest, AnElementMovedBetweenTwoCastsIsHitWhereItNowIs) {
    // The plain case of the above, as a user meets it: a panel slides over a button.
    Tree tree;
    // Order 9 is above the tree's highest, 2, so whatever is hit on this canvas comes ahead of the
    // rest.
    Canvas* top = tree.AddCanvas("Top", nullptr, 9);
    Rng rng(1);
    SceneObject* panel = tree.AddElement("Slider", top->GetTransform(), rng, true);
    auto* r = panel->GetComponent<RectTransform>();
    // Replaces the random size and place from AddElement. At 100 wide, a shift of 300 either way
    // carries the panel well clear of the centre point.
    r->sizeDelta = {100, 100};
    r->anchoredPosition = {-300, 0};
    glm::vec2 centre(540, 960);
    // Names the foremost hit, or gives an empty string when nothing is hit, so the checks for "not
    // Slider" pass in both cases. Each call casts anew, which makes the kept lists face every move
    // made since the previous call.
    auto first = [&] {
        auto hits = RaycastAllResults(tree.world, centre);
        return hits.empty() ? std::string() : hits.front().object->Name();
    };
    EXPECT_NE(first(), "Slider");
    panel->GetTransform()->localPosition.x = 0.0f;  // the Transform moved, the anchored position follows
    EXPECT_EQ(first(), "Slider");
    // The same check through the other property: the panel leaves by its anchored position after
    // arriving by its Transform.
    r->anchoredPosition = {300, 0};
    EXPECT_NE(first(), "Slider");
    r->anchoredPosition = {0, 0};
    top->GetTransform()->localScale = glm::vec3(0.0f);  // the canvas itself is reset to the screen
    EXPECT_EQ(first(), "Slider");

    // A nested canvas with nothing in it starts to sort on its own: the canvases above move up a place.
    Canvas* empty = tree.AddCanvas("Empty", tree.canvases.front()->GetTransform(), -5, false);
    // Taking the front needs at least one hit, which the Slider, still under the centre, provides.
    // Empty has neither graphics nor a ray caster, so it can only show itself through the
    // numbering: with order -5 it sorts below, and the Slider's index must rise by exactly one.
    int before = RaycastAllResults(tree.world, centre).front().sortingIndex;
    empty->overrideSorting = true;
    EXPECT_EQ(RaycastAllResults(tree.world, centre).front().sortingIndex, before + 1);
}

}  // namespace
}  // namespace lumo::engine
