/*
 * Writes one axis of a position, size or scale at a time. World and anchored positions are reached
 * through a getter and a setter, so the whole vector is read, changed in one component and written
 * back. Local position, size delta and local scale are plain fields and are assigned directly.
 */
#include "toolkit/effects/Lumo_TransformExtension.h"

#include "engine/core/Transform.h"
#include "engine/ui/RectTransform.h"

namespace lumo {
namespace {

// Axis picks the component at compile time: 0 is x, 1 is y and 2 is z. For a position of (1, 2,
// 3), SetWorld<1>(t, 9) writes back (1, 9, 3).
template <int Axis>
void SetWorld(engine::Transform* t, float v) {
    if (!t) return;
    glm::vec3 p = t->Position();
    p[Axis] = v;
    t->SetPosition(p);
}

}  // namespace

void Lumo_TransformExtension::SetPosX(engine::Transform* t, float v) { SetWorld<0>(t, v); }
void Lumo_TransformExtension::SetPosY(engine::Transform* t, float v) { SetWorld<1>(t, v); }
void Lumo_TransformExtension::SetPosZ(engine::Transform* t, float v) { SetWorld<2>(t, v); }
void Lumo_TransformExtension::SetLocalPosX(engine::Transform* t, float v) {
    if (t) t->localPosition.x = v;
}
void Lumo_TransformExtension::SetLocalPosY(engine::Transform* t, float v) {
    if (t) t->localPosition.y = v;
}
void Lumo_TransformExtension::SetLocalPosZ(engine::Transform* t, float v) {
    if (t) t->localPosition.z = v;
}
// The setter takes both components, so the current y is read back to keep it.
void Lumo_TransformExtension::SetAnchoredPosX(engine::RectTransform* r, float v) {
    if (r) r->SetAnchoredPosition({v, r->AnchoredPosition().y});
}
void Lumo_TransformExtension::SetAnchoredPosY(engine::RectTransform* r, float v) {
    if (r) r->SetAnchoredPosition({r->AnchoredPosition().x, v});
}
void Lumo_TransformExtension::SetWidth(engine::RectTransform* r, float v) {
    if (r) r->sizeDelta.x = v;
}
void Lumo_TransformExtension::SetHeight(engine::RectTransform* r, float v) {
    if (r) r->sizeDelta.y = v;
}
void Lumo_TransformExtension::SetLocalScaleX(engine::Transform* t, float v) {
    if (t) t->localScale.x = v;
}
void Lumo_TransformExtension::SetLocalScaleY(engine::Transform* t, float v) {
    if (t) t->localScale.y = v;
}
void Lumo_TransformExtension::SetLocalScaleZ(engine::Transform* t, float v) {
    if (t) t->localScale.z = v;
}

}  // namespace lumo
