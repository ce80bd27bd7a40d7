/*
 * Sits between the native side's messages and the game's callbacks. OnServiceCreated registers
 * handlers by message name, and most facade getters send this object's name to their native
 * manager as the place to answer. An incoming message either flips a flag or runs the member
 * function of its name, which calls a callback field or raises an event; exceptions are logged so
 * that one bad message does not stop the next. Localization stands apart: its table is loaded on
 * the first lookup and replaced when the language changes.
 */
#include "services/PluginManager.h"

#include <locale>

#include "engine/bundles/AssetStore.h"
#include "engine/core/Callbacks.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/files/FileUtil.h"
#include "launch/AppConst.h"
#include "services/AndroidHelper.h"
#include "services/MicrophoneStatus.h"
#include "services/NativeTypes.h"
#include "services/PERMISSION.h"
#include "services/PhonePlatform.h"
#include "services/PickImageFinished.h"
#include "services/TextResources.h"

namespace lumo {
namespace {

using engine::InvokeGuarded;
using engine::Log;

constexpr engine::LogTag kLog{"PluginManager>>"};
constexpr const char* kSdkRoot = "com.common.android.utils.ZeltSDK";

// Every "//" becomes "/", left to right without overlap.
std::string SingleSlashes(const std::string& path) {
    // A pair is consumed at a time, so a run of slashes is halved, rounding up: "a//b" gives
    // "a/b", but "///" gives "//".
    std::string out;
    out.reserve(path.size());
    for (size_t i = 0; i < path.size(); ++i) {
        out += path[i];
        if (path[i] == '/' && i + 1 < path.size() && path[i + 1] == '/') ++i;
    }
    return out;
}

}  // namespace

PluginManager::PluginManager() = default;
PluginManager::~PluginManager() = default;

const char* PluginManager::StatusName(RequestRewardAdStatus status) {
    switch (status) {
        case RequestRewardAdStatus::RequestRewardAdStatusNone: return "RequestRewardAdStatusNone";
        case RequestRewardAdStatus::RequestRewardAdStatusRewarding: return "RequestRewardAdStatusRewarding";
        case RequestRewardAdStatus::RequestRewardAdStatusCrossing: return "RequestRewardAdStatusCrossing";
        case RequestRewardAdStatus::RequestRewardAdStatusFailed: return "RequestRewardAdStatusFailed";
        case RequestRewardAdStatus::RequestInterstitialReward: return "RequestInterstitialReward";
    }
    // Reached only by a value outside the enum, such as an integer cast to it.
    return "?";
}

void PluginManager::OnServiceCreated() {
    // Comes before internalSDk() below, which sends the receiver name to the native side; an
    // answer that follows at once then finds its handler.
    RegisterCallbacks();
    if (autoShowBanner) StartTask(BannerAutoShow());
    // Called for its side effect: making the facade registers the receiver name early instead of
    // at some later first use.
    if (OnPhonePlatform()) internalSDk();
    // Text and numbers are formatted the one fixed way, whatever the device says.
    std::locale::global(std::locale::classic());
}

void PluginManager::RegisterCallbacks() {
    using Handler = void (PluginManager::*)(const std::string&);
    const std::pair<const char*, Handler> handlers[] = {
        {"OnNetworkIsReady", &PluginManager::OnNetworkIsReady},
        {"OnUserDataIsReady", &PluginManager::OnUserDataIsReady},
        {"OnRestoreUserDataSuccessfully", &PluginManager::OnRestoreUserDataSuccessfully},
        {"OnRestoreUserDataFailed", &PluginManager::OnRestoreUserDataFailed},
        {"MicrophoneStatusInfo", &PluginManager::MicrophoneStatusInfo},
        {"OnShareSuccessed", &PluginManager::OnShareSuccessed},
        {"OnShareFailed", &PluginManager::OnShareFailed},
        {"OnSaveImageSuccessed", &PluginManager::OnSaveImageSuccessed},
        {"OnSaveImageFailed", &PluginManager::OnSaveImageFailed},
        {"OnPickImageFinished", &PluginManager::OnPickImageFinished},
        {"onPermissionGranted", &PluginManager::onPermissionGranted},
        {"onPermissionDenied", &PluginManager::onPermissionDenied},
        {"OnNeedUpgradeVersion", &PluginManager::OnNeedUpgradeVersion},
        {"OnAdsLoaded", &PluginManager::OnAdsLoaded},
        {"OnAdsFailed", &PluginManager::OnAdsFailed},
        {"OnAdsWillCollapse", &PluginManager::OnAdsWillCollapse},
        {"OnAdsCollapsed", &PluginManager::OnAdsCollapsed},
        {"OnAdsExpanded", &PluginManager::OnAdsExpanded},
        {"OnAdsClicked", &PluginManager::OnAdsClicked},
        {"OnRewarded", &PluginManager::OnRewarded},
    };
    for (auto& [name, fn] : handlers) {
        // Plain copies for the lambda to capture: the bindings refer to the local array, which is
        // gone when this function returns, while the handler lives on.
        std::string method = name;
        Handler h = fn;
        // A bad payload or a failing native call ends this message only.
        AddMessageHandler(method, [this, method, h](const std::string& arg) {
            try {
                (this->*h)(arg);
            } catch (const std::exception& e) {
                kLog.Error(method + ": " + e.what());
            }
        });
    }
    // These handlers only set a flag and ignore the message text, so they need no try block. One
    // name sets m_newsblastIsShow and three different endings clear it.
    AddMessageHandler("NBViewDidShow", [this](const std::string&) { m_newsblastIsShow = true; });
    for (const char* name : {"NBViewDidNotShow", "NBViewDidClickCancel", "viewDidClickOK"})
        AddMessageHandler(name, [this](const std::string&) { m_newsblastIsShow = false; });
    AddMessageHandler("willShowStoreProductViewController", [this](const std::string&) { m_isShowRate = true; });
    AddMessageHandler("dismissedStoreProductViewController", [this](const std::string&) { m_isShowRate = false; });
}

// ---- properties

bool PluginManager::netAvailable() const {
    return GetWorld().GetDevice().reachability != engine::NetworkReachability::NotReachable;
}

bool PluginManager::isWifi() const {
    return GetWorld().GetDevice().reachability == engine::NetworkReachability::ReachableViaLocalAreaNetwork;
}

InternalSDKManagerScript* PluginManager::internalSDk() {
    // The null test makes creation and name registration happen once. The other getters follow the
    // same pattern; the returned pointer stays owned by this object, so callers must not delete
    // it.
    if (!m_internalSDk) {
        m_internalSDk = std::make_unique<InternalSDKManagerScript>();
        m_internalSDk->setVessomNameForInternal(Object()->Name());
    }
    return m_internalSDk.get();
}

AdsManagerScript* PluginManager::adsPlugin() {
    if (!m_adsPlugin) {
        m_adsPlugin = std::make_unique<AdsManagerScript>();
        m_adsPlugin->SetVessomName(Object()->Name());
    }
    return m_adsPlugin.get();
}

AnalyticsSDKScript* PluginManager::analyticsPlugin() {
    if (!m_analyticsPlugin) m_analyticsPlugin = std::make_unique<AnalyticsSDKScript>();
    return m_analyticsPlugin.get();
}

MoreGameManagerScript* PluginManager::moreGame() {
    // Like analyticsPlugin(), this getter sends no receiver name when it makes the facade.
    if (!m_moreGamePage) m_moreGamePage = std::make_unique<MoreGameManagerScript>();
    return m_moreGamePage.get();
}

NewsBlastScript* PluginManager::newsBlast() {
    if (!m_newsBlast) {
        m_newsBlast = std::make_unique<NewsBlastScript>();
        m_newsBlast->SetVessomNameForNB(Object()->Name());
    }
    return m_newsBlast.get();
}

RateToolScript* PluginManager::rateTool() {
    if (!m_rateTool) {
        m_rateTool = std::make_unique<RateToolScript>();
        m_rateTool->SetVessomNameForRT(Object()->Name());
    }
    return m_rateTool.get();
}

ShareControllerScript* PluginManager::sharePlugin() {
    if (!m_sharePlugin) {
        m_sharePlugin = std::make_unique<ShareControllerScript>();
        m_sharePlugin->SetVessomNameForShare(Object()->Name());
    }
    return m_sharePlugin.get();
}

RuntimePermissionScript* PluginManager::permissiom() {
    if (!m_permissiom) {
        m_permissiom = std::make_unique<RuntimePermissionScript>();
        m_permissiom->setVessomName(Object()->Name());
    }
    return m_permissiom.get();
}

// ---- operations

void PluginManager::AddNetworkCheckCallBack(std::function<void(std::string)> onNetworkIsReady) {
    // Stored before the native call, so an answer arriving during that call already finds the
    // callback.
    _OnNetworkSuccess = std::move(onNetworkIsReady);
    try {
        // The result is dropped on purpose: first use makes the ads facade and registers its
        // receiver name before the ready signal goes out.
        adsPlugin();
        engine::NativeValue sdk = AndroidHelper::Singleton(kSdkRoot);
        AndroidHelper::Call(sdk, "zorbIsReady", native::kVoid);
    } catch (const std::exception& e) {
        // The callback stays stored after a failure, so a later OnNetworkIsReady still calls it.
        Log::Warning(std::string("Something is wrong while atempt to notify zorb is ready ") + e.what());
    }
}

void PluginManager::AddUserDataCallBack(std::function<void(std::string)> onUserIsReady) {
    _OnUserSuccess = std::move(onUserIsReady);
}

void PluginManager::SetLanguage(const std::string& lang) {
    // The emptiness test matters at the start: _currentLang is then "" too, and without it
    // SetLanguage("") would return with no table loaded.
    if (!lang.empty() && lang == _currentLang) return;
    _currentLang = lang;
    // Dropped before loading so that keys missing from the new table do not show the old
    // language's text. If the new table cannot be loaded, it stays empty and lookups give "".
    _localization.clear();
    // Exact names only; anything else, such as "Japanese" or "", takes the English branch.
    if (lang == "ChineseSimplified" || lang == "ChineseTraditional" || lang == "Chinese") {
        internalSDk()->setLanguage("zh");
        LoadTable(chinese, "pluginmanager_zh");
    } else {
        internalSDk()->setLanguage("en");
        LoadTable(english, "pluginmanager_en");
    }
}

void PluginManager::LoadTable(const engine::Handle<engine::TextAsset>& asset, const char* resource) {
    std::optional<std::string> text;
    if (asset)
        text = std::string(asset->Text());
    else
        text = TextResources::Load(resource);
    // Neither source gave text: the table is left as the caller prepared it, without an error.
    if (!text) return;
    size_t start = 0;
    // The <= ends the loop safely because start finally becomes size + 1. For "k=v\n", size 4, the
    // first pass leaves start at 4, the second reads an empty line and sets start to 5.
    while (start <= text->size()) {
        size_t end = text->find('\n', start);
        if (end == std::string::npos) end = text->size();
        std::string line = text->substr(start, end - start);
        start = end + 1;
        // Skips blank lines, including the lone "\r" that an empty line leaves in text with CRLF
        // endings.
        if (line.size() <= 1) continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        // The value stops at a second '=': "a=b=c" stores "b" under "a". When there is none, the
        // value runs to the end of the line.
        size_t second = line.find('=', eq + 1);
        std::string value = line.substr(eq + 1, second == std::string::npos ? std::string::npos : second - eq - 1);
        // Assignment, not insertion, so the last of several lines with the same key wins.
        _localization[line.substr(0, eq)] = value;
    }
}

std::string PluginManager::GetLocalization(const std::string& key) {
    // An empty table counts as not loaded. With supportLocalization off, the device language is
    // not consulted here.
    if (_localization.empty()) SetLanguage(supportLocalization ? GetWorld().GetDevice().language : "English");
    auto it = _localization.find(key);
    return it == _localization.end() ? std::string() : it->second;
}

void PluginManager::StartToCheckMicrophone() { internalSDk()->startToCheckMicrophone(); }
void PluginManager::StopCheckingMicrophone() { internalSDk()->stopCheckingMicrophone(); }
void PluginManager::RateUs() { internalSDk()->rateUs(); }
bool PluginManager::HasRated() { return rateTool()->HasRated(); }

void PluginManager::RequestPermission() {
    // PERMISSION is a scoped enum and does not convert implicitly, hence the cast; the flag is bit
    // 23, so 8388608 is passed.
    permissiom()->requestRuntimePermissions(100, static_cast<int64_t>(PERMISSION::kWriteExternalStorage));
}

void PluginManager::QuitGame() { AndroidHelper::Call(AndroidHelper::getObj(), "quitGame", native::kVoid); }

// ---- native callbacks

void PluginManager::OnNetworkIsReady(const std::string& message) {
    if (!_OnNetworkSuccess) return;
    // Cleared before the call, so a callback that throws or registers anew is not lost or repeated.
    auto callback = std::move(_OnNetworkSuccess);
    // A moved-from std::function is in an unspecified state, so this assignment is what makes the
    // empty test above reliable for the next message.
    _OnNetworkSuccess = nullptr;
    InvokeGuarded("PluginManager>>OnNetworkIsReady 处理有异常:", callback, message);
}

void PluginManager::OnUserDataIsReady(const std::string& message) {
    if (!_OnUserSuccess) return;
    // Taken out before it runs, as in OnNetworkIsReady, so the callback may itself call
    // AddUserDataCallBack and the new function survives.
    auto callback = std::move(_OnUserSuccess);
    _OnUserSuccess = nullptr;
    InvokeGuarded("PluginManager>>OnUserDataIsReady 处理有异常:", callback, message);
}

void PluginManager::OnRestoreUserDataSuccessfully(const std::string& message) {
    // Not one-shot, unlike the two callbacks above: the field is kept, so a further message calls
    // it again. The failure counterpart works the same way.
    InvokeGuarded("PluginManager>>OnRestoreUserDataSuccessfully 处理有异常:", OnRestoreUserSuccess, message);
}

void PluginManager::OnRestoreUserDataFailed(const std::string& message) {
    InvokeGuarded("PluginManager>>OnRestoreUserDataFailed 处理有异常:", OnRestoreUserFail, message);
}

void PluginManager::MicrophoneStatusInfo(const std::string& message) {
    kLog.Info("MicrophoneStatusInfo: " + message);
    // Throws on text that is not a JSON object. The handler from RegisterCallbacks catches that,
    // but a direct caller must do so itself.
    MicrophoneStatus info = MicrophoneStatus::FromJson(message);
    kLog.Info("info.volume: " + std::to_string(info.volume));
    // Without a state there is nothing to choose a callback by, so a payload with only a volume is
    // logged and dropped.
    if (!info.state || info.state->empty()) return;
    kLog.Info("info.state: " + *info.state);
    if (*info.state == "OK") {
        // A payload that lacks "volume" passes on the record's initial -100.
        InvokeGuarded("PluginManager>>OnBlowing 处理有异常:", OnBlowing, info.volume);
    } else if (*info.state == "BLOWED") {
        InvokeGuarded("PluginManager>>OnBlowSuccessfully 处理有异常:", OnBlowSuccessfully);
    } else {
        std::string error = info.error.value_or("");
        kLog.Info("info.error: " + error);
        // Stopped before the callback runs, so a callback that starts a new check does not have it
        // stopped right afterwards. The two branches above leave the check as it is.
        StopCheckingMicrophone();
        InvokeGuarded("PluginManager>>OnBlowFailed 处理有异常:", OnBlowFailed, error);
    }
}

namespace {
// The counterpart of InvokeGuarded for events without arguments: a std::exception from Raise is
// logged and goes no further. The four handlers below therefore drop their message text.
void RaiseGuarded(const char* logLine, const ScriptEvent<>& event) {
    try {
        event.Raise();
    } catch (const std::exception& e) {
        Log::Exception(std::string(logLine) + e.what());
    }
}
}  // namespace

void PluginManager::OnShareSuccessed(const std::string&) {
    RaiseGuarded("PluginManager>>OnShareDidSuccessed 处理有异常:", OnShareDidSuccessed);
}
void PluginManager::OnShareFailed(const std::string&) {
    RaiseGuarded("PluginManager>>OnShareDidFailed 处理有异常:", OnShareDidFailed);
}
void PluginManager::OnSaveImageSuccessed(const std::string&) {
    RaiseGuarded("PluginManager>>OnImageSaveSuccessed 处理有异常:", OnImageSaveSuccessed);
}
void PluginManager::OnSaveImageFailed(const std::string&) {
    RaiseGuarded("PluginManager>>OnImageSaveFailed 处理有异常:", OnImageSaveFailed);
}

void PluginManager::OnPickImageFinished(const std::string& message) {
    constexpr const char* kTextureLine = "PluginManager>>OnPickTextureFromAlbum 处理有异常:";
    if (message.empty()) {
        // An empty message reaches the texture callback alone, as null; OnPickImageFromAlbum hears
        // nothing.
        InvokeGuarded(kTextureLine, OnPickTextureFromAlbum, nullptr);
        return;
    }
    std::string path = SingleSlashes(PickImageFinished::FromJson(message).path);
    InvokeGuarded("PluginManager>>OnPickImageFromAlbum 处理有异常:", OnPickImageFromAlbum, path);
    // Saves reading and decoding when nobody wants the texture. Tested after the path callback, so
    // a texture callback installed by that one still counts.
    if (!OnPickTextureFromAlbum) return;
    // Stays null through both failures below, so the texture callback is told of an unreadable or
    // undecodable file as well.
    engine::Texture2D* texture = nullptr;
    std::string bytes, why;
    if (!engine::ReadFile(path, bytes, &why)) {
        kLog.Warning("OnPickImageFinished: cannot read the picked file: " + why);
    } else if (auto decoded = engine::Texture2D::Decode(path, bytes, why)) {
        // The raw pointer is taken before the move, which may leave decoded empty; from then on
        // the asset store keeps the texture.
        texture = decoded.get();
        engine::AssetStore::Shared().Keep(std::move(decoded));
    } else {
        kLog.Warning("OnPickImageFinished: the picked file is not a picture: " + why);
    }
    // Called once: a callback that throws is logged, not called again with null.
    InvokeGuarded(kTextureLine, OnPickTextureFromAlbum, texture);
}

void PluginManager::onPermissionGranted(const std::string& requestCode) {
    // Grants and denials share one callback field: the flag tells them apart, and the request code
    // stays text.
    InvokeGuarded("PluginManager>>OnPermissionAction 处理有异常:", OnPermissionAction, true, requestCode);
}

void PluginManager::onPermissionDenied(const std::string& requestCode) {
    InvokeGuarded("PluginManager>>OnPermissionAction 处理有异常:", OnPermissionAction, false, requestCode);
}

void PluginManager::OnNeedUpgradeVersion(const std::string& message) {
    // Only the exact text "true" counts; "True", "1" and an empty message all give false.
    InvokeGuarded("PluginManager>>OnUpgradeAction 处理有异常:", OnUpgradeAction, message == "true");
}

void PluginManager::InstallTestBuildAnswer() {
    AppConst::testBuildQuery = [] {
        // Looked up at each query instead of captured, so the function can be installed before the
        // manager exists. Without a manager the answer is true; with one, the query may make the
        // internal facade.
        PluginManager* pm = Instance();
        return pm ? pm->internalSDk()->isTestMode() : true;
    };
}

}  // namespace lumo
