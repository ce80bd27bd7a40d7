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

// Runs on each script read of PluginManager.Instance, so the binding keeps no manager pointer of
// its own.
PluginManager* Instance() { return PluginManager::Instance(); }
bool IsInited() { return PluginManager::IsInited(); }

// Getter for the callback member named by M, so each property gets its own function without a
// hand-written one. The deduced return type is a plain value: the caller gets a copy, which a
// later assignment to the member does not change.
template <auto M>
auto CallbackGet(PluginManager* p) {
    return p->*M;
}
// Setter paired with CallbackGet. F is the member's own callback type, and Make wraps the script
// function to fit it, so a signature changed in PluginManager is followed here. The argument order
// described in the property's text has to be changed by hand.
template <auto M>
void CallbackSet(PluginManager* p, LuaRef fn) {
    using F = typename engine::MemberType<decltype(M)>::Type;
    // The property holds one callback, so a second assignment drops the first. Several listeners
    // need an event with Add and Remove.
    p->*M = ScriptFunctionOf<F>::Make(fn);
}
template <auto M>
ScriptEventBase* EventGet(PluginManager* p) {
    // The address and not a copy, so that a script's Add or Remove acts on the manager's own
    // event. The pointer leads into the manager and is valid only while the manager lives.
    return &(p->*M);
}

// The accessors from here to Permissiom ask the manager again on each read and are bound with a
// getter alone, so the binding neither caches a facade nor supplies a setter to replace one.
InternalSDKManagerScript* InternalSdk(PluginManager* p) { return p->internalSDk(); }
AdsManagerScript* AdsPlugin(PluginManager* p) { return p->adsPlugin(); }
AnalyticsSDKScript* AnalyticsPlugin(PluginManager* p) { return p->analyticsPlugin(); }
NewsBlastScript* NewsBlast(PluginManager* p) { return p->newsBlast(); }
RateToolScript* RateTool(PluginManager* p) { return p->rateTool(); }
ShareControllerScript* SharePlugin(PluginManager* p) { return p->sharePlugin(); }
// This is the manager's own object, not the one from RuntimePermissionScript.getInstance(), so a
// receiver name set on one is not remembered by the other.
RuntimePermissionScript* Permissiom(PluginManager* p) { return p->permissiom(); }

// Scripts pass a function as a LuaRef; ScriptFunction gives it the typed signature the member
// expects, here one string. Waiting for the answer and calling back are left to the manager.
void AddNetworkCheckCallBack(PluginManager* p, LuaRef fn) { p->AddNetworkCheckCallBack(ScriptFunction<std::string>(fn)); }
void AddUserDataCallBack(PluginManager* p, LuaRef fn) { p->AddUserDataCallBack(ScriptFunction<std::string>(fn)); }
// The template arguments are the values the script function receives, in that order: status name,
// AdType as a number, rewarded. The returned bool is a separate, immediate answer about the
// request, not about the reward.
bool ShowRewardAdOrCross(PluginManager* p, LuaRef fn) {
    return p->ShowRewardAdOrShowCrossIfRewardNotReady(ScriptFunction<std::string, int, bool>(fn));
}
// The script's table arrives as a string map built for this call. A map sorts its keys, so the
// order in which the script wrote them is lost.
bool ShowRewardAd(PluginManager* p, std::map<std::string, std::string> dic, LuaRef fn) {
    return p->ShowRewardAd(dic, ScriptFunction<std::string, int, bool>(fn));
}
void ShowInterstitialRewardAd(PluginManager* p, LuaRef fn) { p->ShowInterstitialRewardAd(ScriptFunction<bool>(fn)); }


