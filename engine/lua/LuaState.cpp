/*
 * Owns one Lua VM: sets it up, binds the declared C++ classes, loads scripts from bundles and runs
 * script coroutines as engine tasks. The constructor installs the shared core and the Lua-side
 * helpers, which BindClasses then uses to build each metatable, so that order matters. Script
 * loading and calls go through ProtectedCall, which logs errors and returns false. Script tasks
 * need InstallTasks first, because TaskStart hands them to that component. Seal turns new work
 * away while the VM still exists; Dispose notifies observers, invalidates the refs and closes it.
 */
#include "engine/lua/LuaState.h"

#include <lua.hpp>

#include <algorithm>

#include "engine/core/Component.h"
#include "engine/core/Log.h"
#include "engine/lua/LuaStack.h"
#include "engine/lua/ScriptLoader.h"

namespace lumo::engine {

// These two are defined in LuaRef.cpp and LuaStack.cpp, and the declarations here must be kept in
// step with them by hand.
void InstallLuaCore(lua_State* L, const std::shared_ptr<LuaStateCore>& core);
int LuaBoxGc(lua_State* L);

namespace {

// The binder's own Lua: member lookup for bound classes, events and script tasks.
constexpr const char* kCoreLua = R"LUA(
local rawget, rawset, error, tostring, setmetatable = rawget, rawset, error, tostring, setmetatable
local yield, create = coroutine.yield, coroutine.create

local function members(methods, getters, setters, name)
  local index = function(self, k)
    local m = methods[k]
    if m ~= nil then return m end
    local g = getters[k]
    if g ~= nil then return g(self) end
    return nil
  end
  local newindex = function(self, k, v)
    local s = setters[k]
    if s ~= nil then return s(self, v, k) end
    if getters[k] ~= nil or methods[k] ~= nil then error("'" .. tostring(k) .. "' of " .. name .. " is read-only", 2) end
    error("no member '" .. tostring(k) .. "' in " .. name, 2)
  end
  return index, newindex
end

local function statics(getters, setters, name)
  local index = function(t, k)
    local g = getters[k]
    if g ~= nil then return g() end
    return nil
  end
  local newindex = function(t, k, v)
    local s = setters[k]
    if s ~= nil then return s(v) end
    if getters[k] ~= nil then error("'" .. tostring(k) .. "' of " .. name .. " is read-only", 2) end
    error("no member '" .. tostring(k) .. "' in " .. name, 2)
  end
  return index, newindex
end

-- One module per script whatever the spelling: "Comm.Util", "Comm/Util" and "Comm/Util.lua".
-- Native modules keep their dotted names ("cjson.safe").
local require0, loaded, preload = require, package.loaded, package.preload
function require(name)
  local m = loaded[name]
  if m ~= nil or preload[name] ~= nil then return m ~= nil and m or require0(name) end
  return require0((tostring(name):gsub("%.lua$", ""):gsub("%.", "/")))
end

-- Events: handlers run in the order added; removal during a fire is safe.
local Event = {}
Event.__index = Event
function Event.New(name) return setmetatable({ name = name, list = {} }, Event) end
function Event:Add(fn, obj) self.list[#self.list + 1] = { fn = fn, obj = obj } end
function Event:Remove(fn, obj)
  for i, h in ipairs(self.list) do
    if h.fn == fn and h.obj == obj then table.remove(self.list, i) return end
  end
end
function Event:Count() return #self.list end
function Event:Clear() self.list = {} end
function Event:Fire(...)
  local snapshot = {}
  for i, h in ipairs(self.list) do snapshot[i] = h end
  for _, h in ipairs(snapshot) do
    if h.obj ~= nil then h.fn(h.obj, ...) else h.fn(...) end
  end
end
_G.Event = Event
_G.UpdateBeat = Event.New("UpdateBeat")
_G.LateUpdateBeat = Event.New("LateUpdateBeat")
_G.FixedUpdateBeat = Event.New("FixedUpdateBeat")

-- Script tasks: coroutines resumed by the host's frame-stepped tasks.
local start, stop = ...
local Task = {}
function Task.Start(fn, ...) return start(create(fn), ...) end
function Task.Stop(handle) stop(handle) end
function Task.Wait(seconds) yield("seconds", seconds) end
function Task.WaitRealSeconds(seconds) yield("realseconds", seconds) end
local function frames(n)
  if type(n) ~= "number" or n ~= n or n >= 2147483648 or n <= -2147483649 then
    error("bad argument #1 to 'WaitFrames' (a whole number of frames expected, got " .. tostring(n) .. ")", 3)
  end
  return n
end
function Task.WaitFrames(n) yield("frames", frames(n or 1)) end
function Task.NextFrame() yield("frames", 1) end
function Task.EndOfFrame() yield("endofframe") end
function Task.PhysicsStep() yield("physics") end
function Task.WaitUntil(fn) yield("until", fn) end
_G.Task = Task

return members, statics
)LUA";

// Only the addresses matter: they are the registry keys of the `members` and `statics` functions
// that the core chunk returns.
const char kMembersKey = 0;
const char kStaticsKey = 0;

// Turns a module name into a bundle path: "Comm.Util" and "Comm/Util" both give "Comm/Util.lua". A
// name that already ends in ".lua" keeps its other dots, so "a.b.lua" stays as it is.
std::string ModulePath(std::string name) {
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".lua") == 0) name.resize(name.size() - 4);
    else std::replace(name.begin(), name.end(), '.', '/');
    return name + ".lua";
}

