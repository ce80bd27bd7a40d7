// LuaConst: the settings of the Lua binding layer. The socket library is not
// opened and the remote debugger is off; the directory names say where the
// binding layer's own files would live in the writable data directory.
#pragma once

#include <string>

namespace lumo {

struct LuaConst {
    static constexpr bool openLuaSocket = false;
    static constexpr bool openLuaDebugger = false;
    static constexpr const char* osDir = "Android";
    // {writable data directory}/Android/Lua
    static std::string luaResDir();
    // luaResDir() + "/mobdebug/"
    static std::string zbsDir();
};

}  // namespace lumo
