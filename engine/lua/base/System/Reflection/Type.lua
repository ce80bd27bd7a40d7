-- typename(v): the bound class name of an engine value, else Lua's type name.
function typename(v)
  local mt = getmetatable(v)
  if type(mt) == "table" and mt.__name then return mt.__name end
  return type(v)
end
