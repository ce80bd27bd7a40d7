-- class(name[, base]): a table with New(...) that calls self:ctor(...) when defined.
function class(name, base)
  local c = {}
  c.__index = c
  c.__name = name
  c.super = base
  if base then setmetatable(c, { __index = base }) end
  function c.New(...)
    local o = setmetatable({}, c)
    if o.ctor then o:ctor(...) end
    return o
  end
  return c
end
