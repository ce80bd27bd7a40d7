// InternalSDKManagerScript: the scripts' face of the native internal SDK:
// dialogs and views, device queries, app identity, album and mail, account data,
// notifications, store and rating, events, microphone. Every operation tests for
// a phone platform first: on a phone it forwards to QorvInternalAdapter and
// returns the result unchanged (a null string stays null; a native failure
// throws engine::NativeError); off a phone it calls nothing and answers its
// fixed default: "" for strings, false, 0, nothing, unless noted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/core/EngineObject.h"

namespace lumo {

class InternalSDKManagerScript : public engine::EngineObject {
public:
    using NullableString = std::optional<std::string>;

    // registration: remembers the name, then registers it with the native side.
    void setVessomNameForInternal(const std::string& receiverName);
    // The remembered receiver name ("" before registration).
    const std::string& receiverName() const { return m_receiverName; }

    // dialogs and views
    void popAlertDialog(const std::string& message);
    void makeToast(const std::string& message);
    void showNetworkAlert();
    void showLoadingView();
    void removeLoadingView();
    void showMoreGames();
    void doNewsBlast();

    // device queries
    bool checkNetworkAvailable();
    bool isTablet();
    float densityScale();
    NullableString getSDCardPath();
    int32_t getFreeSpaceSize();
    int32_t listAssetFiles(const std::string& path);
    NullableString getCountryCode();
    bool isInCN();
    // Phone: the native test-build answer; off a phone: true.
    bool isTestMode();
    // Phone: false; off a phone: whether the screen's sides differ by more than twice.
    bool hasNotch();

    // app identity
    NullableString getAppName();
    NullableString getAppIconPath();
    int32_t getAppStoreCode();
    // Off a phone: "AppStore".
    NullableString getAppStoreName();
    NullableString getPrivacyUrl();
    NullableString getTermOfUseUrl();
    NullableString getContactUsUrl();
    NullableString getMainAppUrls();
    NullableString getCommonValue();
    NullableString getCommonValueByIndex(int32_t index);

    // album and mail
    void refreshDCIM(const std::string& sFileDir);
    // Phone: saves into the album folder `dir`, then tells the remembered receiver
    // "OnSaveImageSuccessed" or, for a null or empty path, "OnSaveImageFailed".
    // `dataLength` is not used.
    void saveToAlbum(const std::optional<std::string>& imageBytes, int32_t dataLength, const std::string& dir);
    void pickImageFromAlbum();
    void sendEmail(const std::string& subject, const std::string& body);
    void sendEmailAndFilePic(const std::string& subject, const std::string& message, const std::string& fileName);

    // account data
    NullableString getUserData();
    // Phone: true after forwarding; off a phone: false.
    bool setUserData(const std::string& jsonData);
    void dataSyncForAndroid();
    void dataSyncByUserid(const std::string& userid);
    bool isAccountAvailable();
    NullableString getUserID();
    void goAccountSetting();

    // settings and notifications
    void goNetworkSetting();
    bool isSysNotificationEnabled();
    bool isUserNotificationEnabled();
    // Phone: enables (true) or disables (false) the app's notifications.
    void switchNotificationStatus(bool enabled);
    void goToNotificationSettings();
    void registerNotification() {}

    // store, rating, version
    void rateUs();
    void startAutoRateUs();
    void checkVersion();
    // Forwards on a phone; false on every platform.
    bool goToAppStore();
    void openUrlInApp(const std::string& url);

    // events and sessions; an empty event name calls nothing.
    void messageTriggerEvent(const std::string& eventName);
    void endSession();
    void RecordCustomException(const std::string& name, const std::string& message, const std::string& stackTrace);

    // microphone
    void startToCheckMicrophone();
    void stopCheckingMicrophone();

    // language and sign-in: fixed answers on every platform.
    void setLanguage(const std::string& language) {}
    void startToCheckNetwork() {}
    void SignInWithApple() {}
    void SignInWithFacebook() {}
    void SignInWithWeChat() {}
    int32_t IsSignedIn() { return -1; }
    bool IsFinishedSignIn() { return false; }
    void OpenStore(const std::string& storeId, bool inapp, const std::string& ct, const std::string& pt, float offsetY) {}
    bool HasInstalledApp(const std::string& token) { return false; }
    bool OpenApp(const std::string& token) { return false; }

private:
    std::string m_receiverName;
};

// Sends the by-name message at once to the active scene object `receiverName`,
// when there is one (the album save's notification).
void NotifyReceiver(const std::string& receiverName, const std::string& method, const std::string& arg);

}  // namespace lumo
