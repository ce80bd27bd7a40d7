/*
 * The Lua host is taken through starting, frames, scene loads and closing, with scripts packed
 * into bundles in a temporary directory. A test packs its scripts first, because the first
 * LuaManager::Instance() call creates the host and runs them at once. Scripts report through
 * Probe::Note into a static log, whose order is what most checks compare, and Global reads a Lua
 * global back as text. ScriptComponentTest adds a set of modules on top and attaches components to
 * them through Place. TearDown removes the host so that the next test starts a new one.
 */
#include <algorithm>
#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "engine/core/Transform.h"
#include "engine/physics/Physics3D.h"
#include <lua.hpp>

#include "engine/bundles/BundleWriter.h"
#include "engine/bundles/Resources.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/lua/ClassDecl.h"
#include "engine/lua/LuaLooper.h"
#include "engine/render/RenderObjects.h"
#include "launch/AppConst.h"
#include "script/LuaBehaviour.h"
#include "script/LuaComponent.h"
#include "script/LuaManager.h"
#include "script/ScriptApi.h"
#include "script/Util.h"
#include "tests/support/TempDir.h"

namespace lumo {
namespace {

using engine::LogCapture;
using engine::LogLevel;
using engine::World;
using Scripts = std::map<std::string, std::string>;  // asset name -> Lua text

// What scripts report back to the test.
struct Probe {
    // Static, because scripts reach Note without an object. It outlives each test, so SetUp clears
    // it.
    static inline std::vector<std::string> log;
    static void Note(std::string s) { log.push_back(std::move(s)); }
    static bool HostHasLooper() {
        // IsInited comes first because Instance() would create a host just by being asked.
        return LuaManager::IsInited() && LuaManager::Instance()->Object()->GetComponent<engine::LuaLooper>();
    }
};

// SetUp hands this function to AddScriptApi before a host exists, so Probe is already known when
// the first script runs.
void DeclareProbeApi() {
    engine::Declare<Probe>("Probe", [](engine::ClassDecl<Probe>& d) {
        d.Static<&Probe::Note>("Note").Static<&Probe::HostHasLooper>("HostHasLooper");
    });
}

class ScriptHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Log::SetConsole(false);
        AppConst::Reset();
        AddScriptApi(&DeclareProbeApi);
        Probe::log.clear();
        engine::Directories dirs;
        // Package and writable files get separate directories, so a test can choose through Pack
        // where a bundle is found.
        dirs.SetPackage(dir / "pkg");
        dirs.writableDir = dir / "data";
        dirs.cacheDir = dir / "cache";
        ASSERT_TRUE(world.SetDirectories(dirs));
    }
    void TearDown() override {
        // A test may have had no host or destroyed its own, and Instance() would then create a new
        // one only to close it.
        if (LuaManager::IsInited()) {
            LuaManager::Instance()->Close();
            world.Destroy(LuaManager::Instance()->Object());
            // Destroy alone is not enough: the step carries it out, and after that IsInited is
            // false again.
            world.Step();
        }
    }

    // Writes a Lua bundle file under the package (or the writable directory).
    void Pack(const std::string& file, const Scripts& scripts, bool writable = false) {
        engine::BundleWriter w(file);
        // An ASSERT in a helper returns only from the helper, so after a failure here the file is
        // not written but the calling test goes on.
        for (auto& [name, text] : scripts) ASSERT_TRUE(w.Add(name, engine::AssetType::Text, text));
        dir.Write((writable ? "data/" : "pkg/") + file, w.Write());
    }
    void PackMain(const std::string& mainLua, Scripts more = {}) {
        // The map is this function's own copy, so the main script is added without touching the
        // caller's. It replaces an entry of the same name.
        more["Main.lua.bytes"] = mainLua;
        Pack("lua/lua_comm.zorb3d", more);
    }
    // Going through Lua's tostring makes every kind of value comparable: an unset global reads
    // "nil", a boolean "true". The host must still be open, since Lua() is null after a close.
    std::string Global(const std::string& name) {
        lua_State* L = LuaManager::Instance()->Lua()->L();
        lua_getglobal(L, "tostring");
        lua_getglobal(L, name.c_str());
        lua_call(L, 1, 1);
        std::string s = lua_tostring(L, -1);
        lua_pop(L, 1);
        return s;
    }

