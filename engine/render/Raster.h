// The rasteriser: triangles in clip space onto an RGBA8 target with rows from the
// bottom up. Rules: pixel centres at (x + 0.5, y + 0.5); a centre on an edge is
// covered by the top or left edge only; attributes interpolated with perspective;
// the built-in program per covered pixel; each triangle blended on its own, in
// order, and rounded to 8 bits as it is written. It never allocates per pixel.
#pragma once

#include <cstdint>

#include <glm/glm.hpp>

#include "engine/render/Texture.h"

namespace lumo::engine {

class Material;

struct RasterVertex {
    glm::vec4 clip{0.0f, 0.0f, 0.0f, 1.0f};
    glm::vec2 uv{0.0f};
    glm::vec4 color{1.0f};
    glm::vec3 normal{0.0f, 0.0f, -1.0f};  // world space; read only when a bump map shades
};

// The built-in program with a material's properties read once for a draw.
struct Program {
    TexelView base;        // "_MainTex" / "_BaseMap" or, in source mode, "_SourceTex"
    TexelView renderAlpha; // "_RenderTex" in source mode
    TexelView mask;        // "_MaskTex"
    TexelView bump;        // "_BumpMap"
    bool hasBase = false, sourceMode = false, hasMask = false, hasBump = false;
    bool vertexColor = false;  // the primitive's own colour replaces "_Color"
    glm::vec4 color{1.0f};
    float factorA = 1.0f, alpha = 1.0f, cutoff = 0.0f;
    int blendSrc = 5, blendDst = 10;
    int cullMode = 2;

    // `mainOverride` (non-null) is sampled as "_MainTex" for this draw only.
    static Program From(const Material* material, const Texture* mainOverride, bool vertexColor);
    // A plain copy of `source`: One, Zero, white.
    static Program Copy(const Texture* source);
};

struct RasterTarget {
    uint8_t* color = nullptr;  // RGBA bytes, bottom row first
    float* depth = nullptr;    // null: no depth buffer
    int width = 0;
    int height = 0;
};

struct RasterState {
    bool depthTest = false;
    bool depthWrite = false;
    bool cull = false;  // apply the program's cull mode (meshes through a camera)
};

void DrawTriangle(const RasterTarget& target, const Program& program, const RasterState& state,
                  const RasterVertex& a, const RasterVertex& b, const RasterVertex& c);
// Two triangles (a, b, c) and (a, c, d); an axis-aligned rectangle takes a faster
// path that covers and shades exactly the same pixels.
void DrawQuad(const RasterTarget& target, const Program& program, const RasterState& state, const RasterVertex& a,
              const RasterVertex& b, const RasterVertex& c, const RasterVertex& d);
// `count` quads of four corners each, drawn as DrawQuad draws them one after the
// other: the same bytes. Axis-aligned rectangles share row bands over the render
// threads (each pixel still sees them in order), so a stroke of many small stamps
// is drawn by several threads at once.
void DrawQuads(const RasterTarget& target, const Program& program, const RasterState& state, const RasterVertex* corners,
               size_t count);
// Forces the general path for quads (tests compare both).
void SetRectPathEnabled(bool enabled);

}  // namespace lumo::engine
