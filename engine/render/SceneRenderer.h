// SceneRenderer: the world as the cameras see it, into a render texture the size
// of the screen (or a camera's own target). Cameras draw in increasing depth,
// each clearing as its flags say; within a camera, renderers on its culling mask
// draw by sorting layer, then order, then distance (farthest first). Meshes test
// and write depth and are culled by their material's "_CullMode"; sprites test
// depth without writing it and are never culled. Overlay passes (the UI) draw on
// top of the screen afterwards.
#pragma once

#include <functional>
#include <string>

namespace lumo::engine {

class Camera;
class RenderTexture;
class World;

class SceneRenderer {
public:
    using Pass = std::function<void(World& world, RenderTexture& screen)>;

    // Draws every camera; those without a target draw into `screen`.
    static void Render(World& world, RenderTexture& screen);
    static void RenderCamera(Camera& camera, RenderTexture& target);
    // Passes that draw over the world into the screen, in the order added.
    static int AddOverlayPass(Pass pass);
    static void RemoveOverlayPass(int id);
    // The screen as the player would see it into `screen`: black, every camera, the overlays.
    static void RenderScreen(World& world, RenderTexture& screen);
    // RenderScreen as a PNG of the world's screen size. False with a reason.
    static bool CaptureScreen(World& world, const std::string& path, std::string* error = nullptr);
};

}  // namespace lumo::engine
