// AudioClip: a WAV (PCM 8/16-bit) or OGG Vorbis file, kept encoded and checked
// when made; playback opens a stream that decodes it as it plays.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/audio/AudioDecoder.h"
#include "engine/bundles/Asset.h"

namespace lumo::engine {

class AudioClip : public Asset {
public:
    AudioClip(std::string name, std::string format, std::string bytes, AudioInfo info);

    // Takes a WAV or OGG file, told apart by its signature, and reads its header
    // (OGG: opens the stream). Null, with the reason, for anything that does not decode.
    static std::unique_ptr<AudioClip> Decode(std::string name, std::string_view payload, std::string& reason);

    // "wav" or "ogg".
    const std::string& Format() const { return m_format; }
    const std::string& Bytes() const { return m_bytes; }
    int Channels() const { return m_info.channels; }
    int Frequency() const { return m_info.frequency; }
    // Frames (samples per channel).
    long long Samples() const { return m_info.frames; }
    // Seconds.
    double Length() const { return m_info.frequency > 0 ? static_cast<double>(m_info.frames) / m_info.frequency : 0.0; }
    // A new stream from the first frame; null only when the bytes stopped decoding.
    std::unique_ptr<SampleStream> OpenStream() const;

private:
    std::string m_format;
    std::string m_bytes;
    AudioInfo m_info;
};

}  // namespace lumo::engine
