/*
 * Forwards ad requests to the Android ads manager through AndroidHelper::Call. Every request
 * fetches the manager object again through Ads(), so no native reference is kept between calls. Ad
 * types travel as plain integers, and the native method names come from the constants in the
 * header.
 */
#include "services/QorvAdsZorbAdapter.h"

#include "services/AndroidHelper.h"
#include "services/NativeTypes.h"

namespace lumo {
namespace {
using engine::NativeValue;
// The enum's numeric value is what the native side receives, so renumbering AdType changes the
// meaning of these calls.
NativeValue I(AdType t) { return NativeValue::Int(static_cast<int32_t>(t)); }
NativeValue Ads() { return AndroidHelper::getAdsManagerAndroidObject(); }
}  // namespace

// The static local is built once, even with concurrent first calls. The adapter owns itself, so
// callers must not delete the pointer.
QorvAdsZorbAdapter* QorvAdsZorbAdapter::getInstance() {
    static QorvAdsZorbAdapter instance;
    return &instance;
}

bool QorvAdsZorbAdapter::showAd(AdType adType) {
    return AndroidHelper::Call(Ads(), showAdMethod, native::kBoolean, {I(adType)}).AsBoolean();
}

bool QorvAdsZorbAdapter::showAdWithInfo(AdType adType, const std::map<std::string, std::string>& info) {
    NativeValue target = Ads();
    NativeValue map = AndroidHelper::javaMapFromDic(info);
    return AndroidHelper::Call(target, showAdWithInfoMethod, native::kBoolean, {I(adType), map}).AsBoolean();
}

void QorvAdsZorbAdapter::removeAd(AdType adType) { AndroidHelper::Call(Ads(), removeAdMethod, native::kVoid, {I(adType)}); }

void QorvAdsZorbAdapter::setPosition(AdType adType, BannerAdPosition position) {
    AndroidHelper::Call(Ads(), setBannerPositionMethod, native::kVoid,
                        {I(adType), NativeValue::Int(static_cast<int32_t>(position))});
}

void QorvAdsZorbAdapter::setVessName(const std::string& receiverName) {
    AndroidHelper::Call(Ads(), setVessNameMethod, native::kVoid, {NativeValue::String(receiverName)});
}

// Integer results are widened to float, so 320 and 50 become {320.0f, 50.0f}.
std::pair<float, float> QorvAdsZorbAdapter::getBannerSize(AdType adType) {
    int32_t w = AndroidHelper::Call(Ads(), getAdBannerWidthMethod, native::kInt, {I(adType)}).AsInt();
    int32_t h = AndroidHelper::Call(Ads(), getAdBannerHeightMethod, native::kInt, {I(adType)}).AsInt();
    return {static_cast<float>(w), static_cast<float>(h)};
}

// Stop and Start reach the native side as interruptAds and recoveryAds, the names to search for
// there.
void QorvAdsZorbAdapter::StopAdsRequests() { AndroidHelper::Call(Ads(), interruptAdsMethod, native::kVoid); }
void QorvAdsZorbAdapter::StartAdsRequests() { AndroidHelper::Call(Ads(), recoveryAdsMethod, native::kVoid); }
void QorvAdsZorbAdapter::NotifyToPreloadAds() { AndroidHelper::Call(Ads(), notifyToPreloadAdsMethod, native::kVoid); }
bool QorvAdsZorbAdapter::IsBannerShowing() {
    return AndroidHelper::Call(Ads(), isBannerShowingMethod, native::kBoolean).AsBoolean();
}

}  // namespace lumo
