/*
 * Keeps each source's playback position as arithmetic on the world clock, with no per-frame
 * update. The position is m_offset plus, while running, the time since m_anchor; pausing folds the
 * running part into m_offset and resuming sets a new anchor. The end of a clip is noticed only
 * when a method calls Settle. Live sources sit in one shared list, through which the listener's
 * pause reaches them.
 */
#include "engine/audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "engine/core/World.h"

namespace lumo::engine {
namespace {

std::vector<AudioSource*>& Sources() {
    static std::vector<AudioSource*> sources;
    return sources;
}
float g_volume = 1.0f;
bool g_paused = false;

}  // namespace

AudioSource::~AudioSource() {
    if (m_registered) std::erase(Sources(), this);
}

void AudioSource::OnCreated() {
    if (!m_registered) Sources().push_back(this);
    m_registered = true;
    // A source made during the listener's pause starts frozen, and PauseAll(false) later sets it
    // running.
    m_frozen = g_paused;
}

void AudioSource::OnDestroyed() {
    if (m_registered) std::erase(Sources(), this);
    m_registered = false;
}

const std::vector<AudioSource*>& AudioSource::All() { return Sources(); }

double AudioSource::Now() const { return Object() ? GetWorld().GetTime().time : 0.0; }

double AudioSource::RawTime() const {
    return m_offset + (m_playing && !m_paused && !m_frozen ? Now() - m_anchor : 0.0);
}

void AudioSource::Settle() const {
    if (!m_playing || m_loop) return;
    AudioClip* clip = m_clip.Get();
    // Playing without a clip also ends here, so Play on an empty source stops at once.
    if (!clip || RawTime() + kTimeEpsilon >= clip->Length()) {
        auto* self = const_cast<AudioSource*>(this);
        self->m_playing = false;
        self->m_paused = false;
        self->m_offset = 0.0;
    }
}

void AudioSource::SetClip(AudioClip* clip) {
    Stop();
    m_clip = Handle<AudioClip>(clip);
}

// NaN would pass through clamp unchanged, so any value that is not finite becomes 0, infinity
// included.
void AudioSource::SetVolume(float v) { m_volume = std::clamp(std::isfinite(v) ? v : 0.0f, 0.0f, 1.0f); }

void AudioSource::Play() {
    // A stopped source starts from the time set by SetTime. One that is playing or paused goes
    // back to 0, since m_playing stays true through a pause.
    if (!m_playing) m_offset = std::max(0.0, m_offset);
    else m_offset = 0.0;
    m_playing = true;
    m_paused = false;
    m_anchor = Now();
    ++m_generation;
    Settle();
}

void AudioSource::Stop() {
    if (m_playing || m_offset != 0.0) ++m_generation;
    m_playing = false;
    m_paused = false;
    m_offset = 0.0;
}

void AudioSource::Pause() {
    Settle();
    if (!m_playing || m_paused) return;
    // Must come before m_paused is set, after which RawTime no longer counts the running part.
    m_offset = RawTime();
    m_paused = true;
}

void AudioSource::UnPause() {
    if (!m_playing || !m_paused) return;
    m_paused = false;
    m_anchor = Now();
}

bool AudioSource::IsPlaying() const {
    Settle();
    return m_playing && !m_paused;
}

double AudioSource::Time() const {
    Settle();
    double t = RawTime();
    AudioClip* clip = m_clip.Get();
    if (m_loop && clip && clip->Length() > 0) t = std::fmod(t, clip->Length());
    return t;
}

void AudioSource::SetTime(double seconds) {
    AudioClip* clip = m_clip.Get();
    double len = clip ? clip->Length() : 0.0;
    // Without a clip the length is 0, so any time becomes 0.
    m_offset = std::clamp(std::isfinite(seconds) ? seconds : 0.0, 0.0, len);
    m_anchor = Now();
    ++m_generation;
}

void AudioSource::PauseAll(bool paused) {
    for (AudioSource* s : Sources()) {
        // Skips sources already in the wanted state, so a frozen one is not folded twice nor a
        // running one re-anchored.
        if (s->m_frozen == paused) continue;
        if (paused) {
            s->Settle();
            s->m_offset = s->RawTime();
            s->m_frozen = true;
        } else {
            s->m_frozen = false;
            s->m_anchor = s->Now();
        }
    }
}

float AudioListener::Volume() { return g_volume; }
void AudioListener::SetVolume(float v) { g_volume = std::clamp(std::isfinite(v) ? v : 0.0f, 0.0f, 1.0f); }
bool AudioListener::Paused() { return g_paused; }
void AudioListener::SetPaused(bool paused) {
    if (g_paused == paused) return;
    g_paused = paused;
    AudioSource::PauseAll(paused);
}
void AudioListener::Reset() {
    // Goes through SetPaused so that frozen sources get a new anchor and run again.
    SetPaused(false);
    g_volume = 1.0f;
}

}  // namespace lumo::engine
