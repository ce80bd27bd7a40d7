// The Lua reference made from the class declarations: every class scripts can
// name, its kind, members with their kinds, Lua-side types and descriptions.
// `lumo api` prints it; docs/lua-api.md is its Markdown form, checked by the
// suite against what the declarations give.
#pragma once

#include <string>
#include <vector>

#include "engine/lua/ClassInfo.h"

namespace lumo::engine {

std::string ApiText(const ClassRegistry& registry);
std::string ApiJson(const ClassRegistry& registry);
std::string ApiMarkdown(const ClassRegistry& registry);

// "Class" or "Class.member" for each exposed class or member without a description.
std::vector<std::string> MissingDescriptions(const ClassRegistry& registry);

}  // namespace lumo::engine
