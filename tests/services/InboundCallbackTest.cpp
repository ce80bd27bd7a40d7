// Native callbacks arriving by name on "[PluginManager]" and what they do.
#include <stdexcept>

#include <stb_image_write.h>

#include "engine/bundles/AssetStore.h"
#include "engine/core/SceneObject.h"
#include "tests/services/PhoneFixture.h"
#include "tests/support/TempDir.h"

namespace lumo::test {
namespace {

class PluginManagerCallbacks : public PhoneFixture {
protected:
    // Calls Pm() up front, so a test whose first act is a native message, such as the webview one,
    // has already gone through it.
    PluginManagerCallbacks() { Pm(); }
};

// The second registration replaces the first rather than joining it, and the first message uses it
// up. So "ok" is heard once, by the second callback, and "again" finds nobody to call.
TEST_F(PluginManagerCallbacks, TheNetworkCallbackFiresOnceForTheLatestCaller) {
    std::vector<std::string> heard;
    Pm().AddNetworkCheckCallBack([&](std::string m) { heard.push_back("first:" + m); });
    Pm().AddNetworkCheckCallBack([&](std::string m) { heard.push_back("second:" + m); });
    Native("internal", "OnNetworkIsReady", "ok");
    Native("internal", "OnNetworkIsReady", "again");
    EXPECT_EQ(heard, std::vector<std::string>{"second:ok"});
    // The ready notification made the ads facade (registering) and told the SDK root.
    EXPECT_EQ(sdk->ReceiverOf("ads"), "[PluginManager]");
    // One zorbIsReady goes out for each of the two registrations; the two incoming messages add
    // none.
    EXPECT_EQ(CountCalls("zorbIsReady"), 2u);
}

class PluginManagerBuiltIn : public PhoneFixture {
protected:
    // The test sends no message itself: the built-in scenario answers the ready notification and
    // supplies the values that the queries return.
    PluginManagerBuiltIn() : PhoneFixture(engine::Platform::Android, platform::Scenario::BuiltIn()) {}
};

TEST_F(PluginManagerBuiltIn, TheReadyNotificationIsAnsweredThreeFramesLater) {
    // A callback that never ran would leave -1 and an empty message behind, so the checks below
    // would fail.
    long long calledAt = -1;
    std::string message;
    Pm().AddNetworkCheckCallBack([&](std::string m) {
        calledAt = world.GetTime().frameCount;
        message = m;
    });
    const long long asked = world.GetTime().frameCount;
    // Runs past the due frame on purpose. The callback notes its own frame, so early and late both
    // fail: asked in frame 10, it must run in frame 13, not merely by frame 15.
    world.RunFrames(5);
    EXPECT_EQ(calledAt, asked + 3);
    EXPECT_EQ(message, "network is ready");
    EXPECT_TRUE(Pm().netAvailable());
    EXPECT_FALSE(Pm().internalSDk()->isTestMode());
    EXPECT_EQ(Pm().internalSDk()->getAppStoreName(), std::optional<std::string>("gp"));
    EXPECT_FALSE(Pm().internalSDk()->isInCN());
    EXPECT_EQ(Pm().internalSDk()->getMainAppUrls(), std::optional<std::string>(""));
}

// The callback counts before it throws, so calls shows that it was entered once although two
// messages arrive. The exception ends in the log and doesn't reach the sender.
TEST_F(PluginManagerCallbacks, AThrowingOneShotCallbackIsLoggedAndNotCalledAgain) {
    int calls = 0;
    Pm().AddUserDataCallBack([&](std::string) {
        ++calls;
        throw std::runtime_error("bad script");
    });
    Native("internal", "OnUserDataIsReady", "u");
    Native("internal", "OnUserDataIsReady", "u");
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Exception, "PluginManager>>OnUserDataIsReady 处理有异常:bad script"));
}

// These members are not one-shot: the success callback hears both "a" and "b" without being set
// again.
TEST_F(PluginManagerCallbacks, RestoreCallbacksStaySet) {
    std::vector<std::string> heard;
    Pm().OnRestoreUserSuccess = [&](std::string m) { heard.push_back("ok:" + m); };
    Pm().OnRestoreUserFail = [&](std::string m) { heard.push_back("fail:" + m); };
    Native("internal", "OnRestoreUserDataSuccessfully", "a");
    Native("internal", "OnRestoreUserDataSuccessfully", "b");
    Native("internal", "OnRestoreUserDataFailed", "c");
    EXPECT_EQ(heard, (std::vector<std::string>{"ok:a", "ok:b", "fail:c"}));
}

