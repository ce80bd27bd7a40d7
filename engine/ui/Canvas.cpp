/*
 * Decides where a canvas sits on the screen and in which order canvases are drawn. Questions about
 * nesting are answered by walking up the Transform parents on each call, so nothing is stored that
 * reparenting could make stale. The static functions walk the active hierarchy down from the
 * world's roots, collect canvases in hierarchy order, then sort them stably so that ties keep that
 * order.
 */
#include "engine/ui/Canvas.h"

#include <algorithm>

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/RectTransform.h"

namespace lumo::engine {

void Canvas::OnCreated() {
    if (!Object()->GetComponent<RectTransform>()) Object()->AddComponent<RectTransform>();
}

// A disabled canvas above still counts, since only the component's presence is tested.
bool Canvas::IsRootCanvas() const {
    for (Transform* t = GetTransform()->Parent(); t; t = t->Parent())
        if (t->Object()->GetComponent<Canvas>()) return false;
    return true;
}

// Keeps overwriting the result on the way up, so the topmost canvas wins; with none above, it is
// this one.
Canvas* Canvas::RootCanvas() {
    Canvas* root = this;
    for (Transform* t = GetTransform()->Parent(); t; t = t->Parent())
        if (auto* c = t->Object()->GetComponent<Canvas>()) root = c;
    return root;
}

Canvas* Canvas::SortingCanvas() {
    if (IsSortingRoot()) return this;
    for (Transform* t = GetTransform()->Parent(); t; t = t->Parent())
        if (auto* c = t->Object()->GetComponent<Canvas>(); c && c->IsSortingRoot()) return c;
    return this;
}

int Canvas::SortingLayerIndex() const { return 0; }

float Canvas::ScaleFactor() const {
    auto* scaler = Object()->GetComponent<CanvasScaler>();
    if (!scaler || !scaler->Enabled()) return 1.0f;
    const Device& d = GetWorld().GetDevice();
    return scaler->FactorFor(d.screenWidth, d.screenHeight);
}

// The size is divided by the factor and the Transform scaled by it, so the two cancel on screen.
// On a 1600 x 1200 screen with factor 2 the rectangle is 800 x 600, centred at (800, 600) and
// scaled by 2, which covers 0 to 1600 across and 0 to 1200 up.
void Canvas::ApplyScreen(RectTransform& rect) const {
    const Device& d = GetWorld().GetDevice();
    float s = ScaleFactor();
    rect.anchorMin = rect.anchorMax = glm::vec2(0.0f);
    rect.pivot = glm::vec2(0.5f);
    rect.sizeDelta = glm::vec2(static_cast<float>(d.screenWidth), static_cast<float>(d.screenHeight)) / s;
    rect.anchoredPosition = glm::vec2(static_cast<float>(d.screenWidth), static_cast<float>(d.screenHeight)) * 0.5f;
    Transform* t = GetTransform();
    t->localPosition = glm::vec3(rect.anchoredPosition, 0.0f);
    t->localRotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    t->localScale = glm::vec3(s, s, 1.0f);
}

std::vector<Canvas*> Canvas::RootsInOrder(World& world) {
    std::vector<Canvas*> roots;
    // Depth first from each root; the first canvas on a path is a root canvas.
    std::vector<Transform*> stack;
    for (SceneObject* root : world.AllRoots()) {
        stack.push_back(root->GetTransform());
        while (!stack.empty()) {
            Transform* t = stack.back();
            stack.pop_back();
            SceneObject* o = t->Object();
            // An inactive or dying object drops its whole subtree, because its children are not
            // pushed.
            if (!o->ActiveSelf() || o->DestroyPending()) continue;
            if (auto* c = o->GetComponent<Canvas>()) {
                if (c->Enabled() && c->renderMode != RenderMode::WorldSpace) roots.push_back(c);
                // Stops here even when the canvas is disabled or in world space, so a canvas
                // nested below it is not mistaken for a root.
                continue;
            }
            // Pushed last to first, so that the stack pops the first child next.
            for (int i = t->ChildCount() - 1; i >= 0; --i) stack.push_back(t->GetChild(i));
        }
    }
    // Camera canvases first, then overlays; by sorting order; stable keeps creation order.
    std::stable_sort(roots.begin(), roots.end(), [](const Canvas* a, const Canvas* b) {
        bool ao = a->renderMode == RenderMode::ScreenSpaceOverlay, bo = b->renderMode == RenderMode::ScreenSpaceOverlay;
        if (ao != bo) return !ao;
        return a->sortingOrder < b->sortingOrder;
    });
    return roots;
}

}  // namespace lumo::engine

namespace lumo::engine {

std::vector<Canvas*> Canvas::SortingCanvasesInOrder(World& world) {
    struct Entry {
        Canvas* canvas;
        bool overlay;
        float cameraDepth;
        int layer;
    };
    std::vector<Entry> out;
    std::vector<Transform*> stack;
    for (SceneObject* root : world.AllRoots()) {
        stack.push_back(root->GetTransform());
        while (!stack.empty()) {
            Transform* t = stack.back();
            stack.pop_back();
            SceneObject* o = t->Object();
            if (!o->ActiveSelf() || o->DestroyPending()) continue;
            auto* c = o->GetComponent<Canvas>();
            if (c && c->Enabled() && c->IsSortingRoot()) {
                Canvas* root = c->RootCanvas();
                float depth = 0.0f;
                // The depth comes from the root's camera, for a nested canvas too, and stays 0
                // when there is no Camera to read.
                if (auto* cam = dynamic_cast<Camera*>(root->worldCamera.Get())) depth = cam->depth;
                out.push_back({c, root->renderMode == RenderMode::ScreenSpaceOverlay, depth, c->SortingLayerIndex()});
            }
            // Goes on below a canvas too, even a disabled one, as an overriding canvas may sit at
            // any level.
            for (int i = t->ChildCount() - 1; i >= 0; --i) stack.push_back(t->GetChild(i));
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) {
        if (a.overlay != b.overlay) return !a.overlay;
        if (!a.overlay && a.cameraDepth != b.cameraDepth) return a.cameraDepth < b.cameraDepth;
        if (a.layer != b.layer) return a.layer < b.layer;
        return a.canvas->sortingOrder < b.canvas->sortingOrder;
    });
    std::vector<Canvas*> canvases;
    for (auto& e : out) canvases.push_back(e.canvas);
    return canvases;
}

}  // namespace lumo::engine
