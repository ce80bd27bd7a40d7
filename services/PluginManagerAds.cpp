// The ad side of PluginManager: the showing table, audio pause under full-screen
// ads, the two reward flows with their one-second request block and the
// interstitial retry task, the banner auto-show task, and the ad callbacks.
#include "engine/core/Callbacks.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "services/AdClass.h"
#include "services/PluginManager.h"
#include "services/RewardClass.h"

namespace lumo {
namespace {

using engine::InvokeGuarded;
using engine::Log;
using Status = PluginManager::RequestRewardAdStatus;

// Prefixes the log lines written through kLog here. The Wrapped and InvokeGuarded calls spell out
// the same prefix in their own text.
constexpr engine::LogTag kLog{"PluginManager>>"};
constexpr double kRequestBlockSeconds = 1.0;
constexpr double kRetryInterval = 1.0;
constexpr int kRetryAttempts = 5;
constexpr double kBannerCheckInterval = 0.5;

// Runs `body`; an exception is logged with `logLine` and the rest of `body` is skipped.
template <class Body>
void Wrapped(const char* logLine, Body&& body) {
    // The standard exception is caught first so that its what() text reaches the log. The
    // catch-all takes anything else thrown, so no exception from `body` leaves this function.
    // Statements in `body` that ran before the throw keep their effect.
    try {
        body();
    } catch (const std::exception& e) {
        Log::Exception(std::string(logLine) + e.what());
    } catch (...) {
        Log::Exception(std::string(logLine) + "unknown exception");
    }
}

}  // namespace

// An unset audioPause hook makes this a no-op, so callers need no check of their own.
void PluginManager::SetAudioPaused(bool paused) {
    if (audioPause) audioPause(paused);
}

// `key` is a localization key, not display text. GetLocalization turns it into the message that
// the native dialog receives.
void PluginManager::Alert(const char* key) { internalSDk()->popAlertDialog(GetLocalization(key)); }

// A type with no entry counts as not showing. Using find instead of operator[] keeps the method
// const and avoids adding an entry for every type asked about.
bool PluginManager::CheckAdIsShowed(AdType type) const {
    auto it = m_adsShowedKV.find(type);
    return it != m_adsShowedKV.end() && it->second;
}

// Every type except the banner counts, so a showing native ad also gives true. With banner true
// and interstitial false the result is false; once interstitial turns true, so does the result.
bool PluginManager::CheckScreenAdIsShowed() const {
    for (auto& [type, showing] : m_adsShowedKV)
        if (type != AdType::AdTypeBannerAds && showing) return true;
    return false;
}

void PluginManager::RemoveAllAds() {
    AdsManagerScript* ads = adsPlugin();
    for (AdType t : {AdType::AdTypeBannerAds, AdType::AdTypeCrossPromoAds, AdType::AdTypeInterstitialAds,
                     AdType::AdTypeNativeAds, AdType::AdTypeRewardedAds})
        ads->RemoveAd(t);
}

// Polls every half second until there is an active scene whose buildIndex has reached
// showBannerSceneIdx, then asks for the banner once and ends. With a threshold of 2, scenes 0 and
// 1 keep it waiting and scene 2 triggers the request. The result of ShowAd is not read, and an
// exception is logged and ends the task too, so nothing here asks a second time.
engine::Task PluginManager::BannerAutoShow() {
    for (;;) {
        engine::Scene* scene = GetWorld().ActiveScene();
        if (scene && scene->buildIndex >= showBannerSceneIdx) {
            try {
                adsPlugin()->ShowAd(AdType::AdTypeBannerAds);
            } catch (const std::exception& e) {
                kLog.Error(std::string("banner auto-show: ") + e.what());
            }
            co_return;
        }
        co_await engine::WaitSeconds(kBannerCheckInterval);
    }
}

// Reopens the gate that BlockRewardRequests closed. Both request flows return early while the gate
// is closed, before they could start another timer, so the timers they start do not overlap.
engine::Task PluginManager::RequestRewardBlock() {
    co_await engine::WaitSeconds(kRequestBlockSeconds);
    _isCanRequestingReward = true;
}

void PluginManager::BlockRewardRequests() {
    _isCanRequestingReward = false;
    StartTask(RequestRewardBlock());
}

// Shared path of the two rewarded-ad entry points. The block starts before the network check, so
// repeated taps while offline raise at most one alert per second. For example, a tap at 0.0 s is
// handled, a tap at 0.4 s returns false with no alert, and a tap after the timer has run is
// handled again. True means the ad request was accepted, not that a reward was earned; that
// arrives later through the ad callbacks.
bool PluginManager::RequestReward(const std::function<bool()>& show, std::function<void(std::string, int, bool)> callBack) {
    if (!_isCanRequestingReward) return false;
    BlockRewardRequests();
    if (!netAvailable()) {
        Alert(AdUnlockNoNetwork);
        return false;
    }
    // The callback is stored before show() runs, so it is in place for any ad callback that
    // follows. An empty callback leaves the previously stored one active.
    if (callBack) OnAdsRewardAction = std::move(callBack);
    if (show()) {
        _requestingRewardAdStatus = Status::RequestRewardAdStatusRewarding;
        kLog.Info(std::string("RequestRewardAdStatusRewarding:") + StatusName(_requestingRewardAdStatus));
        return true;
    }
    Alert(AdLoadProblem);
    return false;
}

// Only a rewarded ad is requested here. The interstitial that can stand in for it is requested
// later, by OnAdsFailed, when playback of the rewarded ad fails.
bool PluginManager::ShowRewardAdOrShowCrossIfRewardNotReady(std::function<void(std::string, int, bool)> callBack) {
    return RequestReward([this] { return adsPlugin()->ShowAd(AdType::AdTypeRewardedAds); }, std::move(callBack));
}

bool PluginManager::ShowRewardAd(const std::map<std::string, std::string>& dic,
                                 std::function<void(std::string, int, bool)> callBack) {
    // Capturing `dic` by reference works because RequestReward calls the lambda before it returns
    // and does not store it. Deferring that call would need a copy.
    return RequestReward([this, &dic] { return adsPlugin()->ShowAdWithInfo(AdType::AdTypeRewardedAds, dic); },
                         std::move(callBack));
}

// Asks for an interstitial at once and, if it is refused, hands over to the retry task. A call
// inside the one-second block returns without invoking `callBack`. Offline, the passed callback
// gets false directly and the stored OnInterstitialRewardAction is left as it was.
void PluginManager::ShowInterstitialRewardAd(std::function<void(bool)> callBack) {
    if (!_isCanRequestingReward) return;
    BlockRewardRequests();
    if (!netAvailable()) {
        Alert(AdUnlockNoNetwork);
        InvokeGuarded("PluginManager>>ShowInterstitialRewardAd 处理有异常:", callBack, false);
        return;
    }
    if (callBack) OnInterstitialRewardAction = std::move(callBack);
    // Clears the status of an earlier request, so that an ad closing while this one is still being
    // retried is not paid out under the old status.
    _requestingRewardAdStatus = Status::RequestRewardAdStatusNone;
    if (adsPlugin()->ShowAd(AdType::AdTypeInterstitialAds)) {
        _requestingRewardAdStatus = Status::RequestInterstitialReward;
        return;
    }
    // The request block lasts one second but the retry task can run for about five, so an earlier
    // retry may still be going. A stopped task does not reach its own removeLoadingView, which is
    // why the view is taken down here before the new task shows it again.
    if (m_TestShowInterstitial.IsRunning()) {
        m_TestShowInterstitial.Stop();
        internalSDk()->removeLoadingView();
    }
    m_TestShowInterstitial = StartTask(TestShowInterstitialRewardAd());
}

// Waits before each try, so the tries come roughly 1, 2, 3, 4 and 5 seconds after the start. An
// accepted try ends the task early; after the fifth refusal the user sees an alert and the stored
// callback gets false. Both ways out remove the loading view and reset the task handle.
engine::Task PluginManager::TestShowInterstitialRewardAd() {
    internalSDk()->showLoadingView();
    int attempts = 0;
    while (attempts < kRetryAttempts) {
        co_await engine::WaitSeconds(kRetryInterval);
        bool accepted = false;
        // An exception leaves `accepted` false and so uses up one attempt like an ordinary
        // refusal, instead of ending the task with the loading view still up.
        try {
            accepted = adsPlugin()->ShowAd(AdType::AdTypeInterstitialAds);
        } catch (const std::exception& e) {
            kLog.Error(std::string("TestShowInterstitialRewardAd: ") + e.what());
        }
        if (accepted) {
            _requestingRewardAdStatus = Status::RequestInterstitialReward;
            internalSDk()->removeLoadingView();
            m_TestShowInterstitial = {};
            co_return;
        }
        ++attempts;
    }
    internalSDk()->removeLoadingView();
    Alert(AdLoadProblem);
    InvokeGuarded("PluginManager>>TestShowInterstitialRewardAd 处理有异常:", OnInterstitialRewardAction, false);
    m_TestShowInterstitial = {};
}

// ---- native ad callbacks

void PluginManager::OnAdsLoaded(const std::string& message) { kLog.Info("OnAdsLoaded: " + message); }

void PluginManager::OnAdsClicked(const std::string&) {}

void PluginManager::OnAdsExpanded(const std::string& message) {
    AdClass ad = AdClass::FromJson(message);
    const AdType type = static_cast<AdType>(ad.ad_type);
    if (IsFullScreenAd(type)) {
        // A full-screen ad came: the retry is over; its loading view goes when the ad closes.
        if (m_TestShowInterstitial.IsRunning()) m_TestShowInterstitial.Stop();
        m_TestShowInterstitial = {};
        // The table must be read before the entry is set below; otherwise the type would already
        // count as showing and audio would not be paused. A repeated expand for the same type does
        // not ask for the pause again.
        if (!CheckAdIsShowed(type)) SetAudioPaused(true);
    }
    m_adsShowedKV[type] = true;
    Wrapped("PluginManager>>OnAdsShowHandler 处理有异常:", [&] {
        OnAdsShowHandler.Raise(type);
        OnAdsShowWithAdIdHandler.Raise(type, ad.ad_id.value_or(""));
    });
}

void PluginManager::OnAdsWillCollapse(const std::string& message) {
    kLog.Info("OnAdsWillCollapse: " + message);
    AdClass ad = AdClass::FromJson(message);
    Wrapped("PluginManager>>OnAdsWillRemoveHandler 处理有异常:",
            [&] { OnAdsWillRemoveHandler.Raise(static_cast<AdType>(ad.ad_type)); });
}

void PluginManager::OnAdsFailed(const std::string& message) {
    kLog.Info("OnAdsFailed: " + message + "   curr_status:" + StatusName(_requestingRewardAdStatus));
    AdClass ad = AdClass::FromJson(message);
    // A failure without error text changes no state. The same holds for a text that matches
    // neither branch below.
    if (!ad.error_msg || ad.error_msg->empty()) return;
    const AdType type = static_cast<AdType>(ad.ad_type);
    constexpr const char* kTimeoutLine = "PluginManager>>OnAdsShowTimeoutHandler 处理有异常:";
    if (type == AdType::AdTypeRewardedAds && *ad.error_msg == "VIDEO_PLAYBACK_ERROR") {
        kLog.Info("Ad Timeout: VIDEO_PLAYBACK_ERROR");
        _requestingRewardAdStatus = Status::RequestRewardAdStatusFailed;
        SetAudioPaused(false);
        m_adsShowedKV[AdType::AdTypeRewardedAds] = false;
        if (adsPlugin()->ShowAd(AdType::AdTypeInterstitialAds))
            _requestingRewardAdStatus = Status::RequestRewardAdStatusCrossing;
        else
            Alert(AdLoadProblem);
        Wrapped(kTimeoutLine, [&] { OnAdsShowTimeoutHandler.Raise(AdType::AdTypeRewardedAds); });
    } else if ((type == AdType::AdTypeInterstitialAds || type == AdType::AdTypeCrossPromoAds) &&
               *ad.error_msg == "INTERSTITIAL_SHOWING_ERROR") {
        kLog.Info("Ad Timeout: INTERSTITIAL_SHOWING_ERROR");
        // The alert is only for a user who was waiting for a reward; an ordinary interstitial
        // fails without one. This test has to come before the status is overwritten with Failed.
        if (_requestingRewardAdStatus == Status::RequestInterstitialReward ||
            _requestingRewardAdStatus == Status::RequestRewardAdStatusCrossing)
            Alert(AdLoadProblem);
        _requestingRewardAdStatus = Status::RequestRewardAdStatusFailed;
        SetAudioPaused(false);
        m_adsShowedKV[type] = false;
        Wrapped(kTimeoutLine, [&] { OnAdsShowTimeoutHandler.Raise(type); });
    }
}

void PluginManager::OnAdsCollapsed(const std::string& message) {
    kLog.Info("OnAdsCollapsed: " + message);
    AdClass ad = AdClass::FromJson(message);
    const AdType type = static_cast<AdType>(ad.ad_type);
    m_adsShowedKV[type] = false;
    if (type == AdType::AdTypeInterstitialAds || type == AdType::AdTypeCrossPromoAds) {
        internalSDk()->removeLoadingView();
        constexpr const char* kRewardLine = "PluginManager>>OnAdsRewardHandler 处理中有异常:";
        // The status decides who is paid when the ad closes. RequestInterstitialReward gives true
        // to the interstitial callback, Crossing pays one "RewardCross" through the rewarded-ad
        // callback and event, and any other status pays nothing.
        if (_requestingRewardAdStatus == Status::RequestInterstitialReward) {
            InvokeGuarded(kRewardLine, OnInterstitialRewardAction, true);
        } else if (_requestingRewardAdStatus == Status::RequestRewardAdStatusCrossing) {
            Wrapped(kRewardLine, [&] {
                if (OnAdsRewardAction) OnAdsRewardAction("RewardCross", 1, false);
                OnAdsRewardHandler.Raise("RewardCross", 1, false);
            });
        }
        _requestingRewardAdStatus = Status::RequestRewardAdStatusNone;
        SetAudioPaused(false);
    } else if (type == AdType::AdTypeRewardedAds) {
        // Closing a rewarded ad pays nothing here, because its reward comes through OnRewarded.
        SetAudioPaused(false);
        _requestingRewardAdStatus = Status::RequestRewardAdStatusNone;
    }
    // Each event has its own wrapper, so a listener that throws in the first does not keep the
    // second from being raised.
    Wrapped("PluginManager>>OnAdsWillRemoveHandler 处理有异常:", [&] { OnAdsWillRemoveHandler.Raise(type); });
    Wrapped("PluginManager>>OnAdsRemoveHandler 处理有异常:", [&] { OnAdsRemoveHandler.Raise(type); });
}

void PluginManager::OnRewarded(const std::string& message) {
    _requestingRewardAdStatus = Status::RequestRewardAdStatusNone;
    RewardClass reward = RewardClass::FromJson(message);
    kLog.Info("OnRewards:" + message);
    const std::string item = reward.item_name.value_or("");
    // Any positive isskipped counts as skipped; zero and negative values do not. The flag is
    // passed on with the reward, and receivers decide what a skipped ad is worth.
    const bool skipped = reward.isskipped > 0;
    Wrapped("PluginManager>>OnAdsRewardHandler 处理中有异常:", [&] {
        if (OnAdsRewardAction) OnAdsRewardAction(item, reward.amount, skipped);
        OnAdsRewardHandler.Raise(item, reward.amount, skipped);
    });
}

}  // namespace lumo
