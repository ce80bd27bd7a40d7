/*
 * Runs a painter that builds what it needs. Init sizes and creates the canvas, makes the canvas
 * and pen materials through CreateMat, attaches a quad through BuildQuad and gives the canvas its
 * first content. ClickDraw and Drawing then turn screen points into canvas pixels with SpriteUV,
 * whose scale has to match MakeCanvasQuad, and draw with m_penMat. Setters store their value and,
 * once Init has made the object concerned, pass it on. Dispose undoes Init and lets it run again.
 * A small component at the end reuses the quad builder for a LumoPainter.
 */
#include "toolkit/paint/LumoRenderTexturePainter.h"

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/physics/Physics.h"
#include "engine/render/Graphics.h"
#include "engine/render/Renderer.h"
#include "toolkit/paint/LumoPainter.h"
#include "toolkit/paint/PaintStroke.h"

namespace lumo {

using engine::Graphics;
using engine::MeshFilter;
using engine::MeshRenderer;
using engine::Rect;

std::unique_ptr<Mesh> MakeCanvasQuad(int width, int height) {
    auto m = std::make_unique<Mesh>("canvas quad");
    const float x = width * 0.005f, y = height * 0.005f;
    m->vertices = {{x, y, 0}, {x, -y, 0}, {-x, -y, 0}, {-x, y, 0}};
    m->uv = {{1, 1}, {1, 0}, {0, 0}, {0, 1}};
    // Both triangles run clockwise with x to the right and y up, so face culling treats the two
    // halves alike.
    m->triangles = {0, 1, 2, 2, 3, 0};
    m->RecalculateBounds();
    m->RecalculateNormals();
    return m;
}

void LumoRenderTexturePainter::OnFirstFrame() {
    if (isAutoInit) Init();
}

void LumoRenderTexturePainter::OnDestroyed() {
    if (isAutoDestroy) Dispose();
}

// The painter keeps ownership in m_made, and the returned pointer holds until Dispose clears that
// list. Later calls may move the list's entries but not the materials they point to. m_cullMode is
// read here, so changing it afterwards affects just materials made later.
Material* LumoRenderTexturePainter::CreateMat(Shader* shader, Color c, int src, int dst, float alpha, float cutoff) {
    auto m = std::make_unique<Material>("paint", shader ? shader : Shader::Find(""));
    m->SetFloat("_BlendSrc", static_cast<float>(src));
    m->SetFloat("_BlendDst", static_cast<float>(dst));
    m->SetColor("_Color", c);
    m->SetFloat("_Cutoff", cutoff);
    m->SetFloat("_Alpha", alpha);
    m->SetFloat("_CullMode", static_cast<float>(m_cullMode));
    m_made.push_back(std::move(m));
    return m_made.back().get();
}

// Runs from Init and again after each accepted size change. It needs m_canvasMat, which the
// renderer is given here, and it reuses a filter or renderer already on the object instead of
// adding a second one.
void LumoRenderTexturePainter::BuildQuad() {
    m_quad = MakeCanvasQuad(m_canvasWidth, m_canvasHeight);
    auto* filter = Object()->GetComponent<MeshFilter>();
    if (!filter) filter = Object()->AddComponent<MeshFilter>();
    // The assignment to m_quad above freed any earlier mesh, so the filter has to be pointed at
    // the new one.
    filter->mesh = m_quad.get();
    auto* renderer = Object()->GetComponent<MeshRenderer>();
    if (!renderer) renderer = Object()->AddComponent<MeshRenderer>();
    renderer->material = m_canvasMat.get();
    renderer->sortingLayerName = m_SortingLayerName;
    renderer->sortingOrder = m_SortingOrder;
}

// Takes a material out of the list CreateMat keeps, so it lives in its slot.
static std::unique_ptr<Material> Take(std::vector<std::unique_ptr<Material>>& made, Material* m) {
    for (auto it = made.begin(); it != made.end(); ++it)
        if (it->get() == m) {
            // Ownership moves out before erase destroys the emptied entry; erase also invalidates
            // the iterator, so the loop must not go on.
            auto out = std::move(*it);
            made.erase(it);
            return out;
        }
    return nullptr;
}

void LumoRenderTexturePainter::Init() {
    if (m_inited) return;
    m_inited = true;
    // The source's size replaces whatever SetCanvasWidth and SetCanvasHeight stored before Init.
    // Without a source the stored size stands, 512 x 512 by default.
    if (useSourceTexSize && m_sourceTex) {
        m_canvasWidth = m_sourceTex->Width();
        m_canvasHeight = m_sourceTex->Height();
    }
    m_rt = std::make_unique<RenderTexture>(m_canvasWidth, m_canvasHeight, 0, engine::TextureFormat::ARGB32);
    m_rt->filterMode = engine::FilterMode::Trilinear;
    // The canvas material comes first, as BuildQuad hands it to the renderer. Line modes force an
    // opaque white canvas colour. Scribble gives its shader the source and the canvas under
    // separate names, while the other modes show the canvas as the main texture.
    if (IsLine()) {
        m_canvasColor = Color{1, 1, 1, 1};
        m_canvasMat = Take(m_made, CreateMat(m_paintShader, m_canvasColor, 1, 10, 1, 0));
        m_canvasMat->SetMainTexture(m_rt.get());
    } else if (paintType == PaintType::Scribble) {
        m_canvasMat = Take(m_made, CreateMat(m_scribbleShader, m_canvasColor, 5, 10, 1, 0.02f));
        m_canvasMat->SetTexture("_SourceTex", m_sourceTex.Get());
        m_canvasMat->SetTexture("_RenderTex", m_rt.get());
    } else {
        m_canvasMat = Take(m_made, CreateMat(m_paintShader, m_canvasColor, 5, 10, 1, 0.02f));
        m_canvasMat->SetMainTexture(m_rt.get());
    }
    BuildQuad();
    if (m_maskTex) m_canvasMat->SetTexture("_MaskTex", m_maskTex.Get());
    // Eraser mode is tested first and so wins over paintType. The canvas material has already been
    // made, so the alpha set on m_canvasColor in these branches does not reach it.
    if (m_isEraser) {
        m_penMat = Take(m_made, CreateMat(m_paintShader, m_penColor, 0, 10, 1, 0.01f));
        m_canvasColor.a = 1;
    } else if (IsLine()) {
        // Line pens take their _Alpha from the pen colour; the other pens made here use 1.
        m_penMat = Take(m_made, CreateMat(m_paintShader, m_penColor, 5, 10, m_penColor.a, 0));
    } else if (paintType == PaintType::None) {
        m_penMat = Take(m_made, CreateMat(m_paintShader, m_penColor, 5, 10, 1, 0.01f));
    } else if (paintType == PaintType::Scribble) {
        m_penMat = Take(m_made, CreateMat(m_paintShader, m_penColor, 5, 1, 1, 0.01f));
        m_canvasColor.a = 0;
    }
    if (!isShowSource) ResetCanvas();
    else if (m_sourceTex) Graphics::Blit(m_sourceTex.Get(), m_rt.get());
}

void LumoRenderTexturePainter::SetIsErase(bool erase) {
    if (erase == m_isEraser) return;
    m_isEraser = erase;
    // Before Init the flag alone is enough, since Init chooses the pen material from it.
    if (!m_inited || !m_penMat) return;
    Material* pen = m_penMat.get();
    pen->SetFloat("_Cutoff", 0);
    if (erase) {
        pen->SetFloat("_BlendSrc", 0);
        pen->SetFloat("_BlendDst", 10);
        if (IsLine()) pen->SetFloat("_FactorA", 0);
    } else {
        pen->SetFloat("_BlendSrc", 5);
        if (IsLine()) {
            // Line modes also switch _FactorA, 0 while erasing and 1 while painting; the other
            // modes leave it untouched.
            pen->SetFloat("_BlendDst", 10);
            pen->SetFloat("_FactorA", 1);
        } else {
            pen->SetFloat("_BlendDst", paintType == PaintType::None ? 5.0f : 1.0f);
        }
    }
}

void LumoRenderTexturePainter::SetSortingLayerName(std::string name) {
    m_SortingLayerName = std::move(name);
    // Before Init there may be no renderer; BuildQuad copies the stored name later.
    if (auto* r = Object()->GetComponent<MeshRenderer>()) r->sortingLayerName = m_SortingLayerName;
}

void LumoRenderTexturePainter::SetSortingOrder(int order) {
    m_SortingOrder = order;
    if (auto* r = Object()->GetComponent<MeshRenderer>()) r->sortingOrder = order;
}

// Values below 2 are dropped without a message. Before Init the width is just stored. Afterwards
// the canvas is resized, the quad rebuilt to match and the canvas reset, so what was painted is
// lost.
void LumoRenderTexturePainter::SetCanvasWidth(int w) {
    if (w < 2) return;
    m_canvasWidth = w;
    if (!m_rt) return;
    m_rt->SetWidth(w);
    // The quad follows the canvas, and the canvas starts again.
    BuildQuad();
    ResetCanvas();
}

void LumoRenderTexturePainter::SetCanvasHeight(int h) {
    if (h < 2) return;
    m_canvasHeight = h;
    if (!m_rt) return;
    m_rt->SetHeight(h);
    BuildQuad();
    ResetCanvas();
}

void LumoRenderTexturePainter::SetCanvasColor(Color c) {
    m_canvasColor = c;
    if (m_canvasMat) m_canvasMat->SetMainColor(c);
}

// Alpha goes to the material's _Alpha value, not into its main colour, which SetCanvasColor
// writes.
void LumoRenderTexturePainter::SetCanvasAlpha(float a) {
    m_canvasColor.a = a;
    if (m_canvasMat) m_canvasMat->SetFloat("_Alpha", a);
}

// A new source does not resize an existing canvas; its size is taken in Init.
void LumoRenderTexturePainter::SetSourceTexture(Texture* t) {
    m_sourceTex = t;
    if (m_canvasMat) m_canvasMat->SetTexture("_SourceTex", t);
}

void LumoRenderTexturePainter::SetMaskTexture(Texture* t) {
    m_maskTex = t;
    if (m_canvasMat) m_canvasMat->SetTexture("_MaskTex", t);
}

// Clears to the state strokes expect: an alpha 1 cover for the eraser, transparent black for line
// modes, otherwise the canvas colour at alpha 0. Whatever target was active before is not
// restored.
void LumoRenderTexturePainter::ResetCanvas() {
    if (!m_rt) return;
    Color c;
    if (m_isEraser) c = Color{m_canvasColor.r, m_canvasColor.g, m_canvasColor.b, 1};
    else if (IsLine()) c = Color{0, 0, 0, 0};
    else c = Color{m_canvasColor.r, m_canvasColor.g, m_canvasColor.b, 0};
    Graphics::SetActive(m_rt.get());
    Graphics::Clear(true, true, c);
    Graphics::SetActive(nullptr);
}

void LumoRenderTexturePainter::ClearCanvas() {
    if (!m_rt) return;
    Graphics::SetActive(m_rt.get());
    Graphics::Clear(true, true, Color{0, 0, 0, 0});
    Graphics::SetActive(nullptr);
}

namespace {
// The sprite mapping: 100 canvas pixels a local unit, centred.
glm::vec2 SpriteUV(const engine::Component& c, Camera* camera, glm::vec3 screenPos, int w, int h) {
    const glm::vec3 world = camera->ScreenToWorldPoint(screenPos);
    const glm::vec4 l = glm::inverse(c.GetTransform()->WorldMatrix()) * glm::vec4(world, 1.0f);
    // On a canvas 512 wide, a local x of 1.28 gives (128 + 256) / 512 = 0.75. The result is not
    // clamped: ClickDraw rejects points off the canvas, while Drawing accepts them so that strokes
    // can cross the edge.
    return glm::vec2((l.x * 100.0f + w * 0.5f) / w, (l.y * 100.0f + h * 0.5f) / h);
}
}  // namespace

void LumoRenderTexturePainter::ClickDraw(glm::vec3 screenPos, Camera* camera, Texture* pen, float penScale,
                                         Material* drawMat, RenderTexture* rt) {
    // Before Init there is no pen material to draw with.
    if (!m_inited || !m_penMat) return;
    // Null arguments fall back to the main camera, the brush stamp, the painter's pen and its
    // canvas.
    if (!camera) camera = Camera::Main();
    if (!pen) pen = penTex.Get();
    if (!drawMat) drawMat = m_penMat.get();
    if (!rt) rt = m_rt.get();
    if (!camera || !pen || !rt) return;
    const glm::vec2 uv = SpriteUV(*this, camera, screenPos, m_canvasWidth, m_canvasHeight);
    if (!(uv.x >= 0.0f && uv.x < 1.0f && uv.y >= 0.0f && uv.y < 1.0f)) return;
    const float w = static_cast<float>(m_canvasWidth), h = static_cast<float>(m_canvasHeight);
    const float pw = static_cast<float>(pen->Width()), ph = static_cast<float>(pen->Height());
    // The rectangle is centred on the touch, with y flipped to run down. On a 512 x 512 canvas, a
    // 64 x 64 pen at scale 0.5 and uv (0.75, 0.5) give x 368, y 240 and size 32 x 32. These are
    // canvas pixels even when the caller passes another rt.
    const Rect r{uv.x * w - pw * penScale * 0.5f, h - uv.y * h - ph * penScale * 0.5f, pw * penScale, ph * penScale};
    if (!r.Overlaps(Rect{0, 0, w, h})) return;
    m_penMat->SetMainColor(m_penColor);
    paint::InPixelProjection(rt, w, h, [&] { Graphics::DrawTexture(r, pen, drawMat); });
}

void LumoRenderTexturePainter::Drawing(glm::vec3 screenPos, Camera* camera, bool drawOutside) {
    if (!m_inited || !m_penMat || !m_rt) return;
    if (!camera) camera = Camera::Main();
    if (!camera) return;
    const glm::vec2 uv = SpriteUV(*this, camera, screenPos, m_canvasWidth, m_canvasHeight);
    const float w = static_cast<float>(m_canvasWidth), h = static_cast<float>(m_canvasHeight);
    const glm::vec3 cur(uv.x * w, h - uv.y * h, 0.0f);
    // A new stroke starts at its own first point, so it is not joined to the last one.
    if (!m_isDrawing) {
        m_prevMousePosition = cur;
        m_isDrawing = true;
    }
    if (paintType == PaintType::DrawColorfulLine)
        paint::StepColorCycle(m_penColor, paintColorful, m_colorfulIndex, m_colorfulTime,
                              static_cast<float>(GetWorld().GetTime().deltaTime), colorChangeRate);
    // Scribble and None strokes leave the pen material's colour as it was; ClickDraw sets it in
    // each mode.
    if (IsLine()) m_penMat->SetMainColor(m_penColor);
    const glm::vec3 prev = m_prevMousePosition;
    const Rect canvas{0, 0, w, h};
    Material* pen = m_penMat.get();
    Texture* penTexture = penTex.Get();
    paint::InPixelProjection(m_rt.get(), w, h, [&] {
        if (useVectorGraphic) {
            // The first point of a stroke has no length and draws nothing in vector mode.
            if (!(glm::distance(prev, cur) > 0.0f)) return;
            // With a pen texture 64 wide and brushScale 0.5 the radius is 16 pixels; without one,
            // brushScale itself is the radius in pixels.
            const float r = penTexture ? brushScale * static_cast<float>(penTexture->Width()) * 0.5f : brushScale;
            if (!drawOutside && !Rect{cur.x - r, cur.y - r, 2 * r, 2 * r}.Overlaps(canvas)) return;
            paint::DiscChain(prev, cur, r, r, 0.2f, m_penColor, pen);
            paint::ConnectQuad(prev, cur, r, m_penColor, pen);
        } else if (penTexture) {
            const float bw = brushScale * static_cast<float>(penTexture->Width());
            const float bh = brushScale * static_cast<float>(penTexture->Height());
            paint::StampSegment(prev, cur, penTexture, bw, bh, std::min(bw, bh) * drawLerpDamp, pen, !drawOutside, canvas);
        }
    });
    // Updated even when nothing was drawn, so the next segment starts from the latest point.
    m_prevMousePosition = cur;
}

void LumoRenderTexturePainter::ShowScribbleComplete() {
    if (paintType != PaintType::Scribble && paintType != PaintType::None) return;
    if (!m_rt) return;
    if (m_isEraser) {
        Graphics::SetActive(m_rt.get());
        // Wipes the alpha 1 cover that ResetCanvas lays down for the eraser. Without the eraser,
        // the source is copied over the canvas instead.
        Graphics::Clear(true, true, Color{m_canvasColor.r, m_canvasColor.g, m_canvasColor.b, 0});
        return;
    }
    if (m_sourceTex) Graphics::Blit(m_sourceTex.Get(), m_rt.get());
}

// Can be called twice, as each step copes with what is already gone. Clearing m_inited lets Init
// build everything again from the settings, which are kept. Pointers earlier returned by
// CreateMat, PenMat, CanvasMat, QuadMesh and GetRenderTexture are no longer valid afterwards.
void LumoRenderTexturePainter::Dispose() {
    m_inited = false;
    if (m_rt) {
        ResetCanvas();
        // The canvas must not be the active target when it is released.
        if (Graphics::Active() == m_rt.get()) Graphics::SetActive(nullptr);
        m_rt->Release();
        m_rt.reset();
    }
    // The filter and renderer are given up before the mesh and materials they refer to are freed.
    // This takes the ones on the object even if they were there before Init.
    if (auto* f = Object()->GetComponent<MeshFilter>()) GetWorld().Destroy(f);
    if (auto* r = Object()->GetComponent<MeshRenderer>()) GetWorld().Destroy(r);
    m_penMat.reset();
    m_canvasMat.reset();
    m_made.clear();
    m_quad.reset();
    m_isDrawing = false;
}

void LumoResizePainterQuad::OnFirstFrame() {
    auto* painter = Object()->GetComponent<LumoPainter>();
    auto* filter = Object()->GetComponent<MeshFilter>();
    // Needs both a LumoPainter and a MeshFilter on the same object; otherwise nothing is built.
    if (!painter || !filter) return;
    // A mesh assigned beforehand is used as it is. Otherwise one is built from the painter's size,
    // 2.56 x 2.56 units for 256 x 256 pixels, and m_own keeps it alive while _mesh refers to it.
    if (!_mesh) {
        m_own = MakeCanvasQuad(painter->RenderTexWidth(), painter->RenderTexHeight());
        _mesh = m_own.get();
    }
    filter->mesh = _mesh.Get();
    // The collider gets the same mesh as the filter, so the texture coordinate of a ray hit
    // matches the picture shown.
    if (auto* collider = Object()->GetComponent<engine::MeshCollider>()) collider->sharedMesh = _mesh.Get();
}

}  // namespace lumo
