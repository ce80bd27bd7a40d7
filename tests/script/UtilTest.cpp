/*
 * Exercises the Util helpers both as C++ calls and as the Lua functions bound to them, comparing
 * results, thrown errors, log lines and files on disk. The fixture gives each test a temporary
 * directory, a world that points into it, and a Lua state bound to the global class registry. Lua
 * checks run a chunk that leaves its answer in the global "result", which is then read back as a
 * string. Two probe components supply members to clear and a record of destruction order. Some
 * state is static or process-wide (the probes' statics, the active render target, the native
 * bridge), so the tests that touch it clear or reset it themselves.
 */
#include <chrono>
#include <filesystem>
#include <functional>
#include <set>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "engine/bundles/Texture2D.h"
#include "engine/core/Log.h"
#include "engine/core/Rect.h"
#include "engine/render/Graphics.h"
#include "engine/render/Png.h"
#include "engine/render/RenderTexture.h"
#include "engine/ui/Font.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/lua/ClassDecl.h"
#include "engine/lua/LuaState.h"
#include "engine/native/NativeBridge.h"
#include "platform/CallRecord.h"
#include "platform/SdkStandIn.h"
#include "script/LuaManager.h"
#include "script/ScriptApi.h"
#include "script/Util.h"
#include "services/PluginManager.h"
#include "services/ScriptEvent.h"
#include "tests/support/TempDir.h"

namespace lumo {
namespace {

using engine::LogCapture;
using engine::LogLevel;

// A class with every kind of clearable member.
class Signaller : public engine::Component {
public:
    std::function<void(int)> OnDone;
    std::function<void()> OnOther;
    ScriptEvent<std::string> Changed;
    // Shared by all instances and outlives the fixture's Lua state, so a handler set here from Lua
    // should be cleared before its test ends.
    static inline std::function<void()> OnAny;
    int value = 0;
};
// The class declaration takes this accessor instead of a member pointer; returning the base type
// hides the event's argument type from the binding.
ScriptEventBase* ChangedOf(Signaller* s) { return &s->Changed; }

// Notes the order objects go in.
class DestroyNote : public engine::Component {
public:
    // Static, so names pile up across tests in one run; clear it before recording.
    static inline std::vector<std::string> order;

protected:
    void OnDestroyed() override { order.push_back(Object()->Name()); }
};

// Covers the member kinds that event clearing must tell apart: function fields, an event object, a
// static function, and a plain int that has to survive.
void DeclareUtilProbes() {
    engine::Declare<Signaller>("Signaller", "A test class with events.", [](engine::ClassDecl<Signaller>& d) {
        d.Base<engine::Component>()
            .Field<&Signaller::OnDone>("OnDone", "A callback.")
            .Field<&Signaller::OnOther>("OnOther", "Another callback.")
            .Event<&ChangedOf>("Changed", "An event.")
            .StaticField<&Signaller::OnAny>("OnAny", "A static callback.")
            .Field<&Signaller::value>("value", "Not an event.");
    });
}

class UtilTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The declare functions are added first, then run, and only afterwards is the registry
        // bound to Lua; a class declared after BindClasses would not be among those bound here.
        AddScriptApi(&DeclareServicesApi);
        AddScriptApi(&DeclareUtilProbes);
        DeclareScriptApis();
        engine::Directories dirs;
        dirs.SetPackage(dir / "pkg");
        dirs.writableDir = dir / "data";
        dirs.cacheDir = dir / "cache";
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs against a
        // world without directories.
        ASSERT_TRUE(world.SetDirectories(dirs));
        lua.BindClasses(engine::ClassRegistry::Global());
    }
    // Runs the code; a failure adds the Lua error to the test's output.
    bool Do(const std::string& code) {
        LogCapture log;
        bool ok = lua.DoString(code, "=test");
        // ADD_FAILURE is not fatal: the caller still gets the return value and decides whether to
        // stop.
        for (const std::string& line : log.Lines(LogLevel::Exception)) ADD_FAILURE() << line;
        return ok;
    }
    // Passes the value through Lua's tostring, so nil comes back as "nil", true as "true" and the
    // integer 2 as "2". The expression is pasted into a chunk and must be valid inside a call's
    // parentheses. If the chunk fails, "result" keeps whatever an earlier call stored.
    std::string Eval(const std::string& expr) {
        EXPECT_TRUE(Do("result = tostring(" + expr + ")")) << expr;
        lua_getglobal(lua.L(), "result");
        // The text is copied into a std::string before the pop, because Lua owns the characters
        // and may collect them once the value is off the stack.
        std::string s = lua_isstring(lua.L(), -1) ? lua_tostring(lua.L(), -1) : "?";
        lua_pop(lua.L(), 1);
        return s;
    }
    // The message of the error the expression raises ("" for none).
    std::string ErrorOf(const std::string& expr) {
        // The pcall turns a raised error into a normal result, so Do still succeeds and logs
        // nothing. The error value goes through tostring, which leaves a string in "result"
        // whether or not the expression raised.
        EXPECT_TRUE(Do("local ok, e = pcall(function() return " + expr + " end)\nresult = ok and '' or tostring(e)"));
        lua_getglobal(lua.L(), "result");
        std::string s = lua_tostring(lua.L(), -1);
        lua_pop(lua.L(), 1);
        return s;
    }
    template <class T>
    void SetGlobal(const char* name, T* object) {
        // Push leaves one value on the stack and lua_setglobal pops it, so the stack height is
        // unchanged.
        engine::Push(lua.L(), object);
        lua_setglobal(lua.L(), name);
    }