// SendEvent(action, label), SendEvent(category, action, label, value) or SendEvent(eventName, {k = v}).
int AnalyticsSendEvent(lua_State* L) {
    // SendEvent is a raw Lua function because the C++ side has three overloads and a member
    // pointer given to Method names one signature. The form is chosen at run time, first by
    // argument count, then by the type of the second script argument. Argument reading also
    // happens inside Guarded.
    return engine::binder::Guarded(L, [L] {
        auto* self = engine::binder::Self<AnalyticsSDKScript>(L);
        std::string first = engine::Get<std::string>(L, 2);
        // The object is stack index 1 and counts in gettop, so four script arguments make 5:
        // SendEvent("level", "win", "boss", 3) sends category level, action win, label boss, value
        // 3. This test precedes the table test, so a call with that many values is read as this
        // form whatever its second argument is.
        if (lua_gettop(L) >= 5) {
            self->SendEvent(first, engine::Get<std::string>(L, 3), engine::Get<std::string>(L, 4),
                            engine::Get<int64_t>(L, 5));
        } else if (lua_istable(L, 3)) {
            // SendEvent("buy", {item = "hat"}) comes here and sends the event buy with item mapped
            // to hat. An empty table is still a table, so it too takes this form and not the
            // action and label one.
            self->SendEvent(first, engine::Get<std::map<std::string, std::string>>(L, 3));
        } else {
            // A missing argument and an explicit nil are treated alike: SendEvent("open") sends
            // action open with an empty label. The test keeps nil away from the string conversion.
            self->SendEvent(first, lua_isnoneornil(L, 3) ? std::string() : engine::Get<std::string>(L, 3));
        }
        return 0;
    });
}

template <size_t I>
int64_t PermissionBit() {
    // The 1 is 64 bits wide before the shift; a plain int could not hold the flags from index 31
    // up. The type matches the int64_t that requestRuntimePermissions takes.
    return int64_t{1} << I;
}
// The fold declares one static property for each index, from first to last. The index ties name
// and bit together, so the order of kPermissionNames is part of the interface: a name inserted in
// the middle doubles the flag of each name behind it, while one added at the end changes none.
// Adding 1 to the name pointer skips its first character in the description; for I = 3 that text
// starts "Flag 8: the".
template <size_t... I>
void DeclarePermissionBits(ClassDecl<PERMISSION>& d, std::index_sequence<I...>) {
    (d.template StaticProperty<&PermissionBit<I>>(
         kPermissionNames[I], "Flag " + std::to_string(PermissionBit<I>()) + ": the " + (kPermissionNames[I] + 1) + " permission."),
     ...);
}

