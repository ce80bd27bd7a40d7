/*
 * Gives C++ callers typed access to the app's internal Android object, for dialogs, settings,
 * account data, store links and device queries. Almost every method is a thin wrapper: it names an
 * operation, Invoke looks up the native method name in m_methods, and the result is read back as
 * the declared type. Saving an image is the exception, as it combines a native storage path with
 * local file work and then a native refresh. The table is filled in the constructor, so it is
 * ready before the first call.
 */
#include "services/QorvInternalAdapter.h"

#include <filesystem>

#include "engine/core/Log.h"
#include "engine/files/FileUtil.h"
#include "engine/native/NativeError.h"
#include "services/AndroidHelper.h"
#include "services/NativeTypes.h"

namespace lumo {
namespace {

using engine::NativeValue;
namespace fs = std::filesystem;

constexpr engine::LogTag kLog{"QorvInternalAdapter>> "};

// Shortens the wrapping of string arguments in the calls below.
NativeValue S(const std::string& s) { return NativeValue::String(s); }

// Album folders come from scripts: they stay inside the storage root.
bool SafeAlbumFolder(const std::string& dir) {
    fs::path p(dir);
    // Refuses anything with a root of its own, because the folder is meant to be appended to the
    // storage root. An empty folder passes and means the root itself.
    if (p.is_absolute() || p.has_root_name() || p.has_root_directory()) return false;
    // Whole path components are compared, not substrings: "pics/../other" is refused, while "a..b"
    // is accepted as an ordinary name.
    for (auto& part : p)
        if (part == "..") return false;
    return true;
}

// Formats the device's local time as fourteen digits for a four-digit year, with no separators, so
// 07:08:09 ends the string as 070809. Names in this form sort by local time.
std::string TimeStamp(std::time_t t) {
    // localtime_r fills this caller-owned struct, which avoids the shared buffer that plain
    // localtime uses.
    std::tm local{};
    localtime_r(&t, &local);
    // Fourteen digits and the terminator need 15 bytes, so 32 leaves room to spare.
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d%H%M%S", &local);
    return buf;
}

}  // namespace

// The static local runs the constructor, and so fills the method table, on the first call only.
// The pointer stays owned by this function.
QorvInternalAdapter* QorvInternalAdapter::getInstance() {
    static QorvInternalAdapter instance;
    return &instance;
}

// Left is the operation name used by the wrappers below, right is the native method name. Many
// pairs are equal but some differ, such as isRated and isRate or goAppStore and go2MarketDetail.
// The right-hand text is handed to the native call exactly as spelled, so tidying a spelling
// changes which method is asked for.
QorvInternalAdapter::QorvInternalAdapter()
    : m_methods{
          {"doNewsBlast", "doNewsBlast"},
          {"setVessName", "setVessomName"},
          {"rateUs", "rateUs"},
          {"rateUsInApp", "rateUsInApp"},
          {"isRated", "isRate"},
          {"openUrl", "openUrl"},
          {"refreshDCIM", "refreshDCIM"},
          {"getSdcardPath", "getSdCardPath"},
          {"popAlertDialog", "popAlertDialog"},
          {"sendEmail", "sendMailByIntent"},
          {"sendEmailAndFilePic", "sendEmailAndFilePic"},
          {"showMoreGames", "showMoreGame"},
          {"makeToast", "makeToast"},
          {"checkNetworkAvailable", "checkNetworkAvailable"},
          {"isTablet", "isTablet"},
          {"densityScale", "densityScale"},
          {"endSession", "endSession"},
          {"listAssetFiles", "listAssetFiles"},
          {"showNetworkAlert", "showNetworkAlertDlg"},
          {"showLoadingView", "showLoadingView"},
          {"removeLoadingView", "closeLoadingView"},
          {"dataSync", "userDataSync"},
          {"getUserData", "getUserData"},
          {"updateUserData", "updateUserData"},
          {"getUserID", "getUserId"},
          {"isAccountAvailable", "isAccountLoggedin"},
          {"dataSyncByUserid", "dataManualRestore"},
          {"goAddAccount", "goAddAccountSetting"},
          {"goNetworkSetting", "goNetworkSetting"},
          {"openUrlInApp", "openUrlInAPP"},
          {"getFreeSpace", "getFreeSpace"},
          {"isDebug", "isDebug"},
          {"enableNotification", "enableNotification"},
          {"disableNotification", "disableNotificaton"},
          {"getUserNotificationStatus", "getUserNotificationStatus"},
          {"goNotificationSetting", "goNotificationSetting"},
          {"isSysNotificationEnable", "isSystemNotificationAvailable"},
          {"checkAppVersion", "checkAppVersion"},
          {"goAppStore", "go2MarketDetail"},
          {"recordZorbException", "recordZorbException"},
          {"pickImageFromAlbum", "selectImageFromAlbum"},
          {"getMainAppUrls", "getMainAppDynamicUrls"},
          {"isCN", "isCN"},
          {"messageTriggerEvent", "inAppMsgTriggerEvent"},
          {"getCommonValue", "getCommonKeyValue"},
          {"getCommonValueByIndex", "getCommonKeyValueByIndex"},
          {"getCountryCode", "getCountryCode"},
          {"startToCheckMicrophone", "startToCheckMicrophone"},
          {"stopCheckingMicrophone", "stopCheckingMicrophone"},
          {"getAppIconPath", "getAppIconPath"},
          {"getAppName", "getAppName"},
          {"getAppStoreCode", "getAppStoreCode"},
          {"getAppStoreName", "getAppStoreName"},
          {"getPrivacyUrl", "getPrivacyUrl"},
          {"getTermOfUseUrl", "getTermOfUseUrl"},
          {"getContactUsUrl", "getContactUsUrl"},
      } {}

// Single route from the wrappers to the native object, which is fetched again on each call.
// `operation` must be a key of m_methods: at() throws std::out_of_range for an unknown one, so a
// new wrapper needs a table entry as well. `result` names the native return type and has to agree
// with the As... accessor the caller uses.
NativeValue QorvInternalAdapter::Invoke(const char* operation, const char* result, const std::vector<NativeValue>& args) {
    return AndroidHelper::Call(AndroidHelper::getInternalAndroidObject(), m_methods.at(operation), result, args);
}

// The result stays optional, so callers have to deal with a missing string separately from an
// empty one. saveImageToAlbum does this for the storage root.
std::optional<std::string> QorvInternalAdapter::InvokeString(const char* operation, const std::vector<NativeValue>& args) {
    return Invoke(operation, native::kString, args).AsString();
}

void QorvInternalAdapter::doNewsBlast() { Invoke("doNewsBlast", native::kVoid); }
void QorvInternalAdapter::setVessName(const std::string& receiverName) { Invoke("setVessName", native::kVoid, {S(receiverName)}); }
void QorvInternalAdapter::rateUs() { Invoke("rateUs", native::kVoid); }
void QorvInternalAdapter::rateUsInApp() { Invoke("rateUsInApp", native::kVoid); }
bool QorvInternalAdapter::isRated() { return Invoke("isRated", native::kBoolean).AsBoolean(); }
void QorvInternalAdapter::openUrl(const std::string& url) { Invoke("openUrl", native::kVoid, {S(url)}); }
void QorvInternalAdapter::refreshDCIM(const std::string& filePath) { Invoke("refreshDCIM", native::kVoid, {S(filePath)}); }
std::optional<std::string> QorvInternalAdapter::getSdcardPath() { return InvokeString("getSdcardPath"); }
void QorvInternalAdapter::popAlertDialog(const std::string& message) { Invoke("popAlertDialog", native::kVoid, {S(message)}); }
// The table sends this to sendMailByIntent, while the variant with a picture keeps its own name.
// Subject comes before message in both.
void QorvInternalAdapter::sendEmail(const std::string& subject, const std::string& message) {
    Invoke("sendEmail", native::kVoid, {S(subject), S(message)});
}
void QorvInternalAdapter::sendEmailAndFilePic(const std::string& subject, const std::string& message,
                                              const std::string& imagePath) {
    Invoke("sendEmailAndFilePic", native::kVoid, {S(subject), S(message), S(imagePath)});
}
void QorvInternalAdapter::showMoreGames() { Invoke("showMoreGames", native::kVoid); }
void QorvInternalAdapter::makeToast(const std::string& message) { Invoke("makeToast", native::kVoid, {S(message)}); }
bool QorvInternalAdapter::checkNetworkAvailable() { return Invoke("checkNetworkAvailable", native::kBoolean).AsBoolean(); }
bool QorvInternalAdapter::isTablet() { return Invoke("isTablet", native::kBoolean).AsBoolean(); }
float QorvInternalAdapter::densityScale() { return Invoke("densityScale", native::kFloat).AsFloat(); }
void QorvInternalAdapter::endSession() { Invoke("endSession", native::kVoid); }
// The native result is an integer, so this does not hand back the file names themselves.
int32_t QorvInternalAdapter::listAssetFiles(const std::string& path) {
    return Invoke("listAssetFiles", native::kInt, {S(path)}).AsInt();
}
void QorvInternalAdapter::showNetworkAlert() { Invoke("showNetworkAlert", native::kVoid); }
// Showing and removing are separate calls with no count kept here, so whoever shows the view must
// see that it is removed on every way out, as the interstitial retry task does.
void QorvInternalAdapter::showLoadingView() { Invoke("showLoadingView", native::kVoid); }
void QorvInternalAdapter::removeLoadingView() { Invoke("removeLoadingView", native::kVoid); }
void QorvInternalAdapter::dataSync() { Invoke("dataSync", native::kVoid); }
std::optional<std::string> QorvInternalAdapter::getUserData() { return InvokeString("getUserData"); }
// The native method returns nothing, so true only means that the call came back without throwing.
// It does not report whether the data was stored.
bool QorvInternalAdapter::updateUserData(const std::string& jsonText) {
    Invoke("updateUserData", native::kVoid, {S(jsonText)});
    return true;
}
std::optional<std::string> QorvInternalAdapter::getUserID() { return InvokeString("getUserID"); }
bool QorvInternalAdapter::isAccountAvailable() { return Invoke("isAccountAvailable", native::kBoolean).AsBoolean(); }
// Reaches the native method dataManualRestore, a different one from the userDataSync behind
// dataSync.
void QorvInternalAdapter::dataSyncByUserid(const std::string& userId) { Invoke("dataSyncByUserid", native::kVoid, {S(userId)}); }
void QorvInternalAdapter::goAddAccount() { Invoke("goAddAccount", native::kVoid); }
void QorvInternalAdapter::goNetworkSetting() { Invoke("goNetworkSetting", native::kVoid); }
void QorvInternalAdapter::openUrlInApp(const std::string& url) { Invoke("openUrlInApp", native::kVoid, {S(url)}); }
int32_t QorvInternalAdapter::getFreeSpace() { return Invoke("getFreeSpace", native::kInt).AsInt(); }
bool QorvInternalAdapter::isDebug() { return Invoke("isDebug", native::kBoolean).AsBoolean(); }
void QorvInternalAdapter::enableNotification() { Invoke("enableNotification", native::kVoid); }
void QorvInternalAdapter::disableNotification() { Invoke("disableNotification", native::kVoid); }
// Asks a different native method from isSysNotificationEnable below, so the two answers can differ
// and one should not replace the other.
bool QorvInternalAdapter::getUserNotificationStatus() { return Invoke("getUserNotificationStatus", native::kBoolean).AsBoolean(); }
void QorvInternalAdapter::goNotificationSetting() { Invoke("goNotificationSetting", native::kVoid); }
bool QorvInternalAdapter::isSysNotificationEnable() { return Invoke("isSysNotificationEnable", native::kBoolean).AsBoolean(); }
void QorvInternalAdapter::checkAppVersion() { Invoke("checkAppVersion", native::kVoid); }
void QorvInternalAdapter::goAppStore() { Invoke("goAppStore", native::kVoid); }
// All three arguments are strings, so the compiler will not catch a swap; the order is name,
// message, stack trace.
void QorvInternalAdapter::recordZorbException(const std::string& name, const std::string& message,
                                              const std::string& stackTrace) {
    Invoke("recordZorbException", native::kVoid, {S(name), S(message), S(stackTrace)});
}
// Returns nothing, so a caller cannot get the picked image from this call.
void QorvInternalAdapter::pickImageFromAlbum() { Invoke("pickImageFromAlbum", native::kVoid); }
std::optional<std::string> QorvInternalAdapter::getMainAppUrls() { return InvokeString("getMainAppUrls"); }
bool QorvInternalAdapter::isCN() { return Invoke("isCN", native::kBoolean).AsBoolean(); }
void QorvInternalAdapter::messageTriggerEvent(const std::string& eventName) {
    Invoke("messageTriggerEvent", native::kVoid, {S(eventName)});
}
std::optional<std::string> QorvInternalAdapter::getCommonValue() { return InvokeString("getCommonValue"); }
// The index is passed on without a range check, so callers should be ready for a missing string.
std::optional<std::string> QorvInternalAdapter::getCommonValueByIndex(int32_t index) {
    return InvokeString("getCommonValueByIndex", {NativeValue::Int(index)});
}
std::optional<std::string> QorvInternalAdapter::getCountryCode() { return InvokeString("getCountryCode"); }
void QorvInternalAdapter::startToCheckMicrophone() { Invoke("startToCheckMicrophone", native::kVoid); }
void QorvInternalAdapter::stopCheckingMicrophone() { Invoke("stopCheckingMicrophone", native::kVoid); }
std::optional<std::string> QorvInternalAdapter::getAppIconPath() { return InvokeString("getAppIconPath"); }
std::optional<std::string> QorvInternalAdapter::getAppName() { return InvokeString("getAppName"); }
int32_t QorvInternalAdapter::getAppStoreCode() { return Invoke("getAppStoreCode", native::kInt).AsInt(); }
std::optional<std::string> QorvInternalAdapter::getAppStoreName() { return InvokeString("getAppStoreName"); }
std::optional<std::string> QorvInternalAdapter::getPrivacyUrl() { return InvokeString("getPrivacyUrl"); }
std::optional<std::string> QorvInternalAdapter::getTermOfUseUrl() { return InvokeString("getTermOfUseUrl"); }
std::optional<std::string> QorvInternalAdapter::getContactUsUrl() { return InvokeString("getContactUsUrl"); }

// Writes `data` to a time-stamped .png file in an album folder under the native storage root and
// returns its full path. Every refusal or file error gives nullopt, and all but a missing root or
// missing data also log a warning. The bytes are written as given, so the caller must already have
// them in PNG form.
std::optional<std::string> QorvInternalAdapter::saveImageToAlbum(const std::string& dir,
                                                                 const std::optional<std::string>& data) {
    std::optional<std::string> root = getSdcardPath();
    if (!root || !data) return std::nullopt;
    // An empty root has to stop here: with the folder "Pics" the path below would become "/Pics",
    // at the top of the file system instead of inside the storage area.
    if (root->empty()) {
        kLog.Warning("saveImageToAlbum: the native side gave an empty storage root");
        return std::nullopt;
    }
    // The check must come before the path is joined and the directory created, or a refused folder
    // name could already have left a directory outside the root.
    if (!SafeAlbumFolder(dir)) {
        kLog.Warning("saveImageToAlbum: album folder refused (absolute or climbing out): " + dir);
        return std::nullopt;
    }
    // A root of "/sdcard" and a folder "Pics" give "/sdcard/Pics".
    std::string folder = *root + "/" + dir;
    std::string error;
    // The folder may not exist yet on the first save, and the file write below needs it in place.
    if (!engine::EnsureDirectory(folder, &error)) {
        kLog.Warning("saveImageToAlbum: " + error);
        return std::nullopt;
    }
    std::string file = folder + "/" + TimeStamp(now()) + ".png";
    if (!engine::WriteFileAtomic(file, *data, &error)) {
        kLog.Warning("saveImageToAlbum: " + error);
        return std::nullopt;
    }
    // The refresh comes last because it is given the path of the new file, which must be fully
    // written by then. A failed write returns earlier, so the native side is not told about a file
    // that was not saved.
    refreshDCIM(file);
    return file;
}

}  // namespace lumo
