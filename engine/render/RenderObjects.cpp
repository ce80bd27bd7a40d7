/*
 * Keeps the owning pointers of run-time objects in one list for the whole process, searched from
 * the front; a raw pointer from Keep is valid until its entry is removed here.
 */
#include "engine/render/RenderObjects.h"

#include <algorithm>

namespace lumo::engine {

RenderObjects& RenderObjects::Shared() {
    static RenderObjects store;
    return store;
}

bool RenderObjects::Destroy(const EngineObject* object) {
    auto it = std::find_if(m_kept.begin(), m_kept.end(), [&](const auto& o) { return o.get() == object; });
    if (it == m_kept.end()) return false;
    // Taken out first, so the object dies at return, after the list is consistent again.
    std::unique_ptr<EngineObject> doomed = std::move(*it);
    m_kept.erase(it);
    return true;
}

size_t RenderObjects::UnloadUnused() {
    // The object's own reference is the only one left.
    auto unused = [](const std::unique_ptr<EngineObject>& o) { return o->Token().use_count() == 1; };
    size_t before = m_kept.size();
    m_kept.erase(std::remove_if(m_kept.begin(), m_kept.end(), unused), m_kept.end());
    return before - m_kept.size();
}

void RenderObjects::DestroyAll() {
    // Moved aside so that destructors calling the store find it empty.
    auto kept = std::move(m_kept);
    m_kept.clear();
    kept.clear();
}

}  // namespace lumo::engine