    // Members are destroyed in reverse order: the Lua state closes first, then the world goes, and
    // the directory both were using goes last.
    test::TempDir dir;
    engine::World world;
    engine::LuaState lua;
};

TEST_F(UtilTest, Conversions) {
    struct Case {
        const char* expr;
        const char* result;
    };
    // Ties round to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -7.5 gives -8. Float does the
    // same at two decimals, so 0.125 becomes 0.12 and 0.375 becomes 0.38. 2.675 gives 2.67 because
    // the nearest double lies just below the tie. Comparing with 0.12 inside Lua shows the script
    // receives the double 0.12, not a widened 32-bit float, which would differ. Uid returns what
    // follows the last underscore, or the whole text when there is none.
    const std::vector<Case> cases = {
        {"Util.Int(2.5)", "2"},        {"Util.Int(3.5)", "4"},         {"Util.Int(-2.5)", "-2"},
        {"Util.Int(2.6)", "3"},        {"Util.Int('12')", "12"},       {"Util.Int(true)", "1"},
        {"Util.Int(nil)", "0"},        {"Util.Long(2^40 + 0.5)", "1099511627776"},
        {"Util.Long(-7.5)", "-8"},     {"Util.Float(0.125)", "0.12"},  {"Util.Float(0.375)", "0.38"},
        {"Util.Float(2.675)", "2.67"}, {"Util.Float(-0.125)", "-0.12"}, {"Util.Float('1.005')", "1"},
        {"Util.Float(0.125) == 0.12", "true"},
        {"Util.Uid('player_12_34')", "34"}, {"Util.Uid('abc')", "abc"}, {"Util.Uid('abc_')", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Eval(c.expr), c.result) << c.expr;
    // 3e9 is above the largest 32-bit int, 2147483647, and must raise an error instead of
    // wrapping.
    EXPECT_NE(ErrorOf("Util.Int(3e9)"), "");
    // A fractional number is rounded, but a string has to spell a whole number.
    EXPECT_NE(ErrorOf("Util.Int('1.5')"), "");
    EXPECT_NE(ErrorOf("Util.Float('abc')"), "");
    EXPECT_NE(ErrorOf("Util.Int({})"), "");
    EXPECT_EQ(Util::Float(0.125), 0.12f);
    EXPECT_EQ(Util::Float(2.675), 2.67f);
    // 1e19 is past the 64-bit limit of about 9.22e18.
    EXPECT_THROW(Util::Long(1e19), std::overflow_error);
}

TEST_F(UtilTest, RandomNumbersAndIds) {
    EXPECT_EQ(Util::RandomInt(5, 5), 5);
    // With the bounds reversed the first argument comes back, as it does for an empty range.
    EXPECT_EQ(Util::RandomInt(9, 2), 9);
    EXPECT_EQ(Util::Random(1.5f, 1.5f), 1.5f);
    std::set<int> seen;
    // The int range leaves out its upper bound, so -2 to 2 yields the four values -2, -1, 0 and 1;
    // the float range may include its upper bound. With even odds, the chance that 400 draws miss
    // one of the four is about 4 in 10^50, so the size check below is not flaky.
    for (int i = 0; i < 400; ++i) {
        int v = Util::RandomInt(-2, 2);
        EXPECT_TRUE(v >= -2 && v < 2) << v;
        seen.insert(v);
        float f = Util::Random(0.0f, 1.0f);
        EXPECT_TRUE(f >= 0.0f && f <= 1.0f) << f;
    }
    EXPECT_EQ(seen.size(), 4u);

    // 8-4-4-4-12 lower-case hex digits, version 4, the RFC variant.
    auto isGuid = [](const std::string& g) {
        if (g.size() != 36) return false;
        for (size_t i = 0; i < g.size(); ++i) {
            // Groups of 8, 4, 4 and 4 digits put the dashes at 8, 13, 18 and 23; 32 digits plus 4
            // dashes make the length of 36.
            bool dash = i == 8 || i == 13 || i == 18 || i == 23;
            // Fails both for a missing dash and for one in the wrong place.
            if (dash != (g[i] == '-')) return false;
            if (!dash && !std::isxdigit(static_cast<unsigned char>(g[i]))) return false;
            // isxdigit also accepts A to F, so upper case needs its own check.
            if (std::isupper(static_cast<unsigned char>(g[i]))) return false;
        }
        // Index 14 opens the third group and holds the version; index 19 opens the fourth, where
        // the variant's top bits 10 leave only 8, 9, a or b.
        return g[14] == '4' && std::string("89ab").find(g[19]) != std::string::npos;
    };
    std::string a = Util::GUID(), b = Util::GUID();
    EXPECT_TRUE(isGuid(a)) << a;
    EXPECT_NE(a, b);

    std::string stamp = Util::GetTimeString();
    EXPECT_EQ(stamp.find_first_not_of("0123456789"), std::string::npos) << stamp;
    long long now = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch()).count();
    // The stamp counts milliseconds since the Unix epoch; one second of slack covers the time
    // between the two clock readings.
    EXPECT_LE(std::llabs(std::stoll(stamp) - now), 1000);
}

