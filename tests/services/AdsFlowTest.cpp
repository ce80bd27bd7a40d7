// The ad side of PluginManager on the virtual clock: the showing table and audio
// pause, the reward flows with their one-second request block, the interstitial
// retry and its give-up, the banner auto-show task, and the ad callbacks.
#include <stdexcept>

#include "tests/services/PhoneFixture.h"

namespace lumo::test {
namespace {

using engine::NativeValue;
using Status = PluginManager::RequestRewardAdStatus;

// Builds the JSON payload that the native ad callbacks carry. The extra text goes in raw before
// the closing brace, so it must begin with a comma: passing , "ad_id": "x1" yields a second field,
// while leaving it out yields just {"ad_type": 2722} for an interstitial.
std::string Ad(AdType t, const char* extra = "") {
    return "{\"ad_type\": " + std::to_string(static_cast<int>(t)) + extra + "}";
}

// Two logs shared by the tests drive most checks: audio keeps the pause switches in order, and
// heard keeps the reward callbacks as text. Comparing whole vectors therefore checks order and
// duplicates as well as content.
class AdsRewardFlow : public PhoneFixture {
protected:
    // The two texts are set to short known strings so that tests can tell the offline alert from
    // the loading alert by its wording. The ads plugin is touched before ClearCalls, so native
    // calls made while setting up do not count in a test.
    AdsRewardFlow() {
        TextResources::Set("pluginmanager_en", "Ad_Unlock_NoNetwork=offline\nAds_loading_problem=not ready");
        PluginManager::audioPause = [this](bool paused) { audio.push_back(paused); };
        Pm().adsPlugin();
        sdk->ClearCalls();
    }
    // Collects the first argument of each alert call in call order. An empty result means no
    // dialog was asked for since the last ClearCalls.
    std::vector<std::string> Alerts() const {
        std::vector<std::string> out;
        for (auto& c : sdk->CallsTo("popAlertDialog")) out.push_back(*c.args.at(0).AsString());
        return out;
    }
    void Offline() { world.GetDevice().reachability = engine::NetworkReachability::NotReachable; }
    // Queues the native answers to successive showAd calls, first to last. Tests that need a long
    // run of refusals pass a single false: the give-up test gets six refusals from it.
    void ShowAdAnswers(std::vector<bool> answers) {
        std::vector<NativeValue> values;
        for (bool b : answers) values.push_back(NativeValue::Boolean(b));
        AnswerSequence(kAds, "showAd", values);
    }
    std::vector<bool> audio;
    std::vector<std::string> heard;
    // Flattens the three callback arguments into one string, such as reward:coins:10:skipped. The
    // suffix is present only when skipped is true. The lambda holds this, so it must not be called
    // after the fixture is gone.
    std::function<void(std::string, int, bool)> Reward() {
        return [this](std::string item, int amount, bool skipped) {
            heard.push_back("reward:" + item + ":" + std::to_string(amount) + (skipped ? ":skipped" : ""));
        };
    }
    // Records the boolean outcome as text, so a test can tell a paid result, a refused one and no
    // answer at all.
    std::function<void(bool)> InterstitialReward() {
        return [this](bool ok) { heard.push_back(ok ? "interstitial:true" : "interstitial:false"); };
    }
};

TEST_F(AdsRewardFlow, AcceptedRequestSetsRewardingAndBlocksForOneSecond) {
    ShowAdAnswers({true});
    EXPECT_TRUE(Pm().ShowRewardAdOrShowCrossIfRewardNotReady(Reward()));
    EXPECT_EQ(Pm().requestingRewardAdStatus(), Status::RequestRewardAdStatusRewarding);
    EXPECT_TRUE(log.Contains("PluginManager>>RequestRewardAdStatusRewarding:RequestRewardAdStatusRewarding"));
    EXPECT_FALSE(Pm().ShowRewardAdOrShowCrossIfRewardNotReady(Reward()));  // within the second: nothing is asked
    EXPECT_FALSE(Pm().ShowRewardAd({{"k", "v"}}, Reward()));
    // The two request functions reach different native methods, so the counts are added to show
    // that one request in total went out and the two blocked ones did not.
    EXPECT_EQ(CountCalls("showAd") + CountCalls("showAdWithInfo"), 1u);
    EXPECT_TRUE(Alerts().empty());
    RunSeconds(0.9);
    EXPECT_FALSE(Pm().isCanRequestingReward());
    RunSeconds(0.2);
    EXPECT_TRUE(Pm().isCanRequestingReward());
    // The variant with extra info uses its own native method and needs its own answer. The count
    // of 1 below also shows that the earlier blocked attempt never reached it.
    Answer(kAds, "showAdWithInfo", NativeValue::Boolean(true));
    EXPECT_TRUE(Pm().ShowRewardAd({{"k", "v"}}, Reward()));
    EXPECT_EQ(CountCalls("showAdWithInfo"), 1u);
}

// The first call fails for lack of network yet still starts the block, so the second returns false
// silently. That is why two calls give one alert and not two.
TEST_F(AdsRewardFlow, OfflineRequestAlertsAndStillBlocks) {
    Offline();
    EXPECT_FALSE(Pm().ShowRewardAdOrShowCrossIfRewardNotReady(Reward()));
    EXPECT_FALSE(Pm().ShowRewardAdOrShowCrossIfRewardNotReady(Reward()));
    EXPECT_EQ(Alerts(), std::vector<std::string>{"offline"});
    EXPECT_EQ(CountCalls("showAd"), 0u);
    EXPECT_FALSE(Pm().OnAdsRewardAction);  // the callback is kept only for a request that goes out
}

// Here the network is up and the native side itself says no, which leads to the loading text
// instead of the offline one.
TEST_F(AdsRewardFlow, RefusedRewardAlertsLoadingProblem) {
    ShowAdAnswers({false});
    EXPECT_FALSE(Pm().ShowRewardAdOrShowCrossIfRewardNotReady(Reward()));
    EXPECT_EQ(Alerts(), std::vector<std::string>{"not ready"});
}

// One native reward reaches two receivers: first the callback passed with the request, then the
// event subscribers, both with the same item, amount and skip flag. The number 1 in isskipped
// arrives as true. By the time the ad has closed the status is back to None and the audio has been
// paused once and resumed once.
TEST_F(AdsRewardFlow, RewardedVideoPaysThroughTheActionAndTheEvent) {
    Pm().OnAdsRewardHandler.Add([this](std::string item, int amount, bool skipped) {
        heard.push_back("event:" + item + ":" + std::to_string(amount) + (skipped ? ":skipped" : ""));
    });
    ShowAdAnswers({true});
    ASSERT_TRUE(Pm().ShowRewardAdOrShowCrossIfRewardNotReady(Reward()));
    Native("ads", "OnAdsExpanded", Ad(AdType::AdTypeRewardedAds));
    Native("ads", "OnRewarded", R"({"item_name": "coins", "amount": 10, "isskipped": 1})");
    Native("ads", "OnAdsCollapsed", Ad(AdType::AdTypeRewardedAds));
    EXPECT_EQ(heard, (std::vector<std::string>{"reward:coins:10:skipped", "event:coins:10:skipped"}));
    EXPECT_EQ(Pm().requestingRewardAdStatus(), Status::RequestRewardAdStatusNone);
    EXPECT_EQ(audio, (std::vector<bool>{true, false}));
}

// Covers the path from a broken video to a paid substitute. The error moves the status from
// Rewarding to Crossing and asks for an interstitial; once that has opened and closed, the waiting
// reward callback gets RewardCross with amount 1 and the status returns to None.
TEST_F(AdsRewardFlow, AFailedVideoIsReplacedByAnInterstitialThatPaysRewardCross) {
    Pm().OnAdsRewardHandler.Add([this](std::string item, int, bool) { heard.push_back("event:" + item); });
    std::vector<AdType> timeouts;
    Pm().OnAdsShowTimeoutHandler.Add([&](AdType t) { timeouts.push_back(t); });
    // Two answers are needed because one reward takes two asks here: the first accepts the video,
    // the second accepts the interstitial that replaces it.
    ShowAdAnswers({true, true});
    ASSERT_TRUE(Pm().ShowRewardAdOrShowCrossIfRewardNotReady(Reward()));
    Native("ads", "OnAdsExpanded", Ad(AdType::AdTypeRewardedAds));
    Native("ads", "OnAdsFailed", Ad(AdType::AdTypeRewardedAds, R"(, "error_msg": "VIDEO_PLAYBACK_ERROR")"));
    EXPECT_EQ(Pm().requestingRewardAdStatus(), Status::RequestRewardAdStatusCrossing);
    // The failure alone takes the video out of the showing table; no OnAdsCollapsed was sent for
    // it.
    EXPECT_FALSE(Pm().CheckAdIsShowed(AdType::AdTypeRewardedAds));
    EXPECT_EQ(timeouts, std::vector<AdType>{AdType::AdTypeRewardedAds});
    // The last showAd call carries JSON whose value is 2722, the same number the log shows as the
    // ad_type of an interstitial, so the substitute is checked by kind.
    EXPECT_EQ(platform::NativeValueJson(sdk->CallsTo("showAd").back().args[0])["value"], 2722);
    Native("ads", "OnAdsExpanded", Ad(AdType::AdTypeInterstitialAds));
    Native("ads", "OnAdsCollapsed", Ad(AdType::AdTypeInterstitialAds));
    EXPECT_EQ(heard, (std::vector<std::string>{"reward:RewardCross:1", "event:RewardCross"}));
    EXPECT_EQ(Pm().requestingRewardAdStatus(), Status::RequestRewardAdStatusNone);
    EXPECT_TRUE(log.Contains("PluginManager>>Ad Timeout: VIDEO_PLAYBACK_ERROR"));
}

// The second answer refuses the substitute, so the status ends at Failed and the player sees the
// loading alert.
TEST_F(AdsRewardFlow, AFailedVideoWithoutASubstituteAlertsAndPaysNothing) {
    ShowAdAnswers({true, false});
    ASSERT_TRUE(Pm().ShowRewardAdOrShowCrossIfRewardNotReady(Reward()));
    Native("ads", "OnAdsFailed", Ad(AdType::AdTypeRewardedAds, R"(, "error_msg": "VIDEO_PLAYBACK_ERROR")"));
    EXPECT_EQ(Pm().requestingRewardAdStatus(), Status::RequestRewardAdStatusFailed);
    EXPECT_EQ(Alerts(), std::vector<std::string>{"not ready"});
    // An interstitial closing later must not pay: the request has already failed, and a reward
    // here would be for an ad that did not replace the video.
    Native("ads", "OnAdsCollapsed", Ad(AdType::AdTypeInterstitialAds));
    EXPECT_TRUE(heard.empty());
}

// A missing error_msg and an empty one are treated alike. The ad is opened first so that there is
// state to disturb: afterwards it still counts as showing, the audio stays paused and no native
// call is made.
TEST_F(AdsRewardFlow, AFailureWithoutErrorTextOnlyLogs) {
    Native("ads", "OnAdsExpanded", Ad(AdType::AdTypeInterstitialAds));
    // Drops any calls made while the ad opened, so the empty list below speaks for the two
    // failures alone.
    sdk->ClearCalls();
    Native("ads", "OnAdsFailed", Ad(AdType::AdTypeInterstitialAds));
    Native("ads", "OnAdsFailed", Ad(AdType::AdTypeInterstitialAds, R"(, "error_msg": "")"));
    EXPECT_TRUE(Pm().CheckAdIsShowed(AdType::AdTypeInterstitialAds));
    EXPECT_EQ(audio, std::vector<bool>{true});
    EXPECT_TRUE(sdk->Calls().empty());
    EXPECT_TRUE(log.Contains("PluginManager>>OnAdsFailed: {\"ad_type\": 2722}   curr_status:RequestRewardAdStatusNone"));
}

// A banner enters the showing table but counts neither as a screen ad nor as a reason to pause the
// audio.
TEST_F(AdsRewardFlow, TheShowingTableAndAudioFollowTheAds) {
    Native("ads", "OnAdsExpanded", Ad(AdType::AdTypeBannerAds));
    EXPECT_TRUE(Pm().CheckAdIsShowed(AdType::AdTypeBannerAds));
    EXPECT_FALSE(Pm().CheckScreenAdIsShowed());
    EXPECT_TRUE(audio.empty());  // a banner does not cover the game
    Native("ads", "OnAdsExpanded", Ad(AdType::AdTypeInterstitialAds));
    // A repeated expand notice must not pause twice: the audio log still holds a single true, so
    // the one collapse is enough to resume.
    Native("ads", "OnAdsExpanded", Ad(AdType::AdTypeInterstitialAds));
    EXPECT_TRUE(Pm().CheckScreenAdIsShowed());
    EXPECT_EQ(audio, std::vector<bool>{true});
    Native("ads", "OnAdsCollapsed", Ad(AdType::AdTypeInterstitialAds));
    EXPECT_EQ(audio, (std::vector<bool>{true, false}));
    EXPECT_FALSE(Pm().CheckScreenAdIsShowed());
    // A kind that was never announced reads as not showing.
    EXPECT_FALSE(Pm().CheckAdIsShowed(AdType::AdTypeNativeAds));
}

// The show event and the show event with an ad id share one guarded block. When the first
// subscriber throws, the rest of that block is skipped, so "show id x1" is never heard, while the
// later collapse events still arrive.
TEST_F(AdsRewardFlow, AdEventsArriveInOrderAndAThrowingSubscriberSkipsOnlyItsWrapper) {
    std::vector<std::string> events;
    Pm().OnAdsShowHandler.Add([&](AdType) {
        events.push_back("show");
        throw std::runtime_error("subscriber broke");
    });
    Pm().OnAdsShowWithAdIdHandler.Add([&](AdType, std::string id) { events.push_back("show id " + id); });
    Pm().OnAdsWillRemoveHandler.Add([&](AdType) { events.push_back("will remove"); });
    Pm().OnAdsRemoveHandler.Add([&](AdType) { events.push_back("removed"); });
    Native("ads", "OnAdsExpanded", Ad(AdType::AdTypeCrossPromoAds, R"(, "ad_id": "x1")"));
    Native("ads", "OnAdsWillCollapse", Ad(AdType::AdTypeCrossPromoAds));
    Native("ads", "OnAdsCollapsed", Ad(AdType::AdTypeCrossPromoAds));
    // "will remove" is expected twice over the two collapse notices, and both come before the
    // single "removed". A subscriber therefore has to cope with hearing it more than once for one
    // ad.
    EXPECT_EQ(events, (std::vector<std::string>{"show", "will remove", "will remove", "removed"}));
    EXPECT_TRUE(Pm().CheckAdIsShowed(AdType::AdTypeCrossPromoAds) == false);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Exception, "PluginManager>>OnAdsShowHandler 处理有异常:subscriber broke"));
}

