// The binding layer's own base scripts (engine/lua/base), built into the binary
// so `lumo pack` can put them into the base Lua bundles of every package.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace lumo::engine {

// (script path such as "Math/Vector3.lua", text), by path.
const std::vector<std::pair<std::string, std::string>>& BaseScripts();

}  // namespace lumo::engine
