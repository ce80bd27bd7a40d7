/*
 * Draws a frame: RenderScreen clears the screen, has the cameras draw into it or into their own
 * textures, then runs the overlay passes on top. For each camera the enabled renderers are
 * filtered by culling mask, sorted, and turned into clip-space vertices for the rasteriser.
 * Overlay passes sit in one process-wide table that outlives any single frame. CaptureScreen takes
 * the same path into a texture of its own, so a captured image includes the overlays.
 */
#include "engine/render/SceneRenderer.h"

#include <algorithm>
#include <map>

#include "engine/bundles/Texture2D.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/Graphics.h"
#include "engine/render/Layers.h"
#include "engine/render/Png.h"
#include "engine/render/Raster.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sampler.h"
#include "engine/render/Shader.h"

namespace lumo::engine {
namespace {

// Built on first use, so a pass can be added even while other static objects are still being set
// up. Nothing here locks the map, so adding, removing and rendering belong on one thread.
std::map<int, SceneRenderer::Pass>& Passes() {
    static std::map<int, SceneRenderer::Pass> passes;
    return passes;
}
int g_nextPass = 1;

// The range is tested before the shift, because shifting a 32-bit value by a negative amount or by
// 32 and more is undefined, and the layer is a public member that can be set without ObjSetLayer.
// Layer 5 is visible when the mask has bit 32 set.
bool Visible(const Camera& cam, const Renderer& r) {
    const int layer = r.Object()->layer;
    return layer >= 0 && layer < 32 && (static_cast<unsigned>(cam.cullingMask) & (1u << layer)) != 0;
}

// Maps clip space onto the camera's part of the target.
glm::mat4 ViewportMatrix(const Camera& cam) {
    // Scales and shifts x and y in clip space, where the whole target runs from -1 to 1. With x =
    // 0.5 and width = 0.5 the scale is 0.5 and the shift 2 * 0.5 + 0.5 - 1 = 0.5, so -1 lands on 0
    // and 1 on 1: the right half.
    const Rect& r = cam.rect;
    glm::mat4 m(1.0f);
    m[0][0] = r.width;
    m[1][1] = r.height;
    m[3][0] = 2.0f * r.x + r.width - 1.0f;
    m[3][1] = 2.0f * r.y + r.height - 1.0f;
    return m;
}

void DrawMesh(const RasterTarget& t, const glm::mat4& vp, const MeshRenderer& r) {
    auto* filter = r.Object()->GetComponent<MeshFilter>();
    const Mesh* mesh = filter ? filter->mesh.Get() : nullptr;
    if (!mesh) return;
    const glm::mat4 model = r.GetTransform()->WorldMatrix();
    const glm::mat4 mvp = vp * model;
    // Normals need the inverse transpose: under uneven scale the model matrix itself would tilt
    // them off the surface.
    const glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(model)));
    const bool colored = mesh->colors.size() == mesh->vertices.size();
    const Program p = Program::From(r.material.Get(), nullptr, colored);
    RasterState s;
    s.depthTest = s.depthWrite = t.depth != nullptr;
    s.cull = true;
    std::vector<RasterVertex> v(mesh->vertices.size());
    for (size_t i = 0; i < v.size(); ++i) {
        v[i].clip = mvp * glm::vec4(mesh->vertices[i], 1.0f);
        if (mesh->uv.size() == v.size()) v[i].uv = mesh->uv[i];
        if (colored) v[i].color = glm::vec4(mesh->colors[i].r, mesh->colors[i].g, mesh->colors[i].b, mesh->colors[i].a);
        if (mesh->normals.size() == v.size()) v[i].normal = normalMatrix * mesh->normals[i];
    }
    // Written as k + 2 < size because size() - 2 would wrap round for an empty list. Indices are
    // used only after ValidTriangle has accepted the triple.
    for (size_t k = 0; k + 2 < mesh->triangles.size(); k += 3)
        if (mesh->ValidTriangle(k)) DrawTriangle(t, p, s, v[mesh->triangles[k]], v[mesh->triangles[k + 1]], v[mesh->triangles[k + 2]]);
}