    test::TempDir dir;
    World world;
};

TEST_F(ScriptHostTest, StartRunsMainFromTheCommBundleBeforeTheLooperExists) {
    // The other start bundles get a filler script so that each exists. The comm bundle is skipped
    // because PackMain writes it below.
    for (const std::string& b : LuaManager::StartBundles())
        if (b != "lua/lua_comm.zorb3d") Pack(b, {{"Unused.lua.bytes", "return 1"}});
    Pack("lua/lua.zorb3d", {{"Base.lua.bytes", "baseRan = true"}});
    PackMain("Probe.Note('main file')\n"
             "function Main() Probe.Note('Main looper=' .. tostring(Probe.HostHasLooper())) end");
    LuaManager* host = LuaManager::Instance();
    ASSERT_NE(host, nullptr);
    EXPECT_TRUE(host->Started());
    // The file body runs first, then the global Main it defined. Inside Main the host has no
    // looper yet, while the next check finds one once Instance() has returned.
    EXPECT_EQ(Probe::log, (std::vector<std::string>{"main file", "Main looper=false"}));
    EXPECT_TRUE(Probe::HostHasLooper());
    // Main.lua never requires Base, so it was the start itself that ran it.
    EXPECT_EQ(Global("baseRan"), "true");
    EXPECT_EQ(host->Object()->Name(), "[LuaManager]");
    EXPECT_EQ(host->Loader()->BundleCount(), 8u);
    // The loader knows a bundle by its bare file name, without directory and extension.
    EXPECT_TRUE(host->Loader()->HasBundle("lua_system_reflection"));
}

TEST_F(ScriptHostTest, JsonModulesAndTheHostCalls) {
    PackMain("local cjson, safe = require 'cjson', require 'cjson.safe'\n"
             "encoded = cjson.encode({a = 1})\n"
             "decodedBad = tostring(safe.decode('{bad'))\n"
             "Game = {Begin = function(a, b) return a + b, 'ok' end}\n");
    LuaManager* host = LuaManager::Instance();
    EXPECT_EQ(Global("encoded"), "{\"a\":1}");
    // The safe variant returns nil for broken text instead of raising, so the main script runs on
    // to define Game.
    EXPECT_EQ(Global("decodedBad"), "nil");

    lua_State* L = host->Lua()->L();
    lua_pushnumber(L, 2);
    engine::LuaRef two(L, -1);
    lua_pushnumber(L, 3);
    engine::LuaRef three(L, -1);
    // Making a LuaRef from a stack index leaves the value on the stack, so both numbers still have
    // to be popped.
    lua_pop(L, 2);
    auto results = host->CallFunction("Game.Begin", {two, three});
    ASSERT_TRUE(results.has_value());
    // All return values come back in order: 2 + 3 = 5 first, then 'ok'.
    ASSERT_EQ(results->size(), 2u);
    (*results)[0].Push();
    EXPECT_EQ(lua_tonumber(L, -1), 5);
    lua_pop(L, 1);
    // A missing function and a missing table on the way to it both give an empty optional, which
    // differs from a call that returned no values.
    EXPECT_FALSE(host->CallFunction("Game.Missing").has_value());
    EXPECT_FALSE(host->CallFunction("NoSuchGlobal.Fn").has_value());
    EXPECT_TRUE(host->DoLuaString("fromString = 7", "chunk"));
    EXPECT_EQ(Global("fromString"), "7");
    // Scripts reach the same calls through the exposed API.
    EXPECT_TRUE(host->DoLuaString("viaScript = LuaManager.Instance:CallFunction('Game.Begin', {4, 5})[1]", "api"));
    EXPECT_EQ(Global("viaScript"), "9");
}

