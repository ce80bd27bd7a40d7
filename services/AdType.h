// AdType: the ad kinds of the native ads manager. There is no 2721.
#pragma once

#include <cstdint>

namespace lumo {

enum class AdType : int32_t {
    AdTypeBannerAds = 2720,
    AdTypeInterstitialAds = 2722,
    AdTypeCrossPromoAds = 2723,
    AdTypeRewardedAds = 2724,
    AdTypeNativeAds = 2725,
    AdTypeNone = -1,
};

// Interstitial, cross-promotion or rewarded: an ad that covers the screen.
inline bool IsFullScreenAd(AdType t) {
    return t == AdType::AdTypeInterstitialAds || t == AdType::AdTypeCrossPromoAds || t == AdType::AdTypeRewardedAds;
}

}  // namespace lumo