// The state field picks the callback: OK passes the volume on, BLOWED calls without a value, and
// NO_PERMISSION passes the error text.
TEST_F(PluginManagerCallbacks, MicrophoneStatesReachTheirCallbacks) {
    std::vector<std::string> heard;
    Pm().OnBlowing = [&](int v) { heard.push_back("blowing:" + std::to_string(v)); };
    Pm().OnBlowSuccessfully = [&] { heard.push_back("blowed"); };
    Pm().OnBlowFailed = [&](std::string e) {
        // The check was stopped before the script hears of the failure.
        heard.push_back("failed:" + e + " stops=" + std::to_string(CountCalls("stopCheckingMicrophone")));
    };
    Native("internal", "MicrophoneStatusInfo", R"({"volume": 42, "state": "OK"})");
    Native("internal", "MicrophoneStatusInfo", R"({"state": "BLOWED"})");
    // Volume 3 comes along here but is not reported as blowing, because the state decides which
    // callback runs.
    Native("internal", "MicrophoneStatusInfo", R"({"volume": 3, "state": "NO_PERMISSION", "error": "denied"})");
    // Without a state no callback runs, so heard stays at three entries, yet the message and its
    // volume are still logged.
    Native("internal", "MicrophoneStatusInfo", R"({"volume": 9})");
    EXPECT_EQ(heard, (std::vector<std::string>{"blowing:42", "blowed", "failed:denied stops=1"}));
    EXPECT_TRUE(log.Contains("PluginManager>>MicrophoneStatusInfo: {\"volume\": 9}"));
    EXPECT_TRUE(log.Contains("PluginManager>>info.volume: 9"));
    EXPECT_TRUE(log.Contains("PluginManager>>info.state: NO_PERMISSION"));
    EXPECT_TRUE(log.Contains("PluginManager>>info.error: denied"));
}

TEST_F(PluginManagerCallbacks, ABadPayloadEndsThatMessageOnly) {
    int blows = 0;
    Pm().OnBlowSuccessfully = [&] { ++blows; };
    // Both messages are queued before the single step below, so the bad payload is handled right
    // before the good one and must not take it down too. Send still returns true for it: the
    // payload is not judged at that point.
    ASSERT_TRUE(sdk->Send("internal", "MicrophoneStatusInfo", "not json"));
    ASSERT_TRUE(sdk->Send("internal", "MicrophoneStatusInfo", R"({"state": "BLOWED"})"));
    world.Step();
    EXPECT_EQ(blows, 1);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "PluginManager>>MicrophoneStatusInfo: payload is not a JSON object"));
}

TEST_F(PluginManagerCallbacks, ShareAndSaveNotificationsRaiseTheirEvents) {
    std::vector<std::string> heard;
    Pm().OnShareDidSuccessed.Add([&] { heard.push_back("shared"); });
    Pm().OnShareDidFailed.Add([&] { heard.push_back("share failed"); });
    Pm().OnImageSaveSuccessed.Add([&] { heard.push_back("saved"); });
    Pm().OnImageSaveFailed.Add([&] { heard.push_back("save failed"); });
    // The message names differ from the event names: OnShareSuccessed raises OnShareDidSuccessed.
    // The "x" is not handed on, since these events take no argument.
    for (const char* m : {"OnShareSuccessed", "OnShareFailed", "OnSaveImageSuccessed", "OnSaveImageFailed"}) Native("internal", m, "x");
    EXPECT_EQ(heard, (std::vector<std::string>{"shared", "share failed", "saved", "save failed"}));
}

TEST_F(PluginManagerCallbacks, PermissionAndUpgradeAnswers) {
    std::vector<std::string> heard;
    Pm().OnPermissionAction = [&](bool granted, std::string code) { heard.push_back((granted ? "yes:" : "no:") + code); };
    Pm().OnUpgradeAction = [&](bool need) { heard.push_back(need ? "upgrade" : "current"); };
    // Making this facade registers its receiver, which the "permission" messages below are
    // addressed to.
    Pm().permissiom();
    Native("permission", "onPermissionGranted", "100");
    Native("permission", "onPermissionDenied", "7");
    // The match is exact and case-sensitive: "true" means an upgrade is needed, while "True" and
    // "TRUE" count as current.
    for (const char* m : {"true", "True", "TRUE", "", "false"}) Native("internal", "OnNeedUpgradeVersion", m);
    EXPECT_EQ(heard, (std::vector<std::string>{"yes:100", "no:7", "upgrade", "current", "current", "current", "current"}));
}

// The steps share one manager, so their order matters. NBViewDidShow is repeated to raise the flag
// again, which gives the next closing message something to clear.
TEST_F(PluginManagerCallbacks, NewsBlastAndRatingViewsFollowTheNotifications) {
    struct Step {
        const char* method;
        bool newsblast, rate;
    };
    const Step steps[] = {{"NBViewDidShow", true, false},
                          {"NBViewDidNotShow", false, false},
                          {"NBViewDidShow", true, false},
                          {"NBViewDidClickCancel", false, false},
                          {"NBViewDidShow", true, false},
                          {"viewDidClickOK", false, false},
                          {"willShowStoreProductViewController", false, true},
                          {"dismissedStoreProductViewController", false, false}};
    for (const Step& s : steps) {
        Native("internal", s.method);
        EXPECT_EQ(Pm().newsblastIsShow(), s.newsblast) << s.method;
        EXPECT_EQ(Pm().isShowRate(), s.rate) << s.method;
    }
}

