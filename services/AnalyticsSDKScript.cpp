/*
 * Passes sessions, events and settings from scripts to the one QorvAnalyticsAdapter instance. Each
 * method tests OnPhonePlatform before calling Native(), so off a phone events are dropped, not
 * queued for later. No state is kept here, not even the debug flag.
 */
#include "services/AnalyticsSDKScript.h"

#include "services/PhonePlatform.h"
#include "services/QorvAnalyticsAdapter.h"

namespace lumo {
namespace {
QorvAnalyticsAdapter& Native() { return *QorvAnalyticsAdapter::getInstance(); }
}  // namespace

void AnalyticsSDKScript::StartSession(int32_t types) {
    if (OnPhonePlatform()) Native().startSession(types);
}
void AnalyticsSDKScript::StartAllSessions() {
    if (OnPhonePlatform()) Native().startAllSession();
}
void AnalyticsSDKScript::EndSession() {
    if (OnPhonePlatform()) Native().endSession();
}
void AnalyticsSDKScript::SendEvent(const std::string& action, const std::string& label) {
    if (OnPhonePlatform()) Native().sendEvent(action, label);
}
void AnalyticsSDKScript::SendEvent(const std::string& category, const std::string& action, const std::string& label,
                                   int64_t value) {
    if (OnPhonePlatform()) Native().sendEvent(category, action, label, value);
}
// The argument types pick the overload: a string and a map come here and use sendEventByMap, while
// two strings, or three and a number, go to sendEvent.
void AnalyticsSDKScript::SendEvent(const std::string& eventName, const std::map<std::string, std::string>& data) {
    if (OnPhonePlatform()) Native().sendEventByMap(eventName, data);
}
void AnalyticsSDKScript::SendScreenEvent(const std::string& screenName) {
    if (OnPhonePlatform()) Native().sendScreen(screenName);
}
void AnalyticsSDKScript::SendSubAppName(const std::string& name) {
    if (OnPhonePlatform()) Native().sendSubAppName(name);
}
void AnalyticsSDKScript::SetDebugMode(bool bIsDebug) {
    if (OnPhonePlatform()) Native().setDebugMode(bIsDebug);
}
// Off a phone the answer is a fixed true, whatever SetDebugMode was given, because that call is
// dropped there.
bool AnalyticsSDKScript::GetDebugMode() { return OnPhonePlatform() ? Native().getDebugMode() : true; }
void AnalyticsSDKScript::SetUserProperty(const std::string& key, const std::string& value) {
    if (OnPhonePlatform()) Native().setUserProperty(key, value);
}

}  // namespace lumo
