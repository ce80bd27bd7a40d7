/*
 * Recognises an audio payload by its leading bytes, probes it with the matching decoder and keeps
 * a copy of the encoded bytes. The format string chosen in Decode later selects the decoder in
 * OpenStream, where anything but "wav" is opened as OGG.
 */
#include "engine/bundles/AudioClip.h"

namespace lumo::engine {

AudioClip::AudioClip(std::string name, std::string format, std::string bytes, AudioInfo info)
    : Asset(std::move(name), AssetType::AudioClip), m_format(std::move(format)), m_bytes(std::move(bytes)), m_info(info) {}

std::unique_ptr<AudioClip> AudioClip::Decode(std::string name, std::string_view payload, std::string& reason) {
    AudioInfo info;
    std::string format;
    // Bytes 4 to 7 hold the RIFF chunk size, which varies by file, so they are not compared.
    if (payload.size() >= 12 && payload.substr(0, 4) == "RIFF" && payload.substr(8, 4) == "WAVE") {
        if (!ProbeWav(payload, info, reason)) return nullptr;
        format = "wav";
    } else if (payload.starts_with("OggS")) {
        if (!ProbeOgg(payload, info, reason)) return nullptr;
        format = "ogg";
    } else {
        reason = "not a WAV or OGG file";
        return nullptr;
    }
    return std::make_unique<AudioClip>(std::move(name), std::move(format), std::string(payload), info);
}

std::unique_ptr<SampleStream> AudioClip::OpenStream() const {
    return m_format == "wav" ? OpenWav(m_bytes) : OpenOgg(m_bytes);
}

}  // namespace lumo::engine
