/*
 * Enabling the component creates the LuaManager service unless one exists.
 */
#include "launch/ScriptHostStarter.h"

#include "script/LuaManager.h"

namespace lumo {

void ScriptHostStarter::OnEnabled() {
    if (!LuaManager::IsInited()) LuaManager::Instance();
}

}  // namespace lumo
