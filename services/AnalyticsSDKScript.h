// AnalyticsSDKScript: the scripts' face of the native analytics manager. On a
// phone every operation forwards (a native failure throws engine::NativeError);
// off a phone it calls nothing (GetDebugMode answers true).
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "engine/core/EngineObject.h"

namespace lumo {

class AnalyticsSDKScript : public engine::EngineObject {
public:
    // `types`: AnalyticsType flags.
    void StartSession(int32_t types);
    void StartAllSessions();
    void EndSession();
    void SendEvent(const std::string& action, const std::string& label);
    void SendEvent(const std::string& category, const std::string& action, const std::string& label, int64_t value);
    // The event with its parameters (keys and values non-null).
    void SendEvent(const std::string& eventName, const std::map<std::string, std::string>& data);
    void SendScreenEvent(const std::string& screenName);
    void SendSubAppName(const std::string& name);
    void SetDebugMode(bool bIsDebug);
    bool GetDebugMode();
    void SetUserProperty(const std::string& key, const std::string& value);
};

}  // namespace lumo
