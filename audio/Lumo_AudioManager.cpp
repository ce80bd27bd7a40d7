/*
 * Plays background music, tracks and effects, giving tracks and effects an object of their own
 * under the manager, and lets a controller play clips by key through it. Calls by path branch on
 * loadPath: Resources yields a clip at once, while StreamingAssets starts a fetch task whose
 * callback goes on into PlayEffect, StartTrack or SetBg. A fetched clip is owned where it plays,
 * by a ClipHolder or by m_bgOwned. Tracks started by path are in two maps, by id and by path, with
 * handles to the same source. Sources can vanish during a wait, so tasks hold handles and test
 * them on resuming.
 */
#include "audio/Lumo_AudioManager.h"

#include <filesystem>
#include <random>

#include "assets/LumoResManager.h"
#include "engine/bundles/Resources.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/web/AssetReceiveHandlers.h"
#include "engine/web/WebRequest.h"

namespace lumo {
using engine::AudioClip;
using engine::AudioSource;
using engine::Handle;

namespace {

// Keeps a fetched clip alive exactly as long as the object that plays it.
class ClipHolder : public engine::Component {
public:
    std::unique_ptr<AudioClip> clip;
};

// Builds 32 random hex digits with dashes before digits 8, 12, 16 and 20, giving groups of
// 8-4-4-4-12 and 36 characters in all. The generator is static, so it is seeded once and later
// calls continue its sequence.
std::string NewGuid() {
    static std::mt19937_64 rng{std::random_device{}()};
    const char* hex = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 32; ++i) {
        if (i == 8 || i == 12 || i == 16 || i == 20) out += '-';
        out += hex[rng() & 0xF];
    }
    return out;
}

}  // namespace

void Lumo_AudioManager::OnServiceCreated() {
    AudioSource* bg = Object()->GetComponent<AudioSource>();
    // A source already on the object is used as it is, with its own loop setting; only one added
    // here is set to loop.
    if (!bg) {
        bg = Object()->AddComponent<AudioSource>();
        bg->SetLoop(true);
    }
    m_musicAS = Handle<AudioSource>(bg);
}

float Lumo_AudioManager::volume() { return engine::AudioListener::Volume(); }
void Lumo_AudioManager::SetVolume(float v) { engine::AudioListener::SetVolume(v); }
float Lumo_AudioManager::bgMusicVolume() const { return m_musicAS ? m_musicAS->Volume() : 0.0f; }
void Lumo_AudioManager::SetBgMusicVolume(float v) {
    if (m_musicAS) m_musicAS->SetVolume(v);
}

void Lumo_AudioManager::PauseAllAudio(bool paused) { engine::AudioListener::SetPaused(paused); }

AudioClip* Lumo_AudioManager::ResourceClip(const std::string& path) const { return engine::Resources::LoadAudioClip(path); }

// Returns a source that is set up but not yet playing; the caller starts it and arranges its end.
// Parenting to the manager matters: StopSoundEffect and StopAll find sounds by walking the
// manager's children.
AudioSource* Lumo_AudioManager::MakeSource(const std::string& name, AudioClip* clip, float vol, bool loop) {
    engine::SceneObject* o = GetWorld().CreateObject(name, GetTransform());
    o->GetTransform()->localPosition = glm::vec3(0.0f);
    auto* s = o->AddComponent<AudioSource>();
    s->SetLoop(loop);
    s->SetVolume(vol);
    s->SetClip(clip);
    return s;
}

engine::Task Lumo_AudioManager::DestroyLater(Handle<engine::SceneObject> object, double seconds) {
    co_await engine::WaitSeconds(seconds);
    // StopSoundEffect or StopAll may have destroyed the object during the wait, so the handle is
    // resolved only now.
    if (engine::SceneObject* o = object.Get()) GetWorld().Destroy(o);
}

