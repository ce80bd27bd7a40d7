/*
 * Strokes accumulate in the paint layer m_rt, and each step of Drawing then composites that layer
 * into the receive texture. Init has to succeed before Drawing does anything: it finds the
 * collider, creates the render textures that were not supplied and pushes the mode's settings to
 * the pen and canvas materials. A stroke continues from the previous canvas point until the ray
 * misses the stroke collider or EndDraw is called. ClickDraw and DrawRT2OtherRT draw straight into
 * a target and leave the stroke state and the receive texture alone.
 */
#include "toolkit/paint/LumoPaint3D.h"

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/render/Graphics.h"
#include "engine/render/Shader.h"
#include "toolkit/paint/PaintStroke.h"

namespace lumo {

using engine::Graphics;
using engine::Log;
using engine::Rect;

namespace {
// The static local looks the id up once, on first use.
int HardnessId() {
    static const int id = engine::Shader::PropertyToID("_Hardness");
    return id;
}
int AlphaId() {
    static const int id = engine::Shader::PropertyToID("_Alpha");
    return id;
}
}  // namespace

std::unique_ptr<RenderTexture> LumoPaint3D::MakeRenderTexture() const {
    auto rt = std::make_unique<RenderTexture>(m_renderTexWidth, m_renderTexHeight, 0, engine::TextureFormat::ARGB32);
    rt->useMipMap = m_renderTexMipmap;
    return rt;
}

void LumoPaint3D::OnFirstFrame() {
    if (isAutoInit) Init();
}

void LumoPaint3D::OnDestroyed() {
    if (!isAutoDestroy) return;
    if (RenderTexture* r = m_reciveRT.Get()) r->Release();
    if (RenderTexture* r = m_rt.Get()) r->Release();
    if (RenderTexture* r = temp_1.Get()) r->Release();
}

void LumoPaint3D::SetSourceTex(Texture* t) {
    m_sourceTex = t;
    if (Material* m = canvasMat.Get()) m->SetTexture("_SourceTex", t);
}

void LumoPaint3D::SetRenderTexture(RenderTexture* rt) {
    m_rt = rt;
    if (Material* m = canvasMat.Get()) m->SetMainTexture(rt);
}

// Passing null binds the current receive texture at once; one assigned later needs another
// SetReciveMat call.
void LumoPaint3D::SetReciveMatProp(Material* m) {
    m_reciveMat = m;
    SetReciveMat(nullptr);
}

void LumoPaint3D::SetReciveMat(RenderTexture* rt) {
    if (Material* m = m_reciveMat.Get()) m->SetTexture("_BaseMap", rt ? rt : m_reciveRT.Get());
}

// Can be called again: the collider search and texture creation run once, while the material
// settings and canvas are redone every time. Without a collider m_inited stays false, so a later
// call tries again.
void LumoPaint3D::Init() {
    if (!m_inited) {
        if (!m_Collider) m_Collider = Object()->GetComponent<MeshCollider>();
        if (!m_Collider) {
            Log::Error("MeshCollider 不能为null!");
            return;
        }
        m_originCollider = m_Collider.Get();
        m_Collider->SetEnabled(true);
        m_inited = true;
        // Textures assigned before Init are kept, and only the empty slots get an owned one.
        if (!m_reciveRT) {
            m_ownRecive = MakeRenderTexture();
            m_reciveRT = m_ownRecive.get();
        }
        if (!m_rt) {
            m_ownRt = MakeRenderTexture();
            m_rt = m_ownRt.get();
        }
    }
    if (Material* m = canvasMat.Get()) m->SetMainTexture(m_rt.Get());
    // SetIsErase returns early when the mode is unchanged, so the flag is flipped twice, for
    // example false, true, false. This pushes the settings to the materials and ends in the mode
    // it started in.
    SetIsErase(!m_isEraser);
    SetIsErase(!m_isEraser);
    if (isShowSource) ShowTexture(m_sourceTex.Get());
    else ResetCanvas();
    // Undoes an earlier ChangeCollider, so every successful Init ends with the collider found the
    // first time.
    m_Collider = m_originCollider.Get();
}

void LumoPaint3D::SetIsErase(bool erase) {
    if (erase == m_isEraser) return;
    m_isEraser = erase;
    // Before Init only the flag is stored; Init pushes the settings later.
    if (!m_inited) return;
    Material* pen = penMat.Get();
    Material* canvas = canvasMat.Get();
    if (pen) pen->SetFloat("_Cutoff", 0);
    if (erase) {
        if (pen) pen->SetFloat(AlphaId(), 0.45f);
        if (canvas) {
            canvas->SetFloat("_BlendSrc", 0);
            canvas->SetFloat("_BlendDst", 10);
        }
        return;
    }
    if (pen) {
        pen->SetFloat("_BlendSrc", 5);
        pen->SetFloat("_BlendDst", 10);
        pen->SetFloat(AlphaId(), 1);
        pen->SetFloat(HardnessId(), 0);
        pen->SetColor("_Color", Color{1, 1, 1, 1});
        pen->SetMainTexture(penTexture.Get());
    }
    // The line modes lower the pen alpha from the 1 set above to 0.25 and leave the canvas blend
    // factors as they were.
    if (paintType == PaintType::DrawLine || paintType == PaintType::DrawColorfulLine) {
        if (pen) pen->SetFloat(AlphaId(), 0.25f);
    } else if (canvas) {
        canvas->SetFloat("_BlendSrc", 5);
        canvas->SetFloat("_BlendDst", 10);
    }
}

// Eraser mode clears to clearColor with alpha forced to 1 and does not touch the receive texture.
// Paint mode uses clearColor as it is and copies the result to the receive texture. A null
// argument means m_rt.
void LumoPaint3D::ResetCanvas(RenderTexture* rt) {
    RenderTexture* target = rt ? rt : m_rt.Get();
    if (!target) return;
    Graphics::SetActive(target);
    if (m_isEraser) {
        Graphics::Clear(true, true, Color{clearColor.r, clearColor.g, clearColor.b, 1});
    } else {
        Graphics::Clear(true, true, clearColor);
        if (RenderTexture* recive = m_reciveRT.Get()) Graphics::Blit(target, recive);
    }
    Graphics::SetActive(nullptr);
}

// Clears to full transparency whatever clearColor or the mode says, and the receive texture keeps
// its image until something is next composited into it.
void LumoPaint3D::ClearCanvas(RenderTexture* rt) {
    RenderTexture* target = rt ? rt : m_rt.Get();
    if (!target) return;
    Graphics::SetActive(target);
    Graphics::Clear(true, true, Color{0, 0, 0, 0});
    Graphics::SetActive(nullptr);
}

void LumoPaint3D::ShowTexture(Texture* texture) {
    if (!texture) texture = m_sourceTex.Get();
    SetReciveTexture(texture);
}

void LumoPaint3D::SetReciveTexture(Texture* texture) {
    if (texture && m_reciveRT) Graphics::Blit(texture, m_reciveRT.Get());
}

// Null arguments fall back to canvasMat and the main camera. Before Init, or without a paint
// layer, it returns without calling drawEnd.
void LumoPaint3D::Drawing(glm::vec3 screenPos, Camera* camera, Material* canvasMaterial, bool useScreen,
                          const std::function<void(glm::vec3)>& drawEnd) {
    if (!m_inited || !m_rt) return;
    if (!canvasMaterial) canvasMaterial = canvasMat.Get();
    if (!camera) camera = Camera::Main();
    std::optional<engine::RaycastHit> hit;
    if (camera) hit = engine::Physics::Raycast(camera->ScreenPointToRay(screenPos), 500.0f, layerMask);
    // Another collider in front counts as a miss. Ending the stroke here keeps a pointer that
    // returns elsewhere from drawing a line across the gap.
    if (!hit || !m_Collider || hit->collider.Get() != m_Collider.Get()) {
        m_isDrawing = false;
        if (drawEnd) drawEnd(glm::vec3(0.0f));
        return;
    }
    RenderTexture* rt = m_rt.Get();
    const float rw = static_cast<float>(rt->Width()), rh = static_cast<float>(rt->Height());
    const glm::vec2 uv = hit->textureCoord;
    // Texture coordinates count y from the bottom and the canvas from the top, hence the flip: on
    // a 256 by 256 layer, uv (0.25, 0.75) becomes (64, 64).
    const glm::vec3 cur(uv.x * rw, rh - uv.y * rh, 0.0f);
    const glm::vec3 reported = useScreen ? cur : hit->point;
    // A new stroke starts with both points equal, so the first step draws no brush mark but still
    // composites.
    if (!m_isDrawing) {
        m_prevMousePosition = cur;
        m_isDrawing = true;
    }
    Material* pen = penMat.Get();
    if (pen) pen->SetVector("_UV", glm::vec4(uv.x, uv.y, 0, 0));
    if (paintType == PaintType::DrawColorfulLine)
        paint::StepColorCycle(m_penColor, paintColorful, m_colorfulIndex, m_colorfulTime,
                              static_cast<float>(GetWorld().GetTime().deltaTime), colorChangeRate);
    if ((paintType == PaintType::DrawLine || paintType == PaintType::DrawColorfulLine) && pen) pen->SetMainColor(m_penColor);
    const glm::vec3 prev = m_prevMousePosition;
    Texture* penTex = penTexture.Get();
    paint::InPixelProjection(rt, rw, rh, [&] {
        if (prev == cur) return;
        if (useVectorGraphic) {
            // Half the scaled pen width: 64 pixels at brushScale 0.5 gives 16. Without a pen
            // texture brushScale itself is used.
            const float rx = penTex ? brushScale * static_cast<float>(penTex->Width()) * 0.5f : brushScale;
            if (isDrawCircle) paint::DiscChain(prev, cur, rx, rx * 0.5f, brushScale * 0.1f + 0.1f, m_penColor, pen);
            else paint::ConnectQuad(prev, cur, rx, m_penColor, pen);
        } else if (penTex) {
            const float bw = brushScale * static_cast<float>(penTex->Width());
            const float bh = brushScale * static_cast<float>(penTex->Height()) * 0.5f;
            paint::StampSegment(prev, cur, penTex, bw, bh, std::min(bw, bh), pen, false, Rect{});
        }
    });
    m_prevMousePosition = cur;
    if (RenderTexture* recive = m_reciveRT.Get()) {
        // DrawLine composites through the pen material. The other types use the canvas material,
        // followed by a second pass through temp_Mat when temp_1 is set.
        if (paintType == PaintType::DrawLine) {
            Graphics::Blit(rt, recive, pen);
        } else if (RenderTexture* temp = temp_1.Get()) {
            Graphics::Blit(rt, temp, canvasMaterial);
            Graphics::Blit(temp, recive, temp_Mat.Get());
        } else {
            Graphics::Blit(rt, recive, canvasMaterial);
        }
    }
    if (drawEnd) drawEnd(reported);
}

// Draws one stamp, without needing Init. The ray is not limited to layerMask or the stroke
// collider, so whatever it hits first supplies the texture coordinate.
void LumoPaint3D::ClickDraw(glm::vec3 screenPos, Camera* camera, Texture* pen, float penScale, Material* drawMat,
                            RenderTexture* rt) {
    if (!camera) camera = Camera::Main();
    if (!pen && penMat) pen = penMat->MainTexture();
    if (!drawMat) drawMat = penMat.Get();
    if (!rt) rt = m_rt.Get();
    if (!camera || !rt || !pen) return;
    auto hit = engine::Physics::Raycast(camera->ScreenPointToRay(screenPos));
    if (!hit) return;
    const float rw = static_cast<float>(rt->Width()), rh = static_cast<float>(rt->Height());
    const float pw = static_cast<float>(pen->Width()), ph = static_cast<float>(pen->Height());
    const glm::vec2 uv = hit->textureCoord;
    // Centres the stamp on the hit: at uv (0.5, 0.5) of a 256 by 256 target, a 64 by 64 pen at
    // penScale 0.5 gives a 32 by 32 rectangle at (112, 112).
    const Rect r{uv.x * rw - pw * penScale * 0.5f, rh - uv.y * rh - ph * penScale * 0.5f, pw * penScale, ph * penScale};
    paint::InPixelProjection(rt, rw, rh, [&] { Graphics::DrawTexture(r, pen, drawMat); });
}

void LumoPaint3D::EndDraw() {
    m_isDrawing = false;
    if (Material* pen = penMat.Get()) pen->SetFloat("_Mouse", 0);
}

// The pixel space takes its size from the source, and the rectangle covers all of it.
void LumoPaint3D::DrawRT2OtherRT(RenderTexture* rt, RenderTexture* otherRt, Material* drawMat) {
    if (!rt || !otherRt) return;
    if (!drawMat) drawMat = penMat.Get();
    const float w = static_cast<float>(rt->Width()), h = static_cast<float>(rt->Height());
    paint::InPixelProjection(otherRt, w, h, [&] { Graphics::DrawTexture(Rect{0, 0, w, h}, rt, drawMat); });
}

}  // namespace lumo
