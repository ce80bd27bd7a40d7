// Lumo_TransformExtension: per-axis setters of positions, sizes and scales, each
// replacing one component and keeping the others. A null target is left alone.
#pragma once

namespace lumo::engine {
class Transform;
class RectTransform;
}  // namespace lumo::engine

namespace lumo {

struct Lumo_TransformExtension {
    // World position.
    static void SetPosX(engine::Transform* t, float v);
    static void SetPosY(engine::Transform* t, float v);
    static void SetPosZ(engine::Transform* t, float v);
    static void SetLocalPosX(engine::Transform* t, float v);
    static void SetLocalPosY(engine::Transform* t, float v);
    static void SetLocalPosZ(engine::Transform* t, float v);
    static void SetAnchoredPosX(engine::RectTransform* r, float v);
    static void SetAnchoredPosY(engine::RectTransform* r, float v);
    // Size delta.
    static void SetWidth(engine::RectTransform* r, float v);
    static void SetHeight(engine::RectTransform* r, float v);
    static void SetLocalScaleX(engine::Transform* t, float v);
    static void SetLocalScaleY(engine::Transform* t, float v);
    static void SetLocalScaleZ(engine::Transform* t, float v);
};

}  // namespace lumo