// package.loaders entry: finds modules in the loader's Lua bundles.
int BundleSearcher(lua_State* L) {
    std::string path = ModulePath(luaL_checkstring(L, 1));
    ScriptLoader* loader = ScriptLoader::Current();
    std::string text;
    if (!loader || !loader->ReadScript(path, text)) {
        // A loader that finds nothing returns a string, which `require` adds to its final "module
        // not found" message.
        lua_pushfstring(L, "\n\tno script '%s' in the Lua bundles", path.c_str());
        return 1;
    }
    // The "@" marks the chunk name as a file name, so errors read like "Comm/Util.lua:12: ...".
    std::string chunk = "@" + path;
    if (luaL_loadbuffer(L, text.data(), text.size(), chunk.c_str()) != 0) {
        text.clear();
        return lua_error(L);
    }
    return 1;
}

int IsNullFn(lua_State* L) {
    if (lua_isnoneornil(L, 1)) {
        lua_pushboolean(L, 1);
        return 1;
    }
    // Only a box with a token can be null this way. An owned record, or a value that is no box at
    // all, gives false.
    LuaBox* b = ToBox(L, 1);
    lua_pushboolean(L, b && b->token && !b->token->object);
    return 1;
}

int BoxEq(lua_State* L) {
    LuaBox* a = ToBox(L, 1);
    LuaBox* b = ToBox(L, 2);
    // Field views get a new userdata on each read, so equality has to compare the pointers inside.
    // Two handles whose objects are both destroyed also compare equal, since both pointers are
    // null.
    lua_pushboolean(L, a && b && a->Pointer() == b->Pointer());
    return 1;
}

int BoxToString(lua_State* L) {
    LuaBox* b = ToBox(L, 1);
    if (!b) return luaL_error(L, "not a bound object");
    // The destroyed case comes first, so a dead handle prints as "null" and not as a class name
    // with an empty pointer.
    if (b->token && !b->token->object)
        lua_pushstring(L, "null");
    else
        lua_pushfstring(L, "%s: %p", b->cls->name.c_str(), b->Pointer());
    return 1;
}

void PushMember(lua_State* L, const char* key) {
    lua_pushlightuserdata(L, const_cast<char*>(key));
    lua_rawget(L, LUA_REGISTRYINDEX);
}

// Flattens members of a class and its bases into three tables at the top.
void CollectMembers(lua_State* L, const ClassInfo* cls, int methods, int getters, int setters) {
    // Bases go first so that a derived class's entry of the same name overwrites the inherited
    // one. The result is flat: a lookup on an instance needs no walk up the class chain.
    if (cls->base) CollectMembers(L, cls->base, methods, getters, setters);
    for (const MethodInfo& m : cls->methods) {
        if (m.isStatic) continue;
        lua_pushcfunction(L, m.fn);
        lua_setfield(L, methods, m.name.c_str());
    }
    for (const FieldInfo& f : cls->fields) {
        if (f.isStatic) continue;
        lua_pushcfunction(L, f.get);
        lua_setfield(L, getters, f.name.c_str());
        if (f.set) {
            lua_pushcfunction(L, f.set);
            lua_setfield(L, setters, f.name.c_str());
        }
    }
}