// The path is taken by value because the task outlives the caller's argument. On failure it logs
// and ends without calling onLoaded, so a callback can count on a clip that is not null, but a
// caller who must tidy up after a failure has to watch the task itself.
engine::Task Lumo_AudioManager::LoadFromStreaminAssets(std::string path,
                                                       std::function<void(std::unique_ptr<AudioClip>)> onLoaded,
                                                       bool useSearchPath) {
    const std::string effective = EffectivePath(path, useSearchPath);
    std::error_code ec;
    // With the error_code overload a failed lookup gives false instead of throwing, and the
    // packaged copy is then used.
    const bool updated = std::filesystem::is_regular_file(GetWorld().Dirs().writableDir + "/" + effective, ec);
    const std::string address = (updated ? PathUtil::persistentDataPath() : PathUtil::streamingAssetPath()) + effective;
    engine::WebRequest req(address);
    // The request takes over the handler and body only points to it, so req must stay alive until
    // TakeClip below.
    auto* body = req.SetReceiveHandler(std::make_unique<engine::AudioClipReceiveHandler>());
    req.Send(&GetWorld());
    while (!req.IsDone()) co_await engine::NextFrame{};
    if (req.IsTransportError() || req.IsHttpError()) {
        std::string error = req.IsTransportError() ? req.Error() : "HTTP " + std::to_string(req.ResponseCode());
        engine::Log::Warning("Sound not found: " + error);
        co_return;
    }
    std::string reason;
    auto clip = body->TakeClip(path, reason);
    if (!clip) {
        engine::Log::Warning("Sound not found: " + address + ": " + reason);
        co_return;
    }
    if (onLoaded) onLoaded(std::move(clip));
}

// When owned is set, clip points to the same object. On the early return owned goes out of scope
// and frees the fetched clip.
void Lumo_AudioManager::PlayEffect(AudioClip* clip, float vol, float delay, std::unique_ptr<AudioClip> owned) {
    if (!clip || volume() < 0.01f) return;
    AudioSource* s = MakeSource(clip->Name(), clip, vol, false);
    if (owned) s->Object()->AddComponent<ClipHolder>()->clip = std::move(owned);
    if (delay <= 0) {
        s->Play();
        StartTask(DestroyLater(Handle<engine::SceneObject>(s->Object()), clip->Length()));
    } else {
        // This task both starts the source and destroys it. With a delay of 0.5 and a clip of 2
        // seconds, the sound starts at 0.5 and its object goes at 2.5.
        StartTask(DelayPlayAudio_Lumo(Handle<AudioSource>(s), delay, static_cast<float>(clip->Length())));
    }
}

void Lumo_AudioManager::PlaySoundEffect(AudioClip* clip, float vol, float delay) { PlayEffect(clip, vol, delay, nullptr); }

void Lumo_AudioManager::PlaySoundEffect(const std::string& path, float vol, float delay, bool useSearchPath) {
    // Checked here to save a fetch when muted; PlayEffect checks again, as the volume may have
    // changed by the time the clip arrives.
    if (volume() < 0.01f) return;
    if (loadPath == LoadPath::StreamingAssets) {
        Handle<Lumo_AudioManager> self(this);
        StartTask(LoadFromStreaminAssets(
            path,
            [self, path, vol, delay](std::unique_ptr<AudioClip> clip) {
                if (!self) return;
                // MakeSource names the object after the clip, so this name is what lets
                // StopSoundEffect find the effect by the caller's path, without the search prefix.
                clip->SetName(path);
                // Taken before the call, since argument order is unspecified and clip could be
                // moved from before get() ran.
                AudioClip* raw = clip.get();
                self->PlayEffect(raw, vol, delay, std::move(clip));
            },
            useSearchPath));
        return;
    }
    AudioClip* clip = ResourceClip(EffectivePath(path, useSearchPath));
    if (!clip) {
        engine::Log::Warning("Sound not found: " + path);
        return;
    }
    clip->SetName(path);
    PlayEffect(clip, vol, delay, nullptr);
}

engine::Task Lumo_AudioManager::DelayPlayAudio_Lumo(Handle<AudioSource> source, float delay, float clipLength) {
    co_await engine::WaitSeconds(delay);
    if (AudioSource* s = source.Get()) s->Play();
    co_await engine::WaitSeconds(clipLength);
    if (AudioSource* s = source.Get()) GetWorld().Destroy(s->Object());
}

