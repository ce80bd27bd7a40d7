/*
 * Passes app-level requests to the native adapter on a phone platform and gives fixed answers
 * elsewhere, so callers need no platform checks of their own. Each use of the adapter comes after
 * an OnPhonePlatform test, and off a phone getInstance is not called at all. Commands then do
 * nothing, and most queries answer false, zero or an empty string. The one piece of state used
 * here is the receiver name, which saveToAlbum needs for reporting its outcome, so it has to be
 * set before an image is saved.
 */
#include "services/InternalSDKManagerScript.h"

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "services/PhonePlatform.h"
#include "services/QorvInternalAdapter.h"

namespace lumo {
namespace {

QorvInternalAdapter& Native() { return *QorvInternalAdapter::getInstance(); }

// Off a phone a string query answers "".
InternalSDKManagerScript::NullableString Empty() { return std::string(); }

}  // namespace

// Finds the scene object by name at the moment of the call, so the receiver may be created or
// replaced between messages. With an empty name, no current world or no such object, the message
// is dropped without an error. The result of SendMessage is not looked at either, so a receiver
// lacking the method goes unreported.
void NotifyReceiver(const std::string& receiverName, const std::string& method, const std::string& arg) {
    if (receiverName.empty()) return;
    engine::World* world = engine::World::Current();
    if (!world) return;
    if (engine::SceneObject* target = world->Find(receiverName)) target->SendMessage(method, arg);
}

void InternalSDKManagerScript::setVessomNameForInternal(const std::string& receiverName) {
    // Stored on every platform and before the native call, because saveToAlbum sends its result
    // from this side using this copy, while the adapter gets the name for itself.
    m_receiverName = receiverName;
    if (OnPhonePlatform()) Native().setVessName(receiverName);
}

void InternalSDKManagerScript::popAlertDialog(const std::string& message) {
    if (OnPhonePlatform()) Native().popAlertDialog(message);
}
void InternalSDKManagerScript::makeToast(const std::string& message) {
    if (OnPhonePlatform()) Native().makeToast(message);
}
void InternalSDKManagerScript::showNetworkAlert() {
    if (OnPhonePlatform()) Native().showNetworkAlert();
}
void InternalSDKManagerScript::showLoadingView() {
    if (OnPhonePlatform()) Native().showLoadingView();
}
void InternalSDKManagerScript::removeLoadingView() {
    if (OnPhonePlatform()) Native().removeLoadingView();
}
void InternalSDKManagerScript::showMoreGames() {
    if (OnPhonePlatform()) Native().showMoreGames();
}
void InternalSDKManagerScript::doNewsBlast() {
    if (OnPhonePlatform()) Native().doNewsBlast();
}

// The && stops before Native() off a phone, so the adapter is not created there. The false given
// then cannot be told apart from a real lack of network.
bool InternalSDKManagerScript::checkNetworkAvailable() { return OnPhonePlatform() && Native().checkNetworkAvailable(); }
bool InternalSDKManagerScript::isTablet() { return OnPhonePlatform() && Native().isTablet(); }
// Off a phone the scale is 0, not 1, so a caller that divides by it or multiplies sizes with it
// has to handle that case.
float InternalSDKManagerScript::densityScale() { return OnPhonePlatform() ? Native().densityScale() : 0.0f; }
InternalSDKManagerScript::NullableString InternalSDKManagerScript::getSDCardPath() {
    // On a phone the adapter's answer is passed on as it is; the empty string stands only for the
    // missing platform. The other string queries follow the same pattern.
    return OnPhonePlatform() ? Native().getSdcardPath() : Empty();
}
// Off a phone this reads as no free space, which matters to a caller that checks for room before
// writing.
int32_t InternalSDKManagerScript::getFreeSpaceSize() { return OnPhonePlatform() ? Native().getFreeSpace() : 0; }
int32_t InternalSDKManagerScript::listAssetFiles(const std::string& path) {
    return OnPhonePlatform() ? Native().listAssetFiles(path) : 0;
}
InternalSDKManagerScript::NullableString InternalSDKManagerScript::getCountryCode() {
    return OnPhonePlatform() ? Native().getCountryCode() : Empty();
}
bool InternalSDKManagerScript::isInCN() { return OnPhonePlatform() && Native().isCN(); }
// The exception among the yes or no queries: off a phone the answer is true, so desktop runs count
// as test mode.
bool InternalSDKManagerScript::isTestMode() { return OnPhonePlatform() ? Native().isDebug() : true; }

// On a phone platform the answer is a plain false. Elsewhere it is judged from the screen's shape,
// where CameraBannerAdjust uses it to add extra height to the banner strip.
bool InternalSDKManagerScript::hasNotch() {
    if (OnPhonePlatform()) return false;
    engine::World* world = engine::World::Current();
    if (!world) return false;
    const float w = static_cast<float>(world->GetDevice().screenWidth);
    const float h = static_cast<float>(world->GetDevice().screenHeight);
    // Keeps a screen without a size yet from causing a division by zero below.
    if (w <= 0 || h <= 0) return false;
    // Both ratios are tried so that portrait and landscape give the same answer. 2400 x 1080 gives
    // about 2.22 and counts as notched; 1920 x 1080 gives about 1.78 and does not, nor does a
    // ratio of exactly 2.
    return w / h > 2.0f || h / w > 2.0f;
}

InternalSDKManagerScript::NullableString InternalSDKManagerScript::getAppName() {
    return OnPhonePlatform() ? Native().getAppName() : Empty();
}
InternalSDKManagerScript::NullableString InternalSDKManagerScript::getAppIconPath() {
    return OnPhonePlatform() ? Native().getAppIconPath() : Empty();
}
int32_t InternalSDKManagerScript::getAppStoreCode() { return OnPhonePlatform() ? Native().getAppStoreCode() : 0; }
InternalSDKManagerScript::NullableString InternalSDKManagerScript::getAppStoreName() {
    // Off a phone a fixed store name is given in place of the empty string, so a caller that shows
    // or compares the name still has one.
    return OnPhonePlatform() ? Native().getAppStoreName() : NullableString("AppStore");
}
InternalSDKManagerScript::NullableString InternalSDKManagerScript::getPrivacyUrl() {
    return OnPhonePlatform() ? Native().getPrivacyUrl() : Empty();
}
InternalSDKManagerScript::NullableString InternalSDKManagerScript::getTermOfUseUrl() {
    return OnPhonePlatform() ? Native().getTermOfUseUrl() : Empty();
}
InternalSDKManagerScript::NullableString InternalSDKManagerScript::getContactUsUrl() {
    return OnPhonePlatform() ? Native().getContactUsUrl() : Empty();
}
InternalSDKManagerScript::NullableString InternalSDKManagerScript::getMainAppUrls() {
    return OnPhonePlatform() ? Native().getMainAppUrls() : Empty();
}
InternalSDKManagerScript::NullableString InternalSDKManagerScript::getCommonValue() {
    return OnPhonePlatform() ? Native().getCommonValue() : Empty();
}
InternalSDKManagerScript::NullableString InternalSDKManagerScript::getCommonValueByIndex(int32_t index) {
    return OnPhonePlatform() ? Native().getCommonValueByIndex(index) : Empty();
}

void InternalSDKManagerScript::refreshDCIM(const std::string& sFileDir) {
    if (OnPhonePlatform()) Native().refreshDCIM(sFileDir);
}

// The integer argument is ignored, and the image bytes go to the adapter even when they are
// absent. Off a phone neither outcome message is sent, so a caller must not wait for one there.
void InternalSDKManagerScript::saveToAlbum(const std::optional<std::string>& imageBytes, int32_t, const std::string& dir) {
    if (!OnPhonePlatform()) return;
    std::optional<std::string> path = Native().saveImageToAlbum(dir, imageBytes);
    // A missing path and an empty path both count as failure. The receiver is told before this
    // method returns, so its handler runs inside the caller's own call.
    if (path && !path->empty())
        NotifyReceiver(m_receiverName, "OnSaveImageSuccessed", "saved successfully");
    else
        NotifyReceiver(m_receiverName, "OnSaveImageFailed", "saved failed");
}

void InternalSDKManagerScript::pickImageFromAlbum() {
    if (OnPhonePlatform()) Native().pickImageFromAlbum();
}
void InternalSDKManagerScript::sendEmail(const std::string& subject, const std::string& body) {
    if (OnPhonePlatform()) Native().sendEmail(subject, body);
}
void InternalSDKManagerScript::sendEmailAndFilePic(const std::string& subject, const std::string& message,
                                                   const std::string& fileName) {
    if (OnPhonePlatform()) Native().sendEmailAndFilePic(subject, message, fileName);
}

InternalSDKManagerScript::NullableString InternalSDKManagerScript::getUserData() {
    return OnPhonePlatform() ? Native().getUserData() : Empty();
}
bool InternalSDKManagerScript::setUserData(const std::string& jsonData) {
    // False means either that the adapter refused the data or that there is no phone platform; the
    // caller cannot tell which.
    return OnPhonePlatform() && Native().updateUserData(jsonData);
}
void InternalSDKManagerScript::dataSyncForAndroid() {
    if (OnPhonePlatform()) Native().dataSync();
}
void InternalSDKManagerScript::dataSyncByUserid(const std::string& userid) {
    if (OnPhonePlatform()) Native().dataSyncByUserid(userid);
}
bool InternalSDKManagerScript::isAccountAvailable() { return OnPhonePlatform() && Native().isAccountAvailable(); }
InternalSDKManagerScript::NullableString InternalSDKManagerScript::getUserID() {
    return OnPhonePlatform() ? Native().getUserID() : Empty();
}
void InternalSDKManagerScript::goAccountSetting() {
    if (OnPhonePlatform()) Native().goAddAccount();
}

void InternalSDKManagerScript::goNetworkSetting() {
    if (OnPhonePlatform()) Native().goNetworkSetting();
}
// The system's notification setting and the user's own status are separate adapter queries, so the
// two methods can give different answers on the same device.
bool InternalSDKManagerScript::isSysNotificationEnabled() { return OnPhonePlatform() && Native().isSysNotificationEnable(); }
bool InternalSDKManagerScript::isUserNotificationEnabled() {
    return OnPhonePlatform() && Native().getUserNotificationStatus();
}
void InternalSDKManagerScript::switchNotificationStatus(bool enabled) {
    // A single check up front covers both branches, each of which uses the adapter.
    if (!OnPhonePlatform()) return;
    if (enabled)
        Native().enableNotification();
    else
        Native().disableNotification();
}
void InternalSDKManagerScript::goToNotificationSettings() {
    if (OnPhonePlatform()) Native().goNotificationSetting();
}

void InternalSDKManagerScript::rateUs() {
    if (OnPhonePlatform()) Native().rateUs();
}
void InternalSDKManagerScript::startAutoRateUs() {
    if (OnPhonePlatform()) Native().rateUsInApp();
}
void InternalSDKManagerScript::checkVersion() {
    if (OnPhonePlatform()) Native().checkAppVersion();
}
bool InternalSDKManagerScript::goToAppStore() {
    if (OnPhonePlatform()) Native().goAppStore();
    return false;
}
void InternalSDKManagerScript::openUrlInApp(const std::string& url) {
    if (OnPhonePlatform()) Native().openUrlInApp(url);
}

void InternalSDKManagerScript::messageTriggerEvent(const std::string& eventName) {
    // An empty event name is dropped on every platform, before the adapter is reached.
    if (eventName.empty()) return;
    if (OnPhonePlatform()) Native().messageTriggerEvent(eventName);
}
void InternalSDKManagerScript::endSession() {
    if (OnPhonePlatform()) Native().endSession();
}
void InternalSDKManagerScript::RecordCustomException(const std::string& name, const std::string& message,
                                                     const std::string& stackTrace) {
    // The three texts are handed over unchanged; off a phone the record is dropped, so it leaves
    // no trace in a desktop run.
    if (OnPhonePlatform()) Native().recordZorbException(name, message, stackTrace);
}

void InternalSDKManagerScript::startToCheckMicrophone() {
    if (OnPhonePlatform()) Native().startToCheckMicrophone();
}
void InternalSDKManagerScript::stopCheckingMicrophone() {
    if (OnPhonePlatform()) Native().stopCheckingMicrophone();
}

}  // namespace lumo
