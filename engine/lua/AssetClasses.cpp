/*
 * Gives Lua its asset and audio classes and resolves asset references for object templates.
 * DeclareAssetClasses registers the classes, mostly through small free functions, and adds
 * Instantiate to SceneObject. A script's Instantiate call goes on to InstantiateTemplate, which
 * finds the template's own bundle and hands the loader a resolver made by BundleAssets; that
 * resolver looks names up with Find. The loaded bundles come from the shared AssetStore, and
 * objects are built in the current world.
 */
#include "engine/lua/AssetClasses.h"


#include "engine/bundles/AssetBundle.h"
#include "engine/bundles/AssetStore.h"
#include "engine/audio/AudioSource.h"
#include "engine/bundles/AudioClip.h"
#include "engine/bundles/Material.h"
#include "engine/bundles/ObjectTemplate.h"
#include "engine/bundles/Sprite.h"
#include "engine/bundles/TextAsset.h"
#include "engine/bundles/Texture2D.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/lua/ClassDecl.h"
#include "engine/lua/EngineClasses.h"
#include "engine/render/RenderClasses.h"

namespace lumo::engine {
namespace {

// Names are compared first, so LoadAsset runs only where the name is listed; the pointer test then
// tells apart bundles that hold assets of the same name. Null when no loaded bundle gives this
// very asset.
AssetBundle* OwnerOf(const Asset* asset) {
    for (AssetBundle* b : AssetStore::Shared().Bundles())
        for (const std::string& n : b->AssetNames())
            if (n == asset->Name() && b->LoadAsset(n) == asset) return b;
    return nullptr;
}

// Null has two meanings, told apart by error: it is left untouched when the bundle is null or
// lacks the name, and set when the asset has the wrong class. BundleAssets relies on this to
// choose between searching on and stopping. A null want accepts any class.
EngineObject* Find(AssetBundle* bundle, const std::string& name, const ClassInfo* want, std::string& error) {
    if (!bundle || !bundle->Contains(name)) return nullptr;
    Asset* a = bundle->LoadAsset(name, &error);
    if (!a) return nullptr;
    // The asset's dynamic class is tested, so a want of Asset also accepts a Sprite.
    const ClassInfo* cls = ClassRegistry::Global().Dynamic(a, nullptr);
    if (want && (!cls || !cls->IsA(want))) {
        error = "asset " + name + " is not a " + want->name;
        return nullptr;
    }
    return a;
}

// Accessors are free functions taking the object first, so they can be passed as template
// arguments to Property and Method below.
std::string AssetName(Asset* a) { return a->Name(); }
std::string BundleName(AssetBundle* b) { return b->Name(); }
std::vector<std::string> BundleAssetNames(AssetBundle* b) { return b->AssetNames(); }
bool BundleContains(AssetBundle* b, std::string n) { return b->Contains(n); }
Asset* BundleLoadAsset(AssetBundle* b, std::string n) {
    // A misspelt name would otherwise only show as a nil later on.
    if (!b->Contains(n)) Log::Warning("AssetBundle " + b->Name() + " has no asset \"" + n + "\"");
    // A missing name still goes to LoadAsset after the warning.
    return b->LoadAsset(n);
}
void BundleUnload(AssetBundle* b, bool all) { b->Unload(all); }
std::string Text(TextAsset* t) { return std::string(t->Text()); }
Texture2D* SpriteTexture(Sprite* s) { return s->Texture(); }
// Returned by value, so writing to the result's fields does not change the sprite.
SpriteRect SpriteRectOf(Sprite* s) { return s->Rect(); }
float SpritePpu(Sprite* s) { return s->PixelsPerUnit(); }
double ClipLength(AudioClip* c) { return c->Length(); }
int ClipChannels(AudioClip* c) { return c->Channels(); }
int ClipFrequency(AudioClip* c) { return c->Frequency(); }
double ClipSamples(AudioClip* c) { return static_cast<double>(c->Samples()); }
AudioClip* SourceClip(AudioSource* s) { return s->Clip(); }
void SourceSetClip(AudioSource* s, AudioClip* c) { s->SetClip(c); }
float SourceVolume(AudioSource* s) { return s->Volume(); }
void SourceSetVolume(AudioSource* s, float v) { s->SetVolume(v); }
bool SourceLoop(AudioSource* s) { return s->Loop(); }
void SourceSetLoop(AudioSource* s, bool l) { s->SetLoop(l); }
bool SourcePlaying(AudioSource* s) { return s->IsPlaying(); }
double SourceTime(AudioSource* s) { return s->Time(); }
void SourceSetTime(AudioSource* s, double t) { s->SetTime(t); }
glm::vec2 SpritePivot(Sprite* s) { return s->Pivot(); }
std::string ClipFormat(AudioClip* c) { return c->Format(); }

// SceneObject.Instantiate(template[, parent]) -> the new root, or nil (logged).
SceneObject* Instantiate(ObjectTemplate* tpl, Transform* parent) {
    // Bad calls from a script throw here, while InstantiateTemplate answers a missing world with
    // null, which C++ callers must check.
    if (!tpl) throw std::runtime_error("Instantiate needs an object template");
    if (!World::Current()) throw std::runtime_error("no world is running");
    return InstantiateTemplate(*tpl, parent);
}

}  // namespace

SceneObject* InstantiateTemplate(const ObjectTemplate& tpl, Transform* parent) {
    World* world = World::Current();
    if (!world) return nullptr;
    std::string error;
    // The owner may be null when no loaded bundle holds the template; plain names are then looked
    // up in the loaded bundles alone.
    SceneObject* root =
        TemplateLoader::Instantiate(*world, std::string_view(tpl.Json()), parent, BundleAssets(OwnerOf(&tpl)), &error);
    if (!root) Log::Error("template " + tpl.Name() + ": " + error);
    return root;
}

// The home bundle is fetched from its Handle at each lookup, and Find treats a null bundle as one
// without the asset. error must be empty on entry, because text left in it reads as a failed
// lookup and ends the search early.
AssetResolver BundleAssets(AssetBundle* home) {
    Handle<AssetBundle> homeHandle(home);
    return [homeHandle](const std::string& ref, const ClassInfo* want, std::string& error) -> EngineObject* {
        // Splits at the first colon: "ui:icons:play" means asset "icons:play" in bundle "ui". A
        // name containing a colon therefore needs its bundle prefix.
        size_t colon = ref.find(':');
        if (colon != std::string::npos) {
            std::string bundle = ref.substr(0, colon), name = ref.substr(colon + 1);
            // The first bundle of that name decides; a qualified reference never falls back to
            // another.
            for (AssetBundle* b : AssetStore::Shared().Bundles())
                if (b->Name() == bundle) {
                    if (EngineObject* e = Find(b, name, want, error)) return e;
                    if (error.empty()) error = "bundle " + bundle + " has no asset " + name;
                    return nullptr;
                }
            error = "bundle " + bundle + " is not loaded";
            return nullptr;
        }
        if (EngineObject* e = Find(homeHandle.Get(), ref, want, error)) return e;
        // An asset that home has but cannot give, such as a Sprite where a TextAsset is wanted,
        // ends the search, so a namesake in another bundle does not hide the mistake.
        if (!error.empty()) return nullptr;
        // Here a wrong class in one bundle does not stop the search: the first fitting asset in
        // store order wins.
        for (AssetBundle* b : AssetStore::Shared().Bundles())
            if (EngineObject* e = Find(b, ref, want, error)) return e;
        if (error.empty()) error = "no loaded bundle has an asset " + ref;
        return nullptr;
    };
}

void DeclareAssetClasses() {
    DeclareEngineClasses();
    // Asset comes ahead of TextAsset, Sprite, AudioClip and ObjectTemplate, which name it as their
    // base; a new asset class belongs after it.
    Declare<Asset>("Asset", "Base of every asset loaded from a bundle.", [](ClassDecl<Asset>& d) { d.Base<EngineObject>().Property<&AssetName>("name", "The asset's name in its bundle."); });
    Declare<AssetBundle>("AssetBundle", "A loaded asset bundle: named assets read on demand.", [](ClassDecl<AssetBundle>& d) {
        d.Base<EngineObject>()
            .Property<&BundleName>("name", "The bundle's name.")
            .Method<&BundleAssetNames>("GetAllAssetNames", "Names of every asset in the bundle.")
            .Method<&BundleContains>("Contains", "Whether the bundle has an asset of that name.")
            .Method<&BundleLoadAsset>("LoadAsset", "The asset of that name (loaded once, then shared), or nil with a warning when the bundle lacks it.")
            .Method<&BundleUnload>("Unload", "Unloads the bundle; true also destroys every asset loaded from it.");
    });
    Declare<TextAsset>("TextAsset", "A text or bytes asset.", [](ClassDecl<TextAsset>& d) { d.Base<Asset>().Property<&Text>("text", "The whole content as a string.").Property<&Text>("bytes", "The same content (Lua strings hold any bytes)."); });
    DeclareRenderClasses();
    Declare<SpriteRect>("SpriteRect", "A sprite's rectangle in whole pixels: x, y from the bottom-left, width, height.", [](ClassDecl<SpriteRect>& d) {
        d.Field<&SpriteRect::x>("x", "Left edge in pixels.")
            .Field<&SpriteRect::y>("y", "Bottom edge in pixels, from the bottom of the texture.")
            .Field<&SpriteRect::width>("width", "Width in pixels.")
            .Field<&SpriteRect::height>("height", "Height in pixels.");
    });
    Declare<Sprite>("Sprite", "A rectangle of a texture with a pivot, drawn as a 2D image.", [](ClassDecl<Sprite>& d) {
        d.Base<Asset>()
            .Property<&SpriteTexture>("texture", "The texture the sprite cuts from.")
            .Property<&SpritePivot>("pivot", "The pivot, 0..1 across the rectangle.")
            .Property<&SpriteRectOf>("rect", "Its rectangle of the texture (a SpriteRect, from the bottom-left).")
            .Property<&SpritePpu>("pixelsPerUnit", "Texture pixels per world unit.");
    });
    Declare<AudioClip>("AudioClip", "A sound asset (WAV or OGG).", [](ClassDecl<AudioClip>& d) {
        d.Base<Asset>()
            .Property<&ClipFormat>("format", "\"wav\" or \"ogg\".")
            .Property<&ClipLength>("length", "Length in seconds.")
            .Property<&ClipChannels>("channels", "Channels (1 mono, 2 stereo).")
            .Property<&ClipFrequency>("frequency", "Samples per second.")
            .Property<&ClipSamples>("samples", "Samples per channel.");
    });
    // Properties that scripts may write are given a getter and a setter; isPlaying has a getter
    // alone. The four methods bind the member functions directly, without a wrapper.
    Declare<AudioSource>("AudioSource", "Plays a clip on the game clock; heard only in the run's mix (--audio-out).", [](ClassDecl<AudioSource>& d) {
        d.Base<Component>()
            .Property<&SourceClip, &SourceSetClip>("clip", "The clip; setting one stops the source.")
            .Property<&SourceVolume, &SourceSetVolume>("volume", "Volume 0..1.")
            .Property<&SourceLoop, &SourceSetLoop>("loop", "Whether the clip starts again at its end.")
            .Property<&SourcePlaying>("isPlaying", "Playing and not past a non-looping clip's end.")
            .Property<&SourceTime, &SourceSetTime>("time", "Seconds into the clip.")
            .Method<&AudioSource::Play>("Play", "Plays from the start (or the time set while stopped).")
            .Method<&AudioSource::Stop>("Stop", "Stops and goes back to the start.")
            .Method<&AudioSource::Pause>("Pause", "Holds the place; UnPause goes on from it.")
            .Method<&AudioSource::UnPause>("UnPause", "Goes on after Pause.");
    });
    Declare<ObjectTemplate>("ObjectTemplate", "An object template: a tree of objects with components, placed by SceneObject.Instantiate.", [](ClassDecl<ObjectTemplate>& d) { d.Base<Asset>(); });
    // SceneObject.Instantiate joins SceneObject's statics.
    auto* so = const_cast<ClassInfo*>(g_classOf<SceneObject>);
    // SceneObject's class info must exist by now. The name is looked for first so that a second
    // call does not add Instantiate twice.
    bool has = false;
    for (auto& m : so->methods) has = has || m.name == "Instantiate";
    // The true marks the method static. The raw signature stays empty because the API reference
    // reads it only when there is no signature function.
    if (!has)
        so->methods.push_back({"Instantiate", &binder::StaticThunk<&Instantiate>, true,
                               "Builds the template's objects under parent (or at the top); the new root, or nil with an error line.",
                               &binder::StaticSignature<&Instantiate>, {}});
}

}  // namespace lumo::engine