void DrawSprite(const RasterTarget& t, const glm::mat4& vp, const SpriteRenderer& r) {
    const Sprite* sprite = r.sprite.Get();
    Texture2D* tex = sprite ? sprite->Texture() : nullptr;
    if (!tex || sprite->PixelsPerUnit() <= 0.0f) return;
    const SpriteRect& rc = sprite->Rect();
    const float ppu = sprite->PixelsPerUnit();
    // Size in world units before the object's scale, with the pivot as a fraction of it placed at
    // the origin. A 100 x 50 rectangle at 100 pixels per unit with pivot (0.5, 0.5) gives w = 1, h
    // = 0.5, x0 = -0.5 and y0 = -0.25.
    const float w = rc.width / ppu, h = rc.height / ppu;
    const float x0 = -sprite->Pivot().x * w, y0 = -sprite->Pivot().y * h;
    // The sprite's rectangle counts from the texture's bottom-left, as its rows do.
    float u0 = static_cast<float>(rc.x) / tex->Width(), u1 = static_cast<float>(rc.x + rc.width) / tex->Width();
    float v0 = static_cast<float>(rc.y) / tex->Height(), v1 = static_cast<float>(rc.y + rc.height) / tex->Height();
    // Flipping swaps texture coordinates only, so the quad keeps its place and its corner order.
    if (r.flipX) std::swap(u0, u1);
    if (r.flipY) std::swap(v0, v1);
    const glm::mat4 mvp = vp * r.GetTransform()->WorldMatrix();
    // The material's own main texture wins (a painter's canvas shown on a sprite).
    const Material* mat = r.material.Get();
    const Texture* main = mat && mat->MainTexture() ? nullptr : tex;
    const Program p = Program::From(mat, main, true);
    RasterState s;
    s.depthTest = t.depth != nullptr;
    const glm::vec4 col(r.color.r, r.color.g, r.color.b, r.color.a);
    auto corner = [&](float x, float y, float u, float v) {
        RasterVertex rv;
        rv.clip = mvp * glm::vec4(x, y, 0.0f, 1.0f);
        rv.uv = glm::vec2(u, v);
        rv.color = col;
        return rv;
    };
    DrawQuad(t, p, s, corner(x0, y0, u0, v0), corner(x0 + w, y0, u1, v0), corner(x0 + w, y0 + h, u1, v1),
             corner(x0, y0 + h, u0, v1));
}

}  // namespace

void SceneRenderer::RenderCamera(Camera& cam, RenderTexture& target) {
    const RasterTarget t = Graphics::TargetOf(&target);
    const uint8_t bg[4] = {ToByte(cam.backgroundColor.r), ToByte(cam.backgroundColor.g), ToByte(cam.backgroundColor.b),
                           ToByte(cam.backgroundColor.a)};
    // Skybox is filled with the background colour like SolidColor. Depth keeps the colours already
    // there, so a camera can draw over what an earlier one left.
    if (cam.clearFlags == CameraClearFlags::SolidColor || cam.clearFlags == CameraClearFlags::Skybox)
        target.Clear(true, true, bg);
    else if (cam.clearFlags == CameraClearFlags::Depth)
        target.Clear(true, false, bg);
    const glm::mat4 vp = ViewportMatrix(cam) * cam.ViewProjection();
    const glm::mat4 view = cam.WorldToCameraMatrix();
    struct Item {
        Renderer* r;
        int layer;
        float distance;
    };
    std::vector<Item> items;
    for (Renderer* r : Renderer::All()) {
        if (!Visible(cam, *r)) continue;
        const float z = (view * glm::vec4(r->GetTransform()->Position(), 1.0f)).z;
        items.push_back({r, SortingLayers::IndexOf(r->sortingLayerName), z});
    }
    // Keys are compared in turn, and the enabled order settles full ties, so renderers with equal
    // keys keep the same order from frame to frame.
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        if (a.layer != b.layer) return a.layer < b.layer;
        if (a.r->sortingOrder != b.r->sortingOrder) return a.r->sortingOrder < b.r->sortingOrder;
        if (a.distance != b.distance) return a.distance > b.distance;
        return a.r->EnabledOrder() < b.r->EnabledOrder();
    });
    for (const Item& it : items) {
        if (auto* mr = dynamic_cast<MeshRenderer*>(it.r)) DrawMesh(t, vp, *mr);
        else if (auto* sr = dynamic_cast<SpriteRenderer*>(it.r)) DrawSprite(t, vp, *sr);
    }
}

void SceneRenderer::Render(World& world, RenderTexture& screen) {
    (void)world;
    // Cameras that share a target draw in the order of this list, later ones over earlier ones.
    for (Camera* cam : Camera::AllCameras()) {
        RenderTexture* target = cam->targetTexture.Get();
        RenderCamera(*cam, target ? *target : screen);
    }
}

// Ids start at 1 and are not reused after a removal. The map is walked by ascending id, so passes
// run in the order they were added.
int SceneRenderer::AddOverlayPass(Pass pass) {
    const int id = g_nextPass++;
    Passes().emplace(id, std::move(pass));
    return id;
}

// An unknown id is ignored. A pass must not remove itself while it runs, since RenderScreen is
// still iterating over its entry.
void SceneRenderer::RemoveOverlayPass(int id) { Passes().erase(id); }

void SceneRenderer::RenderScreen(World& world, RenderTexture& screen) {
    // Opaque black gives defined pixels wherever no camera clears or draws.
    const uint8_t black[4] = {0, 0, 0, 255};
    screen.Clear(true, true, black);
    Render(world, screen);
    for (auto& [id, pass] : Passes()) pass(world, screen);
}

bool SceneRenderer::CaptureScreen(World& world, const std::string& path, std::string* error) {
    // The size is held to at least 1 x 1, so a device that reports a zero size still gives a
    // texture. The frame is rendered anew, which also redraws cameras that have their own target
    // textures.
    RenderTexture screen(std::max(1, world.GetDevice().screenWidth), std::max(1, world.GetDevice().screenHeight), 24);
    RenderScreen(world, screen);
    return WritePng(screen, path, error);
}

}  // namespace lumo::engine
