// The app's own scenes: packed from SRC/scenes/ into PACKAGE/scenes/, and
// registered with the world by `lumo run` in their build order.
//
//   SRC/scenes/scenes.json          {"scenes": ["LaunchPage", "LoadingPage"]}: names in build order
//   SRC/scenes/<Name>.scene.json    {"objects": [template node, ...]}: the scene's root objects
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace lumo::engine {
class World;
}

namespace lumo::app {

// Checks the scenes of `src` and adds them to `files` (package-relative path ->
// bytes). Nothing when SRC has no scenes folder; problems go to `errors`.
void PackScenes(const std::filesystem::path& src, std::map<std::string, std::string>& files,
                std::vector<std::string>& errors);

// Registers the package's scenes in build order; each load builds its objects
// from the loaded bundles. Returns how many; 0 with `error` set when the list
// is unreadable, 0 and no error when the package has none.
int RegisterPackageScenes(engine::World& world, const std::string& packageDir, std::string& error);

}  // namespace lumo::app
