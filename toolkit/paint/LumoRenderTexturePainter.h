// LumoRenderTexturePainter: a self-contained painter. Init makes its canvas,
// its canvas and pen materials from two shaders, and a quad of the canvas size
// (100 canvas pixels a local unit, centred) shown with a sorting layer and order.
// Touches map through the sprite mapping. Dispose releases what Init made.
// LumoResizePainterQuad gives a LumoPainter's object that same quad.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/bundles/Material.h"
#include "engine/core/Color.h"
#include "engine/core/Component.h"
#include "engine/render/Camera.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"

namespace lumo {

using engine::Camera;
using engine::Color;
using engine::Handle;
using engine::Material;
using engine::Mesh;
using engine::RenderTexture;
using engine::Shader;
using engine::Texture;

// The canvas quad of w x h pixels: corners (±w, ±h) × 0.005, two triangles.
std::unique_ptr<Mesh> MakeCanvasQuad(int width, int height);

class LumoRenderTexturePainter : public engine::Component {
public:
    enum class PaintType { Scribble = 0, DrawLine = 1, DrawColorfulLine = 2, None = 100 };

    bool useSourceTexSize = true;
    PaintType paintType = PaintType::Scribble;
    bool useVectorGraphic = true;
    Handle<Texture> penTex;
    int m_cullMode = 2;
    float brushScale = 1.0f;
    float drawLerpDamp = 0.02f;
    std::vector<Color> paintColorful;
    float colorChangeRate = 1.0f;
    bool isAutoInit = false;
    bool isAutoDestroy = true;
    bool isShowSource = false;

    void Init();
    // A new material on `shader` with the blend, colour, cutoff, alpha and cull mode.
    Material* CreateMat(Shader* shader, Color c, int src, int dst, float alpha, float cutoff);
    void ClickDraw(glm::vec3 screenPos, Camera* camera, Texture* pen, float penScale, Material* drawMat, RenderTexture* rt);
    void Drawing(glm::vec3 screenPos, Camera* camera, bool drawOutside);
    void EndDraw() { m_isDrawing = false; }
    void ResetCanvas();
    void ClearCanvas();
    void ShowScribbleComplete();
    void Dispose();

    const std::string& SortingLayerName() const { return m_SortingLayerName; }
    void SetSortingLayerName(std::string name);
    int SortingOrder() const { return m_SortingOrder; }
    void SetSortingOrder(int order);
    int CanvasWidth() const { return m_canvasWidth; }
    void SetCanvasWidth(int w);
    int CanvasHeight() const { return m_canvasHeight; }
    void SetCanvasHeight(int h);
    Color CanvasColor() const { return m_canvasColor; }
    void SetCanvasColor(Color c);
    float CanvasAlpha() const { return m_canvasColor.a; }
    void SetCanvasAlpha(float a);
    Texture* SourceTexture() const { return m_sourceTex.Get(); }
    void SetSourceTexture(Texture* t);
    Texture* MaskTexture() const { return m_maskTex.Get(); }
    void SetMaskTexture(Texture* t);
    Shader* PaintShader() const { return m_paintShader; }
    void SetPaintShader(Shader* s) { m_paintShader = s; }
    Shader* ScribbleShader() const { return m_scribbleShader; }
    void SetScribbleShader(Shader* s) { m_scribbleShader = s; }
    Color PenColor() const { return m_penColor; }
    void SetPenColor(Color c) { m_penColor = c; }
    bool IsErase() const { return m_isEraser; }
    void SetIsErase(bool erase);
    RenderTexture* GetRenderTexture() const { return m_rt.get(); }
    bool IsInited() const { return m_inited; }
    Material* PenMat() const { return m_penMat.get(); }
    Material* CanvasMat() const { return m_canvasMat.get(); }
    Mesh* QuadMesh() const { return m_quad.get(); }

protected:
    void OnFirstFrame() override;
    void OnDestroyed() override;

private:
    bool IsLine() const { return paintType == PaintType::DrawLine || paintType == PaintType::DrawColorfulLine; }
    void BuildQuad();

    std::string m_SortingLayerName = "Default";
    int m_SortingOrder = 0;
    int m_canvasWidth = 512;
    int m_canvasHeight = 512;
    Color m_canvasColor{1, 1, 1, 0};
    Handle<Texture> m_sourceTex;
    Handle<Texture> m_maskTex;
    Shader* m_paintShader = nullptr;
    Shader* m_scribbleShader = nullptr;
    Color m_penColor{1, 0, 0, 1};
    bool m_isEraser = false;
    std::unique_ptr<RenderTexture> m_rt;
    bool m_inited = false;
    std::unique_ptr<Material> m_penMat, m_canvasMat;
    std::vector<std::unique_ptr<Material>> m_made;  // CreateMat's other materials
    std::unique_ptr<Mesh> m_quad;
    int m_colorfulIndex = 1;
    float m_colorfulTime = 0.0f;
    glm::vec3 m_prevMousePosition{0.0f};
    bool m_isDrawing = false;
};

class LumoResizePainterQuad : public engine::Component {
public:
    Handle<Mesh> _mesh;

protected:
    void OnFirstFrame() override;

private:
    std::unique_ptr<Mesh> m_own;
};

}  // namespace lumo
