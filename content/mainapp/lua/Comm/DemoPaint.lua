-- Painting on the hub's screen: scripted strokes with a sprite painter (left,
-- a colour cycle), a mesh painter (right) and the erase reveal (bottom).
local DemoPaint = {}

local function disc(size, hard)
  local t = Texture2D.New(size, size)
  local r = size / 2
  for y = 0, size - 1 do
    for x = 0, size - 1 do
      local d = math.sqrt((x + 0.5 - r) ^ 2 + (y + 0.5 - r) ^ 2) / r
      local a = d < 1 and (hard and 1 or math.min(1, (1 - d) * 3)) or 0
      t:SetPixel(x, y, Color.New(1, 1, 1, a))
    end
  end
  t:Apply()
  return t
end

-- A quad of w x h units facing the camera, texture coordinates 0..1.
local function quad(w, h)
  local m = Mesh.New()
  local x, y = w / 2, h / 2
  m.vertices = { Vector3.New(x, y, 0), Vector3.New(x, -y, 0), Vector3.New(-x, -y, 0), Vector3.New(-x, y, 0) }
  m.uv = { Vector2.New(1, 1), Vector2.New(1, 0), Vector2.New(0, 0), Vector2.New(0, 1) }
  m.triangles = { 0, 1, 2, 2, 3, 0 }
  m:RecalculateBounds()
  m:RecalculateNormals()
  return m
end

local function object(name, x, y)
  local o = SceneObject.New(name)
  o.transform.position = Vector3.New(x, y, 0)
  return o
end

function DemoPaint.Run()
  local camObject = SceneObject.New("Main Camera")
  camObject.transform.position = Vector3.New(0, 0, -10)
  local cam = camObject:AddComponent("Camera")
  cam.orthographic = true
  cam.orthographicSize = 5
  cam.backgroundColor = Color.New(0.16, 0.18, 0.24, 1)

  local pen = disc(16, false)

  -- Sprite painter: lines whose colour cycles, drawn in its local units.
  local left = object("SpritePainter", -1.4, 2.2)
  left:AddComponent("MeshFilter")
  local shown = left:AddComponent("MeshRenderer")
  local painter = left:AddComponent("LumoPainter")
  painter.paintType = LumoPainter.PaintType.DrawColorfulLine
  painter.penMat = Material.New("Lumo/Paint")
  painter.penMat.mainTexture = pen
  painter.canvasMat = Material.New("Lumo/Canvas")
  painter.brushScale = 0.6
  painter.paintColorful = { Color.New(1, 0.2, 0.2, 1), Color.New(0.2, 1, 0.3, 1), Color.New(0.3, 0.5, 1, 1) }
  painter.colorChangeRate = 2
  painter:Init()
  shown.material = painter.canvasMat
  left:AddComponent("LumoResizePainterQuad")

  -- Mesh painter: strokes by ray cast onto a white board.
  local right = object("MeshPainter", 1.4, 2.2)
  right:AddComponent("MeshFilter").mesh = quad(2.4, 2.4)
  local board = right:AddComponent("MeshRenderer")
  right:AddComponent("MeshCollider")
  local paint3d = right:AddComponent("LumoPaint3D")
  paint3d.penTexture = pen
  paint3d.penMat = Material.New("Lumo/Paint")
  paint3d.canvasMat = Material.New("Lumo/Canvas")
  paint3d.clearColor = Color.New(1, 1, 1, 1)
  paint3d.layerMask = LayerMask.GetMask("Default")
  paint3d.PenColor = Color.New(0.9, 0.4, 0.1, 1)
  paint3d.brushScale = 0.8
  paint3d:Init()
  -- Once Init has made the receive texture, the board's material shows it as "_BaseMap".
  board.material = Material.New("Lumo/Model")
  paint3d.reciveMat = board.material

  -- Erase reveal: a ribbed normal map rubbed smooth.
  LayerMask.SetLayerName(8, "Select")
  local cloth = object("Cloth", 0, -1.8)
  cloth.layer = 8
  cloth:AddComponent("MeshFilter").mesh = quad(5, 3)
  cloth:AddComponent("MeshRenderer")
  cloth:AddComponent("MeshCollider")
  local ribs = Texture2D.New(128, 96)
  for y = 0, 95 do
    local n = math.sin(y * 0.6) * 0.6
    for x = 0, 127 do ribs:SetPixel(x, y, Color.New(0.5, 0.5 + n * 0.5, 0.5 + (1 - math.abs(n)) * 0.5, 1)) end
  end
  local erase = cloth:AddComponent("EraseColor")
  erase.normalmap = ribs
  erase.clothMat = Material.New("Lumo/Cloth")
  erase.clothMat.color = Color.New(0.85, 0.75, 0.55, 1)
  erase.penMat = Material.New("Lumo/Paint")
  erase.penMat.mainTexture = disc(8, true)
  erase.color = Color.New(0.5, 0.5, 1, 1)

  Task.Start(function()
    Task.NextFrame()  -- EraseColor makes its copies on its first frame
    for i = 0, 90 do
      local t = i / 90
      -- Sprite painter: a zigzag across its canvas (local units, 100 pixels each).
      painter:Drawing(Vector3.New(-1.1 + 2.2 * t, 0.8 * math.sin(t * 12), 0), nil, painter.renderTexture, false, true)
      -- Mesh painter: a spiral through the camera.
      local a, r = t * 9, 0.1 + t
      paint3d:Drawing(cam:WorldToScreenPoint(Vector3.New(1.4 + r * math.cos(a), 2.2 + r * math.sin(a), 0)), cam, nil, true, nil)
      -- Erase reveal: a wave along the cloth.
      erase:UpdateDrawAt(cam:WorldToScreenPoint(Vector3.New(-2.2 + 4.4 * t, -1.8 + 0.8 * math.sin(t * 7), 0)))
      Task.NextFrame()
    end
    painter:EndDraw()
    paint3d:EndDraw()
    erase:EndDraw()
    print(string.format("DemoPaint: strokes done, the cloth is %d%% smooth", math.floor(erase:Percent() * 100 + 0.5)))
  end)
end

return DemoPaint
