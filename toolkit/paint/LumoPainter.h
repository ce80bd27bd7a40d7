// LumoPainter: paints brush strokes into its render texture at touch points and
// shows the canvas through scene-supplied materials, on a sprite, a UI raw image,
// or a mesh whose colliders are listed (touches then ray cast to a texture
// coordinate). Canvas pixels: origin top-left, y down, the render texture's size.
// It holds no game rules; scripts drive ClickDraw, Drawing and EndDraw.
#pragma once

#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "engine/bundles/Material.h"
#include "engine/core/Color.h"
#include "engine/core/Component.h"
#include "engine/core/Rect.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderTexture.h"

namespace lumo {

using engine::Camera;
using engine::Color;
using engine::Handle;
using engine::Material;
using engine::MeshCollider;
using engine::RenderTexture;
using engine::Texture;

class LumoPainter : public engine::Component {
public:
    enum class PaintType { Scribble = 0, ScribbleOverlay = 1, DrawLine = 2, DrawColorfulLine = 3, None = 100 };

    PaintType paintType = PaintType::Scribble;
    bool useVectorGraphic = true;
    bool m_renderTexMipmap = false;
    int m_renderTexWidth = 256;
    int m_renderTexHeight = 256;
    float brushScale = 1.0f;
    float drawLerpDamp = 0.02f;
    bool m_isKGUI = false;
    std::vector<Color> paintColorful;
    float colorChangeRate = 1.0f;
    bool isAutoInit = false;
    bool isAutoDestroy = true;
    bool isShowSource = false;
    Handle<Material> penMat;
    Handle<Material> canvasMat;
    Handle<Material> canvasMat2;
    std::vector<Handle<MeshCollider>> m_colliders;

    void Init();
    void ShowTexture(Texture* texture);
    void ClearCanvas(RenderTexture* rt);
    void ResetCanvas(RenderTexture* rt = nullptr);
    void ClickDraw(glm::vec3 screenPosOrUV, Camera* camera, Texture* pen, float penScale, Material* drawMat,
                   RenderTexture* rt, bool posIsUV);
    void Drawing(glm::vec3 screenPosOrUV, Camera* camera, RenderTexture* rt, bool drawOutside, bool posIsUV);
    void EndDraw() { m_isDrawing = false; }
    void DrawRT2OtherRT(RenderTexture* rt, RenderTexture* otherRt, Material* drawMat);
    void ShowScribbleComplete();

    Texture* SourceTex() const { return m_sourceTex.Get(); }
    void SetSourceTex(Texture* t);
    RenderTexture* GetRenderTexture() const { return m_rt.Get(); }
    void SetRenderTexture(RenderTexture* rt);
    RenderTexture* GetRenderTexture2() const { return m_rt2.Get(); }
    void SetRenderTexture2(RenderTexture* rt);
    Color PenColor() const { return m_penColor; }
    void SetPenColor(Color c) { m_penColor = c; }
    bool IsErase() const { return m_isEraser; }
    void SetIsErase(bool erase);
    bool IsInited() const { return m_inited; }
    int RenderTexWidth() const { return m_renderTexWidth; }
    int RenderTexHeight() const { return m_renderTexHeight; }
    bool IsDrawing() const { return m_isDrawing; }
    int ColorfulIndex() const { return m_colorfulIndex; }
    glm::vec3 PrevPoint() const { return m_prevMousePosition; }

protected:
    void OnFirstFrame() override;

private:
    std::unique_ptr<RenderTexture> MakeRenderTexture() const;
    // The UV of a touch, or nothing (a ray miss also ends the stroke).
    bool TouchToUV(glm::vec3 screenPosOrUV, Camera* camera, bool posIsUV, glm::vec2& uv);
    Texture* PenTexture() const;

    Handle<Texture> m_sourceTex;
    Color m_penColor{1, 1, 1, 1};
    bool m_isEraser = false;
    Handle<RenderTexture> m_rt;
    Handle<RenderTexture> m_rt2;
    std::unique_ptr<RenderTexture> m_ownRt, m_ownRt2;  // the ones Init made
    bool m_inited = false;
    int m_colorfulIndex = 1;
    float m_colorfulTime = 0.0f;
    glm::vec3 m_prevMousePosition{0.0f};
    bool m_isDrawing = false;
    Color m_canvasColor{1, 1, 1, 0};
};

}  // namespace lumo
