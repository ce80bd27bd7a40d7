// Pictures: PNG and JPEG decoding of any bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/bundles/Texture2D.h"
#include "fuzz/FuzzSupport.h"

// Decodes the input once and holds the result to one of two outcomes: a refusal with a reason, or
// a picture whose buffer matches its size.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string reason;
    auto texture = lumo::engine::Texture2D::Decode("fuzz", std::string_view(reinterpret_cast<const char*>(data), size), reason);
    // Width is widened first so the product is not computed in int; 2 by 3 pixels need 24 bytes.
    if (texture && texture->Pixels().size() != static_cast<size_t>(texture->Width()) * texture->Height() * 4)
        lumo::fuzz::Violation("the pixels do not fill the picture");
    if (!texture && reason.empty()) lumo::fuzz::Violation("a refusal without a reason");
    return 0;
}