TEST_F(UtilTest, SceneTreeLookups) {
    // Builds root with children a and c, and b under a; c is inactive to show that lookups do not
    // skip such objects.
    engine::SceneObject* root = world.CreateObject("root");
    engine::SceneObject* a = world.CreateObject("a", root->GetTransform());
    engine::SceneObject* b = world.CreateObject("b", a->GetTransform());
    engine::SceneObject* c = world.CreateObject("c", root->GetTransform());
    c->SetActive(false);
    EXPECT_EQ(Util::Child(root, "a/b"), b);
    EXPECT_EQ(Util::Child(root->GetTransform(), "c"), c) << "inactive ones too";
    EXPECT_EQ(Util::Child(root, "a/x"), nullptr);
    EXPECT_EQ(Util::Peer(a, "c"), c);
    // Peer searches the children of the object's parent, so an object can find itself by name.
    EXPECT_EQ(Util::Peer(b->GetTransform(), "b"), b);
    EXPECT_EQ(Util::Peer(root, "a"), nullptr) << "a root has no parent";
    // Child is overloaded for objects and transforms, so a bare nullptr would be ambiguous.
    EXPECT_EQ(Util::Child(static_cast<engine::SceneObject*>(nullptr), "a"), nullptr);
    SetGlobal("root", root);
    SetGlobal("a", a);
    EXPECT_EQ(Eval("Util.Child(root, 'a/b').name"), "b");
    EXPECT_EQ(Eval("Util.Child(root.transform, 'a').name"), "a");
    EXPECT_EQ(Eval("Util.Peer(a, 'c').name"), "c");
    EXPECT_EQ(Eval("Util.Peer(root, 'a')"), "nil");
    EXPECT_EQ(Eval("Util.Child(nil, 'a')"), "nil");
    EXPECT_NE(ErrorOf("Util.Child(5, 'a')"), "");

    Util::Enable(b->GetTransform(), true);
    auto* s = c->AddComponent<Signaller>();
    Util::Enable(s, false);
    EXPECT_FALSE(s->Enabled());

    DestroyNote::order.clear();
    for (engine::SceneObject* o : {a, c}) o->AddComponent<DestroyNote>();
    c->SetActive(true);
    world.CreateObject("d", root->GetTransform())->AddComponent<DestroyNote>();
    // The children stand in the order a, c, d, and the expected record is d, c, a: clearing runs
    // from the last child to the first. The null call after it must do nothing.
    Util::ClearChild(root->GetTransform());
    Util::ClearChild(nullptr);
    world.Step();
    EXPECT_EQ(DestroyNote::order, (std::vector<std::string>{"d", "c", "a"}));
    EXPECT_EQ(root->GetTransform()->ChildCount(), 0);
}

