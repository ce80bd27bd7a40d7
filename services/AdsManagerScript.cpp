/*
 * Passes ad requests from scripts to the one QorvAdsZorbAdapter instance. Each method asks
 * OnPhonePlatform before it touches Native(), so a call off a phone does not even fetch the
 * adapter. The class adds no state of its own; a new operation needs the same test first.
 */
#include "services/AdsManagerScript.h"

#include "services/PhonePlatform.h"
#include "services/QorvAdsZorbAdapter.h"

namespace lumo {
namespace {
QorvAdsZorbAdapter& Native() { return *QorvAdsZorbAdapter::getInstance(); }
}  // namespace

void AdsManagerScript::SetVessomName(const std::string& receiverName) {
    if (OnPhonePlatform()) Native().setVessName(receiverName);
}
// The && stops at a failed platform test, so false means either no phone or a refusal by the
// native side.
bool AdsManagerScript::ShowAd(AdType adType) { return OnPhonePlatform() && Native().showAd(adType); }
bool AdsManagerScript::ShowAdWithInfo(AdType adType, const std::map<std::string, std::string>& dic) {
    return OnPhonePlatform() && Native().showAdWithInfo(adType, dic);
}
void AdsManagerScript::RemoveAd(AdType adType) {
    if (OnPhonePlatform()) Native().removeAd(adType);
}
void AdsManagerScript::SetPosition(AdType adType, BannerAdPosition positionType) {
    if (OnPhonePlatform()) Native().setPosition(adType, positionType);
}
glm::vec2 AdsManagerScript::GetBannerSize() {
    if (!OnPhonePlatform()) return {0.0f, 0.0f};
    // The pair is unpacked as width, then height, and becomes x and y.
    auto [w, h] = Native().getBannerSize(AdType::AdTypeBannerAds);
    return {w, h};
}
void AdsManagerScript::StartAdsRequests() {
    if (OnPhonePlatform()) Native().StartAdsRequests();
}
void AdsManagerScript::StopAdsRequests() {
    if (OnPhonePlatform()) Native().StopAdsRequests();
}
void AdsManagerScript::NotifyToPreloadAds() {
    if (OnPhonePlatform()) Native().NotifyToPreloadAds();
}
bool AdsManagerScript::IsBannerShowing() { return OnPhonePlatform() && Native().IsBannerShowing(); }

}  // namespace lumo
