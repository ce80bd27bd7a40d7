// QorvAdsZorbAdapter: the native ads manager. Results come back unchanged;
// native failures throw engine::NativeError.
#pragma once

#include <map>
#include <string>
#include <utility>

#include "services/AdType.h"
#include "services/BannerAdPosition.h"

namespace lumo {

class QorvAdsZorbAdapter {
public:
    // Made on first use, kept for the process.
    static QorvAdsZorbAdapter* getInstance();

    // Whether the native side accepted the request.
    bool showAd(AdType adType);
    bool showAdWithInfo(AdType adType, const std::map<std::string, std::string>& info);
    void removeAd(AdType adType);
    void setPosition(AdType adType, BannerAdPosition position);
    void setVessName(const std::string& receiverName);
    // (width, height) from two native calls, width first, each with `adType`.
    std::pair<float, float> getBannerSize(AdType adType);
    void StopAdsRequests();
    void StartAdsRequests();
    void NotifyToPreloadAds();
    bool IsBannerShowing();

    // The native method names, set when the adapter is made.
    const std::string showAdMethod = "showAd";
    const std::string showAdWithInfoMethod = "showAdWithInfo";
    const std::string removeAdMethod = "removeAd";
    const std::string setBannerPositionMethod = "setBannerPosition";
    const std::string setVessNameMethod = "setVessName";
    const std::string getAdBannerWidthMethod = "getAdBannerWidth";
    const std::string getAdBannerHeightMethod = "getAdBannerHeight";
    const std::string interruptAdsMethod = "interruptAds";
    const std::string recoveryAdsMethod = "recoveryAds";
    const std::string notifyToPreloadAdsMethod = "notifyToPreloadAds";
    const std::string isBannerShowingMethod = "isBannerShowing";

private:
    QorvAdsZorbAdapter() = default;
};

}  // namespace lumo