TEST_F(UtilTest, ComponentsForShellCode) {
    engine::SceneObject* root = world.CreateObject("root");
    engine::SceneObject* child = world.CreateObject("child", root->GetTransform());
    auto* first = child->AddComponent<Signaller>();
    // Marks the old component, so that the 0 read from the new one proves it is not the same
    // object carried over.
    first->value = 7;
    auto* fresh = Util::Add<Signaller>(child->GetTransform());
    EXPECT_NE(fresh, first);
    // Add replaces a component of the same type. Until the world steps, the old one is still
    // waiting to be removed, and Get must already pass it over.
    EXPECT_EQ(Util::Get<Signaller>(root, "child"), fresh) << "the old one is going";
    EXPECT_EQ(fresh->value, 0);
    EXPECT_EQ(Util::Get<Signaller>(root->GetTransform(), "none"), nullptr);
    world.Step();
    EXPECT_EQ(child->Components().size(), 2u) << "transform and the fresh one";
}

TEST_F(UtilTest, FilesAndPaths) {
    std::string nested = dir / "data/new/deeper/file.bin";
    // The explicit length keeps the zero byte; built from the bare literal, the string would end
    // after "a". The parent directories do not exist yet, so the write has to create them.
    Util::WriteBytes(nested, std::string("a\0b", 3));
    EXPECT_EQ(Util::GetFileText(nested), std::string("a\0b", 3));
    EXPECT_TRUE(Util::HaveDirectory(dir / "data/new"));
    EXPECT_FALSE(Util::HaveDirectory(nested));
    {
        LogCapture log;
        EXPECT_EQ(Util::GetFileText(dir / "missing.txt"), std::nullopt);
        EXPECT_TRUE(log.Contains(LogLevel::Warning, "missing.txt"));
    }
    EXPECT_THROW(Util::DeleteDirectory(dir / "data/new", false), std::runtime_error) << "not empty";
    // DeleteFile refuses a directory, yet accepts a path that no longer exists. DeleteDirectory
    // differs: a missing directory throws even with the recursive flag.
    EXPECT_THROW(Util::DeleteFile(dir / "data/new"), std::runtime_error);
    Util::DeleteFile(nested);
    Util::DeleteFile(nested);  // already gone: nothing
    EXPECT_FALSE(std::filesystem::exists(nested));
    Util::DeleteDirectory(dir / "data/new", true);
    EXPECT_FALSE(Util::HaveDirectory(dir / "data/new"));
    EXPECT_THROW(Util::DeleteDirectory(dir / "data/new", true), std::runtime_error);
    // DataPath ends in a slash, so scripts append a relative path directly.
    EXPECT_TRUE(Do("Util.WriteBytes(Util.DataPath() .. 'x/y.txt', 'from lua')"));
    EXPECT_EQ(Eval("Util.GetFileText(Util.DataPath() .. 'x/y.txt')"), "from lua");
    EXPECT_EQ(Eval("Util.GetFileText(Util.DataPath() .. 'none')"), "nil");

    std::string pkg = world.Dirs().packageDir;
    struct Case {
        engine::Platform platform;
        std::string dataPath, relative, content;
    };
    // Desktop reads and writes beside the package, while the phones use the writable directory for
    // data and a package path for shipped content. In the expected strings / binds tighter than +,
    // so the directory is joined before the scheme is put in front.
    const std::vector<Case> cases = {
        {engine::Platform::Desktop, pkg + "/", "file://" + pkg + "/", pkg + "/"},
        {engine::Platform::Android, dir / "data/", "file:///" + dir / "data/", "jar:file://" + pkg + "!/assets/"},
        {engine::Platform::IOS, dir / "data/", "file:///" + dir / "data/", pkg + "/Raw/"},
    };
    for (const Case& c : cases) {
        world.GetDevice().platform = c.platform;
        EXPECT_EQ(Util::DataPath(), c.dataPath);
        EXPECT_EQ(Util::GetRelativePath(), c.relative);
        EXPECT_EQ(Util::AppContentPath(), c.content);
        EXPECT_EQ(Util::IsMobile(), c.platform != engine::Platform::Desktop);
        EXPECT_EQ(Util::IsEditor(), c.platform == engine::Platform::Desktop);
        EXPECT_EQ(Util::IsAndroid(), c.platform == engine::Platform::Android);
        EXPECT_EQ(Util::IsIOS(), c.platform == engine::Platform::IOS);
    }
    // The loop has left the platform on IOS, yet these paths still contain Android: they do not
    // follow the platform set at this moment.
    EXPECT_EQ(Eval("LuaConst.luaResDir"), dir / "data/Android/Lua");
    EXPECT_EQ(Eval("LuaConst.zbsDir"), dir / "data/Android/Lua/mobdebug/");
}

