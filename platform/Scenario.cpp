/*
 * Turns JSON text into a Scenario of answers and reactions, checking the classes, methods and
 * signatures they name against SdkCatalog so that a mistake shows at load time. Parse validates
 * the top level, starts from the built-in scenario or an empty one, and lays the text's own
 * entries over it. Failure travels as an empty optional, vector or string, or as false, with a
 * message in `error`, and the first one ends the parse. Check and AddReaction apply the catalog's
 * rules to entries that are already built.
 */
#include "platform/Scenario.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "engine/core/NumberRange.h"
#include "engine/files/FileUtil.h"
#include "engine/native/NativeSignature.h"
#include "platform/SdkCatalog.h"

namespace lumo::platform {
namespace {

using engine::NativeValue;
using nlohmann::json;

// Goes through the same Parse as a scenario file, so each class, method and callback named here
// must be in SdkCatalog. A single bad entry would turn BuiltIn into an empty scenario.
constexpr const char* kBuiltIn = R"({
  "reachability": "wifi",
  "answers": [
    {"class": "com.common.android.InternalInterfaceManager", "method": "isDebug", "value": false},
    {"class": "com.common.android.InternalInterfaceManager", "method": "isCN", "value": false},
    {"class": "com.common.android.InternalInterfaceManager", "method": "getAppStoreName", "value": "gp"},
    {"class": "com.common.android.InternalInterfaceManager", "method": "getMainAppDynamicUrls", "value": ""},
    {"class": "com.common.android.InternalInterfaceManager", "method": "checkNetworkAvailable", "value": true},
    {"class": "com.common.android.analyticscenter.AnalyticsManager", "method": "getDebugMode", "value": false}
  ],
  "reactions": [
    {"when": {"class": "com.common.android.utils.ZeltSDK", "method": "zorbIsReady"},
     "send": "OnNetworkIsReady", "to": "internal", "arg": "network is ready", "afterFrames": 3}
  ]
})";

// A whole number that fits 64 bits signed; read as signed, 2^64-1 would pass as -1.
bool IsInteger(const json& j) {
    // The JSON library keeps 3 as unsigned, -3 as signed and 3.0 as floating point, so the first
    // two pass and 3.0 is refused.
    return j.is_number_integer() && (!j.is_number_unsigned() || j.get<uint64_t>() <= uint64_t(INT64_MAX));
}

// How deeply `j` nests arrays and objects, counted without recursion and only
// up to `limit` + 1.
int NestingDepth(const json& j, int limit) {
    // A plain value counts 0, {} counts 1 and {"a": [1]} counts 2: the object gives 1, the array
    // inside it 2, and the number adds nothing.
    int deepest = 0;
    std::vector<std::pair<const json*, int>> stack{{&j, 0}};
    while (!stack.empty()) {
        auto [v, depth] = stack.back();
        stack.pop_back();
        if (!v->is_structured()) continue;
        deepest = std::max(deepest, depth + 1);
        // One level too many already decides the caller's test, so the rest of the tree is not
        // walked.
        if (deepest > limit) return deepest;
        for (const json& child : *v) stack.emplace_back(&child, depth + 1);
    }
    return deepest;
}

std::optional<engine::NetworkReachability> ParseReachability(const std::string& s) {
    if (s == "wifi") return engine::NetworkReachability::ReachableViaLocalAreaNetwork;
    if (s == "carrier") return engine::NetworkReachability::ReachableViaCarrierDataNetwork;
    if (s == "none") return engine::NetworkReachability::NotReachable;
    return std::nullopt;
}

std::string Where(const std::string& cls, const std::string& method) { return cls + "." + method; }

// A missing optional key counts as success and leaves `out` as it was. A key that is present must
// hold a string even when optional, so null is refused.
bool ReadString(const json& o, const char* key, std::string& out, bool required, std::string& error) {
    auto it = o.find(key);
    if (it == o.end()) {
        if (required) error = std::string("missing \"") + key + "\"";
        return !required;
    }
    if (!it->is_string()) {
        error = std::string("\"") + key + "\" must be a string";
        return false;
    }
    out = it->get<std::string>();
    return true;
}

