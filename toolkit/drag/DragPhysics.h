// DragPhysics: drags a rigid body inside the box of its parent's mesh by physics
// moves, pushing the bodies below it sideways in proportion to its x velocity
// (entry k of childRigidbody, from 2 on, gets -vx * forceMutil * k), so a chain
// or a stack sways behind it. Picking and following are the world drag's (own
// pointer polling, press ray cast, grab depth and offset, axis locks; height is
// locked by default). An item whose box (its mesh's bounds, a tenth of their
// size) leaves the container's box is nudged 0.1 back toward its parent in x
// and z and the drag ends. Configured from C++ only; scripts do not see it.
// A missing body or mesh does nothing.
#pragma once

#include <optional>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/lua/ScriptEvent.h"
#include "engine/physics/Physics3D.h"
#include "engine/render/Mesh.h"

namespace lumo::engine {
class Camera;
}

namespace lumo {

class DragPhysics : public engine::Component {
public:
    engine::Handle<engine::Camera> rayCastCamera;
    engine::Handle<engine::Rigidbody> rigidbody;
    std::vector<engine::Handle<engine::Rigidbody>> childRigidbody;
    engine::ForceMode forceMode = engine::ForceMode::Impulse;
    float forceMutil = 2.0f;
    engine::Bounds selfBounds;
    std::optional<engine::Bounds> targetBound;  // world; the parent's mesh box at the first drag when empty
    int dragRayCastMask = -1;
    int dropRayCastMask = -1;  // no effect here
    bool dragCheckKGUI = true;
    bool dragIgnoreTop = false;
    bool dropIgnoreBottom = false;  // no effect here
    bool isDragOriginPoint = false;
    int m_Axis_X = 0, m_Axis_Y = 1, m_Axis_Z = 0;
    std::optional<engine::RaycastHit> triggerHit;

    engine::ScriptEvent<> OnBeginDragAction, OnEndDragAction;

    glm::vec3 MousePressPosition() const { return m_mousePressPosition; }
    glm::vec3 HitPosition() const { return m_hitPosition; }
    bool IsDragging() const { return m_isDown && m_isDragging; }
    bool CanDrag() const { return m_canDrag; }
    void SetCanDrag(bool can);

protected:
    void OnCreated() override;
    void OnFirstFrame() override;
    void OnEnabled() override;
    void OnDisabled() override;
    void OnFrame() override;
    void OnFocus(bool focused) override;

private:
    void DragStart();
    void DragStep();
    void Release();

    glm::vec3 m_dragOffset{0.0f}, m_currentPosition{0.0f};
    glm::vec3 m_mousePressPosition{0.0f}, m_hitPosition{0.0f};
    bool m_isDown = false, m_isDragging = false, m_canDrag = true;
};

}  // namespace lumo
