// SceneObject: a named node of the scene tree that carries components. It always
// has a Transform. Destroy is deferred to the end of the frame.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/EngineObject.h"

namespace lumo::engine {

class Transform;
class World;
struct Scene;

class SceneObject : public EngineObject {
public:
    SceneObject(World& world, std::string name);
    ~SceneObject() override;

    const std::string& Name() const { return m_name; }
    void SetName(std::string name) { m_name = std::move(name); }
    World& GetWorld() const { return m_world; }
    Transform* GetTransform() const { return m_transform; }
    Scene* GetScene() const { return m_scene; }

    // Layer 0..31 (engine/render/Layers.h names them); cameras and ray casts filter by it.
    int layer = 0;

    bool ActiveSelf() const { return m_activeSelf; }
    bool ActiveInHierarchy() const;
    void SetActive(bool active);

    // Keeps the object (a root) alive across single scene loads.
    void SetPersistent();
    bool Persistent() const;

    // Adds and, when the object is active, delivers created and enabled at once.
    // Throws std::logic_error for a second component of a type marked
    // `static constexpr bool kOnePerObject = true` (Transform): a second one would
    // split the object's tree.
    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        if constexpr (requires { T::kOnePerObject; })
            if (T::kOnePerObject && GetComponent<T>()) throw std::logic_error("an object holds only one of these");
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = c.get();
        raw->m_moments = Component::MomentsOf<T>();
        Attach(std::move(c));
        return raw;
    }

    template <class T>
    T* GetComponent() const {
        for (auto& c : m_components)
            if (!c->m_destroyPending)
                if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }

    const std::vector<std::unique_ptr<Component>>& Components() const { return m_components; }

    // Calls the handler named `method` on every component that declares it.
    // Returns false when none does.
    bool SendMessage(std::string_view method, const std::string& arg = {});

    bool DestroyPending() const { return m_destroyPending; }

private:
    friend class World;
    friend class Transform;
    friend class Component;

    void Attach(std::unique_ptr<Component> component);

    World& m_world;
    std::string m_name;
    bool m_activeSelf = true;
    bool m_destroyPending = false;
    bool m_destroyRoot = false;  // Destroy was asked for this very object
    bool m_destroyed = false;    // its destroyed moments have begun
    Scene* m_scene = nullptr;
    size_t m_slot = 0;  // index in the world's object list
    Transform* m_transform = nullptr;
    std::vector<std::unique_ptr<Component>> m_components;
};

}  // namespace lumo::engine
