-- Json.Encode / Json.Decode over cjson.safe: errors come back as nil, message.
local safe = require "cjson.safe"
Json = {}
function Json.Encode(v) return safe.encode(v) end
function Json.Decode(s) return safe.decode(s) end
