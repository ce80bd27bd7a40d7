-- The balloons sub-app: pop the balloons before they float away.
local Balloons = {}

function Balloons.Title()
  return "Pop the balloons"
end

return Balloons
