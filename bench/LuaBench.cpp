// Costs of the Lua binding layer, each beside the raw Lua C API it wraps.
#include <benchmark/benchmark.h>
#include <lua.hpp>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/lua/ClassDecl.h"
#include "engine/lua/LuaState.h"

namespace {
using namespace lumo::engine;

// Add changes state and returns a double, so one call from Lua converts one argument in and one
// result out, the same work RawAdd does for RawCounter.
class Counter : public Component {
public:
    double total = 0;
    double Add(double v) {
        total += v;
        return total;
    }
};

// Has to run before BindClasses, which takes the global registry and gives the Lua state its
// classes.
void DeclareCounter() {
    Declare<Component>("Component", [](ClassDecl<Component>&) {});
    Declare<Counter>("BenchCounter", [](ClassDecl<Counter>& d) { d.Base<Component>().Method<&Counter::Add>("Add"); });
}

// The object and the count arrive as the chunk's varargs, so the loop runs inside Lua and one
// lua_call covers kCalls method calls. With 100000 of them, the cost of entering the chunk all but
// vanishes from the per-call figure.
constexpr const char* kLoop = "local o, n = ... for i = 1, n do o:Add(1) end";
constexpr int kCalls = 100000;

// obj:Add(1) through the binder: member lookup, self check, argument and result conversion.
void BM_BoundMethodCall(benchmark::State& state) {
    Log::SetConsole(false);
    DeclareCounter();
    World world;
    LuaState lua;
    lua.BindClasses(ClassRegistry::Global());
    auto* c = world.CreateObject("c")->AddComponent<Counter>();
    lua_State* L = lua.L();
    luaL_loadstring(L, kLoop);
    // luaL_ref pops the compiled chunk and anchors it in the registry: compiling stays outside the
    // timing and the collector cannot take the function between iterations.
    int fn = luaL_ref(L, LUA_REGISTRYINDEX);
    for (auto _ : state) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, fn);
        // Goes in as a Component pointer although Add is declared for Counter alone, so the call
        // works only if the object's real class is found.
        Push(L, static_cast<Component*>(c));
        lua_pushnumber(L, kCalls);
        lua_call(L, 2, 0);
    }
    // Counts method calls, not chunk runs, so the rate compares directly with BM_RawCFunctionCall.
    state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_BoundMethodCall);

struct RawCounter {
    double total = 0;
};

// luaL_checkudata raises a Lua error unless argument 1 carries the "RawCounter" metatable. The new
// total is pushed as the single result.
int RawAdd(lua_State* L) {
    auto* c = static_cast<RawCounter*>(luaL_checkudata(L, 1, "RawCounter"));
    c->total += luaL_checknumber(L, 2);
    lua_pushnumber(L, c->total);
    return 1;
}

// Baseline: the same call to a raw C function that checks its userdata by metatable.
void BM_RawCFunctionCall(benchmark::State& state) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    luaL_newmetatable(L, "RawCounter");
    // The method table sits above the metatable: the first lua_setfield puts RawAdd into it, the
    // second pops it into the metatable's __index, and the lua_pop then leaves the stack empty.
    lua_newtable(L);
    lua_pushcfunction(L, RawAdd);
    lua_setfield(L, -2, "Add");
    lua_setfield(L, -2, "__index");
    lua_pop(L, 1);
    luaL_loadstring(L, kLoop);
    int fn = luaL_ref(L, LUA_REGISTRYINDEX);
    // Lua owns this memory. RawCounter has a trivial destructor, so the metatable needs no __gc.
    new (lua_newuserdata(L, sizeof(RawCounter))) RawCounter();
    luaL_getmetatable(L, "RawCounter");
    lua_setmetatable(L, -2);
    int ud = luaL_ref(L, LUA_REGISTRYINDEX);
    for (auto _ : state) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, fn);
        lua_rawgeti(L, LUA_REGISTRYINDEX, ud);
        lua_pushnumber(L, kCalls);
        lua_call(L, 2, 0);
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
    lua_close(L);
}
BENCHMARK(BM_RawCFunctionCall);

// LuaState::GetFunction + Call of a global function with one argument.
void BM_CallFunction(benchmark::State& state) {
    Log::SetConsole(false);
    LuaState lua;
    lua.DoString("Game = {} function Game.Begin(x) return x end", "bench");
    for (auto _ : state) {
        // The dotted name is resolved anew in each iteration, so the lookup is part of the
        // measured cost, as it is in BM_RawPcall.
        LuaRef fn = lua.GetFunction("Game.Begin");
        lua.Call(fn, "bench", 1.0);
    }
}
BENCHMARK(BM_CallFunction);

// Baseline: the same lookup and call with raw lua_getfield and lua_pcall.
void BM_RawPcall(benchmark::State& state) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    luaL_dostring(L, "Game = {} function Game.Begin(x) return x end");
    for (auto _ : state) {
        lua_getglobal(L, "Game");
        lua_getfield(L, -1, "Begin");
        // Takes the Game table out from under the function, since lua_pcall expects just the
        // function with its argument above it.
        lua_remove(L, -2);
        lua_pushnumber(L, 1.0);
        // No results are asked for, so success leaves the stack as it was; a failure leaves one
        // error message, popped here so that the stack cannot grow over the iterations.
        if (lua_pcall(L, 1, 0, 0) != 0) lua_pop(L, 1);
    }
    lua_close(L);
}
BENCHMARK(BM_RawPcall);

}  // namespace
