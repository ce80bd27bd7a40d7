// RectTransform: the rectangle of a UI element inside its parent's rectangle.
// Anchors are fractions of the parent rectangle, the pivot a fraction of the
// element's own; the element's size is the anchors' span plus sizeDelta. The
// object's Transform carries the result: its local x and y are the pivot's place
// in the parent (anchor reference + anchoredPosition), so tweens and scripts that
// move the Transform move the element, and the anchored position follows.
// Units are canvas units (screen pixels divided by the canvas scale factor).
#pragma once

#include <array>

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/core/Rect.h"

namespace lumo::engine {

class Canvas;

class RectTransform : public Component {
public:
    glm::vec2 anchorMin{0.5f, 0.5f};
    glm::vec2 anchorMax{0.5f, 0.5f};
    glm::vec2 pivot{0.5f, 0.5f};
    glm::vec2 sizeDelta{100.0f, 100.0f};
    // The pivot's offset from the anchor reference point. When the Transform's local
    // x or y was changed since the last layout, this follows that change.
    glm::vec2 anchoredPosition{0.0f, 0.0f};

    glm::vec2 AnchoredPosition();
    void SetAnchoredPosition(glm::vec2 p);
    // Lower-left and upper-right corners relative to the anchors.
    glm::vec2 OffsetMin();
    glm::vec2 OffsetMax();
    void SetOffsetMin(glm::vec2 v);
    void SetOffsetMax(glm::vec2 v);

    // The rectangle in the element's own space (the pivot at the origin).
    Rect GetRect();
    // Corners in world space (screen pixels for screen-space canvases): lower-left,
    // upper-left, upper-right, lower-right.
    std::array<glm::vec3, 4> WorldCorners();
    // The parent's RectTransform, null at a root or under a plain Transform.
    RectTransform* ParentRect() const;
    // The nearest canvas at or above this element, null when none.
    Canvas* GetCanvas() const;

    // Brings the Transform in step with the anchors (parents first). Called by every
    // query above; the UI pass calls it once per element per frame.
    void Layout();

protected:
    void OnCreated() override;

private:
    glm::vec2 AnchorReference(const Rect& parent) const;
    Rect LayOut();
    bool m_laidOut = false;
    glm::vec2 m_lastAnchored{0.0f};
    glm::vec2 m_lastLocal{0.0f};
    glm::vec2 m_lastRef{0.0f};
};

// The Transform's RectTransform, null when it has none.
RectTransform* RectOf(const Component* c);

}  // namespace lumo::engine
