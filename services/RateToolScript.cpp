/*
 * Guards each rating call with the platform test and then forwards it to the shared
 * QorvInternalAdapter.
 */
#include "services/RateToolScript.h"

#include "services/PhonePlatform.h"
#include "services/QorvInternalAdapter.h"

namespace lumo {
namespace {
QorvInternalAdapter& Native() { return *QorvInternalAdapter::getInstance(); }
}  // namespace

void RateToolScript::SetVessomNameForRT(const std::string& receiverName) {
    if (OnPhonePlatform()) Native().setVessName(receiverName);
}
void RateToolScript::RateForID(const std::string&, const std::string&) {
    if (OnPhonePlatform()) Native().rateUs();
}
// The platform test stands first, so off a phone the adapter is not even created by this call.
bool RateToolScript::HasRated() { return OnPhonePlatform() && Native().isRated(); }
void RateToolScript::OpenUrl(const std::string& url) {
    if (OnPhonePlatform()) Native().openUrl(url);
}

}  // namespace lumo
