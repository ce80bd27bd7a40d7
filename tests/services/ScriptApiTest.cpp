// What scripts reach, in a real Lua state: the facade and its facades, events
// and callback fields, the three SendEvent forms, null strings as nil, and the
// classes left out of the catalogue.
#include <lua.hpp>

#include "engine/lua/ClassDecl.h"
#include "engine/lua/EngineClasses.h"
#include "engine/lua/LuaState.h"
#include "tests/services/PhoneFixture.h"

namespace lumo::test {
namespace {

using engine::NativeValue;
using J = nlohmann::ordered_json;

// Binds the engine and services classes into a fresh Lua state on top of the phone world and
// leaves the plugin manager in the global `pm`. Tests act through Run, read results through Eval,
// and play the native side through the fixture's Answer and Native.
class ServicesScript : public PhoneFixture {
protected:
    ServicesScript() {
        // Both declarations come before BindClasses, which is handed the global registry, and the
        // script line comes last because it needs PluginManager bound.
        engine::DeclareEngineClasses();
        DeclareServicesApi();
        lua.BindClasses(engine::ClassRegistry::Global());
        Run("pm = PluginManager.Instance");
    }
    void Run(const std::string& code) {
        // luaL_dostring is nonzero for a syntax error as well as a runtime error, with the message
        // on top of the stack. A failed ASSERT leaves only Run, so the test body goes on.
        ASSERT_EQ(luaL_dostring(lua.L(), code.c_str()), 0) << lua_tostring(lua.L(), -1);
    }
    // tostring() of a Lua expression.
    std::string Eval(const std::string& expr) {
        // Wrapping in tostring() turns nil and booleans into text, where lua_tostring alone would
        // give a null pointer. A script error comes back as "error: ..." so that the failed
        // comparison shows the message.
        std::string code = "return tostring(" + expr + ")";
        if (luaL_dostring(lua.L(), code.c_str()) != 0) {
            std::string e = lua_tostring(lua.L(), -1);
            lua_pop(lua.L(), 1);
            return "error: " + e;
        }
        std::string out = lua_tostring(lua.L(), -1);
        lua_pop(lua.L(), 1);
        return out;
    }
    // As a member of the derived class, the Lua state is destroyed before the base destructor runs
    // and before the world and the SDK go.
    engine::LuaState lua;
};

TEST_F(ServicesScript, SendEventTakesItsThreeForms) {
    Run(R"(
        local a = pm.analyticsPlugin
        a:SendEvent("play", {game = "slime", level = "2"})
        a:SendEvent("action", "label")
        a:SendEvent("cat", "action", "label", 4294967296)
        a:SendEvent("bare", nil)
    )");
    // Only the table form goes to sendEventByMap. The other three calls reach sendEvent and are
    // indexed below in script order: two strings, four arguments, then the nil label.
    auto byMap = sdk->CallsTo("sendEventByMap");
    ASSERT_EQ(byMap.size(), 1u);
    EXPECT_EQ(platform::NativeValueJson(byMap[0].args[1])["value"], (J{{"game", "slime"}, {"level", "2"}}));
    auto plain = sdk->CallsTo("sendEvent");
    ASSERT_EQ(plain.size(), 3u);
    EXPECT_EQ(plain[0].signature, "(Ljava/lang/String;Ljava/lang/String;)V");
    EXPECT_EQ(plain[1].signature, "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;J)V");
    // 4294967296 is 2^32, one more than 32 bits can hold, so a value cut to an int on the way
    // would arrive as 0.
    EXPECT_EQ(plain[1].args[3].AsLong(), 4294967296LL);
    // A nil label goes to the native side as an empty string, not as null.
    EXPECT_EQ(plain[2].args[1].AsString(), std::optional<std::string>(""));
}

TEST_F(ServicesScript, TheNetworkCallbackRunsOnceAndItsErrorIsLoggedWithTheHandlersLine) {
    Run(R"(
        calls = 0
        pm:AddNetworkCheckCallBack(function(msg) calls = calls + 1; got = msg; error("script fault") end)
    )");
    // The handler raises after it has counted, and the same message is sent again. A count of 1
    // shows that the callback is dropped even when its run ends in an error.
    Native("internal", "OnNetworkIsReady", "online");
    Native("internal", "OnNetworkIsReady", "online");
    EXPECT_EQ(Eval("calls"), "1");
    EXPECT_EQ(Eval("got"), "online");
    EXPECT_TRUE(log.Contains(engine::LogLevel::Exception, "PluginManager>>OnNetworkIsReady 处理有异常:"));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Exception, "script fault"));
}

TEST_F(ServicesScript, NullStringsReachScriptsAsNil) {
    // An empty optional stands for a Java null, which has to be told apart from an empty string:
    // Eval would give "" for the latter.
    Answer(kInternal, "getUserData", NativeValue::String(std::nullopt));
    Answer(kInternal, "getAppName", NativeValue::String(std::string("Lumo")));
    EXPECT_EQ(Eval("pm.internalSDk:getUserData()"), "nil");
    EXPECT_EQ(Eval("pm.internalSDk:getAppName()"), "Lumo");
    EXPECT_EQ(Eval("pm.sharePlugin:SaveImage('pics', nil, 0)"), "nil");
}

