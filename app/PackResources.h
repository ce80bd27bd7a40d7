// The content's built-in resources: SRC/resources/ packed loose as
// package/resources/, where the engine finds each by its path without extension.
// Pictures, sounds and sprite sheets are checked first, so a file that would not
// load fails the pack with its name instead of failing a player's run.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace lumo::app {

inline constexpr const char* kResourcesFolder = "resources";

struct PackedResources {
    std::map<std::string, std::string> files;  // path below resources/ -> bytes
};

// Reads SRC/resources/ (nothing when it is missing). Each refused file adds a line to `errors`.
void PackResources(const std::filesystem::path& src, PackedResources& out, std::vector<std::string>& errors);

}  // namespace lumo::app
