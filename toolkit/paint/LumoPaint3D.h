// LumoPaint3D: paints on a model. A touch is ray cast against the stroke
// collider; the hit's texture coordinate places the brush on the paint layer
// (canvas pixels of m_rt), and after every stroke step the layer is composited
// into the receive texture the model's material shows as "_BaseMap".
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "engine/bundles/Material.h"
#include "engine/core/Color.h"
#include "engine/core/Component.h"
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

// Call Init, or set isAutoInit, before Drawing, and EndDraw between strokes. The textures in use
// are reached through handles, which may point to textures supplied from outside or to the ones
// this component owns.
class LumoPaint3D : public engine::Component {
public:
    // Selects how the layer is composited and whether the pen material takes the pen colour;
    // DrawColorfulLine also steps that colour using paintColorful.
    enum class PaintType { Scribble = 0, DrawLine = 1, DrawColorfulLine = 2, None = 100 };

    PaintType paintType = PaintType::Scribble;
    // True draws discs or quads along the segment, chosen by isDrawCircle; false stamps
    // penTexture.
    bool useVectorGraphic = true;
    bool m_renderTexMipmap = false;
    // Read only when Init creates a texture, so later changes do not resize it.
    int m_renderTexWidth = 256;
    int m_renderTexHeight = 256;
    float brushScale = 1.0f;
    float drawLerpDamp = 0.02f;  // kept for scripts
    // Limits the ray of Drawing only.
    int layerMask = 0;
    Color clearColor{0, 0, 0, 0};
    std::vector<Color> paintColorful;
    float colorChangeRate = 1.0f;
    bool isDrawCircle = true;
    bool isAutoInit = false;
    // Also releases textures that were assigned from outside, so turn it off when they are shared.
    bool isAutoDestroy = true;
    bool isShowSource = false;
    Handle<Material> penMat;
    Handle<Material> canvasMat;
    Handle<Material> temp_Mat;
    Handle<Texture> penTexture;
    // Optional intermediate target for the two-pass composite; DrawLine ignores it.
    Handle<RenderTexture> temp_1;

    void Init();
    // After each step drawEnd receives the canvas pixel with useScreen, else the world hit point;
    // on a miss it receives zero.
    void Drawing(glm::vec3 screenPos, Camera* camera, Material* canvasMaterial, bool useScreen,
                 const std::function<void(glm::vec3)>& drawEnd);
    void ClickDraw(glm::vec3 screenPos, Camera* camera, Texture* pen, float penScale, Material* drawMat, RenderTexture* rt);
    void EndDraw();
    void DrawRT2OtherRT(RenderTexture* rt, RenderTexture* otherRt, Material* drawMat);
    void ResetCanvas(RenderTexture* rt = nullptr);
    void ClearCanvas(RenderTexture* rt);
    void ShowTexture(Texture* texture);
    void SetReciveTexture(Texture* texture);
    void SetReciveMat(RenderTexture* rt);
    // The replacement lasts until the next Init, which restores the original.
    void ChangeCollider(MeshCollider* collider) { m_Collider = collider; }

    Texture* SourceTex() const { return m_sourceTex.Get(); }
    void SetSourceTex(Texture* t);
    Color PenColor() const { return m_penColor; }
    void SetPenColor(Color c) { m_penColor = c; }
    bool IsErase() const { return m_isEraser; }
    void SetIsErase(bool erase);
    bool IsInited() const { return m_inited; }
    Material* ReciveMat() const { return m_reciveMat.Get(); }
    void SetReciveMatProp(Material* m);
    RenderTexture* GetRenderTexture() const { return m_rt.Get(); }
    void SetRenderTexture(RenderTexture* rt);
    RenderTexture* ReciveTexture() const { return m_reciveRT.Get(); }
    // Set it before Init to keep Init from creating its own. This does not rebind the model's
    // material.
    void SetReciveTextureRT(RenderTexture* rt) { m_reciveRT = rt; }
    MeshCollider* StrokeCollider() const { return m_Collider.Get(); }
    bool IsDrawing() const { return m_isDrawing; }

protected:
    void OnFirstFrame() override;
    void OnDestroyed() override;

private:
    std::unique_ptr<RenderTexture> MakeRenderTexture() const;

    Handle<Texture> m_sourceTex;
    Color m_penColor{1, 1, 1, 1};
    bool m_isEraser = false;
    Handle<Material> m_reciveMat;
    Handle<RenderTexture> m_rt;
    Handle<RenderTexture> m_reciveRT;
    // Filled only for textures Init had to create; m_rt and m_reciveRT then point to them.
    std::unique_ptr<RenderTexture> m_ownRt, m_ownRecive;
    bool m_inited = false;
    int m_colorfulIndex = 1;
    float m_colorfulTime = 0.0f;
    // Last stroke point in canvas pixels with y downwards, not a screen position.
    glm::vec3 m_prevMousePosition{0.0f};
    bool m_isDrawing = false;
    Handle<MeshCollider> m_Collider;
    Handle<MeshCollider> m_originCollider;
};

}  // namespace lumo