TEST_F(ServicesScript, EventsTakeAndDropScriptSubscribers) {
    // The handlers are kept in locals because Remove has to be given the same function value that
    // Add got; a second function with the same body would not match. With onShow removed, just the
    // "b" handler is left to run.
    Run(R"(
        seen = {}
        local function onShow(t) seen[#seen + 1] = "a" .. t end
        local function onShow2(t) seen[#seen + 1] = "b" .. t end
        pm.OnAdsShowHandler:Add(onShow)
        pm.OnAdsShowHandler:Add(onShow2)
        pm.OnAdsShowHandler:Remove(onShow)
        count = pm.OnAdsShowHandler:Count()
    )");
    // The returned plugin is not used; the call is made for its effect ahead of the native
    // callback.
    Pm().adsPlugin();
    Native("ads", "OnAdsExpanded", R"({"ad_type": 2722})");
    EXPECT_EQ(Eval("count"), "1");
    EXPECT_EQ(Eval("table.concat(seen, ',')"), "b2722");
    EXPECT_EQ(Eval("pm:CheckAdIsShowed(2722)"), "true");
    EXPECT_EQ(Eval("pm:CheckScreenAdIsShowed()"), "true");
}

TEST_F(ServicesScript, CallbackFieldsAreSetReadAndCleared) {
    Run(R"(
        pm.OnPermissionAction = function(granted, code) result = tostring(granted) .. ":" .. code end
        isFunction = type(pm.OnPermissionAction) == "function"
    )");
    EXPECT_EQ(Eval("isFunction"), "true");
    Pm().permissiom();
    // The native argument is text, and the denied callback supplies the false: "100" reaches the
    // script as granted = false and code = 100.
    Native("permission", "onPermissionDenied", "100");
    EXPECT_EQ(Eval("result"), "false:100");
    Run("pm.OnPermissionAction = nil");
    // Assigning nil must leave the C++ field itself empty, so that native code testing it finds no
    // callback.
    EXPECT_FALSE(Pm().OnPermissionAction);
}

TEST_F(ServicesScript, ARewardFlowDrivenFromAScript) {
    // Set before the script runs, because the show call returns its accepted flag at once. The
    // reward comes later, with the native callback.
    Answer(kAds, "showAd", NativeValue::Boolean(true));
    Run(R"(
        accepted = pm:ShowRewardAdOrShowCrossIfRewardNotReady(function(item, amount, skipped)
            reward = item .. ":" .. amount .. ":" .. tostring(skipped)
        end)
    )");
    EXPECT_EQ(Eval("accepted"), "true");
    Native("ads", "OnRewarded", R"({"item_name": "gem", "amount": 3})");
    // item_name and amount from the JSON become the first two arguments, and skipped is false for
    // a rewarded ad.
    EXPECT_EQ(Eval("reward"), "gem:3:false");
    EXPECT_EQ(Eval("pm.adsPlugin:GetBannerSize().x"), "0");
}

TEST_F(ServicesScript, PermissionFlagsAndNestedStatusValues) {
    EXPECT_EQ(Eval("PERMISSION.kReadCalendar"), "1");
    EXPECT_EQ(Eval("PERMISSION.kAccessCoraseLocation"), "128");
    EXPECT_EQ(Eval("PERMISSION.kWriteExternalStorage"), "8388608");
    EXPECT_EQ(Eval("PluginManager.RequestRewardAdStatus.RequestInterstitialReward"), "4");
    Run("RuntimePermissionScript.getInstance():requestRuntimePermissions(5, PERMISSION.kCamera + PERMISSION.kRecordAudio)");
    auto calls = sdk->CallsTo("requestRuntimePermissionsForZorb3D");
    ASSERT_EQ(calls.size(), 1u);
    // The flags are single bits, so adding two different ones equals combining them: 4 + 256 =
    // 260. Adding the same flag twice would carry into another bit.
    EXPECT_EQ(calls[0].args[1].AsLong(), 4 + 256);
}

TEST_F(ServicesScript, OnlyTheCataloguedClassesCanBeNamed) {
    for (const char* name : {"PluginManager", "AdsManagerScript", "AnalyticsSDKScript", "InternalSDKManagerScript",
                             "NewsBlastScript", "RateToolScript", "ShareControllerScript", "RuntimePermissionScript", "PERMISSION"})
        EXPECT_EQ(Eval("type(" + std::string(name) + ")"), "table") << name;
    // Reading an undefined global gives nil in Lua rather than an error, so type() answers "nil"
    // for a class that was not bound.
    for (const char* name : {"MoreGameManagerScript", "QorvInternalAdapter", "AndroidHelper", "AdType"})
        EXPECT_EQ(Eval("type(" + std::string(name) + ")"), "nil") << name;
}

TEST_F(ServicesScript, ANativeFailureBecomesAScriptError) {
    // The second part of an answer step is a failure message. The one step serves both pcall lines
    // below, each of which makes its own native call.
    sdk->Answer(kInternal, "getCountryCode", {{NativeValue(), std::string("no telephony")}});
    // pcall returns false and the message, but tostring() looks only at its first argument. The
    // next line uses select(2, ...) to reach the message, which arrives without a script position
    // in front.
    EXPECT_EQ(Eval("pcall(function() return pm.internalSDk:getCountryCode() end)"), "false");
    EXPECT_EQ(Eval("select(2, pcall(function() return pm.internalSDk:getCountryCode() end))"), "no telephony");
}

}  // namespace
}  // namespace lumo::test
