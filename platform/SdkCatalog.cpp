/*
 * Holds fixed tables of classes, methods and receiver roles and answers lookups in them by linear
 * search. The constructor fills both tables once, behind Get(), and nothing changes them
 * afterwards, so the pointers the lookups hand out stay good until the static is destroyed at
 * exit. FindMethod goes through Overloads, which goes through FindClass, so an unknown class, name
 * or signature ends as null or an empty list, not as an exception. Class names are dotted while
 * signatures use slashed JNI descriptors, and comparisons are exact, so the two forms must not be
 * mixed.
 */
#include "platform/SdkCatalog.h"

namespace lumo::platform {
namespace {

// Short descriptors keep the tables readable: S is a String, M the HashMap.
std::string Sig(std::string_view shortForm) {
    // Each character is replaced on its own: "(SM)V" becomes
    // "(Ljava/lang/String;Ljava/util/HashMap;)V", while letters such as I, J, Z and the brackets
    // pass through. A full descriptor must not be passed in, because the S inside
    // "Ljava/lang/String;" would itself be expanded.
    std::string out;
    for (char c : shortForm) {
        if (c == 'S')
            out += "Ljava/lang/String;";
        else if (c == 'M')
            out += "Ljava/util/HashMap;";
        else if (c == 'O')
            out += "Ljava/lang/Object;";
        else
            out += c;
    }
    return out;
}

// The answer is kept as JSON and converted to the result type only when SdkStandIn::Respond needs
// it. One that does not convert raises no error there; the call then answers the type's zero.
MethodSpec M(const char* name, const char* shortSig, nlohmann::json answer = nullptr) {
    return MethodSpec{name, Sig(shortSig), std::move(answer)};
}

}  // namespace

SdkCatalog::SdkCatalog() {
    // The two flags after each name are hasInstance and constructible. The activity has neither,
    // as it is obtained through CurrentActivity, and the map is only made with NewObject. Listing
    // a name twice, as with sendEvent, declares two overloads told apart by signature. Names are
    // matched letter for letter, so changing a spelling here makes calls with the present one
    // fail.
    m_classes = {
        {"com.common.android.InternalInterfaceManager",
         true,
         false,
         {M("doNewsBlast", "()V"),
          M("setVessomName", "(S)V"),
          M("rateUs", "()V"),
          M("rateUsInApp", "()V"),
          M("isRate", "()Z"),
          M("openUrl", "(S)V"),
          M("refreshDCIM", "(S)V"),
          M("getSdCardPath", "()S"),
          M("popAlertDialog", "(S)V"),
          M("sendMailByIntent", "(SS)V"),
          M("sendEmailAndFilePic", "(SSS)V"),
          M("showMoreGame", "()V"),
          M("makeToast", "(S)V"),
          M("checkNetworkAvailable", "()Z"),
          M("isTablet", "()Z"),
          M("densityScale", "()F"),
          M("endSession", "()V"),
          M("listAssetFiles", "(S)I"),
          M("showNetworkAlertDlg", "()V"),
          M("showLoadingView", "()V"),
          M("closeLoadingView", "()V"),
          M("userDataSync", "()V"),
          M("getUserData", "()S"),
          M("updateUserData", "(S)V"),
          M("getUserId", "()S"),
          M("isAccountLoggedin", "()Z"),
          M("dataManualRestore", "(S)V"),
          M("goAddAccountSetting", "()V"),
          M("goNetworkSetting", "()V"),
          M("openUrlInAPP", "(S)V"),
          M("getFreeSpace", "()I"),
          M("isDebug", "()Z", true),
          M("enableNotification", "()V"),
          M("disableNotificaton", "()V"),
          M("getUserNotificationStatus", "()Z"),
          M("goNotificationSetting", "()V"),
          M("isSystemNotificationAvailable", "()Z"),
          M("checkAppVersion", "()V"),
          M("go2MarketDetail", "()V"),
          M("recordZorbException", "(SSS)V"),
          M("selectImageFromAlbum", "()V"),
          M("getMainAppDynamicUrls", "()S"),
          M("isCN", "()Z"),
          M("inAppMsgTriggerEvent", "(S)V"),
          M("getCommonKeyValue", "()S"),
          M("getCommonKeyValueByIndex", "(I)S"),
          M("getCountryCode", "()S"),
          M("startToCheckMicrophone", "()V"),
          M("stopCheckingMicrophone", "()V"),
          M("getAppIconPath", "()S"),
          M("getAppName", "()S"),
          M("getAppStoreCode", "()I"),
          M("getAppStoreName", "()S", "AppStore"),
          M("getPrivacyUrl", "()S"),
          M("getTermOfUseUrl", "()S"),
          M("getContactUsUrl", "()S")}},
        {"com.common.android.ads.AdsManager",
         true,
         false,
         {M("showAd", "(I)Z"),
          M("showAdWithInfo", "(IM)Z"),
          M("removeAd", "(I)V"),
          M("setBannerPosition", "(II)V"),
          M("setVessName", "(S)V"),
          M("getAdBannerWidth", "(I)I"),
          M("getAdBannerHeight", "(I)I"),
          M("interruptAds", "()V"),
          M("recoveryAds", "()V"),
          M("notifyToPreloadAds", "()V"),
          M("isBannerShowing", "()Z")}},
        {"com.common.android.analyticscenter.AnalyticsManager",
         true,
         false,
         {M("startSession", "(I)V"),
          M("startAllSessions", "()V"),
          M("endSession", "()V"),
          M("sendEvent", "(SS)V"),
          M("sendEvent", "(SSSJ)V"),
          M("sendScreenEvent", "(S)V"),
          M("setDebugMode", "(Z)V"),
          M("getDebugMode", "()Z", true),
          M("sendEventByMap", "(SM)V"),
          M("setSubAppName", "(S)V"),
          M("setUserProperties", "(SS)V")}},
        {"com.common.android.moregame.MoreGames",
         true,
         false,
         {M("setVessName", "(S)V"),
          M("getButtonImagePath", "()S"),
          M("getDefaultAppIconPath", "()S"),
          M("getFirstAppIconPath", "()S"),
          M("getSmallButtonImagePath", "()S"),
          M("show", "(I)V"),
          M("getIconsPathForZrob3D", "()S"),
          M("init", "()V"),
          M("clickedMoreGameButton", "(I)V"),
          M("moreGameIconChanged", "(I)V")}},
        {"com.common.android.permission.PermissionHelper",
         true,
         false,
         {M("setVessomName", "(S)V"), M("requestRuntimePermissionsForZorb3D", "(IJ)V")}},
        {"com.common.android.utils.ZeltSDK", true, false, {M("zorbIsReady", "()V")}},
        {kActivityClass, false, false, {M("quitGame", "()V"), M("setCanShowAd", "(Z)V")}},
        {kHashMapClass, false, true, {M("put", "(OO)O")}},
    };

    // A role gets its object name in one of two ways: from the argument of its registration call,
    // or from fixedName when the registrar fields are empty. Registration method names repeat
    // across classes, so only class and method together identify a role. SdkStandIn::Send refuses
    // a callback that is missing from the role's list.
    m_roles = {
        {"internal",
         "com.common.android.InternalInterfaceManager",
         "setVessomName",
         "",
         {"OnNetworkIsReady", "OnUserDataIsReady", "OnRestoreUserDataSuccessfully", "OnRestoreUserDataFailed",
          "MicrophoneStatusInfo", "OnShareSuccessed", "OnShareFailed", "OnSaveImageSuccessed", "OnSaveImageFailed",
          "OnPickImageFinished", "OnNeedUpgradeVersion", "NBViewDidShow", "NBViewDidNotShow", "NBViewDidClickCancel",
          "viewDidClickOK", "willShowStoreProductViewController", "dismissedStoreProductViewController",
          "OnWillOpenWebview", "OnWillCloseWebview"}},
        {"ads",
         "com.common.android.ads.AdsManager",
         "setVessName",
         "",
         {"OnAdsLoaded", "OnAdsFailed", "OnAdsWillCollapse", "OnAdsCollapsed", "OnAdsExpanded", "OnAdsClicked",
          "OnRewarded"}},
        {"permission",
         "com.common.android.permission.PermissionHelper",
         "setVessomName",
         "",
         {"onPermissionGranted", "onPermissionDenied"}},
        {"moregames",
         "com.common.android.moregame.MoreGames",
         "setVessName",
         "",
         {"OnMoreGameDownloadImagesFinished", "OnMoreGameDidAppear", "OnMoreGameDidDisappear"}},
        {"global", "", "", "[GlobalManager]", {"OnApplicationWillEnterForeground"}},
    };
}

// The local static is built on first use, and the language makes that initialization happen once
// even when threads race for it.
const SdkCatalog& SdkCatalog::Get() {
    static const SdkCatalog catalog;
    return catalog;
}

// The result points into m_classes, so callers must not free it.
const ClassSpec* SdkCatalog::FindClass(std::string_view name) const {
    for (auto& c : m_classes)
        if (c.name == name) return &c;
    return nullptr;
}

// The signature must be in the expanded form that Sig produces. For sendEvent,
// "(Ljava/lang/String;Ljava/lang/String;)V" finds the two-parameter overload, while the short
// "(SS)V" finds nothing.
const MethodSpec* SdkCatalog::FindMethod(std::string_view className, std::string_view method,
                                         std::string_view signature) const {
    for (const MethodSpec* m : Overloads(className, method))
        if (m->signature == signature) return m;
    return nullptr;
}

// The loop variable has to stay a reference: the addresses collected must be those of the table's
// own entries, not of a copy that ends with each pass. An empty list does not tell an unknown
// class from an unknown method.
std::vector<const MethodSpec*> SdkCatalog::Overloads(std::string_view className, std::string_view method) const {
    std::vector<const MethodSpec*> out;
    if (const ClassSpec* c = FindClass(className))
        for (auto& m : c->methods)
            if (m.name == method) out.push_back(&m);
    return out;
}

// Null is an ordinary outcome here: SdkStandIn::Send takes it to mean that its target is an object
// name and not a role.
const ReceiverRole* SdkCatalog::FindRole(std::string_view role) const {
    for (auto& r : m_roles)
        if (r.role == role) return &r;
    return nullptr;
}

// Roles with a fixed name have an empty registrarClass and are skipped, so a call with empty class
// and method names cannot match "global".
const ReceiverRole* SdkCatalog::RoleRegisteredBy(std::string_view className, std::string_view method) const {
    for (auto& r : m_roles)
        if (!r.registrarClass.empty() && r.registrarClass == className && r.registrarMethod == method) return &r;
    return nullptr;
}

}  // namespace lumo::platform