void BindInstanceMetatable(lua_State* L, const ClassInfo* cls) {
    lua_newtable(L);  // metatable
    int mt = lua_gettop(L);
    lua_newtable(L);
    lua_newtable(L);
    lua_newtable(L);
    // The tables are addressed by absolute index because CollectMembers pushes and pops above
    // them. With the metatable at 5, they sit at 6, 7 and 8.
    int methods = mt + 1, getters = mt + 2, setters = mt + 3;
    CollectMembers(L, cls, methods, getters, setters);
    // Set after the class's own members, so it replaces a bound method called IsNull. It never
    // resolves the object's pointer, so `obj:IsNull()` also works once the object is destroyed.
    lua_pushcfunction(L, IsNullFn);
    lua_setfield(L, methods, "IsNull");
    PushMember(L, &kMembersKey);
    lua_pushvalue(L, methods);
    lua_pushvalue(L, getters);
    lua_pushvalue(L, setters);
    lua_pushstring(L, cls->name.c_str());
    lua_call(L, 4, 2);
    // `members` returns index, then newindex, so newindex is on top and has to be stored first.
    lua_setfield(L, mt, "__newindex");
    lua_setfield(L, mt, "__index");
    lua_settop(L, mt);
    // SetClassMetatable gives a box just one metatable, so each bound one needs its own __gc;
    // without it the shared pointers in the box would never be released.
    lua_pushcfunction(L, LuaBoxGc);
    lua_setfield(L, mt, "__gc");
    lua_pushcfunction(L, BoxEq);
    lua_setfield(L, mt, "__eq");
    lua_pushcfunction(L, BoxToString);
    lua_setfield(L, mt, "__tostring");
    lua_pushstring(L, cls->name.c_str());
    lua_setfield(L, mt, "__name");
    // SetClassMetatable looks the metatable up by this same address, so the ClassInfo must not
    // move while the state lives.
    lua_pushlightuserdata(L, const_cast<ClassInfo*>(cls));
    lua_pushvalue(L, mt);
    lua_rawset(L, LUA_REGISTRYINDEX);
    lua_pop(L, 1);
}

// Pushes the class table: static methods, static fields, enumerations.
void PushClassTable(lua_State* L, const ClassInfo* cls) {
    lua_newtable(L);
    int t = lua_gettop(L);
    // Walks from the derived class to its bases, the reverse of CollectMembers, so a name that is
    // already present must be kept rather than overwritten.
    for (const ClassInfo* c = cls; c; c = c->base)
        for (const MethodInfo& m : c->methods) {
            if (!m.isStatic) continue;
            lua_getfield(L, t, m.name.c_str());
            bool taken = !lua_isnil(L, -1);
            lua_pop(L, 1);
            if (taken) continue;  // a derived class's own static wins
            lua_pushcfunction(L, m.fn);
            lua_setfield(L, t, m.name.c_str());
        }
    // Enumerations come from this class alone; those of its bases are not copied in.
    for (const EnumInfo& e : cls->enums) {
        lua_createtable(L, 0, static_cast<int>(e.values.size()));
        for (auto& [name, value] : e.values) {
            lua_pushnumber(L, static_cast<lua_Number>(value));
            lua_setfield(L, -2, name.c_str());
        }
        lua_setfield(L, t, e.name.c_str());
    }
    lua_pushstring(L, cls->name.c_str());
    lua_setfield(L, t, "__classname");
    lua_newtable(L);
    lua_newtable(L);
    // The stack is back at `t` here, so the two tables just pushed are t + 1 and t + 2.
    int getters = t + 1, setters = t + 2;
    for (const ClassInfo* c = cls; c; c = c->base)
        for (const FieldInfo& f : c->fields) {
            if (!f.isStatic) continue;
            lua_pushcfunction(L, f.get);
            lua_setfield(L, getters, f.name.c_str());
            if (f.set) {
                lua_pushcfunction(L, f.set);
                lua_setfield(L, setters, f.name.c_str());
            }
        }
    // Static methods and enumerations are stored in the class table itself, so Lua finds them
    // without a metamethod. Static fields are left out of it on purpose: a missing key reaches
    // __index or __newindex, which runs the getter or setter on every access.
    lua_newtable(L);  // the class table's metatable
    PushMember(L, &kStaticsKey);
    lua_pushvalue(L, getters);
    lua_pushvalue(L, setters);
    lua_pushstring(L, cls->name.c_str());
    lua_call(L, 3, 2);
    // Above the metatable lie index and newindex, so it is at -3 for the first store and at -2
    // once newindex is popped.
    lua_setfield(L, -3, "__newindex");
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, t);
    lua_settop(L, t);
}

