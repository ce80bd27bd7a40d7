/*
 * Keeps a scene object's active state, scene and components, and passes changes on to its world.
 * Attach takes ownership of a component before registering it and bringing it up to date;
 * SetActive and SetPersistent work on the tree through the transforms. SendMessage calls handlers
 * that the components hold by name.
 */
#include "engine/core/SceneObject.h"

#include <exception>

#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"

namespace lumo::engine {

SceneObject::SceneObject(World& world, std::string name) : m_world(world), m_name(std::move(name)) {}

SceneObject::~SceneObject() {
    Invalidate();
    for (auto& c : m_components) c->m_object = this;  // components may read their object while dying
    m_components.clear();
}

bool SceneObject::ActiveInHierarchy() const {
    for (const Transform* t = m_transform; t; t = t->Parent())
        if (!t->Object()->m_activeSelf) return false;
    return true;
}

void SceneObject::SetActive(bool active) {
    if (m_activeSelf == active) return;
    // Under an inactive parent, switching the flag leaves both readings false, so no component is
    // refreshed.
    bool before = ActiveInHierarchy();
    m_activeSelf = active;
    m_world.Restructured();
    if (before != ActiveInHierarchy()) m_world.RefreshSubtree(this);
}

void SceneObject::SetPersistent() {
    // Called on a child, this still moves the whole tree, since it climbs to the root first.
    Transform* root = m_transform;
    while (root->Parent()) root = root->Parent();
    Scene* target = m_world.PersistentScene();
    std::vector<Transform*> stack{root};
    while (!stack.empty()) {
        Transform* t = stack.back();
        stack.pop_back();
        t->Object()->m_scene = target;
        for (Transform* c : t->Children()) stack.push_back(c);
    }
}

// Reads the field, as PersistentScene() would create the scene just to answer.
bool SceneObject::Persistent() const { return m_scene && m_scene == m_world.m_persistentScene; }

void SceneObject::Attach(std::unique_ptr<Component> component) {
    Component* c = component.get();
    c->m_object = this;
    m_components.push_back(std::move(component));
    m_world.Restructured();
    // A dying object keeps the component unregistered and without moments; World::Rescue registers
    // it if the object is moved out of the dying tree.
    if (m_destroyPending) {
        c->m_destroyPending = true;
        return;
    }
    m_world.RegisterComponent(c);
    m_world.Refresh(c);
}

bool SceneObject::SendMessage(std::string_view method, const std::string& arg) {
    bool any = false;
    // Handles, because a handler may add or destroy components while the loop below runs.
    std::vector<Handle<Component>> comps;
    for (auto& c : m_components) comps.emplace_back(c.get());
    for (auto& h : comps) {
        if (!h || !h->m_extras) continue;
        auto it = h->m_extras->messages.find(method);
        if (it == h->m_extras->messages.end()) continue;
        any = true;
        auto handler = it->second;  // the handler may replace itself
        try {
            handler(arg);
        } catch (const std::exception& e) {
            Log::Exception(std::string(method) + " on " + m_name + ": " + e.what());
        } catch (...) {
            Log::Exception(std::string(method) + " on " + m_name + ": unknown exception");
        }
    }
    return any;
}

}  // namespace lumo::engine
