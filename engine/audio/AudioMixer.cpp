/*
 * Renders the playing sources of one world into a growing 16-bit stereo buffer, driven by a hook
 * that runs after late update. MixToNow works out how many output frames the clock has moved on,
 * MixVoice adds a source into a float buffer, and Frame supplies decoded clip frames from a window
 * that moves along the stream. A Voice keeps a source's stream and window between calls, so steady
 * playback reads on without seeking. Samples are clamped to 16 bits only after the sources are
 * summed.
 */
#include "engine/audio/AudioMixer.h"

#include <algorithm>
#include <cmath>

#include "engine/files/FileUtil.h"
#include "engine/core/World.h"

namespace lumo::engine {
namespace {
constexpr long long kChunk = 4096;  // frames decoded at a time
// Frame returns this very array when it has nothing, and MixVoice compares the address to tell
// that from decoded zeros.
const float kSilence[8] = {};
}  // namespace

struct AudioMixer::Voice {
    Handle<AudioSource> source;
    const AudioClip* clip = nullptr;
    std::unique_ptr<SampleStream> stream;
    int channels = 0;
    std::vector<float> buf;  // decoded frames [bufStart, bufStart + bufFrames)
    long long bufStart = 0;
    long long bufFrames = 0;
    long long streamPos = 0;  // next frame the stream reads
};

AudioMixer::AudioMixer(World& world) : m_world(world), m_startTime(world.GetTime().time) {
    m_hook = world.AddFrameHook(FramePoint::AfterLateUpdate, [this] { MixToNow(); });
}

AudioMixer::~AudioMixer() { m_world.RemoveFrameHook(m_hook); }

// The pointer is good only until the next call for the same voice, which may refill the buffer.
// After a first fill of frames 0 to 4096, asking for 4097 keeps frame 4096 and reads 4097 to 8192
// behind it; a jump elsewhere seeks.
const float* AudioMixer::Frame(Voice& v, long long index) {
    if (index < 0) return kSilence;
    if (index >= v.bufStart && index < v.bufStart + v.bufFrames) return &v.buf[(index - v.bufStart) * v.channels];
    const long long end = v.bufStart + v.bufFrames;
    if (v.bufFrames > 0 && index >= end && index < end + kChunk && v.streamPos == end) {
        // Onward: keep the last frame, so a sample pair across the seam needs no seek.
        std::copy_n(&v.buf[(v.bufFrames - 1) * v.channels], v.channels, v.buf.begin());
        long long got = v.stream->Read(&v.buf[v.channels], kChunk);
        v.streamPos += got;
        v.bufStart = end - 1;
        v.bufFrames = 1 + got;
    } else {
        if (!v.stream->Seek(index)) return kSilence;
        long long got = v.stream->Read(v.buf.data(), kChunk + 1);
        v.streamPos = index + got;
        v.bufStart = index;
        v.bufFrames = got;
    }
    if (index >= v.bufStart && index < v.bufStart + v.bufFrames) return &v.buf[(index - v.bufStart) * v.channels];
    return kSilence;  // past the end of what decodes
}

void AudioMixer::MixVoice(Voice& v, AudioSource& src, long long count, std::vector<float>& acc) {
    AudioClip* clip = src.Clip();
    // A clip without length has nothing to play, and would make the fmod below divide by zero.
    if (!clip || clip->Length() <= 0) return;
    if (v.clip != clip) {
        v.clip = clip;
        v.stream = clip->OpenStream();
        v.channels = clip->Channels();
        // One frame more than a chunk, for the frame that Frame carries over the seam.
        v.buf.assign(static_cast<size_t>((kChunk + 1) * v.channels), 0.0f);
        v.bufStart = v.bufFrames = v.streamPos = 0;
    }
    if (!v.stream) return;
    const double len = clip->Length();
    const double rate = clip->Frequency();
    const double endPos = src.PlayedSeconds();  // at the time of frame first + count
    const float gain = src.Volume() * AudioListener::Volume();
    const bool loop = src.Loop();
    if (clip->Frequency() == kFrequency) {
        // Same rate: one source frame per output frame, read in runs from the buffer.
        const long long frames = clip->Samples();
        // The clip frame for the first output frame. With 0.5 s played and 735 frames to fill, it
        // is 22050 - 735 = 21315.
        long long i = std::llround((endPos - static_cast<double>(count) / kFrequency) * kFrequency);
        long long k = 0;
        // Play began partway through this block. With 441 frames played out of 735, i is -294, so
        // 294 output frames stay silent and the clip starts at 0.
        if (i < 0) {
            k = std::min(count, -i);
            i += k;
        }
        while (k < count) {
            long long at = loop ? i % frames : i;
            if (at >= frames) break;
            const float* a = Frame(v, at);
            if (a == kSilence) break;
            // The run the buffer holds from here, up to the clip's end.
            long long run = std::min({count - k, v.bufStart + v.bufFrames - at, frames - at});
            const int ch = v.channels;
            const int right = ch > 1 ? 1 : 0;
            float* out = &acc[static_cast<size_t>(2 * k)];
            for (long long f = 0; f < run; ++f) {
                out[2 * f] += a[f * ch] * gain;
                out[2 * f + 1] += a[f * ch + right] * gain;
            }
            k += run;
            i += run;
        }
        return;
    }
    // Rates differ, so each output frame finds its own clip time and blends the two nearest source
    // frames.
    for (long long k = 0; k < count; ++k) {
        double t = endPos - static_cast<double>(count - k) / kFrequency;
        if (t < 0) continue;
        if (loop) t = std::fmod(t, len);
        else if (t >= len) break;
        double p = t * rate;
        long long i = static_cast<long long>(p);
        float frac = static_cast<float>(p - static_cast<double>(i));
        const float* a = Frame(v, i);
        // Copied out before the next Frame call, which may overwrite what `a` points to. Mono
        // feeds both sides.
        float l = a[0], r = v.channels > 1 ? a[1] : a[0];
        if (frac > 0.0f && i + 1 < clip->Samples()) {
            const float* b = Frame(v, i + 1);
            l += (b[0] - l) * frac;
            r += ((v.channels > 1 ? b[1] : b[0]) - r) * frac;
        }
        acc[static_cast<size_t>(2 * k)] += l * gain;
        acc[static_cast<size_t>(2 * k + 1)] += r * gain;
    }
}

void AudioMixer::MixToNow() {
    // Rounded from the whole time elapsed, not added up per call, so rounding does not drift: at
    // 306.25 frames a step, four steps end at 1225, not 1224.
    long long target = std::llround((m_world.GetTime().time - m_startTime) * kFrequency);
    long long count = target - m_written;
    if (count <= 0) return;
    std::vector<float>& acc = m_scratch;
    acc.assign(static_cast<size_t>(2 * count), 0.0f);
    std::erase_if(m_voices, [](const auto& v) { return !v->source; });
    // A frozen source still answers true to IsPlaying, so the listener's pause is tested here. The
    // zeros are still written, which keeps the output in step with the clock.
    if (!AudioListener::Paused()) {
        for (AudioSource* src : AudioSource::All()) {
            if (&src->GetWorld() != &m_world || !src->IsPlaying()) continue;
            auto it = std::find_if(m_voices.begin(), m_voices.end(), [&](const auto& v) { return v->source.Get() == src; });
            if (it == m_voices.end()) {
                m_voices.push_back(std::make_unique<Voice>());
                m_voices.back()->source = Handle<AudioSource>(src);
                it = m_voices.end() - 1;
            }
            MixVoice(**it, *src, count, acc);
        }
    }
    size_t at = m_out.size();
    m_out.resize(at + acc.size());
    for (size_t i = 0; i < acc.size(); ++i) {
        float v = std::clamp(acc[i], -1.0f, 1.0f) * 32767.0f;
        // The cast cuts toward zero, so half a step away from zero first makes it round to the
        // nearest value.
        m_out[at + i] = static_cast<int16_t>(v + (v >= 0 ? 0.5f : -0.5f));
    }
    m_written = target;
}

bool AudioMixer::WriteWav(const std::string& path, std::string* error) const {
    return WriteFileAtomic(path, EncodeWav16(m_out, 2, kFrequency), error);
}

}  // namespace lumo::engine