// ---- script tasks

struct TaskRegistry {
    std::map<long long, TaskHandle> handles;
    // Ids only count up and are not reused, so stopping a task that ended long ago cannot hit a
    // newer one.
    long long next = 1;
};

// Finds the task table of this state, creating it on first use. It lives in a userdata in the
// registry, so it belongs to one VM and its destructor runs through __gc, at the latest when the
// state closes.
TaskRegistry& TasksOf(lua_State* L) {
    static const char key = 0;
    lua_pushlightuserdata(L, const_cast<char*>(&key));
    lua_rawget(L, LUA_REGISTRYINDEX);
    auto* reg = static_cast<TaskRegistry*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    if (reg) return *reg;
    lua_pushlightuserdata(L, const_cast<char*>(&key));
    void* mem = lua_newuserdata(L, sizeof(TaskRegistry));
    reg = new (mem) TaskRegistry();
    lua_newtable(L);
    lua_pushcfunction(L, [](lua_State* S) {
        static_cast<TaskRegistry*>(lua_touserdata(S, 1))->~TaskRegistry();
        return 0;
    });
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
    return *reg;
}

// Script task coroutines being resumed now (they run on threads of their own,
// so the main stack does not show them).
int g_resuming = 0;

// Drives one Lua coroutine from an engine task: resume it, read what it yielded, await the
// matching engine event, and repeat until it returns, fails or the state closes. Both parameters
// are taken by value because they must live in the coroutine frame across the waits.
Task RunScriptTask(LuaRef thread, std::vector<LuaRef> args) {
    int nargs = 0;
    if (lua_State* L = thread.Push()) {
        lua_State* T = lua_tothread(L, -1);
        // Popping the thread does not expose it to collection, since `thread` still holds it in
        // the registry.
        lua_pop(L, 1);
        for (auto& a : args) {
            // Refs push onto the main stack, so each argument is then moved to the coroutine's own
            // stack. A nil argument is pushed as nil and keeps its position.
            a.Push();
            lua_xmove(L, T, 1);
            ++nargs;
        }
    }
    // Gives the registry slots back now; otherwise the arguments would stay alive for as long as
    // the task runs.
    args.clear();
    for (;;) {
        // Fetched again on every pass, because the state may have been closed or sealed during the
        // wait.
        lua_State* L = thread.Push();
        if (!L) co_return;  // the state closed
        lua_State* T = lua_tothread(L, -1);
        lua_pop(L, 1);
        ++g_resuming;
        int status = lua_resume(T, nargs);
        --g_resuming;
        // Arguments go in with the first resume only; later ones pass nothing, so a yield returns
        // no values to the script.
        nargs = 0;
        if (status == 0) co_return;
        if (status != LUA_YIELD) {
            const char* msg = lua_tostring(T, -1);
            // A failed coroutine keeps its stack, so the traceback is read from T while the text
            // is built on L.
            luaL_traceback(L, T, msg ? msg : "error", 0);
            Log::Exception(std::string("script task: ") + lua_tostring(L, -1));
            lua_pop(L, 1);
            co_return;
        }
        // A yield carries a kind and a value: Task.Wait(0.5) arrives as "seconds", 0.5. A bare
        // coroutine.yield() falls back to "frames" and 1, which waits one frame.
        std::string kind = lua_isstring(T, 1) ? lua_tostring(T, 1) : "frames";
        double value = lua_isnumber(T, 2) ? lua_tonumber(T, 2) : 1.0;
        LuaRef condition;
        // The function must be referenced before lua_settop clears the coroutine's stack on the
        // next line.
        if (kind == "until" && lua_isfunction(T, 2)) condition = LuaRef(T, 2);
        lua_settop(T, 0);
        if (kind == "seconds") {
            co_await WaitSeconds(value);
        } else if (kind == "realseconds") {
            co_await WaitRealSeconds(value);
        } else if (kind == "endofframe") {
            co_await EndOfFrame();
        } else if (kind == "physics") {
            co_await NextPhysicsStep();
        } else if (kind == "until") {
            // Capturing by reference works because `condition` lives in the coroutine frame for
            // the whole wait. A closed state, a failing condition or an "until" yield without a
            // function all end the wait by returning true, so the task cannot hang on them.
            co_await WaitUntil([&condition] {
                lua_State* S = condition.Push();
                if (!S) return true;
                if (!ProtectedCall(S, 0, 1, "script task condition")) return true;
                bool done = lua_toboolean(S, -1) != 0;
                lua_pop(S, 1);
                return done;
            });
        } else {
            // A raw yield bypasses Task.WaitFrames' check: NaN and huge counts stay defined.
            const int frames = value >= 1 ? static_cast<int>(std::min(value, 1e9)) : 1;
            // A value of 3 waits three frames and 2.7 waits two, as the cast truncates. Zero,
            // negative values and NaN wait one, because `value >= 1` is false for them.
            for (int i = 0; i < frames; ++i) co_await NextFrame();
        }
    }
}