// Ends at most one effect per call: the first child that does not loop and whose name contains the
// path. Three copies playing at once need three calls.
void Lumo_AudioManager::StopSoundEffect(const std::string& path) {
    for (engine::Transform* child : GetTransform()->Children()) {
        engine::SceneObject* o = child->Object();
        if (!o || o->DestroyPending()) continue;
        AudioSource* s = o->GetComponent<AudioSource>();
        if (!s || s == m_musicAS.Get() || s->Loop() || o->Name().find(path) == std::string::npos) continue;
        GetWorld().Destroy(o);
        return;
    }
}

// Registers the track by id only; PlayMusic by path adds the second map entry itself. The clip
// must not be null.
std::string Lumo_AudioManager::StartTrack(AudioClip* clip, float vol, bool isLoop, bool dontDestroy,
                                          std::unique_ptr<AudioClip> owned) {
    std::string id = NewGuid();
    AudioSource* s = MakeSource("Music_" + id, clip, vol, isLoop);
    // The track is a child of the persistent manager, so it already survives scene
    // loads; `dontDestroy` has nothing more to do.
    (void)dontDestroy;
    if (owned) s->Object()->AddComponent<ClipHolder>()->clip = std::move(owned);
    s->Play();
    m_musicAudio[id] = Handle<AudioSource>(s);
    return id;
}

std::optional<std::string> Lumo_AudioManager::PlayMusic(AudioClip* clip, float vol, bool isLoop, bool dontDestroy) {
    if (!clip) return std::nullopt;
    return StartTrack(clip, vol, isLoop, dontDestroy, nullptr);
}

std::optional<std::string> Lumo_AudioManager::PlayMusic(const std::string& path, float vol, bool isLoop,
                                                        bool dontDestroy, bool useSearchPath) {
    if (path.empty()) {
        engine::Log::Warning("PlayMusic got Null or empty resourcePath");
        return std::nullopt;
    }
    // A live track for this path is reused, never doubled. It keeps its volume, and isLoop is
    // applied only if it had stopped. A dead handle falls through and its entry is replaced by the
    // new track's.
    if (auto it = m_musicPathAudio.find(path); it != m_musicPathAudio.end() && it->second) {
        AudioSource* s = it->second.Get();
        if (!s->IsPlaying()) {
            s->SetLoop(isLoop);
            s->Play();
        }
        // The path map holds no ids, so the id is found by comparing sources.
        for (auto& [id, src] : m_musicAudio)
            if (src.Get() == s) return id;
        return std::nullopt;
    }
    if (loadPath == LoadPath::StreamingAssets) {
        if (!m_fetchingMusic.insert(path).second) return std::nullopt;  // already on its way: one track
        Handle<Lumo_AudioManager> self(this);
        auto task = LoadFromStreaminAssets(
            path,
            [self, path, vol, isLoop, dontDestroy](std::unique_ptr<AudioClip> clip) {
                Lumo_AudioManager* me = self.Get();
                if (!me) return;
                me->m_fetchingMusic.erase(path);
                AudioClip* raw = clip.get();
                std::string id = me->StartTrack(raw, vol, isLoop, dontDestroy, std::move(clip));
                me->m_musicPathAudio[path] = me->m_musicAudio[id];
            },
            useSearchPath);
        engine::TaskHandle h = StartTask(std::move(task));
        // A fetch that failed (or was refused) must not block the path for ever.
        if (!h.IsRunning()) m_fetchingMusic.erase(path);
        else StartTask([](Lumo_AudioManager* me, engine::TaskHandle fetch, std::string p) -> engine::Task {
            // A failed fetch never reaches the callback, so the path is released here. The lambda
            // takes parameters instead of captures because they are copied into the coroutine's
            // frame, while the lambda object is gone once this statement ends.
            co_await fetch;
            me->m_fetchingMusic.erase(p);
        }(this, h, path));
        return std::nullopt;
    }
    AudioClip* clip = ResourceClip(EffectivePath(path, useSearchPath));
    if (!clip) return std::nullopt;
    std::string id = StartTrack(clip, vol, isLoop, dontDestroy, nullptr);
    m_musicPathAudio[path] = m_musicAudio[id];
    return id;
}

