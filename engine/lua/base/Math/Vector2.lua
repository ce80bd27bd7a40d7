Vector2 = {}
Vector2.__index = Vector2
local sqrt = math.sqrt
function Vector2.New(x, y) return setmetatable({ x = x or 0, y = y or 0 }, Vector2) end
function Vector2.__add(a, b) return Vector2.New(a.x + b.x, a.y + b.y) end
function Vector2.__sub(a, b) return Vector2.New(a.x - b.x, a.y - b.y) end
function Vector2.__mul(a, b)
  if type(a) == "number" then return Vector2.New(a * b.x, a * b.y) end
  return Vector2.New(a.x * b, a.y * b)
end
function Vector2.__div(a, d) return Vector2.New(a.x / d, a.y / d) end
function Vector2.__unm(a) return Vector2.New(-a.x, -a.y) end
function Vector2.__eq(a, b) return a.x == b.x and a.y == b.y end
function Vector2.__tostring(a) return string.format("(%.2f, %.2f)", a.x, a.y) end
function Vector2:Magnitude() return sqrt(self.x * self.x + self.y * self.y) end
function Vector2:Normalize() local m = self:Magnitude() if m > 1e-5 then return self / m end return Vector2.New(0, 0) end
function Vector2.Dot(a, b) return a.x * b.x + a.y * b.y end
function Vector2.Distance(a, b) return (a - b):Magnitude() end
function Vector2.Lerp(a, b, t) return Vector2.New(Mathf.Lerp(a.x, b.x, t), Mathf.Lerp(a.y, b.y, t)) end
function Vector2:Clone() return Vector2.New(self.x, self.y) end
Vector2.zero = function() return Vector2.New(0, 0) end
Vector2.one = function() return Vector2.New(1, 1) end
