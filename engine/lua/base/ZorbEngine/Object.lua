-- Shortcuts over the engine types.
function Destroy(obj) if not IsNull(obj) then SceneObject.Destroy(obj.sceneObject or obj) end end
function Find(path) return SceneObject.Find(path) end
