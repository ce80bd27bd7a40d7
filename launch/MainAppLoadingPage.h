// MainAppLoadingPage: the screen scripts open when the player returns from a
// sub-app. On its first frame it tears down what the sub-app left behind (the
// scripts' app-wide listeners, ads, bundles but the hub's common and music
// ones, uncached resources, the script runtime, sound effects, non-permanent
// messages), then lays the hub's loading canvas over the scene; when its block
// has faded, the canvas's "Script" child starts the hub's runtime again.
#pragma once

#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/EngineObject.h"

namespace lumo::engine {
class SceneObject;
}

namespace lumo {

class MainAppLoadingPage : public engine::Component {
public:
    static constexpr const char* kLoadingBundle = "mainapp/mainapp_loadingpage_assets.zorb3d";
    // Bundles that survive the return to the hub.
    static const std::vector<std::string>& KeptBundles();

    engine::Handle<engine::SceneObject> loading;

protected:
    void OnFirstFrame() override;

private:
    void TearDown();
    void PlaceCanvas(engine::SceneObject* canvas);
};

}  // namespace lumo
