// TextResources: the text resources built into the shell, by name (the
// localization tables "pluginmanager_en" and "pluginmanager_zh"). Main thread.
#pragma once

#include <optional>
#include <string>

namespace lumo {

class TextResources {
public:
    // The text of the resource, or null when there is none of that name.
    static std::optional<std::string> Load(const std::string& name);
    // Replaces or adds a resource; a null text removes it (tests, content).
    static void Set(const std::string& name, std::optional<std::string> text);
    // Back to the built-in set.
    static void Reset();
};

}  // namespace lumo
