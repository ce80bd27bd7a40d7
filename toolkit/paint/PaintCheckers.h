// Completion checking without reading pixels back: a list of check points over
// the picture; the points a stroke passes near are taken off, and Progress is the
// fraction taken. LumoPaintCompleteChecker works in a quad painter's local units
// (100 canvas pixels a unit, centred) and can put points back for the eraser;
// LumoPainterProgressChecker works in a mesh painter's canvas pixels and builds
// its points from a coverage texture in one worker job.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/bundles/Texture2D.h"
#include "engine/core/Component.h"
#include "engine/render/Camera.h"
#include "toolkit/paint/LumoPaint3D.h"
#include "toolkit/paint/LumoRenderTexturePainter.h"

namespace lumo {

using engine::Camera;
using engine::Handle;
using engine::Texture2D;

class ScribbleCheckData : public engine::EngineObject {
public:
    glm::vec2 gridSize{0.0f};
    std::vector<glm::vec2> checkPoints;
};

class PainterCheckData : public engine::EngineObject {
public:
    bool twoDOrThreeD = true;
    glm::vec2 gridSize{0.0f};
    std::vector<glm::vec2> checkPoints;
};

// A check record from JSON {"gridSize": [x, y], "checkPoints": [[x, y], ...]}
// (a text asset of a bundle); false with a reason.
bool ReadCheckRecord(std::string_view json, glm::vec2& gridSize, std::vector<glm::vec2>& points, std::string& reason);

// The scan of one coverage texture: the job's record, its buffers made before it
// runs and read after it completes.
struct JobCheckTextureData {
    bool argb32 = false;
    bool fullTexcoord = false;
    std::vector<uint8_t> bytes;
    std::vector<glm::vec2> outPutPos;
    std::vector<int> indexs{0};
    int width = 0, height = 0, gx = 1, gy = 1;
    int row = 0, col = 0, pixelCount = 0;
    uint8_t minAlpha = 0;
    void Execute();
};

// Shared by both checkers: the working lists and the stroke.
class CheckerBase : public engine::Component {
public:
    bool canResetData = false;
    float Progress() const;
    int TotalCount() const { return m_totalCount; }
    int RemainingCount() const { return static_cast<int>(Points().size()); }
    void EndDraw() { m_isDown = false; }
    glm::vec2 LerpSize() const { return m_lerpSize; }

protected:
    std::vector<glm::vec2>& Points();
    const std::vector<glm::vec2>& Points() const { return const_cast<CheckerBase*>(this)->Points(); }
    void ResetLists(std::vector<glm::vec2>* recordPoints, const engine::EngineObject* record);
    // Removes the points nearer than `radius` to `p` (into `into` when given).
    int RemoveNear(std::vector<glm::vec2>& from, glm::vec2 p, float radius, std::vector<glm::vec2>* into);
    void Cover(glm::vec2 a, glm::vec2 b, float radius, bool tenPixelRule);
    void Stroke(glm::vec2 p, float radiusScale, bool tenPixelRule);

    bool m_isDown = false;
    glm::vec3 m_prevMousePosition{0.0f};
    glm::vec2 m_lerpSize{0.0f};
    int m_totalCount = 0;
    std::vector<glm::vec2> m_own;             // the copy when canResetData
    std::vector<glm::vec2>* m_points = &m_own;  // the list being covered
    engine::Handle<engine::EngineObject> m_record;  // owner of m_points when it is the record's
    std::vector<glm::vec2> m_removePoints;
};

class LumoPaintCompleteChecker : public CheckerBase {
public:
    Handle<ScribbleCheckData> checkData;

    void SetDataByTexture(Texture2D* texture, Texture2D* penTexture, float brushScale, int minAlpha);
    void Reset();
    void ClickDraw(glm::vec3 screenPos, Camera* camera, bool isReverse);
    bool CheckPosValid(glm::vec3 screenPos, Camera* camera, bool isReverse);
    void Drawing(glm::vec3 screenPos, Camera* camera);
    LumoRenderTexturePainter* Painter() const { return m_painter.Get(); }

protected:
    void OnFirstFrame() override;

private:
    glm::vec2 TouchPoint(glm::vec3 screenPos, Camera* camera) const;
    Handle<LumoRenderTexturePainter> m_painter;
    std::unique_ptr<ScribbleCheckData> m_made;
};

class LumoPainterProgressChecker : public CheckerBase {
public:
    LumoPainterProgressChecker() { canResetData = true; }
    Handle<PainterCheckData> checkData;
    int MaxPosCount = 800;
    int width = 0, height = 0;
    float uniformScale = 0.001f;

    void SetDataByTexture(Texture2D* texture, Texture2D* penTexture, float brushScale, int minAlpha, bool fullTexcoord);
    void Reset();
    void Drawing(glm::vec3 screenPos, Camera* camera);
    LumoPaint3D* Painter() const { return m_painter.Get(); }

protected:
    void OnFirstFrame() override;

private:
    Handle<LumoPaint3D> m_painter;
    std::unique_ptr<PainterCheckData> m_made;
};

}  // namespace lumo
