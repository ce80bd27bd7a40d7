// Lumo_AudioManager: all sound of the app on three channels: one background-music
// channel (the source on the manager's object), music tracks by a generated id
// and by their path, and fire-and-forget sound effects, each on a source of its
// own below the manager's object. Clips named by path come from the built-in
// resources or by web request (the writable data directory first, then the
// package's streaming assets). Missing clips log a warning and play nothing.
// Main thread only; delays and fetches are tasks of the manager.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/audio/AudioSource.h"
#include "engine/core/SingletonService.h"
#include "engine/time/Task.h"

namespace lumo {

class Lumo_AudioManager : public engine::SingletonService<Lumo_AudioManager> {
public:
    static constexpr const char* kServiceName = "AudioManager";
    enum class LoadPath { Resources = 0, StreamingAssets = 1 };

    LoadPath loadPath = LoadPath::Resources;
    std::string searchPath;

    static float volume();
    static void SetVolume(float v);
    float bgMusicVolume() const;
    void SetBgMusicVolume(float v);
    engine::AudioSource* BgmAudioSource() const { return m_musicAS.Get(); }

    void PlaySoundEffect(const std::string& path, float volume, float delay, bool useSearchPath);
    void PlaySoundEffect(engine::AudioClip* clip, float volume, float delay);
    void StopSoundEffect(const std::string& path);
    // The track's id; none for an empty path, a missing clip, or a clip still being fetched.
    std::optional<std::string> PlayMusic(const std::string& path, float volume, bool isLoop, bool dontDestroy,
                                         bool useSearchPath);
    std::optional<std::string> PlayMusic(engine::AudioClip* clip, float volume, bool isLoop, bool dontDestroy);
    void StopMusicByGUID(const std::string& id);
    void StopMusicByPath(const std::string& path);
    engine::AudioSource* GetMusicByGUID(const std::string& id) const;
    engine::AudioSource* GetMusicByPath(const std::string& path) const;
    void PlayBgMusic(const std::string& path, bool isContinue, bool useSearchPath);
    void PlayBgMusic(engine::AudioClip* clip, bool isContinue);
    void StopBgMusic();
    void StopAll(bool stopBgMusic);

    // Task: fetches the clip file and hands it over (the receiver takes ownership).
    engine::Task LoadFromStreaminAssets(std::string path, std::function<void(std::unique_ptr<engine::AudioClip>)> onLoaded,
                                        bool useSearchPath);
    engine::Task DelayPlayAudio_Lumo(engine::Handle<engine::AudioSource> source, float delay, float clipLength);

    // The ads' pause of all audio (the listener's pause: every source keeps its place).
    static void PauseAllAudio(bool paused);

    // Tracks now, for diagnostics and tests.
    size_t TrackCount() const { return m_musicAudio.size(); }

protected:
    void OnServiceCreated() override;
    void OnPhysicsStep() override;

private:
    std::string EffectivePath(const std::string& path, bool useSearchPath) const { return useSearchPath ? searchPath + path : path; }
    engine::AudioClip* ResourceClip(const std::string& path) const;
    engine::AudioSource* MakeSource(const std::string& name, engine::AudioClip* clip, float volume, bool loop);
    engine::Task DestroyLater(engine::Handle<engine::SceneObject> object, double seconds);
    std::string StartTrack(engine::AudioClip* clip, float volume, bool isLoop, bool dontDestroy,
                           std::unique_ptr<engine::AudioClip> owned);
    void PlayEffect(engine::AudioClip* clip, float volume, float delay, std::unique_ptr<engine::AudioClip> owned);
    void SetBg(engine::AudioClip* clip, const std::string& path, bool isContinue, std::unique_ptr<engine::AudioClip> owned);

    engine::Handle<engine::AudioSource> m_musicAS;
    std::map<std::string, engine::Handle<engine::AudioSource>> m_musicAudio;
    std::map<std::string, engine::Handle<engine::AudioSource>> m_musicPathAudio;
    std::vector<std::string> m_removeGuids;
    std::set<std::string> m_fetchingMusic;   // paths whose clip is on its way
    std::unique_ptr<engine::AudioClip> m_bgOwned;  // a fetched background clip
    std::string m_bgPath;                          // the path the background clip came from
};

// AudioRec: a key and its clip, set in the content editor.
struct AudioRec {
    std::string key;
    engine::Handle<engine::AudioClip> clip;
};

// AudioController: a per-scene map of keys to clips, played through the manager,
// with at most `maxCountAtSameTime` copies of one key's effect at once.
class AudioController : public engine::Component {
public:
    static AudioController* Instance() { return s_instance.Get(); }

    std::vector<AudioRec> audios;
    std::map<std::string, engine::Handle<engine::AudioClip>> index;
    int maxCountAtSameTime = 3;
    std::map<std::string, int> sfxCounter;

    void PlayOnce(const std::optional<std::string>& key, float delay);
    std::optional<std::string> Play(const std::optional<std::string>& key, bool loop);
    void Stop(const std::string& id);
    void StopAll();

protected:
    void OnCreated() override;
    void OnDestroyed() override;

private:
    engine::AudioClip* Lookup(const std::optional<std::string>& key);
    engine::Task PlayOnceTask(std::string key, engine::Handle<engine::AudioClip> clip, float delay);

    static inline engine::Handle<AudioController> s_instance;
};

void DeclareAudioApi();
// Full-screen ads pause and resume all audio through this.
void InstallAdsAudioPause();

}  // namespace lumo
