-- The hub's home panel: a LuaComponent class placed by the home template.
local HomePanel = class("HomePanel")

function HomePanel:Awake(obj, refs)
  self.obj = obj
  self.title = refs.vessoms[1]
  self.badge = refs.sprites[1]
  print(string.format("HomePanel: awake on %s, title object %s, badge %dx%d", obj.name, self.title.name,
    self.badge.texture.width, self.badge.texture.height))
end

function HomePanel:Start()
  print("HomePanel: first frame at frame " .. Time.frameCount)
end

-- The app's moments: a phone's home button, or the preview window losing focus or minimised.
function HomePanel:OnApplicationFocus(focused)
  print("HomePanel: focus " .. tostring(focused))
end

function HomePanel:OnApplicationPause(paused)
  print("HomePanel: paused " .. tostring(paused))
end

function HomePanel:Greet(who)
  return "hello, " .. who
end

return HomePanel