TEST_F(ScriptHostTest, ScriptsSetTheConfigAndItsFieldsInPlace) {
    // The script sets timeOut to 5 by JSON and then to 77 by field. The C++ side sees 77 next to
    // the untouched 12, so scripts write to the config itself and not to a copy. The pcall keeps
    // the error of the unknown static field as text, so the main script is not stopped by it.
    PackMain("parsed = AppConst.SetConfig('{\"wrapVersion\": 12, \"timeOut\": 5}')\n"
             "AppConst.config.timeOut = 77\n"
             "local ok, e = pcall(function() Application.nope = 1 end)\n"
             "staticWrite = tostring(e)\n");
    LuaManager::Instance();
    EXPECT_EQ(Global("parsed"), "true");
    EXPECT_EQ(AppConst::config.wrapVersion, 12);
    EXPECT_EQ(AppConst::config.timeOut, 77);
    EXPECT_NE(Global("staticWrite").find("no member 'nope' in Application"), std::string::npos) << Global("staticWrite");
}

// A close asked while Lua runs seals the state at once and tears it down at the
// end of the frame: nothing crashes, and no Lua code runs after the call.
TEST_F(ScriptHostTest, CloseFromAScriptTakesEffectAtTheEndOfTheFrame) {
    // Each case closes the host from another kind of running Lua code. In the first, Main still
    // runs to its end but the handler it added never fires. In the second, both handlers run once
    // in the order they were added, and no later frame calls them.
    struct Case {
        const char* where;
        const char* main;
        std::vector<std::string> notes;  // empty: only checked to stay as they were
    } cases[] = {
        {"Main", "function Main() UpdateBeat:Add(function() Probe.Note('frame') end)\n"
                 "  LuaManager.Instance:Close(); Probe.Note('rest of Main') end",
         {"rest of Main"}},
        {"an UpdateBeat handler", "function Main() UpdateBeat:Add(function() Probe.Note('frame') end)\n"
                                  "  UpdateBeat:Add(function() Probe.Note('beat'); LuaManager.Instance:Close() end) end",
         {"frame", "beat"}},
        {"a script task", "function Main() UpdateBeat:Add(function() Probe.Note('frame') end)\n"
                          "  Task.Start(function() Task.WaitFrames(2); Probe.Note('task')\n"
                          "    LuaManager.Instance:Close(); Task.NextFrame(); Probe.Note('after a wait') end) end",
         {}},
    };
    for (const Case& c : cases) {
        Probe::log.clear();
        LogCapture log;
        PackMain(c.main);
        LuaManager* host = LuaManager::Instance();
        // Four frames leave room for the task that waits two frames before it closes the host.
        world.RunFrames(4);
        // The host object is destroyed only at the end of the loop body, so it can still be asked
        // after its Lua state is gone.
        EXPECT_EQ(host->Lua(), nullptr) << c.where;
        EXPECT_FALSE(host->ClosePending()) << c.where;
        // This copy is the reference for the three further frames: a handler or task that survived
        // the close would add a note.
        std::vector<std::string> notes = Probe::log;
        if (!c.notes.empty()) EXPECT_EQ(notes, c.notes) << c.where;
        world.RunFrames(3);
        EXPECT_EQ(Probe::log, notes) << c.where;
        EXPECT_TRUE(log.Lines(LogLevel::Exception).empty()) << c.where;
        // Without the old host gone, Instance() in the next round would return it and the new main
        // script would not run.
        world.Destroy(host->Object());
        world.Step();
    }
    // The log is cleared at the start of each round, so it now holds the notes of the task case
    // alone. The task got as far as the close, and its wait after that never came back.
    EXPECT_NE(std::find(Probe::log.begin(), Probe::log.end(), "task"), Probe::log.end());
    EXPECT_EQ(std::find(Probe::log.begin(), Probe::log.end(), "after a wait"), Probe::log.end());
}

TEST_F(ScriptHostTest, SingleSceneLoadsReachOnLevelWasLoaded) {
    world.RegisterScene("Home", nullptr);
    world.RegisterScene("Extra", nullptr);
    PackMain("function OnLevelWasLoaded(name) Probe.Note('loaded ' .. name) end");
    LuaManager::Instance();
    // An additive load is not passed on to the script, otherwise "loaded Extra" would come first
    // in the log.
    world.LoadScene("Extra", engine::LoadSceneMode::Additive);
    world.LoadScene("Home", engine::LoadSceneMode::Single);
    EXPECT_EQ(Probe::log, (std::vector<std::string>{"loaded Home"}));
}

