/*
 * Builds a sprite from its JSON record: the texture comes first, through the caller's lookup,
 * because the rect is checked against its size and flipped by its height. Fields left out default
 * to the whole texture, a centred pivot and 100 pixels per unit. The first bad field ends decoding
 * with null.
 */
#include "engine/bundles/Sprite.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/bundles/JsonNumber.h"

namespace lumo::engine {
namespace {

// `out` needs room for `count` values and may be partly written when this returns false.
bool Numbers(const nlohmann::json& v, size_t count, double* out) {
    if (!v.is_array() || v.size() != count) return false;
    for (size_t i = 0; i < count; ++i) {
        if (!v[i].is_number()) return false;
        out[i] = v[i].get<double>();
    }
    return true;
}

}  // namespace

Sprite::Sprite(std::string name, Texture2D* texture, SpriteRect rect, glm::vec2 pivot, float pixelsPerUnit,
               unsigned extrude, SpriteMeshType meshType)
    : Asset(std::move(name), AssetType::Sprite),
      m_texture(texture),
      m_rect(rect),
      m_pivot(pivot),
      m_pixelsPerUnit(pixelsPerUnit),
      m_extrude(extrude),
      m_meshType(meshType) {}

std::unique_ptr<Sprite> Sprite::Decode(std::string name, std::string_view payload, const TextureLookup& lookup,
                                       std::string& reason) {
    const nlohmann::json j = nlohmann::json::parse(payload, nullptr, false);
    // The order of the tests matters: operator[] on a const json is undefined for a missing key,
    // so contains() goes first. Malformed text parses to a discarded value and fails is_object().
    if (!j.is_object() || !j.contains("texture") || !j["texture"].is_string()) {
        reason = "sprite record needs a \"texture\" name";
        return nullptr;
    }
    Texture2D* texture = lookup(j["texture"].get<std::string>(), reason);
    // The lookup has been given `reason` to fill, so none is set here.
    if (!texture) return nullptr;

    SpriteRect rect{0, 0, texture->Width(), texture->Height()};
    if (j.contains("rect")) {
        double r[4];
        // 10.0 counts as whole, 10.5 does not.
        if (!Numbers(j["rect"], 4, r) || std::any_of(r, r + 4, [](double d) { return std::floor(d) != d; })) {
            reason = "sprite \"rect\" must be [x, y, width, height] in whole pixels";
            return nullptr;
        }
        // Compared as doubles first, so a huge number cannot overflow the int conversion.
        if (r[0] < 0 || r[1] < 0 || r[2] <= 0 || r[3] <= 0 || r[0] + r[2] > texture->Width() ||
            r[1] + r[3] > texture->Height()) {
            reason = "sprite rect lies outside its texture";
            return nullptr;
        }
        // Flips y to count from the bottom: in a texture 100 high, [0, 10, 30, 20] ends 30 below
        // the top, so y becomes 100 - 30 = 70.
        rect = SpriteRect{static_cast<int>(r[0]), texture->Height() - static_cast<int>(r[1] + r[3]),
                          static_cast<int>(r[2]), static_cast<int>(r[3])};
    }
    glm::vec2 pivot(0.5f, 0.5f);
    if (j.contains("pivot")) {
        double p[2];
        if (!Numbers(j["pivot"], 2, p)) {
            reason = "sprite \"pivot\" must be [x, y]";
            return nullptr;
        }
        // Taken as written, with no flip and no range check, so a pivot may lie outside the rect.
        pivot = glm::vec2(JsonFloat(j["pivot"][0]), JsonFloat(j["pivot"][1]));
    }
    float pixelsPerUnit = 100.0f;
    if (j.contains("pixelsPerUnit")) {
        if (!j["pixelsPerUnit"].is_number() || j["pixelsPerUnit"].get<double>() <= 0) {
            reason = "sprite \"pixelsPerUnit\" must be a positive number";
            return nullptr;
        }
        pixelsPerUnit = JsonFloat(j["pixelsPerUnit"]);
    }
    return std::make_unique<Sprite>(std::move(name), texture, rect, pivot, pixelsPerUnit);
}

}  // namespace lumo::engine
