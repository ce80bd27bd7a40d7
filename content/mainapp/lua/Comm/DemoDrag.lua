-- A drag-onto-target game at the bottom of the hub's screen: drag the orange
-- piece onto the green pad. The piece is a world object with a box collider
-- and a Drag3D; the pad a box collider on the "Target" layer that the drag's
-- hover search finds. Dropped on the pad it snaps there, else it slides back.
-- Replay a drag: lumo run --entry script --touches content/drag.jsonl
local DemoDrag = {}

local TARGET_LAYER = 9  -- layer 8 is the paint demo's "Select"

local function square(name, size, depth, color, x, y, z)
  local o = SceneObject.New(name)
  o.transform.position = Vector3.New(x, y, z)
  local m = Mesh.New()
  local h = size / 2
  m.vertices = { Vector3.New(h, h, 0), Vector3.New(h, -h, 0), Vector3.New(-h, -h, 0), Vector3.New(-h, h, 0) }
  m.colors = { color, color, color, color }
  m.triangles = { 0, 1, 2, 2, 3, 0 }
  m:RecalculateBounds()
  o:AddComponent("MeshFilter").mesh = m
  o:AddComponent("MeshRenderer")
  local box = o:AddComponent("BoxCollider")
  box.size = Vector3.New(size, size, depth)
  return o, m
end

local function paint(mesh, color)
  mesh.colors = { color, color, color, color }
end

function DemoDrag.Run()
  LayerMask.SetLayerName(TARGET_LAYER, "Target")
  local idle, lit = Color.New(0.25, 0.6, 0.3, 1), Color.New(0.45, 0.9, 0.5, 1)
  -- The pad's box is deep enough to reach the piece, which floats in front of it.
  local pad, padMesh = square("Target", 1.2, 2.4, idle, 1.6, -4, 0)
  pad.layer = TARGET_LAYER
  local piece = square("Piece", 0.8, 0.2, Color.New(0.95, 0.55, 0.15, 1), -1.6, -4, -1)

  local drag = piece:AddComponent("Drag3D")
  drag.dragRayCastMask = LayerMask.GetMask("Default")
  drag.dropRayCastMask = LayerMask.GetMask("Target")
  drag.sendHoverEvent = true
  drag.triggerRadius = 0.3
  drag.backEffect = Drag3D.DragBackEffect.TweenPosition
  drag.backDuring = 0.3

  drag.OnBeginDragAction:Add(function() print("DemoDrag: picked up the piece") end)
  drag.OnHoverColliderAction:Add(function(_, colliders) paint(padMesh, lit) end)
  drag.OnHoverColliderOutAction:Add(function() paint(padMesh, idle) end)
  drag.OnEndDragAction:Add(function(d)
    paint(padMesh, idle)
    local at = piece.transform.position
    local on = Physics.OverlapSphere(at, drag.triggerRadius, drag.dropRayCastMask)
    if #on > 0 then
      local target = on[1].sceneObject
      local p = target.transform.position
      piece.transform.position = Vector3.New(p.x, p.y, at.z)
      print("DemoDrag: dropped on " .. target.name)
    else
      print("DemoDrag: dropped off the target; the piece goes back")
      d:BackPosition()
    end
  end)
end

return DemoDrag