void Lumo_AudioManager::StopMusicByGUID(const std::string& id) {
    auto it = m_musicAudio.find(id);
    if (it == m_musicAudio.end()) return;
    // If the source is already gone, its path entry stays behind as a dead handle, which PlayMusic
    // and GetMusicByPath both cope with.
    if (AudioSource* s = it->second.Get()) {
        s->Stop();
        for (auto p = m_musicPathAudio.begin(); p != m_musicPathAudio.end(); ++p)
            if (p->second.Get() == s) {
                // The erase invalidates the iterator, so the loop must end here.
                m_musicPathAudio.erase(p);
                break;
            }
        GetWorld().Destroy(s->Object());
    }
    m_musicAudio.erase(id);
}

void Lumo_AudioManager::StopMusicByPath(const std::string& path) {
    auto it = m_musicPathAudio.find(path);
    if (it == m_musicPathAudio.end()) return;
    if (AudioSource* s = it->second.Get()) {
        s->Stop();
        for (auto g = m_musicAudio.begin(); g != m_musicAudio.end(); ++g)
            if (g->second.Get() == s) {
                m_musicAudio.erase(g);
                break;
            }
        GetWorld().Destroy(s->Object());
    }
    m_musicPathAudio.erase(path);
}

AudioSource* Lumo_AudioManager::GetMusicByGUID(const std::string& id) const {
    auto it = m_musicAudio.find(id);
    return it == m_musicAudio.end() ? nullptr : it->second.Get();
}

AudioSource* Lumo_AudioManager::GetMusicByPath(const std::string& path) const {
    auto it = m_musicPathAudio.find(path);
    return it == m_musicPathAudio.end() ? nullptr : it->second.Get();
}

// Sweeps out tracks whose source is gone or that do not loop and have ended. Ids are copied first
// because StopMusicByGUID erases from the map being walked. A looping track that was stopped stays
// registered.
void Lumo_AudioManager::OnPhysicsStep() {
    if (m_musicAudio.empty()) return;
    m_removeGuids.clear();
    for (auto& [id, s] : m_musicAudio)
        if (!s || (!s->Loop() && !s->IsPlaying())) m_removeGuids.push_back(id);
    for (const std::string& id : m_removeGuids) StopMusicByGUID(id);
    m_removeGuids.clear();
}

void Lumo_AudioManager::SetBg(AudioClip* clip, const std::string& path, bool isContinue, std::unique_ptr<AudioClip> owned) {
    AudioSource* bg = m_musicAS.Get();
    if (!clip || !bg) return;
    // By path, the same path is the same music: a new fetch is a new clip of the same sound.
    const bool same = bg->Clip() == clip || (!path.empty() && path == m_bgPath && bg->Clip());
    // Leaving here keeps the playing clip and its owner, and a newly fetched copy in owned is
    // freed on return.
    if (isContinue && same && bg->IsPlaying()) return;
    bg->SetClip(clip);
    bg->Play();
    // Empty when the caller passed a clip directly, so a later request by path is not mistaken for
    // the same music.
    m_bgPath = path;
    m_bgOwned = std::move(owned);  // after SetClip: the old owned clip is no longer played
}

void Lumo_AudioManager::PlayBgMusic(AudioClip* clip, bool isContinue) { SetBg(clip, "", isContinue, nullptr); }

void Lumo_AudioManager::PlayBgMusic(const std::string& path, bool isContinue, bool useSearchPath) {
    if (loadPath == LoadPath::StreamingAssets) {
        AudioSource* bg = m_musicAS.Get();
        if (isContinue && bg && path == m_bgPath && bg->Clip() && bg->IsPlaying()) return;  // no fetch needed
        Handle<Lumo_AudioManager> self(this);
        StartTask(LoadFromStreaminAssets(
            path,
            [self, path, isContinue](std::unique_ptr<AudioClip> clip) {
                if (!self) return;
                AudioClip* raw = clip.get();
                self->SetBg(raw, path, isContinue, std::move(clip));
            },
            useSearchPath));
        return;
    }
    AudioClip* clip = ResourceClip(EffectivePath(path, useSearchPath));
    if (clip) SetBg(clip, path, isContinue, nullptr);
}

