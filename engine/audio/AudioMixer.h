// AudioMixer: renders a world's playing sources into 44.1 kHz 16-bit stereo, each
// scaled by its volume and the master volume, zeros where nothing plays, from
// the frame it was made on, following the world's game clock. The runner's
// --audio-out writes the result as a WAV file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioSource.h"

namespace lumo::engine {

class World;

class AudioMixer {
public:
    static constexpr int kFrequency = 44100;

    explicit AudioMixer(World& world);
    ~AudioMixer();
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    // Renders up to the world's current time (the frame hook calls it).
    void MixToNow();
    // Interleaved left/right samples so far.
    const std::vector<int16_t>& Samples() const { return m_out; }
    // Writes the mix as a WAV file (atomically); false with a message when it cannot.
    bool WriteWav(const std::string& path, std::string* error = nullptr) const;

private:
    struct Voice;
    void MixVoice(Voice& v, AudioSource& src, long long count, std::vector<float>& acc);
    const float* Frame(Voice& v, long long index);

    World& m_world;
    int m_hook = 0;
    double m_startTime = 0.0;
    long long m_written = 0;  // frames
    std::vector<int16_t> m_out;
    std::vector<float> m_scratch;  // one frame's mix, kept to spare an allocation a frame
    std::vector<std::unique_ptr<Voice>> m_voices;
};

}  // namespace lumo::engine
