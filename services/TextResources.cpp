/*
 * Serves texts by name from one table in memory, which starts as a copy of the built-in entries
 * and which Set and Reset change for all later Load calls.
 */
#include "services/TextResources.h"

#include <map>

namespace lumo {
namespace {

std::map<std::string, std::string> BuiltIn() {
    return {
        {"pluginmanager_en",
         "Ad_Unlock_NoNetwork=No internet connection. Please connect and try again.\n"
         "Ads_loading_problem=The video is not ready yet. Please try again later.\n"},
        {"pluginmanager_zh",
         "Ad_Unlock_NoNetwork=网络未连接，请连接网络后重试。\n"
         "Ads_loading_problem=视频还没有准备好，请稍后再试。\n"},
    };
}

std::map<std::string, std::string>& Table() {
    // Built on first use, so a call made during static initialisation still finds it filled.
    static std::map<std::string, std::string> table = BuiltIn();
    return table;
}

}  // namespace

std::optional<std::string> TextResources::Load(const std::string& name) {
    auto it = Table().find(name);
    if (it == Table().end()) return std::nullopt;
    return it->second;
}

void TextResources::Set(const std::string& name, std::optional<std::string> text) {
    if (text)
        Table()[name] = std::move(*text);
    else
        Table().erase(name);
}

// Replaces the whole map, so entries added through Set disappear and removed built-ins return.
void TextResources::Reset() { Table() = BuiltIn(); }

}  // namespace lumo
