// EraseColor: rubs one colour into a copy of a model's normal map, pixel by
// pixel on the CPU, so the relief under the finger disappears; counts the pixels
// it has written so Percent tells how much of the surface is done. Texture pixels
// here count from the bottom-left.
#pragma once

#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "engine/bundles/Material.h"
#include "engine/bundles/Texture2D.h"
#include "engine/core/Color.h"
#include "engine/core/Component.h"

namespace lumo {

using engine::Color;
using engine::Handle;
using engine::Material;
using engine::Texture2D;

class EraseColor : public engine::Component {
public:
    Handle<Material> penMat;
    Handle<Material> clothMat;
    Handle<Texture2D> pen;
    Handle<Texture2D> normalmap;
    float brushScale = 2.0f;
    Color color{0, 0, 0, 0};
    bool isdraw = false;
    glm::vec2 prevPosition{0.0f};
    int count = 0;
    int maxCount = 0;

    // One stroke step from the world's primary pointer while it is down.
    void UpdateDraw();
    // The same from a given screen point.
    void UpdateDrawAt(glm::vec3 screenPos);
    void DrawLine(glm::vec2 pPoint, Texture2D* pTexture);
    void Draw(glm::vec2 pPoint, Texture2D* pTexture);
    void EndDraw() { isdraw = false; }
    void SetColor(Color c);
    float Percent() const { return maxCount > 0 ? static_cast<float>(count) / static_cast<float>(maxCount) : 0.0f; }

    Texture2D* ClonePaint() const { return m_clonePaint.get(); }
    Material* CloneMat() const { return m_cloneMat.get(); }

protected:
    void OnFirstFrame() override;

private:
    std::unique_ptr<Texture2D> m_clonePaint;
    std::unique_ptr<Material> m_cloneMat;
    std::vector<bool> m_pixflag;  // the painted texture's size, [y * width + x]
    int m_flagWidth = 0;
    int m_flagHeight = 0;
};

}  // namespace lumo
