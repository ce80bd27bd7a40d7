/*
 * Runs a script file when the component is created, then turns engine moments and by-name calls
 * into calls on the global table that carries the file's name. Creation sets _name, and while that
 * is empty the later calls do nothing. Functions are looked up afresh for each call, and a missing
 * one is skipped silently.
 */
#include "script/LuaBehaviour.h"

#include "engine/core/SceneObject.h"
#include "script/LuaManager.h"

namespace lumo {

std::string ScriptFileName(const std::string& luaPath) {
    size_t slash = luaPath.rfind('/');
    // In MainApp/Home the slash is at index 7, so the text from index 8, Home, is returned.
    return slash == std::string::npos ? luaPath : luaPath.substr(slash + 1);
}

void LuaBehaviour::OnCreated() {
    LuaManager* host = LuaManager::Instance();
    if (luaPath.empty() || !host || !host->Lua()) return;
    _name = ScriptFileName(luaPath);
    if (useRequireLua)
        host->RequireFile(luaPath);
    else
        host->DoFile(luaPath);
    engine::LuaRef awake = host->Lua()->GetFunction(_name + ".Awake");
    if (awake.Valid()) host->Lua()->Call(awake, luaPath + ".Awake", Object(), assetsRef);
}

void LuaBehaviour::Call(const std::string& fn, bool needsHost) {
    if (_name.empty()) return;
    // OnEnable and Start skip this test but still need the instance and Lua state checked below.
    if (needsHost && !LuaManager::IsInited()) return;
    LuaManager* host = LuaManager::Instance();
    if (!host || !host->Lua()) return;
    engine::LuaRef f = host->Lua()->GetFunction(_name + "." + fn);
    if (f.Valid()) host->Lua()->Call(f, luaPath + "." + fn);
}

void LuaBehaviour::OnEnabled() { Call("OnEnable", false); }
void LuaBehaviour::OnFirstFrame() { Call("Start", false); }
void LuaBehaviour::OnDisabled() { Call("OnDisable", true); }
void LuaBehaviour::OnDestroyed() { Call("OnDestroy", true); }
void LuaBehaviour::CallLuaFun(const std::string& funcName) { Call(funcName, true); }

void LuaBehaviour::CSCallLuaFun(const std::string& param) {
    if (_name.empty() || !LuaManager::IsInited()) return;
    LuaManager* host = LuaManager::Instance();
    if (!host->Lua()) return;
    engine::LuaRef f = host->Lua()->GetFunction(_name + ".OnCSCall");
    if (f.Valid()) host->Lua()->Call(f, luaPath + ".OnCSCall", param);
}

}  // namespace lumo
