-- The hub's entry script: the shell calls Main once the script host is up.
local cjson = require "cjson"
local SubApps = require "Comm/SubApps"
local DemoResources = require "Comm/DemoResources"
local DemoPaint = require "Comm/DemoPaint"
local HubReturn = require "Comm/HubReturn"

local frames = 0

local function onHomeLoaded(bundle)
  print("Main: loaded " .. bundle.name .. " with its dependency " .. tostring(AssetBundleManager.Instance:GetAssetBundle("mainapp/comm.zorb3d") ~= nil))
  local greeting = AssetBundleManager.Instance:GetAssetBundle("mainapp/comm.zorb3d"):LoadAsset("greeting")
  print("Main: " .. greeting.text:gsub("%s+$", ""))
  local home = SceneObject.Instantiate(bundle:LoadAsset("home"))
  local panel = home:GetComponent("LuaComponent")
  print("Main: placed " .. home.name .. ", its panel says " .. panel.luaTable:Greet("player"))
  local report = cjson.encode({ scene = home.name, children = home.transform.childCount, platform = Application.platform })
  print("Main: report " .. report)
end

function Main()
  print("Main: the hub starts on " .. Application.platform .. ", screen " .. Screen.width .. "x" .. Screen.height)
  AssetBundleManager.Instance:LoadAsset("mainapp/mainapp_home.zorb3d", onHomeLoaded, function()
    Log.Error("Main: the home bundle did not load")
  end)
  UpdateBeat:Add(function()
    frames = frames + 1
    if frames == 30 then print("Main: 30 frames run") end
  end)
  -- The hub takes the screen: the launch page's terms notice no longer catches touches beneath it.
  local notice = SceneObject.Find("LaunchPage/Canvas")
  if notice then notice:SetActive(false) end
  -- Sub-app deliveries and the other demos run in the hub once it is back (their callbacks end with the
  -- scripts); the pointer and drag demos run in every Main.
  if not HubReturn.Run() then
    SubApps.Run()
    DemoResources.Run()
    require("Comm/DemoStore").Run()
    DemoPaint.Run()
  end
  require("Comm/DemoTouch").Run()
  require("Comm/DemoDrag").Run()
end
