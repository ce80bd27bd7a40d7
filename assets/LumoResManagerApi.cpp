// LumoResManager, its records, DynamicAsset and PoolManager as scripts see them.
#include "assets/DynamicAsset.h"
#include "assets/LumoResManager.h"
#include "assets/PoolManager.h"

#include <optional>

#include "engine/lua/AssetClasses.h"
#include "engine/lua/ClassDecl.h"
#include "services/PluginManager.h"

namespace lumo {
namespace {

using engine::ClassDecl;
using engine::Sprite;
using engine::Texture2D;
using Res = LumoResManager;
using Rec = LumoResManager::Asset;
using RecPtr = LumoResManager::AssetPtr;

Res* Instance() { return Res::Instance(); }
bool IsInited() { return Res::IsInited(); }
std::string StreamingPath(Res*) { return PathUtil::streamingAssetPath(); }
std::string PersistentPath(Res*) { return PathUtil::persistentDataPath(); }
std::string CachePath(Res*) { return PathUtil::temporaryCachePath(); }
int CurrentCount(Res* m) { return m->CurrentCount(); }

// An empty record pointer is refused with an exception before the manager is called, so the load
// past this point has a record to fill and to hand to a callback. LoadingSpritesByXML below keeps
// the same rule.
void LoadAsset(Res* m, RecPtr a, Res::OnAsset onLoaded, Res::OnAsset onLoadFailed) {
    if (!a) throw std::runtime_error("LoadAsset needs a LumoResManager.Asset record");
    m->LoadAsset(a, std::move(onLoaded), std::move(onLoadFailed));
}
void LoadGroup(Res* m, std::vector<RecPtr> assets, std::function<void(std::vector<RecPtr>)> onLoaded,
               std::function<void(std::vector<RecPtr>, float)> onProgress) {
    // The vector belongs to this call and is moved on, but its elements are shared pointers, so no
    // record is copied and the manager fills the very records the script holds.
    m->LoadGroup(std::move(assets), std::move(onLoaded), std::move(onProgress));
}
// The shared pointer keeps the record object alive for as long as the caller holds it, even after
// the manager has dropped its own entry.
RecPtr GetAsset(Res* m, std::string url, Res::AssetPath path) { return m->GetAsset(url, path); }
std::string GetPathName(Res::AssetPath path) { return Res::GetPathName(path); }
void RemoveDontDispose(Res* m, std::string url, Res::AssetPath path) { m->RemoveAssetDontDispose(url, path); }
void RemoveFailed(Res* m, std::string url, Res::AssetPath path) { m->RemoveFailedAsset(url, path); }
void ClearFailed(Res* m) { m->ClearFailedAssets(); }
void DisposeAll(Res* m, bool containCache) { m->DisposeAll(containCache); }
// The manager's function changes the string it is given, so the parameter is a copy of the
// script's bytes. Reversing undoes itself: "abc" becomes "cba" and a second call gives "abc"
// again, so one function serves both to scramble a file and to read it back.
std::string ReverseBytes(std::string bytes) { return Res::ReverseBytes(bytes); }
bool ReadSpritesByXML(Res* m, std::string xml, RecPtr a) { return m->ReadSpritesByXML(xml, a); }
void LoadingSpritesByXML(Res* m, std::string xml, RecPtr a, Res::OnAsset onLoaded, Res::OnAsset onLoadFailed) {
    if (!a) throw std::runtime_error("LoadingSpritesByXML needs a LumoResManager.Asset record");
    // The manager's method returns a task instead of running the load itself, so the task has to
    // be handed to StartTask. It takes its arguments by value, which lets them be moved in and
    // outlive this function.
    m->StartTask(m->LoadingSpritesByXML(std::move(xml), std::move(a), std::move(onLoaded), std::move(onLoadFailed)));
}
// Missing trailing arguments take the usual defaults: readable off, search path on.
void LoadTexture(Res* m, std::string url, std::function<void(Texture2D*)> onLoaded, std::optional<bool> isAsync,
                 std::optional<bool> readOnly, std::function<void(std::string)> onLoadFailed,
                 std::optional<bool> useSearchPath) {
    // An omitted argument is told apart from an explicit false: with only url and onLoaded the
    // call goes on with false, true and true, while a false given for readOnly or useSearchPath is
    // kept.
    m->LoadTexture2DFromStreamingAsset(url, std::move(onLoaded), isAsync.value_or(false), readOnly.value_or(true),
                                       std::move(onLoadFailed), useSearchPath.value_or(true));
}
void LoadSprite(Res* m, std::string url, std::function<void(Sprite*)> onLoaded, std::optional<glm::vec2> pivot,
                std::optional<bool> isAsync, std::function<void(std::string)> onLoadFailed,
                std::optional<bool> useSearchPath, std::optional<int> meshType) {
    // A missing pivot becomes the centre of the picture. Only a meshType of 1 is passed on as 1; a
    // missing value, 0, 2 or -3 becomes 0, so the cast cannot produce a number outside these two.
    m->LoadSpriteFromStreamingAsset(url, std::move(onLoaded), pivot.value_or(glm::vec2(0.5f, 0.5f)), isAsync.value_or(false),
                                    std::move(onLoadFailed), useSearchPath.value_or(true),
                                    static_cast<engine::SpriteMeshType>(meshType.value_or(0) == 1 ? 1 : 0));
}

// DisposeAsset(record) / (url, root) / (texture) / (sprite)
int DisposeAsset(lua_State* L) {
    // The overloads cannot be told apart by one fixed signature, so this is a raw Lua function
    // that looks at its argument itself. The body can throw, which is why it runs inside Guarded.
    // Index 1 is the manager, so the script's own arguments begin at 2.
    return engine::binder::Guarded(L, [L] {
        Res* m = engine::binder::Self<Res>(L);
        // The exact type is tested rather than lua_isstring, which also accepts numbers; a number
        // is therefore not taken for a url. Only this form reads a root at index 3.
        if (lua_type(L, 2) == LUA_TSTRING) {
            m->DisposeAsset(engine::Get<std::string>(L, 2), engine::Get<Res::AssetPath>(L, 3));
            return 0;
        }
        engine::LuaBox* box = engine::ToBox(L, 2);
        if (!box) throw std::runtime_error("DisposeAsset takes a record, a url and root, a texture or a sprite");
        // IsA picks the overload, and each branch then reads the same argument in the form its
        // overload wants: a shared pointer for a record, a raw pointer for a texture or sprite. A
        // boxed object of another class falls through to the exception.
        if (box->cls->IsA(engine::g_classOf<Rec>)) m->DisposeAsset(engine::Get<RecPtr>(L, 2));
        else if (box->cls->IsA(engine::g_classOf<Texture2D>)) m->DisposeAsset(engine::Get<Texture2D*>(L, 2));
        else if (box->cls->IsA(engine::g_classOf<Sprite>)) m->DisposeAsset(engine::Get<Sprite*>(L, 2));
        else throw std::runtime_error("DisposeAsset takes a record, a url and root, a texture or a sprite");
        return 0;
    });
}

// Asset.New() or Asset.New(url, type, path, cached)
int NewAsset(lua_State* L) {
    // New is registered as static, so there is no object at index 1 and the arguments start there,
    // unlike in DisposeAsset above.
    return engine::binder::Guarded(L, [L] {
        auto a = std::make_shared<Rec>();
        // Each argument is handled by itself, and nil or a missing one leaves the member's
        // default. New("a.png", nil, 2) gives a Sprite record under PersistentData that is not
        // cached.
        if (!lua_isnoneornil(L, 1)) a->url = engine::Get<std::string>(L, 1);
        if (!lua_isnoneornil(L, 2)) a->type = engine::Get<Res::AssetType>(L, 2);
        if (!lua_isnoneornil(L, 3)) a->path = engine::Get<Res::AssetPath>(L, 3);
        // Lua's own truth rule applies, so the number 0 counts as true; false is the only value
        // reaching this test that gives false.
        if (!lua_isnoneornil(L, 4)) a->cached = lua_toboolean(L, 4) != 0;
        // The record is pushed as a shared pointer, so the script and the manager's tables can
        // hold the same object. RecDispose depends on that, because it finds a record by its
        // address.
        engine::Push(L, RecPtr(a));
        return 1;
    });
}

// The map is returned by value, so a script gets the frames as they are now; later changes to the
// record's map do not show in it.
std::map<std::string, engine::Handle<Sprite>> RecSprites(Rec* a) { return a->sprites; }
Sprite* RecSprite(Rec* a) { return a->sprite(); }
std::string RecPathName(Rec* a) { return a->pathName(); }
// Each call makes another sprite, while the sprite property keeps returning the one stored in the
// record. The single 0.5 fills both components of the pivot.
Sprite* RecCreateSprite(Rec* a, std::optional<glm::vec2> pivot) { return a->CreateSprite(pivot.value_or(glm::vec2(0.5f))); }
// The binding supplies a raw pointer, but the manager wants its shared one, and building a new
// shared pointer from the raw one would give the record a second, independent owner and delete it
// twice. The loaded table is searched by address instead, so a different record with the same url
// and root does not match, and a record that is not in the table is left as it is.
void RecDispose(Rec* a) {
    // Instance would make the manager when there is none, just to find its table empty.
    if (!Res::IsInited()) return;
    // The record as scripts hold it: find the shared one the manager knows.
    for (auto& [k, r] : Res::Instance()->LoadedKV())
        if (r.get() == a) {
            // The loop's reference points into the table entry that DisposeAsset removes. This
            // copy keeps the record alive through the call, and the return right after it keeps
            // the loop from stepping on from an erased entry.
            RecPtr keep = r;
            Res::Instance()->DisposeAsset(keep);
            return;
        }
}

// ---- DynamicAsset
std::string DaUrl(DynamicAsset* d) { return d->url(); }
void DaSetUrl(DynamicAsset* d, std::string u) { d->SetUrl(u); }
std::string DaFrame(DynamicAsset* d) { return d->frameName(); }
void DaSetFrame(DynamicAsset* d, std::string f) { d->SetFrameName(f); }
RecPtr DaAsset(DynamicAsset* d) { return d->asset(); }
// The address of the component's own event is returned, so listeners attach to the event it raises
// and not to a copy. The pointer is good only as long as the component lives.
ScriptEventBase* DaOnInited(DynamicAsset* d) { return &d->onInited; }
void DaInit(std::vector<DynamicAsset*> list, std::function<void()> onInited, std::function<void(float)> onProgress) {
    DynamicAsset::Init(list, std::move(onInited), std::move(onProgress));
}
// A missing readonly counts as true, as it does in LoadTexture.
RecPtr DaCreateAsset(std::string url, std::optional<bool> readonly) { return DynamicAsset::CreateAsset(url, readonly.value_or(true)); }
Sprite* DaTransparent() { return DynamicAsset::transparentSprite(); }

// ---- PoolManager
PoolManager* PoolInstance() { return PoolManager::Instance(); }
// Init, Get and BackToPool each have a template form besides the plain one, so their names alone
// do not say which function to bind. These wrappers pick the Transform forms, where the caller's
// template name or given name is the key; the forms keyed by component type are not open to
// scripts.
void PoolInit(PoolManager* p, engine::Transform* tpl, int size) { p->Init(tpl, size); }
engine::Transform* PoolGet(PoolManager* p, engine::Transform* tpl) { return p->Get(tpl); }
void PoolBack(PoolManager* p, std::string name, engine::Transform* copy) { p->BackToPool(name, copy); }
int PoolFree(PoolManager* p, std::string key) { return static_cast<int>(p->FreeCount(key)); }

}  // namespace

// Ties script names to the functions above or straight to members. A Property with one function is
// given no setter, one with two passes writes to the second, and the text beside each entry
// describes it to script authors.
void DeclareLumoResManagerApi() {
    DeclareServicesApi();  // onInited is a script event
    // The declarations below use Sprite, Texture2D and AudioClip in fields and arguments, so the
    // engine's asset classes are declared ahead of them.
    engine::DeclareAssetClasses();
    // Field entries bind the data member itself, so a script's write lands without passing through
    // a manager method. The numbers in the two Enum tables repeat those of AssetType and AssetPath
    // in the header; scripts send them back as plain integers, so an enumerator added or
    // renumbered there must be changed here too.
    engine::Declare<Res>("LumoResManager", "Loads loose files (pictures, sheets, sounds, texts, bytes) once per root and url, remembering failures.", [](ClassDecl<Res>& d) {
        d.Base<engine::Component>()
            .StaticProperty<&Instance>("Instance", "The manager, made on first use.")
            .Static<&IsInited>("IsInited", "Whether the manager exists (never makes it).")
            .Static<&GetPathName>("GetPathName", "The name of a root (AssetPath): \"StreamingAssets\", \"Resources\", ...")
            .Static<&ReverseBytes>("ReverseBytes", "The bytes in reverse order (how scrambled .txt variants are stored).")
            .Field<&Res::searchPath>("searchPath", "Folder put between a root and the url of records with useSearchPath.")
            .Field<&Res::disposeAssetsOnSceneLoad>("disposeAssetsOnSceneLoad", "DisposeAll(false) on each single-mode scene load.")
            .Field<&Res::priorityLoadEncrypted>("priorityLoadEncrypted", "Try the scrambled .txt variant of a file first.")
            .Field<&Res::maxLoadingCount>("maxLoadingCount", "Most loads at once (1..20).")
            .Field<&Res::debug>("debug", "Write the manager's log lines.")
            .Property<&StreamingPath>("streamingAssetPath", "The package directory followed by \"/\".")
            .Property<&PersistentPath>("persistentDataPath", "\"file://\" + the writable data directory + \"/\".")
            .Property<&CachePath>("temporaryCachePath", "\"file://\" + the cache directory + \"/\".")
            .Property<&CurrentCount>("m_CurrentCount", "Loads past the concurrency gate now.")
            .Method<&LoadAsset>("LoadAsset", "Loads a record; exactly one of onLoaded(record) and onLoadFailed(record) runs, now or later.")
            .Method<&LoadGroup>("LoadGroup", "Loads an array of records; onProgress(array, 0..1) per record, onLoaded(array) at the end.")
            .Method<&GetAsset>("GetAsset", "The loaded record of url and root, or nil.")
            .Raw("DisposeAsset", &DisposeAsset, false, "Destroys a loaded record's objects and forgets it (record, url and root, texture or sprite).",
                 {"LumoResManager.Asset|string|Texture2D|Sprite", "integer?"})
            .Method<&RemoveDontDispose>("RemoveAssetDontDispose", "Forgets url and root in the loaded and failed tables, destroying nothing.")
            .Method<&RemoveFailed>("RemoveFailedAsset", "Forgets a failure so the file is tried again.")
            .Method<&ClearFailed>("ClearFailedAssets", "Forgets all failures.")
            .Method<&DisposeAll>("DisposeAll", "Stops all loads (no callback runs) and disposes every record (cached ones only if asked).")
            .Method<&ReadSpritesByXML>("ReadSpritesByXML", "Builds a record's sprites from an XML sheet over its texture; false on a bad sheet.")
            .Method<&LoadingSpritesByXML>("LoadingSpritesByXML", "Loads the sheet's picture, builds the sprites and records success or failure.")
            .Method<&LoadTexture>("LoadTexture2DFromStreamingAsset", "Fetches a picture as a new texture the caller owns: (url, onLoaded, isAsyncInIOS, readOnly, onLoadFailed(url), useSearchPath).")
            .Method<&LoadSprite>("LoadSpriteFromStreamingAsset", "Fetches a picture as a sprite over it: (url, onLoaded, pivot, isAsyncInIOS, onLoadFailed(url), useSearchPath, meshType).")
            .Enum("AssetType", {{"Sprite", 0}, {"Texture2D", 1}, {"Sprites", 2}, {"AudioClip", 3}, {"Text", 4}, {"Bytes", 5}},
                  "What a record produces.")
            .Enum("AssetPath", {{"StreamingAssets", 0}, {"Resources", 1}, {"PersistentData", 2}, {"TemporaryCache", 3}},
                  "Which root a record names.");
    });
    // A record is a nested class without a component base: scripts reach it through LumoResManager
    // and make it with New. The _sprite handle is not declared; scripts read sprite, which runs
    // Asset::sprite() and so may create and store one.
    engine::Declare<Rec>("Asset", "A file to load and what it produced; made with LumoResManager.Asset.New(url, type, path, cached).", [](ClassDecl<Rec>& d) {
        d.Outer("LumoResManager")
            .Raw("New", &NewAsset, true, "A new record: New() with the defaults, or New(url, type, path, cached).",
                 {"string?", "integer?", "integer?", "boolean?"}, "LumoResManager.Asset")
            .Field<&Rec::url>("url", "Path under the root, with extension for file roots, without for Resources.")
            .Field<&Rec::type>("type", "What to produce (AssetType; default Sprite).")
            .Field<&Rec::path>("path", "Which root (AssetPath; default StreamingAssets).")
            .Property<&RecSprites>("sprites", "A Sprites record's frames by name.")
            .Property<&RecSprite>("sprite", "The sprite; made over the whole texture on first read when there is none.")
            .Field<&Rec::texture>("texture", "The picture of Sprite, Texture2D and Sprites records.")
            .Field<&Rec::audioClip>("audioClip", "The clip of an AudioClip record.")
            .Field<&Rec::text>("text", "The text of a Text record.")
            .Field<&Rec::bytes>("bytes", "The bytes of a Bytes record (a Lua string).")
            .Field<&Rec::meshType>("meshType", "Mesh type of sprites made from file pictures (0 full rectangle).")
            .Field<&Rec::textureReadonly>("textureReadonly", "Decoded pictures are not readable (default true).")
            .Field<&Rec::warpMode>("warpMode", "Wrap mode given to a Texture2D (0 repeat, 1 clamp; default clamp).")
            .Field<&Rec::useSearchPath>("useSearchPath", "Put the manager's searchPath between root and url (default true).")
            .Field<&Rec::cached>("cached", "DisposeAll(false) keeps this record.")
            .Property<&RecPathName>("pathName", "The root's name.")
            .Method<&RecCreateSprite>("CreateSprite", "A new sprite over the whole texture with that pivot, or nil without a texture.")
            .Method<&RecDispose>("Dispose", "Disposes the record through the manager.");
    });
    // Writing url starts a load by itself, but writing frameName only changes what the next
    // ShowSprite picks, so a script switching frames of a loaded sheet calls ShowSprite
    // afterwards. The three methods at the end have one form each and are bound directly, without
    // a wrapper.
    engine::Declare<DynamicAsset>("DynamicAsset", "Shows a picture named by a url (or one frame of a sheet) on its object's image, sprite renderer or material.", [](ClassDecl<DynamicAsset>& d) {
        d.Base<engine::Component>()
            .Static<&DaInit>("Init", "Preloads the pictures of the components as one group, then each shows its own: (array, onInited, onProgress).")
            .Static<&DaCreateAsset>("CreateAsset", "A new record for a url (a Sprites record when it names an .xml sheet).")
            .StaticProperty<&DaTransparent>("transparentSprite", "The shared clear 2 x 2 sprite shown when there is no picture.")
            .Field<&DynamicAsset::autoLoad>("autoLoad", "Load on the first frame.")
            .Field<&DynamicAsset::textureReadonly>("textureReadonly", "Passed to the records it makes.")
            .Property<&DaUrl, &DaSetUrl>("url", "The picture's url; setting another one loads it, \"\" takes it away.")
            .Property<&DaFrame, &DaSetFrame>("frameName", "The sheet frame to show, at the next ShowSprite.")
            .Field<&DynamicAsset::replaceMatTexture>("replaceMatTexture", "Put the texture into material instead of showing a sprite.")
            .Field<&DynamicAsset::material>("material", "The material that receives the texture.")
            .Field<&DynamicAsset::nameId>("nameId", "The material's texture property (default \"_MainTex\").")
            .Field<&DynamicAsset::restoreOnDisable>("restoreOnDisable", "Put prevTex back when disabled or the picture is removed.")
            .Field<&DynamicAsset::prevTex>("prevTex", "The texture to restore.")
            .Property<&DaAsset>("asset", "The record shown, or nil.")
            .Event<&DaOnInited>("onInited", "Raised after each picture is shown.")
            .Field<&DynamicAsset::cacheAsset>("cacheAsset", "Mark the shown record cached (kept on hub re-entry).")
            .Field<&DynamicAsset::autoDisposeAsset>("autoDisposeAsset", "Dispose the record when the component is destroyed.")
            .Method<&DynamicAsset::LoadSprite>("LoadSprite", "Loads and shows the picture of url.")
            .Method<&DynamicAsset::ShowSprite>("ShowSprite", "Shows the current record (the frame named frameName of a sheet).")
            .Method<&DynamicAsset::RemoveSprite>("RemoveSprite", "Takes the picture away; true also disposes the record.");
    });
    // Instance does not make a pool, unlike LumoResManager's, so it is nil until a PoolManager
    // component exists. BackToPool must be given the template's name, or Get for that template
    // will not find the copy.
    engine::Declare<PoolManager>("PoolManager", "Keeps inactive copies of template objects for reuse, by the template's name.", [](ClassDecl<PoolManager>& d) {
        d.Base<engine::Component>()
            .StaticProperty<&PoolInstance>("Instance", "The most recently created pool, or nil.")
            .Method<&PoolInit>("Init", "Adds size copies of the template unless its list holds that many: (template transform, size).")
            .Method<&PoolGet>("Get", "A free copy of the template, active (5 more are made when none is free); nil for nil.")
            .Method<&PoolBack>("BackToPool", "Gives a copy back under a name: inactive, renamed, under the pool.")
            .Method<&PoolFree>("FreeCount", "Free copies of a name.");
    });
}

}  // namespace lumo
