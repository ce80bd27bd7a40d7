/*
 * Starts, serves and tears down the Lua runtime. Creation makes the loader and the state, declares
 * and binds the classes, then InitStart registers the bundles, runs the entry script and attaches
 * the looper that drives the state. Calls from C++ go through that same state and answer false, an
 * invalid reference or nothing once it is gone. Close undoes this in one pass, or in two when Lua
 * code is running: it seals the state at once and runs again from a frame hook.
 */
#include "script/LuaManager.h"

#include <lua.hpp>

extern "C" {
int luaopen_cjson(lua_State* L);
int luaopen_cjson_safe(lua_State* L);
}

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "script/ScriptApi.h"
#include "script/Util.h"

namespace lumo {

using engine::LuaRef;

const std::vector<std::string>& LuaManager::StartBundles() {
    static const std::vector<std::string> bundles = {
        "lua/lua.zorb3d",         "lua/lua_math.zorb3d", "lua/lua_system.zorb3d", "lua/lua_system_reflection.zorb3d",
        "lua/lua_zorbengine.zorb3d", "lua/lua_misc.zorb3d", "lua/lua_cjson.zorb3d",  "lua/lua_comm.zorb3d",
    };
    return bundles;
}

void LuaManager::OnServiceCreated() {
    _loader = std::make_unique<LuaLoader>();
    _lua = std::make_unique<engine::LuaState>();
    _lua->OpenModule("cjson", luaopen_cjson);
    _lua->OpenModule("cjson.safe", luaopen_cjson_safe);
    _lua->SetTop(0);
    // Declarations must come before BindClasses, which is given the registry they fill.
    DeclareScriptApis();
    _lua->BindClasses(engine::ClassRegistry::Global());
    _lua->InstallTasks(this);
    InitStart();
    if (!m_started) return;  // an error in Main.lua or Main stops creation here
    m_sceneListener = GetWorld().AddSceneLoadedListener(
        [this](engine::Scene& scene, engine::LoadSceneMode mode) { OnSceneLoaded(scene, mode); });
}

void LuaManager::InitStart() {
    _loader->AddSearchPath(Util::DataPath() + "lua");
    for (const std::string& bundle : StartBundles()) _loader->AddBundle(bundle);
    if (!_lua->Start()) return;
    bool found = false;
    if (!_lua->DoFile("Comm/Main.lua", &found)) {
        if (!found) m_missingEntry = "Comm/Main.lua";
        return;
    }
    LuaRef main = _lua->GetFunction("Main");
    // A missing Main is noted but does not stop the start. A sealed state is left out, since a
    // script that called Close is no sign that Main is absent.
    if (!main.Valid() && !_lua->Sealed()) m_missingEntry = "Main";
    if (main.Valid() && !_lua->Call(main, "Main")) return;
    main.Reset();
    auto* loop = Object()->AddComponent<engine::LuaLooper>();
    loop->SetState(_lua.get());
    _loop = loop;
    m_started = true;
}

void LuaManager::OnSceneLoaded(engine::Scene& scene, engine::LoadSceneMode mode) {
    // Additive loads are not reported to scripts.
    if (mode != engine::LoadSceneMode::Single || !_lua || !_lua->IsOpen()) return;
    LuaRef fn = _lua->GetFunction("OnLevelWasLoaded");
    if (fn.Valid()) _lua->Call(fn, "OnLevelWasLoaded", scene.name);
}

bool LuaManager::DoFile(const std::string& fileName) { return _lua && _lua->DoFile(fileName); }

LuaRef LuaManager::RequireFile(const std::string& fileName) { return _lua ? _lua->Require(fileName) : LuaRef(); }

bool LuaManager::DoLuaString(const std::string& text, const std::string& chunkName) {
    return _lua && _lua->DoString(text, chunkName);
}

std::optional<std::vector<LuaRef>> LuaManager::CallFunction(const std::string& funcName, const std::vector<LuaRef>& args) {
    if (!_lua || !_lua->IsOpen()) return std::nullopt;
    LuaRef fn = _lua->GetFunction(funcName);
    if (!fn.Valid()) return std::nullopt;
    // The arguments go on the stack in order, and CallMulti is told how many to take.
    for (const LuaRef& a : args) engine::Push(_lua->L(), a);
    std::vector<LuaRef> results;
    if (!_lua->CallMulti(fn, static_cast<int>(args.size()), results, funcName)) return std::nullopt;
    return results;
}

void LuaManager::LuaGC() {
    if (_lua) _lua->Collect();
}

void LuaManager::Close() {
    if (_lua && _lua->Running()) {
        _lua->Seal();
        // The id doubles as the pending flag, so repeated calls add one hook.
        if (!m_closeHook)
            m_closeHook = GetWorld().AddFrameHook(engine::FramePoint::AfterLateUpdate, [this] { Close(); });
        return;
    }
    if (m_closeHook) {
        GetWorld().RemoveFrameHook(m_closeHook);
        m_closeHook = 0;
    }
    if (m_sceneListener) {
        GetWorld().RemoveSceneLoadedListener(m_sceneListener);
        m_sceneListener = 0;
    }
    // The looper was given a raw pointer to the state, so it is detached before the state is
    // disposed.
    if (_loop) {
        GetWorld().Destroy(_loop.Get());
        _loop->SetState(nullptr);
        _loop.Reset();
    }
    StopAllTasks();  // script tasks end with the state
    if (_lua) {
        _lua->Dispose();
        _lua.reset();
    }
    if (_loader) {
        _loader->Dispose();
        _loader.reset();
    }
}

void LuaManager::OnServiceDestroyed() { Close(); }

}  // namespace lumo