// Declares the classes behind PluginManager's facade properties, plus PERMISSION, whose values are
// arguments to one of them. Each lambda fills in its class. The descriptions state behaviour in
// words that nothing checks, so a change in a facade has to be carried over here by hand.
void DeclareFacades() {
    // The quoted names are what scripts use, and nothing ties them to the C++ names. Renaming a
    // C++ member needs a new member pointer only; changing the quoted name breaks the scripts that
    // call it. Entries that do nothing stay bound so that such calls still find a method.
    Declare<InternalSDKManagerScript>("InternalSDKManagerScript", "The native internal SDK: dialogs, device facts, app identity, album, account, notifications, store. Off a phone each answers its default (\"\", false, 0).", [](ClassDecl<InternalSDKManagerScript>& d) {
        using S = InternalSDKManagerScript;
        // Each Method call hands back the declaration, so the class is one chained expression. The
        // compiler checks that the member exists, but not that the name and text beside it belong
        // to it. Operations that finish later, such as saveToAlbum and pickImageFromAlbum, report
        // through the receiver or PluginManager's callbacks, so a script has to listen there for
        // the outcome.
        d.Method<&S::setVessomNameForInternal>("setVessomNameForInternal", "Registers the object that receives this SDK's callbacks.")
            .Method<&S::popAlertDialog>("popAlertDialog", "Shows a native alert with the message.")
            .Method<&S::makeToast>("makeToast", "Shows a short native toast.")
            .Method<&S::showNetworkAlert>("showNetworkAlert", "Shows the native no-network alert.")
            .Method<&S::showLoadingView>("showLoadingView", "Shows the native loading view.")
            .Method<&S::removeLoadingView>("removeLoadingView", "Removes the native loading view.")
            .Method<&S::showMoreGames>("showMoreGames", "Opens the native more-games page.")
            .Method<&S::doNewsBlast>("doNewsBlast", "Shows the native news blast.")
            .Method<&S::checkNetworkAvailable>("checkNetworkAvailable", "Whether the network is reachable.")
            .Method<&S::isTablet>("isTablet", "Whether the device is a tablet.")
            .Method<&S::densityScale>("densityScale", "The screen's density scale.")
            .Method<&S::getSDCardPath>("getSDCardPath", "The external storage path, or nil.")
            .Method<&S::getFreeSpaceSize>("getFreeSpaceSize", "Free storage space as the native side reports it.")
            .Method<&S::listAssetFiles>("listAssetFiles", "How many packaged files lie under the path.")
            .Method<&S::getCountryCode>("getCountryCode", "The device's country code, or nil.")
            .Method<&S::isInCN>("isInCN", "Whether the device is in China.")
            .Method<&S::isTestMode>("isTestMode", "Whether this is a test build (true off a phone).")
            .Method<&S::hasNotch>("hasNotch", "Whether the screen has a notch (off a phone: sides differ by more than twice).")
            .Method<&S::getAppName>("getAppName", "The app's name, or nil.")
            .Method<&S::getAppIconPath>("getAppIconPath", "Path of the app's icon, or nil.")
            .Method<&S::getAppStoreCode>("getAppStoreCode", "The store's code.")
            .Method<&S::getAppStoreName>("getAppStoreName", "The store's name (\"AppStore\" off a phone).")
            .Method<&S::getPrivacyUrl>("getPrivacyUrl", "The privacy policy URL, or nil.")
            .Method<&S::getTermOfUseUrl>("getTermOfUseUrl", "The terms of use URL, or nil.")
            .Method<&S::getContactUsUrl>("getContactUsUrl", "The contact URL, or nil.")
            .Method<&S::getMainAppUrls>("getMainAppUrls", "The native content server lists (JSON), or nil.")
            .Method<&S::getCommonValue>("getCommonValue", "The native common value, or nil.")
            .Method<&S::getCommonValueByIndex>("getCommonValueByIndex", "The native common value at an index, or nil.")
            .Method<&S::refreshDCIM>("refreshDCIM", "Tells the album a folder changed.")
            .Method<&S::saveToAlbum>("saveToAlbum", "(bytes, length, dir): saves a picture into an album folder; the receiver hears OnSaveImageSuccessed or OnSaveImageFailed.")
            .Method<&S::pickImageFromAlbum>("pickImageFromAlbum", "Opens the album picker; the pick arrives through PluginManager.OnPickImageFromAlbum/OnPickTextureFromAlbum.")
            .Method<&S::sendEmail>("sendEmail", "(subject, body): opens the mail composer.")
            .Method<&S::sendEmailAndFilePic>("sendEmailAndFilePic", "(subject, message, file): opens the mail composer with a picture attached.")
            .Method<&S::getUserData>("getUserData", "The stored account data (JSON), or nil.")
            .Method<&S::setUserData>("setUserData", "Stores account data (JSON); false off a phone.")
            .Method<&S::dataSyncForAndroid>("dataSyncForAndroid", "Starts the account data sync.")
            .Method<&S::dataSyncByUserid>("dataSyncByUserid", "Starts the account data sync for a user id.")
            .Method<&S::isAccountAvailable>("isAccountAvailable", "Whether an account is signed in.")
            .Method<&S::getUserID>("getUserID", "The account's user id, or nil.")
            .Method<&S::goAccountSetting>("goAccountSetting", "Opens the account settings.")
            .Method<&S::goNetworkSetting>("goNetworkSetting", "Opens the network settings.")
            .Method<&S::isSysNotificationEnabled>("isSysNotificationEnabled", "Whether the system allows the app's notifications.")
            .Method<&S::isUserNotificationEnabled>("isUserNotificationEnabled", "Whether the user enabled the app's notifications.")
            .Method<&S::switchNotificationStatus>("switchNotificationStatus", "Enables (true) or disables the app's notifications.")
            .Method<&S::goToNotificationSettings>("goToNotificationSettings", "Opens the notification settings.")
            .Method<&S::registerNotification>("registerNotification", "Does nothing (kept for scripts).")
            .Method<&S::rateUs>("rateUs", "Opens the native rating dialog.")
            .Method<&S::startAutoRateUs>("startAutoRateUs", "Starts the native automatic rating prompt.")
            .Method<&S::checkVersion>("checkVersion", "Asks the native side whether a newer version exists.")
            .Method<&S::goToAppStore>("goToAppStore", "Opens the app's store page; false on every platform.")
            .Method<&S::openUrlInApp>("openUrlInApp", "Opens the URL in an in-app browser.")
            .Method<&S::messageTriggerEvent>("messageTriggerEvent", "Sends a named trigger event (an empty name sends nothing).")
            .Method<&S::endSession>("endSession", "Ends the native session.")
            .Method<&S::RecordCustomException>("RecordCustomException", "(name, message, stackTrace): reports a custom exception.")
            .Method<&S::startToCheckMicrophone>("startToCheckMicrophone", "Starts the microphone level check.")
            .Method<&S::stopCheckingMicrophone>("stopCheckingMicrophone", "Stops the microphone level check.")
            .Method<&S::setLanguage>("setLanguage", "Does nothing (kept for scripts).")
            .Method<&S::startToCheckNetwork>("startToCheckNetwork", "Does nothing (kept for scripts).")
            .Method<&S::SignInWithApple>("SignInWithApple", "Does nothing (kept for scripts).")
            .Method<&S::SignInWithFacebook>("SignInWithFacebook", "Does nothing (kept for scripts).")
            .Method<&S::SignInWithWeChat>("SignInWithWeChat", "Does nothing (kept for scripts).")
            .Method<&S::IsSignedIn>("IsSignedIn", "Always -1 (kept for scripts).")
            .Method<&S::IsFinishedSignIn>("IsFinishedSignIn", "Always false (kept for scripts).")
            .Method<&S::OpenStore>("OpenStore", "Does nothing (kept for scripts).")
            .Method<&S::HasInstalledApp>("HasInstalledApp", "Always false (kept for scripts).")
            .Method<&S::OpenApp>("OpenApp", "Always false (kept for scripts).");
    });
    // Ad kinds pass between scripts and C++ as plain numbers. Those in ShowAd's text are typed by
    // hand and have to follow AdType when it changes. PluginManager's ad events and reward
    // callbacks hand scripts the AdType too.
    Declare<AdsManagerScript>("AdsManagerScript", "The native ads manager. Off a phone nothing is shown and each answers false, (0, 0) or nothing.", [](ClassDecl<AdsManagerScript>& d) {
        using S = AdsManagerScript;
        // ShowAd and ShowAdWithInfo have separate names, so each can be bound by member pointer
        // without the run-time choice SendEvent needs. Their answer covers acceptance of the
        // request; that an ad did show is heard through OnAdsShowHandler on PluginManager.
        d.Method<&S::SetVessomName>("SetVessomName", "Registers the object that receives the ads callbacks.")
            .Method<&S::ShowAd>("ShowAd", "Asks for an ad of an AdType (2720 banner, 2722 interstitial, 2723 cross, 2724 rewarded, 2725 native); whether it was accepted.")
            .Method<&S::ShowAdWithInfo>("ShowAdWithInfo", "The same with an info table for the ads manager.")
            .Method<&S::RemoveAd>("RemoveAd", "Removes the ad of that AdType.")
            .Method<&S::SetPosition>("SetPosition", "Places the ad of an AdType (banner positions as numbers).")
            .Method<&S::GetBannerSize>("GetBannerSize", "The banner's (width, height) in pixels.")
            .Method<&S::StartAdsRequests>("StartAdsRequests", "Starts requesting ads.")
            .Method<&S::StopAdsRequests>("StopAdsRequests", "Stops requesting ads.")
            .Method<&S::NotifyToPreloadAds>("NotifyToPreloadAds", "Asks the native side to preload ads.")
            .Method<&S::IsBannerShowing>("IsBannerShowing", "Whether the banner is on screen.")
            .Method<&S::CanShowAdOnResume>("CanShowAdOnResume", "True on every platform.")
            .Method<&S::ZorbIsReady>("ZorbIsReady", "Does nothing (kept for scripts).");
    });
    Declare<AnalyticsSDKScript>("AnalyticsSDKScript", "The native analytics manager. Off a phone nothing is sent.", [](ClassDecl<AnalyticsSDKScript>& d) {
        using S = AnalyticsSDKScript;
        // The type list given to Raw leaves out the object, so its first entry is stack index 2 in
        // AnalyticsSendEvent. It covers all three forms at once: the second entry admits a string,
        // a table or nothing, and the last two serve the four-argument form. New branches there
        // need a matching change here.
        d.Method<&S::StartSession>("StartSession", "Starts the sessions of the given AnalyticsType flags.")
            .Method<&S::StartAllSessions>("StartAllSessions", "Starts every analytics session.")
            .Method<&S::EndSession>("EndSession", "Ends the analytics sessions.")
            .Raw("SendEvent", &AnalyticsSendEvent, false,
                 "SendEvent(action, label), SendEvent(category, action, label, value) or SendEvent(name, {key = value}).",
                 {"string", "string|table?", "string?", "integer?"}, "")
            .Method<&S::SendScreenEvent>("SendScreenEvent", "Reports a screen by name.")
            .Method<&S::SendSubAppName>("SendSubAppName", "Reports the sub-app being played.")
            .Method<&S::SetDebugMode>("SetDebugMode", "Switches the native analytics debug mode.")
            .Method<&S::GetDebugMode>("GetDebugMode", "The native analytics debug mode (true off a phone).")
            .Method<&S::SetUserProperty>("SetUserProperty", "(key, value): sets a user property.");
    });
    // This facade has no query of its own; whether a news blast is on screen is read from
    // newsblastIsShow on PluginManager.
    Declare<NewsBlastScript>("NewsBlastScript", "The native news blast.", [](ClassDecl<NewsBlastScript>& d) {
        d.Method<&NewsBlastScript::SetVessomNameForNB>("SetVessomNameForNB", "Registers the object that receives the news blast callbacks.")
            .Method<&NewsBlastScript::StartNews>("StartNews", "Shows the news blast (the flag is ignored).")
            .Method<&NewsBlastScript::CancelShowNewsBlast>("CancelShowNewsBlast", "Does nothing (kept for scripts).");
    });
    // On a phone all four calls end in the one QorvInternalAdapter, so no rating state is held
    // here. The receiver name goes to that adapter's single setVessName, which has no counterpart
    // for rating alone.
    Declare<RateToolScript>("RateToolScript", "Rating through the native SDK.", [](ClassDecl<RateToolScript>& d) {
        d.Method<&RateToolScript::SetVessomNameForRT>("SetVessomNameForRT", "Registers the object that receives the rating callbacks.")
            .Method<&RateToolScript::RateForID>("RateForID", "Opens the native rating dialog (both arguments are ignored).")
            .Method<&RateToolScript::HasRated>("HasRated", "Whether the user has rated (false off a phone).")
            .Method<&RateToolScript::OpenUrl>("OpenUrl", "Opens a URL through the native side.");
    });
    // Scripts have two ways to save a picture, with different argument orders: SaveImage takes the
    // folder first, saveToAlbum on InternalSDKManagerScript takes it last. SaveImage answers with
    // the path or nil, the other through its receiver.
    Declare<ShareControllerScript>("ShareControllerScript", "Sharing and saving pictures through the native SDK.", [](ClassDecl<ShareControllerScript>& d) {
        using S = ShareControllerScript;
        d.Method<&S::SetVessomNameForShare>("SetVessomNameForShare", "Registers the object that receives the share callbacks.")
            .Method<&S::ShareToAll>("ShareToAll", "(message, imagePath): opens the system share sheet.")
            .Method<&S::ShareToFacebook>("ShareToFacebook", "(message, imagePath): shares to Facebook.")
            .Method<&S::ShareToTwitter>("ShareToTwitter", "(message, imagePath): shares to Twitter.")
            .Method<&S::ShareToEmail>("ShareToEmail", "(subject, message, imagePath): shares by mail.")
            .Method<&S::SaveImage>("SaveImage", "(folder, bytes, length): saves a picture into an album folder; the saved path, or nil.");
    });
    // Asking and answering are separate steps. The request returns nothing, and the answer carries
    // the request code, so a script with several requests open tells them apart by the codes it
    // chose.
    Declare<RuntimePermissionScript>("RuntimePermissionScript", "Runtime permission requests; the answer arrives as onPermissionGranted or onPermissionDenied.", [](ClassDecl<RuntimePermissionScript>& d) {
        // The flags travel as one sum: requestRuntimePermissions(7, 5) asks for flags 1 and 4
        // under code 7.
        d.Static<&RuntimePermissionScript::getInstance>("getInstance", "The shared permission object.")
            .Method<&RuntimePermissionScript::setVessomName>("setVessomName", "Registers the object that receives the permission answers.")
            .Method<&RuntimePermissionScript::requestRuntimePermissions>("requestRuntimePermissions", "(requestCode, PERMISSION flags): asks for permissions.");
    });
    // Adding works as combining because each flag is a different single bit: 1 + 4 gives 5, the
    // same as a bitwise or. A flag may be added once only, since 4 + 4 gives 8, the value of the
    // next flag.
    Declare<PERMISSION>("PERMISSION", "Permission flags for requestRuntimePermissions, combined by adding them.", [](ClassDecl<PERMISSION>& d) {
        // The range comes from the size of kPermissionNames at compile time, so a name added there
        // is declared without a change here. A signed 64-bit flag has room for 63 names before the
        // sign bit.
        DeclarePermissionBits(d, std::make_index_sequence<std::size(kPermissionNames)>());
    });
}

}  // namespace

