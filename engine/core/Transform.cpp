/*
 * Holds the tree links and turns local position, rotation and scale into world values on request,
 * with nothing cached, so a world query costs more the deeper the transform lies. SetParent is
 * where links, scene and active state change together: it relinks first, then restores the world
 * pose if asked, then has the world refresh or rescue the subtree.
 */
#include "engine/core/Transform.h"

#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"

namespace lumo::engine {

bool Transform::SetParent(Transform* parent, bool keepWorld) {
    if (parent == m_parent) return true;
    // A parent from this transform's own subtree would close a loop, and the walks up the parents
    // would not end.
    if (parent && (parent == this || parent->IsChildOf(this))) return false;
    // World matrix and active state are read before the links change; afterwards they would
    // describe the new place.
    glm::mat4 world = WorldMatrix();
    SceneObject* obj = Object();
    bool wasActive = obj->ActiveInHierarchy();
    if (m_parent) std::erase(m_parent->m_children, this);
    m_parent = parent;
    obj->GetWorld().Restructured();
    if (parent) {
        parent->m_children.push_back(this);
        // The whole subtree takes the new parent's scene; with a null parent each object keeps the
        // scene it had.
        Scene* scene = parent->Object()->m_scene;
        std::vector<Transform*> stack{this};
        while (!stack.empty()) {
            Transform* t = stack.back();
            stack.pop_back();
            t->Object()->m_scene = scene;
            for (Transform* c : t->m_children) stack.push_back(c);
        }
    }
    if (keepWorld) {
        // Undoes the parent's matrix: with an unrotated, unscaled parent at x = 10, a world x of
        // 12 becomes a local x of 2. Column lengths give the scale, and the columns divided by
        // them the rotation.
        glm::mat4 local = parent ? glm::inverse(parent->WorldMatrix()) * world : world;
        localPosition = glm::vec3(local[3]);
        glm::vec3 sx(local[0]), sy(local[1]), sz(local[2]);
        localScale = {glm::length(sx), glm::length(sy), glm::length(sz)};
        glm::mat3 rot(sx / localScale.x, sy / localScale.y, sz / localScale.z);
        localRotation = glm::quat_cast(rot);
    }
    // Leaving a dying tree goes through Rescue, which refreshes the subtree itself.
    if (obj->m_destroyPending && !(parent && parent->Object()->m_destroyPending))
        obj->GetWorld().Rescue(obj);
    else if (wasActive != obj->ActiveInHierarchy())
        obj->GetWorld().RefreshSubtree(obj);
    return true;
}

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= ChildCount()) return nullptr;
    return m_children[static_cast<size_t>(index)];
}

int Transform::SiblingIndex() const {
    if (!m_parent) return 0;
    auto& sib = m_parent->m_children;
    return static_cast<int>(std::find(sib.begin(), sib.end(), this) - sib.begin());
}

void Transform::SetSiblingIndex(int index) {
    if (!m_parent) return;
    auto& sib = m_parent->m_children;
    std::erase(sib, this);
    // Clamped after the removal: among three siblings two are left, so index 9 becomes 2, the last
    // place.
    index = std::clamp(index, 0, static_cast<int>(sib.size()));
    sib.insert(sib.begin() + index, this);
    Object()->GetWorld().Restructured();
}

Transform* Transform::Find(std::string_view path) const {
    const Transform* cur = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view name = path.substr(0, slash);
        const Transform* next = nullptr;
        // The first live child of that name is taken, and later siblings with the same name are
        // not tried.
        for (Transform* c : cur->m_children)
            if (!c->Object()->DestroyPending() && c->Object()->Name() == name) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        cur = next;
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return cur == this ? nullptr : const_cast<Transform*>(cur);
}

bool Transform::IsChildOf(const Transform* ancestor) const {
    for (const Transform* t = m_parent; t; t = t->m_parent)
        if (t == ancestor) return true;
    return false;
}

glm::mat4 Transform::LocalMatrix() const {
    glm::mat4 m = glm::translate(glm::mat4(1.0f), localPosition);
    m *= glm::mat4_cast(localRotation);
    return glm::scale(m, localScale);
}

// Walks up the parents in a loop: a deep tree costs time, never the stack.
glm::mat4 Transform::WorldMatrix() const {
    glm::mat4 m = LocalMatrix();
    for (const Transform* p = m_parent; p; p = p->m_parent) m = p->LocalMatrix() * m;
    return m;
}

glm::vec3 Transform::Position() const { return glm::vec3(WorldMatrix()[3]); }

void Transform::SetPosition(const glm::vec3& world) {
    localPosition = m_parent ? glm::vec3(glm::inverse(m_parent->WorldMatrix()) * glm::vec4(world, 1.0f)) : world;
}

glm::quat Transform::Rotation() const {
    glm::quat q = localRotation;
    // Parents multiply on the left, so the local rotation applies first.
    for (const Transform* p = m_parent; p; p = p->m_parent) q = p->localRotation * q;
    return q;
}

// A product per axis that leaves out the rotations between the levels.
glm::vec3 Transform::LossyScale() const {
    glm::vec3 s = localScale;
    for (const Transform* p = m_parent; p; p = p->m_parent) s *= p->localScale;
    return s;
}

}  // namespace lumo::engine
