// Graphics: the drawing context of the main thread. One render texture is the
// active target (none: drawing does nothing); a projection and a model-view matrix
// place vertices, saved and restored by a stack; immediate-mode strips, triangles
// and quads, textures into pixel rectangles and blits go through a material's
// built-in program (Raster.h gives the rules). Nothing here is culled: only meshes
// seen through a camera are. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Color.h"
#include "engine/core/Rect.h"
#include "engine/core/EngineObject.h"
#include "engine/render/Raster.h"

namespace lumo::engine {

class Material;
class RenderTexture;
class Texture;
class Texture2D;

enum class Primitive { Triangles = 4, TriangleStrip = 5, Quads = 7 };

class Graphics {
public:
    // ---- target
    static RenderTexture* Active();
    static void SetActive(RenderTexture* target);
    // Clears the active target's colour and/or depth.
    static void Clear(bool clearDepth, bool clearColor, Color color, float depth = 1.0f);

    // ---- matrices
    static void PushMatrix();
    static void PopMatrix();
    // Projection: (left, bottom) and (right, top) map to the target's corners;
    // the model-view becomes the identity.
    static void LoadPixelMatrix(float left, float right, float bottom, float top);
    // The pixels of the active target, y up from the bottom.
    static void LoadPixelMatrix();
    static void LoadIdentity();
    static void LoadProjectionMatrix(const glm::mat4& projection);
    static void MultMatrix(const glm::mat4& modelView);
    static glm::mat4 Projection();
    static glm::mat4 ModelView();

    // ---- immediate mode
    // The material whose program the next primitives run (null: white, default blend).
    static void SetPass(Material* material);
    static void Begin(Primitive mode);
    static void TexCoord(float u, float v);
    // Gives the primitive a vertex colour, used in place of the material's "_Color".
    static void Color(engine::Color c);
    static void Vertex(glm::vec3 position);
    static void End();

    // ---- textures
    // `texture` into `rect` of the current projection: the rectangle's first y edge
    // shows the texture's top (v = 1), as canvas pixels with y down expect.
    // `texture` is "_MainTex" for this draw only; a null material blends by the
    // built-in defaults (source alpha, one minus source alpha).
    static void DrawTexture(const Rect& rect, Texture* texture, Material* material = nullptr);
    // DrawTexture into each of `rects` in turn (a stroke's stamps): the same
    // pixels, drawn by the render threads together.
    static void DrawTextures(const std::vector<Rect>& rects, Texture* texture, Material* material = nullptr);
    // `source` over the whole of `dest` (stretched). Without a material the pixels
    // are copied; with one, `source` is its "_MainTex" for this draw only and it
    // blends. The active target is left as it was.
    static void Blit(Texture* source, RenderTexture* dest, Material* material = nullptr);
    // Pixels of the active target (from its bottom-left) into `dest` at (dx, dy),
    // converted to the texture's format; parts outside either are skipped. False
    // without an active target.
    static bool ReadPixels(Texture2D& dest, int x, int y, int width, int height, int dx, int dy);

    // Drawing state for code that rasterises on its own (cameras).
    static RasterTarget TargetOf(RenderTexture* texture);

    // Forgets the target, the stack and the pass (tests start clean).
    static void Reset();
};

}  // namespace lumo::engine