// Acceptance only sets the status; the callback stays silent while the ad is open and gets true
// when it closes.
TEST_F(AdsRewardFlow, InterstitialRewardAcceptedAtOnceIsPaidWhenItCloses) {
    ShowAdAnswers({true});
    Pm().ShowInterstitialRewardAd(InterstitialReward());
    EXPECT_EQ(Pm().requestingRewardAdStatus(), Status::RequestInterstitialReward);
    Native("ads", "OnAdsExpanded", Ad(AdType::AdTypeInterstitialAds));
    EXPECT_TRUE(heard.empty());
    Native("ads", "OnAdsCollapsed", Ad(AdType::AdTypeInterstitialAds));
    EXPECT_EQ(heard, std::vector<std::string>{"interstitial:true"});
}

TEST_F(AdsRewardFlow, InterstitialRewardRetriesUntilTheThirdRetryIsAccepted) {
    ShowAdAnswers({false, false, false, true});
    Pm().ShowInterstitialRewardAd(InterstitialReward());
    EXPECT_EQ(CountCalls("showLoadingView"), 1u);  // at once
    EXPECT_TRUE(Pm().RetryingInterstitial());
    RunSeconds(2.5);
    EXPECT_EQ(CountCalls("showAd"), 3u);
    EXPECT_EQ(CountCalls("closeLoadingView"), 0u);
    RunSeconds(0.6);
    EXPECT_EQ(CountCalls("showAd"), 4u);
    EXPECT_EQ(CountCalls("closeLoadingView"), 1u);  // about 3 s after the request
    EXPECT_FALSE(Pm().RetryingInterstitial());
    EXPECT_EQ(Pm().requestingRewardAdStatus(), Status::RequestInterstitialReward);
    EXPECT_TRUE(heard.empty());
    Native("ads", "OnAdsCollapsed", Ad(AdType::AdTypeInterstitialAds));
    EXPECT_EQ(heard, std::vector<std::string>{"interstitial:true"});
}

