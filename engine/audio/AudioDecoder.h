// Audio decoding: WAV (PCM 8 or 16 bit) read whole, OGG Vorbis decoded as it
// plays. Both hand out float samples in -1..1, interleaved by channel. Hostile
// bytes fail with a reason; nothing here reads past the bytes it was given.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lumo::engine {

struct AudioInfo {
    int channels = 0;
    int frequency = 0;       // frames per second
    long long frames = 0;    // samples per channel
};

// Reads frames in order from a clip's bytes; the bytes must outlive it.
class SampleStream {
public:
    virtual ~SampleStream() = default;
    // Up to `frames` frames into `out` (frames * channels floats); answers how many
    // were read, 0 at the end.
    virtual long long Read(float* out, long long frames) = 0;
    // Moves to `frame` (clamped to the clip); false when the stream cannot.
    virtual bool Seek(long long frame) = 0;
};

// Checks a RIFF/WAVE file of PCM samples and reads its header. False, with the
// reason, for anything else (compressed formats, missing chunks, bad sizes).
bool ProbeWav(std::string_view bytes, AudioInfo& info, std::string& reason);
// Opens an OGG Vorbis stream and reads its length. False, with the reason, when
// it does not decode.
bool ProbeOgg(std::string_view bytes, AudioInfo& info, std::string& reason);

// A stream over bytes that the matching probe accepted; null when they no longer open.
std::unique_ptr<SampleStream> OpenWav(std::string_view bytes);
std::unique_ptr<SampleStream> OpenOgg(std::string_view bytes);

// 16-bit PCM WAV bytes of interleaved samples (written by the mix and by tests).
std::string EncodeWav16(const std::vector<int16_t>& samples, int channels, int frequency);

}  // namespace lumo::engine
