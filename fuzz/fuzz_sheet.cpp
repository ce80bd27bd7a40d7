// Sprite sheets: the XML description of frames, from content.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/bundles/SpriteSheet.h"
#include "fuzz/FuzzSupport.h"

// Parses the input as a sheet once, then checks that a refusal gives its reason and that the frame
// numbers are finite.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<lumo::engine::SheetFrame> frames;
    std::string reason;
    bool ok = lumo::engine::ParseSpriteSheet(std::string_view(reinterpret_cast<const char*>(data), size), frames, reason);
    if (!ok && reason.empty()) lumo::fuzz::Violation("a refusal without a reason");
    // Runs after a refusal too, so frames left from a partly read sheet must also be finite.
    for (const auto& f : frames)
        if (!std::isfinite(f.x) || !std::isfinite(f.y) || !std::isfinite(f.width) || !std::isfinite(f.height))
            lumo::fuzz::Violation("a frame number that is not finite");
    return 0;
}