// Five retries after the first ask end at about 5 s, so nothing is answered at 4.9 s and false is
// answered by 5.1 s, together with the loading alert.
TEST_F(AdsRewardFlow, InterstitialRewardGivesUpAfterFiveRetries) {
    ShowAdAnswers({false});
    Pm().ShowInterstitialRewardAd(InterstitialReward());
    RunSeconds(4.9);
    EXPECT_TRUE(heard.empty());
    RunSeconds(0.2);
    EXPECT_EQ(CountCalls("showAd"), 6u);  // the first ask and five retries
    EXPECT_EQ(heard, std::vector<std::string>{"interstitial:false"});
    // Comparing the two counts, not fixed numbers, checks that no loading view is left open
    // whatever the number of times it was shown.
    EXPECT_EQ(CountCalls("showLoadingView"), CountCalls("closeLoadingView"));
    EXPECT_EQ(Alerts(), std::vector<std::string>{"not ready"});
    EXPECT_FALSE(Pm().RetryingInterstitial());
    // Runs well past the next retry time to show that the callback is answered once and the timer
    // has really stopped.
    RunSeconds(3);
    EXPECT_EQ(heard.size(), 1u);
}

// Any ad that takes the screen during the wait, here a cross promotion at 1.5 s, cancels the
// remaining retries. The callback is not answered at all in that case, neither true nor false.
TEST_F(AdsRewardFlow, AnAdOnScreenEndsTheRetry) {
    ShowAdAnswers({false});
    Pm().ShowInterstitialRewardAd(InterstitialReward());
    RunSeconds(1.5);
    Native("ads", "OnAdsExpanded", Ad(AdType::AdTypeCrossPromoAds));
    EXPECT_FALSE(Pm().RetryingInterstitial());
    // The count is taken after the ad opened; six more seconds exceed the whole five-second retry,
    // so a surviving timer would raise it.
    const size_t asked = CountCalls("showAd");
    RunSeconds(6);
    EXPECT_EQ(CountCalls("showAd"), asked);
    EXPECT_TRUE(heard.empty());
    Native("ads", "OnAdsCollapsed", Ad(AdType::AdTypeCrossPromoAds));
    EXPECT_EQ(CountCalls("closeLoadingView"), 1u);  // the loading view goes with the ad
}

