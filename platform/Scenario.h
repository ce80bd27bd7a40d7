// Scenario: how the stand-in native SDK plays a phone: the network the engine
// reports, the answers of chosen methods (a value, a sequence of values, or an
// error), and reactions (after a call, send a callback to a receiver some frames
// later). Read from JSON (docs/native.md); every class, method, signature,
// receiver and callback name is checked against the catalog, so a misspelling
// is an error, not a silent default.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Device.h"
#include "engine/native/NativeValue.h"

namespace lumo::platform {

// One answer of a call: a value of the method's result type, or an error.
struct AnswerStep {
    engine::NativeValue value;
    std::optional<std::string> error;
};

struct ScenarioAnswer {
    std::string className;
    std::string method;
    std::string signature;  // empty: every overload
    std::vector<AnswerStep> steps;  // taken in turn; the last one repeats
};

struct Reaction {
    std::string className;  // the call that triggers it
    std::string method;
    std::string signature;            // empty: any overload
    std::optional<nlohmann::json> args;  // when set, the argument values must equal these
    std::optional<nlohmann::json> result;  // when set, the call's result value must equal this
    std::string send;   // callback method
    std::string to;     // receiver role ("internal", "ads", ...) or object name
    std::string arg;    // the callback's one string argument
    int afterFrames = 1;  // delivered at the start of the N-th frame after the call
    double afterSeconds = 0.0;  // when above 0: delivered this many seconds of the world clock after the call
    int times = -1;       // how often it fires (-1: every time)
};

class Scenario {
public:
    // The deepest nesting of arrays and objects a scenario file may hold.
    static constexpr int kMaxDepth = 64;
    std::optional<engine::NetworkReachability> reachability;
    std::vector<ScenarioAnswer> answers;
    std::vector<Reaction> reactions;

    // A production store build outside China: network available, OnNetworkIsReady
    // three frames after zorbIsReady, not a test build, store "gp", no remote server lists.
    static Scenario BuiltIn();
    // Every method answers its off-phone default; nothing reacts.
    static Scenario Defaults() { return Scenario(); }
    // The scenario of `text`, laid over the built-in one unless it says "builtIn": false.
    // Null with `error` set when the text is not a valid scenario.
    static std::optional<Scenario> Parse(std::string_view text, std::string& error);
    static std::optional<Scenario> Load(const std::string& path, std::string& error);

    // Adds an answer, replacing earlier ones for the same method (and signature).
    void SetAnswer(ScenarioAnswer answer);
    // Adds a reaction after the existing ones; false with `error` when it names something unknown.
    bool AddReaction(Reaction reaction, std::string& error);
    // Checks and fills in an answer or a reaction (as Parse does).
    static bool Check(ScenarioAnswer& answer, std::string& error);
    static bool Check(Reaction& reaction, std::string& error);

private:
    static std::optional<Scenario> Parse(std::string_view text, std::string& error, bool overBuiltIn);
};

// The value of `json` for the result descriptor, or null with `error`.
std::optional<engine::NativeValue> NativeFromJson(std::string_view descriptor, const nlohmann::json& json,
                                                  std::string& error);

}  // namespace lumo::platform
