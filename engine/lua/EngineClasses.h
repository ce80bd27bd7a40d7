// The engine types scripts and templates see: SceneObject, Transform,
// Component, Time, Log, Screen and Application.
#pragma once

namespace lumo::engine {

// Declares them in the global class registry (once; later calls do nothing).
void DeclareEngineClasses();

}  // namespace lumo::engine
