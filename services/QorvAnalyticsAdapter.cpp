/*
 * Passes analytics calls on to the Android analytics manager. Each method fetches the manager
 * through Analytics(), wraps its arguments as native values and names the native method inline.
 * Nothing is queued or stored here, so calls reach the native side in the order they are made.
 */
#include "services/QorvAnalyticsAdapter.h"

#include "services/AndroidHelper.h"
#include "services/NativeTypes.h"

namespace lumo {
namespace {
using engine::NativeValue;
NativeValue S(const std::string& s) { return NativeValue::String(s); }
NativeValue Analytics() { return AndroidHelper::getAnalyticsManagerAndroidObject(); }
}  // namespace

// One adapter without state of its own serves the whole process; callers must not delete it.
QorvAnalyticsAdapter* QorvAnalyticsAdapter::getInstance() {
    static QorvAnalyticsAdapter instance;
    return &instance;
}

void QorvAnalyticsAdapter::startSession(int32_t providers) {
    AndroidHelper::Call(Analytics(), "startSession", native::kVoid, {NativeValue::Int(providers)});
}
// The native name is plural, startAllSessions, unlike the method here.
void QorvAnalyticsAdapter::startAllSession() { AndroidHelper::Call(Analytics(), "startAllSessions", native::kVoid); }
void QorvAnalyticsAdapter::endSession() { AndroidHelper::Call(Analytics(), "endSession", native::kVoid); }
void QorvAnalyticsAdapter::sendEvent(const std::string& action, const std::string& label) {
    AndroidHelper::Call(Analytics(), "sendEvent", native::kVoid, {S(action), S(label)});
}
// Both overloads use the native name sendEvent, so only the argument list tells them apart: two
// strings, or three strings and a long. Keep the order and types when editing either.
void QorvAnalyticsAdapter::sendEvent(const std::string& category, const std::string& action, const std::string& label,
                                     int64_t value) {
    AndroidHelper::Call(Analytics(), "sendEvent", native::kVoid, {S(category), S(action), S(label), NativeValue::Long(value)});
}
void QorvAnalyticsAdapter::sendScreen(const std::string& screenName) {
    AndroidHelper::Call(Analytics(), "sendScreenEvent", native::kVoid, {S(screenName)});
}
void QorvAnalyticsAdapter::setDebugMode(bool debug) {
    AndroidHelper::Call(Analytics(), "setDebugMode", native::kVoid, {NativeValue::Boolean(debug)});
}
bool QorvAnalyticsAdapter::getDebugMode() {
    return AndroidHelper::Call(Analytics(), "getDebugMode", native::kBoolean).AsBoolean();
}
void QorvAnalyticsAdapter::sendEventByMap(const std::string& eventName, const std::map<std::string, std::string>& parameters) {
    NativeValue target = Analytics();
    // The map is converted to a Java map first, since a C++ map cannot be passed as a native
    // argument.
    NativeValue map = AndroidHelper::javaMapFromDic(parameters);
    AndroidHelper::Call(target, "sendEventByMap", native::kVoid, {S(eventName), map});
}
void QorvAnalyticsAdapter::sendSubAppName(const std::string& subAppName) {
    AndroidHelper::Call(Analytics(), "setSubAppName", native::kVoid, {S(subAppName)});
}
// The native name is plural, but one call carries a single property and value.
void QorvAnalyticsAdapter::setUserProperty(const std::string& property, const std::string& value) {
    AndroidHelper::Call(Analytics(), "setUserProperties", native::kVoid, {S(property), S(value)});
}

}  // namespace lumo
