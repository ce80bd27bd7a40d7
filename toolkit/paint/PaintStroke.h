// The stroke pieces the painters share: pixel projections around a draw, spaced
// pen stamps, disc chains with their connecting quad, and the colour cycle.
// Coordinates are canvas pixels: origin top-left, y down.
#pragma once

#include <functional>
#include <vector>

#include <glm/glm.hpp>

#include "engine/bundles/Material.h"
#include "engine/core/Color.h"
#include "engine/core/Rect.h"
#include "engine/render/RenderTexture.h"

namespace lumo::paint {

using engine::Color;
using engine::Material;
using engine::Rect;
using engine::RenderTexture;
using engine::Texture;

// Push the projection, load the pixel projection (0, w, h, 0), make `target`
// active, run `draw`, release the target, pop the projection.
void InPixelProjection(RenderTexture* target, float w, float h, const std::function<void()>& draw);

// Stamps `pen` through `mat` along prev -> cur every `spacing` pixels (t = 0, s,
// 2s, ... while t < d, in single precision), each bw x bh centred on its point.
// Nothing when d or the spacing is not above 0. `clip`: skip stamps outside
// `canvas` (touching edges do not count). Returns the stamps drawn.
int StampSegment(glm::vec3 prev, glm::vec3 cur, Texture* pen, float bw, float bh, float spacing, Material* mat,
                 bool clip, Rect canvas);

// A chain of ellipses (radii rx, ry) stepping `step` radians from -step while
// a < 6.28318, as one triangle strip of six vertices a round around both points.
// Nothing when the step is not above 0. Texture coordinate (0.5, 0.5), vertex colour `c`.
void DiscChain(glm::vec3 prev, glm::vec3 cur, float rx, float ry, float step, Color c, Material* mat);
// The quad of half-width r joining the two points.
void ConnectQuad(glm::vec3 prev, glm::vec3 cur, float r, Color c, Material* mat);

// One step of the colour cycle: the pen moves toward list[index] by dt * rate;
// past one whole step the index advances (wrapping). The index is taken modulo
// the list; an empty list keeps the colour.
void StepColorCycle(Color& pen, const std::vector<Color>& list, int& index, float& time, float dt, float rate);

Color Lerp(Color a, Color b, float t);

}  // namespace lumo::paint