TEST_F(UtilTest, ClearEventsRemovesHandlersOfDeclaredEventsOnly) {
    auto* s = world.CreateObject("s")->AddComponent<Signaller>();
    SetGlobal("s", s);
    // The calls naming a plain field, an unknown event and a nil object must pass without an
    // error, or the chunk would stop before setting afterOne. That string should read "nil
    // function 1 3": OnDone is cleared, while OnOther, the one Changed handler and value are kept.
    ASSERT_TRUE(Do("s.OnDone = function(v) end\n"
                   "s.OnOther = function() end\n"
                   "s.Changed:Add(function(t) end)\n"
                   "Signaller.OnAny = function() end\n"
                   "s.value = 3\n"
                   "Util.ClearEvents(s, 'OnDone')\n"
                   "Util.ClearEvents(s, 'value')\n"
                   "Util.ClearEvents(s, 'NoSuchEvent')\n"
                   "Util.ClearEvents(nil, 'OnDone')\n"
                   "afterOne = tostring(s.OnDone) .. ' ' .. type(s.OnOther) .. ' ' .. s.Changed:Count() .. ' ' .. s.value"));
    EXPECT_EQ(Eval("afterOne"), "nil function 1 3");
    EXPECT_TRUE(static_cast<bool>(Signaller::OnAny));
    ASSERT_TRUE(Do("Util.ClearEvents(s, 'Changed')"));
    EXPECT_EQ(s->Changed.Count(), 0);
    // Changed was just emptied, so a handler is added again to give ClearAllEvents something to
    // remove there.
    ASSERT_TRUE(Do("s.Changed:Add(function(t) end)\nUtil.ClearAllEvents(s)"));
    EXPECT_FALSE(s->OnOther);
    EXPECT_EQ(s->Changed.Count(), 0);
    EXPECT_FALSE(Signaller::OnAny) << "static ones too";
    EXPECT_EQ(s->value, 3);
    EXPECT_NE(ErrorOf("Util.ClearEvents(5, 'x')"), "");
}