// Receives the coroutine made by Task.Start at index 1 and the arguments for its function from
// index 2 on. Returns a numeric id, which is what Task.Stop expects.
int TaskStart(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTHREAD);
    lua_getfield(L, LUA_REGISTRYINDEX, "lumo.taskowner");
    auto* owner = static_cast<Handle<Component>*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    if (!owner || !*owner) return luaL_error(L, "script tasks need a running host");
    std::vector<LuaRef> args;
    for (int i = 2; i <= lua_gettop(L); ++i) args.emplace_back(L, i);
    TaskHandle h = (*owner)->StartTask(RunScriptTask(LuaRef(L, 1), std::move(args)));
    TaskRegistry& reg = TasksOf(L);
    // Finished tasks are dropped at each start, so the map does not grow with every task ever run.
    std::erase_if(reg.handles, [](auto& kv) { return kv.second.IsDone(); });
    long long id = reg.next++;
    reg.handles[id] = h;
    lua_pushnumber(L, static_cast<lua_Number>(id));
    return 1;
}

int TaskStop(lua_State* L) {
    // Stopping nil or an id that is no longer listed does nothing, so scripts may stop a task
    // twice.
    if (!lua_isnumber(L, 1)) return 0;
    lua_Number id = lua_tonumber(L, 1);
    // Checked before the cast below, since converting an out-of-range double to an integer is
    // undefined in C++.
    if (!FitsInteger<long long>(id)) RaiseRangeError(L, 1, id);
    TaskRegistry& reg = TasksOf(L);
    auto it = reg.handles.find(static_cast<long long>(id));
    if (it != reg.handles.end()) {
        it->second.Stop();
        reg.handles.erase(it);
    }
    return 0;
}

}  // namespace

