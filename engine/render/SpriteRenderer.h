// SpriteRenderer: shows a sprite in the world at its object's transform. The scene
// renderer draws it; this is the part that loaders and scripts set.
#pragma once

#include "engine/bundles/Sprite.h"
#include "engine/core/Component.h"

namespace lumo::engine {

class SpriteRenderer : public Component {
public:
    Sprite* GetSprite() const { return m_sprite.Get(); }
    void SetSprite(Sprite* sprite) { m_sprite = Handle<Sprite>(sprite); }

private:
    Handle<Sprite> m_sprite;
};

}  // namespace lumo::engine
