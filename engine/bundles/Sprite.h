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

// Pixels of the texture, from its bottom-left corner, y up.
struct SpriteRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const SpriteRect&) const = default;
};

// How a sprite's mesh is built: 0 the full rectangle, 1 tight around its pixels.
enum class SpriteMeshType { FullRect = 0, Tight = 1 };

class Sprite : public Asset {
public:
    // Finds a texture asset of the sprite's bundle by name; null, with a reason, when it cannot.
    using TextureLookup = std::function<Texture2D*(const std::string& name, std::string& reason)>;

    Sprite(std::string name, Texture2D* texture, SpriteRect rect, glm::vec2 pivot, float pixelsPerUnit,
           unsigned extrude = 0, SpriteMeshType meshType = SpriteMeshType::FullRect);

    // Reads the JSON record and takes its texture through `lookup`. Null, with the
    // reason, for bad JSON, a missing texture or a rect outside it. The record's rect
    // counts from the texture's top-left corner; Rect() answers it from the bottom-left.
    static std::unique_ptr<Sprite> Decode(std::string name, std::string_view payload, const TextureLookup& lookup,
                                          std::string& reason);

    // Null once the texture is destroyed.
    Texture2D* Texture() const { return m_texture.Get(); }
    const SpriteRect& Rect() const { return m_rect; }
    // Fraction of the rect, (0,0) its bottom-left and (1,1) its top-right.
    glm::vec2 Pivot() const { return m_pivot; }
    float PixelsPerUnit() const { return m_pixelsPerUnit; }
    unsigned Extrude() const { return m_extrude; }
    SpriteMeshType MeshType() const { return m_meshType; }

private:
    Handle<Texture2D> m_texture;
    SpriteRect m_rect;
    glm::vec2 m_pivot;
    float m_pixelsPerUnit;
    unsigned m_extrude;
    SpriteMeshType m_meshType;
};

}  // namespace lumo::engine
