-- Small table helpers the content uses often.
function table.keys(t) local r = {} for k in pairs(t) do r[#r + 1] = k end return r end
function table.count(t) local n = 0 for _ in pairs(t) do n = n + 1 end return n end
function table.contains(t, v) for _, x in pairs(t) do if x == v then return true end end return false end
function table.shallowcopy(t) local r = {} for k, v in pairs(t) do r[k] = v end return r end