// Declared ahead because ResultOf needs it before its definition.
std::vector<const MethodSpec*> Addressed(const std::string& cls, const std::string& method, const std::string& signature,
                                         std::string& error);

// The one result descriptor of the addressed overloads, or empty with `error`.
std::string ResultOf(const std::string& cls, const std::string& method, const std::string& signature, std::string& error) {
    auto overloads = Addressed(cls, method, signature, error);
    if (overloads.empty()) return {};
    // The parse result is used without a test, so signatures in the catalog must be well formed.
    // With overloads ()V and (I)Z and no signature given, the first yields V, the second Z, and
    // the answer is refused; naming one signature leaves a single overload to look at.
    const std::string result = engine::NativeSignature::Parse(overloads[0]->signature)->result;
    for (auto* m : overloads)
        if (engine::NativeSignature::Parse(m->signature)->result != result) {
            error = Where(cls, method) + ": its overloads differ in result; give a signature";
            return {};
        }
    return result;
}

std::optional<AnswerStep> ParseStep(const json& j, const std::string& result, std::string& error) {
    AnswerStep step;
    // An object can only mean an error step, because NativeFromJson accepts no object for any
    // descriptor.
    if (j.is_object()) {
        // The key is looked for before it is read, since indexing a const JSON object by a missing
        // key is undefined. The size test refuses extra keys beside "error".
        if (!j.contains("error") || !j["error"].is_string() || j.size() != 1) {
            error = "an answer step object must be {\"error\": \"message\"}";
            return std::nullopt;
        }
        step.error = j["error"].get<std::string>();
        return step;
    }
    auto v = NativeFromJson(result, j, error);
    if (!v) return std::nullopt;
    step.value = std::move(*v);
    return step;
}

std::optional<ScenarioAnswer> ParseAnswer(const json& a, std::string& error) {
    if (!a.is_object()) {
        error = "an answer must be an object";
        return std::nullopt;
    }
    ScenarioAnswer answer;
    if (!ReadString(a, "class", answer.className, true, error) || !ReadString(a, "method", answer.method, true, error) ||
        !ReadString(a, "signature", answer.signature, false, error))
        return std::nullopt;
    const std::string where = Where(answer.className, answer.method);
    // Resolved before the steps are read, because each value is converted by this descriptor.
    const std::string result = ResultOf(answer.className, answer.method, answer.signature, error);
    if (result.empty()) return std::nullopt;
    // Each test adds 0 or 1, so the sum is the number of forms given; none is refused just like
    // two.
    int forms = a.contains("value") + a.contains("values") + a.contains("error");
    if (forms != 1) {
        error = where + ": give exactly one of \"value\", \"values\" or \"error\"";
        return std::nullopt;
    }
    // All three forms become one list, so ParseStep handles them alike: "value": 5 gives one step,
    // "values": [1, 2] gives two, and "error": "x" gives the single step {"error": "x"}.
    std::vector<json> steps;
    if (a.contains("error"))
        steps.push_back(json{{"error", a["error"]}});
    else if (a.contains("value"))
        steps.push_back(a["value"]);
    else if (a["values"].is_array() && !a["values"].empty())
        steps.assign(a["values"].begin(), a["values"].end());
    else {
        error = where + ": \"values\" must be a non-empty array";
        return std::nullopt;
    }
    for (auto& v : steps) {
        auto step = ParseStep(v, result, error);
        if (!step) {
            // The inner message knows only the descriptor and the value, so the class and method
            // are put in front.
            error = where + ": " + error;
            return std::nullopt;
        }
        answer.steps.push_back(std::move(*step));
    }
    return answer;
}

