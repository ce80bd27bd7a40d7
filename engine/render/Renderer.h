// Renderers: what the scene renderer draws for an object. A MeshRenderer draws
// the mesh of the MeshFilter beside it; a SpriteRenderer draws a sprite as a quad
// (pixelsPerUnit, pivot). Both sort by sorting layer, then order, then distance.
#pragma once

#include <string>
#include <vector>

#include "engine/bundles/Material.h"
#include "engine/bundles/Sprite.h"
#include "engine/core/Color.h"
#include "engine/core/Component.h"
#include "engine/render/Mesh.h"

namespace lumo::engine {

class Renderer : public Component {
public:
    Handle<Material> material;
    std::string sortingLayerName = "Default";
    int sortingOrder = 0;

    // Enabled renderers on active objects, in the order they were enabled.
    static std::vector<Renderer*> All();
    long long EnabledOrder() const { return m_enabledOrder; }

protected:
    void OnEnabled() override;
    void OnDisabled() override;

private:
    long long m_enabledOrder = 0;
};

class MeshFilter : public Component {
public:
    Handle<Mesh> mesh;
};

class MeshRenderer : public Renderer {};

class SpriteRenderer : public Renderer {
public:
    Handle<Sprite> sprite;
    Color color{1.0f, 1.0f, 1.0f, 1.0f};
    bool flipX = false;
    bool flipY = false;
};

}  // namespace lumo::engine
