// AudioClip: an encoded WAV or OGG file, kept as it is; playback decodes it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/bundles/Asset.h"

namespace lumo::engine {

class AudioClip : public Asset {
public:
    AudioClip(std::string name, std::string format, std::string bytes);

    // Takes a WAV (RIFF/WAVE) or OGG file, told apart by its signature. Null, with
    // the reason, for anything else.
    static std::unique_ptr<AudioClip> Decode(std::string name, std::string_view payload, std::string& reason);

    // "wav" or "ogg".
    const std::string& Format() const { return m_format; }
    const std::string& Bytes() const { return m_bytes; }

private:
    std::string m_format;
    std::string m_bytes;
};

}  // namespace lumo::engine