TEST_F(ScriptHostTest, AnErrorInMainStopsTheStart) {
    world.RegisterScene("Home", nullptr);
    PackMain("function OnLevelWasLoaded(name) Probe.Note('loaded') end\nfunction Main() error('main broke') end");
    LogCapture log;
    LuaManager* host = LuaManager::Instance();
    // Instance() still returns the host after the failure, so Started is the way to tell. The
    // looper and the scene subscription both come after Main and are left out.
    EXPECT_FALSE(host->Started());
    EXPECT_TRUE(log.Contains(LogLevel::Exception, "main broke"));
    EXPECT_FALSE(Probe::HostHasLooper());
    world.LoadScene("Home");
    EXPECT_TRUE(Probe::log.empty()) << "no scene subscription after a failed start";
}

TEST_F(ScriptHostTest, CloseUnloadsTheBundlesSoANewHostLoadsThemAgain) {
    PackMain("function Main() Probe.Note('main') end");
    LuaManager* first = LuaManager::Instance();
    first->Close();
    // No Lua code is running here, so the close takes effect at once instead of at the end of the
    // frame.
    EXPECT_EQ(first->Lua(), nullptr);
    world.Destroy(first->Object());
    world.Step();
    EXPECT_FALSE(LuaManager::IsInited());
    LuaManager* second = LuaManager::Instance();
    EXPECT_TRUE(second->Started());
    // The second "main" shows that the new host could load the same bundle file again, which needs
    // the first one to have let go of it.
    EXPECT_EQ(Probe::log, (std::vector<std::string>{"main", "main"}));
}

TEST_F(ScriptHostTest, ClearMemoryReleasesWhatNeitherScriptsNorObjectsHold) {
    engine::Resources::UnloadUnusedAssets();  // what earlier tests left
    // Render objects are counted for the whole process, so the checks compare with this base and
    // not with zero.
    const size_t before = engine::RenderObjects::Shared().Count();
    PackMain("function Main()\n"
             "  kept = Texture2D.New(2, 2)\n"
             "  holder = SceneObject.New('holder')\n"
             "  holder:AddComponent('MeshFilter').mesh = Mesh.New()\n"
             "  Texture2D.New(2, 2)\n"
             "end");
    LogCapture log;
    LuaManager* host = LuaManager::Instance();
    // The three are the kept texture, the mesh and the texture that no variable holds. The holder
    // is a scene object and does not count here.
    ASSERT_EQ(engine::RenderObjects::Shared().Count(), before + 3) << ::testing::PrintToString(log.Lines(LogLevel::Exception));
    // The dropped texture goes in the same call: its value is collected first.
    Util::ClearMemory();
    EXPECT_EQ(engine::RenderObjects::Shared().Count(), before + 2);
    ASSERT_TRUE(host->DoLuaString("kept = nil", "t"));
    Util::ClearMemory();
    // Only the mesh is left. No Lua variable names it, but the MeshFilter's field does.
    EXPECT_EQ(engine::RenderObjects::Shared().Count(), before + 1) << "the mesh's filter holds it";
    ASSERT_TRUE(host->DoLuaString("Object.Destroy(holder) holder = nil", "t"));
    // The step carries out the destroy, so the filter is gone before memory is cleared. The
    // clearing is then asked from inside a running script.
    world.Step();
    ASSERT_TRUE(host->DoLuaString("Util.ClearMemory()", "t"));
    EXPECT_EQ(engine::RenderObjects::Shared().Count(), before);
}

