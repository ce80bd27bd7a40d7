// The stand-in native SDK: what it accepts and refuses, how it answers, what it
// records, and how its callbacks reach receiver objects.
#include <fstream>

#include <gtest/gtest.h>

#include "engine/core/Component.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/files/FileUtil.h"
#include "platform/SdkStandIn.h"
#include "tests/support/TempDir.h"

namespace lumo::platform {
namespace {

using engine::NativeClass;
using engine::NativeValue;

const std::string kInternal = "com.common.android.InternalInterfaceManager";
const std::string kAds = "com.common.android.ads.AdsManager";
const std::string kRoot = "com.common.android.utils.ZeltSDK";
const std::string kS = "Ljava/lang/String;";

// Hears every by-name message sent to its object, with the frame it came in.
class Ear : public engine::Component {
public:
    // In order of delivery, each entry as method(argument)@frame, for example
    // "OnNetworkIsReady(a)@5". One string thus checks order, argument and timing together.
    std::vector<std::string> heard;
    void Listen(const std::vector<std::string>& methods) {
        // Each handler captures its own copy of the name, because it runs long after this loop and
        // the caller's list are gone. It also holds this, so the component has to outlive the
        // messages sent to it.
        for (auto& m : methods)
            AddMessageHandler(m, [this, m](const std::string& arg) {
                // The frame is read when the message arrives, not when it was sent, so a delayed
                // callback shows its delay here.
                heard.push_back(m + "(" + arg + ")@" + std::to_string(GetWorld().GetTime().frameCount));
            });
    }
};

// Members are built in the order log, world, sdk and destroyed in reverse, so the log capture is
// already there while the other two are made and still there when they go.
class PlatformStandIn : public ::testing::Test {
protected:
    // The default argument lets TEST_F build the fixture without parameters.
    explicit PlatformStandIn(Scenario scenario = Scenario::Defaults()) : sdk(std::make_shared<SdkStandIn>(std::move(scenario))) {}

    // Finds the class, then reads its static field "instance", whose type must be the class
    // itself, such as "Lcom/common/android/ads/AdsManager;". Either step throws on refusal, which
    // fails the test. The field read is recorded like a call, so it shows up in the log before the
    // method.
    NativeValue Instance(const std::string& cls) {
        return sdk->GetStaticField(sdk->FindClass(cls).ValueOrThrow(), "instance", "L" + Slashed(cls) + ";").ValueOrThrow();
    }
    // Takes its argument by value and edits that copy: class names use dots when looked up, but
    // slashes inside a signature.
    static std::string Slashed(std::string s) {
        for (char& c : s)
            if (c == '.') c = '/';
        return s;
    }
    // Leaves two records, the instance read and then the call, so the last record is the method's
    // own. A refused method comes back as an error result; an unknown class throws from Instance
    // before any method is tried.
    engine::NativeResult<NativeValue> Call(const std::string& cls, const std::string& method, const std::string& sig,
                                           std::vector<NativeValue> args = {}) {
        return sdk->CallMethod(Instance(cls), method, sig, args);
    }
    // The object's name matters: callbacks find their receiver by it, so it must equal the name
    // given to Register.
    Ear* MakeEar(const std::string& name, const std::vector<std::string>& methods) {
        Ear* ear = world.CreateObject(name)->AddComponent<Ear>();
        ear->Listen(methods);
        return ear;
    }
    // Sets the receiver for the "internal" callbacks only; the ads manager has a setter of its
    // own. A failed ASSERT here leaves just this helper, and the test goes on.
    void Register(const std::string& name) { ASSERT_TRUE(Call(kInternal, "setVessomName", "(" + kS + ")V", {NativeValue::String(name)}).Ok()); }

