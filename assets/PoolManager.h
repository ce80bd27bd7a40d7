// PoolManager: keeps deactivated copies of template objects for reuse. Copies are
// grouped by a pool key: the template's name, or, in the typed forms, the type
// name of a component. Free copies are inactive children of the pool's object,
// oldest first; a taken copy is active and stays a child until the caller moves
// it. There is no upper limit. Main thread only.
#pragma once

#include <map>
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"

namespace lumo {

class PoolManager : public engine::Component {
public:
    // The most recently created pool; null once it is destroyed.
    static PoolManager* Instance() { return s_instance.Get(); }

    // Adds `size` copies under the template's name unless the list already holds that many.
    void Init(engine::Transform* tpl, int size);
    // A free copy, active; null for a null template (or one that cannot be copied).
    engine::Transform* Get(engine::Transform* tpl);
    // Puts the copy back under `name`, inactive and renamed; a copy already listed is not added twice.
    void BackToPool(const std::string& name, engine::Transform* copy);

    // Typed forms, keyed by the component type's name.
    template <class T>
    void Init(T* tpl, int size) {
        InitKeyed(typeid(T).name(), tpl ? tpl->GetTransform() : nullptr, size);
    }
    template <class T>
    T* Get(T* tpl) {
        engine::Transform* t = GetKeyed(typeid(T).name(), tpl ? tpl->GetTransform() : nullptr);
        return t ? t->Object()->template GetComponent<T>() : nullptr;
    }
    template <class T>
    void BackToPool(T* copy) {
        if (copy) BackToPool(typeid(T).name(), copy->GetTransform());
    }

    // Free copies of a key (tests, diagnostics).
    size_t FreeCount(const std::string& key) const;

protected:
    void OnCreated() override;
    void OnDestroyed() override;

private:
    void InitKeyed(const std::string& key, engine::Transform* tpl, int size);
    engine::Transform* GetKeyed(const std::string& key, engine::Transform* tpl);

    std::map<std::string, std::vector<engine::Handle<engine::Transform>>> _pool;
    static inline engine::Handle<PoolManager> s_instance;
};

void DeclarePoolManagerApi();

}  // namespace lumo