// Checks shape and ranges only. Whether the class, method and callback exist is left to Check,
// which Parse runs straight afterwards.
std::optional<Reaction> ParseReaction(const json& r, std::string& error) {
    if (!r.is_object() || !r.contains("when") || !r["when"].is_object()) {
        error = "a reaction must be an object with \"when\"";
        return std::nullopt;
    }
    Reaction reaction;
    const json& when = r["when"];
    if (!ReadString(when, "class", reaction.className, true, error) ||
        !ReadString(when, "method", reaction.method, true, error) ||
        !ReadString(when, "signature", reaction.signature, false, error) ||
        !ReadString(r, "send", reaction.send, true, error) || !ReadString(r, "to", reaction.to, false, error))
        return std::nullopt;
    if (when.contains("args")) {
        if (!when["args"].is_array()) {
            error = "\"when.args\" must be an array";
            return std::nullopt;
        }
        // Kept as raw JSON, as is "result" below; neither is compared with the method's signature
        // here.
        reaction.args = when["args"];
    }
    if (when.contains("result")) reaction.result = when["result"];
    if (auto it = r.find("arg"); it != r.end()) {
        // A string travels without quotes, 5 becomes the text 5, and null leaves the argument as
        // if the key were absent.
        if (it->is_string())
            reaction.arg = it->get<std::string>();
        else if (!it->is_null())
            reaction.arg = it->dump();  // an object or array travels as its JSON text
    }
    if (auto it = r.find("afterFrames"); it != r.end()) {
        // IsInteger comes first so that the 64-bit reads cannot wrap, and the range is tested in
        // 64 bits before the value is narrowed to int below.
        if (!IsInteger(*it) || it->get<long long>() < 0 || it->get<long long>() > 1000000) {
            error = "\"afterFrames\" must be a whole number of frames";
            return std::nullopt;
        }
        // 0 is accepted but stored as 1.
        reaction.afterFrames = std::max(1, it->get<int>());
    }
    if (auto it = r.find("afterSeconds"); it != r.end()) {
        // Written as a negated >= so that NaN, for which every ordered comparison is false, would
        // be refused as well. Both ends of the range are allowed.
        if (!it->is_number() || !(it->get<double>() >= 0.0) || it->get<double>() > 86400.0) {
            error = "\"afterSeconds\" must be a number of seconds from 0 to 86400";
            return std::nullopt;
        }
        reaction.afterSeconds = it->get<double>();
    }
    if (auto it = r.find("times"); it != r.end()) {
        // Unlike "afterFrames", 0 is refused here and not raised to 1.
        if (!IsInteger(*it) || it->get<long long>() < 1 || it->get<long long>() > 1000000) {
            error = "\"times\" must be a positive whole number";
            return std::nullopt;
        }
        reaction.times = it->get<int>();
    }
    return reaction;
}

// The addressed overloads, or empty with `error`.
std::vector<const MethodSpec*> Addressed(const std::string& cls, const std::string& method, const std::string& signature,
                                         std::string& error) {
    const SdkCatalog& catalog = SdkCatalog::Get();
    // Class, method and signature are tested in that order, so the message names the first part
    // that is unknown.
    if (!catalog.FindClass(cls)) {
        error = "unknown class " + cls;
        return {};
    }
    auto overloads = catalog.Overloads(cls, method);
    if (overloads.empty()) {
        error = "unknown method " + Where(cls, method);
        return {};
    }
    // No signature means every overload of the method; a given one must match exactly and yields a
    // single element.
    if (signature.empty()) return overloads;
    if (const MethodSpec* m = catalog.FindMethod(cls, method, signature)) return {m};
    error = Where(cls, method) + " has no signature " + signature;
    return {};
}

}  // namespace