    engine::LogCapture log;
    engine::World world;
    std::shared_ptr<SdkStandIn> sdk;
};

TEST_F(PlatformStandIn, RefusesWhatTheNativeSdkDoesNotHave) {
    // The call sits in a function so that it runs inside the loop, after the records are cleared,
    // and not while the table is built.
    struct Case {
        const char* what;
        std::function<bool()> ok;
        // Only a piece of the recorded error, so the rest of its wording may change.
        const char* message;
    };
    const Case cases[] = {
        {"unknown class", [&] { return sdk->FindClass("com.common.android.InternalInterfaceManagr").Ok(); }, "ClassNotFoundException"},
        {"slashed class name", [&] { return sdk->FindClass("com/common/android/ads/AdsManager").Ok(); }, "ClassNotFoundException"},
        {"misspelled method", [&] { return Call(kInternal, "disableNotification", "()V").Ok(); }, "NoSuchMethodError"},
        {"int where a long belongs", [&] {
             // Here the signature itself is unknown, since the method takes an int and a long. The
             // error has to list the known form, (IJ)V.
             return Call("com.common.android.permission.PermissionHelper", "requestRuntimePermissionsForZorb3D", "(II)V",
                         {NativeValue::Int(1), NativeValue::Int(2)}).Ok();
         }, "known: (IJ)V"},
        {"arguments that do not fit the signature", [&] {
             // Now the signature is right but the second argument is an int, so the refusal comes
             // from matching the arguments, not from looking up the method.
             return Call("com.common.android.permission.PermissionHelper", "requestRuntimePermissionsForZorb3D", "(IJ)V",
                         {NativeValue::Int(1), NativeValue::Int(2)}).Ok();
         }, "IllegalArgumentException"},
        {"wrong field", [&] { return sdk->GetStaticField(NativeClass{kAds}, "Instance", "Lcom/common/android/ads/AdsManager;").Ok(); },
         "NoSuchFieldError"},
        {"wrong field type", [&] { return sdk->GetStaticField(NativeClass{kAds}, "instance", "Ljava/lang/Object;").Ok(); }, "NoSuchFieldError"},
        {"no instance on the activity", [&] { return sdk->GetStaticField(NativeClass{"android.app.Activity"}, "instance", "Landroid/app/Activity;").Ok(); },
         "NoSuchFieldError"},
        {"a call on a null object", [&] { return sdk->CallMethod(NativeValue::Object(nullptr, kAds), "showAd", "(I)Z", {NativeValue::Int(1)}).Ok(); },
         "NullPointerException"},
        {"a manager made with new", [&] { return sdk->NewObject(NativeClass{kAds}, "()V", {}).Ok(); }, "NoSuchMethodError"},
        {"a map made with arguments", [&] { return sdk->NewObject(NativeClass{"java.util.HashMap"}, "(I)V", {NativeValue::Int(3)}).Ok(); },
         "NoSuchMethodError"},
    };
    for (const Case& c : cases) {
        // Without this, a case that recorded nothing would be judged by the error the case before
        // it left behind.
        sdk->ClearCalls();
        EXPECT_FALSE(c.ok()) << c.what;
        // The two ASSERTs guard the lines below: back() needs a record, and the error must be set
        // before it is dereferenced.
        ASSERT_FALSE(sdk->Calls().empty()) << c.what;
        ASSERT_TRUE(sdk->Calls().back().error) << c.what;
        EXPECT_NE(sdk->Calls().back().error->find(c.message), std::string::npos) << c.what << ": " << *sdk->Calls().back().error;
    }
}

TEST_F(PlatformStandIn, AnswersDefaultsValuesSequencesAndErrors) {
    // The fixture's default scenario answers these calls. The type of each answer follows the
    // return type in the signature, down to a void value for rateUs.
    EXPECT_EQ(Call(kInternal, "isDebug", "()Z").Value(), NativeValue::Boolean(true));
    EXPECT_EQ(Call(kInternal, "getAppStoreName", "()" + kS).Value(), NativeValue::String("AppStore"));
    EXPECT_EQ(Call(kInternal, "getAppName", "()" + kS).Value(), NativeValue::String(""));
    EXPECT_EQ(Call(kInternal, "densityScale", "()F").Value(), NativeValue::Float(0));
    EXPECT_TRUE(Call(kInternal, "rateUs", "()V").Value().IsVoid());

    // Each step is a value or an error text, and each call to showAd uses up one: false, the error
    // "busy", true, and then true again for the fourth call.
    sdk->Answer(kAds, "showAd", {{NativeValue::Boolean(false), std::nullopt}, {NativeValue(), std::string("busy")}, {NativeValue::Boolean(true), std::nullopt}});
    auto show = [&] { return Call(kAds, "showAd", "(I)Z", {NativeValue::Int(2722)}); };
    EXPECT_EQ(show().Value(), NativeValue::Boolean(false));
    // Kept in a variable because calling show() a second time to read the error would move on to
    // the next step.
    auto second = show();
    EXPECT_FALSE(second.Ok());
    EXPECT_EQ(second.Error(), "busy");
    EXPECT_EQ(show().Value(), NativeValue::Boolean(true));
    EXPECT_EQ(show().Value(), NativeValue::Boolean(true));  // the last one repeats

    // Answer checks its steps at once and throws: showAd returns a boolean, so an int does not
    // fit, and showAdd is no known method. A mistake in a test's setup therefore cannot pass
    // silently.
    EXPECT_THROW(sdk->Answer(kAds, "showAd", {{NativeValue::Int(1), std::nullopt}}), std::invalid_argument);
    EXPECT_THROW(sdk->Answer(kAds, "showAdd", {{NativeValue::Boolean(true), std::nullopt}}), std::invalid_argument);
}

TEST_F(PlatformStandIn, RecordsEveryCallWithItsFrameTypesAndResult) {
    // Four frames first, so the record must say "frame":4 and a counter stuck at zero would be
    // noticed.
    world.RunFrames(4);
    auto map = sdk->NewObject(NativeClass{"java.util.HashMap"}, "()V", {}).ValueOrThrow();
    // The map is filled before it is passed on, and the expected record shows its contents,
    // {"k":"v"}, instead of a bare object reference.
    sdk->CallMethod(map, "put", "(Ljava/lang/Object;Ljava/lang/Object;)Ljava/lang/Object;", {NativeValue::String("k"), NativeValue::String("v")});
    Call("com.common.android.analyticscenter.AnalyticsManager", "sendEventByMap", "(" + kS + "Ljava/util/HashMap;)V",
         {NativeValue::String("ev"), map});
    // Two values that are easily lost: a null string, which must not become an empty one, and 1 <<
    // 33 = 8589934592, which does not fit in 32 bits.
    Call("com.common.android.analyticscenter.AnalyticsManager", "sendEvent", "(" + kS + kS + kS + "J)V",
         {NativeValue::String("c"), NativeValue::String(std::nullopt), NativeValue::String("l"), NativeValue::Long(1LL << 33)});
    // Picks records by method name, so the instance reads, the map's creation and its put are left
    // out.
    auto events = sdk->CallsTo("sendEventByMap");
    ASSERT_EQ(events.size(), 1u);
    // Compares the dumped text, so the order of the keys counts as well as their values: frame,
    // kind, class, method, signature, args, result.
    EXPECT_EQ(events[0].json.dump(),
              R"({"frame":4,"kind":"call","class":"com.common.android.analyticscenter.AnalyticsManager","method":"sendEventByMap",)"
              R"("signature":"(Ljava/lang/String;Ljava/util/HashMap;)V","args":[{"type":"String","value":"ev"},)"
              R"({"type":"java.util.HashMap","value":{"k":"v"}}],"result":{"type":"void"}})");
    // Copies the JSON out, since the list returned by CallsTo is a temporary. at(0) throws if the
    // call was never recorded.
    auto four = sdk->CallsTo("sendEvent").at(0).json;
    EXPECT_EQ(four["args"][1].dump(), R"({"type":"String","value":null})");
    EXPECT_EQ(four["args"][3].dump(), R"({"type":"long","value":8589934592})");
}

TEST_F(PlatformStandIn, TheCallLogHoldsOneJsonObjectALine) {
    test::TempDir dir;
    ASSERT_TRUE(sdk->SetLogFile(dir / "calls.jsonl"));
    Call(kInternal, "makeToast", "(" + kS + ")V", {NativeValue::String("hi")});
    Call(kInternal, "nope", "()V");
    std::ifstream in(dir / "calls.jsonl");
    std::vector<nlohmann::json> lines;
    // parse throws on a line that is not a complete JSON value, so a record spread over several
    // lines fails the test.
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(lines.size(), 4u);  // two instance reads, two calls
    EXPECT_EQ(lines[1]["method"], "makeToast");
    EXPECT_EQ(lines[1]["args"][0]["value"], "hi");
    EXPECT_TRUE(lines[3].contains("error"));
    // Folders are not created on the way: a path whose parent is missing gives false.
    EXPECT_FALSE(sdk->SetLogFile(dir / "missing/dir/calls.jsonl"));
}

TEST_F(PlatformStandIn, CallbacksReachTheRegisteredReceiverInOrderAfterTheirFrames) {
    Ear* ear = MakeEar("[Host]", {"OnNetworkIsReady", "OnUserDataIsReady"});
    Register("[Host]");
    // Read after Register and before the first Send; no frame runs until RunFrames, so the
    // expected frames are counted from here.
    const long long now = world.GetTime().frameCount;
    // The last argument is the delay in frames. Without it a callback arrives in the next frame,
    // so this one, sent first, is due at now + 3 and the other two at now + 1.
    ASSERT_TRUE(sdk->Send("internal", "OnUserDataIsReady", "late", 3));
    ASSERT_TRUE(sdk->Send("internal", "OnNetworkIsReady", "a"));
    ASSERT_TRUE(sdk->Send("internal", "OnUserDataIsReady", "b"));
    world.RunFrames(4);
    // Callbacks due in the same frame keep the order they were sent in, a before b. Four frames
    // are enough to reach now + 3.
    EXPECT_EQ(ear->heard, (std::vector<std::string>{"OnNetworkIsReady(a)@" + std::to_string(now + 1),
                                                    "OnUserDataIsReady(b)@" + std::to_string(now + 1),
                                                    "OnUserDataIsReady(late)@" + std::to_string(now + 3)}));
}

TEST_F(PlatformStandIn, UndeclaredOrUnregisteredCallbacksAreDroppedWithALogLine) {
    // Listens for all three names, so a callback delivered to the wrong receiver would be heard
    // and fail the test.
    Ear* ear = MakeEar("[Host]", {"OnAdsLoaded", "OnNetworkIsReady", "OnApplicationWillEnterForeground"});
    EXPECT_FALSE(sdk->Send("internal", "OnNetworkIsReady"));  // nobody registered yet
    Register("[Host]");
    EXPECT_FALSE(sdk->Send("internal", "OnAdsLoaded"));      // an ads callback, not the internal SDK's
    EXPECT_FALSE(sdk->Send("ads", "OnAdsLoaded"));           // the ads manager has no receiver
    // The object is registered, but only as the internal receiver, and this callback belongs to
    // "global".
    EXPECT_FALSE(sdk->Send("[Host]", "OnApplicationWillEnterForeground"));
    EXPECT_FALSE(sdk->Send("[Other]", "OnNetworkIsReady"));
    EXPECT_FALSE(sdk->Send("nobody", "Anything"));
    // Frames must run before the check, or a callback that was queued by mistake would not have
    // arrived yet.
    world.RunFrames(2);
    EXPECT_TRUE(ear->heard.empty());
    EXPECT_TRUE(log.Contains("SdkStandIn>> callback OnAdsLoaded to internal dropped"));
    // A receiver can be addressed by its registered object name as well as by its id, "internal".
    EXPECT_TRUE(sdk->Send("[Host]", "OnNetworkIsReady", "by name"));
    // Accepted without any registration and before its object exists. "[GlobalManager]" is created
    // on the next line and still hears it, so the object is looked up on delivery.
    EXPECT_TRUE(sdk->Send("global", "OnApplicationWillEnterForeground"));
    Ear* global = MakeEar("[GlobalManager]", {"OnApplicationWillEnterForeground"});
    world.Step();
    EXPECT_EQ(ear->heard.size(), 1u);
    EXPECT_EQ(global->heard.size(), 1u);
}

TEST_F(PlatformStandIn, ReactionsFollowTheirCallsArgumentsResultsAndTimes) {
    std::string error;
    // Starts from nothing built in. The first reaction needs both the argument 2724 and the result
    // true, and waits two frames; the second answers any rateUs but fires once.
    auto scenario = Scenario::Parse(R"({
        "builtIn": false,
        "answers": [{"class": "com.common.android.ads.AdsManager", "method": "showAd", "values": [false, true]}],
        "reactions": [
          {"when": {"class": "com.common.android.ads.AdsManager", "method": "showAd", "args": [2724], "result": true},
           "send": "OnAdsExpanded", "arg": {"ad_type": 2724}, "afterFrames": 2},
          {"when": {"class": "com.common.android.InternalInterfaceManager", "method": "rateUs"},
           "send": "willShowStoreProductViewController", "times": 1}
        ]})", error);
    ASSERT_TRUE(scenario) << error;
    sdk = std::make_shared<SdkStandIn>(std::move(*scenario));
    Ear* ear = MakeEar("[Host]", {"OnAdsExpanded", "willShowStoreProductViewController"});
    Register("[Host]");
    ASSERT_TRUE(Call(kAds, "setVessName", "(" + kS + ")V", {NativeValue::String("[Host]")}).Ok());
    Call(kAds, "showAd", "(I)Z", {NativeValue::Int(2724)});  // refused: no reaction
    Call(kAds, "showAd", "(I)Z", {NativeValue::Int(2722)});  // another ad: no reaction
    // The third showAd: the first used up false, the second took true, and the last value repeats.
    // Argument and result both match at last.
    Call(kAds, "showAd", "(I)Z", {NativeValue::Int(2724)});
    Call(kInternal, "rateUs", "()V");
    // The reaction's single use went to the call above, so this one sends nothing.
    Call(kInternal, "rateUs", "()V");
    const long long now = world.GetTime().frameCount;
    world.RunFrames(3);
    // The ad was shown before rateUs was called, yet its callback comes last because of its two
    // frames. The JSON object in "arg" reaches the receiver as compact text.
    EXPECT_EQ(ear->heard, (std::vector<std::string>{"willShowStoreProductViewController()@" + std::to_string(now + 1),
                                                    R"(OnAdsExpanded({"ad_type":2724})@)" + std::to_string(now + 2)}));
}

TEST_F(PlatformStandIn, QuitGameEndsTheRun) {
    // quitGame is a method of the activity, which comes from CurrentActivity() instead of a static
    // instance. The request is visible without running a frame.
    ASSERT_TRUE(sdk->CallMethod(sdk->CurrentActivity().ValueOrThrow(), "quitGame", "()V", {}).Ok());
    EXPECT_TRUE(world.QuitRequested());
}

TEST(PlatformScenario, FilesAreCheckedAgainstTheCatalog) {
    struct Case {
        const char* name;
        const char* text;
        const char* error;  // nullptr: valid
    };
    // The number cases sit just past a limit: 4294967296 is 2^32, and 18446744073709551615 would
    // turn into -1, a valid int, if it were wrapped. For a void method a value is refused while an
    // error is accepted, since such a call can still fail.
    const Case cases[] = {
        {"empty", "{}", nullptr},
        {"not an object", "[1]", "not a JSON object"},
        {"unknown key", R"({"answer": []})", "unknown scenario key"},
        {"bad reachability", R"({"reachability": "5g"})", "reachability"},
        {"unknown class", R"({"answers": [{"class": "x.Y", "method": "a", "value": 1}]})", "unknown class x.Y"},
        {"misspelled method", R"({"answers": [{"class": "com.common.android.InternalInterfaceManager", "method": "disableNotification", "value": 1}]})",
         "unknown method"},
        {"wrong value type", R"({"answers": [{"class": "com.common.android.InternalInterfaceManager", "method": "isDebug", "value": "no"}]})",
         "expected true or false"},
        {"int out of range", R"({"answers": [{"class": "com.common.android.InternalInterfaceManager", "method": "getFreeSpace", "value": 4294967296}]})",
         "32-bit"},
        {"2^64-1 is not -1", R"({"answers": [{"class": "com.common.android.InternalInterfaceManager", "method": "getFreeSpace", "value": 18446744073709551615}]})",
         "a whole number"},
        {"float out of range", R"({"answers": [{"class": "com.common.android.InternalInterfaceManager", "method": "densityScale", "value": 1e300}]})",
         "range of a float"},
        {"a value for a void method", R"({"answers": [{"class": "com.common.android.InternalInterfaceManager", "method": "rateUs", "value": 1}]})",
         "returns nothing"},
        {"an error for a void method", R"({"answers": [{"class": "com.common.android.InternalInterfaceManager", "method": "rateUs", "error": "no store"}]})",
         nullptr},
        {"null string", R"({"answers": [{"class": "com.common.android.InternalInterfaceManager", "method": "getUserData", "value": null}]})", nullptr},
        {"two forms", R"({"answers": [{"class": "com.common.android.ads.AdsManager", "method": "showAd", "value": true, "error": "x"}]})", "exactly one"},
        {"unknown signature", R"({"answers": [{"class": "com.common.android.analyticscenter.AnalyticsManager", "method": "sendEvent", "signature": "(I)V", "error": "x"}]})",
         "no signature"},
        {"callback of another receiver", R"({"reactions": [{"when": {"class": "com.common.android.utils.ZeltSDK", "method": "zorbIsReady"}, "send": "OnAdsLoaded", "to": "internal"}]})",
         "declares no callback"},
        {"unknown callback", R"({"reactions": [{"when": {"class": "com.common.android.utils.ZeltSDK", "method": "zorbIsReady"}, "send": "OnNetworkReady"}]})",
         "no receiver declares"},
        {"negative frames", R"({"reactions": [{"when": {"class": "com.common.android.utils.ZeltSDK", "method": "zorbIsReady"}, "send": "OnNetworkIsReady", "afterFrames": -1}]})",
         "afterFrames"},
    };
    // Safe form: nesting is limited before anything walks the values.
    const std::string deep = "{\"comment\": " + std::string(30000, '[') + std::string(30000, ']') + "}";
    // Sixty arrays inside the outer object make 61 levels, just within the limit of 64 that the
    // error names. The key is the same in both texts, so depth alone decides.
    const std::string fine = "{\"comment\": " + std::string(60, '[') + std::string(60, ']') + "}";
    for (const auto& [text, ok] : {std::pair{deep, false}, std::pair{fine, true}}) {
        std::string error;
        EXPECT_EQ(Scenario::Parse(text, error).has_value(), ok) << error;
        if (!ok) {
            EXPECT_NE(error.find("nests deeper than 64 levels"), std::string::npos) << error;
        }
    }
    for (const Case& c : cases) {
        std::string error;
        // Parse reports trouble through an empty result and the error text; it does not throw.
        auto s = Scenario::Parse(c.text, error);
        EXPECT_EQ(s.has_value(), c.error == nullptr) << c.name << ": " << error;
        // A valid case has no expected text, and searching for a null pointer would be undefined.
        if (c.error) {
            EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
        }
    }
}

TEST(PlatformScenario, AFileLaysOverTheBuiltInOne) {
    std::string error;
    auto s = Scenario::Parse(R"({
        "reachability": "none",
        "answers": [{"class": "com.common.android.InternalInterfaceManager", "method": "isDebug", "value": true}],
        "reactions": [{"when": {"class": "com.common.android.utils.ZeltSDK", "method": "zorbIsReady"}, "send": "OnNetworkIsReady", "arg": "late", "afterFrames": 30}]
    })", error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->reachability, engine::NetworkReachability::NotReachable);
    // Returns a pointer into s->answers, or null when no answer has that method. It stays valid
    // only while the list is left unchanged.
    auto answerOf = [&](const std::string& method) -> const ScenarioAnswer* {
        for (auto& a : s->answers)
            if (a.method == method) return &a;
        return nullptr;
    };
    ASSERT_TRUE(answerOf("isDebug"));
    EXPECT_EQ(answerOf("isDebug")->steps.at(0).value, NativeValue::Boolean(true));
    ASSERT_TRUE(answerOf("getAppStoreName"));  // kept from the built-in scenario
    // The file's own reaction is the only one present. It names no receiver, so "to" was filled in
    // from the callback: OnNetworkIsReady belongs to "internal".
    ASSERT_EQ(s->reactions.size(), 1u);
    EXPECT_EQ(s->reactions[0].arg, "late");
    EXPECT_EQ(s->reactions[0].to, "internal");

    // Turning the built-in scenario off leaves no answers, no reactions and an unset reachability,
    // so whatever the file omits stays absent.
    auto bare = Scenario::Parse(R"({"builtIn": false})", error);
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->answers.empty());
    EXPECT_TRUE(bare->reactions.empty());
    EXPECT_FALSE(bare->reachability);
}

TEST(PlatformScenario, LoadNamesTheFileOnError) {
    test::TempDir dir;
    std::string error;
    EXPECT_FALSE(Scenario::Load(dir / "missing.json", error));
    // Valid JSON of the wrong shape, so the error arises while checking the contents and must
    // still name the file.
    dir.Write("bad.json", R"({"answers": 3})");
    EXPECT_FALSE(Scenario::Load(dir / "bad.json", error));
    EXPECT_NE(error.find("bad.json"), std::string::npos);
}

}  // namespace
}  // namespace lumo::platform