TEST_F(UtilTest, CallMethodWithoutAHostCallsNothing) {
    ASSERT_FALSE(LuaManager::IsInited());
    ASSERT_TRUE(Do("Game = {Begin = function() called = true end}"));
    // Game.Begin exists in the fixture's own Lua state, but CallMethod goes through LuaManager,
    // which is not initialised here. The result is empty, and "called" stays nil.
    EXPECT_EQ(Util::CallMethod("Game", "Begin", {}), std::nullopt);
    EXPECT_EQ(Eval("Util.CallMethod('Game', 'Begin', {})"), "nil");
    EXPECT_EQ(Eval("called"), "nil");
    // Must not bring the manager into being as a side effect.
    Util::ClearMemory();
    EXPECT_FALSE(LuaManager::IsInited());
}

TEST_F(UtilTest, TablesForAnalytics) {
    // Keeps only pairs whose key and value are both strings, which leaves a and d. The number 2 is
    // dropped even though Lua could convert it to text. A nil table gives an empty dictionary.
    ASSERT_TRUE(Do("dic = Util.ConvertTableToDic({a = 'x', b = 2, [3] = 'y', c = {}, d = 'z'})\n"
                   "n = 0 for k, v in pairs(dic) do n = n + 1 end\n"
                   "empty = next(Util.ConvertTableToDic(nil))"));
    EXPECT_EQ(Eval("n"), "2");
    EXPECT_EQ(Eval("dic.a .. dic.d"), "xz");
    EXPECT_EQ(Eval("empty"), "nil");

    // On Android the stand-in SDK records what reaches the native side.
    world.GetDevice().platform = engine::Platform::Android;
    auto sdk = platform::SdkStandIn::Install(world, platform::Scenario::Defaults());
    // The first call sends a map holding just the string pairs, so stars, flag and the numbered
    // entry are left out. The nil table takes another route: a plain sendEvent with an empty
    // string as its second argument.
    ASSERT_TRUE(Do("Util.SendEventMap('level_end', {level = '3', result = 'won', stars = 2, [1] = 'x', flag = true})\n"
                   "Util.SendEventMap('opened', nil)\n"
                   "Util.SendCanShowInterstitialAd(false)"));
    auto byMap = sdk->CallsTo("sendEventByMap");
    ASSERT_EQ(byMap.size(), 1u);
    EXPECT_EQ(byMap[0].json["args"],
              nlohmann::json::parse(R"([{"type":"String","value":"level_end"},
                {"type":"java.util.HashMap","value":{"level":"3","result":"won"}}])"));
    // The static map keeps the pairs last sent; the later call with nil did not empty it.
    EXPECT_EQ(Util::_map, (std::map<std::string, std::string>{{"level", "3"}, {"result", "won"}}));
    auto plain = sdk->CallsTo("sendEvent");
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].json["args"], nlohmann::json::parse(R"([{"type":"String","value":"opened"},{"type":"String","value":""}])"));
    auto canShow = sdk->CallsTo("setCanShowAd");
    ASSERT_EQ(canShow.size(), 1u);
    EXPECT_EQ(canShow[0].json["args"], nlohmann::json::parse(R"([{"type":"boolean","value":false}])"));
    EXPECT_NE(ErrorOf("Util.SendEventMap('x', 5)"), "");
    // The bridge is reached through static calls and would outlast this test, so it is taken out
    // here; the desktop calls below must then work without one.
    engine::NativeBridge::Install(nullptr);

    world.GetDevice().platform = engine::Platform::Desktop;
    ASSERT_TRUE(Do("Util.SendEventMap('nothing', {}) Util.SendCanShowInterstitialAd(true)")) << "off a phone: nothing";
}

