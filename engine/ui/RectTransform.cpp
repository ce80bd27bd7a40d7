#include "engine/ui/RectTransform.h"

#include <glm/gtc/matrix_inverse.hpp>

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/Canvas.h"

namespace lumo::engine {

RectTransform* RectOf(const Component* c) {
    if (!c || !c->Object()) return nullptr;
    return c->Object()->GetComponent<RectTransform>();
}

RectTransform* RectTransform::ParentRect() const {
    Transform* parent = GetTransform() ? GetTransform()->Parent() : nullptr;
    return parent ? parent->Object()->GetComponent<RectTransform>() : nullptr;
}

Canvas* RectTransform::GetCanvas() const {
    for (Transform* t = GetTransform(); t; t = t->Parent())
        if (auto* c = t->Object()->GetComponent<Canvas>()) return c;
    return nullptr;
}

glm::vec2 RectTransform::AnchorReference(const Rect& p) const {
    glm::vec2 lo(p.x, p.y), size(p.width, p.height);
    glm::vec2 a = lo + anchorMin * size;
    glm::vec2 b = lo + anchorMax * size;
    return a + (b - a) * pivot;
}

void RectTransform::OnCreated() {
    if (Transform* t = GetTransform()) m_lastLocal = {t->localPosition.x, t->localPosition.y};
}

void RectTransform::Layout() { LayOut(); }

// Lays the element out and answers the parent's rectangle it was laid out in, so
// GetRect need not ask the parents again.
Rect RectTransform::LayOut() {
    Transform* t = GetTransform();
    if (!t) return Rect{};
    if (auto* canvas = Object()->GetComponent<Canvas>(); canvas && canvas->IsRootCanvas() &&
                                                         canvas->renderMode != RenderMode::WorldSpace) {
        canvas->ApplyScreen(*this);
        m_laidOut = false;
        RectTransform* parent = ParentRect();
        return parent ? parent->GetRect() : Rect{};
    }
    RectTransform* parent = ParentRect();
    Rect pr = parent ? parent->GetRect() : Rect{};
    glm::vec2 ref = AnchorReference(pr);
    glm::vec2 local(t->localPosition.x, t->localPosition.y);
    // The last writer wins: a new anchored position, else a moved Transform. Before
    // the first layout the Transform wins when it left where it was when this was
    // made: a tween or script moved it after the template was read.
    if (!m_laidOut && local != m_lastLocal) anchoredPosition = local - ref;
    else if (m_laidOut && anchoredPosition == m_lastAnchored && local != m_lastLocal) anchoredPosition = local - m_lastRef;
    local = ref + anchoredPosition;
    t->localPosition.x = local.x;
    t->localPosition.y = local.y;
    m_lastAnchored = anchoredPosition;
    m_lastLocal = local;
    m_lastRef = ref;
    m_laidOut = true;
    return pr;
}

Rect RectTransform::GetRect() {
    // A root canvas has just set its anchors to 0, so its size is its sizeDelta.
    Rect pr = LayOut();
    glm::vec2 size = sizeDelta + (anchorMax - anchorMin) * glm::vec2(pr.width, pr.height);
    return Rect{-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
}

glm::vec2 RectTransform::AnchoredPosition() {
    Layout();
    return anchoredPosition;
}

void RectTransform::SetAnchoredPosition(glm::vec2 p) {
    Layout();
    anchoredPosition = p;
    Layout();
}

glm::vec2 RectTransform::OffsetMin() { return AnchoredPosition() - sizeDelta * pivot; }
glm::vec2 RectTransform::OffsetMax() { return AnchoredPosition() + sizeDelta * (glm::vec2(1.0f) - pivot); }

void RectTransform::SetOffsetMin(glm::vec2 v) {
    glm::vec2 offset = v - OffsetMin();
    sizeDelta -= offset;
    SetAnchoredPosition(anchoredPosition + offset * (glm::vec2(1.0f) - pivot));
}

void RectTransform::SetOffsetMax(glm::vec2 v) {
    glm::vec2 offset = v - OffsetMax();
    sizeDelta += offset;
    SetAnchoredPosition(anchoredPosition + offset * pivot);
}

std::array<glm::vec3, 4> RectTransform::WorldCorners() {
    Rect r = GetRect();
    glm::mat4 m = GetTransform()->WorldMatrix();
    auto at = [&](float x, float y) { return glm::vec3(m * glm::vec4(x, y, 0.0f, 1.0f)); };
    return {at(r.xMin(), r.yMin()), at(r.xMin(), r.yMax()), at(r.xMax(), r.yMax()), at(r.xMax(), r.yMin())};
}

}  // namespace lumo::engine
