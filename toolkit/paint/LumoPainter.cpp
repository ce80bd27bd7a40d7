/*
 * Turns touch points into brush marks on a render texture. Init prepares the canvas and the
 * materials. After that each Drawing call maps its point through TouchToUV, scales the result to
 * canvas pixels and joins it to the point kept in m_prevMousePosition, until EndDraw or a ray miss
 * breaks the stroke. ClickDraw uses the same mapping but stamps one pen texture and starts no
 * stroke. paintType and the erase flag are shared state: SetIsErase picks the pen's blend values
 * from them, and ResetCanvas picks the clear colour that goes with those values.
 */
#include "toolkit/paint/LumoPainter.h"

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/render/Graphics.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "toolkit/paint/PaintStroke.h"

namespace lumo {

using engine::Graphics;
using engine::Log;
using engine::Rect;

std::unique_ptr<RenderTexture> LumoPainter::MakeRenderTexture() const {
    auto rt = std::make_unique<RenderTexture>(m_renderTexWidth, m_renderTexHeight, 0, engine::TextureFormat::ARGB32);
    rt->filterMode = engine::FilterMode::Bilinear;
    rt->useMipMap = m_renderTexMipmap;
    return rt;
}

void LumoPainter::OnFirstFrame() {
    if (isAutoInit) Init();
}

void LumoPainter::SetSourceTex(Texture* t) {
    m_sourceTex = t;
    if (Material* m2 = canvasMat2.Get()) m2->SetTexture("_SourceTex", t);
    else if (Material* m = canvasMat.Get()) m->SetTexture("_SourceTex", t);
}

// The handle does not own rt; a texture made by Init stays in m_ownRt. When this is called before
// Init, the filled slot keeps Init from making a canvas of its own.
void LumoPainter::SetRenderTexture(RenderTexture* rt) {
    m_rt = rt;
    if (Material* m = canvasMat.Get()) m->SetTexture("_RenderTex", rt);
}

void LumoPainter::SetRenderTexture2(RenderTexture* rt) {
    m_rt2 = rt;
    if (Material* m = canvasMat2.Get()) m->SetTexture("_RenderTex", rt);
}

void LumoPainter::Init() {
    if (m_inited) return;
    Material* pen = penMat.Get();
    Material* canvas = canvasMat.Get();
    // Returning before m_inited is set lets a later call try again once both materials are
    // assigned.
    if (!pen || !canvas) {
        Log::Error("Pen And CanvasMat is Null.");
        return;
    }
    // Must come before the SetIsErase calls below, which write nothing to the pen while m_inited
    // is false.
    m_inited = true;
    if (canvas->HasProperty("_Color")) m_canvasColor = canvas->GetColor("_Color");
    auto ensure = [this](Handle<RenderTexture>& slot, std::unique_ptr<RenderTexture>& own) {
        if (slot) return;
        own = MakeRenderTexture();
        slot = own.get();
    };
    if (paintType == PaintType::ScribbleOverlay) {
        Material* canvas2 = canvasMat2.Get();
        if (!canvas2) {
            Log::Error("canvasMat2 is Null.");
            return;
        }
        ensure(m_rt, m_ownRt);
        canvas->SetMainTexture(m_rt.Get());
        // Just a second canvas made here is cleared; one supplied through SetRenderTexture2 keeps
        // its content.
        if (!m_rt2) {
            ensure(m_rt2, m_ownRt2);
            ClearCanvas(m_rt2.Get());
        }
        canvas2->SetTexture("_SourceTex", m_sourceTex.Get());
        canvas2->SetTexture("_RenderTex", m_rt2.Get());
        pen->SetFloat("_BlendSrc", 5);
        pen->SetFloat("_BlendDst", 10);
        canvas2->SetFloat("_BlendSrc", 1);
        canvas2->SetFloat("_BlendDst", 0);
    } else {
        ensure(m_rt, m_ownRt);
        if (paintType == PaintType::Scribble) {
            canvas->SetTexture("_SourceTex", m_sourceTex.Get());
            canvas->SetTexture("_RenderTex", m_rt.Get());
        } else {
            canvas->SetMainTexture(m_rt.Get());
        }
        // SetIsErase returns early when the flag does not change, so the flag is flipped and
        // flipped back to force the pen's values out. With m_isEraser false, the first call writes
        // the erase values and the second overwrites them with the paint values; the flag ends as
        // it began.
        SetIsErase(!m_isEraser);
        SetIsErase(!m_isEraser);
    }
    if (m_isKGUI)
        if (auto* raw = Object()->GetComponent<engine::RawImage>()) raw->texture = m_rt.Get();
    if (isShowSource) ShowTexture(m_sourceTex.Get());
    else ResetCanvas();
}

void LumoPainter::SetIsErase(bool erase) {
    if (erase == m_isEraser) return;
    m_isEraser = erase;
    // Before Init just the flag is stored; Init writes the matching pen values later.
    if (!m_inited) return;
    Material* pen = penMat.Get();
    if (!pen) return;
    const bool line = paintType == PaintType::DrawLine || paintType == PaintType::DrawColorfulLine;
    pen->SetFloat("_Cutoff", 0);
    if (erase) {
        pen->SetFloat("_BlendSrc", 0);
        pen->SetFloat("_BlendDst", 10);
        if (line) pen->SetFloat("_FactorA", 0);
    } else {
        // Painting keeps _BlendSrc at 5 and varies _BlendDst by mode: 10 for the two line modes, 5
        // for None, 1 for the scribble modes.
        pen->SetFloat("_BlendSrc", 5);
        if (line) {
            pen->SetFloat("_BlendDst", 10);
            pen->SetFloat("_FactorA", 1);
        } else if (paintType == PaintType::None) {
            pen->SetFloat("_BlendDst", 5);
        } else {
            pen->SetFloat("_BlendDst", 1);
        }
    }
}

void LumoPainter::ShowTexture(Texture* texture) {
    if (!texture || !m_rt) return;
    Graphics::Blit(texture, m_rt.Get());
}

void LumoPainter::ClearCanvas(RenderTexture* rt) {
    RenderTexture* target = rt ? rt : m_rt.Get();
    if (!target) return;
    Graphics::SetActive(target);
    Graphics::Clear(true, true, Color{0, 0, 0, 0});
    // Leaves no active target rather than the previous one, so a caller that had its own target
    // set must set it again.
    Graphics::SetActive(nullptr);
}

// The start colour depends on what strokes will do. Eraser mode fills with the canvas colour at
// alpha 1, a cover to rub away; line modes start from transparent black; the others keep the
// canvas colour at alpha 0. The alpha stored in m_canvasColor is not used.
void LumoPainter::ResetCanvas(RenderTexture* rt) {
    RenderTexture* target = rt ? rt : m_rt.Get();
    if (!target) return;
    Color c;
    if (m_isEraser) c = Color{m_canvasColor.r, m_canvasColor.g, m_canvasColor.b, 1};
    else if (paintType == PaintType::DrawLine || paintType == PaintType::DrawColorfulLine) c = Color{0, 0, 0, 0};
    else c = Color{m_canvasColor.r, m_canvasColor.g, m_canvasColor.b, 0};
    Graphics::SetActive(target);
    Graphics::Clear(true, true, c);
    Graphics::SetActive(nullptr);
}

Texture* LumoPainter::PenTexture() const {
    const Material* pen = penMat.Get();
    return pen ? pen->MainTexture() : nullptr;
}

// With colliders listed, p is a screen point whatever posIsUV says. Without them, posIsUV only
// skips the screen-to-local step: p is then a local position that still goes through the mapping
// below, not a finished coordinate.
bool LumoPainter::TouchToUV(glm::vec3 p, Camera* camera, bool posIsUV, glm::vec2& uv) {
    if (!m_colliders.empty()) {
        if (!camera) return false;
        auto hit = engine::Physics::Raycast(camera->ScreenPointToRay(p));
        if (!hit) {
            m_isDrawing = false;
            return false;
        }
        bool listed = false;
        for (auto& c : m_colliders) listed = listed || (c && hit->collider.Get() == c.Get());
        // Hitting a collider outside the list rejects the point but leaves m_isDrawing as it is,
        // unlike a miss, so the next accepted point joins the old one.
        if (!listed) return false;
        uv = hit->textureCoord;
        return true;
    }
    glm::vec2 local(p.x, p.y);
    if (!posIsUV) {
        if (!camera) return false;
        const glm::vec3 world = camera->ScreenToWorldPoint(p);
        const glm::vec4 l = glm::inverse(GetTransform()->WorldMatrix()) * glm::vec4(world, 1.0f);
        local = glm::vec2(l.x, l.y);
    }
    const float w = static_cast<float>(m_renderTexWidth), h = static_cast<float>(m_renderTexHeight);
    // UI positions are already in pixels and measured from the pivot. With w 256, pivot 0.5 and
    // local.x 64, u is (64 + 128) / 256 = 0.75.
    if (m_isKGUI) {
        glm::vec2 pivot(0.5f);
        if (auto* rect = Object()->GetComponent<engine::RectTransform>()) pivot = rect->pivot;
        uv = glm::vec2((local.x + pivot.x * w) / w, (local.y + pivot.y * h) / h);
    } else {
        // A sprite has 100 pixels to a local unit and its origin in the centre: with w 256,
        // local.x 0.64 gives (64 + 128) / 256 = 0.75.
        uv = glm::vec2((local.x * 100.0f + w * 0.5f) / w, (local.y * 100.0f + h * 0.5f) / h);
    }
    return true;
}

void LumoPainter::ClickDraw(glm::vec3 p, Camera* camera, Texture* pen, float penScale, Material* drawMat,
                            RenderTexture* rt, bool posIsUV) {
    if (!camera) camera = Camera::Main();
    if (!pen) pen = PenTexture();
    if (!drawMat) drawMat = penMat.Get();
    if (!rt) rt = m_rt.Get();
    glm::vec2 uv;
    if (!TouchToUV(p, camera, posIsUV, uv)) return;
    // Written as a negated range test so that a NaN coordinate is rejected too; 1 itself counts as
    // outside.
    if (!(uv.x >= 0.0f && uv.x < 1.0f && uv.y >= 0.0f && uv.y < 1.0f)) return;
    if (!rt || !pen) return;
    if (Material* m = penMat.Get()) m->SetMainColor(m_penColor);
    const float rw = static_cast<float>(rt->Width()), rh = static_cast<float>(rt->Height());
    const float pw = static_cast<float>(pen->Width()), ph = static_cast<float>(pen->Height());
    // Centres the pen on the touch and flips v, because canvas pixels run downwards. On a 256 x
    // 256 target with a 32 x 32 pen at scale 1, uv (0.5, 0.25) gives x 112, y 176 and size 32 x
    // 32.
    const Rect r{uv.x * rw - pw * penScale * 0.5f, rh - uv.y * rh - ph * penScale * 0.5f, pw * penScale, ph * penScale};
    paint::InPixelProjection(rt, rw, rh, [&] { Graphics::DrawTexture(r, pen, drawMat); });
}

void LumoPainter::Drawing(glm::vec3 p, Camera* camera, RenderTexture* rt, bool drawOutside, bool posIsUV) {
    // Unlike ClickDraw, a null rt is not replaced by the canvas and a null camera is not replaced
    // by the main one.
    if (!m_inited || !rt) return;
    if (!camera && (!m_colliders.empty() || !posIsUV)) return;
    glm::vec2 uv;
    if (!TouchToUV(p, camera, posIsUV, uv)) return;
    const float w = static_cast<float>(m_renderTexWidth), h = static_cast<float>(m_renderTexHeight);
    const glm::vec3 cur(uv.x * w, h - uv.y * h, 0.0f);
    // The first point of a stroke is its own predecessor, so no line is drawn from where the last
    // stroke ended.
    if (!m_isDrawing) {
        m_prevMousePosition = cur;
        m_isDrawing = true;
    }
    const bool line = paintType == PaintType::DrawLine || paintType == PaintType::DrawColorfulLine;
    // The cycle moves on by the frame's deltaTime per Drawing call, so it stands still between
    // strokes, and EndDraw does not restart it.
    if (paintType == PaintType::DrawColorfulLine)
        paint::StepColorCycle(m_penColor, paintColorful, m_colorfulIndex, m_colorfulTime,
                              static_cast<float>(GetWorld().GetTime().deltaTime), colorChangeRate);
    Material* pen = penMat.Get();
    if (line && pen) pen->SetMainColor(m_penColor);
    const Rect canvas{0, 0, w, h};
    const glm::vec3 prev = m_prevMousePosition;
    paint::InPixelProjection(rt, w, h, [&] {
        Texture* penTex = PenTexture();
        if (useVectorGraphic) {
            // A zero-length step draws nothing in vector mode, so a lone tap leaves no mark. This
            // return leaves just the lambda; the previous point is still updated below.
            if (!(glm::distance(prev, cur) > 0.0f)) return;
            const float r = penTex ? brushScale * static_cast<float>(penTex->Width()) * 0.5f : brushScale;
            // The clip square is 2r wide around the point.
            if (!drawOutside && !Rect{cur.x - r, cur.y - r, 2 * r, 2 * r}.Overlaps(canvas)) return;
            paint::DiscChain(prev, cur, r, r, 0.2f, m_penColor, pen);
            paint::ConnectQuad(prev, cur, r, m_penColor, pen);
        } else if (penTex) {
            const float bw = brushScale * static_cast<float>(penTex->Width());
            const float bh = brushScale * static_cast<float>(penTex->Height());
            // The spacing follows the smaller brush side: a 32 x 32 pen at scale 1 and
            // drawLerpDamp 0.02 gives 0.64 pixels.
            paint::StampSegment(prev, cur, penTex, bw, bh, std::min(bw, bh) * drawLerpDamp, pen, !drawOutside, canvas);
        }
    });
    m_prevMousePosition = cur;
}

void LumoPainter::DrawRT2OtherRT(RenderTexture* rt, RenderTexture* otherRt, Material* drawMat) {
    if (!rt || !otherRt) return;
    if (!drawMat) drawMat = penMat.Get();
    const float w = static_cast<float>(rt->Width()), h = static_cast<float>(rt->Height());
    // The projection takes the size of rt, not of otherRt, so the rectangle fills it even when the
    // two textures differ in size.
    paint::InPixelProjection(otherRt, w, h, [&] { Graphics::DrawTexture(engine::Rect{0, 0, w, h}, rt, drawMat); });
}

void LumoPainter::ShowScribbleComplete() {
    if (paintType != PaintType::Scribble && paintType != PaintType::ScribbleOverlay && paintType != PaintType::None) return;
    if (m_isEraser) {
        if (!m_rt) return;
        Graphics::SetActive(m_rt.Get());
        // Alpha 0 is the counterpart of the alpha 1 cover that ResetCanvas lays down in eraser
        // mode, so the whole cover goes at once.
        Graphics::Clear(true, true, Color{m_canvasColor.r, m_canvasColor.g, m_canvasColor.b, 0});
        return;  // the target stays active
    }
    if (Texture* src = m_sourceTex.Get(); src && m_rt) {
        Graphics::SetActive(m_rt.Get());
        Graphics::Blit(src, m_rt.Get());
        Graphics::SetActive(nullptr);
    }
}

}  // namespace lumo
