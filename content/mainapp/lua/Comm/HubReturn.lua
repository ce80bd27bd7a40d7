-- The demo's trip to a sub-app and back: the first Main enters "balloons" and
-- returns through the loading page; the Main after the return stays in the hub.
local HubReturn = {}

-- The launch screen stays up this long into the run (a screenshot at 10 s shows its bar).
local TRIP_AT_SECONDS = 10.5

-- True when this Main runs after the return (the module manager outlives the scripts).
function HubReturn.Returned()
  return ModuleManager.Instance.currentModuleName == "balloons"
end

-- The loading page's canvas stays over the scene (its "Script" child hosts the scripts):
-- the hub hides its picture so the hub shows again.
local function hideLoadingCanvas()
  for _, name in ipairs({ "Panel", "Title" }) do
    local part = SceneObject.Find("Canvas/[MainAppLoading]/" .. name)
    if part then part:SetActive(false) end
  end
end

function HubReturn.Run()
  -- Only a phone's launch through the launch page makes the trip (`--entry script` has no scenes
  -- open; the desktop preview stays in the hub, where its mouse plays).
  if (SceneManager.activeSceneName ~= "LaunchPage" or not Application.isMobilePlatform) and not HubReturn.Returned() then
    return false
  end
  if HubReturn.Returned() then
    ModuleManager.Instance:EnterModule("home", false)
    hideLoadingCanvas()
    print("Main: back in the hub through the loading page")
    return false
  end
  ModuleManager.Instance:EnterModule("home", false)
  Task.Start(function()
    Task.WaitUntil(function() return Time.unscaledTime >= TRIP_AT_SECONDS end)
    ModuleManager.Instance:EnterModule("balloons", true)
    print("Main: entered balloons; returning to the hub")
    SceneManager.LoadScene("LoadingPage")
  end)
  return true
end

return HubReturn
