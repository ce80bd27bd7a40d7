#include "engine/lua/AssetClasses.h"

#include "engine/bundles/AssetBundle.h"
#include "engine/bundles/AssetStore.h"
#include "engine/bundles/AudioClip.h"
#include "engine/bundles/Material.h"
#include "engine/bundles/ObjectTemplate.h"
#include "engine/bundles/Sprite.h"
#include "engine/bundles/TextAsset.h"
#include "engine/bundles/Texture2D.h"
#include "engine/core/World.h"
#include "engine/lua/ClassDecl.h"
#include "engine/lua/EngineClasses.h"

namespace lumo::engine {
namespace {

AssetBundle* OwnerOf(const Asset* asset) {
    for (AssetBundle* b : AssetStore::Shared().Bundles())
        for (const std::string& n : b->AssetNames())
            if (n == asset->Name() && b->LoadAsset(n) == asset) return b;
    return nullptr;
}

EngineObject* Find(AssetBundle* bundle, const std::string& name, const ClassInfo* want, std::string& error) {
    if (!bundle || !bundle->Contains(name)) return nullptr;
    Asset* a = bundle->LoadAsset(name, &error);
    if (!a) return nullptr;
    const ClassInfo* cls = ClassRegistry::Global().Dynamic(a, nullptr);
    if (want && (!cls || !cls->IsA(want))) {
        error = "asset " + name + " is not a " + want->name;
        return nullptr;
    }
    return a;
}

std::string AssetName(Asset* a) { return a->Name(); }
std::string BundleName(AssetBundle* b) { return b->Name(); }
std::vector<std::string> BundleAssetNames(AssetBundle* b) { return b->AssetNames(); }
bool BundleContains(AssetBundle* b, std::string n) { return b->Contains(n); }
Asset* BundleLoadAsset(AssetBundle* b, std::string n) { return b->LoadAsset(n); }
void BundleUnload(AssetBundle* b, bool all) { b->Unload(all); }
std::string Text(TextAsset* t) { return t->Text(); }
int Width(Texture2D* t) { return t->Width(); }
int Height(Texture2D* t) { return t->Height(); }
Texture2D* SpriteTexture(Sprite* s) { return s->Texture(); }
glm::vec2 SpritePivot(Sprite* s) { return s->Pivot(); }
std::string ClipFormat(AudioClip* c) { return c->Format(); }
std::string MatShader(Material* m) { return m->ShaderName(); }
float MatFloat(Material* m, std::string n) { return m->GetFloat(n); }
Color MatColor(Material* m, std::string n) { return m->GetColor(n); }

// SceneObject.Instantiate(template[, parent]) -> the new root, or nil (logged).
SceneObject* Instantiate(ObjectTemplate* tpl, Transform* parent) {
    if (!tpl) throw std::runtime_error("Instantiate needs an object template");
    World* world = World::Current();
    if (!world) throw std::runtime_error("no world is running");
    std::string error;
    SceneObject* root =
        TemplateLoader::Instantiate(*world, std::string_view(tpl->Json()), parent, BundleAssets(OwnerOf(tpl)), &error);
    if (!root) Log::Error("template " + tpl->Name() + ": " + error);
    return root;
}

}  // namespace

AssetResolver BundleAssets(AssetBundle* home) {
    Handle<AssetBundle> homeHandle(home);
    return [homeHandle](const std::string& ref, const ClassInfo* want, std::string& error) -> EngineObject* {
        size_t colon = ref.find(':');
        if (colon != std::string::npos) {
            std::string bundle = ref.substr(0, colon), name = ref.substr(colon + 1);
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
        if (!error.empty()) return nullptr;
        for (AssetBundle* b : AssetStore::Shared().Bundles())
            if (EngineObject* e = Find(b, ref, want, error)) return e;
        if (error.empty()) error = "no loaded bundle has an asset " + ref;
        return nullptr;
    };
}

void DeclareAssetClasses() {
    DeclareEngineClasses();
    Declare<Asset>("Asset", [](ClassDecl<Asset>& d) { d.Base<EngineObject>().Property<&AssetName>("name"); });
    Declare<AssetBundle>("AssetBundle", [](ClassDecl<AssetBundle>& d) {
        d.Base<EngineObject>()
            .Property<&BundleName>("name")
            .Method<&BundleAssetNames>("GetAllAssetNames")
            .Method<&BundleContains>("Contains")
            .Method<&BundleLoadAsset>("LoadAsset")
            .Method<&BundleUnload>("Unload");
    });
    Declare<TextAsset>("TextAsset", [](ClassDecl<TextAsset>& d) { d.Base<Asset>().Property<&Text>("text").Property<&Text>("bytes"); });
    Declare<Texture2D>("Texture2D", [](ClassDecl<Texture2D>& d) {
        d.Base<Asset>().Property<&Width>("width").Property<&Height>("height");
    });
    Declare<Sprite>("Sprite", [](ClassDecl<Sprite>& d) {
        d.Base<Asset>().Property<&SpriteTexture>("texture").Property<&SpritePivot>("pivot");
    });
    Declare<AudioClip>("AudioClip", [](ClassDecl<AudioClip>& d) { d.Base<Asset>().Property<&ClipFormat>("format"); });
    Declare<Material>("Material", [](ClassDecl<Material>& d) {
        d.Base<Asset>().Property<&MatShader>("shader").Method<&MatFloat>("GetFloat").Method<&MatColor>("GetColor");
    });
    Declare<ObjectTemplate>("ObjectTemplate", [](ClassDecl<ObjectTemplate>& d) { d.Base<Asset>(); });
    // SceneObject.Instantiate joins SceneObject's statics.
    auto* so = const_cast<ClassInfo*>(g_classOf<SceneObject>);
    bool has = false;
    for (auto& m : so->methods) has = has || m.name == "Instantiate";
    if (!has) so->methods.push_back({"Instantiate", &binder::StaticThunk<&Instantiate>, true});
}

}  // namespace lumo::engine
