/*
 * Describes to Lua the classes scripts may use, and keeps a list of further declaring functions
 * that other subsystems add. LuaManager runs DeclareScriptApis while creating its state, before
 * binding; the fixed declarations run first and then the added ones in the order they came. A
 * function added later waits for the next such run. HostCallFunction is the hand-written bridge
 * here, turning a Lua array into argument references and the results back into an array.
 */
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
#include "storage/StorageApi.h"
#include "script/LuaBehaviour.h"
#include "script/LuaComponent.h"
#include "script/LuaManager.h"
#include "script/Util.h"

namespace lumo {
namespace {

// A local static is built on the first call, so AddScriptApi works even from another file's static
// initializer, whatever the initialization order.
std::vector<void (*)()>& Apis() {
    static std::vector<void (*)()> apis;
    return apis;
}

LuaManager* HostInstance() { return LuaManager::Instance(); }
bool HostIsInited() { return LuaManager::IsInited(); }

// LuaManager:CallFunction(name, {args...}) -> {results...} or nil
int HostCallFunction(lua_State* L) {
    // Stack on entry: 1 the host, 2 the function name, 3 the optional argument array.
    // luaL_checkstring raises a Lua error when 2 is neither a string nor a number.
    auto* host = static_cast<LuaManager*>(engine::CheckSelf(L, engine::g_classOf<LuaManager>));
    std::string name = luaL_checkstring(L, 2);
    std::vector<engine::LuaRef> args;
    // Another type in slot 3, nil included, means a call with no arguments.
    if (lua_istable(L, 3)) {
        // The length is definite just for arrays without holes: {1, nil, 3} may count as 3 or as
        // 1, so a nil in the middle can cut the arguments short.
        size_t n = lua_objlen(L, 3);
        for (size_t i = 1; i <= n; ++i) {
            // The LuaRef is made from the value on top and the pop then drops it, so the stack
            // stays level however long the array is.
            lua_rawgeti(L, 3, static_cast<int>(i));
            args.emplace_back(L, -1);
            lua_pop(L, 1);
        }
    }
    auto results = host->CallFunction(name, args);
    // nil means missing or failed; a function that ran and returned nothing gives an empty table,
    // so scripts can tell the two apart.
    if (!results) {
        lua_pushnil(L);
        return 1;
    }
    lua_createtable(L, static_cast<int>(results->size()), 0);
    for (size_t i = 0; i < results->size(); ++i) {
        // Push leaves the value above the table, hence -2, and rawseti pops it. Lua arrays count
        // from 1, so results[0] lands in slot 1.
        engine::Push(L, (*results)[i]);
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    return 1;
}

// The kinds add no script members of their own here: they differ by C++ type, name and text, and
// take the rest from LuaComponent's declaration.
template <class T>
void DeclareLuaComponentKind(const char* name, const char* doc) {
    engine::Declare<T>(name, doc, [](engine::ClassDecl<T>& d) { d.template Base<LuaComponent>(); });
}

}  // namespace

void AddScriptApi(void (*declare)()) {
    // Compares function addresses; adding the same function twice keeps its first place in the
    // order.
    for (auto* d : Apis())
        if (d == declare) return;
    Apis().push_back(declare);
}

void DeclareScriptHostApi() {
    using engine::ClassDecl;
    using engine::Declare;
    // The quoted names are what scripts write, so renaming a C++ member must leave its string
    // alone. CallFunction is Raw because it reads and builds Lua tables by hand, which is also why
    // its parameter and result types are spelled out here.
    Declare<LuaManager>("LuaManager", "The script runtime host: owns the one Lua state, runs Comm/Main.lua and its Main.", [](ClassDecl<LuaManager>& d) {
        d.Base<engine::Component>()
            .StaticProperty<&HostInstance>("Instance", "The host, created (with a new Lua state) on first use.")
            .Static<&HostIsInited>("IsInited", "Whether a host exists; never creates one.")
            .Method<&LuaManager::DoFile>("DoFile", "Runs a script from the Lua bundles (\"Comm/Util.lua\"); false when missing or failing (logged).")
            .Method<&LuaManager::RequireFile>("RequireFile", "Runs a script as a module once and answers what it returned (nil on error).")
            .Method<&LuaManager::DoLuaString>("DoLuaString", "Runs Lua text under a chunk name; false on error (logged).")
            .Method<&LuaManager::LuaGC>("LuaGC", "Runs a full Lua garbage collection.")
            .Method<&LuaManager::Close>("Close", "Tears the runtime down; from a script it takes effect at the end of the frame, and no Lua code runs after it.")
            .Raw("CallFunction", &HostCallFunction, false,
                 "Calls a global function (a dotted name reaches a table's field) with an array of arguments; "
                 "an array of its results, or nil when it is missing or failed.",
                 {"string", "any[]?"}, "any[]?");
    });
    Declare<AssetsRef>("AssetsRef", "References a script-bound component hands to its script's Awake: arrays filled by the template.", [](ClassDecl<AssetsRef>& d) {
        d.Field<&AssetsRef::luaComps>("luaComps", "Script-bound components.")
            .Field<&AssetsRef::vessoms>("vessoms", "Scene objects.")
            .Field<&AssetsRef::textures>("textures", "Textures.")
            .Field<&AssetsRef::materials>("materials", "Materials.")
            .Field<&AssetsRef::sprites>("sprites", "Sprites.")
            .Field<&AssetsRef::audioClips>("audioClips", "Audio clips.")
            .Field<&AssetsRef::textAssets>("textAssets", "Text assets.")
            .Field<&AssetsRef::values>("values", "Strings.")
            .Field<&AssetsRef::uobjects>("uobjects", "Any engine objects.");
    });
    // The script's functions are called on one global table, so objects bound to the same script
    // share its state; LuaComponent below works on an instance instead.
    Declare<LuaBehaviour>("LuaBehaviour", "Binds an object to a script's global table: calls Name.Awake(obj, assetsRef), Name.OnEnable(), Name.Start(), ...", [](ClassDecl<LuaBehaviour>& d) {
        d.Base<engine::Component>()
            .Field<&LuaBehaviour::assetsRef>("assetsRef", "References handed to the script's Awake.")
            .Field<&LuaBehaviour::useRequireLua>("useRequireLua", "Load the script as a module (true) or run it as a file.")
            .Field<&LuaBehaviour::luaPath>("luaPath", "Script path under the script root (\"MainApp/Home\"); settled at creation.")
            .ReadOnlyField<&LuaBehaviour::_name>("_name", "The file-name part of luaPath: the global table called; empty when inactive.")
            .Method<&LuaBehaviour::CallLuaFun>("CallLuaFun", "Calls the script's function of that name with no arguments.")
            .Method<&LuaBehaviour::CSCallLuaFun>("CSCallLuaFun", "Calls the script's OnCSCall with the string.");
    });
    Declare<LuaComponent>("LuaComponent", "Binds an object to an instance of a script class: New() makes the instance, whose Awake, OnEnable, Start, ... get it as self.", [](ClassDecl<LuaComponent>& d) {
        d.Base<engine::Component>()
            .Field<&LuaComponent::assetsRef>("assetsRef", "References handed to the instance's Awake.")
            .Field<&LuaComponent::useRequireLua>("useRequireLua", "Load the script as a module (true) or run it as a file and take the global table named after it.")
            .Field<&LuaComponent::luaPath>("luaPath", "Script path under the script root (\"Comm/HomePanel\"); settled at creation.")
            .ReadOnlyField<&LuaComponent::_name>("_name", "The file-name part of luaPath; empty when inactive.")
            .Property<&LuaComponent::luaTable>("luaTable", "The instance table New() made, or nil.")
            .Method<&LuaComponent::CallLuaFun>("CallLuaFun", "Calls the instance's function of that name (self only); a warning when it has none.")
            .Method<&LuaComponent::CSCallLuaFun>("CSCallLuaFun", "Calls the instance's OnCSCall(self, text); a warning when it has none.")
            .Static<&LuaComponent::Get>("Get", "The instance table of the first LuaComponent on the object whose class is that table, or nil.");
    });
    DeclareLuaComponentKind<LuaCollision2DComponent>(
        "LuaCollision2DComponent", "A LuaComponent that also forwards 2D contacts: OnCollisionEnter2D/Stay2D/Exit2D, OnTriggerEnter2D/Stay2D/Exit2D, OnJointBreak2D.");
    DeclareLuaComponentKind<LuaCollision3DComponent>(
        "LuaCollision3DComponent", "A LuaComponent that also forwards 3D contacts: OnCollisionEnter/Stay/Exit, OnTriggerEnter/Stay/Exit, OnJointBreak.");
    DeclareLuaComponentKind<LuaRenderComponent>(
        "LuaRenderComponent", "A LuaComponent that also forwards render moments: OnBecameVisible/Invisible, OnPreCull, OnPreRender, OnPostRender, OnWillRenderObject, OnRenderObject, OnRenderImage.");
    DeclareLuaComponentKind<LuaAnimatorComponent>(
        "LuaAnimatorComponent", "A LuaComponent that also forwards OnAnimatorMove and OnAnimatorIK(layer).");
    DeclareLuaComponentKind<LuaKGUIComponent>(
        "LuaKGUIComponent", "A LuaComponent that also forwards UI pointer events: OnPointerDown/Up/Enter/Exit/Click(self, event).");
    DeclareLuaComponentKind<LuaKGUIDragerComponent>(
        "LuaKGUIDragerComponent", "A LuaComponent that also forwards UI drags: OnBeginDrag/OnDrag/OnEndDrag(self, event).");
    // Not among the classes scripts name, but templates place it.
    engine::Declare<LuaKGUIPointerAndDragerComponent>(
        "LuaKGUIPointerAndDragerComponent",
        [](engine::ClassDecl<LuaKGUIPointerAndDragerComponent>& d) { d.Base<LuaComponent>().Hidden(); });
}

// The engine's classes come first, as later ones name engine::Component as their base. This runs
// again whenever a new host is created, so a declaring function must bear repeated calls.
void DeclareScriptApis() {
    engine::DeclareEngineClasses();
    engine::DeclareAssetClasses();
    engine::DeclareUiClasses();
    engine::DeclareTweenClasses();
    DeclareAppConstApi();
    DeclareScriptHostApi();
    DeclareUtilApi();
    DeclareMessagingApi();
    DeclareStorageApi();
    // A function run here must not call AddScriptApi: growing the vector would invalidate this
    // loop's iterators.
    for (auto* d : Apis()) d();
}

}  // namespace lumo
