// SingletonService<T>: a component of which one instance lives, on a scene object
// named "[Name]" that survives scene loads. A second instance destroys its own
// object when it is created. T declares `static constexpr const char* kServiceName`.
#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"

namespace lumo::engine {

template <class T>
class SingletonService : public Component {
public:
    // The instance, made on a new object when none exists. Null only without a world.
    static T* Instance() {
        if (T* t = s_instance.Get()) return t;
        World* world = World::Current();
        if (!world) return nullptr;
        SceneObject* object = world->CreateObject(ObjectName());
        T* made = object->AddComponent<T>();
        return s_instance.Get() ? s_instance.Get() : made;
    }
    // Whether the instance exists; never makes one.
    static bool IsInited() { return static_cast<bool>(s_instance); }
    static std::string ObjectName() { return std::string("[") + T::kServiceName + "]"; }

protected:
    // Moments for the registered instance only.
    virtual void OnServiceCreated() {}
    virtual void OnServiceDestroyed() {}
    bool IsDuplicate() const { return m_duplicate; }

    void OnCreated() final {
        if (s_instance && s_instance.Get() != this) {
            m_duplicate = true;
            SetEnabled(false);
            GetWorld().Destroy(Object());
            return;
        }
        s_instance = static_cast<T*>(this);
        Object()->SetName(ObjectName());
        Object()->SetPersistent();
        OnServiceCreated();
    }

    void OnDestroyed() final {
        if (m_duplicate) return;
        if (s_instance.Get() == this) s_instance.Reset();
        OnServiceDestroyed();
    }

private:
    bool m_duplicate = false;
    static inline Handle<T> s_instance;
};

}  // namespace lumo::engine
