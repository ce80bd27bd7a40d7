// What the drag toolkit's components share: local Euler angles in degrees, and
// raising an event so that a subscriber that throws is logged and the drag goes on.
#pragma once

#include <exception>
#include <string>
#include <utility>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/Log.h"
#include "engine/core/Transform.h"

namespace lumo::drag {

inline glm::vec3 Euler(const engine::Transform* t) { return glm::degrees(glm::eulerAngles(t->localRotation)); }
inline void SetEuler(engine::Transform* t, glm::vec3 e) { t->localRotation = glm::quat(glm::radians(e)); }

// Raises `event` for scripts and C++ alike; owner and name make the log line's "Drag3D.OnDragAction".
template <class E, class... A>
void Raise(const E& event, const char* owner, const char* name, A&&... args) {
    try {
        event.Raise(std::forward<A>(args)...);
    } catch (const std::exception& ex) {
        engine::Log::Exception(std::string(owner) + "." + name + ": " + ex.what());
    }
}

}  // namespace lumo::drag
