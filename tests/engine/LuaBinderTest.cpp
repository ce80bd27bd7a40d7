/*
 * Exercises the binding between C++ classes and Lua by declaring a probe component, binding it
 * into a fresh state and evaluating short Lua expressions against it. The fixture gives a test its
 * own world, object and probe, and publishes the probe as a Lua global. Eval turns a result or a
 * failure into a string, so the case tables compare plain text. Later tests move on to object
 * lifetime, callbacks, asset bundles, frame beats, script tasks and module loading, with
 * world.Step or RunFrames moving time forward. Declarations go into a global registry and must be
 * made before BindClasses.
 */
#include <stdexcept>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/bundles/AssetBundle.h"
#include "engine/bundles/BundleWriter.h"
#include "engine/lua/AssetClasses.h"
#include "engine/lua/ClassDecl.h"
#include "engine/lua/EngineClasses.h"
#include "engine/lua/LuaLooper.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/ScriptLoader.h"

namespace lumo::engine {
namespace {

// Bound as a class of its own, so that Lua can reach inside a record that another object holds by
// value.
struct ProbeRecord {
    int count = 0;
    std::string label;
};

// Carries many kinds of member for the binder to handle: numbers, text, a vector, a list, a
// handle, a nested record, a callback, and static data. The starting values matter, since the case
// tables expect them.
class Probe : public Component {
public:
    // The Enum call in DeclareProbe repeats these values by hand, so a change here has to be made
    // there too.
    enum class Mode { Idle = 0, Busy = 2 };
    int count = 1;
    float speed = 0.5f;
    std::string label = "probe";
    bool flag = false;
    glm::vec3 offset{1, 2, 3};
    std::vector<int> numbers;
    Handle<SceneObject> target;
    ProbeRecord record;
    std::function<void(int)> onEvent;
    static inline int created = 0;
    static inline ProbeRecord shared;

    // Adding count ties the result to the instance: with count at 1, Add(2, 3) gives 6, so a call
    // that lost its object would show.
    int Add(int a, int b) { return a + b + count; }
    int Length(std::string_view text) const { return static_cast<int>(text.size()); }
    // Returns a copy, unlike the record field. Lua is refused when it tries to set a member of
    // this copy, because the write could not reach the probe.
    ProbeRecord Snapshot() const { return record; }
    std::string Describe() const { return label + ":" + std::to_string(count); }
    void Fail() { throw std::runtime_error("probe failed on purpose"); }
    int Twice() const { return count * 2; }
    // Integer division drops the half: SetTwice(10) stores 5, while SetTwice(11) also stores 5 and
    // Twice then answers 10.
    void SetTwice(int v) { count = v / 2; }
    static int Square(int v) { return v * v; }
    void Fire(int v) {
        // Calling an empty std::function throws, so firing with no callback set has to be a quiet
        // no-op.
        if (onEvent) onEvent(v);
    }

protected:
    void OnCreated() override { ++created; }
};

// Declared as Hidden below: the name reads as nil in Lua, and AddComponent refuses it by name.
class Secret : public Component {};

// SetUp calls this before each test while the registry is global, so tests sharing one process
// make the same declarations repeatedly.
void DeclareProbe() {
    DeclareEngineClasses();
    Declare<ProbeRecord>("ProbeRecord", [](ClassDecl<ProbeRecord>& d) {
        d.Field<&ProbeRecord::count>("count").Field<&ProbeRecord::label>("label");
    });
    Declare<Probe>("Probe", [](ClassDecl<Probe>& d) {
        // A Property given only a getter is read-only in Lua, as description shows, while twice
        // also has a setter. A Method is called with ':' on an instance, a Static with '.' on the
        // class table.
        d.Base<Component>()
            .Field<&Probe::count>("count")
            .Field<&Probe::speed>("speed")
            .Field<&Probe::label>("label")
            .Field<&Probe::flag>("flag")
            .Field<&Probe::offset>("offset")
            .Field<&Probe::numbers>("numbers")
            .Field<&Probe::target>("target")
            .Field<&Probe::record>("record")
            .Field<&Probe::onEvent>("onEvent")
            .Property<&Probe::Twice, &Probe::SetTwice>("twice")
            .Property<&Probe::Describe>("description")
            .Property<&Probe::Snapshot>("snapshot")
            .StaticField<&Probe::shared>("shared")
            .Method<&Probe::Add>("Add")
            .Method<&Probe::Length>("Length")
            .Method<&Probe::Fail>("Fail")
            .Method<&Probe::Fire>("Fire")
            .Static<&Probe::Square>("Square")
            .Enum("Mode", {{"Idle", 0}, {"Busy", 2}});
    });
    // An empty tag type, there only to give the declaration a C++ type. Outer places it inside
    // Probe, so the enum value is reached as Probe.Kind.Values.A.
    struct ProbeMode {};
    Declare<ProbeMode>("Kind", [](ClassDecl<ProbeMode>& d) { d.Outer("Probe").Enum("Values", {{"A", 1}}); });
    Declare<Secret>("Secret", [](ClassDecl<Secret>& d) { d.Base<Component>().Hidden(); });
}

class LuaBinderTest : public ::testing::Test {
protected:
    void SetUp() override {
        DeclareProbe();
        // Binding comes after the declarations because it hands this state what the registry holds
        // by then.
        lua.BindClasses(ClassRegistry::Global());
        object = world.CreateObject("holder");
        probe = object->AddComponent<Probe>();
        // Push leaves the value on the Lua stack and lua_setglobal pops it, so the stack ends as
        // it began.
        Push(lua.L(), probe);
        lua_setglobal(lua.L(), "probe");
    }

