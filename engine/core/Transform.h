// Transform: position, rotation and scale relative to the parent, and the tree
// of children. Every scene object has exactly one.
#pragma once

#include <string_view>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/Component.h"

namespace lumo::engine {

class Transform : public Component {
public:
    static constexpr bool kOnePerObject = true;

    glm::vec3 localPosition{0.0f};
    glm::quat localRotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 localScale{1.0f};

    Transform* Parent() const { return m_parent; }
    // Reparents; a null parent makes the object a root of its scene. Refuses cycles.
    bool SetParent(Transform* parent, bool keepWorld = false);
    int ChildCount() const { return static_cast<int>(m_children.size()); }
    Transform* GetChild(int index) const;
    const std::vector<Transform*>& Children() const { return m_children; }
    int SiblingIndex() const;
    // Moves it among its siblings (clamped to their range); nothing at a root.
    void SetSiblingIndex(int index);
    // Finds a descendant by a path of names ("a/b/c"), inactive ones included.
    Transform* Find(std::string_view path) const;
    bool IsChildOf(const Transform* ancestor) const;

    glm::mat4 LocalMatrix() const;
    glm::mat4 WorldMatrix() const;
    glm::vec3 Position() const;
    void SetPosition(const glm::vec3& world);
    glm::quat Rotation() const;
    glm::vec3 LossyScale() const;

private:
    friend class SceneObject;
    friend class World;
    Transform* m_parent = nullptr;
    std::vector<Transform*> m_children;
};

}  // namespace lumo::engine
