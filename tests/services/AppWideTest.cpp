// The pieces between the ads and the screen on a stand-in phone: GlobalManager's
// return-to-foreground notice (resume event, maybe an interstitial) and the
// banner camera's squeeze of the picture with its shared black bar.
#include <cmath>

#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/ui/RectTransform.h"
#include "services/CameraBannerAdjust.h"
#include "services/GlobalManager.h"
#include "tests/services/PhoneFixture.h"

namespace lumo::test {
namespace {

using engine::NativeValue;

std::string Ad(AdType t) { return "{\"ad_type\": " + std::to_string(static_cast<int>(t)) + "}"; }

// One row of the return-to-foreground table: the state before the notice, then what is expected of
// it.
struct ForegroundCase {
    const char* name;
    int scene;             // build index of the active scene
    bool resumeShowAd;
    const char* onScreen;  // "", "rewarded"
    bool accepts;          // the native answer to the interstitial
    // asked means the request reached the native side; willShow also needs it to be accepted.
    // HubRefused is the row where they differ: asked but not announced.
    bool asked, willShow;
};

class Foreground : public PhoneFixture, public ::testing::WithParamInterface<ForegroundCase> {};

// The resume event is expected once in each row, whether or not an ad follows. The interstitial
// depends on the scene, the switch and what is already on screen.
TEST_P(Foreground, RaisesResumeAndAsksForAnInterstitialOnlyWhenAllowed) {
    const ForegroundCase& c = GetParam();
    world.RegisterScene("Launch", [](engine::World&, engine::Scene&) {});
    world.RegisterScene("Hub", [](engine::World&, engine::Scene&) {});
    ASSERT_TRUE(world.LoadScene(c.scene));
    world.Step();
    // With the limit at 1, the launch scene at index 0 is too early for an ad while the hub at
    // index 1 qualifies.
    Pm().showBannerSceneIdx = 1;
    if (std::string(c.onScreen) == "rewarded") Native("ads", "OnAdsExpanded", Ad(AdType::AdTypeRewardedAds));
    Answer(kAds, "showAd", NativeValue::Boolean(c.accepts));
    // Setup may have made native calls of its own; clearing them here makes the showAd count speak
    // for the foreground notice alone.
    sdk->ClearCalls();
    GlobalManager* g = GlobalManager::Instance();
    g->resumeShowAd = c.resumeShowAd;
    int resumed = 0, willShow = 0;
    g->onAppResume.AddListener([&] { ++resumed; });
    g->onInterstitialWillShow.AddListener([&] { ++willShow; });
    Native("global", "OnApplicationWillEnterForeground");
    EXPECT_EQ(resumed, 1);
    EXPECT_EQ(CountCalls("showAd"), c.asked ? 1u : 0u);
    EXPECT_EQ(log.Contains("OnApplicationWillEnterForeground: will show interstitial."), c.asked);
    EXPECT_EQ(willShow, c.willShow ? 1 : 0);
}

// Each row after HubAccepted changes one condition, so a failure points at its cause. The row
// names become part of the test names, so they must be unique and hold no spaces.
INSTANTIATE_TEST_SUITE_P(Table, Foreground,
                         ::testing::Values(ForegroundCase{"LaunchScene", 0, true, "", true, false, false},
                                           ForegroundCase{"HubAccepted", 1, true, "", true, true, true},
                                           ForegroundCase{"HubRefused", 1, true, "", false, true, false},
                                           ForegroundCase{"RewardedOnScreen", 1, true, "rewarded", true, false, false},
                                           ForegroundCase{"TurnedOff", 1, false, "", true, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A 1080 by 1920 screen with a banner 150 pixels high gives a target height scale of 1 - 150 /
// 1920 = 0.921875, which the checks on phones build on.
class BannerCamera : public PhoneFixture {
protected:
    explicit BannerCamera(engine::Platform p = engine::Platform::Android) : PhoneFixture(p) {
        world.GetDevice().screenWidth = 1080;
        world.GetDevice().screenHeight = 1920;
        Pm().adsPlugin();
        Answer(kAds, "getAdBannerWidth", NativeValue::Int(1080));
        Answer(kAds, "getAdBannerHeight", NativeValue::Int(150));
    }
    // The camera is added before the adjuster on the same object, so the adjuster finds it when it
    // starts on the next step.
    CameraBannerAdjust* AddCamera(const std::string& name, bool orthographic = true) {
        engine::SceneObject* o = world.CreateObject(name);
        auto* cam = o->AddComponent<engine::Camera>();
        cam->orthographic = orthographic;
        return o->AddComponent<CameraBannerAdjust>();
    }
    void Banner(bool shown) { Native("ads", shown ? "OnAdsExpanded" : "OnAdsCollapsed", Ad(AdType::AdTypeBannerAds)); }
    // Returns -1 when there is no bar, so a missing bar cannot be mistaken for one that has shrunk
    // to 0.
    static float BarHeight() {
        engine::RectTransform* bar = CameraBannerAdjust::Bottom();
        return bar ? bar->GetRect().height : -1.0f;
    }
};

// The target scale jumps at once while the current scale eases towards it: strictly between target
// and 1 after 0.1 s, and equal to the target after 4 s.
TEST_F(BannerCamera, TheBannerSqueezesThePictureAndTheBarGrowsThenBothEaseBack) {
    CameraBannerAdjust* adjust = AddCamera("Main Camera");
    world.Step();
    engine::Camera* cam = adjust->cam();
    ASSERT_NE(cam, nullptr);
    // Taken before the banner appears, to be compared exactly at the end: the camera must get back
    // its own matrix, not a near copy.
    const glm::mat4 own = cam->ProjectionMatrix();
    Banner(true);
    RunSeconds(0.1);
    const float target = 1.0f - 150.0f / 1920.0f;
    EXPECT_FLOAT_EQ(adjust->HeightScale(), target);
    EXPECT_GT(adjust->CurrentHeightScale(), target);
    EXPECT_LT(adjust->CurrentHeightScale(), 1.0f);
    RunSeconds(4);
    EXPECT_FLOAT_EQ(adjust->CurrentHeightScale(), target);
    EXPECT_NEAR(BarHeight(), 150.0f, 0.5f);
    EXPECT_NEAR(CameraBannerAdjust::Bottom()->GetRect().width, 1080.0f, 0.01f);
    // The picture's top stays at the screen's top; its bottom rises to the bar's top.
    const glm::mat4 m = cam->ProjectionMatrix();
    // glm stores columns first, and m[1][1] is the vertical scale; the banner shrinks it by the
    // target factor.
    EXPECT_NEAR(m[1][1], own[1][1] * target, 1e-6f);
    // These points lie on the upper and lower edge of the view, since orthographicSize is half its
    // height. They land at 1920 and 150, so the picture fills 1770 pixels, which is 1920 *
    // 0.921875.
    const glm::vec3 top = cam->WorldToScreenPoint(cam->GetTransform()->Position() + glm::vec3(0, cam->orthographicSize, 1));
    const glm::vec3 bottom = cam->WorldToScreenPoint(cam->GetTransform()->Position() + glm::vec3(0, -cam->orthographicSize, 1));
    EXPECT_NEAR(top.y, 1920.0f, 0.5f);
    EXPECT_NEAR(bottom.y, 150.0f, 0.5f);

    Banner(false);
    world.Step();
    EXPECT_FLOAT_EQ(adjust->HeightScale(), 1.0f);
    RunSeconds(4);
    EXPECT_FLOAT_EQ(adjust->CurrentHeightScale(), 1.0f);
    EXPECT_NEAR(BarHeight(), 0.0f, 0.01f);
    EXPECT_EQ(cam->ProjectionMatrix(), own);
}

TEST_F(BannerCamera, APerspectivePictureKeepsItsTopAndFreesTheStripBeneath) {
    CameraBannerAdjust* adjust = AddCamera("Main Camera", false);
    world.Step();
    Banner(true);
    RunSeconds(4);
    engine::Camera* cam = adjust->cam();
    // Half the height of the view at distance 10, from the tangent of half the field of view.
    // Points that far above and below the axis lie on the picture's edges and must land on the
    // same 1920 and 150 as with the orthographic camera.
    const float half = std::tan(glm::radians(cam->fieldOfView / 2.0f)) * 10.0f;
    const glm::vec3 p = cam->GetTransform()->Position();
    EXPECT_NEAR(cam->WorldToScreenPoint(p + glm::vec3(0, half, 10)).y, 1920.0f, 0.5f);
    EXPECT_NEAR(cam->WorldToScreenPoint(p + glm::vec3(0, -half, 10)).y, 150.0f, 0.5f);
}

// The middle camera goes first and then the oldest, so the bar is shown to depend on neither. The
// list keeps the order of the remaining cameras, and the same bar object still reaches 150 pixels.
TEST_F(BannerCamera, CamerasShareOneBarAndDestroyingAnyLeavesTheOthers) {
    CameraBannerAdjust* a = AddCamera("A");
    CameraBannerAdjust* b = AddCamera("B");
    CameraBannerAdjust* c = AddCamera("C");
    world.Step();
    Banner(true);
    RunSeconds(1);
    engine::RectTransform* bar = CameraBannerAdjust::Bottom();
    ASSERT_NE(bar, nullptr);
    world.Destroy(b->Object());
    world.Step();
    EXPECT_EQ(CameraBannerAdjust::Instances(), (std::vector<CameraBannerAdjust*>{a, c}));
    world.Destroy(a->Object());
    world.Step();
    EXPECT_EQ(CameraBannerAdjust::Instances(), (std::vector<CameraBannerAdjust*>{c}));
    RunSeconds(3);
    EXPECT_EQ(CameraBannerAdjust::Bottom(), bar);
    EXPECT_NEAR(BarHeight(), 150.0f, 0.5f);
}

// Both calls act on all adjusters at once and take effect without a step in between. The bar is
// only deactivated, not destroyed, so Bottom() can still be followed while it is hidden.
TEST_F(BannerCamera, DisableRestoresTheOwnProjectionAndHidesTheBarEnableBringsBothBack) {
    CameraBannerAdjust* a = AddCamera("A");
    CameraBannerAdjust* b = AddCamera("B");
    world.Step();
    Banner(true);
    RunSeconds(4);
    CameraBannerAdjust::Disable();
    for (CameraBannerAdjust* x : {a, b}) {
        EXPECT_FALSE(x->Enabled());
        EXPECT_FALSE(x->cam()->HasProjectionOverride());
    }
    EXPECT_FALSE(CameraBannerAdjust::Bottom()->Object()->ActiveInHierarchy());
    CameraBannerAdjust::Enable();
    for (CameraBannerAdjust* x : {a, b}) {
        EXPECT_TRUE(x->Enabled());
        EXPECT_TRUE(x->cam()->HasProjectionOverride());
    }
    EXPECT_TRUE(CameraBannerAdjust::Bottom()->Object()->ActiveInHierarchy());
}

// The banner is announced once, before the reload. The new camera must take up its state without
// another notice, and a usable bar must exist again.
TEST_F(BannerCamera, ANewSceneMakesTheBarAgain) {
    world.RegisterScene("One", [](engine::World& w, engine::Scene&) {
        w.CreateObject("Cam")->AddComponent<engine::Camera>()->orthographic = true;
        w.Find("Cam")->AddComponent<CameraBannerAdjust>();
    });
    ASSERT_TRUE(world.LoadScene(0));
    Banner(true);
    RunSeconds(1);
    engine::RectTransform* first = CameraBannerAdjust::Bottom();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(world.LoadScene(0));
    RunSeconds(1);
    // The old pointer is not compared, because a new object may get the same address. Easing may
    // still be under way after one second, so the height is checked against 100, not 150.
    EXPECT_NE(CameraBannerAdjust::Bottom(), nullptr);
    EXPECT_GT(BarHeight(), 100.0f);
}

class DesktopBannerCamera : public BannerCamera {
protected:
    DesktopBannerCamera() : BannerCamera(engine::Platform::Desktop) {}
};

// Off a phone, an adjuster without debug never takes its camera and stays out of the shared list,
// while one with debug runs.
TEST_F(DesktopBannerCamera, InertWithoutDebugAndOnlyTheNotchCountsWithIt) {
    CameraBannerAdjust* inert = AddCamera("Plain");
    world.GetDevice().screenWidth = 1080;
    world.GetDevice().screenHeight = 2340;  // taller than 2:1 counts as a notch off a phone
    CameraBannerAdjust* debug = AddCamera("Debug");
    // Must be set before the first step, because that is when the adjuster decides whether to run.
    debug->debug = true;
    world.Step();
    EXPECT_EQ(inert->cam(), nullptr);
    EXPECT_EQ(CameraBannerAdjust::Instances(), (std::vector<CameraBannerAdjust*>{debug}));
    Pm().OnAdsExpanded(Ad(AdType::AdTypeBannerAds));  // no native side to send it off a phone
    RunSeconds(4);
    // The expected scale frees 34 of 2340 pixels, about 0.9855. Had the 150 pixel banner counted,
    // it would be about 0.936 or less.
    EXPECT_FLOAT_EQ(debug->HeightScale(), 1.0f - 34.0f / 2340.0f);  // no banner size off a phone
    EXPECT_FALSE(inert->cam());
}

}  // namespace
}  // namespace lumo::test
