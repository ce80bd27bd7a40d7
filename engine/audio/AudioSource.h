// engine/audio: clips play on audio sources, whose `time` and `isPlaying` follow
// the game clock of their world (the virtual clock in tests), so a non-looping
// source stops at its clip's end whether or not anything listens. Nothing is
// heard by default: an AudioMixer, when the runner makes one, renders the live
// sources into a 44.1 kHz stereo WAV. The listener holds the master volume and
// the global pause. Main thread only.
#pragma once

#include <vector>

#include "engine/bundles/AudioClip.h"
#include "engine/core/Component.h"

namespace lumo::engine {

class AudioSource : public Component {
public:
    ~AudioSource() override;

    AudioClip* Clip() const { return m_clip.Get(); }
    // A new clip stops the source.
    void SetClip(AudioClip* clip);
    float Volume() const { return m_volume; }
    void SetVolume(float v);  // clamped to 0..1
    bool Loop() const { return m_loop; }
    void SetLoop(bool loop) { m_loop = loop; }

    // From the start (or from the `time` set while stopped).
    void Play();
    void Stop();
    void Pause();
    void UnPause();
    // Playing and not past a non-looping clip's end; false while paused by Pause,
    // still true while the listener's pause freezes it.
    bool IsPlaying() const;
    // Seconds into the clip.
    double Time() const;
    void SetTime(double seconds);

    // Seconds since play began, loops not folded (0 when stopped).
    double PlayedSeconds() const {
        Settle();
        return RawTime();
    }
    // Bumped whenever playback jumps (play, stop, seek): a mixer restarts its stream then.
    unsigned Generation() const { return m_generation; }
    // The live sources of every world, in the order they were made.
    static const std::vector<AudioSource*>& All();
    // The listener's pause: frozen sources keep their time.
    static void PauseAll(bool paused);

protected:
    void OnCreated() override;
    void OnDestroyed() override;

private:
    double Now() const;
    double RawTime() const;  // unwrapped seconds since the start of play
    void Settle() const;     // turns a finished non-looping play into a stop

    Handle<AudioClip> m_clip;
    float m_volume = 1.0f;
    bool m_loop = false;
    mutable bool m_playing = false;
    bool m_paused = false;      // own pause
    bool m_frozen = false;      // the listener's pause
    double m_offset = 0.0;      // seconds played before m_anchor
    double m_anchor = 0.0;      // world time when the clock last started running
    unsigned m_generation = 0;
    bool m_registered = false;
};

// The master volume and the global pause (process-wide, as the engine's listener is).
class AudioListener {
public:
    static float Volume();
    static void SetVolume(float v);  // clamped to 0..1
    static bool Paused();
    static void SetPaused(bool paused);
    // Back to volume 1, not paused (tests, a new run).
    static void Reset();
};

}  // namespace lumo::engine