    // Runs `code` and answers its single result as a string ("error: ..." on failure).
    std::string Eval(const std::string& code) {
        lua_State* L = lua.L();
        // The added "return " means the code has to be an expression. Statements are therefore
        // wrapped as (function() ... end)(), which evaluates to nil when the function returns
        // nothing.
        if (luaL_loadstring(L, ("return " + code).c_str()) != 0) {
            // The text is copied before the pop, because Lua owns the string and may collect it
            // once it is off the stack.
            std::string e = lua_tostring(L, -1);
            lua_pop(L, 1);
            return "syntax: " + e;
        }
        if (lua_pcall(L, 0, 1, 0) != 0) {
            std::string e = lua_tostring(L, -1);
            lua_pop(L, 1);
            return "error: " + e;
        }
        // Lua's own tostring is used so that a bound object's text form applies, as when a
        // destroyed one prints as null. lua_insert moves the function below the result, the order
        // lua_call expects. This call is unprotected, so an error raised here would not come back
        // as an "error: " string.
        lua_getglobal(L, "tostring");
        lua_insert(L, -2);
        lua_call(L, 1, 1);
        std::string r = lua_tostring(L, -1);
        lua_pop(L, 1);
        return r;
    }

    // Members are destroyed in reverse order, so the Lua state closes before the world and its
    // objects go. Callbacks held by the probe therefore outlive the state that made them.
    World world;
    LuaState lua;
    SceneObject* object = nullptr;
    Probe* probe = nullptr;
};

TEST_F(LuaBinderTest, MembersReadAndWriteLikeFields) {
    // The cases share one probe and run from top to bottom, so their order counts. Add(2, 3) gives
    // 6 and description gives probe:1 only while count is still 1; later rows set it to 4, and
    // then to 5 by assigning 10 to twice.
    struct Case {
        const char* code;
        const char* expected;
    } cases[] = {
        {"probe.count", "1"},
        {"probe.label", "probe"},
        {"probe.speed", "0.5"},
        {"probe.flag", "false"},
        {"probe.offset.z", "3"},
        {"probe:Add(2, 3)", "6"},
        {"probe.description", "probe:1"},
        {"Probe.Square(7)", "49"},
        {"Probe.Mode.Busy", "2"},
        {"Probe.Kind.Values.A", "1"},
        {"probe.sceneObject.name", "holder"},
        {"probe.transform.sceneObject == probe.sceneObject", "true"},
        {"(function() probe.count = 4; return probe:Add(0, 0) end)()", "4"},
        {"(function() probe.twice = 10; return probe.count end)()", "5"},
        {"(function() probe.numbers = {3, 4, 5}; return #probe.numbers end)()", "3"},
        {"(function() probe.offset = {x = 7, y = 8, z = 9}; return probe.offset.x end)()", "7"},
        {"(function() local r = probe.record; return r.label end)()", ""},
        {"probe.missing", "nil"},
        {"probe:Length('abcd')", "4"},
        // Record fields are the record in place: writes reach the object and the static.
        {"(function() local r = probe.record; r.count = 9; return probe.record.count end)()", "9"},
        {"(function() Probe.shared.label = 'set'; return Probe.shared.label end)()", "set"},
        {"probe.record == probe.record", "true"},
    };
    for (const Case& c : cases) EXPECT_EQ(Eval(c.code), c.expected) << c.code;
    // Reading the C++ members directly shows that the Lua writes reached the object itself and not
    // a copy held by the script.
    EXPECT_EQ(probe->numbers, (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(probe->offset, glm::vec3(7, 8, 9));
    EXPECT_EQ(probe->record.count, 9);
    EXPECT_EQ(Probe::shared.label, "set");
}

TEST_F(LuaBinderTest, MisuseRaisesClearErrors) {
    // The message is looked for anywhere in the result, since Lua may put a position before it.
    // The Secret row is no error: a hidden class simply evaluates to nil.
    struct Case {
        const char* code;
        const char* message;
    } cases[] = {
        {"probe:Fail()", "probe failed on purpose"},
        {"(function() probe.description = 'x' end)()", "read-only"},
        {"(function() probe.nothing = 1 end)()", "no member 'nothing'"},
        {"probe:Add('a', 1)", "number expected"},
        {"probe.Add(1, 2)", "use ':'"},
        {"(function() probe.target = probe end)()", "SceneObject expected"},
        {"Secret", "nil"},
        {"(function() Probe.nope = 1 end)()", "no member 'nope' in Probe"},
        {"(function() probe.snapshot.count = 1 end)()", "cannot set 'count'"},
        {"probe:Length({})", "string expected"},
    };
    // The streamed Eval runs only if the check fails, so passing cases are evaluated once.
    for (const Case& c : cases) EXPECT_NE(Eval(c.code).find(c.message), std::string::npos) << c.code << " -> " << Eval(c.code);
}

// Fault mend: integers from Lua are checked for range and finiteness, and a
// second transform is refused: Lua errors naming the argument, never undefined
// behaviour or a broken tree.
TEST_F(LuaBinderTest, NumbersOutOfRangeAndSecondTransformsRaiseErrors) {
    // Makes the Task table available to scripts, with the probe as the owner of their tasks; the
    // Task.Stop case needs it.
    lua.InstallTasks(probe);
    // The object before ':' counts as argument #1, so the first written argument is reported as
    // #2. The value 2147483648 is one above the largest 32-bit int, and so the smallest positive
    // whole number to be refused.
    struct Case {
        const char* code;
        const char* message;
    } cases[] = {
        {"probe.transform:GetChild(1e300)", "bad argument #2 to '?' (a whole number in range expected, got 1e+300)"},
        {"probe.transform:GetChild(0/0)", "bad argument #2 to '?' (a whole number in range expected, got"},
        {"probe:Add(2147483648, 1)", "bad argument #2 to '?' (a whole number in range expected, got 2147483648)"},
        {"probe:Add(1, -1/0)", "bad argument #3 to '?' (a whole number in range expected, got -inf)"},
        {"(function() probe.count = 1e10 end)()", "a whole number in range expected"},
        {"Task.Stop(math.huge)", "bad argument #1"},
        {"holder:AddComponent('Transform')", "Transform: an object holds only one of these"},
    };
    Push(lua.L(), object);
    lua_setglobal(lua.L(), "holder");
    for (const Case& c : cases) EXPECT_NE(Eval(c.code).find(c.message), std::string::npos) << c.code << " -> " << Eval(c.code);
    // Both ends of the int range are accepted: -2147483648 + 2147483647 is -1, and count adds 1 to
    // give 0. This also shows that the refused write of 1e10 left count alone.
    EXPECT_EQ(Eval("probe:Add(-2147483648, 2147483647)"), "0");
    EXPECT_EQ(object->Components().size(), 2u) << "the holder keeps its one transform and the probe";

    LogCapture log;
    // DoString still answers true, because the error is raised inside the task and goes to the
    // log, not back to the caller.
    ASSERT_TRUE(lua.DoString("Task.Start(function() Task.WaitFrames(0/0) end)", "tasks"));
    world.RunFrames(1);
    EXPECT_TRUE(log.Contains(LogLevel::Exception, "bad argument #1 to 'WaitFrames'")) << "raised in the script";
    // A raw yield skips that check; the host still counts sanely.
    ASSERT_TRUE(lua.DoString("done = false; Task.Start(function() coroutine.yield('frames', 0/0); done = true end)", "tasks"));
    // NaN compares false with every number, so a plain countdown on it might not end. The task has
    // to finish within these two frames.
    world.RunFrames(2);
    EXPECT_EQ(Eval("done"), "true");
}

TEST_F(LuaBinderTest, ObjectsKeepIdentityAndReadNullOnceDestroyed) {
    // Pushing the same object again has to give the same Lua value; rawequal compares without any
    // __eq metamethod that could hide a second wrapper.
    Push(lua.L(), probe);
    lua_setglobal(lua.L(), "again");
    EXPECT_EQ(Eval("rawequal(probe, again)"), "true");
    // The record is fetched while its owner is alive and kept in a global, so that the checks
    // after the destruction have an old reference to use.
    ASSERT_EQ(Eval("(function() held = probe.record; return true end)()"), "true");
    EXPECT_EQ(Eval("IsNull(probe)"), "false");
    world.Destroy(object);
    // Destroy only marks the object; the end of the frame removes it, so the null checks come
    // after this step.
    world.Step();
    EXPECT_EQ(Eval("IsNull(probe)"), "true");
    EXPECT_EQ(Eval("probe:IsNull()"), "true");
    EXPECT_EQ(Eval("tostring(probe)"), "null");
    // The Lua value outlives the C++ object. IsNull and tostring still answer on it, while other
    // members raise an error instead of touching freed memory.
    EXPECT_NE(Eval("probe:Add(1, 1)").find("destroyed"), std::string::npos);
    // A record read from it goes with it.
    EXPECT_EQ(Eval("IsNull(held)"), "true");
    EXPECT_NE(Eval("held.count").find("destroyed"), std::string::npos);
}

TEST_F(LuaBinderTest, LuaFunctionsAreHeldAsCallbacksAndReleased) {
    ASSERT_EQ(Eval("(function() probe.onEvent = function(v) seen = v end; return true end)()"), "true");
    // Fire runs the Lua function before it returns, so the global it sets can be read at once.
    probe->Fire(42);
    EXPECT_EQ(Eval("seen"), "42");

    // Replacing the callback releases the old function: a weak table sees it collected.
    ASSERT_EQ(Eval("(function() weak = setmetatable({}, {__mode = 'v'}); local f = function() end; weak[1] = f;"
                   " probe.onEvent = f; return true end)()"),
              "true");
    // By now the callback holds the only strong reference to f: its local has gone out of scope
    // and the weak table does not count. The collection has to follow the release, because a weak
    // entry is cleared only when the collector runs.
    probe->onEvent = nullptr;
    lua.Collect();
    EXPECT_EQ(Eval("weak[1]"), "nil");

    // A callback that errors is logged with its traceback; the caller goes on.
    LogCapture log;
    Eval("(function() probe.onEvent = function(v) error('boom ' .. v) end; return true end)()");
    // The argument is joined into the message, so "boom 7" proves both that the value arrived and
    // that the error did not escape Fire.
    probe->Fire(7);
    EXPECT_TRUE(log.Contains(LogLevel::Exception, "boom 7"));
    EXPECT_TRUE(log.Contains(LogLevel::Exception, "stack traceback"));

    // Once the state is closed, a held callback does nothing.
    Eval("(function() probe.onEvent = function(v) seen = v end; return true end)()");
    // Closing the state early leaves the probe holding a callback into it. There is no expectation
    // after Fire: the test passes by returning without a crash. The fixture destroys lua later, so
    // its destructor must accept a state that is already disposed.
    lua.Dispose();
    probe->Fire(1);
}

TEST_F(LuaBinderTest, EngineTypesAreReachable) {
    // Set on the C++ device first, so that Screen.width is shown to read the live value.
    world.GetDevice().screenWidth = 640;
    // Rows run in order in the fixture's world, and no frame has been stepped, which is why
    // Time.frameCount is 0. Adding a second Probe does not disturb the GetComponent row after it,
    // which still answers the first.
    struct Case {
        const char* code;
        const char* expected;
    } cases[] = {
        {"Screen.width", "640"},
        {"Application.platform", "desktop"},
        {"(function() local o = SceneObject.New('made'); return SceneObject.Find('made') == o end)()", "true"},
        {"(function() local o = SceneObject.New('kid'); o.transform.parent = probe.transform;"
         " return probe.transform:Find('kid').sceneObject.name end)()", "kid"},
        {"(function() local p = probe.sceneObject:AddComponent('Probe'); return p.label end)()", "probe"},
        {"probe.sceneObject:GetComponent('Probe') == probe", "true"},
        {"probe.sceneObject:GetComponent('Transform') == probe.transform", "true"},
        {"Time.frameCount", "0"},
        // Modules come only from the Lua bundles: no file paths, no native libraries.
        {"package.path .. '|' .. package.cpath .. '|' .. #package.loaders .. '|' .. tostring(package.loadlib)", "||2|nil"},
        {"select(2, pcall(require, 'lumo_nowhere')):find('%.lua') ~= nil", "true"},
        {"select(2, pcall(require, 'lumo_nowhere')):find('%./') == nil", "true"},
    };
    for (const Case& c : cases) EXPECT_EQ(Eval(c.code), c.expected) << c.code;
    EXPECT_NE(Eval("probe.sceneObject:AddComponent('Secret')").find("no component type"), std::string::npos);
    // Quit records a request and its code on the world. Nothing ends here, so both can be read
    // afterwards.
    Eval("Application.Quit(3)");
    EXPECT_TRUE(world.QuitRequested());
    EXPECT_EQ(world.QuitCode(), 3);
}

TEST_F(LuaBinderTest, LoadingAnAssetABundleLacksWarnsNamingBoth) {
    DeclareAssetClasses();
    // SetUp has already bound this state, but the asset classes were declared later, so binding is
    // repeated to bring them in.
    lua.BindClasses(ClassRegistry::Global());
    BundleWriter w("shelf.zorb3d");
    ASSERT_TRUE(w.Add("note", AssetType::Text, "just text"));
    // The bundle is written and read back in memory, so the test needs no file.
    AssetBundle* bundle = AssetBundle::LoadFromMemory(w.Write());
    ASSERT_NE(bundle, nullptr);
    Push(lua.L(), bundle);
    lua_setglobal(lua.L(), "shelf");
    LogCapture log;
    EXPECT_EQ(Eval("shelf:LoadAsset('note').text"), "just text");
    // Checked before the failing load, so the warning found below can only come from note2.
    EXPECT_TRUE(log.Lines(LogLevel::Warning).empty());
    EXPECT_EQ(Eval("shelf:LoadAsset('note2')"), "nil");
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "AssetBundle " + bundle->Name() + " has no asset \"note2\""));
    bundle->Unload(true);
}

TEST_F(LuaBinderTest, LooperRaisesTheBeats) {
    auto* looper = world.CreateObject("looper")->AddComponent<LuaLooper>();
    // The looper links the two sides: as a component it follows the world's frames, and it raises
    // the beats in this Lua state.
    looper->SetState(&lua);
    // The fixed step equals the frame time, so a frame with elapsed time runs one fixed step.
    // Frame 1 has none and frames 2 and 3 have one each, which gives 2.
    world.SetFixedDeltaTime(1.0 / 60.0);
    // A second argument to Add is passed to the handler before the time step. The fixed handler
    // gets {k = 1} as self and adds 1 per call, while the others receive no such object.
    ASSERT_TRUE(lua.DoString("updates, lates, fixed = 0, 0, 0\n"
                             "UpdateBeat:Add(function(dt) updates = updates + 1; lastDt = dt end)\n"
                             "LateUpdateBeat:Add(function() lates = lates + 1 end)\n"
                             "FixedUpdateBeat:Add(function(self, step) fixed = fixed + self.k end, {k = 1})",
                             "beats"));
    world.RunFrames(3);
    EXPECT_EQ(Eval("updates"), "3");
    EXPECT_EQ(Eval("lates"), "3");
    EXPECT_EQ(Eval("fixed"), "2") << "the first frame has no time to step";
    EXPECT_EQ(Eval("math.abs(lastDt - 1/60) < 1e-9"), "true");
}

TEST_F(LuaBinderTest, ScriptTasksWaitOnTheWorld) {
    lua.InstallTasks(probe);
    // A task runs at once up to its first wait, so 'start x' is logged before any frame. The
    // second task is stopped while it waits, so 'never' must not appear.
    ASSERT_TRUE(lua.DoString("log = {}\n"
                             "t1 = Task.Start(function(a) log[#log+1] = 'start ' .. a; Task.WaitFrames(2);"
                             " log[#log+1] = 'frames'; Task.Wait(1); log[#log+1] = 'second' end, 'x')\n"
                             "t2 = Task.Start(function() Task.WaitFrames(1); log[#log+1] = 'never' end)\n"
                             "Task.Stop(t2)",
                             "tasks"));
    EXPECT_EQ(Eval("table.concat(log, ',')"), "start x");
    world.RunFrames(2);
    EXPECT_EQ(Eval("table.concat(log, ',')"), "start x,frames");
    // The one-second wait ends on its 60th frame: 59 frames leave two entries in the log, and one
    // more adds the third.
    world.RunFrames(59);
    EXPECT_EQ(Eval("#log"), "2");
    world.RunFrames(1);
    EXPECT_EQ(Eval("table.concat(log, ',')"), "start x,frames,second");

    // Destroying the owner ends its script tasks (at the end of the frame).
    lua.DoString("Task.Start(function() Task.WaitFrames(2); log[#log+1] = 'late' end)", "tasks");
    world.Destroy(object);
    // Three frames would be enough for the two-frame wait, so the missing 'late' entry means the
    // task was ended and was not just still waiting.
    world.RunFrames(3);
    EXPECT_EQ(Eval("#log"), "3");
}

TEST_F(LuaBinderTest, RequireReadsScriptsThroughTheLoaderByTheLookupRule) {
    // The folders, lowercased and joined with '_', follow "lua" to name the bundle; the last part
    // keeps its case and gets .lua.bytes, without doubling a .lua already there. So A/B/C is
    // C.lua.bytes in lua_a_b, and a path with no folder is looked up in lua.
    struct Case {
        const char* path;
        const char* bundle;
        const char* asset;
    } rule[] = {
        {"Comm/Main.lua", "lua_comm", "Main.lua.bytes"},
        {"A/B/C", "lua_a_b", "C.lua.bytes"},
        {"Base.lua", "lua", "Base.lua.bytes"},
        {"MainApp/Home", "lua_mainapp", "Home.lua.bytes"},
    };
    for (const Case& c : rule) {
        EXPECT_EQ(ScriptLoader::BundleNameFor(c.path), c.bundle) << c.path;
        EXPECT_EQ(ScriptLoader::AssetNameFor(c.path), c.asset) << c.path;
    }
    // The loader is not passed to the Lua state: making it is enough for DoFile and require to
    // find its bundles. It has to stay alive for as long as scripts are loaded.
    ScriptLoader loader;
    auto comm = std::make_shared<MemoryScriptSource>();
    // The counter goes up each time the module body runs, which exposes a second load.
    comm->assets["Util.lua.bytes"] = "runs = (runs or 0) + 1; return {answer = 42}";
    comm->assets["Main.lua.bytes"] = "local u = require 'Comm/Util'; mainSaw = u.answer";
    loader.AddBundle("lua_comm", comm);
    EXPECT_TRUE(lua.DoFile("Comm/Main.lua"));
    EXPECT_EQ(Eval("mainSaw"), "42");
    // Main asked for 'Comm/Util' and this asks for 'Comm.Util'. Since runs stays at 1, both
    // spellings must lead to the same loaded module.
    EXPECT_TRUE(lua.Require("Comm.Util").Valid());
    EXPECT_EQ(Eval("runs"), "1") << "a module runs once";
    LogCapture log;
    EXPECT_FALSE(lua.DoFile("Comm/Missing.lua"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Comm/Missing.lua"));
    // A dotted name is looked up through tables. When it is not found the answer is an invalid
    // function and a log line, not a Lua error.
    EXPECT_FALSE(lua.GetFunction("Game.Begin").Valid());
    EXPECT_TRUE(log.Contains("Game.Begin"));
}

}  // namespace
}  // namespace lumo::engine