// A w x h picture whose pixel (x, y) from the bottom-left is (x*40, y*40, 7, 255).
std::unique_ptr<engine::Texture2D> Gradient(int w, int h) {
    // Each channel is a byte value divided by 255, so it converts back exactly. Keep sides to 7 at
    // most: 6*40 is 240, but 7*40 is 280 and no longer fits.
    auto t = std::make_unique<engine::Texture2D>("g", w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) t->SetPixel(x, y, engine::Color{x * 40 / 255.0f, y * 40 / 255.0f, 7 / 255.0f, 1});
    return t;
}
std::string PngOf(const engine::Texture& t) {
    std::string bytes;
    // EXPECT rather than ASSERT, since googletest's fatal checks return without a value and cannot
    // be used in a function that returns one.
    EXPECT_TRUE(engine::EncodePng(t, bytes));
    return bytes;
}

TEST_F(UtilTest, LoadTexture2DPrefersTheWritableCopy) {
    // The widths differ so that the loaded texture shows which copy was picked: 1 for the packaged
    // red one, 2 for the blue one in the writable directory.
    engine::Texture2D red("r", 1, 1), blue("b", 2, 1);
    red.SetPixel(0, 0, engine::Color{1, 0, 0, 1});
    blue.SetPixel(0, 0, engine::Color{0, 0, 1, 1});
    blue.SetPixel(1, 0, engine::Color{0, 0, 1, 0.5f});
    dir.Write("pkg/pics/a.png", PngOf(red));
    dir.Write("pkg/pics/only.png", PngOf(red));
    dir.Write("data/pics/a.png", PngOf(blue));
    dir.Write("data/pics/bad.png", "not a picture");

    engine::Texture2D* a = Util::LoadTexture2D("pics/a.png", false);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Width(), 2);
    EXPECT_EQ(a->Format(), engine::TextureFormat::ARGB32);
    // An alpha of 0.5 is 127.5 out of 255 and is stored as 128, so the second pixel starts with
    // 128.
    EXPECT_EQ(std::vector<uint8_t>(a->Pixels().begin(), a->Pixels().begin() + 8),
              (std::vector<uint8_t>{255, 0, 0, 255, 128, 0, 0, 255})) << "A, R, G, B";
    EXPECT_TRUE(a->IsReadable());
    // Exists only in the package, so this takes the fallback path; the true flag drops the
    // readable state, though GetPixel still answers.
    engine::Texture2D* only = Util::LoadTexture2D("pics/only.png", true);
    ASSERT_NE(only, nullptr);
    EXPECT_EQ(only->GetPixel(0, 0).r, 1.0f);
    EXPECT_FALSE(only->IsReadable()) << "read-only";
    EXPECT_EQ(Util::LoadTexture2D("pics/none.png", false), nullptr);
    LogCapture log;
    EXPECT_EQ(Util::LoadTexture2D("pics/bad.png", false), nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "does not decode"));
    EXPECT_EQ(Eval("Util.LoadTexture2D('pics/a.png', false).width"), "2");
}

