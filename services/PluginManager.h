// PluginManager: the one object through which shell code and scripts reach the
// phone's native services. A singleton service on "[PluginManager]": it hands
// out the script facades (each made on first use, registering the receiver name
// with its native manager where needed), offers a few composite operations
// (network check, localized alerts, microphone, permissions, the reward flows),
// and receives the native callbacks by method name, turning each into a call of
// a callback field or an event. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/bundles/TextAsset.h"
#include "engine/bundles/Texture2D.h"
#include "engine/core/SingletonService.h"
#include "engine/time/Task.h"
#include "services/AdType.h"
#include "services/AdsManagerScript.h"
#include "services/AnalyticsSDKScript.h"
#include "services/InternalSDKManagerScript.h"
#include "services/MoreGameManagerScript.h"
#include "services/NewsBlastScript.h"
#include "services/RateToolScript.h"
#include "services/RuntimePermissionScript.h"
#include "services/ScriptEvent.h"
#include "services/ShareControllerScript.h"

namespace lumo {

class PluginManager : public engine::SingletonService<PluginManager> {
public:
    static constexpr const char* kServiceName = "PluginManager";
    static constexpr const char* AdUnlockNoNetwork = "Ad_Unlock_NoNetwork";
    static constexpr const char* AdLoadProblem = "Ads_loading_problem";

    enum class RequestRewardAdStatus : int32_t {
        RequestRewardAdStatusNone = 0,
        RequestRewardAdStatusRewarding = 1,
        RequestRewardAdStatusCrossing = 2,
        RequestRewardAdStatusFailed = 3,
        RequestInterstitialReward = 4,
    };
    static const char* StatusName(RequestRewardAdStatus status);

    PluginManager();
    ~PluginManager() override;

    // ---- set in the scene
    bool supportLocalization = false;  // follow the device language (else English)
    engine::Handle<engine::TextAsset> english;  // empty: the resource "pluginmanager_en"
    engine::Handle<engine::TextAsset> chinese;  // empty: the resource "pluginmanager_zh"
    std::map<std::string, std::string> _localization;
    std::string _currentLang;
    bool autoShowBanner = true;  // start the banner auto-show task at creation
    int showBannerSceneIdx = 1;  // first scene index for the banner and resume interstitials

    // ---- callback fields (one function each) and events (subscriber lists)
    std::function<void(std::string)> OnBlowFailed;
    std::function<void(int)> OnBlowing;
    std::function<void()> OnBlowSuccessfully;
    std::function<void(std::string)> _OnNetworkSuccess;  // one-shot
    std::function<void(std::string)> _OnUserSuccess;     // one-shot
    std::function<void(std::string)> OnRestoreUserSuccess;
    std::function<void(std::string)> OnRestoreUserFail;
    ScriptEvent<AdType> OnAdsShowHandler;
    ScriptEvent<AdType, std::string> OnAdsShowWithAdIdHandler;
    ScriptEvent<AdType> OnAdsRemoveHandler;
    ScriptEvent<AdType> OnAdsWillRemoveHandler;
    ScriptEvent<std::string, int, bool> OnAdsRewardHandler;
    std::function<void(std::string, int, bool)> OnAdsRewardAction;
    std::function<void(bool)> OnInterstitialRewardAction;
    ScriptEvent<AdType> OnAdsShowTimeoutHandler;
    ScriptEvent<> OnImageSaveSuccessed;
    ScriptEvent<> OnImageSaveFailed;
    ScriptEvent<> OnShareDidSuccessed;
    ScriptEvent<> OnShareDidFailed;
    std::function<void(std::string)> OnPickImageFromAlbum;
    // The picked picture (kept by the engine's asset store), or null.
    std::function<void(engine::Texture2D*)> OnPickTextureFromAlbum;
    std::function<void(bool, std::string)> OnPermissionAction;
    std::function<void(bool)> OnUpgradeAction;

    // The engine's global audio pause: true while a full-screen ad covers the
    // game. The audio layer installs it; unset, nothing is paused.
    static inline std::function<void(bool)> audioPause;

    // ---- properties
    // Any internet reachability the engine reports (carrier data or local network).
    bool netAvailable() const;
    // Reachability over a local area network.
    bool isWifi() const;
    // The facades, made on first use. Registering ones send "[PluginManager]" to
    // their native manager when made (on a phone).
    InternalSDKManagerScript* internalSDk();
    AdsManagerScript* adsPlugin();
    AnalyticsSDKScript* analyticsPlugin();
    MoreGameManagerScript* moreGame();
    NewsBlastScript* newsBlast();
    RateToolScript* rateTool();
    ShareControllerScript* sharePlugin();
    RuntimePermissionScript* permissiom();
    bool newsblastIsShow() const { return m_newsblastIsShow; }
    bool isShowRate() const { return m_isShowRate; }

