/*
 * Holds the fixed list of system language names and answers whether a name is in it.
 */
#include "engine/core/Language.h"

#include <algorithm>

namespace lumo::engine {

const std::vector<std::string_view>& SystemLanguageNames() {
    // Built once, on the first call; the views point at string literals, so they stay valid for
    // the whole run.
    static const std::vector<std::string_view> names = {
        "Afrikaans", "Arabic", "Basque", "Belarusian", "Bulgarian", "Catalan", "Chinese", "Czech", "Danish",
        "Dutch", "English", "Estonian", "Faroese", "Finnish", "French", "German", "Greek", "Hebrew", "Hungarian",
        "Icelandic", "Indonesian", "Italian", "Japanese", "Korean", "Latvian", "Lithuanian", "Norwegian", "Polish",
        "Portuguese", "Romanian", "Russian", "SerboCroatian", "Slovak", "Slovenian", "Spanish", "Swedish", "Thai",
        "Turkish", "Ukrainian", "Vietnamese", "ChineseSimplified", "ChineseTraditional", "Hindi", "Unknown"};
    return names;
}

bool IsSystemLanguage(std::string_view name) {
    const auto& n = SystemLanguageNames();
    // A linear, case-sensitive search: "English" is found, "english" is not, and "Unknown" counts
    // as a language.
    return std::find(n.begin(), n.end(), name) != n.end();
}

}  // namespace lumo::engine