std::optional<NativeValue> NativeFromJson(std::string_view descriptor, const json& j, std::string& error) {
    auto fail = [&](const char* want) -> std::optional<NativeValue> {
        error = std::string("expected ") + want + " for " + std::string(descriptor) + ", not " + j.dump();
        return std::nullopt;
    };
    // Only JSON true and false count; 0 and 1 are not taken as booleans.
    if (descriptor == "Z") return j.is_boolean() ? std::optional(NativeValue::Boolean(j.get<bool>())) : fail("true or false");
    if (descriptor == "I") {
        if (!IsInteger(j)) return fail("a whole number");
        // Read in 64 bits first: 2147483648 passes IsInteger but is one above the largest int32_t,
        // and casting it straight away would change its value.
        long long v = j.get<long long>();
        if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
            return fail("a 32-bit whole number");
        return NativeValue::Int(static_cast<int32_t>(v));
    }
    if (descriptor == "J") return IsInteger(j) ? std::optional(NativeValue::Long(j.get<int64_t>())) : fail("a whole number");
    if (descriptor == "F") {
        // Whole numbers are accepted too. The range is tested on the double, because converting a
        // value outside a float's range is undefined; digits beyond a float's precision are
        // rounded away.
        if (!j.is_number()) return fail("a number");
        double v = j.get<double>();
        if (!engine::FitsFloat(v)) return fail("a number in the range of a float");
        return NativeValue::Float(static_cast<float>(v));
    }
    if (descriptor == "Ljava/lang/String;") {
        // A null String is a valid answer and stays distinct from an empty one. No other
        // descriptor accepts null.
        if (j.is_null()) return NativeValue::String(std::nullopt);
        return j.is_string() ? std::optional(NativeValue::String(j.get<std::string>())) : fail("a string or null");
    }
    // A method without a result can still be given an error step, since ParseStep handles those
    // before it calls this function.
    if (descriptor == "V") return fail("no value (the method returns nothing; give an error instead)");
    return fail("nothing (such results cannot be scripted)");
}

// Meant for answers whose values are already typed, so it compares descriptors where ParseAnswer
// converts JSON.
bool Scenario::Check(ScenarioAnswer& answer, std::string& error) {
    const std::string result = ResultOf(answer.className, answer.method, answer.signature, error);
    if (result.empty()) return false;
    if (answer.steps.empty()) {
        error = Where(answer.className, answer.method) + ": an answer needs at least one step";
        return false;
    }
    for (auto& step : answer.steps)
        if (!step.error && step.value.Descriptor() != result) {
            error = Where(answer.className, answer.method) + ": the answer is not of type " + result;
            return false;
        }
    return true;
}

// Takes the reaction by reference because it may fill in `to`. The call that triggers the reaction
// is checked first, then the receiver.
bool Scenario::Check(Reaction& reaction, std::string& error) {
    if (Addressed(reaction.className, reaction.method, reaction.signature, error).empty()) return false;
    const SdkCatalog& catalog = SdkCatalog::Get();
    auto declares = [&](const ReceiverRole& r) {
        for (auto& c : r.callbacks)
            if (c == reaction.send) return true;
        return false;
    };
    if (reaction.to.empty()) {
        // The first role in catalog order that declares the callback becomes the receiver, so with
        // several candidates that order decides.
        for (auto& r : catalog.Roles())
            if (declares(r)) {
                reaction.to = r.role;
                break;
            }
        if (reaction.to.empty()) {
            error = "no receiver declares the callback " + reaction.send;
            return false;
        }
        return true;
    }
    // A name that is a role must declare the callback itself. Any other name is treated as an
    // object's, and then it is enough that some role declares the callback.
    if (const ReceiverRole* role = catalog.FindRole(reaction.to)) {
        if (!declares(*role)) {
            error = "the " + role->role + " receiver declares no callback " + reaction.send;
            return false;
        }
        return true;
    }
    // An object name: checked when sent, against the roles registered under it.
    for (auto& r : catalog.Roles())
        if (declares(r)) return true;
    error = "no receiver declares the callback " + reaction.send;
    return false;
}

// Stores the answer as given, without calling Check, so code that builds one itself has to do that
// first.
void Scenario::SetAnswer(ScenarioAnswer answer) {
    // An answer without a signature clears all earlier ones for the method. One with a signature
    // clears only its equal: with "" and "(I)I" stored, a new "(I)I" replaces the second and
    // leaves the first in place.
    std::erase_if(answers, [&](const ScenarioAnswer& a) {
        return a.className == answer.className && a.method == answer.method &&
               (answer.signature.empty() || a.signature == answer.signature);
    });
    answers.push_back(std::move(answer));
}

// Adds beside existing reactions to the same call and replaces none, unlike the "reactions" of a
// parsed text. When the check fails the list is unchanged.
bool Scenario::AddReaction(Reaction reaction, std::string& error) {
    if (!Check(reaction, error)) return false;
    reactions.push_back(std::move(reaction));
    return true;
}

