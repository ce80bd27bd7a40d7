Mathf = {}
Mathf.PI = math.pi
Mathf.Deg2Rad = math.pi / 180
Mathf.Rad2Deg = 180 / math.pi
Mathf.Epsilon = 1.401298e-45
function Mathf.Clamp(v, lo, hi) if v < lo then return lo elseif v > hi then return hi end return v end
function Mathf.Clamp01(v) return Mathf.Clamp(v, 0, 1) end
function Mathf.Lerp(a, b, t) return a + (b - a) * Mathf.Clamp01(t) end
function Mathf.Approximately(a, b) return math.abs(a - b) < math.max(1e-6 * math.max(math.abs(a), math.abs(b)), 1e-45 * 8) end
function Mathf.Sign(v) return v >= 0 and 1 or -1 end
function Mathf.Round(v) return math.floor(v + 0.5) end
