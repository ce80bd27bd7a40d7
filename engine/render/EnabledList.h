// EnabledList<T>: the components of one kind that are enabled, in the order they
// were enabled, for the kinds the renderer and the ray cast walk (cameras,
// renderers, colliders). A component adds itself when enabled and leaves when
// disabled; destroyed ones read null and are skipped.
#pragma once

#include <algorithm>
#include <vector>

#include "engine/core/EngineObject.h"

namespace lumo::engine {

template <class T>
class EnabledList {
public:
    // The order number of this enabling.
    long long Add(T* c) {
        m_items.emplace_back(c);
        return ++m_order;
    }
    void Remove(const T* c) {
        m_items.erase(std::remove_if(m_items.begin(), m_items.end(), [c](const Handle<T>& h) { return !h || h.Get() == c; }),
                      m_items.end());
    }
    // Live ones on active objects.
    std::vector<T*> Live() const {
        std::vector<T*> out;
        for (const auto& h : m_items)
            if (T* c = h.Get(); c && c->IsActiveAndEnabled()) out.push_back(c);
        return out;
    }

private:
    std::vector<Handle<T>> m_items;
    long long m_order = 0;
};

}  // namespace lumo::engine
