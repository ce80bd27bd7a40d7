// Template part of LuaComponent: kept apart so the header reads as the contract.
#pragma once

#include "script/LuaManager.h"

namespace lumo {

template <class... A>
void LuaComponent::CallEvent(const char* fn, bool needsHost, const A&... args) {
    if (_name.empty() || !_table.Valid()) return;
    if (needsHost && !LuaManager::IsInited()) return;
    LuaManager* host = LuaManager::Instance();
    engine::LuaState* lua = host ? host->Lua() : nullptr;
    if (!lua || !lua->IsOpen() || !PushFunction(*lua, fn)) return;
    lua_State* L = lua->L();
    engine::Push(L, _table);
    (engine::Push(L, args), ...);
    engine::ProtectedCall(L, static_cast<int>(1 + sizeof...(A)), 0, luaPath + "." + fn);
}

}  // namespace lumo
