// AdsManagerScript: the scripts' face of the native ads manager. Every operation
// tests for a phone platform first; off a phone it calls nothing and answers
// false, (0, 0) or nothing. A native failure throws engine::NativeError.
#pragma once

#include <map>
#include <string>

#include <glm/vec2.hpp>

#include "engine/core/EngineObject.h"
#include "services/AdType.h"
#include "services/BannerAdPosition.h"

namespace lumo {

class AdsManagerScript : public engine::EngineObject {
public:
    void SetVessomName(const std::string& receiverName);
    // Whether the native side accepted the request.
    bool ShowAd(AdType adType);
    bool ShowAdWithInfo(AdType adType, const std::map<std::string, std::string>& dic);
    void RemoveAd(AdType adType);
    void SetPosition(AdType adType, BannerAdPosition positionType);
    // The banner's (width, height), always asked for the banner type.
    glm::vec2 GetBannerSize();
    void StartAdsRequests();
    void StopAdsRequests();
    void NotifyToPreloadAds();
    bool IsBannerShowing();
    // True on every platform.
    bool CanShowAdOnResume() { return true; }
    // Does nothing on every platform.
    void ZorbIsReady() {}
};

}  // namespace lumo