// The second request at 1.2 s closes the first loading view and opens its own. Its five retries
// start afresh, and the check at 6.3 s finds one false: had the first retry lived on, it would
// have added its own answer at about 5 s.
TEST_F(AdsRewardFlow, ANewInterstitialRequestReplacesTheRetry) {
    ShowAdAnswers({false});
    Pm().ShowInterstitialRewardAd(InterstitialReward());
    RunSeconds(1.2);
    Pm().ShowInterstitialRewardAd(InterstitialReward());
    EXPECT_EQ(CountCalls("closeLoadingView"), 1u);
    EXPECT_EQ(CountCalls("showLoadingView"), 2u);
    RunSeconds(5.1);
    EXPECT_EQ(heard, std::vector<std::string>{"interstitial:false"});
}

// The callback passed in is answered directly and is not stored, so one left from an earlier
// request survives an offline attempt. Calling the stored one at the end proves it was not
// overwritten.
TEST_F(AdsRewardFlow, OfflineInterstitialRewardAnswersFalseAtOnceAndKeepsTheStoredCallback) {
    Pm().OnInterstitialRewardAction = [this](bool) { heard.push_back("stored"); };
    Offline();
    Pm().ShowInterstitialRewardAd(InterstitialReward());
    EXPECT_EQ(heard, std::vector<std::string>{"interstitial:false"});
    EXPECT_EQ(Alerts(), std::vector<std::string>{"offline"});
    Pm().OnInterstitialRewardAction(true);
    EXPECT_EQ(heard.back(), "stored");
}

