// Fixtures of the painting tests: a world with an orthographic main camera, pens,
// quads and pixel reads.
#pragma once

#include <memory>

#include "engine/bundles/Material.h"
#include "engine/bundles/Texture2D.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/Graphics.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Renderer.h"
#include "tests/render/RenderTestSupport.h"

namespace lumo::test {

using namespace lumo::engine;
using engine::test::At;
using engine::test::Count;
using engine::test::Rgba;
using engine::test::Solid;

class PaintWorld {
public:
    PaintWorld() {
        world.GetDevice().screenWidth = 1000;
        world.GetDevice().screenHeight = 1000;
        SceneObject* o = world.CreateObject("Main Camera");
        o->GetTransform()->localPosition = glm::vec3(0, 0, -10);
        camera = o->AddComponent<Camera>();
        camera->orthographic = true;
        camera->orthographicSize = 5;  // 100 screen pixels a world unit, origin at (500, 500)
        Graphics::Reset();
    }
    ~PaintWorld() { Graphics::Reset(); }
    // The screen point over a world point (z 0).
    glm::vec3 Screen(float x, float y) const { return camera->WorldToScreenPoint(glm::vec3(x, y, 0)); }

    World world;
    Camera* camera = nullptr;
};

// A quad of w x h world units centred on its object, front face toward the camera.
inline std::unique_ptr<Mesh> Quad(float w, float h) {
    auto m = std::make_unique<Mesh>();
    const float x = w / 2, y = h / 2;
    m->vertices = {{x, y, 0}, {x, -y, 0}, {-x, -y, 0}, {-x, y, 0}};
    m->uv = {{1, 1}, {1, 0}, {0, 0}, {0, 1}};
    m->triangles = {0, 1, 2, 2, 3, 0};
    m->RecalculateBounds();
    m->RecalculateNormals();
    return m;
}

}  // namespace lumo::test
