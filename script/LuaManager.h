// LuaManager: the script runtime host. It owns the one Lua state of the hub and
// its sub-apps and the loader of the Lua bundles; when created it binds the
// exposed classes, registers the Lua bundles, runs "Comm/Main.lua" and calls Main.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/SingletonService.h"
#include "engine/lua/LuaLooper.h"
#include "engine/lua/LuaRef.h"
#include "engine/lua/LuaState.h"
#include "script/LuaLoader.h"

namespace lumo {

class LuaManager : public engine::SingletonService<LuaManager> {
public:
    static constexpr const char* kServiceName = "LuaManager";

    // The Lua bundles registered at start, in order.
    static const std::vector<std::string>& StartBundles();

    engine::LuaState* Lua() const { return _lua.get(); }
    LuaLoader* Loader() const { return _loader.get(); }

    // Runs a script; false when it is missing or raised an error (logged).
    bool DoFile(const std::string& fileName);
    // Runs a script as a module; what it returned (invalid on error).
    engine::LuaRef RequireFile(const std::string& fileName);
    bool DoLuaString(const std::string& text, const std::string& chunkName);
    // Calls the global function (a dotted name reaches a field of a global table);
    // its results, or nothing when the function does not exist or failed.
    std::optional<std::vector<engine::LuaRef>> CallFunction(const std::string& funcName,
                                                            const std::vector<engine::LuaRef>& args = {});
    void LuaGC();
    // Tears the runtime down: looper, state, loader and its bundles. The caller
    // destroys the host's object afterwards. Asked while Lua code runs (a script
    // calls it, or C++ that a script called), the state is sealed at once (no
    // more Lua runs) and torn down at the end of the frame.
    void Close();
    // Whether a close waits for the end of the frame.
    bool ClosePending() const { return m_closeHook != 0; }
    // Whether creation ran to its end (Main ran without an error).
    bool Started() const { return m_started; }
    // What the start could not find: "Comm/Main.lua", "Main", or "" when both were there.
    const std::string& MissingEntry() const { return m_missingEntry; }

protected:
    void OnServiceCreated() override;
    void OnServiceDestroyed() override;

private:
    void InitStart();
    void OnSceneLoaded(engine::Scene& scene, engine::LoadSceneMode mode);

    std::unique_ptr<engine::LuaState> _lua;
    std::unique_ptr<LuaLoader> _loader;
    engine::Handle<engine::LuaLooper> _loop;
    int m_sceneListener = 0;
    int m_closeHook = 0;
    bool m_started = false;
    std::string m_missingEntry;
};

// Declares LuaManager, Util and the script-bound components for scripts.
void DeclareScriptHostApi();

}  // namespace lumo