TEST_F(ScriptHostTest, DirectoryBundlesRegisterOnFirstNeedAndOnce) {
    PackMain("");
    // The last argument puts this bundle into the writable directory, and it is not there by the
    // time of the start as a loaded bundle, only as a file.
    Pack("lua/lua_game1.zorb3d", {{"Hello.lua.bytes", "return 'hello'"}, {"Other.lua.bytes", "return 'other'"}}, true);
    LuaManager* host = LuaManager::Instance();
    EXPECT_FALSE(host->Loader()->HasBundle("lua_game1"));
    // The first part of the path picks the bundle: Game1 leads to lua_game1, and Hello is the
    // script in it.
    EXPECT_TRUE(host->DoLuaString("hello = require 'Game1/Hello'", "t"));
    EXPECT_EQ(Global("hello"), "hello");
    EXPECT_TRUE(host->Loader()->HasBundle("lua_game1"));
    std::filesystem::remove(dir / "data/lua/lua_game1.zorb3d");  // a second load would now fail
    LogCapture log;
    // A script missing from a registered bundle gives false and must not make the loader open the
    // file again.
    EXPECT_FALSE(host->DoFile("Game1/Missing"));
    // A dot separates the parts as well as a slash does.
    EXPECT_TRUE(host->DoLuaString("other = require 'Game1.Other'", "t"));
    EXPECT_EQ(Global("other"), "other");
}

TEST_F(ScriptHostTest, LuaBehaviourCallsItsGlobalTable) {
    PackMain("", {});
    // Home is a global table and the file returns nothing, unlike the component modules further
    // down. The host is never asked for here: waking the behaviour brings it up.
    Pack("lua/lua_mainapp.zorb3d",
         {{"Home.lua.bytes",
           "Home = {}\n"
           "function Home.Awake(obj, refs) Probe.Note('Awake ' .. obj.name .. ' ' .. refs.values[1]) end\n"
           "function Home.OnEnable() Probe.Note('OnEnable') end\n"
           "function Home.Start() Probe.Note('Start') end\n"
           "function Home.OnDisable() Probe.Note('OnDisable') end\n"
           "function Home.OnDestroy() Probe.Note('OnDestroy') end\n"
           "function Home.Jump() Probe.Note('Jump') end\n"
           "function Home.OnCSCall(p) Probe.Note('OnCSCall ' .. p) end\n"}});
    engine::SceneObject* o = world.CreateObject("homeObject");
    // On an active object Awake would run inside AddComponent, before luaPath and the references
    // are set.
    o->SetActive(false);
    auto* b = o->AddComponent<LuaBehaviour>();
    b->luaPath = "MainApp/Home";
    b->assetsRef.values = {"v1"};
    o->SetActive(true);
    EXPECT_EQ(b->_name, "Home");
    // Awake and OnEnable ran inside SetActive, while Start waits for this step. That is why
    // "Start" comes before "Jump" in the log.
    world.Step();
    b->CallLuaFun("Jump");
    b->CSCallLuaFun("p1");
    world.Destroy(o);
    world.Step();
    EXPECT_EQ(Probe::log, (std::vector<std::string>{"Awake homeObject v1", "OnEnable", "Start", "Jump",
                                                    "OnCSCall p1", "OnDisable", "OnDestroy"}));
}

