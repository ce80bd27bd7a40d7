// Sprite: a rectangle of a texture asset of the same bundle, with a pivot. Its
// payload is a small JSON record naming that texture (docs/bundle-format.md).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <glm/vec2.hpp>

#include "engine/bundles/Asset.h"
#include "engine/bundles/Texture2D.h"

namespace lumo::engine {

// Pixels of the texture, from its top-left corner, y down.
struct SpriteRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const SpriteRect&) const = default;
};

class Sprite : public Asset {
public:
    // Finds a texture asset of the sprite's bundle by name; null, with a reason, when it cannot.
    using TextureLookup = std::function<Texture2D*(const std::string& name, std::string& reason)>;

    Sprite(std::string name, Texture2D* texture, SpriteRect rect, glm::vec2 pivot, float pixelsPerUnit);

    // Reads the JSON record and takes its texture through `lookup`. Null, with the
    // reason, for bad JSON, a missing texture or a rect outside it.
    static std::unique_ptr<Sprite> Decode(std::string name, std::string_view payload, const TextureLookup& lookup,
                                          std::string& reason);

    // Null once the texture is destroyed.
    Texture2D* Texture() const { return m_texture.Get(); }
    const SpriteRect& Rect() const { return m_rect; }
    // Fraction of the rect, (0,0) its bottom-left and (1,1) its top-right.
    glm::vec2 Pivot() const { return m_pivot; }
    float PixelsPerUnit() const { return m_pixelsPerUnit; }

private:
    Handle<Texture2D> m_texture;
    SpriteRect m_rect;
    glm::vec2 m_pivot;
    float m_pixelsPerUnit;
};

}  // namespace lumo::engine
