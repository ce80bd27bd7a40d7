// QorvInternalAdapter: the native internal SDK (device, account, UI, rating,
// sharing, crash records), one operation per native method. Results come back
// unchanged (a null String stays null); native failures throw engine::NativeError.
#pragma once

#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/native/NativeValue.h"

namespace lumo {

class QorvInternalAdapter {
public:
    // Made on first use, kept for the process.
    static QorvInternalAdapter* getInstance();

    void doNewsBlast();
    void setVessName(const std::string& receiverName);
    void rateUs();
    void rateUsInApp();
    bool isRated();
    void openUrl(const std::string& url);
    void refreshDCIM(const std::string& filePath);
    std::optional<std::string> getSdcardPath();
    void popAlertDialog(const std::string& message);
    void sendEmail(const std::string& subject, const std::string& message);
    void sendEmailAndFilePic(const std::string& subject, const std::string& message, const std::string& imagePath);
    void showMoreGames();
    void makeToast(const std::string& message);
    bool checkNetworkAvailable();
    bool isTablet();
    float densityScale();
    void endSession();
    int32_t listAssetFiles(const std::string& path);
    void showNetworkAlert();
    void showLoadingView();
    void removeLoadingView();
    void dataSync();
    std::optional<std::string> getUserData();
    // The native method returns nothing; this answers true once it was called.
    bool updateUserData(const std::string& jsonText);
    std::optional<std::string> getUserID();
    bool isAccountAvailable();
    void dataSyncByUserid(const std::string& userId);
    void goAddAccount();
    void goNetworkSetting();
    void openUrlInApp(const std::string& url);
    int32_t getFreeSpace();
    bool isDebug();
    void enableNotification();
    void disableNotification();
    bool getUserNotificationStatus();
    void goNotificationSetting();
    bool isSysNotificationEnable();
    void checkAppVersion();
    void goAppStore();
    void recordZorbException(const std::string& name, const std::string& message, const std::string& stackTrace);
    void pickImageFromAlbum();
    std::optional<std::string> getMainAppUrls();
    bool isCN();
    void messageTriggerEvent(const std::string& eventName);
    std::optional<std::string> getCommonValue();
    std::optional<std::string> getCommonValueByIndex(int32_t index);
    std::optional<std::string> getCountryCode();
    void startToCheckMicrophone();
    void stopCheckingMicrophone();
    std::optional<std::string> getAppIconPath();
    std::optional<std::string> getAppName();
    int32_t getAppStoreCode();
    std::optional<std::string> getAppStoreName();
    std::optional<std::string> getPrivacyUrl();
    std::optional<std::string> getTermOfUseUrl();
    std::optional<std::string> getContactUsUrl();

    // Writes `data` as "<storage root>/<dir>/<yyyyMMddHHmmss>.png" (local time),
    // replacing a file of that name, has the gallery index it and returns its
    // path. Null on an input-output failure: no or empty storage root, no data, a
    // `dir` that is absolute or climbs out with "..", a directory or file that
    // cannot be written. A failing native call throws.
    std::optional<std::string> saveImageToAlbum(const std::string& dir, const std::optional<std::string>& data);
    // Calls nothing.
    void cancelShowNewsBlast() {}

    // The clock of the album file names (replaced by tests).
    std::function<std::time_t()> now = [] { return std::time(nullptr); };

private:
    QorvInternalAdapter();
    engine::NativeValue Invoke(const char* operation, const char* result, const std::vector<engine::NativeValue>& args = {});
    std::optional<std::string> InvokeString(const char* operation, const std::vector<engine::NativeValue>& args = {});

    // Adapter operation -> native method name, set once.
    const std::map<std::string, std::string> m_methods;
};

}  // namespace lumo