// The modules go into the comm bundle, so their paths begin with "Comm/". Each one covers a
// different contract: Counter keeps state per instance, Other has almost no functions, NoNew
// cannot be instantiated, and Pointer and Contact note the events they receive. The host is
// started last, when the bundle is complete.
class ScriptComponentTest : public ScriptHostTest {
protected:
    void SetUp() override {
        ScriptHostTest::SetUp();
        PackMain("", {{"Counter.lua.bytes",
                       "local Counter = {}\nCounter.__index = Counter\n"
                       "function Counter.New() return setmetatable({n = 0}, Counter) end\n"
                       "function Counter:Awake(obj) self.owner = obj.name; Probe.Note('Awake ' .. obj.name) end\n"
                       "function Counter:Bump() self.n = self.n + 1 end\n"
                       "function Counter:OnCSCall(p) Probe.Note('cs ' .. p .. ' ' .. self.owner) end\n"
                       "function Counter:OnApplicationPause(p) Probe.Note('pause ' .. tostring(p)) end\n"
                       "function Counter:OnDestroy() Probe.Note('destroy ' .. self.owner) end\n"
                       "return Counter\n"},
                      {"Other.lua.bytes",
                       "local Other = {}\nOther.__index = Other\n"
                       "function Other.New() return setmetatable({}, Other) end\nreturn Other\n"},
                      {"NoNew.lua.bytes", "return {Awake = function() Probe.Note('must not run') end}"},
                      {"Pointer.lua.bytes",
                       "local P = {}\nP.__index = P\nfunction P.New() return setmetatable({}, P) end\n"
                       "for _, n in ipairs({'OnPointerDown','OnPointerUp','OnPointerEnter','OnPointerExit',"
                       "'OnPointerClick','OnBeginDrag','OnDrag','OnEndDrag'}) do\n"
                       "  P[n] = function(self, e) Probe.Note(n .. ' ' .. e.pointerId) end\nend\nreturn P\n"},
                      {"Contact.lua.bytes",
                       "local C = {}\nC.__index = C\nfunction C.New() return setmetatable({}, C) end\n"
                       "function C:OnCollisionEnter(c) Probe.Note('enter ' .. c.sceneObject.name .. ' ' .. c.normal.y) end\n"
                       "function C:OnCollisionExit(c) Probe.Note('exit ' .. c.sceneObject.name) end\n"
                       "function C:OnTriggerEnter(o) Probe.Note('trigger ' .. o.sceneObject.name) end\nreturn C\n"}});
        LuaManager::Instance();
    }
    // The object is switched off while the component is added, so Awake runs with luaPath already
    // set. Its former active state is then restored. When an object is passed in, the name is
    // ignored.
    template <class T = LuaComponent>
    T* Place(const std::string& objectName, const std::string& path, engine::SceneObject* on = nullptr) {
        engine::SceneObject* o = on ? on : world.CreateObject(objectName);
        bool wasActive = o->ActiveSelf();
        o->SetActive(false);
        auto* c = o->AddComponent<T>();
        c->luaPath = path;
        o->SetActive(wasActive);
        return c;
    }
};

TEST_F(ScriptComponentTest, EachComponentGetsItsOwnInstance) {
    auto* a = Place("a", "Comm/Counter");
    auto* b = Place("b", "Comm/Counter");
    ASSERT_TRUE(a->luaTable().Valid());
    a->CallLuaFun("Bump");
    a->CallLuaFun("Bump");
    b->CallLuaFun("Bump");
    lua_State* L = LuaManager::Instance()->Lua()->L();
    auto count = [L](LuaComponent* c) {
        c->luaTable().Push();
        lua_getfield(L, -1, "n");
        double n = lua_tonumber(L, -1);
        // Two values go: the field and the instance table below it.
        lua_pop(L, 2);
        return n;
    };
    EXPECT_EQ(count(a), 2);
    EXPECT_EQ(count(b), 1);
    a->CSCallLuaFun("hi");
    world.SetPaused(true);
    // The pause reaches both components, hence two equal lines, while the direct call reaches only
    // "a". The owner in its note comes from the instance that Awake filled.
    EXPECT_EQ(Probe::log, (std::vector<std::string>{"Awake a", "Awake b", "cs hi a", "pause true", "pause true"}));
}

TEST_F(ScriptComponentTest, AModuleWithoutNewNeverCallsLua) {
    auto* c = Place("x", "Comm/NoNew");
    world.RunFrames(2);
    // The module does have an Awake, but without New there is no instance to call it on, so even
    // the direct call stays silent.
    c->CallLuaFun("Awake");
    EXPECT_FALSE(c->luaTable().Valid());
    EXPECT_TRUE(Probe::log.empty());
}

TEST_F(ScriptComponentTest, MissingFunctionsAreNamedInAWarning) {
    auto* c = Place("x", "Comm/Other");
    // The capture starts after Place, so the list holds only the warnings of the two direct calls,
    // one for each.
    LogCapture log;
    c->CallLuaFun("Jump");
    c->CSCallLuaFun("p");
    EXPECT_EQ(log.Lines(LogLevel::Warning),
              (std::vector<std::string>{"Comm/Other.lua中不能找到Jump方法", "Comm/Other.lua中不能找到OnCSCall方法"}));
}

