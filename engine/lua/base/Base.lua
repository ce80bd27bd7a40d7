-- The binding layer's base scripts: value types, class helpers, JSON helpers.
require "Misc/Class"
require "Math/Mathf"
require "Math/Vector2"
require "Math/Vector3"
require "Math/Color"
require "System/Table"
require "System/Reflection/Type"
require "ZorbEngine/Object"
require "Cjson/Json"

-- print goes to the engine log like every other line.
print = function(...)
  local parts = {}
  for i = 1, select("#", ...) do parts[#parts + 1] = tostring((select(i, ...))) end
  Log.Info(table.concat(parts, "\t"))
end
