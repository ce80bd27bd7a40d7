/*
 * Both methods view the bytes gathered by the base class in place, without taking them, so the
 * body stays in the handler and a later call can decode it again into another object.
 */
#include "engine/web/AssetReceiveHandlers.h"

namespace lumo::engine {

std::unique_ptr<Texture2D> TextureReceiveHandler::TakeTexture(std::string name, bool readable, std::string& reason) const {
    std::string_view body(reinterpret_cast<const char*>(Data().data()), Data().size());
    auto tex = Texture2D::Decode(std::move(name), body, reason);
    if (tex) tex->SetReadable(readable);
    return tex;
}

std::unique_ptr<AudioClip> AudioClipReceiveHandler::TakeClip(std::string name, std::string& reason) const {
    std::string_view body(reinterpret_cast<const char*>(Data().data()), Data().size());
    return AudioClip::Decode(std::move(name), body, reason);
}

}  // namespace lumo::engine
