#include "engine/ui/UiTree.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_inverse.hpp>

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"

namespace lumo::engine {
namespace {

// Depth first from `top`; `skip` says which nested canvases keep their subtree to themselves.
template <class Skip>
std::vector<Graphic*> Collect(Canvas& top, Skip&& skip) {
    std::vector<Graphic*> out;
    std::vector<Transform*> stack{top.GetTransform()};
    while (!stack.empty()) {
        Transform* t = stack.back();
        stack.pop_back();
        SceneObject* o = t->Object();
        if (!o->ActiveSelf() || o->DestroyPending()) continue;
        if (t != top.GetTransform())
            if (auto* c = o->GetComponent<Canvas>(); c && skip(*c)) continue;
        for (auto& c : o->Components())
            if (auto* g = dynamic_cast<Graphic*>(c.get()); g && g->Enabled()) out.push_back(g);
        for (int i = t->ChildCount() - 1; i >= 0; --i) stack.push_back(t->GetChild(i));
    }
    return out;
}

const Camera* CameraFor(Canvas* root, const Camera* given) {
    if (given) return given;
    if (auto* cam = dynamic_cast<Camera*>(root->worldCamera.Get())) return cam;
    return Camera::Main();
}

// The point where the screen point's ray meets the rectangle's plane, in its local space.
bool LocalHit(RectTransform& rect, glm::vec2 screen, const Camera* camera, glm::vec3& local) {
    Canvas* canvas = rect.GetCanvas();
    glm::vec3 origin(screen, 0.0f), dir(0.0f, 0.0f, 1.0f);
    if (canvas && canvas->RootCanvas()->renderMode == RenderMode::WorldSpace) {
        const Camera* cam = CameraFor(canvas->RootCanvas(), camera);
        if (!cam) return false;
        Ray ray = cam->ScreenPointToRay(glm::vec3(screen, 0.0f));
        origin = ray.origin;
        dir = ray.direction;
    }
    rect.Layout();
    glm::mat4 inv = glm::inverse(rect.GetTransform()->WorldMatrix());
    glm::vec3 o = glm::vec3(inv * glm::vec4(origin, 1.0f));
    glm::vec3 d = glm::vec3(inv * glm::vec4(dir, 0.0f));
    if (std::abs(d.z) < 1e-12f) return false;
    float t = -o.z / d.z;
    // A screen-space ray runs both ways along z; a camera's only forward.
    if (canvas && canvas->RootCanvas()->renderMode == RenderMode::WorldSpace && t < 0.0f) return false;
    local = o + d * t;
    return std::isfinite(local.x) && std::isfinite(local.y);
}

}  // namespace

std::vector<Graphic*> GraphicsOf(Canvas& root) {
    return Collect(root, [](Canvas&) { return false; });
}

std::vector<Graphic*> GraphicsDrawnBy(Canvas& sortingCanvas) {
    return Collect(sortingCanvas, [](Canvas& c) { return c.overrideSorting; });
}

std::vector<Graphic*> GraphicsInDrawOrder(World& world) {
    std::vector<Graphic*> out;
    for (Canvas* c : Canvas::SortingCanvasesInOrder(world)) {
        if (c->RootCanvas()->renderMode == RenderMode::WorldSpace) continue;
        auto g = GraphicsDrawnBy(*c);
        out.insert(out.end(), g.begin(), g.end());
    }
    return out;
}

bool ScreenPointToLocalPointInRectangle(RectTransform& rect, glm::vec2 screen, const Camera* camera, glm::vec2& local) {
    glm::vec3 p;
    if (!LocalHit(rect, screen, camera, p)) return false;
    local = glm::vec2(p);
    return true;
}

bool ScreenPointToWorldPointInRectangle(RectTransform& rect, glm::vec2 screen, const Camera* camera, glm::vec3& world) {
    glm::vec3 p;
    if (!LocalHit(rect, screen, camera, p)) return false;
    world = glm::vec3(rect.GetTransform()->WorldMatrix() * glm::vec4(p.x, p.y, 0.0f, 1.0f));
    return true;
}

bool Covers(Graphic& graphic, glm::vec2 screen) {
    RectTransform* rt = graphic.GetRectTransform();
    glm::vec2 local;
    return rt && ScreenPointToLocalPointInRectangle(*rt, screen, nullptr, local) && rt->GetRect().Contains(local);
}

namespace {

void Hits(Canvas& sorting, int sortingIndex, glm::vec2 screen, const GraphicRaycaster* only,
          std::vector<RaycastResult>& out) {
    auto drawn = GraphicsDrawnBy(sorting);
    for (size_t d = 0; d < drawn.size(); ++d) {
        Graphic* g = drawn[d];
        if (!g->raycastTarget) continue;
        Canvas* own = g->GetCanvas();
        auto* caster = own ? own->Object()->GetComponent<GraphicRaycaster>() : nullptr;
        if (!caster || !caster->Enabled() || (only && caster != only)) continue;
        if (!g->GroupsBlockRaycasts()) continue;
        RectTransform* rt = g->GetRectTransform();
        glm::vec2 local;
        if (!rt || !ScreenPointToLocalPointInRectangle(*rt, screen, nullptr, local) || !rt->GetRect().Contains(local))
            continue;
        RaycastResult r;
        r.graphic = g;
        r.object = g->Object();
        r.module = caster;
        r.worldPosition = glm::vec3(rt->GetTransform()->WorldMatrix() * glm::vec4(local, 0.0f, 1.0f));
        r.sortingIndex = sortingIndex;
        r.depth = static_cast<int>(d);
        out.push_back(r);
    }
}

void TopmostFirst(std::vector<RaycastResult>& out) {
    std::stable_sort(out.begin(), out.end(), [](const RaycastResult& a, const RaycastResult& b) {
        if (a.sortingIndex != b.sortingIndex) return a.sortingIndex > b.sortingIndex;
        return a.depth > b.depth;
    });
}

}  // namespace

std::vector<RaycastResult> RaycastAllResults(World& world, glm::vec2 screen) {
    std::vector<RaycastResult> out;
    auto canvases = Canvas::SortingCanvasesInOrder(world);
    for (size_t i = 0; i < canvases.size(); ++i) Hits(*canvases[i], static_cast<int>(i), screen, nullptr, out);
    TopmostFirst(out);
    return out;
}

std::vector<Graphic*> RaycastAll(World& world, glm::vec2 screen) {
    std::vector<Graphic*> out;
    for (auto& r : RaycastAllResults(world, screen)) out.push_back(r.graphic.Get());
    return out;
}

std::vector<RaycastResult> Raycast(GraphicRaycaster& raycaster, glm::vec2 screen) {
    std::vector<RaycastResult> out;
    auto* canvas = raycaster.Object()->GetComponent<Canvas>();
    if (!canvas || !raycaster.IsActiveAndEnabled()) return out;
    // Its canvas's graphics may be drawn by the canvas itself or by the sorting canvas above it.
    Canvas* sorting = canvas->SortingCanvas();
    auto canvases = Canvas::SortingCanvasesInOrder(raycaster.GetWorld());
    auto at = std::find(canvases.begin(), canvases.end(), sorting);
    Hits(*sorting, static_cast<int>(at - canvases.begin()), screen, &raycaster, out);
    TopmostFirst(out);
    return out;
}

}  // namespace lumo::engine
