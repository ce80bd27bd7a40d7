// LuaLoader: the script host's loader. Scripts come from Lua bundle files under
// the content data directory (or the writable data directory); a script whose
// bundle is not registered yet has it registered on first need.
#pragma once

#include <memory>
#include <string>

#include "engine/lua/ScriptLoader.h"

namespace lumo {

class LuaLoader : public engine::ScriptLoader {
public:
    LuaLoader();

    // Registers the bundle file `bundlePath` (relative, such as "lua/lua_comm.zorb3d")
    // under its name without "lua/" and ".zorb3d". A missing or unreadable file is
    // skipped silently.
    void AddBundle(const std::string& bundlePath);
    using engine::ScriptLoader::AddBundle;

    bool ReadScript(const std::string& path, std::string& out) override;

    // Makes a script source from a bundle file's bytes; null when they do not form a bundle.
    static std::shared_ptr<engine::ScriptSource> SourceFromBytes(std::string bytes);
};

}  // namespace lumo