LuaState::LuaState() {
    m_L = luaL_newstate();
    luaL_openlibs(m_L);
    m_core = std::make_shared<LuaStateCore>(LuaStateCore{m_L});
    // Must come before the first LuaRef is made: a ref built on a state without a core stays
    // empty.
    InstallLuaCore(m_L, m_core);

    // Scripts load only from the Lua bundles: no file or native-library searchers
    // (downloaded content must not reach files of the working directory or
    // native code), so the loaders are the preload one and ours.
    lua_getglobal(m_L, "package");
    lua_pushliteral(m_L, "");
    lua_setfield(m_L, -2, "path");
    lua_pushliteral(m_L, "");
    lua_setfield(m_L, -2, "cpath");
    lua_pushnil(m_L);
    lua_setfield(m_L, -2, "loadlib");
    lua_getfield(m_L, -1, "loaders");
    // Clears from the end down to 2 and keeps entry 1, the preload loader. With four loaders, 4, 3
    // and 2 are removed and the bundle searcher then takes slot 2.
    for (int i = static_cast<int>(lua_objlen(m_L, -1)); i >= 2; --i) {
        lua_pushnil(m_L);
        lua_rawseti(m_L, -2, i);
    }
    lua_pushcfunction(m_L, BundleSearcher);
    lua_rawseti(m_L, -2, 2);
    lua_pop(m_L, 2);

    lua_pushcfunction(m_L, IsNullFn);
    lua_setglobal(m_L, "IsNull");

    if (luaL_loadbuffer(m_L, kCoreLua, std::char_traits<char>::length(kCoreLua), "=lumo core") != 0) {
        Log::Error(std::string("lua core: ") + lua_tostring(m_L, -1));
        lua_pop(m_L, 1);
        return;
    }
    // The chunk receives these two as its `...`, named start and stop there. It returns members
    // and statics, so statics is on top and is stored first; each lua_insert puts the key beneath
    // its value, as lua_rawset expects.
    lua_pushcfunction(m_L, TaskStart);
    lua_pushcfunction(m_L, TaskStop);
    lua_call(m_L, 2, 2);
    lua_pushlightuserdata(m_L, const_cast<char*>(&kStaticsKey));
    lua_insert(m_L, -2);
    lua_rawset(m_L, LUA_REGISTRYINDEX);
    lua_pushlightuserdata(m_L, const_cast<char*>(&kMembersKey));
    lua_insert(m_L, -2);
    lua_rawset(m_L, LUA_REGISTRYINDEX);
}

LuaState::~LuaState() { Dispose(); }

bool LuaState::Running() const {
    if (!m_L) return false;
    lua_Debug ar;
    // Level 0 exists only while a function is active on the main stack. Coroutines run on stacks
    // of their own, so g_resuming covers them; it is one counter for all states.
    return g_resuming > 0 || lua_getstack(m_L, 0, &ar) != 0;
}

void LuaState::Seal() {
    // Leaves L in place: Lua code that is already running can finish, while refs stop being valid
    // and new loads and calls are refused.
    if (m_core) m_core->closing = true;
}

namespace {
// A local static is built on first use, so observers can be added during static initialization.
// The map is ordered by id, so they are called in the order they were added.
std::map<int, std::function<void(const LuaStateCore&)>>& CloseObservers() {
    static std::map<int, std::function<void(const LuaStateCore&)>> observers;
    return observers;
}
}  // namespace

int LuaState::AddCloseObserver(std::function<void(const LuaStateCore&)> observer) {
    static int next = 0;
    CloseObservers().emplace(++next, std::move(observer));
    return next;
}

void LuaState::RemoveCloseObserver(int id) { CloseObservers().erase(id); }

void LuaState::Dispose() {
    if (!m_L) return;
    // The cached refs are released while the core still has its L, so their registry slots can be
    // given back normally.
    m_eventFire.clear();
    // A copy: an observer may remove itself.
    for (auto& [id, observer] : std::map(CloseObservers())) observer(*m_core);
    // Both pointers are cleared before lua_close because closing runs the __gc handlers. A C++
    // callback destroyed there may hold a LuaRef, whose Reset then sees a null L and leaves the
    // closing VM alone; a nested Dispose returns at once.
    lua_State* L = m_L;
    m_L = nullptr;
    m_core->L = nullptr;  // every ref turns invalid before the VM goes
    lua_close(L);
}

