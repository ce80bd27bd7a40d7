// Graphics: what a canvas draws. A Graphic has a colour and may be a raycast
// target (taps hit its rectangle). Image draws a sprite (or its colour alone),
// simply or filled; RawImage draws a texture. CanvasGroup fades and blocks a
// whole subtree.
#pragma once

#include "engine/bundles/Sprite.h"
#include "engine/bundles/Texture2D.h"
#include "engine/core/Color.h"
#include "engine/core/Component.h"
#include "engine/ui/RectTransform.h"

namespace lumo::engine {

class Canvas;

class Graphic : public Component {
public:
    Color color{1.0f, 1.0f, 1.0f, 1.0f};
    bool raycastTarget = true;

    Canvas* GetCanvas() const;
    RectTransform* GetRectTransform() const { return RectOf(this); }
    // Product of the alphas of the canvas groups above (and on) this object.
    float GroupAlpha() const;
    // Whether every canvas group above lets pointer events through.
    bool GroupsBlockRaycasts() const;
};

class Image : public Graphic {
public:
    enum class Type { Simple = 0, Sliced = 1, Tiled = 2, Filled = 3 };
    enum class FillMethod { Horizontal = 0, Vertical = 1, Radial90 = 2, Radial180 = 3, Radial360 = 4 };
    enum class OriginHorizontal { Left = 0, Right = 1 };
    enum class OriginVertical { Bottom = 0, Top = 1 };

    Handle<Sprite> sprite;
    Type type = Type::Simple;
    FillMethod fillMethod = FillMethod::Radial360;
    int fillOrigin = 0;
    bool preserveAspect = false;

    // Kept in 0..1 by the setter (templates write the field as given).
    float fillAmount = 1.0f;
    float FillAmount() const;
    void SetFillAmount(float v);
    // The drawn part of the rectangle (own space): all of it unless filled, when a
    // horizontal or vertical fill keeps fillAmount of the width or height from
    // the origin side. Radial fills are drawn whole.
    Rect FilledRect();
};

class RawImage : public Graphic {
public:
    Handle<Texture> texture;  // a Texture2D or a RenderTexture (a painter's canvas)
    Rect uvRect{0.0f, 0.0f, 1.0f, 1.0f};
};

class CanvasGroup : public Component {
public:
    float alpha = 1.0f;
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;
};

}  // namespace lumo::engine