TEST_F(PluginManagerCallbacks, WebviewNoticesHaveNoEffect) {
    Native("internal", "OnWillOpenWebview");
    Native("internal", "OnWillCloseWebview");
    EXPECT_FALSE(Pm().newsblastIsShow());
    EXPECT_FALSE(log.Contains(engine::LogLevel::Exception, "Webview"));
}

class PluginManagerPickImage : public PluginManagerCallbacks {
protected:
    // Textures made by the pick callbacks would otherwise stay in the shared store and be there
    // for the next test.
    ~PluginManagerPickImage() override { engine::AssetStore::Shared().DestroyAll(); }
    // A real 3x2 PNG.
    std::string Png() {
        std::vector<uint8_t> rgba(3 * 2 * 4, 200);
        std::string out;
        // The encoder may deliver its output in several pieces, so the callback appends instead of
        // assigning. The last argument is the row stride: 3 pixels of 4 bytes, 12 in all.
        stbi_write_png_to_func(
            [](void* ctx, void* data, int size) { static_cast<std::string*>(ctx)->append(static_cast<char*>(data), size); },
            &out, 3, 2, 4, rgba.data(), 3 * 4);
        return out;
    }
    std::string Payload(const std::string& path) { return nlohmann::json{{"path", path}}.dump(); }

    TempDir dir;
    std::vector<std::string> heard;
    // Both callbacks write to one list, so their order can be checked, and a null texture leaves
    // an entry that tells it from no call at all.
    void Listen() {
        Pm().OnPickImageFromAlbum = [&](std::string p) { heard.push_back("path:" + p); };
        Pm().OnPickTextureFromAlbum = [&](engine::Texture2D* t) {
            heard.push_back(t ? "texture:" + std::to_string(t->Width()) + "x" + std::to_string(t->Height()) : "texture:null");
        };
    }
};

TEST_F(PluginManagerPickImage, APictureArrivesAsPathAndTexture) {
    Listen();
    std::string file = dir.Write("pic.png", Png());
    std::string doubled = file;
    // Doubles the last slash; the path must reach the callback with a single one again, equal to
    // file.
    doubled.insert(doubled.rfind('/'), "/");  // ".../dir//pic.png"
    Native("internal", "OnPickImageFinished", Payload(doubled));
    EXPECT_EQ(heard, (std::vector<std::string>{"path:" + file, "texture:3x2"}));
}

// A null texture is reported each time, so the script gets an answer even on failure. The path
// comes first when there is one; with nothing picked the path callback stays silent.
TEST_F(PluginManagerPickImage, NothingPickedUnreadableOrNotAPictureGivesANullTexture) {
    Listen();
    dir.Write("notes.png", "plain text, not a picture");
    Native("internal", "OnPickImageFinished", "");
    Native("internal", "OnPickImageFinished", Payload(dir / "missing.png"));
    Native("internal", "OnPickImageFinished", Payload(dir / "notes.png"));
    EXPECT_EQ(heard, (std::vector<std::string>{"texture:null", "path:" + dir / "missing.png", "texture:null",
                                               "path:" + dir / "notes.png", "texture:null"}));
}

// A failed load also reports through this callback, with null. An exception from the callback
// itself must not be taken for such a failure, or calls would reach 2.
TEST_F(PluginManagerPickImage, AThrowingTextureCallbackIsNotCalledASecondTime) {
    int calls = 0;
    Pm().OnPickTextureFromAlbum = [&](engine::Texture2D*) {
        ++calls;
        throw std::runtime_error("script broke");
    };
    Native("internal", "OnPickImageFinished", Payload(dir.Write("pic.png", Png())));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Exception, "PluginManager>>OnPickTextureFromAlbum 处理有异常:script broke"));
}

TEST_F(PluginManagerCallbacks, ACallbackNotDeclaredForTheReceiverIsDroppedWithALogLine) {
    bool heard = false;
    Pm().AddNetworkCheckCallBack([&](std::string) { heard = true; });
    // Send answers false when the receiver does not declare the method. The same OnNetworkIsReady
    // is refused for "ads" and accepted further down for "[PluginManager]".
    EXPECT_FALSE(sdk->Send("ads", "OnNetworkIsReady", "x"));
    EXPECT_FALSE(sdk->Send("[PluginManager]", "OnApplicationWillEnterForeground"));
    EXPECT_FALSE(sdk->Send("internal", "quitGame"));
    world.RunFrames(3);
    EXPECT_FALSE(heard);
    EXPECT_TRUE(log.Contains("SdkStandIn>> callback OnNetworkIsReady to ads dropped"));
    // The callback is still registered, so the refused messages did not use up its one shot.
    EXPECT_TRUE(sdk->Send("[PluginManager]", "OnNetworkIsReady", "by name"));
    world.Step();
    EXPECT_TRUE(heard);
}

}  // namespace
}  // namespace lumo::test
