/*
 * Works out what a graphic inherits from the canvas groups on its object and above, and which part
 * of its rectangle a filled image covers.
 */
#include "engine/ui/Graphic.h"

#include <algorithm>
#include <cmath>

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/Canvas.h"

namespace lumo::engine {

Canvas* Graphic::GetCanvas() const {
    auto* r = GetRectTransform();
    return r ? r->GetCanvas() : nullptr;
}

// Alpha 0.5 inside a group of 0.5 gives 0.25. If the inner group ignores its parents the result
// stays 0.5, as its own alpha is applied before the walk stops.
float Graphic::GroupAlpha() const {
    float a = 1.0f;
    for (Transform* t = GetTransform(); t; t = t->Parent()) {
        auto* g = t->Object()->GetComponent<CanvasGroup>();
        if (!g || !g->Enabled()) continue;
        a *= std::clamp(g->alpha, 0.0f, 1.0f);
        if (g->ignoreParentGroups) break;
    }
    return a;
}

bool Graphic::GroupsBlockRaycasts() const {
    for (Transform* t = GetTransform(); t; t = t->Parent()) {
        auto* g = t->Object()->GetComponent<CanvasGroup>();
        if (!g || !g->Enabled()) continue;
        if (!g->blocksRaycasts) return false;
        if (g->ignoreParentGroups) break;
    }
    return true;
}

float Image::FillAmount() const { return std::isfinite(fillAmount) ? std::clamp(fillAmount, 0.0f, 1.0f) : 0.0f; }

void Image::SetFillAmount(float v) { fillAmount = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }

// Width 200 at fill 0.25 becomes 50; with the right origin x also moves by 150, so the right edge
// stays put. Fill methods other than these two return the full rectangle.
Rect Image::FilledRect() {
    RectTransform* rt = GetRectTransform();
    Rect r = rt ? rt->GetRect() : Rect{};
    if (type != Type::Filled) return r;
    float f = FillAmount();
    if (fillMethod == FillMethod::Horizontal) {
        float w = r.width * f;
        if (fillOrigin == static_cast<int>(OriginHorizontal::Right)) r.x += r.width - w;
        r.width = w;
    } else if (fillMethod == FillMethod::Vertical) {
        float h = r.height * f;
        if (fillOrigin == static_cast<int>(OriginVertical::Top)) r.y += r.height - h;
        r.height = h;
    }
    return r;
}

}  // namespace lumo::engine
