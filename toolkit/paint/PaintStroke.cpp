/*
 * Turns stroke segments into draw calls and steps the pen's colour. The stamp, disc and quad
 * functions draw into whatever target and projection are current, which InPixelProjection can set
 * up around them. They keep nothing between calls; the colour cycle's index and time belong to the
 * caller.
 */
#include "toolkit/paint/PaintStroke.h"

#include <algorithm>
#include <cmath>

#include "engine/render/Graphics.h"

namespace lumo::paint {

using engine::Graphics;
using engine::Primitive;

// With a null target `draw` is not run. Afterwards the active target becomes null, not the earlier
// one, so a nested call would lose the outer target.
void InPixelProjection(RenderTexture* target, float w, float h, const std::function<void()>& draw) {
    if (!target) return;
    Graphics::PushMatrix();
    Graphics::LoadPixelMatrix(0.0f, w, h, 0.0f);
    Graphics::SetActive(target);
    draw();
    Graphics::SetActive(nullptr);
    Graphics::PopMatrix();
}

int StampSegment(glm::vec3 prev, glm::vec3 cur, Texture* pen, float bw, float bh, float spacing, Material* mat,
                 bool clip, Rect canvas) {
    const float d = glm::distance(glm::vec2(prev), glm::vec2(cur));
    // The negated comparisons refuse NaN as well, and an infinite length would keep the loop below
    // from ending.
    if (!(d > 0.0f) || !(spacing > 0.0f) || !std::isfinite(d)) return 0;
    // The segment's stamps in few draws: the render threads share them.
    std::vector<Rect> stamps;
    int drawn = 0;
    for (float t = 0.0f; t < d; t += spacing) {
        const glm::vec3 c = prev + (cur - prev) * (t / d);
        const Rect r{c.x - bw / 2.0f, c.y - bh / 2.0f, bw, bh};
        if (clip && !r.Overlaps(canvas)) continue;
        stamps.push_back(r);
        ++drawn;
        if (stamps.size() == 256) {
            Graphics::DrawTextures(stamps, pen, mat);
            stamps.clear();
        }
    }
    Graphics::DrawTextures(stamps, pen, mat);
    return drawn;
}

void DiscChain(glm::vec3 prev, glm::vec3 cur, float rx, float ry, float step, Color c, Material* mat) {
    if (!(step > 0.0f)) return;
    Graphics::SetPass(mat);
    Graphics::Begin(Primitive::TriangleStrip);
    Graphics::TexCoord(0.5f, 0.5f);
    Graphics::Color(c);
    // With step 1 the angle runs from -1 to 6, eight rounds or 48 vertices; starting one step
    // early makes the ring overlap where it closes.
    for (float a = -step; a < 6.28318f; a += step) {
        Graphics::Vertex(glm::vec3(prev.x, prev.y, 0.0f));
        Graphics::Vertex(glm::vec3(prev.x + rx * std::sin(a), prev.y + ry * std::cos(a), 0.0f));
        Graphics::Vertex(glm::vec3(prev.x + rx * std::sin(a + step), prev.y + ry * std::cos(a + step), 0.0f));
        Graphics::Vertex(glm::vec3(cur.x, cur.y, 0.0f));
        Graphics::Vertex(glm::vec3(cur.x + rx * std::sin(a), cur.y + ry * std::cos(a), 0.0f));
        Graphics::Vertex(glm::vec3(cur.x + rx * std::sin(a + step), cur.y + ry * std::cos(a + step), 0.0f));
    }
    Graphics::End();
}

void ConnectQuad(glm::vec3 prev, glm::vec3 cur, float r, Color c, Material* mat) {
    const glm::vec3 delta = cur - prev;
    if (!(glm::length(delta) > 0.0f)) return;
    const glm::vec3 n = glm::normalize(delta);
    Graphics::SetPass(mat);
    Graphics::Begin(Primitive::Quads);
    Graphics::TexCoord(0.5f, 0.5f);
    Graphics::Color(c);
    // For prev (0, 0), cur (10, 0) and r 2 the corners are (0, 2), (0, -2), (10, -2), (10, 2), in
    // order around the edge.
    Graphics::Vertex(glm::vec3(prev.x - r * n.y, prev.y + r * n.x, prev.z));
    Graphics::Vertex(glm::vec3(prev.x + r * n.y, prev.y - r * n.x, prev.z));
    Graphics::Vertex(glm::vec3(cur.x + r * n.y, cur.y - r * n.x, cur.z));
    Graphics::Vertex(glm::vec3(cur.x - r * n.y, cur.y + r * n.x, cur.z));
    Graphics::End();
}

Color Lerp(Color a, Color b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return Color{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

void StepColorCycle(Color& pen, const std::vector<Color>& list, int& index, float& time, float dt, float rate) {
    if (list.empty()) return;
    const int n = static_cast<int>(list.size());
    // A negative index wraps too: -1 in a list of three becomes 2.
    index = ((index % n) + n) % n;
    // The blend starts from the pen's present colour, so each step covers a share of what is left.
    pen = Lerp(pen, list[static_cast<size_t>(index)], dt * rate);
    time += dt * rate;
    if (time > 1.0f) {
        time = 0.0f;
        index = (index + 1) % n;
    }
}

}  // namespace lumo::paint