// Entry point of the binding: asset classes, then facades, then PluginManager, so the facade
// classes its properties hand out are declared ahead of it. Instance is passed as a function
// address and is not called here.
void DeclareServicesApi() {
    engine::DeclareAssetClasses();
    DeclareFacades();
    using P = PluginManager;
    // Scripts can listen in three ways. A callback property holds one function, replaced by
    // assignment; an event takes listeners through Add; the two Add...CallBack methods hold one
    // function for one call. The end of a reward flow is offered twice with the same three values,
    // as OnAdsRewardAction and as OnAdsRewardHandler.
    Declare<PluginManager>("PluginManager", "The one way to the phone's native services: facades, ads and reward flows, network and localization; native callbacks arrive on \"[PluginManager]\".", [](ClassDecl<PluginManager>& d) {
        // Each callback property names its member in CallbackGet, in CallbackSet and as the script
        // name. A getter and setter naming different members would still compile, and a script
        // would then read back another callback than it stored. Members that take a typed callback
        // are bound through the free functions above, so ShowRewardAdOrCross appears under its
        // longer script name. The RequestRewardAdStatus entries are written by hand and have to
        // stay in step with the names the reward callbacks report.
        d.Base<engine::Component>()
            .StaticProperty<&Instance>("Instance", "The manager, created on first use.")
            .Static<&IsInited>("IsInited", "Whether the manager exists; never creates it.")
            .Field<&P::supportLocalization>("supportLocalization", "Follow the device language (else English).")
            .Field<&P::english>("english", "The English localization table (empty: the built-in one).")
            .Field<&P::chinese>("chinese", "The Chinese localization table (empty: the built-in one).")
            .Field<&P::autoShowBanner>("autoShowBanner", "Show the banner automatically from showBannerSceneIdx on.")
            .Field<&P::showBannerSceneIdx>("showBannerSceneIdx", "First scene index that shows the banner and resume interstitials.")
            .Property<&P::netAvailable>("netAvailable", "Whether the internet is reachable.")
            .Property<&P::isWifi>("isWifi", "Whether the network is a local area network.")
            .Property<&InternalSdk>("internalSDk", "The internal SDK facade.")
            .Property<&AdsPlugin>("adsPlugin", "The ads facade.")
            .Property<&AnalyticsPlugin>("analyticsPlugin", "The analytics facade.")
            .Property<&NewsBlast>("newsBlast", "The news blast facade.")
            .Property<&RateTool>("rateTool", "The rating facade.")
            .Property<&SharePlugin>("sharePlugin", "The sharing facade.")
            .Property<&Permissiom>("permissiom", "The runtime permission facade.")
            .Property<&P::newsblastIsShow>("newsblastIsShow", "Whether a news blast is on screen.")
            .Property<&P::isShowRate>("isShowRate", "Whether the rating dialog is on screen.")
            .Property<&CallbackGet<&P::OnBlowFailed>, &CallbackSet<&P::OnBlowFailed>>("OnBlowFailed", "Called with a reason when the microphone check fails.")
            .Property<&CallbackGet<&P::OnBlowing>, &CallbackSet<&P::OnBlowing>>("OnBlowing", "Called with the level while the microphone hears blowing.")
            .Property<&CallbackGet<&P::OnBlowSuccessfully>, &CallbackSet<&P::OnBlowSuccessfully>>("OnBlowSuccessfully", "Called when blowing was detected.")
            .Property<&CallbackGet<&P::OnRestoreUserSuccess>, &CallbackSet<&P::OnRestoreUserSuccess>>("OnRestoreUserSuccess", "Called with the data when account data was restored.")
            .Property<&CallbackGet<&P::OnRestoreUserFail>, &CallbackSet<&P::OnRestoreUserFail>>("OnRestoreUserFail", "Called with a reason when restoring account data failed.")
            .Property<&CallbackGet<&P::OnAdsRewardAction>, &CallbackSet<&P::OnAdsRewardAction>>("OnAdsRewardAction", "Called with (status name, AdType, rewarded) at the end of a reward flow.")
            .Property<&CallbackGet<&P::OnInterstitialRewardAction>, &CallbackSet<&P::OnInterstitialRewardAction>>(
                "OnInterstitialRewardAction", "Called with true when an interstitial reward closed, false when none showed.")
            .Property<&CallbackGet<&P::OnPickImageFromAlbum>, &CallbackSet<&P::OnPickImageFromAlbum>>("OnPickImageFromAlbum", "Called with the picked picture's path.")
            .Property<&CallbackGet<&P::OnPickTextureFromAlbum>, &CallbackSet<&P::OnPickTextureFromAlbum>>(
                "OnPickTextureFromAlbum", "Called with the picked picture as a texture, or nil.")
            .Property<&CallbackGet<&P::OnPermissionAction>, &CallbackSet<&P::OnPermissionAction>>("OnPermissionAction", "Called with (granted, request code) when a permission answer arrives.")
            .Property<&CallbackGet<&P::OnUpgradeAction>, &CallbackSet<&P::OnUpgradeAction>>("OnUpgradeAction", "Called with whether a newer app version is required.")
            .Event<&EventGet<&P::OnAdsShowHandler>>("OnAdsShowHandler", "Raised with the AdType when an ad shows.")
            .Event<&EventGet<&P::OnAdsShowWithAdIdHandler>>("OnAdsShowWithAdIdHandler", "Raised with (AdType, ad id) when an ad shows.")
            .Event<&EventGet<&P::OnAdsRemoveHandler>>("OnAdsRemoveHandler", "Raised with the AdType when an ad was removed.")
            .Event<&EventGet<&P::OnAdsWillRemoveHandler>>("OnAdsWillRemoveHandler", "Raised with the AdType when an ad is about to close.")
            .Event<&EventGet<&P::OnAdsRewardHandler>>("OnAdsRewardHandler", "Raised with (status name, AdType, rewarded) when a reward flow ends.")
            .Event<&EventGet<&P::OnAdsShowTimeoutHandler>>("OnAdsShowTimeoutHandler", "Raised with the AdType when an ad did not show in time.")
            .Event<&EventGet<&P::OnImageSaveSuccessed>>("OnImageSaveSuccessed", "Raised when a picture was saved to the album.")
            .Event<&EventGet<&P::OnImageSaveFailed>>("OnImageSaveFailed", "Raised when saving a picture failed.")
            .Event<&EventGet<&P::OnShareDidSuccessed>>("OnShareDidSuccessed", "Raised when sharing succeeded.")
            .Event<&EventGet<&P::OnShareDidFailed>>("OnShareDidFailed", "Raised when sharing failed.")
            .Method<&AddNetworkCheckCallBack>("AddNetworkCheckCallBack", "Calls fn(message) once, when the native side reports the network ready (replaces an earlier one).")
            .Method<&AddUserDataCallBack>("AddUserDataCallBack", "Calls fn(data) once, when the account data is ready (replaces an earlier one).")
            .Method<&P::SetLanguage>("SetLanguage", "Loads the localization table of a language (\"Chinese...\", else English).")
            .Method<&P::GetLocalization>("GetLocalization", "The localized text of a key, \"\" when absent.")
            .Method<&P::StartToCheckMicrophone>("StartToCheckMicrophone", "Starts listening for blowing (OnBlowing, OnBlowSuccessfully, OnBlowFailed).")
            .Method<&P::StopCheckingMicrophone>("StopCheckingMicrophone", "Stops listening for blowing.")
            .Method<&P::RateUs>("RateUs", "Opens the native rating dialog.")
            .Method<&P::HasRated>("HasRated", "Whether the user has rated.")
            .Method<&P::RequestPermission>("RequestPermission", "Asks for permission to write external storage.")
            .Method<&P::QuitGame>("QuitGame", "Asks the native activity to quit (an error off a phone).")
            .Method<&P::CanShowAdOnResume>("CanShowAdOnResume", "True on every platform.")
            .Method<&ShowRewardAdOrCross>("ShowRewardAdOrShowCrossIfRewardNotReady", "Shows a rewarded ad; fn(status name, AdType, rewarded) hears the end. False when blocked, offline or refused.")
            .Method<&ShowRewardAd>("ShowRewardAd", "(info table, fn): the same with an info table for the ads manager.")
            .Method<&ShowInterstitialRewardAd>("ShowInterstitialRewardAd", "Shows an interstitial as the price of a reward; fn(true) when it closed, fn(false) when none showed.")
            .Method<&P::CheckAdIsShowed>("CheckAdIsShowed", "Whether the ad of that AdType is on screen.")
            .Method<&P::CheckScreenAdIsShowed>("CheckScreenAdIsShowed", "Whether any ad but the banner is on screen.")
            .Method<&P::RemoveAllAds>("RemoveAllAds", "Removes every ad.")
            .Enum("RequestRewardAdStatus",
                  {{"RequestRewardAdStatusNone", 0},
                                            {"RequestRewardAdStatusRewarding", 1},
                                            {"RequestRewardAdStatusCrossing", 2},
                                            {"RequestRewardAdStatusFailed", 3},
                                            {"RequestInterstitialReward", 4}},
                  "The states of a reward request; OnAdsRewardAction reports their names.");
    });
}

}  // namespace lumo