// The error ends the request while the ad is open: the status becomes Failed, the alert is shown
// and the audio resumes at once. The collapse that follows finds nothing to pay.
TEST_F(AdsRewardFlow, AnInterstitialShowingErrorDuringAnInterstitialRewardAlertsWithoutPaying) {
    ShowAdAnswers({true});
    Pm().ShowInterstitialRewardAd(InterstitialReward());
    Native("ads", "OnAdsExpanded", Ad(AdType::AdTypeInterstitialAds));
    Native("ads", "OnAdsFailed", Ad(AdType::AdTypeInterstitialAds, R"(, "error_msg": "INTERSTITIAL_SHOWING_ERROR")"));
    EXPECT_EQ(Pm().requestingRewardAdStatus(), Status::RequestRewardAdStatusFailed);
    EXPECT_EQ(Alerts(), std::vector<std::string>{"not ready"});
    EXPECT_EQ(audio, (std::vector<bool>{true, false}));
    Native("ads", "OnAdsCollapsed", Ad(AdType::AdTypeInterstitialAds));
    EXPECT_TRUE(heard.empty());
}

// The vector comparison fixes the order of the native calls, so reordering the kinds fails this
// test just as leaving one out would.
TEST_F(AdsRewardFlow, RemoveAllAdsRemovesEveryKindInOrder) {
    Pm().RemoveAllAds();
    std::vector<int> removed;
    for (auto& c : sdk->CallsTo("removeAd")) removed.push_back(c.args.at(0).AsInt());
    EXPECT_EQ(removed, (std::vector<int>{2720, 2723, 2722, 2725, 2724}));
}

