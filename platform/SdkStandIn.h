// SdkStandIn: the phone's native SDK, played on the desktop behind the engine's
// native-call interface (with --platform android or ios). It knows exactly the
// classes, methods and signatures of the catalog and refuses anything else;
// answers each call from the scenario or with its off-phone default; records
// every call; and sends callbacks by method name to receiver objects through the
// engine's queued channel, on the main thread, in order. Only the callbacks
// declared for a receiver can be sent; others are dropped with a log line.
#pragma once

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/native/NativeBridge.h"
#include "platform/CallRecord.h"
#include "platform/Scenario.h"

namespace lumo::engine {
class World;
}

namespace lumo::platform {

class StandInObject;
struct MethodSpec;

class SdkStandIn final : public engine::NativeBridge {
public:
    explicit SdkStandIn(Scenario scenario = Scenario::BuiltIn());
    ~SdkStandIn() override;

    // Makes a stand-in for `scenario`, gives `world` the scenario's network and
    // installs it as the native bridge. Returns it (the bridge keeps it too).
    static std::shared_ptr<SdkStandIn> Install(engine::World& world, Scenario scenario = Scenario::BuiltIn());

    // ---- the native-call interface
    engine::NativeResult<engine::NativeClass> FindClass(std::string_view qualifiedName) override;
    engine::NativeResult<engine::NativeValue> GetStaticField(const engine::NativeClass& cls, std::string_view field,
                                                             std::string_view signature) override;
    engine::NativeResult<engine::NativeValue> NewObject(const engine::NativeClass& cls, std::string_view signature,
                                                        const std::vector<engine::NativeValue>& args) override;
    engine::NativeResult<engine::NativeValue> CallMethod(const engine::NativeValue& target, std::string_view method,
                                                         std::string_view signature,
                                                         const std::vector<engine::NativeValue>& args) override;
    engine::NativeResult<engine::NativeValue> CurrentActivity() override;

    // ---- callbacks
    // Sends `method` with `arg` to `to` (a receiver role such as "internal" or
    // "ads", or an object name) at the start of the `afterFrames`-th next frame.
    // False, with a log line, when that receiver declares no such callback or
    // has not been registered.
    // With `afterSeconds` above 0 the callback waits that long on the world clock instead of frames.
    bool Send(const std::string& to, const std::string& method, const std::string& arg = {}, int afterFrames = 1,
              double afterSeconds = 0.0);

    // The object name registered for a role ("" before registration).
    std::string ReceiverOf(const std::string& role) const;

    // ---- the record
    const std::vector<CallRecord>& Calls() const { return m_calls; }
    // The method calls named `method` (of any class), in order.
    std::vector<CallRecord> CallsTo(std::string_view method) const;
    void ClearCalls() { m_calls.clear(); }
    // Also writes each call as one JSON line to `path` (truncated first).
    bool SetLogFile(const std::string& path, std::string* error = nullptr);

    // ---- answers at run time (tests)
    Scenario& GetScenario() { return m_scenario; }
    // Answers that method (every overload when `signature` is empty) from now on.
    void Answer(const std::string& className, const std::string& method, std::vector<AnswerStep> steps,
                const std::string& signature = {});

private:
    struct Outcome {
        engine::NativeValue value;
        std::optional<std::string> error;
    };
    Outcome Respond(const std::string& className, const MethodSpec& spec, const std::vector<engine::NativeValue>& args);
    void React(const std::string& className, const std::string& method, const std::string& signature,
               const std::vector<engine::NativeValue>& args, const engine::NativeValue& result);
    void Record(CallRecord record);
    std::shared_ptr<StandInObject> InstanceOf(const std::string& className);

    Scenario m_scenario;
    std::map<std::string, size_t> m_answerCursor;  // answer index -> next step
    std::map<size_t, int> m_reactionFired;         // reaction index -> times fired
    std::map<std::string, std::shared_ptr<StandInObject>> m_instances;
    std::shared_ptr<StandInObject> m_activity;
    std::map<std::string, std::string> m_receivers;  // role -> registered object name
    std::vector<CallRecord> m_calls;
    std::ofstream m_log;
};

}  // namespace lumo::platform
