// Receive handlers that answer a texture or an audio clip from the body, as the
// engine's web requests do for pictures and sounds. The body is kept whole; the
// object is made on demand, so a failed or non-decoding body fails cleanly.
#pragma once

#include <memory>
#include <string>

#include "engine/bundles/AudioClip.h"
#include "engine/bundles/Texture2D.h"
#include "engine/web/BufferReceiveHandler.h"

namespace lumo::engine {

class TextureReceiveHandler : public BufferReceiveHandler {
public:
    // A new texture decoded from the body (readable as asked); null, with the reason,
    // when it is not a picture.
    std::unique_ptr<Texture2D> TakeTexture(std::string name, bool readable, std::string& reason) const;
};

class AudioClipReceiveHandler : public BufferReceiveHandler {
public:
    // A new clip from the body; null, with the reason, when it is not a WAV or OGG.
    std::unique_ptr<AudioClip> TakeClip(std::string name, std::string& reason) const;
};

}  // namespace lumo::engine