// Unlike the reward fixture, this one does not touch the manager beforehand; each test decides
// which scene is active when it comes into being.
class AdsBanner : public PhoneFixture {};

// Scenes get their index from the order of registration, so launch is 0 and hub is 1. Two seconds
// in launch bring no ask, the hub brings one within 0.55 s, and three more seconds bring no second
// one.
TEST_F(AdsBanner, TheBannerIsAskedForOnceTheFirstRealSceneIsActive) {
    world.RegisterScene("launch", [](engine::World&, engine::Scene&) {});
    world.RegisterScene("hub", [](engine::World&, engine::Scene&) {});
    world.LoadScene(0);
    world.Step();
    // Called for its effect alone, once launch is active, so that the wait that follows covers the
    // banner task in a scene where it must hold back.
    Pm();
    RunSeconds(2);
    EXPECT_EQ(CountCalls("showAd"), 0u);
    world.LoadScene(1);
    RunSeconds(0.55);
    auto asks = sdk->CallsTo("showAd");
    ASSERT_EQ(asks.size(), 1u);
    EXPECT_EQ(asks[0].args.at(0).AsInt(), 2720);
    RunSeconds(3);
    EXPECT_EQ(CountCalls("showAd"), 1u);
}

TEST_F(AdsBanner, NoAutoShowWhenTurnedOffInTheScene) {
    world.RegisterScene("hub0", [](engine::World&, engine::Scene&) {});
    world.RegisterScene("hub1", [](engine::World&, engine::Scene&) {});
    world.LoadScene(1);
    engine::SceneObject* o = world.CreateObject("holder");
    // The object is switched off before the component is added, so autoShowBanner can be cleared
    // before the manager starts. Scene 1 is active, so the switch and not the scene is what holds
    // the banner back.
    o->SetActive(false);
    PluginManager* pm = o->AddComponent<PluginManager>();
    pm->autoShowBanner = false;
    o->SetActive(true);
    RunSeconds(2);
    EXPECT_EQ(CountCalls("showAd"), 0u);
}

}  // namespace
}  // namespace lumo::test