Scenario Scenario::BuiltIn() {
    std::string error;
    // The false matters: with true, Parse would ask for BuiltIn again and never come to an end.
    auto s = Parse(kBuiltIn, error, false);
    // The built-in text is part of the program; it always parses.
    return s ? std::move(*s) : Scenario();
}

// Text from outside lies over the built-in scenario unless its own "builtIn" key says otherwise.
std::optional<Scenario> Scenario::Parse(std::string_view text, std::string& error) { return Parse(text, error, true); }

std::optional<Scenario> Scenario::Parse(std::string_view text, std::string& error, bool overBuiltIn) {
    // With exceptions switched off, a syntax error comes back as a discarded value, which the next
    // test catches together with a top level that is not an object.
    json j = json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        error = "the scenario is not a JSON object";
        return std::nullopt;
    }
    // Comes before values are copied or dumped, because the JSON library does both recursively and
    // very deep text could exhaust the stack.
    if (NestingDepth(j, kMaxDepth) > kMaxDepth) {
        error = "the scenario nests deeper than " + std::to_string(kMaxDepth) + " levels";
        return std::nullopt;
    }
    // Unknown keys are refused, so a slip such as "answer" is reported and not silently ignored.
    // "comment" is accepted and not read.
    for (auto& [key, value] : j.items())
        if (key != "builtIn" && key != "reachability" && key != "answers" && key != "reactions" && key != "comment") {
            error = "unknown scenario key \"" + key + "\"";
            return std::nullopt;
        }
    bool builtIn = overBuiltIn;
    if (auto it = j.find("builtIn"); it != j.end()) {
        if (!it->is_boolean()) {
            error = "\"builtIn\" must be true or false";
            return std::nullopt;
        }
        builtIn = it->get<bool>();
    }
    // The base is settled before any entry is laid over it, so where "builtIn" stands in the text
    // makes no difference.
    Scenario s = builtIn ? BuiltIn() : Scenario();
    if (auto it = j.find("reachability"); it != j.end()) {
        // A value that is not a string gives an empty result too, so both mistakes share one
        // message.
        auto r = it->is_string() ? ParseReachability(it->get<std::string>()) : std::nullopt;
        if (!r) {
            error = "\"reachability\" must be \"wifi\", \"carrier\" or \"none\"";
            return std::nullopt;
        }
        s.reachability = r;
    }
    if (auto it = j.find("answers"); it != j.end()) {
        if (!it->is_array()) {
            error = "\"answers\" must be an array";
            return std::nullopt;
        }
        for (auto& a : *it) {
            auto answer = ParseAnswer(a, error);
            if (!answer) return std::nullopt;
            // Applied in file order, so a later answer replaces an earlier one to the same method
            // and signature, built-in ones included.
            s.SetAnswer(std::move(*answer));
        }
    }
    if (auto it = j.find("reactions"); it != j.end()) {
        if (!it->is_array()) {
            error = "\"reactions\" must be an array";
            return std::nullopt;
        }
        // Gathered apart from s.reactions so that the removal below compares new entries with old
        // ones only. Several reactions to the same call in one text therefore all stay.
        std::vector<Reaction> added;
        for (auto& r : *it) {
            auto reaction = ParseReaction(r, error);
            // Check also fills in a missing "to", so the reaction is stored with its receiver.
            if (!reaction || !Check(*reaction, error)) return std::nullopt;
            added.push_back(std::move(*reaction));
        }
        // A file's reaction to a call replaces the built-in ones to that call.
        std::erase_if(s.reactions, [&](const Reaction& old) {
            // Signatures are not compared: a new reaction to one overload removes the old ones to
            // every overload of that method.
            for (auto& n : added)
                if (n.className == old.className && n.method == old.method) return true;
            return false;
        });
        for (auto& n : added) s.reactions.push_back(std::move(n));
    }
    return s;
}

std::optional<Scenario> Scenario::Load(const std::string& path, std::string& error) {
    std::string text;
    // On a read failure the message is the one ReadFile wrote; the path is put in front only for
    // parse errors, which do not know the file.
    if (!engine::ReadFile(path, text, &error)) return std::nullopt;
    auto s = Parse(text, error);
    if (!s) error = path + ": " + error;
    return s;
}

}  // namespace lumo::platform
