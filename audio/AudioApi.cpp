// Lumo_AudioManager and AudioController as scripts see them.
#include "audio/Lumo_AudioManager.h"

#include "engine/bundles/AssetStore.h"
#include "engine/lua/AssetClasses.h"
#include "engine/lua/ClassDecl.h"
#include "services/PluginManager.h"

namespace lumo {
namespace {

using engine::AudioClip;
using engine::ClassDecl;
using M = Lumo_AudioManager;

M* Instance() { return M::Instance(); }
// The master volume is static in the manager, so the object is not used; it is there because a
// property function takes it as first argument. The background volume below belongs to the
// instance.
float Volume(M*) { return M::volume(); }
void SetVolume(M*, float v) { M::SetVolume(v); }
float BgVolume(M* m) { return m->bgMusicVolume(); }
void SetBgVolume(M* m, float v) { m->SetBgMusicVolume(v); }
engine::AudioSource* Bgm(M* m) { return m->BgmAudioSource(); }
int LoadPathOf(M* m) { return static_cast<int>(m->loadPath); }
// Only 1 selects StreamingAssets; 0, 2 or -1 all select Resources, so no number outside the enum
// is stored.
void SetLoadPath(M* m, int p) { m->loadPath = p == 1 ? M::LoadPath::StreamingAssets : M::LoadPath::Resources; }

// Decides between the clip and the path form of the play functions. A string has no clip box, so
// it gives false and the caller goes on to read a path.
bool IsClip(lua_State* L, int idx) {
    engine::LuaBox* b = engine::ToBox(L, idx);
    return b && b->cls->IsA(engine::g_classOf<AudioClip>);
}
// Nil and a missing argument both give the fallback, while a value that is no number raises a Lua
// error. An explicit 0 is kept, so a script can ask for volume 0.
float OptFloat(lua_State* L, int idx, float fallback) {
    return lua_isnoneornil(L, idx) ? fallback : static_cast<float>(luaL_checknumber(L, idx));
}
// Anything but false and nil is true here, the number 0 included.
bool OptBool(lua_State* L, int idx, bool fallback) { return lua_isnoneornil(L, idx) ? fallback : lua_toboolean(L, idx) != 0; }

// PlaySoundEffect(path[, volume, delay, useSearchPath]) or (clip[, volume, delay])
int PlaySoundEffect(lua_State* L) {
    return engine::binder::Guarded(L, [L] {
        M* m = engine::binder::Self<M>(L);
        // The manager is at index 1, so the path or clip is at 2. PlaySoundEffect("hit", nil, 0.5)
        // plays at volume 1 after a delay of 0.5 with the search path on. The clip form reads
        // nothing past index 4, since a clip needs no lookup.
        if (IsClip(L, 2)) m->PlaySoundEffect(engine::Get<AudioClip*>(L, 2), OptFloat(L, 3, 1), OptFloat(L, 4, 0));
        else m->PlaySoundEffect(engine::Get<std::string>(L, 2), OptFloat(L, 3, 1), OptFloat(L, 4, 0), OptBool(L, 5, true));
        return 0;
    });
}
// PlayMusic(path[, volume, isLoop, dontDestroy, useSearchPath]) or (clip[, volume, isLoop, dontDestroy]) -> id or nil
int PlayMusic(lua_State* L) {
    return engine::binder::Guarded(L, [L] {
        M* m = engine::binder::Self<M>(L);
        // Stays empty when no track was started or resumed; pushing it then gives nil, so the
        // script gets exactly one result either way.
        std::optional<std::string> id;
        if (IsClip(L, 2))
            id = m->PlayMusic(engine::Get<AudioClip*>(L, 2), OptFloat(L, 3, 1), OptBool(L, 4, true), OptBool(L, 5, false));
        else
            id = m->PlayMusic(engine::Get<std::string>(L, 2), OptFloat(L, 3, 1), OptBool(L, 4, true), OptBool(L, 5, false),
                              OptBool(L, 6, true));
        engine::Push(L, id);
        return 1;
    });
}
// PlayBgMusic(path[, isContinue, useSearchPath]) or (clip[, isContinue])
int PlayBgMusic(lua_State* L) {
    return engine::binder::Guarded(L, [L] {
        M* m = engine::binder::Self<M>(L);
        // isContinue is at index 3 in both forms and defaults to true; only the path form goes on
        // to read useSearchPath at 4.
        if (IsClip(L, 2)) m->PlayBgMusic(engine::Get<AudioClip*>(L, 2), OptBool(L, 3, true));
        else m->PlayBgMusic(engine::Get<std::string>(L, 2), OptBool(L, 3, true), OptBool(L, 4, true));
        return 0;
    });
}
void StopSoundEffect(M* m, std::string p) { m->StopSoundEffect(p); }
void StopMusicByGUID(M* m, std::string id) { m->StopMusicByGUID(id); }
void StopMusicByPath(M* m, std::string p) { m->StopMusicByPath(p); }
engine::AudioSource* GetByGUID(M* m, std::string id) { return m->GetMusicByGUID(id); }
engine::AudioSource* GetByPath(M* m, std::string p) { return m->GetMusicByPath(p); }
void StopAll(M* m, bool bg) { m->StopAll(bg); }
// The clip stays owned by the manager's object that fetched it: scripts get it to play.
void LoadFromStreaminAssets(M* m, std::string path, std::function<void(AudioClip*)> onLoaded, std::optional<bool> useSearchPath) {
    // The fetch can finish after the manager is gone. The callback holds a handle, which can be
    // tested for that, where a captured raw pointer would dangle.
    engine::Handle<M> self(m);
    m->StartTask(m->LoadFromStreaminAssets(
        path,
        [self, onLoaded](std::unique_ptr<AudioClip> clip) {
            // Returning here destroys the clip with its unique pointer, and the script's callback
            // does not run.
            if (!self) return;
            // The raw pointer is taken before the move, because the unique pointer is null
            // afterwards. The store then owns the clip; without that it would be destroyed when
            // this callback returns, and the script would be left with a dead object. The clip is
            // kept even when no onLoaded was given.
            AudioClip* raw = clip.get();
            engine::AssetStore::Shared().Keep(std::move(clip));
            if (onLoaded) onLoaded(raw);
        },
        useSearchPath.value_or(true)));
}

AudioController* ControllerInstance() { return AudioController::Instance(); }
// A missing delay means at once. The key is passed on as an optional, so the controller itself
// decides what a missing one means. In Play below a missing loop means false, whereas PlayMusic
// loops unless told not to.
void PlayOnce(AudioController* c, std::optional<std::string> key, std::optional<float> delay) { c->PlayOnce(key, delay.value_or(0)); }
std::optional<std::string> Play(AudioController* c, std::optional<std::string> key, std::optional<bool> loop) {
    return c->Play(key, loop.value_or(false));
}
void Stop(AudioController* c, std::string id) { c->Stop(id); }
void ControllerStopAll(AudioController* c) { c->StopAll(); }

}  // namespace

// The hook is a static member of PluginManager, so one assignment serves the whole program and
// replaces a hook set earlier.
void InstallAdsAudioPause() { PluginManager::audioPause = &Lumo_AudioManager::PauseAllAudio; }

void DeclareAudioApi() {
    engine::DeclareAssetClasses();
    // PlaySoundEffect, PlayMusic and PlayBgMusic are Raw entries because their first argument is
    // either a path or a clip. The type lists beside them count from the argument after the
    // manager and should follow the indexes read in the functions above.
    engine::Declare<M>("Lumo_AudioManager", "All sound of the app: background music, music tracks by id and path, and sound effects.", [](ClassDecl<M>& d) {
        d.Base<engine::Component>()
            .StaticProperty<&Instance>("Instance", "The manager, made on first use.")
            .Property<&Volume, &SetVolume>("volume", "The master volume 0..1 (not stored).")
            .Property<&BgVolume, &SetBgVolume>("bgMusicVolume", "Volume of the background channel.")
            .Property<&Bgm>("BgmAudioSource", "The background channel's audio source.")
            .Property<&LoadPathOf, &SetLoadPath>("loadPath", "Where clips named by path come from (LoadPath: 0 Resources, 1 StreamingAssets).")
            .Field<&M::searchPath>("searchPath", "Prefix put before a clip path when useSearchPath is set.")
            .Raw("PlaySoundEffect", &PlaySoundEffect, false, "Plays an effect: (path, volume, delay, useSearchPath) or (clip, volume, delay).",
                 {"string|AudioClip", "number?", "number?", "boolean?"})
            .Method<&StopSoundEffect>("StopSoundEffect", "Stops one playing effect whose name contains the path.")
            .Raw("PlayMusic", &PlayMusic, false,
                 "Starts or resumes a track: (path, volume, isLoop, dontDestroy, useSearchPath) or (clip, volume, isLoop, dontDestroy); its id or nil.",
                 {"string|AudioClip", "number?", "boolean?", "boolean?", "boolean?"}, "string?")
            .Method<&StopMusicByGUID>("StopMusicByGUID", "Stops and removes a track by id.")
            .Method<&StopMusicByPath>("StopMusicByPath", "Stops and removes the track of a path.")
            .Method<&GetByGUID>("GetMusicByGUID", "The track's audio source, or nil.")
            .Method<&GetByPath>("GetMusicByPath", "The audio source of a path's track, or nil.")
            .Raw("PlayBgMusic", &PlayBgMusic, false, "Sets and plays the background clip: (path, isContinue, useSearchPath) or (clip, isContinue).",
                 {"string|AudioClip", "boolean?", "boolean?"})
            .Method<&M::StopBgMusic>("StopBgMusic", "Stops the background channel.")
            .Method<&StopAll>("StopAll", "Stops every track and effect, and the background music when asked.")
            .Method<&LoadFromStreaminAssets>("LoadFromStreaminAssets", "Fetches a clip file (writable copy first): (path, onLoaded(clip), useSearchPath).")
            .Enum("LoadPath", {{"Resources", 0}, {"StreamingAssets", 1}}, "Where clips named by path come from.");
    });
    // Declared ahead of AudioController, whose audios field holds these pairs.
    engine::Declare<AudioRec>("AudioRec", "A key and its clip, for AudioController.audios.", [](ClassDecl<AudioRec>& d) {
        d.Field<&AudioRec::key>("key", "The key scripts play it by.").Field<&AudioRec::clip>("clip", "The clip.");
    });
    // PlayOnce returns nothing, so a single effect cannot be stopped from here except through
    // StopAll; Play returns the id that Stop takes.
    engine::Declare<AudioController>("AudioController", "A scene's keys and clips, played through the audio manager, at most maxCountAtSameTime copies of a key at once.", [](ClassDecl<AudioController>& d) {
        d.Base<engine::Component>()
            .StaticProperty<&ControllerInstance>("Instance", "The most recently created controller, or nil.")
            .Field<&AudioController::audios>("audios", "The key and clip pairs (set before the component is created).")
            .Field<&AudioController::maxCountAtSameTime>("maxCountAtSameTime", "Most copies of one key's effect at once (default 3).")
            .Method<&PlayOnce>("PlayOnce", "Plays a key's clip as an effect after a delay in seconds.")
            .Method<&Play>("Play", "Starts a key's clip as a track (looping as asked); its id or nil.")
            .Method<&Stop>("Stop", "Stops a track by id.")
            .Method<&ControllerStopAll>("StopAll", "Stops all tracks and effects, not the background music.");
    });
}

}  // namespace lumo
