// System language names, as the phone reports them to the app.
#pragma once

#include <string_view>
#include <vector>

namespace lumo::engine {

// Every name the engine knows, in the engine's order.
const std::vector<std::string_view>& SystemLanguageNames();
bool IsSystemLanguage(std::string_view name);
// "ChineseSimplified", "ChineseTraditional" or "Chinese".
inline bool IsChineseLanguage(std::string_view name) {
    return name == "ChineseSimplified" || name == "ChineseTraditional" || name == "Chinese";
}

}  // namespace lumo::engine