void LuaState::BindClasses(const ClassRegistry& registry) {
    if (!m_L) return;
    // Instance metatables first, so values pushed while binding find them.
    for (const ClassInfo* cls : registry.All())
        if (cls->exposed) BindInstanceMetatable(m_L, cls);
    // Outer classes before nested ones: bind in passes until all are placed.
    std::vector<const ClassInfo*> pending;
    for (const ClassInfo* cls : registry.All())
        if (cls->exposed) pending.push_back(cls);
    // When a nested class is listed before its outer one, the first pass defers it and binds the
    // outer class, and the second pass places it. The pass limit ends the loop for an outer class
    // that never appears.
    for (int pass = 0; pass < 4 && !pending.empty(); ++pass) {
        std::vector<const ClassInfo*> later;
        for (const ClassInfo* cls : pending) {
            if (cls->outer.empty()) {
                PushClassTable(m_L, cls);
                lua_setglobal(m_L, cls->name.c_str());
                continue;
            }
            lua_getglobal(m_L, cls->outer.c_str());
            if (!lua_istable(m_L, -1)) {
                lua_pop(m_L, 1);
                later.push_back(cls);
                continue;
            }
            PushClassTable(m_L, cls);
            lua_pushstring(m_L, cls->name.c_str());
            lua_insert(m_L, -2);
            lua_rawset(m_L, -3);  // rawset: the outer table's __newindex guards statics
            lua_pop(m_L, 1);
        }
        pending.swap(later);
    }
    for (const ClassInfo* cls : pending) Log::Error("lua: outer class of " + cls->FullName() + " is not bound");
}

void LuaState::OpenModule(const char* name, int (*opener)(lua_State*)) {
    if (!m_L) return;
    // _LOADED is the table scripts see as package.loaded, so `require` returns the module under
    // this exact name without asking a loader. The opener must return the module as its result.
    lua_getfield(m_L, LUA_REGISTRYINDEX, "_LOADED");
    lua_pushcfunction(m_L, opener);
    lua_call(m_L, 0, 1);
    lua_setfield(m_L, -2, name);
    lua_pop(m_L, 1);
}

bool LuaState::Start() {
    if (!m_L || Sealed()) return false;
    ScriptLoader* loader = ScriptLoader::Current();
    std::string text;
    // This read only tests whether the script exists; the text is not used, as Require loads it
    // again through BundleSearcher. Having no base script counts as a successful start.
    if (!loader || !loader->ReadScript("Base.lua", text)) return true;  // no base scripts packed
    bool ok = false;
    Require("Base.lua", &ok);
    return ok;
}

bool LuaState::DoString(std::string_view code, const std::string& chunkName) {
    if (!m_L || Sealed()) return false;
    // Compile errors are caught here, before anything runs, and runtime errors by ProtectedCall.
    // Values returned by the chunk are discarded.
    if (luaL_loadbuffer(m_L, code.data(), code.size(), chunkName.c_str()) != 0) {
        Log::Exception("lua: " + std::string(lua_tostring(m_L, -1)));
        lua_pop(m_L, 1);
        return false;
    }
    return ProtectedCall(m_L, 0, 0, "lua");
}

// Runs the script again on each call, where Require would return the loaded module. `found`
// separates a missing script from one that was read but failed.
bool LuaState::DoFile(const std::string& path, bool* found) {
    if (found) *found = false;
    if (!m_L || Sealed()) return false;
    ScriptLoader* loader = ScriptLoader::Current();
    std::string text;
    std::string file = ModulePath(path);
    if (!loader || !loader->ReadScript(file, text)) {
        Log::Error("lua: cannot open " + file);
        return false;
    }
    if (found) *found = true;
    return DoString(text, "@" + file);
}

LuaRef LuaState::Require(const std::string& path, bool* ok) {
    if (ok) *ok = false;
    if (!m_L || Sealed()) return {};
    // Goes through the global `require`, so the core chunk's spelling rules apply: "Base.lua" is
    // loaded as module "Base", which BundleSearcher turns back into "Base.lua".
    lua_getglobal(m_L, "require");
    lua_pushstring(m_L, path.c_str());
    if (!ProtectedCall(m_L, 1, 1, "lua")) return {};
    // The ref takes its own hold on the value, so the stack copy can be popped right after.
    LuaRef result(m_L, -1);
    lua_pop(m_L, 1);
    if (ok) *ok = true;
    return result;
}

namespace {
// Pushes the value at a dotted name, or nil.
void PushDotted(lua_State* L, const std::string& name) {
    // Starts from the globals table and replaces the container with its member at each step, so
    // one value is on the stack throughout: "A.B" goes from globals to A to B.
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    size_t start = 0;
    while (true) {
        size_t dot = name.find('.', start);
        std::string part = name.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        // Bound objects are accepted besides tables because their __index resolves members.
        // Anything else, such as nil from a missing first part, ends the walk with nil.
        if (!lua_istable(L, -1) && !ToBox(L, -1)) {
            lua_pop(L, 1);
            lua_pushnil(L);
            return;
        }
        lua_getfield(L, -1, part.c_str());
        lua_remove(L, -2);
        if (dot == std::string::npos) return;
        start = dot + 1;
    }
}
}  // namespace

