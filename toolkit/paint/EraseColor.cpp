/*
 * Painting works on clones of the normal map and the cloth material, so the assigned assets keep
 * their content. Each step casts a ray, turns the hit's texture coordinate into a pixel and stamps
 * the pen along the segment from prevPosition. A flag per pixel ensures that a pixel is written
 * and counted once at most. EndDraw has to come between strokes, or the next one is joined to the
 * last point.
 */
#include "toolkit/paint/EraseColor.h"

#include <cmath>

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/Layers.h"
#include "engine/render/Renderer.h"

namespace lumo {

void EraseColor::OnFirstFrame() {
    // An assigned pen wins. If the main texture is not a Texture2D the cast gives null, and
    // DrawLine then only moves prevPosition.
    if (!pen && penMat) pen = dynamic_cast<Texture2D*>(penMat->MainTexture());
    if (Texture2D* n = normalmap.Get()) m_clonePaint = n->Clone(n->Name() + " (paint)");
    if (Material* m = clothMat.Get()) m_cloneMat = m->Clone(m->Name() + " (paint)");
    if (m_cloneMat) {
        if (auto* r = Object()->GetComponent<engine::MeshRenderer>()) r->material = m_cloneMat.get();
        m_cloneMat->SetTexture("_BumpMap", m_clonePaint.get());
    }
    isdraw = false;
    m_flagWidth = m_clonePaint ? m_clonePaint->Width() : 0;
    m_flagHeight = m_clonePaint ? m_clonePaint->Height() : 0;
    m_pixflag.assign(static_cast<size_t>(m_flagWidth) * static_cast<size_t>(m_flagHeight), false);
    maxCount = m_flagWidth * m_flagHeight;
}

void EraseColor::UpdateDraw() {
    const engine::Input& input = Object()->GetWorld().GetInput();
    if (input.PointerPressed() || input.PointerHeld()) UpdateDrawAt(glm::vec3(input.PointerPosition(), 0.0f));
}

void EraseColor::UpdateDrawAt(glm::vec3 screenPos) {
    engine::Camera* cam = engine::Camera::Main();
    if (!cam || !m_clonePaint) return;
    const int layer = engine::Layers::NameToLayer("Select");
    // A missing layer gives a negative index, which must not be used as a shift count.
    const int mask = layer >= 0 ? (1 << layer) : 0;
    auto hit = engine::Physics::Raycast(cam->ScreenPointToRay(screenPos), 100.0f, mask);
    if (!hit) return;
    const glm::vec2 p(hit->textureCoord.x * m_clonePaint->Width(), hit->textureCoord.y * m_clonePaint->Height());
    // The first hit only stores the start point, so a tap without movement paints nothing.
    if (isdraw) {
        DrawLine(p, m_clonePaint.get());
    } else {
        isdraw = true;
        prevPosition = p;
    }
}

void EraseColor::Draw(glm::vec2 pPoint, Texture2D*) { prevPosition = pPoint; }

void EraseColor::DrawLine(glm::vec2 pPoint, Texture2D* target) {
    Texture2D* stamp = pen.Get();
    const float d = glm::distance(prevPosition, pPoint);
    if (d > 0.0f && target && stamp && stamp->Width() > 0) {
        const int pw = stamp->Width(), ph = stamp->Height();
        // Stamps are at most 0.3 of the scaled pen width apart. A pen 20 wide at scale 2 gives 12,
        // so a distance of 30 takes ceil(2.5) = 3 stamps, at 0, 10 and 20; the end point is left
        // to the next segment.
        const double divisor = static_cast<double>(brushScale) * pw * 0.3;
        if (divisor > 0.0 && std::isfinite(divisor)) {
            const double nd = std::ceil(static_cast<double>(d) / divisor);
            // The cap comes before the cast, since converting a double too large for int is
            // undefined.
            const int n = nd > 1e6 ? 1000000 : static_cast<int>(nd);
            for (int e = 0; e < n; ++e) {
                const glm::vec2 at = prevPosition + (pPoint - prevPosition) / static_cast<float>(n) * static_cast<float>(e);
                const int x0 = static_cast<int>(std::floor(at.x - brushScale * static_cast<float>(pw / 2)));
                const int y0 = static_cast<int>(std::floor(at.y - brushScale * static_cast<float>(ph / 2)));
                for (int i = 0; static_cast<float>(i) < brushScale * pw; ++i)
                    for (int j = 0; static_cast<float>(j) < brushScale * ph; ++j) {
                        const int x = x0 + i, y = y0 + j;
                        if (x < 0 || y < 0 || x >= m_flagWidth || y >= m_flagHeight) continue;
                        if (x >= target->Width() || y >= target->Height()) continue;
                        const size_t flag = static_cast<size_t>(y) * static_cast<size_t>(m_flagWidth) + static_cast<size_t>(x);
                        if (m_pixflag[flag]) continue;
                        // Maps the scaled offset back to a pen pixel: at scale 2, offsets 4 and 5
                        // both read pixel 2.
                        const Color px = stamp->GetPixel(static_cast<int>(std::floor(i / brushScale)),
                                                         static_cast<int>(std::floor(j / brushScale)));
                        if (!(px.a > 0.8f)) continue;
                        target->SetPixel(x, y, color);
                        m_pixflag[flag] = true;
                        ++count;
                    }
            }
            target->Apply();
        }
    }
    prevPosition = pPoint;
}

// Tints the cloned material only; the colour written into the pixels is the color field.
void EraseColor::SetColor(Color c) {
    if (m_cloneMat) m_cloneMat->SetMainColor(c);
}

}  // namespace lumo
