#include "script/ScriptApi.h"

#include <vector>

#include <lua.hpp>

#include "engine/lua/ClassDecl.h"
#include "engine/lua/AssetClasses.h"
#include "engine/lua/EngineClasses.h"
#include "engine/tween/Tween.h"
#include "engine/ui/UiClasses.h"
#include "launch/AppConst.h"
#include "messaging/MessagingApi.h"
#include "script/LuaBehaviour.h"
#include "script/LuaComponent.h"
#include "script/LuaManager.h"
#include "script/Util.h"

namespace lumo {
namespace {

std::vector<void (*)()>& Apis() {
    static std::vector<void (*)()> apis;
    return apis;
}

LuaManager* HostInstance() { return LuaManager::Instance(); }
bool HostIsInited() { return LuaManager::IsInited(); }

// LuaManager:CallFunction(name, {args...}) -> {results...} or nil
int HostCallFunction(lua_State* L) {
    auto* host = static_cast<LuaManager*>(engine::CheckSelf(L, engine::g_classOf<LuaManager>));
    std::string name = luaL_checkstring(L, 2);
    std::vector<engine::LuaRef> args;
    if (lua_istable(L, 3)) {
        size_t n = lua_objlen(L, 3);
        for (size_t i = 1; i <= n; ++i) {
            lua_rawgeti(L, 3, static_cast<int>(i));
            args.emplace_back(L, -1);
            lua_pop(L, 1);
        }
    }
    auto results = host->CallFunction(name, args);
    if (!results) {
        lua_pushnil(L);
        return 1;
    }
    lua_createtable(L, static_cast<int>(results->size()), 0);
    for (size_t i = 0; i < results->size(); ++i) {
        engine::Push(L, (*results)[i]);
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    return 1;
}

template <class T>
void DeclareLuaComponentKind(const char* name) {
    engine::Declare<T>(name, [](engine::ClassDecl<T>& d) { d.template Base<LuaComponent>(); });
}

}  // namespace

void AddScriptApi(void (*declare)()) {
    for (auto* d : Apis())
        if (d == declare) return;
    Apis().push_back(declare);
}

void DeclareScriptHostApi() {
    using engine::ClassDecl;
    using engine::Declare;
    Declare<LuaManager>("LuaManager", [](ClassDecl<LuaManager>& d) {
        d.Base<engine::Component>()
            .StaticProperty<&HostInstance>("Instance")
            .Static<&HostIsInited>("IsInited")
            .Method<&LuaManager::DoFile>("DoFile")
            .Method<&LuaManager::RequireFile>("RequireFile")
            .Method<&LuaManager::DoLuaString>("DoLuaString")
            .Method<&LuaManager::LuaGC>("LuaGC")
            .Method<&LuaManager::Close>("Close")
            .Raw("CallFunction", &HostCallFunction, false);
    });
    Declare<Util>("Util", [](ClassDecl<Util>& d) {
        d.Static<&Util::DataPath>("DataPath").Static<&Util::md5>("md5").Static<&Util::md5file>("md5file");
    });
    Declare<AssetsRef>("AssetsRef", [](ClassDecl<AssetsRef>& d) {
        d.Field<&AssetsRef::luaComps>("luaComps")
            .Field<&AssetsRef::vessoms>("vessoms")
            .Field<&AssetsRef::textures>("textures")
            .Field<&AssetsRef::materials>("materials")
            .Field<&AssetsRef::sprites>("sprites")
            .Field<&AssetsRef::audioClips>("audioClips")
            .Field<&AssetsRef::textAssets>("textAssets")
            .Field<&AssetsRef::values>("values")
            .Field<&AssetsRef::uobjects>("uobjects");
    });
    Declare<LuaBehaviour>("LuaBehaviour", [](ClassDecl<LuaBehaviour>& d) {
        d.Base<engine::Component>()
            .Field<&LuaBehaviour::assetsRef>("assetsRef")
            .Field<&LuaBehaviour::useRequireLua>("useRequireLua")
            .Field<&LuaBehaviour::luaPath>("luaPath")
            .ReadOnlyField<&LuaBehaviour::_name>("_name")
            .Method<&LuaBehaviour::CallLuaFun>("CallLuaFun")
            .Method<&LuaBehaviour::CSCallLuaFun>("CSCallLuaFun");
    });
    Declare<LuaComponent>("LuaComponent", [](ClassDecl<LuaComponent>& d) {
        d.Base<engine::Component>()
            .Field<&LuaComponent::assetsRef>("assetsRef")
            .Field<&LuaComponent::useRequireLua>("useRequireLua")
            .Field<&LuaComponent::luaPath>("luaPath")
            .ReadOnlyField<&LuaComponent::_name>("_name")
            .Property<&LuaComponent::luaTable>("luaTable")
            .Method<&LuaComponent::CallLuaFun>("CallLuaFun")
            .Method<&LuaComponent::CSCallLuaFun>("CSCallLuaFun")
            .Static<&LuaComponent::Get>("Get");
    });
    DeclareLuaComponentKind<LuaCollision2DComponent>("LuaCollision2DComponent");
    DeclareLuaComponentKind<LuaCollision3DComponent>("LuaCollision3DComponent");
    DeclareLuaComponentKind<LuaRenderComponent>("LuaRenderComponent");
    DeclareLuaComponentKind<LuaAnimatorComponent>("LuaAnimatorComponent");
    DeclareLuaComponentKind<LuaKGUIComponent>("LuaKGUIComponent");
    DeclareLuaComponentKind<LuaKGUIDragerComponent>("LuaKGUIDragerComponent");
    // Not among the classes scripts name, but templates place it.
    engine::Declare<LuaKGUIPointerAndDragerComponent>(
        "LuaKGUIPointerAndDragerComponent",
        [](engine::ClassDecl<LuaKGUIPointerAndDragerComponent>& d) { d.Base<LuaComponent>().Hidden(); });
}

void DeclareScriptApis() {
    engine::DeclareEngineClasses();
    engine::DeclareAssetClasses();
    engine::DeclareUiClasses();
    engine::DeclareTweenClasses();
    DeclareAppConstApi();
    DeclareScriptHostApi();
    DeclareMessagingApi();
    for (auto* d : Apis()) d();
}

}  // namespace lumo
