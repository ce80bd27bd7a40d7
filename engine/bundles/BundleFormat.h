// The bundle file format: fixed numbers shared by the reader and the writer, and
// the asset types. docs/bundle-format.md describes the byte layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace lumo::engine {

enum class AssetType : uint16_t {
    Text = 1,
    Bytes = 2,
    Texture = 3,
    Sprite = 4,
    AudioClip = 5,
    Material = 6,
    ObjectTemplate = 7,
    Manifest = 8,
};

namespace bundle_format {

inline constexpr std::string_view kMagic{"LUMOBNDL", 8};
inline constexpr uint16_t kVersion = 1;
inline constexpr size_t kHeaderSize = 32;
inline constexpr size_t kEntryFixedSize = 20;  // type, name length, offset, length
// Longest bundle or asset name, in bytes. Names are paths, not prose.
inline constexpr size_t kMaxNameLength = 1024;

}  // namespace bundle_format

// Whether the value names one of the types above.
constexpr bool IsKnownAssetType(uint16_t value) { return value >= 1 && value <= 8; }

// Lower-case name of the type ("text", "texture", ...); "unknown" for other values.
constexpr std::string_view AssetTypeName(AssetType type) {
    switch (type) {
        case AssetType::Text: return "text";
        case AssetType::Bytes: return "bytes";
        case AssetType::Texture: return "texture";
        case AssetType::Sprite: return "sprite";
        case AssetType::AudioClip: return "audio clip";
        case AssetType::Material: return "material";
        case AssetType::ObjectTemplate: return "object template";
        case AssetType::Manifest: return "manifest";
    }
    return "unknown";
}

}  // namespace lumo::engine
