-- The hub's own data: a run counter kept in data.db, a typed message, a table for
-- the settings, and an analytics event with string parameters.
local DemoStore = {}

function DemoStore.Run()
  local db = SQLite.Instance
  local runs = db:GetValue("mainapp", "runs", 0) + 1
  db:SetValue("mainapp", "runs", runs)
  print("DemoStore: run " .. runs .. " (kept in data.db)")

  Lumo_Messenger.AddListener("demo_store_saved", function()
    print("DemoStore: heard demo_store_saved")
  end)
  Lumo_Messenger.DispatchEvent("demo_store_saved")

  local rows = CSV.Decode("level,stars\r\n1,3\r\n2,\"2\"")
  print("DemoStore: " .. #rows .. " rows, level " .. rows[3][1] .. " has " .. rows[3][2] .. " stars")

  Util.SendEventMap("demo_store_run", { runs = tostring(runs), platform = Application.platform, ignored = runs })
end

return DemoStore