LuaRef LuaState::GetFunction(const std::string& dottedName, bool logMiss) {
    if (!m_L || Sealed()) return {};
    PushDotted(m_L, dottedName);
    // Only real functions pass; a table with a __call metamethod counts as a miss.
    if (!lua_isfunction(m_L, -1)) {
        lua_pop(m_L, 1);
        if (logMiss) Log::Warning("lua: function " + dottedName + " not exists");
        return {};
    }
    LuaRef ref(m_L, -1);
    lua_pop(m_L, 1);
    return ref;
}

LuaRef LuaState::GetTable(const std::string& dottedName, bool logMiss) {
    if (!m_L || Sealed()) return {};
    PushDotted(m_L, dottedName);
    if (!lua_istable(m_L, -1)) {
        lua_pop(m_L, 1);
        if (logMiss) Log::Warning("lua: table " + dottedName + " not exists");
        return {};
    }
    LuaRef ref(m_L, -1);
    lua_pop(m_L, 1);
    return ref;
}

// Expects the arguments on the main stack already and removes them whether or not the call
// succeeds. `results` is emptied first, so a failed call leaves it empty.
bool LuaState::CallMulti(const LuaRef& fn, int nargs, std::vector<LuaRef>& results, std::string_view what) {
    results.clear();
    if (!m_L) return false;
    if (Sealed() || !fn.Valid()) {
        lua_pop(m_L, nargs);
        return false;
    }
    // With 5 values on the stack and 2 arguments, base is 3: the function is inserted at 4 and the
    // results start there too. lua_settop then restores the 3 values the caller had.
    int base = lua_gettop(m_L) - nargs;
    fn.Push();
    lua_insert(m_L, base + 1);
    if (!ProtectedCall(m_L, nargs, LUA_MULTRET, what)) return false;
    int top = lua_gettop(m_L);
    // A nil result becomes an invalid ref but still takes its place, so positions in `results`
    // match the return values.
    for (int i = base + 1; i <= top; ++i) results.emplace_back(m_L, i);
    lua_settop(m_L, base);
    return true;
}

int LuaState::GetTop() const { return m_L ? lua_gettop(m_L) : 0; }
void LuaState::SetTop(int top) {
    if (m_L) lua_settop(m_L, top);
}
void LuaState::Collect() {
    if (m_L) lua_gc(m_L, LUA_GCCOLLECT, 0);
}

void LuaState::InstallTasks(Component* owner) {
    if (!m_L) return;
    m_taskOwner = owner;
    void* mem = lua_newuserdata(m_L, sizeof(Handle<Component>));
    // A handle is stored rather than a raw pointer, so TaskStart can tell when the component is
    // gone. Installing again replaces the entry, and the old handle is destroyed when Lua collects
    // it.
    new (mem) Handle<Component>(owner);
    lua_newtable(m_L);
    lua_pushcfunction(m_L, [](lua_State* S) {
        static_cast<Handle<Component>*>(lua_touserdata(S, 1))->~Handle<Component>();
        return 0;
    });
    lua_setfield(m_L, -2, "__gc");
    lua_setmetatable(m_L, -2);
    lua_setfield(m_L, LUA_REGISTRYINDEX, "lumo.taskowner");
}

Component* LuaState::TaskOwner() const { return m_taskOwner.Get(); }

// Looks up a function such as "UpdateBeat.Fire" once and caches the ref until Dispose. A miss is
// cached too, as an empty ref, so an unknown event costs no lookup on later frames. The ref is the
// bare function, so the event table has to be passed as its self.
LuaRef& LuaState::EventFire(const char* event) {
    auto it = m_eventFire.find(event);
    if (it != m_eventFire.end()) return it->second;
    LuaRef fire = GetFunction(std::string(event) + ".Fire", false);
    return m_eventFire.emplace(event, std::move(fire)).first->second;
}

}  // namespace lumo::engine
