// Scene: a loaded set of root objects. Scenes are registered with a builder and
// numbered by registration order (the build index).
#pragma once

#include <functional>
#include <string>

namespace lumo::engine {

class World;
struct Scene;

enum class LoadSceneMode { Single, Additive };

using SceneBuilder = std::function<void(World&, Scene&)>;

struct Scene {
    std::string name;
    int buildIndex = -1;
    int handle = 0;
    bool isLoaded = false;
};

}  // namespace lumo::engine
