-- Loose files, a sheet frame on a DynamicAsset, pool copies and sound: what the
-- resource manager, the pool and the audio manager give a game.
local DemoResources = {}

local Res = LumoResManager

local function colour(c)
  return string.format("(%d, %d, %d)", math.floor(c.r * 255 + 0.5), math.floor(c.g * 255 + 0.5), math.floor(c.b * 255 + 0.5))
end

local function loadFiles()
  -- A picture and a text from the package's raw files; a copy of the same name in
  -- the writable data directory wins.
  local logo = Res.Asset.New("mainappraw/logo.png", Res.AssetType.Texture2D, Res.AssetPath.StreamingAssets, false)
  logo.textureReadonly = false  -- this demo reads a pixel
  local about = Res.Asset.New("mainappraw/about.txt", Res.AssetType.Text)
  Res.Instance:LoadGroup({ logo, about }, function(records)
    local tex = logo.texture
    if tex then
      print(string.format("DemoResources: picture %s %dx%d, bottom-left pixel %s", tex.name, tex.width, tex.height,
        colour(tex:GetPixel(0, 0))))
    else
      print("DemoResources: the picture did not load")
    end
    print("DemoResources: text says " .. (about.text or ""):gsub("%s+$", ""))
  end, function(_, progress)
    print(string.format("DemoResources: files %d%%", math.floor(progress * 100 + 0.5)))
  end)
end

local function showFrame()
  -- One frame of an XML sheet, shown by a DynamicAsset on a UI image.
  local holder = SceneObject.New("SheetIcon")
  local image = holder:AddComponent("Image")
  local icon = holder:AddComponent("DynamicAsset")
  icon.frameName = "ui_star"
  icon.onInited:Add(function()
    local s = image.sprite
    print(string.format("DemoResources: DynamicAsset shows %s at (%d, %d) size %dx%d", s.name, s.rect.x, s.rect.y,
      s.rect.width, s.rect.height))
  end)
  icon.url = "mainappraw/icons.xml"
end

local function poolCopies()
  local pool = SceneObject.New("[Pool]"):AddComponent("PoolManager")
  local coin = SceneObject.New("Coin")
  local first = pool:Get(coin.transform)
  local second = pool:Get(coin.transform)
  pool:BackToPool("Coin", first)
  print(string.format("DemoResources: pool copies %s and %s, %d free", first.sceneObject.name,
    second.sceneObject.name, pool:FreeCount("Coin")))
end

local function playSound()
  local audio = Lumo_AudioManager.Instance
  local id = audio:PlayMusic("sound/theme", 0.8, true, false, false)
  audio:PlaySoundEffect("sound/pop", 1, 0.5, false)
  print("DemoResources: music track " .. tostring(id) .. ", an effect in 0.5 s")
end

function DemoResources.Run()
  loadFiles()
  showFrame()
  poolCopies()
  playSound()
end

return DemoResources
