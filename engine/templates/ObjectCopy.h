// CopyObject: a new scene object tree made like another: names, active flags,
// local transforms, and each component of a declared class with its declared
// fields copied (what templates and scripts can set). Components of undeclared
// classes are left out. The copy's moments run as for any new object.
#pragma once

namespace lumo::engine {

class SceneObject;
class Transform;
class World;

// Null when `original` is null. The copy is placed under `parent` (a root when null).
SceneObject* CopyObject(World& world, const SceneObject* original, Transform* parent);

}  // namespace lumo::engine