TEST_F(UtilTest, SavedPicturesDecodeToTheirPixels) {
    auto picture = Gradient(3, 2);
    engine::RenderTexture target(4, 3);
    for (int i = 0; i < 4 * 3; ++i) {
        // Writes the raw bytes, four per texel. Red rises to 11*20 = 220 and blue falls to 244, so
        // swapped channels or misplaced pixels show up in the comparison.
        uint8_t* p = target.Data() + i * 4;
        p[0] = static_cast<uint8_t>(i * 20), p[1] = 9, p[2] = static_cast<uint8_t>(255 - i), p[3] = 255;
    }
    const std::string picturePath = dir / "data/out/deep/picture.png", targetPath = dir / "data/out/target.png";
    Util::SaveTexture2D(picturePath, picture.get());
    Util::SaveRenderTexture(targetPath, &target);
    // The first element spells out its pair type so that the list's element type can be deduced;
    // the second, a bare braced pair, then converts to it.
    for (auto [file, source] : {std::pair<std::string, const engine::Texture*>{picturePath, picture.get()}, {targetPath, &target}}) {
        auto text = Util::GetFileText(file);
        ASSERT_TRUE(text) << file;
        std::string reason;
        auto decoded = engine::Texture2D::Decode(file, *text, reason);
        ASSERT_TRUE(decoded) << reason;
        engine::TexelView v = source->View();
        ASSERT_EQ(decoded->Width(), v.width);
        ASSERT_EQ(decoded->Height(), v.height);
        for (int y = 0; y < v.height; ++y)
            for (int x = 0; x < v.width; ++x) {
                // Rows are tightly packed at four bytes per texel. The view's order gives each
                // channel's byte offset, so one loop serves both textures whatever their layout.
                const uint8_t* s = v.data + (y * v.width + x) * 4;
                engine::Color c = decoded->GetPixel(x, y);
                EXPECT_EQ(std::lround(c.r * 255), s[v.order.r]) << file << " " << x << "," << y;
                EXPECT_EQ(std::lround(c.b * 255), s[v.order.b]) << file << " " << x << "," << y;
            }
    }
    EXPECT_THROW(Util::SaveTexture2D(dir / "x.png", nullptr), std::runtime_error);
}

TEST_F(UtilTest, RenderTextureToTexture2DReadsFromTheBottomLeft) {
    engine::RenderTexture target(4, 4);
    auto source = Gradient(4, 4);
    // Source and target are the same size, so the copy is one to one and source can serve as the
    // reference below.
    engine::Graphics::Blit(source.get(), &target);
    engine::RenderTexture other(1, 1);
    // A different target is made active so the test can tell whether the read puts it back.
    engine::Graphics::SetActive(&other);

    // The rectangle is x, y, width, height and ends exactly on the edge (1+3 = 4, 2+2 = 4), the
    // furthest that is allowed. Pixel (0, 0) of the result is therefore (1, 2) of the source.
    engine::Texture2D* part = Util::RenderTextureToTexture2D(&target, engine::Rect{1, 2, 3, 2});
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->Width(), 3);
    EXPECT_EQ(part->Height(), 2);
    EXPECT_EQ(part->Format(), engine::TextureFormat::ARGB32);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(part->GetPixel(x, y), source->GetPixel(x + 1, y + 2)) << x << "," << y;
    EXPECT_EQ(engine::Graphics::Active(), &other) << "the active target is left as it was";

    LogCapture log;
    // The first runs past the right edge (2+3 = 5 of 4), the second starts left of it at -1, and
    // the third has no width. Each is refused with one warning, hence the count of three.
    for (engine::Rect outside : {engine::Rect{2, 2, 3, 1}, engine::Rect{-1, 0, 2, 2}, engine::Rect{0, 0, 0, 1}})
        EXPECT_EQ(Util::RenderTextureToTexture2D(&target, outside), nullptr);
    EXPECT_EQ(log.Lines(LogLevel::Warning).size(), 3u);
    EXPECT_EQ(Util::RenderTextureToTexture2D(nullptr, engine::Rect{0, 0, 1, 1}), nullptr);
    // The active target still points at a local of this test, so it is reset before that local
    // goes out of scope.
    engine::Graphics::Reset();
}

TEST_F(UtilTest, TheDefaultFontIsArialFromTheInstalledFace) {
    engine::Font* font = Util::GetDefaultFont();
    ASSERT_NE(font, nullptr);
    // Name and path are checked apart: the name has to be Arial.ttf, while the path may be any
    // font file that exists on the machine.
    EXPECT_EQ(font->Name(), "Arial.ttf");
    EXPECT_TRUE(std::filesystem::exists(font->Path())) << font->Path();
    EXPECT_EQ(Eval("Util.GetDefaultFont().name"), "Arial.ttf");
}

}  // namespace
}  // namespace lumo
