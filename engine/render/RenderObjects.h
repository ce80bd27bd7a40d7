// RenderObjects: owner of the textures, render textures, materials and meshes that
// scripts make at run time, until a script destroys them, nothing holds them any
// more when unused assets are unloaded, or the process ends.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/EngineObject.h"

namespace lumo::engine {

class RenderObjects {
public:
    static RenderObjects& Shared();

    template <class T>
    T* Keep(std::unique_ptr<T> object) {
        T* raw = object.get();
        if (object) m_kept.push_back(std::move(object));
        return raw;
    }
    // Destroys an object made at run time; false when this store does not own it.
    bool Destroy(const EngineObject* object);
    size_t Count() const { return m_kept.size(); }
    // Destroys the objects nothing holds a handle to (no component, script or
    // other object); returns how many went.
    size_t UnloadUnused();
    void DestroyAll();

private:
    std::vector<std::unique_ptr<EngineObject>> m_kept;
};

}  // namespace lumo::engine
