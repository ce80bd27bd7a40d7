// QorvAnalyticsAdapter: the native analytics manager. Native failures throw
// engine::NativeError.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace lumo {

class QorvAnalyticsAdapter {
public:
    // Made on first use, kept for the process.
    static QorvAnalyticsAdapter* getInstance();

    // `providers`: AnalyticsType flags, passed as an int.
    void startSession(int32_t providers);
    void startAllSession();
    void endSession();
    void sendEvent(const std::string& action, const std::string& label);
    // `value` travels as a long.
    void sendEvent(const std::string& category, const std::string& action, const std::string& label, int64_t value);
    void sendScreen(const std::string& screenName);
    void setDebugMode(bool debug);
    bool getDebugMode();
    void sendEventByMap(const std::string& eventName, const std::map<std::string, std::string>& parameters);
    void sendSubAppName(const std::string& subAppName);
    void setUserProperty(const std::string& property, const std::string& value);

private:
    QorvAnalyticsAdapter() = default;
};

}  // namespace lumo
