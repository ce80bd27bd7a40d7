// Every outbound native call: the script operation, the native class, method
// name and signature, the typed arguments on the wire, and the result handed back
// unchanged (for strings, a null one too).
#include <functional>
#include <optional>

#include "platform/CallRecord.h"
#include "services/AnalyticsType.h"
#include "services/PERMISSION.h"
#include "tests/services/PhoneFixture.h"

namespace lumo::test {
namespace {

using engine::NativeValue;
using J = nlohmann::ordered_json;

// Checks the calls that script operations make to native code, mostly from one table: a row names
// the operation, the native class, method, signature and arguments, and a function that runs it.
// The parameterized test makes the facades, clears their registration calls, sets the native
// answer, runs the operation, and compares both the recorded call and the result as JSON.
// Operations that don't fit one call with one answer have their own tests at the end, as do native
// failures and the lookup of manager instances.
J Str(const std::string& s) { return J{{"type", "String"}, {"value", s}}; }
// The type name is part of the value, so an int 5 and a long 5 do not compare equal. That catches
// an argument sent at the wrong width.
J Int(int32_t v) { return J{{"type", "int"}, {"value", v}}; }
J Long(int64_t v) { return J{{"type", "long"}, {"value", v}}; }
J Bool(bool v) { return J{{"type", "boolean"}, {"value", v}}; }
// This JSON type keeps its members in order and compares them in order, so a row must list the
// entries as the call record does, such as game before level. An empty map has to be passed as
// J::object(), or the value would not be an object.
J Map(J entries) { return J{{"type", "java.util.HashMap"}, {"value", std::move(entries)}}; }

// What an operation handed back, as JSON (null for a null string or no result).
J Out(const std::optional<std::string>& s) { return s ? J(*s) : J(nullptr); }
// Keeps a boolean a JSON boolean, so it cannot be mistaken for the number 1 or 0 in the
// comparison.
J Out(bool b) { return J(b); }
J Out(int32_t i) { return J(i); }
// The float is widened when it is stored as JSON. The 2.5 used in the table is exact in binary, so
// it compares equal without a tolerance.
J Out(float f) { return J(f); }
// For operations that return nothing. It equals the default of Row::expected, so such rows need to
// give neither an answer nor an expected value.
J None() { return J(nullptr); }

// One line of the table. The operation is a function of the manager because rows are built before
// any fixture, and so any manager, exists.
struct Row {
    std::string op;  // the script operation
    std::string cls;
    std::string method;
    std::string signature;
    std::vector<J> args;
    std::function<J(PluginManager&)> call;
    // Stays empty when the native method is void, even if the script operation returns something:
    // setUserData calls a void method and reports true by itself, so its row fills in expected
    // instead.
    std::optional<NativeValue> answer = std::nullopt;  // the native answer, when the operation returns one
    // Null here means that the answer's own value is wanted, so a row with an answer cannot ask
    // for a null result this way. Null strings are covered by a second call in the test.
    J expected = nullptr;               // what the operation returns (the answer unless it says otherwise)
};

// The signature shared by the native getters that take no arguments and return a String.
constexpr const char* S0 = "()Ljava/lang/String;";

// The functions stored in the rows run long after this one has returned. Those that use the sdk
// helper therefore capture it by value; a reference to it would dangle by then.
std::vector<Row> Rows() {
    auto sdk = [](PluginManager& p) { return p.internalSDk(); };
    // Wraps a text as the native String answer. The null String is not made here but in the test
    // itself.
    auto str = [](const char* s) { return NativeValue::String(std::string(s)); };
    // Signature, arguments and answer of a row must agree: "(IJ)V" goes with an Int, then a Long,
    // and no answer, while "()Z" goes with no arguments and a Boolean. Native names are compared
    // as text and differ between managers, such as setVessomName on the internal one and
    // setVessName on the ads one, so keep them exactly as spelled. Several operations may lead to
    // the same native method, as the share operations do with sendEmailAndFilePic.
    std::vector<Row> rows = {
        // internal SDK
        {"doNewsBlast", kInternal, "doNewsBlast", "()V", {}, [=](PluginManager& p) { sdk(p)->doNewsBlast(); return None(); }},
        {"NewsBlastScript.StartNews", kInternal, "doNewsBlast", "()V", {}, [](PluginManager& p) { p.newsBlast()->StartNews(true); return None(); }},
        {"setVessomNameForInternal", kInternal, "setVessomName", "(Ljava/lang/String;)V", {Str("[R]")},
         [=](PluginManager& p) { sdk(p)->setVessomNameForInternal("[R]"); return None(); }},
        {"NewsBlastScript.SetVessomNameForNB", kInternal, "setVessomName", "(Ljava/lang/String;)V", {Str("[N]")},
         [](PluginManager& p) { p.newsBlast()->SetVessomNameForNB("[N]"); return None(); }},
        {"RateToolScript.SetVessomNameForRT", kInternal, "setVessomName", "(Ljava/lang/String;)V", {Str("[T]")},
         [](PluginManager& p) { p.rateTool()->SetVessomNameForRT("[T]"); return None(); }},
        {"ShareControllerScript.SetVessomNameForShare", kInternal, "setVessomName", "(Ljava/lang/String;)V", {Str("[S]")},
         [](PluginManager& p) { p.sharePlugin()->SetVessomNameForShare("[S]"); return None(); }},
        {"rateUs", kInternal, "rateUs", "()V", {}, [=](PluginManager& p) { sdk(p)->rateUs(); return None(); }},
        {"PluginManager.RateUs", kInternal, "rateUs", "()V", {}, [](PluginManager& p) { p.RateUs(); return None(); }},
        {"RateToolScript.RateForID", kInternal, "rateUs", "()V", {}, [](PluginManager& p) { p.rateTool()->RateForID("id", "text"); return None(); }},
        {"startAutoRateUs", kInternal, "rateUsInApp", "()V", {}, [=](PluginManager& p) { sdk(p)->startAutoRateUs(); return None(); }},
        {"RateToolScript.HasRated", kInternal, "isRate", "()Z", {}, [](PluginManager& p) { return Out(p.rateTool()->HasRated()); },
         NativeValue::Boolean(true)},
        {"PluginManager.HasRated", kInternal, "isRate", "()Z", {}, [](PluginManager& p) { return Out(p.HasRated()); }, NativeValue::Boolean(true)},
        {"RateToolScript.OpenUrl", kInternal, "openUrl", "(Ljava/lang/String;)V", {Str("u:1")},
         [](PluginManager& p) { p.rateTool()->OpenUrl("u:1"); return None(); }},
        {"refreshDCIM", kInternal, "refreshDCIM", "(Ljava/lang/String;)V", {Str("/a.png")},
         [=](PluginManager& p) { sdk(p)->refreshDCIM("/a.png"); return None(); }},
        {"getSDCardPath", kInternal, "getSdCardPath", S0, {}, [=](PluginManager& p) { return Out(sdk(p)->getSDCardPath()); }, str("/sd")},
        {"popAlertDialog", kInternal, "popAlertDialog", "(Ljava/lang/String;)V", {Str("hi")},
         [=](PluginManager& p) { sdk(p)->popAlertDialog("hi"); return None(); }},
        {"sendEmail", kInternal, "sendMailByIntent", "(Ljava/lang/String;Ljava/lang/String;)V", {Str("s"), Str("b")},
         [=](PluginManager& p) { sdk(p)->sendEmail("s", "b"); return None(); }},
        {"sendEmailAndFilePic", kInternal, "sendEmailAndFilePic", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V",
         {Str("s"), Str("m"), Str("f")}, [=](PluginManager& p) { sdk(p)->sendEmailAndFilePic("s", "m", "f"); return None(); }},
        {"ShareControllerScript.ShareToAll", kInternal, "sendEmailAndFilePic", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V",
         {Str(""), Str("m"), Str("p")}, [](PluginManager& p) { p.sharePlugin()->ShareToAll("m", "p"); return None(); }},
        {"ShareControllerScript.ShareToFacebook", kInternal, "sendEmailAndFilePic", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V",
         {Str(""), Str("m"), Str("p")}, [](PluginManager& p) { p.sharePlugin()->ShareToFacebook("m", "p"); return None(); }},
        {"ShareControllerScript.ShareToTwitter", kInternal, "sendEmailAndFilePic", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V",
         {Str(""), Str("m"), Str("p")}, [](PluginManager& p) { p.sharePlugin()->ShareToTwitter("m", "p"); return None(); }},
        {"ShareControllerScript.ShareToEmail", kInternal, "sendEmailAndFilePic", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V",
         {Str("s"), Str("m"), Str("p")}, [](PluginManager& p) { p.sharePlugin()->ShareToEmail("s", "m", "p"); return None(); }},
        {"showMoreGames", kInternal, "showMoreGame", "()V", {}, [=](PluginManager& p) { sdk(p)->showMoreGames(); return None(); }},
        {"makeToast", kInternal, "makeToast", "(Ljava/lang/String;)V", {Str("t")}, [=](PluginManager& p) { sdk(p)->makeToast("t"); return None(); }},
        {"checkNetworkAvailable", kInternal, "checkNetworkAvailable", "()Z", {},
         [=](PluginManager& p) { return Out(sdk(p)->checkNetworkAvailable()); }, NativeValue::Boolean(true)},
        {"isTablet", kInternal, "isTablet", "()Z", {}, [=](PluginManager& p) { return Out(sdk(p)->isTablet()); }, NativeValue::Boolean(true)},
        {"densityScale", kInternal, "densityScale", "()F", {}, [=](PluginManager& p) { return Out(sdk(p)->densityScale()); },
         NativeValue::Float(2.5f)},
        {"endSession", kInternal, "endSession", "()V", {}, [=](PluginManager& p) { sdk(p)->endSession(); return None(); }},
        {"listAssetFiles", kInternal, "listAssetFiles", "(Ljava/lang/String;)I", {Str("lua")},
         [=](PluginManager& p) { return Out(sdk(p)->listAssetFiles("lua")); }, NativeValue::Int(7)},
        {"showNetworkAlert", kInternal, "showNetworkAlertDlg", "()V", {}, [=](PluginManager& p) { sdk(p)->showNetworkAlert(); return None(); }},
        {"showLoadingView", kInternal, "showLoadingView", "()V", {}, [=](PluginManager& p) { sdk(p)->showLoadingView(); return None(); }},
        {"removeLoadingView", kInternal, "closeLoadingView", "()V", {}, [=](PluginManager& p) { sdk(p)->removeLoadingView(); return None(); }},
        {"dataSyncForAndroid", kInternal, "userDataSync", "()V", {}, [=](PluginManager& p) { sdk(p)->dataSyncForAndroid(); return None(); }},
        {"getUserData", kInternal, "getUserData", S0, {}, [=](PluginManager& p) { return Out(sdk(p)->getUserData()); }, str("{\"a\":1}")},
        {"setUserData", kInternal, "updateUserData", "(Ljava/lang/String;)V", {Str("{}")},
         [=](PluginManager& p) { return Out(sdk(p)->setUserData("{}")); }, std::nullopt, J(true)},
        {"getUserID", kInternal, "getUserId", S0, {}, [=](PluginManager& p) { return Out(sdk(p)->getUserID()); }, str("u7")},
        {"isAccountAvailable", kInternal, "isAccountLoggedin", "()Z", {}, [=](PluginManager& p) { return Out(sdk(p)->isAccountAvailable()); },
         NativeValue::Boolean(true)},
        {"dataSyncByUserid", kInternal, "dataManualRestore", "(Ljava/lang/String;)V", {Str("u7")},
         [=](PluginManager& p) { sdk(p)->dataSyncByUserid("u7"); return None(); }},
        {"goAccountSetting", kInternal, "goAddAccountSetting", "()V", {}, [=](PluginManager& p) { sdk(p)->goAccountSetting(); return None(); }},
        {"goNetworkSetting", kInternal, "goNetworkSetting", "()V", {}, [=](PluginManager& p) { sdk(p)->goNetworkSetting(); return None(); }},
        {"openUrlInApp", kInternal, "openUrlInAPP", "(Ljava/lang/String;)V", {Str("u:2")},
         [=](PluginManager& p) { sdk(p)->openUrlInApp("u:2"); return None(); }},
        {"getFreeSpaceSize", kInternal, "getFreeSpace", "()I", {}, [=](PluginManager& p) { return Out(sdk(p)->getFreeSpaceSize()); },
         NativeValue::Int(512)},
        {"isTestMode", kInternal, "isDebug", "()Z", {}, [=](PluginManager& p) { return Out(sdk(p)->isTestMode()); }, NativeValue::Boolean(false)},
        {"switchNotificationStatus(true)", kInternal, "enableNotification", "()V", {},
         [=](PluginManager& p) { sdk(p)->switchNotificationStatus(true); return None(); }},
        {"switchNotificationStatus(false)", kInternal, "disableNotificaton", "()V", {},
         [=](PluginManager& p) { sdk(p)->switchNotificationStatus(false); return None(); }},
        {"isUserNotificationEnabled", kInternal, "getUserNotificationStatus", "()Z", {},
         [=](PluginManager& p) { return Out(sdk(p)->isUserNotificationEnabled()); }, NativeValue::Boolean(true)},
        {"goToNotificationSettings", kInternal, "goNotificationSetting", "()V", {},
         [=](PluginManager& p) { sdk(p)->goToNotificationSettings(); return None(); }},
        {"isSysNotificationEnabled", kInternal, "isSystemNotificationAvailable", "()Z", {},
         [=](PluginManager& p) { return Out(sdk(p)->isSysNotificationEnabled()); }, NativeValue::Boolean(true)},
        {"checkVersion", kInternal, "checkAppVersion", "()V", {}, [=](PluginManager& p) { sdk(p)->checkVersion(); return None(); }},
        {"goToAppStore", kInternal, "go2MarketDetail", "()V", {}, [=](PluginManager& p) { return Out(sdk(p)->goToAppStore()); },
         std::nullopt, J(false)},
        {"RecordCustomException", kInternal, "recordZorbException", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V",
         {Str("E"), Str("m"), Str("st")}, [=](PluginManager& p) { sdk(p)->RecordCustomException("E", "m", "st"); return None(); }},
        {"pickImageFromAlbum", kInternal, "selectImageFromAlbum", "()V", {}, [=](PluginManager& p) { sdk(p)->pickImageFromAlbum(); return None(); }},
        {"getMainAppUrls", kInternal, "getMainAppDynamicUrls", S0, {}, [=](PluginManager& p) { return Out(sdk(p)->getMainAppUrls()); },
         str("{\"urls\":[]}")},
        {"isInCN", kInternal, "isCN", "()Z", {}, [=](PluginManager& p) { return Out(sdk(p)->isInCN()); }, NativeValue::Boolean(true)},
        {"messageTriggerEvent", kInternal, "inAppMsgTriggerEvent", "(Ljava/lang/String;)V", {Str("ev")},
         [=](PluginManager& p) { sdk(p)->messageTriggerEvent("ev"); return None(); }},
        {"getCommonValue", kInternal, "getCommonKeyValue", S0, {}, [=](PluginManager& p) { return Out(sdk(p)->getCommonValue()); }, str("cv")},
        {"getCommonValueByIndex", kInternal, "getCommonKeyValueByIndex", "(I)Ljava/lang/String;", {Int(3)},
         [=](PluginManager& p) { return Out(sdk(p)->getCommonValueByIndex(3)); }, str("c3")},
        {"getCountryCode", kInternal, "getCountryCode", S0, {}, [=](PluginManager& p) { return Out(sdk(p)->getCountryCode()); }, str("DE")},
        {"startToCheckMicrophone", kInternal, "startToCheckMicrophone", "()V", {},
         [](PluginManager& p) { p.StartToCheckMicrophone(); return None(); }},
        {"stopCheckingMicrophone", kInternal, "stopCheckingMicrophone", "()V", {},
         [](PluginManager& p) { p.StopCheckingMicrophone(); return None(); }},
        {"getAppIconPath", kInternal, "getAppIconPath", S0, {}, [=](PluginManager& p) { return Out(sdk(p)->getAppIconPath()); }, str("/i.png")},
        {"getAppName", kInternal, "getAppName", S0, {}, [=](PluginManager& p) { return Out(sdk(p)->getAppName()); }, str("Lumo")},
        {"getAppStoreCode", kInternal, "getAppStoreCode", "()I", {}, [=](PluginManager& p) { return Out(sdk(p)->getAppStoreCode()); },
         NativeValue::Int(-3)},
        {"getAppStoreName", kInternal, "getAppStoreName", S0, {}, [=](PluginManager& p) { return Out(sdk(p)->getAppStoreName()); }, str("gp")},
        {"getPrivacyUrl", kInternal, "getPrivacyUrl", S0, {}, [=](PluginManager& p) { return Out(sdk(p)->getPrivacyUrl()); }, str("u:p")},
        {"getTermOfUseUrl", kInternal, "getTermOfUseUrl", S0, {}, [=](PluginManager& p) { return Out(sdk(p)->getTermOfUseUrl()); }, str("u:t")},
        {"getContactUsUrl", kInternal, "getContactUsUrl", S0, {}, [=](PluginManager& p) { return Out(sdk(p)->getContactUsUrl()); }, str("u:c")},
        // ads manager
        {"AdsManagerScript.ShowAd", kAds, "showAd", "(I)Z", {Int(2722)},
         [](PluginManager& p) { return Out(p.adsPlugin()->ShowAd(AdType::AdTypeInterstitialAds)); }, NativeValue::Boolean(true)},
        {"AdsManagerScript.ShowAdWithInfo", kAds, "showAdWithInfo", "(ILjava/util/HashMap;)Z", {Int(2724), Map({{"k", "v"}, {"z", ""}})},
         [](PluginManager& p) { return Out(p.adsPlugin()->ShowAdWithInfo(AdType::AdTypeRewardedAds, {{"k", "v"}, {"z", ""}})); },
         NativeValue::Boolean(true)},
        {"AdsManagerScript.ShowAdWithInfo(empty)", kAds, "showAdWithInfo", "(ILjava/util/HashMap;)Z", {Int(2724), Map(J::object())},
         [](PluginManager& p) { return Out(p.adsPlugin()->ShowAdWithInfo(AdType::AdTypeRewardedAds, {})); }, NativeValue::Boolean(false)},
        {"AdsManagerScript.RemoveAd", kAds, "removeAd", "(I)V", {Int(2720)},
         [](PluginManager& p) { p.adsPlugin()->RemoveAd(AdType::AdTypeBannerAds); return None(); }},
        {"AdsManagerScript.SetPosition", kAds, "setBannerPosition", "(II)V", {Int(2720), Int(167)},
         [](PluginManager& p) { p.adsPlugin()->SetPosition(AdType::AdTypeBannerAds, BannerAdPosition::kLayoutBottomCenter); return None(); }},
        {"AdsManagerScript.SetVessomName", kAds, "setVessName", "(Ljava/lang/String;)V", {Str("[A]")},
         [](PluginManager& p) { p.adsPlugin()->SetVessomName("[A]"); return None(); }},
        {"AdsManagerScript.StopAdsRequests", kAds, "interruptAds", "()V", {}, [](PluginManager& p) { p.adsPlugin()->StopAdsRequests(); return None(); }},
        {"AdsManagerScript.StartAdsRequests", kAds, "recoveryAds", "()V", {}, [](PluginManager& p) { p.adsPlugin()->StartAdsRequests(); return None(); }},
        {"AdsManagerScript.NotifyToPreloadAds", kAds, "notifyToPreloadAds", "()V", {},
         [](PluginManager& p) { p.adsPlugin()->NotifyToPreloadAds(); return None(); }},
        {"AdsManagerScript.IsBannerShowing", kAds, "isBannerShowing", "()Z", {},
         [](PluginManager& p) { return Out(p.adsPlugin()->IsBannerShowing()); }, NativeValue::Boolean(true)},
        // analytics manager
        {"AnalyticsSDKScript.StartSession", kAnalytics, "startSession", "(I)V", {Int(5)},
         [](PluginManager& p) {
             // The kinds are flags joined with a bitwise or and sent as a single int, which is 5
             // in this row.
             p.analyticsPlugin()->StartSession(static_cast<int32_t>(AnalyticsType::AT_FLURRY) | static_cast<int32_t>(AnalyticsType::AT_GOOGLE));
             return None();
         }},
        {"AnalyticsSDKScript.StartAllSessions", kAnalytics, "startAllSessions", "()V", {},
         [](PluginManager& p) { p.analyticsPlugin()->StartAllSessions(); return None(); }},
        {"AnalyticsSDKScript.EndSession", kAnalytics, "endSession", "()V", {}, [](PluginManager& p) { p.analyticsPlugin()->EndSession(); return None(); }},
        {"AnalyticsSDKScript.SendEvent(action,label)", kAnalytics, "sendEvent", "(Ljava/lang/String;Ljava/lang/String;)V", {Str("a"), Str("l")},
         [](PluginManager& p) { p.analyticsPlugin()->SendEvent("a", "l"); return None(); }},
        {"AnalyticsSDKScript.SendEvent(category,action,label,value)", kAnalytics, "sendEvent",
         "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;J)V", {Str("c"), Str("a"), Str("l"), Long(int64_t{1} << 40)},
         [](PluginManager& p) { p.analyticsPlugin()->SendEvent("c", "a", "l", int64_t{1} << 40); return None(); }},
        {"AnalyticsSDKScript.SendEvent(eventName,data)", kAnalytics, "sendEventByMap", "(Ljava/lang/String;Ljava/util/HashMap;)V",
         {Str("play"), Map({{"game", "slime"}, {"level", "2"}})},
         [](PluginManager& p) { p.analyticsPlugin()->SendEvent("play", {{"game", "slime"}, {"level", "2"}}); return None(); }},
        {"AnalyticsSDKScript.SendScreenEvent", kAnalytics, "sendScreenEvent", "(Ljava/lang/String;)V", {Str("home")},
         [](PluginManager& p) { p.analyticsPlugin()->SendScreenEvent("home"); return None(); }},
        {"AnalyticsSDKScript.SetDebugMode", kAnalytics, "setDebugMode", "(Z)V", {Bool(true)},
         [](PluginManager& p) { p.analyticsPlugin()->SetDebugMode(true); return None(); }},
        {"AnalyticsSDKScript.GetDebugMode", kAnalytics, "getDebugMode", "()Z", {},
         [](PluginManager& p) { return Out(p.analyticsPlugin()->GetDebugMode()); }, NativeValue::Boolean(false)},
        {"AnalyticsSDKScript.SendSubAppName", kAnalytics, "setSubAppName", "(Ljava/lang/String;)V", {Str("slime")},
         [](PluginManager& p) { p.analyticsPlugin()->SendSubAppName("slime"); return None(); }},
        {"AnalyticsSDKScript.SetUserProperty", kAnalytics, "setUserProperties", "(Ljava/lang/String;Ljava/lang/String;)V", {Str("k"), Str("v")},
         [](PluginManager& p) { p.analyticsPlugin()->SetUserProperty("k", "v"); return None(); }},
        // more-games manager
        {"MoreGameManagerScript.setVessomNameForMGM", kMoreGames, "setVessName", "(Ljava/lang/String;)V", {Str("[MoreGameButton]")},
         [](PluginManager& p) { p.moreGame()->setVessomNameForMGM("[MoreGameButton]"); return None(); }},
        {"MoreGameManagerScript.getButtonImagePath", kMoreGames, "getButtonImagePath", S0, {},
         [](PluginManager& p) { return Out(p.moreGame()->getButtonImagePath()); }, str("/b.png")},
        {"MoreGameManagerScript.getDefaultAppIconPath", kMoreGames, "getDefaultAppIconPath", S0, {},
         [](PluginManager& p) { return Out(p.moreGame()->getDefaultAppIconPath()); }, str("/d.png")},
        {"MoreGameManagerScript.getFirstAppIconPath", kMoreGames, "getFirstAppIconPath", S0, {},
         [](PluginManager& p) { return Out(p.moreGame()->getFirstAppIconPath()); }, str("/f.png")},
        {"MoreGameManagerScript.getSmallButtonImagePath", kMoreGames, "getSmallButtonImagePath", S0, {},
         [](PluginManager& p) { return Out(p.moreGame()->getSmallButtonImagePath()); }, str("/s.png")},
        {"MoreGameManagerScript.show", kMoreGames, "show", "(I)V", {Int(1)},
         [](PluginManager& p) { p.moreGame()->show(MoreGameAnimationType::MGAT_BOUNCE); return None(); }},
        {"MoreGameManagerScript.refresh", kMoreGames, "init", "()V", {}, [](PluginManager& p) { p.moreGame()->refresh(); return None(); }},
        {"MoreGameManagerScript.clickedMoreGameButton", kMoreGames, "clickedMoreGameButton", "(I)V", {Int(2)},
         [](PluginManager& p) { p.moreGame()->clickedMoreGameButton(2); return None(); }},
        {"MoreGameManagerScript.moreGameIconChanged", kMoreGames, "moreGameIconChanged", "(I)V", {Int(4)},
         [](PluginManager& p) { p.moreGame()->moreGameIconChanged(4); return None(); }},
        // permission manager
        {"RuntimePermissionScript.setVessomName", kPermission, "setVessomName", "(Ljava/lang/String;)V", {Str("[P]")},
         [](PluginManager& p) { p.permissiom()->setVessomName("[P]"); return None(); }},
        {"RuntimePermissionScript.requestRuntimePermissions", kPermission, "requestRuntimePermissionsForZorb3D", "(IJ)V",
         {Int(7), Long(static_cast<int64_t>(PERMISSION::kCamera) | static_cast<int64_t>(PERMISSION::kRecordAudio))},
         [](PluginManager& p) {
             // The expected mask in the row is built from the same two constants, so this checks
             // that the joined flags arrive unchanged as a 64-bit long, not which numbers they
             // have. The RequestPermission row below compares with a literal number instead.
             p.permissiom()->requestRuntimePermissions(7, static_cast<int64_t>(PERMISSION::kCamera) | static_cast<int64_t>(PERMISSION::kRecordAudio));
             return None();
         }},
        {"PluginManager.RequestPermission", kPermission, "requestRuntimePermissionsForZorb3D", "(IJ)V", {Int(100), Long(8388608)},
         [](PluginManager& p) { p.RequestPermission(); return None(); }},
        // SDK root and host activity
        {"PluginManager.AddNetworkCheckCallBack", kSdkRoot, "zorbIsReady", "()V", {},
         [](PluginManager& p) { p.AddNetworkCheckCallBack([](std::string) {}); return None(); }},
        {"PluginManager.QuitGame", "android.app.Activity", "quitGame", "()V", {}, [](PluginManager& p) { p.QuitGame(); return None(); }},
    };
    return rows;
}

// Joins the phone fixture with the parameter interface, so each row runs as a test of its own with
// a fresh fixture and call list.
class NativeOutbound : public PhoneFixture, public ::testing::WithParamInterface<Row> {
protected:
    // Makes every facade first, so their registrations are out of the way.
    void Prepare() {
        PluginManager& p = Pm();
        // The calls are made for their side effect: the first use of a facade registers it with
        // the native side.
        p.internalSDk(), p.adsPlugin(), p.analyticsPlugin(), p.moreGame(), p.newsBlast(), p.rateTool(), p.sharePlugin(),
            p.permissiom();
        // Must come after the facades are made. The registrations use the same methods as the
        // receiver name rows, so without this those rows would find more than the one call they
        // expect.
        sdk->ClearCalls();
    }
    // The one call of the row's method, checked for class, signature and arguments.
    void ExpectOneCall(const Row& row) {
        // The calls are found by method name alone and the class is checked afterwards, so a stray
        // call to a method of the same name on another manager, such as endSession, breaks the
        // count too.
        auto calls = sdk->CallsTo(row.method);
        // Leaves this helper when the count is wrong, so calls[0] below is never read from an
        // empty list. The calling test goes on and still compares the result.
        ASSERT_EQ(calls.size(), 1u) << row.op;
        const platform::CallRecord& c = calls[0];
        // The error is read only when the check fails, and then it holds a text, so dereferencing
        // it is fine.
        EXPECT_FALSE(c.error) << *c.error;
        EXPECT_EQ(c.className, row.cls);
        EXPECT_EQ(c.signature, row.signature);
        // The sizes have to agree before the loop, which indexes both lists by the row's length.
        ASSERT_EQ(c.args.size(), row.args.size());
        // Compared in the typed JSON form that Int, Long and the other helpers build, so type and
        // value are checked together.
        for (size_t i = 0; i < row.args.size(); ++i) EXPECT_EQ(platform::NativeValueJson(c.args[i]), row.args[i]) << "argument " << i;
    }
};

TEST_P(NativeOutbound, CallsTheNativeMethodAndHandsBackItsResult) {
    const Row& row = GetParam();
    Prepare();
    // Has to be set before the operation runs. Rows without an answer skip this, because their
    // native method returns nothing.
    if (row.answer) Answer(row.cls, row.method, *row.answer, row.signature);
    J got = row.call(Pm());
    ExpectOneCall(row);
    // An answer without an explicit expectation must come back as it is: isRate answers true, so
    // HasRated must return true. Otherwise expected counts: true for setUserData, false for
    // goToAppStore, and null for operations that return nothing, which matches None().
    J want = row.answer && row.expected.is_null() ? platform::NativeValueJson(*row.answer)["value"] : row.expected;
    EXPECT_EQ(got, want);

    // A null String comes back null.
    if (row.answer && row.answer->Type() == engine::NativeType::String) {
        // Runs the operation a second time, which is why it comes after ExpectOneCall: that check
        // wants exactly one call. The null must not turn into an empty text on its way to the
        // script.
        Answer(row.cls, row.method, NativeValue::String(std::nullopt), row.signature);
        EXPECT_EQ(row.call(Pm()), J(nullptr));
    }
}

// Rows print as their operation, so test listings stay readable.
void PrintTo(const Row& row, std::ostream* os) { *os << row.op; }

// The rows are made when the tests are registered, before any test runs, and each becomes a
// separate test named after its operation.
INSTANTIATE_TEST_SUITE_P(Table, NativeOutbound, ::testing::ValuesIn(Rows()), [](const auto& info) {
    std::string name;
    // Test names may hold only letters, digits and underscores, so switchNotificationStatus(true)
    // becomes switchNotificationStatus_true_. Names must also be unique: two operations that
    // differ in punctuation alone would clash. The cast is needed because isalnum is undefined for
    // negative char values.
    for (char c : info.param.op) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
});

// For behaviour the table cannot express: several native calls for one operation, several answers
// for one method, no call at all, and failures.
class NativeOutboundShapes : public PhoneFixture {};

TEST_F(NativeOutboundShapes, BannerSizeAsksWidthThenHeightForTheBanner) {
    // Made before ClearCalls, so that its registration is not among the calls collected below.
    Pm().adsPlugin();
    Answer(kAds, "getAdBannerWidth", NativeValue::Int(320));
    Answer(kAds, "getAdBannerHeight", NativeValue::Int(50));
    sdk->ClearCalls();
    // Two native int answers are joined into one float vector, the width as x and the height as y:
    // 320 and 50 give (320, 50).
    glm::vec2 size = Pm().adsPlugin()->GetBannerSize();
    EXPECT_EQ(size, glm::vec2(320.0f, 50.0f));
    std::vector<std::string> order;
    // The record also holds field reads, which happen when a manager instance is looked up. They
    // are left out, so order lists just the method calls.
    for (auto& c : sdk->Calls())
        if (c.kind == "call") {
            order.push_back(c.method);
            // The same number that the RemoveAd row sends for AdTypeBannerAds. With at(), a call
            // without arguments raises an error instead of reading past the end.
            EXPECT_EQ(platform::NativeValueJson(c.args.at(0)), Int(2720));
            EXPECT_EQ(c.signature, "(I)I");
        }
    // Pins the order as well as the pair. Both calls have the same signature and argument, so the
    // method name is what tells them apart.
    EXPECT_EQ(order, (std::vector<std::string>{"getAdBannerWidth", "getAdBannerHeight"}));
}

TEST_F(NativeOutboundShapes, IconPathsKeepOnlyTheNonEmptyPiecesInOrder) {
    struct Case {
        std::optional<std::string> native;
        std::optional<std::vector<std::string>> icons;
    };
    // The native side sends one text with commas between the paths. ",a.png,,b.png," falls into
    // five pieces, of which the three empty ones are dropped. A text of nothing but commas gives a
    // list with no entries, while a null text gives no list at all, and callers can tell the two
    // apart.
    const Case cases[] = {
        {",a.png,,b.png,", std::vector<std::string>{"a.png", "b.png"}},
        {"one.png", std::vector<std::string>{"one.png"}},
        {",,", std::vector<std::string>{}},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        // Sets a new answer for each case and asks the same facade again, so this also shows that
        // the paths are not kept from the earlier call.
        Answer(kMoreGames, "getIconsPathForZrob3D", NativeValue::String(c.native));
        // The fallback text is there for the failure message, where a null case has nothing of its
        // own to print.
        EXPECT_EQ(Pm().moreGame()->getIconsPath(), c.icons) << c.native.value_or("(null)");
    }
    // The signature is the same for all the cases, so looking at the last call is enough.
    EXPECT_EQ(sdk->CallsTo("getIconsPathForZrob3D").back().signature, "()Ljava/lang/String;");
}

// Counts this one method instead of asking for an empty call list, because making the internal
// facade records calls of its own.
TEST_F(NativeOutboundShapes, EmptyEventNameMakesNoCall) {
    Pm().internalSDk()->messageTriggerEvent("");
    EXPECT_EQ(CountCalls("inAppMsgTriggerEvent"), 0u);
}

// The manager's instance field is read once and then reused by later calls, while the SDK root's
// field is read anew for each ready notification.
TEST_F(NativeOutboundShapes, ManagerInstancesAreLookedUpOnceAndTheSdkRootEveryTime) {
    Pm().internalSDk()->makeToast("a");
    Pm().internalSDk()->makeToast("b");
    // The callback plays no part here. Registering sends the ready notification even when it is
    // null, and that notification is what reads the root's instance.
    Pm().AddNetworkCheckCallBack(nullptr);
    Pm().AddNetworkCheckCallBack(nullptr);
    int internalReads = 0, rootReads = 0;
    for (auto& c : sdk->Calls())
        if (c.kind == "field") {
            // The comparison adds 1 for a match and 0 otherwise, so a single pass over the record
            // counts the reads of both classes.
            internalReads += c.className == kInternal;
            rootReads += c.className == kSdkRoot;
            // For a field read the record keeps the field's name in method.
            EXPECT_EQ(c.method, "instance");
        }
    // One read although two toasts were sent, so the second toast used the instance found for the
    // first.
    EXPECT_EQ(internalReads, 1);
    EXPECT_EQ(rootReads, 2);
}

TEST_F(NativeOutboundShapes, NativeFailuresReachTheCallerAsErrors) {
    sdk->Answer(kInternal, "getUserData", {{engine::NativeValue(), std::string("java.lang.IllegalStateException: no account")}});
    try {
        Pm().internalSDk()->getUserData();
        // Reached only if the call above did not throw. FAIL records the failure and returns; it
        // throws nothing itself, so the handler below cannot swallow it.
        FAIL() << "no error";
    } catch (const engine::NativeError& e) {
        // The text arrives unchanged, with the Java exception class in front of the message, so a
        // script can still tell which failure it was.
        EXPECT_STREQ(e.what(), "java.lang.IllegalStateException: no account");
    }
}

// The opposite of the test above: here the failure stops inside AddNetworkCheckCallBack. If it
// were thrown on, the test would end at that line.
TEST_F(NativeOutboundShapes, TheReadyNotificationLogsAFailureAndNeverCallsBack) {
    bool called = false;
    // Set before the callback is added, because the notification goes out during that very call.
    sdk->Answer(kSdkRoot, "zorbIsReady", {{engine::NativeValue(), std::string("boom")}});
    Pm().AddNetworkCheckCallBack([&](std::string) { called = true; });
    // The native error text is appended to the fixed words, which gives the "boom" at the end. The
    // check compares text, so the wording must stay in step with the message the manager logs.
    EXPECT_TRUE(log.Contains("Something is wrong while atempt to notify zorb is ready boom"));
    // Gives a late answer time to arrive: five frames are more than the three the built-in
    // scenario takes, so called staying false means something.
    world.RunFrames(5);
    EXPECT_FALSE(called);
}

}  // namespace
}  // namespace lumo::test
