-- The primary pointer as the hub sees it: a press and a release, in screen pixels
-- from the bottom-left (a finger on a phone, the mouse in the preview window).
local DemoTouch = {}

function DemoTouch.Run()
  UpdateBeat:Add(function()
    if Input.GetMouseButtonDown(0) then
      local p = Input.mousePosition
      print(string.format("DemoTouch: pressed at (%d, %d)", p.x, p.y))
    elseif Input.GetMouseButtonUp(0) then
      local p = Input.mousePosition
      print(string.format("DemoTouch: released at (%d, %d), %d finger(s)", p.x, p.y, Input.touchCount))
    end
  end)
end

return DemoTouch