void Lumo_AudioManager::StopBgMusic() {
    // The clip and m_bgPath are kept, but a later PlayBgMusic with isContinue still starts the
    // music, as it also asks for IsPlaying.
    if (m_musicAS) m_musicAS->Stop();
}

void Lumo_AudioManager::StopAll(bool stopBgMusic) {
    for (auto& [id, s] : m_musicAudio)
        if (AudioSource* src = s.Get()) {
            src->Stop();
            GetWorld().Destroy(src->Object());
        }
    m_musicAudio.clear();
    m_musicPathAudio.clear();
    // Takes the effects, including delayed ones not yet started, and skips tracks already marked
    // above. The background source sits on the manager's own object, not on a child, so it
    // survives this walk.
    for (engine::Transform* child : GetTransform()->Children())
        if (child->Object() && !child->Object()->DestroyPending()) GetWorld().Destroy(child->Object());
    if (stopBgMusic) StopBgMusic();
}

// ---- AudioController

void AudioController::OnCreated() {
    s_instance = Handle<AudioController>(this);
    for (const AudioRec& r : audios) {
        if (r.key.empty()) continue;
        if (!index.emplace(r.key, r.clip).second)
            engine::Log::Warning("AudioController: key " + r.key + " is listed more than once; the first is kept");
    }
}

void AudioController::OnDestroyed() {
    // Another controller may have registered itself since, and its registration must not be
    // cleared.
    if (s_instance.Get() == this) s_instance.Reset();
}

// An absent key is silent, while an unknown key or an empty clip handle logs a warning; all three
// give null.
AudioClip* AudioController::Lookup(const std::optional<std::string>& key) {
    if (!key) return nullptr;
    auto it = index.find(*key);
    if (it == index.end()) {
        engine::Log::Warning("Audio Key:" + *key + " not found");
        return nullptr;
    }
    if (!it->second) {
        engine::Log::Warning("Audio Clip For Key:" + *key + " is null");
        return nullptr;
    }
    return it->second.Get();
}

void AudioController::PlayOnce(const std::optional<std::string>& key, float delay) {
    AudioClip* clip = Lookup(key);
    // A clip that is not null proves that key holds a value, so it can be dereferenced.
    if (clip) StartTask(PlayOnceTask(*key, Handle<AudioClip>(clip), delay));
}

engine::Task AudioController::PlayOnceTask(std::string key, Handle<AudioClip> clip, float delay) {
    if (delay > 0) co_await engine::WaitSeconds(delay);
    // Tested after the delay, so the limit counts copies at the moment of playing. With a limit of
    // 3, a fourth overlapping call is dropped, not queued.
    if (sfxCounter[key] >= maxCountAtSameTime || !clip) co_return;
    ++sfxCounter[key];
    const double length = clip->Length();
    if (Lumo_AudioManager* m = Lumo_AudioManager::Instance()) m->PlaySoundEffect(clip.Get(), 1.0f, 0.0f);
    co_await engine::WaitSeconds(length);
    // The slot is freed after the clip's length, even if the effect was stopped sooner.
    --sfxCounter[key];
}

std::optional<std::string> AudioController::Play(const std::optional<std::string>& key, bool loop) {
    AudioClip* clip = Lookup(key);
    if (!clip) return std::nullopt;
    Lumo_AudioManager* m = Lumo_AudioManager::Instance();
    return m ? m->PlayMusic(clip, 1.0f, loop, false) : std::nullopt;
}

void AudioController::Stop(const std::string& id) {
    if (Lumo_AudioManager* m = Lumo_AudioManager::Instance()) m->StopMusicByGUID(id);
}

void AudioController::StopAll() {
    // Ends the manager's tracks and effects, including those started elsewhere, but leaves
    // background music playing.
    if (Lumo_AudioManager* m = Lumo_AudioManager::Instance()) m->StopAll(false);
}

}  // namespace lumo