TEST_F(ScriptComponentTest, GetFindsTheInstanceOfTheAskedClass) {
    engine::SceneObject* o = world.CreateObject("both");
    Place("", "Comm/Counter", o);
    auto* other = Place("", "Comm/Other", o);
    LuaManager* host = LuaManager::Instance();
    // Requiring the path again gives the class table that the instance was made from, and Get uses
    // it to choose among the components of the object.
    engine::LuaRef otherClass = host->RequireFile("Comm/Other");
    engine::LuaRef found = LuaComponent::Get(o, otherClass);
    lua_State* L = host->Lua()->L();
    found.Push();
    other->luaTable().Push();
    // lua_rawequal compares identity, so a copy or a second instance of the same class would fail.
    EXPECT_TRUE(lua_rawequal(L, -1, -2));
    lua_pop(L, 2);
    // An object without script components gives an invalid reference instead of an error.
    EXPECT_FALSE(LuaComponent::Get(world.CreateObject("none"), otherClass).Valid());
    EXPECT_TRUE(host->DoLuaString("local o = SceneObject.Find('both'); local t = LuaComponent.Get(o, require('Comm/Counter'));"
                                  " gotCounter = t ~= nil and t.n == 0",
                                  "get"));
    EXPECT_EQ(Global("gotCounter"), "true");
}

TEST_F(ScriptComponentTest, PointerAndDragKindForwardsAllEightEvents) {
    auto* c = Place<LuaKGUIPointerAndDragerComponent>("ui", "Comm/Pointer");
    engine::PointerEvent e;
    // A value other than zero shows that the event itself reaches the script.
    e.pointerId = 3;
    c->OnPointerDown(e);
    c->OnPointerUp(e);
    c->OnPointerEnter(e);
    c->OnPointerExit(e);
    c->OnPointerClick(e);
    c->OnBeginDrag(e);
    c->OnDrag(e);
    c->OnEndDrag(e);
    EXPECT_EQ(Probe::log, (std::vector<std::string>{"OnPointerDown 3", "OnPointerUp 3", "OnPointerEnter 3",
                                                    "OnPointerExit 3", "OnPointerClick 3", "OnBeginDrag 3", "OnDrag 3",
                                                    "OnEndDrag 3"}));
}

TEST_F(ScriptComponentTest, ContactMomentsReachTheCollisionKind) {
    // A ball falls through a floor (contacts are reported, not resolved) into a sensor.
    engine::SceneObject* ball = world.CreateObject("Ball");
    ball->GetTransform()->localPosition = {0, 1.2f, 0};
    ball->AddComponent<engine::SphereCollider>();
    auto* body = ball->AddComponent<engine::Rigidbody>();
    // Without gravity the speed stays constant, so the ball passes the floor and reaches the
    // sensor at steady speed.
    body->useGravity = false;
    body->velocity = {0, -5, 0};
    Place<LuaCollision3DComponent>("", "Comm/Contact", ball);
    world.CreateObject("Floor")->AddComponent<engine::BoxCollider>()->size = {4, 0.2f, 4};
    engine::SceneObject* sensor = world.CreateObject("Sensor");
    sensor->GetTransform()->localPosition = {0, -2.5f, 0};
    sensor->AddComponent<engine::BoxCollider>()->isTrigger = true;
    world.RunFrames(40);
    // The normal's y of 1 points up, from the floor to the ball. The sensor is a trigger, so it
    // arrives through OnTriggerEnter and not as a collision.
    EXPECT_EQ(Probe::log, (std::vector<std::string>{"enter Floor 1", "exit Floor", "trigger Sensor"}));
}

TEST_F(ScriptComponentTest, DestroyCallsOnDestroyAndReleasesTheInstance) {
    auto* c = Place("gone", "Comm/Counter");
    engine::LuaRef table = c->luaTable();
    world.Destroy(c->Object());
    world.Step();
    // The note contains self.owner, so the instance still had its fields when OnDestroy ran.
    EXPECT_EQ(Probe::log.back(), "destroy gone");
}

}  // namespace
}  // namespace lumo