    // ---- operations
    // Keeps `onNetworkIsReady` as the one-shot network callback (replacing an
    // earlier one) and tells the native SDK the app is ready; the native answer
    // OnNetworkIsReady calls it once. A failing native call is logged, not retried.
    void AddNetworkCheckCallBack(std::function<void(std::string)> onNetworkIsReady);
    // Keeps the one-shot user-data callback (replacing an earlier one).
    void AddUserDataCallBack(std::function<void(std::string)> onUserIsReady);
    // Loads the table of `lang` ("Chinese...", else English) unless it is loaded.
    void SetLanguage(const std::string& lang);
    // The localized text of `key`, "" when absent; loads a table on first use.
    std::string GetLocalization(const std::string& key);
    void StartToCheckMicrophone();
    void StopCheckingMicrophone();
    void RateUs();
    bool HasRated();
    // Asks for external storage writing (request code 100).
    void RequestPermission();
    // Asks the native activity to quit; no platform test (off a phone it throws NativeError).
    void QuitGame();
    bool CanShowAdOnResume() const { return true; }

    // ---- ads
    // Reward request with a plain rewarded ad; false when blocked, offline or refused.
    bool ShowRewardAdOrShowCrossIfRewardNotReady(std::function<void(std::string, int, bool)> callBack);
    // The same with an info map for the native ads manager.
    bool ShowRewardAd(const std::map<std::string, std::string>& dic, std::function<void(std::string, int, bool)> callBack);
    // An interstitial as the price of a reward; `callBack` hears true when it closed,
    // false when none could be shown.
    void ShowInterstitialRewardAd(std::function<void(bool)> callBack);
    bool CheckAdIsShowed(AdType type) const;
    // Whether any ad but the banner is on screen.
    bool CheckScreenAdIsShowed() const;
    // Removes banner, cross-promotion, interstitial, native and rewarded ads, in that order.
    void RemoveAllAds();

    RequestRewardAdStatus requestingRewardAdStatus() const { return _requestingRewardAdStatus; }
    bool isCanRequestingReward() const { return _isCanRequestingReward; }
    // Whether the interstitial-reward retry task runs.
    bool RetryingInterstitial() const { return m_TestShowInterstitial.IsRunning(); }

    // ---- native callbacks (also reachable by name on the scene object)
    void OnNetworkIsReady(const std::string& message);
    void OnUserDataIsReady(const std::string& message);
    void OnRestoreUserDataSuccessfully(const std::string& message);
    void OnRestoreUserDataFailed(const std::string& message);
    void MicrophoneStatusInfo(const std::string& message);
    void OnShareSuccessed(const std::string& message);
    void OnShareFailed(const std::string& message);
    void OnSaveImageSuccessed(const std::string& message);
    void OnSaveImageFailed(const std::string& message);
    void OnPickImageFinished(const std::string& message);
    void onPermissionGranted(const std::string& requestCode);
    void onPermissionDenied(const std::string& requestCode);
    void OnNeedUpgradeVersion(const std::string& message);
    void OnAdsLoaded(const std::string& message);
    void OnAdsFailed(const std::string& message);
    void OnAdsWillCollapse(const std::string& message);
    void OnAdsCollapsed(const std::string& message);
    void OnAdsExpanded(const std::string& message);
    void OnAdsClicked(const std::string& message);
    void OnRewarded(const std::string& message);

    // Makes the pre-launch rule ask the native side for its test-build answer
    // (InternalSDKManagerScript.isTestMode through the facade).
    static void InstallTestBuildAnswer();

protected:
    void OnServiceCreated() override;

private:
    void RegisterCallbacks();
    void LoadTable(const engine::Handle<engine::TextAsset>& asset, const char* resource);
    bool RequestReward(const std::function<bool()>& show, std::function<void(std::string, int, bool)> callBack);
    void BlockRewardRequests();
    void SetAudioPaused(bool paused);
    void Alert(const char* key);
    engine::Task BannerAutoShow();
    engine::Task RequestRewardBlock();
    engine::Task TestShowInterstitialRewardAd();

    std::unique_ptr<MoreGameManagerScript> m_moreGamePage;
    bool m_newsblastIsShow = false;
    std::unique_ptr<NewsBlastScript> m_newsBlast;
    bool m_isShowRate = false;
    std::unique_ptr<RateToolScript> m_rateTool;
    std::unique_ptr<InternalSDKManagerScript> m_internalSDk;
    std::unique_ptr<AdsManagerScript> m_adsPlugin;
    std::unique_ptr<ShareControllerScript> m_sharePlugin;
    std::unique_ptr<AnalyticsSDKScript> m_analyticsPlugin;
    std::unique_ptr<RuntimePermissionScript> m_permissiom;

    std::map<AdType, bool> m_adsShowedKV;
    engine::TaskHandle m_TestShowInterstitial;
    RequestRewardAdStatus _requestingRewardAdStatus = RequestRewardAdStatus::RequestRewardAdStatusNone;
    bool _isCanRequestingReward = true;
};

// Declares PluginManager and the facades of the native services for scripts.
void DeclareServicesApi();

}  // namespace lumo
