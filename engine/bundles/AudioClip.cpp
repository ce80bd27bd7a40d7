#include "engine/bundles/AudioClip.h"

namespace lumo::engine {

AudioClip::AudioClip(std::string name, std::string format, std::string bytes)
    : Asset(std::move(name), AssetType::AudioClip), m_format(std::move(format)), m_bytes(std::move(bytes)) {}

std::unique_ptr<AudioClip> AudioClip::Decode(std::string name, std::string_view payload, std::string& reason) {
    std::string format;
    if (payload.size() >= 12 && payload.substr(0, 4) == "RIFF" && payload.substr(8, 4) == "WAVE")
        format = "wav";
    else if (payload.starts_with("OggS"))
        format = "ogg";
    if (format.empty()) {
        reason = "not a WAV or OGG file";
        return nullptr;
    }
    return std::make_unique<AudioClip>(std::move(name), std::move(format), std::string(payload));
}

}  // namespace lumo::engine
