#include "engine/ui/UiTree.h"

#include <algorithm>

#include <glm/gtc/matrix_inverse.hpp>

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"

namespace lumo::engine {

std::vector<Graphic*> GraphicsOf(Canvas& root) {
    std::vector<Graphic*> out;
    std::vector<Transform*> stack{root.GetTransform()};
    while (!stack.empty()) {
        Transform* t = stack.back();
        stack.pop_back();
        SceneObject* o = t->Object();
        if (!o->ActiveSelf() || o->DestroyPending()) continue;
        for (auto& c : o->Components())
            if (auto* g = dynamic_cast<Graphic*>(c.get()); g && g->Enabled()) out.push_back(g);
        for (int i = t->ChildCount() - 1; i >= 0; --i) stack.push_back(t->GetChild(i));
    }
    return out;
}

std::vector<Graphic*> GraphicsInDrawOrder(World& world) {
    std::vector<Graphic*> out;
    for (Canvas* c : Canvas::RootsInOrder(world)) {
        auto g = GraphicsOf(*c);
        out.insert(out.end(), g.begin(), g.end());
    }
    return out;
}

bool Covers(Graphic& graphic, glm::vec2 screen) {
    RectTransform* rt = graphic.GetRectTransform();
    if (!rt) return false;
    Rect r = rt->GetRect();
    glm::mat4 inv = glm::inverse(rt->GetTransform()->WorldMatrix());
    glm::vec4 p = inv * glm::vec4(screen, 0.0f, 1.0f);
    return r.Contains(glm::vec2(p));
}

std::vector<Graphic*> RaycastAll(World& world, glm::vec2 screen) {
    std::vector<Graphic*> out;
    for (Canvas* c : Canvas::RootsInOrder(world)) {
        auto* caster = c->Object()->GetComponent<GraphicRaycaster>();
        if (!caster || !caster->Enabled()) continue;
        for (Graphic* g : GraphicsOf(*c))
            if (g->raycastTarget && g->GroupsBlockRaycasts() && Covers(*g, screen)) out.push_back(g);
    }
    std::reverse(out.begin(), out.end());
    return out;
}

}  // namespace lumo::engine
