// PluginManager and the native service facades as scripts see them. Script
// callbacks given to the facade report their errors, so each handler logs them
// with its own line; events are objects with Add(fn), Remove(fn) and Count().
#include <utility>

#include "engine/lua/AssetClasses.h"
#include "engine/lua/ClassDecl.h"
#include "services/PERMISSION.h"
#include "services/PluginManager.h"

namespace lumo {
namespace {

using engine::ClassDecl;
using engine::Declare;
using engine::LuaRef;

PluginManager* Instance() { return PluginManager::Instance(); }
bool IsInited() { return PluginManager::IsInited(); }

template <auto M>
auto CallbackGet(PluginManager* p) {
    return p->*M;
}
template <auto M>
void CallbackSet(PluginManager* p, LuaRef fn) {
    using F = typename engine::MemberType<decltype(M)>::Type;
    p->*M = ScriptFunctionOf<F>::Make(fn);
}
template <auto M>
ScriptEventBase* EventGet(PluginManager* p) {
    return &(p->*M);
}

InternalSDKManagerScript* InternalSdk(PluginManager* p) { return p->internalSDk(); }
AdsManagerScript* AdsPlugin(PluginManager* p) { return p->adsPlugin(); }
AnalyticsSDKScript* AnalyticsPlugin(PluginManager* p) { return p->analyticsPlugin(); }
NewsBlastScript* NewsBlast(PluginManager* p) { return p->newsBlast(); }
RateToolScript* RateTool(PluginManager* p) { return p->rateTool(); }
ShareControllerScript* SharePlugin(PluginManager* p) { return p->sharePlugin(); }
RuntimePermissionScript* Permissiom(PluginManager* p) { return p->permissiom(); }

void AddNetworkCheckCallBack(PluginManager* p, LuaRef fn) { p->AddNetworkCheckCallBack(ScriptFunction<std::string>(fn)); }
void AddUserDataCallBack(PluginManager* p, LuaRef fn) { p->AddUserDataCallBack(ScriptFunction<std::string>(fn)); }
bool ShowRewardAdOrCross(PluginManager* p, LuaRef fn) {
    return p->ShowRewardAdOrShowCrossIfRewardNotReady(ScriptFunction<std::string, int, bool>(fn));
}
bool ShowRewardAd(PluginManager* p, std::map<std::string, std::string> dic, LuaRef fn) {
    return p->ShowRewardAd(dic, ScriptFunction<std::string, int, bool>(fn));
}
void ShowInterstitialRewardAd(PluginManager* p, LuaRef fn) { p->ShowInterstitialRewardAd(ScriptFunction<bool>(fn)); }

void EventAdd(ScriptEventBase* e, LuaRef fn) { e->AddScript(fn); }
void EventRemove(ScriptEventBase* e, LuaRef fn) { e->RemoveScript(fn); }

// SendEvent(action, label), SendEvent(category, action, label, value) or SendEvent(eventName, {k = v}).
int AnalyticsSendEvent(lua_State* L) {
    return engine::binder::Guarded(L, [L] {
        auto* self = engine::binder::Self<AnalyticsSDKScript>(L);
        std::string first = engine::Get<std::string>(L, 2);
        if (lua_gettop(L) >= 5) {
            self->SendEvent(first, engine::Get<std::string>(L, 3), engine::Get<std::string>(L, 4),
                            engine::Get<int64_t>(L, 5));
        } else if (lua_istable(L, 3)) {
            self->SendEvent(first, engine::Get<std::map<std::string, std::string>>(L, 3));
        } else {
            self->SendEvent(first, lua_isnoneornil(L, 3) ? std::string() : engine::Get<std::string>(L, 3));
        }
        return 0;
    });
}

template <size_t I>
int64_t PermissionBit() {
    return int64_t{1} << I;
}
template <size_t... I>
void DeclarePermissionBits(ClassDecl<PERMISSION>& d, std::index_sequence<I...>) {
    (d.template StaticProperty<&PermissionBit<I>>(kPermissionNames[I]), ...);
}

void DeclareFacades() {
    Declare<InternalSDKManagerScript>("InternalSDKManagerScript", [](ClassDecl<InternalSDKManagerScript>& d) {
        using S = InternalSDKManagerScript;
        d.Method<&S::setVessomNameForInternal>("setVessomNameForInternal")
            .Method<&S::popAlertDialog>("popAlertDialog")
            .Method<&S::makeToast>("makeToast")
            .Method<&S::showNetworkAlert>("showNetworkAlert")
            .Method<&S::showLoadingView>("showLoadingView")
            .Method<&S::removeLoadingView>("removeLoadingView")
            .Method<&S::showMoreGames>("showMoreGames")
            .Method<&S::doNewsBlast>("doNewsBlast")
            .Method<&S::checkNetworkAvailable>("checkNetworkAvailable")
            .Method<&S::isTablet>("isTablet")
            .Method<&S::densityScale>("densityScale")
            .Method<&S::getSDCardPath>("getSDCardPath")
            .Method<&S::getFreeSpaceSize>("getFreeSpaceSize")
            .Method<&S::listAssetFiles>("listAssetFiles")
            .Method<&S::getCountryCode>("getCountryCode")
            .Method<&S::isInCN>("isInCN")
            .Method<&S::isTestMode>("isTestMode")
            .Method<&S::hasNotch>("hasNotch")
            .Method<&S::getAppName>("getAppName")
            .Method<&S::getAppIconPath>("getAppIconPath")
            .Method<&S::getAppStoreCode>("getAppStoreCode")
            .Method<&S::getAppStoreName>("getAppStoreName")
            .Method<&S::getPrivacyUrl>("getPrivacyUrl")
            .Method<&S::getTermOfUseUrl>("getTermOfUseUrl")
            .Method<&S::getContactUsUrl>("getContactUsUrl")
            .Method<&S::getMainAppUrls>("getMainAppUrls")
            .Method<&S::getCommonValue>("getCommonValue")
            .Method<&S::getCommonValueByIndex>("getCommonValueByIndex")
            .Method<&S::refreshDCIM>("refreshDCIM")
            .Method<&S::saveToAlbum>("saveToAlbum")
            .Method<&S::pickImageFromAlbum>("pickImageFromAlbum")
            .Method<&S::sendEmail>("sendEmail")
            .Method<&S::sendEmailAndFilePic>("sendEmailAndFilePic")
            .Method<&S::getUserData>("getUserData")
            .Method<&S::setUserData>("setUserData")
            .Method<&S::dataSyncForAndroid>("dataSyncForAndroid")
            .Method<&S::dataSyncByUserid>("dataSyncByUserid")
            .Method<&S::isAccountAvailable>("isAccountAvailable")
            .Method<&S::getUserID>("getUserID")
            .Method<&S::goAccountSetting>("goAccountSetting")
            .Method<&S::goNetworkSetting>("goNetworkSetting")
            .Method<&S::isSysNotificationEnabled>("isSysNotificationEnabled")
            .Method<&S::isUserNotificationEnabled>("isUserNotificationEnabled")
            .Method<&S::switchNotificationStatus>("switchNotificationStatus")
            .Method<&S::goToNotificationSettings>("goToNotificationSettings")
            .Method<&S::registerNotification>("registerNotification")
            .Method<&S::rateUs>("rateUs")
            .Method<&S::startAutoRateUs>("startAutoRateUs")
            .Method<&S::checkVersion>("checkVersion")
            .Method<&S::goToAppStore>("goToAppStore")
            .Method<&S::openUrlInApp>("openUrlInApp")
            .Method<&S::messageTriggerEvent>("messageTriggerEvent")
            .Method<&S::endSession>("endSession")
            .Method<&S::RecordCustomException>("RecordCustomException")
            .Method<&S::startToCheckMicrophone>("startToCheckMicrophone")
            .Method<&S::stopCheckingMicrophone>("stopCheckingMicrophone")
            .Method<&S::setLanguage>("setLanguage")
            .Method<&S::startToCheckNetwork>("startToCheckNetwork")
            .Method<&S::SignInWithApple>("SignInWithApple")
            .Method<&S::SignInWithFacebook>("SignInWithFacebook")
            .Method<&S::SignInWithWeChat>("SignInWithWeChat")
            .Method<&S::IsSignedIn>("IsSignedIn")
            .Method<&S::IsFinishedSignIn>("IsFinishedSignIn")
            .Method<&S::OpenStore>("OpenStore")
            .Method<&S::HasInstalledApp>("HasInstalledApp")
            .Method<&S::OpenApp>("OpenApp");
    });
    Declare<AdsManagerScript>("AdsManagerScript", [](ClassDecl<AdsManagerScript>& d) {
        using S = AdsManagerScript;
        d.Method<&S::SetVessomName>("SetVessomName")
            .Method<&S::ShowAd>("ShowAd")
            .Method<&S::ShowAdWithInfo>("ShowAdWithInfo")
            .Method<&S::RemoveAd>("RemoveAd")
            .Method<&S::SetPosition>("SetPosition")
            .Method<&S::GetBannerSize>("GetBannerSize")
            .Method<&S::StartAdsRequests>("StartAdsRequests")
            .Method<&S::StopAdsRequests>("StopAdsRequests")
            .Method<&S::NotifyToPreloadAds>("NotifyToPreloadAds")
            .Method<&S::IsBannerShowing>("IsBannerShowing")
            .Method<&S::CanShowAdOnResume>("CanShowAdOnResume")
            .Method<&S::ZorbIsReady>("ZorbIsReady");
    });
    Declare<AnalyticsSDKScript>("AnalyticsSDKScript", [](ClassDecl<AnalyticsSDKScript>& d) {
        using S = AnalyticsSDKScript;
        d.Method<&S::StartSession>("StartSession")
            .Method<&S::StartAllSessions>("StartAllSessions")
            .Method<&S::EndSession>("EndSession")
            .Raw("SendEvent", &AnalyticsSendEvent, false)
            .Method<&S::SendScreenEvent>("SendScreenEvent")
            .Method<&S::SendSubAppName>("SendSubAppName")
            .Method<&S::SetDebugMode>("SetDebugMode")
            .Method<&S::GetDebugMode>("GetDebugMode")
            .Method<&S::SetUserProperty>("SetUserProperty");
    });
    Declare<NewsBlastScript>("NewsBlastScript", [](ClassDecl<NewsBlastScript>& d) {
        d.Method<&NewsBlastScript::SetVessomNameForNB>("SetVessomNameForNB")
            .Method<&NewsBlastScript::StartNews>("StartNews")
            .Method<&NewsBlastScript::CancelShowNewsBlast>("CancelShowNewsBlast");
    });
    Declare<RateToolScript>("RateToolScript", [](ClassDecl<RateToolScript>& d) {
        d.Method<&RateToolScript::SetVessomNameForRT>("SetVessomNameForRT")
            .Method<&RateToolScript::RateForID>("RateForID")
            .Method<&RateToolScript::HasRated>("HasRated")
            .Method<&RateToolScript::OpenUrl>("OpenUrl");
    });
    Declare<ShareControllerScript>("ShareControllerScript", [](ClassDecl<ShareControllerScript>& d) {
        using S = ShareControllerScript;
        d.Method<&S::SetVessomNameForShare>("SetVessomNameForShare")
            .Method<&S::ShareToAll>("ShareToAll")
            .Method<&S::ShareToFacebook>("ShareToFacebook")
            .Method<&S::ShareToTwitter>("ShareToTwitter")
            .Method<&S::ShareToEmail>("ShareToEmail")
            .Method<&S::SaveImage>("SaveImage");
    });
    Declare<RuntimePermissionScript>("RuntimePermissionScript", [](ClassDecl<RuntimePermissionScript>& d) {
        d.Static<&RuntimePermissionScript::getInstance>("getInstance")
            .Method<&RuntimePermissionScript::setVessomName>("setVessomName")
            .Method<&RuntimePermissionScript::requestRuntimePermissions>("requestRuntimePermissions");
    });
    Declare<PERMISSION>("PERMISSION", [](ClassDecl<PERMISSION>& d) {
        DeclarePermissionBits(d, std::make_index_sequence<std::size(kPermissionNames)>());
    });
}

}  // namespace

void DeclareServicesApi() {
    engine::DeclareAssetClasses();
    Declare<ScriptEventBase>("ScriptEvent", [](ClassDecl<ScriptEventBase>& d) {
        d.Method<&EventAdd>("Add").Method<&EventRemove>("Remove").Method<&ScriptEventBase::Count>("Count");
    });
    DeclareFacades();
    using P = PluginManager;
    Declare<PluginManager>("PluginManager", [](ClassDecl<PluginManager>& d) {
        d.Base<engine::Component>()
            .StaticProperty<&Instance>("Instance")
            .Static<&IsInited>("IsInited")
            .Field<&P::supportLocalization>("supportLocalization")
            .Field<&P::english>("english")
            .Field<&P::chinese>("chinese")
            .Field<&P::autoShowBanner>("autoShowBanner")
            .Field<&P::showBannerSceneIdx>("showBannerSceneIdx")
            .Property<&P::netAvailable>("netAvailable")
            .Property<&P::isWifi>("isWifi")
            .Property<&InternalSdk>("internalSDk")
            .Property<&AdsPlugin>("adsPlugin")
            .Property<&AnalyticsPlugin>("analyticsPlugin")
            .Property<&NewsBlast>("newsBlast")
            .Property<&RateTool>("rateTool")
            .Property<&SharePlugin>("sharePlugin")
            .Property<&Permissiom>("permissiom")
            .Property<&P::newsblastIsShow>("newsblastIsShow")
            .Property<&P::isShowRate>("isShowRate")
            .Property<&CallbackGet<&P::OnBlowFailed>, &CallbackSet<&P::OnBlowFailed>>("OnBlowFailed")
            .Property<&CallbackGet<&P::OnBlowing>, &CallbackSet<&P::OnBlowing>>("OnBlowing")
            .Property<&CallbackGet<&P::OnBlowSuccessfully>, &CallbackSet<&P::OnBlowSuccessfully>>("OnBlowSuccessfully")
            .Property<&CallbackGet<&P::OnRestoreUserSuccess>, &CallbackSet<&P::OnRestoreUserSuccess>>("OnRestoreUserSuccess")
            .Property<&CallbackGet<&P::OnRestoreUserFail>, &CallbackSet<&P::OnRestoreUserFail>>("OnRestoreUserFail")
            .Property<&CallbackGet<&P::OnAdsRewardAction>, &CallbackSet<&P::OnAdsRewardAction>>("OnAdsRewardAction")
            .Property<&CallbackGet<&P::OnInterstitialRewardAction>, &CallbackSet<&P::OnInterstitialRewardAction>>(
                "OnInterstitialRewardAction")
            .Property<&CallbackGet<&P::OnPickImageFromAlbum>, &CallbackSet<&P::OnPickImageFromAlbum>>("OnPickImageFromAlbum")
            .Property<&CallbackGet<&P::OnPickTextureFromAlbum>, &CallbackSet<&P::OnPickTextureFromAlbum>>(
                "OnPickTextureFromAlbum")
            .Property<&CallbackGet<&P::OnPermissionAction>, &CallbackSet<&P::OnPermissionAction>>("OnPermissionAction")
            .Property<&CallbackGet<&P::OnUpgradeAction>, &CallbackSet<&P::OnUpgradeAction>>("OnUpgradeAction")
            .Property<&EventGet<&P::OnAdsShowHandler>>("OnAdsShowHandler")
            .Property<&EventGet<&P::OnAdsShowWithAdIdHandler>>("OnAdsShowWithAdIdHandler")
            .Property<&EventGet<&P::OnAdsRemoveHandler>>("OnAdsRemoveHandler")
            .Property<&EventGet<&P::OnAdsWillRemoveHandler>>("OnAdsWillRemoveHandler")
            .Property<&EventGet<&P::OnAdsRewardHandler>>("OnAdsRewardHandler")
            .Property<&EventGet<&P::OnAdsShowTimeoutHandler>>("OnAdsShowTimeoutHandler")
            .Property<&EventGet<&P::OnImageSaveSuccessed>>("OnImageSaveSuccessed")
            .Property<&EventGet<&P::OnImageSaveFailed>>("OnImageSaveFailed")
            .Property<&EventGet<&P::OnShareDidSuccessed>>("OnShareDidSuccessed")
            .Property<&EventGet<&P::OnShareDidFailed>>("OnShareDidFailed")
            .Method<&AddNetworkCheckCallBack>("AddNetworkCheckCallBack")
            .Method<&AddUserDataCallBack>("AddUserDataCallBack")
            .Method<&P::SetLanguage>("SetLanguage")
            .Method<&P::GetLocalization>("GetLocalization")
            .Method<&P::StartToCheckMicrophone>("StartToCheckMicrophone")
            .Method<&P::StopCheckingMicrophone>("StopCheckingMicrophone")
            .Method<&P::RateUs>("RateUs")
            .Method<&P::HasRated>("HasRated")
            .Method<&P::RequestPermission>("RequestPermission")
            .Method<&P::QuitGame>("QuitGame")
            .Method<&P::CanShowAdOnResume>("CanShowAdOnResume")
            .Method<&ShowRewardAdOrCross>("ShowRewardAdOrShowCrossIfRewardNotReady")
            .Method<&ShowRewardAd>("ShowRewardAd")
            .Method<&ShowInterstitialRewardAd>("ShowInterstitialRewardAd")
            .Method<&P::CheckAdIsShowed>("CheckAdIsShowed")
            .Method<&P::CheckScreenAdIsShowed>("CheckScreenAdIsShowed")
            .Method<&P::RemoveAllAds>("RemoveAllAds")
            .Enum("RequestRewardAdStatus", {{"RequestRewardAdStatusNone", 0},
                                            {"RequestRewardAdStatusRewarding", 1},
                                            {"RequestRewardAdStatusCrossing", 2},
                                            {"RequestRewardAdStatusFailed", 3},
                                            {"RequestInterstitialReward", 4}});
    });
}

}  // namespace lumo
