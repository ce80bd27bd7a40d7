-- The hub's sub-app flow: the first demo sub-app downloaded in the foreground,
-- all of them queued in the background (the queue skips the installed one), the
-- transfer in flight joined to hear its end, then the first one deleted again.
-- Each end is printed.
local SubApps = {}

local names = { "balloons", "puzzle" }

-- Runs `fn` the first time only: a failed transfer reports its failure twice.
local function Once(fn)
  local done = false
  return function(...)
    if done then return end
    done = true
    fn(...)
  end
end

function SubApps.Run()
  if not AppConst.UpdateMode then
    print("Main: sub-apps need a content server")
    return
  end
  local d = AppUpdateAndDownloader.Instance
  local version = AppConst.wrapVersion
  local first = names[1]

  local function finish()
    d.OnProgress = nil
    d.OnComplete = nil
    d.OnFail = nil
    d:DeleteApp(first)
    print("Main: deleted " .. first .. ", installed " .. tostring(d:IsAppIsInstalled(first)))
  end

  local function queue()
    local versions = {}
    for i = 1, #names do versions[i] = version end
    d:BGDDownloadSonApp(names, versions, 7, "", "")
    print("Main: queued " .. table.concat(names, ", ") .. " in the background")
    d.OnComplete = Once(function(name)
      print("Main: the background delivered " .. name .. ", installed " .. tostring(d:IsAppIsInstalled(name)))
      finish()
    end)
    d.OnFail = Once(function(name)
      print("Main: the background could not deliver " .. name)
      finish()
    end)
    -- The queue is on the last one now: asking for it joins its transfer.
    d:DownloadSonApp(names[#names], version)
  end

  d.OnProgress = nil
  d.OnComplete = Once(function(name)
    print("Main: downloaded " .. name .. ", installed " .. tostring(d:IsAppIsInstalled(name)))
    queue()
  end)
  d.OnFail = Once(function(name)
    print("Main: could not download " .. name)
    queue()
  end)
  print("Main: downloading " .. first)
  d:DownloadSonApp(first, version)
end

return SubApps
