/*
 * Answers the engine's native calls without a phone, checking them against the catalog and taking
 * results from the scenario. CallMethod is the main path: it validates the target, signature and
 * arguments, gets the outcome from Respond, notes a receiver registration, records the call and
 * lets React send the callbacks the scenario ties to it. Send hands callbacks to the world's
 * main-thread queue or its timers, so they need a current world. Answer cursors, reaction counts
 * and registered receivers last from call to call, which makes results depend on the order of
 * calls.
 */
#include "platform/SdkStandIn.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/native/NativeSignature.h"
#include "platform/SdkCatalog.h"
#include "platform/StandInHashMap.h"
#include "platform/StandInObject.h"

namespace lumo::platform {
namespace {

using engine::NativeClass;
using engine::NativeResult;
using engine::NativeType;
using engine::NativeValue;

constexpr engine::LogTag kLog{"SdkStandIn>> "};

// Works on its own copy, turning "java.util.HashMap" into "java/util/HashMap", the form used
// inside descriptors.
std::string Slashed(std::string name) {
    std::replace(name.begin(), name.end(), '.', '/');
    return name;
}

// Calls recorded while no world is current get frame 0.
long long CurrentFrame() {
    engine::World* w = engine::World::Current();
    return w ? w->GetTime().frameCount : 0;
}

// The zero of a result type: what a phone build off the SDK's knowledge answers.
NativeValue ZeroOf(const std::string& descriptor) {
    if (descriptor == "Z") return NativeValue::Boolean(false);
    if (descriptor == "I") return NativeValue::Int(0);
    if (descriptor == "J") return NativeValue::Long(0);
    if (descriptor == "F") return NativeValue::Float(0.0f);
    // String has to be tested before the general 'L' case, which would otherwise turn its empty
    // string into a null object.
    if (descriptor == "Ljava/lang/String;") return NativeValue::String(std::string());
    if (descriptor.size() > 2 && descriptor[0] == 'L') {
        // Dropping the leading 'L' and the final ';' leaves the class: "Ljava/util/HashMap;" gives
        // "java.util.HashMap". The null reference keeps that name as its class.
        std::string cls = descriptor.substr(1, descriptor.size() - 2);
        std::replace(cls.begin(), cls.end(), '/', '.');
        return NativeValue::Object(nullptr, cls);
    }
    // Void results end here, as does any descriptor not handled above, arrays included.
    return NativeValue();
}

// An argument fits if its descriptor is the same, if the parameter is Object and the argument is a
// String or object, or if it is a null object and the parameter is any class type. So a null
// object may stand for a String parameter, but a non-null object of another class may not. Numbers
// are not widened: an int does not fit a long.
bool ArgumentFits(const std::string& param, const NativeValue& arg) {
    if (arg.Descriptor() == param) return true;
    bool reference = arg.Type() == NativeType::String || arg.Type() == NativeType::Object;
    if (param == "Ljava/lang/Object;" && reference) return true;
    return arg.Type() == NativeType::Object && arg.IsNull() && param.size() > 1 && param[0] == 'L';
}

std::string Describe(const std::vector<NativeValue>& args) { return engine::NativeSignature::Of(args, "?"); }

// Delivered at the start of the `frames`-th next frame: each hop waits one drain.
void PostAfter(engine::MainThreadQueue& queue, int frames, std::string name, std::string method, std::string arg) {
    // With frames at 3, two posted steps run first, counting down to 2 and then 1, and the message
    // is posted by the second. The count holds only if work posted during a drain waits for the
    // next drain. The queue is captured by reference and must outlive the steps; mutable lets the
    // captured strings be moved on instead of copied.
    if (frames <= 1) {
        queue.PostMessage(std::move(name), std::move(method), std::move(arg));
        return;
    }
    queue.Post([&queue, frames, name = std::move(name), method = std::move(method), arg = std::move(arg)]() mutable {
        PostAfter(queue, frames - 1, std::move(name), std::move(method), std::move(arg));
    });
}

bool Declares(const ReceiverRole& role, const std::string& method) {
    return std::find(role.callbacks.begin(), role.callbacks.end(), method) != role.callbacks.end();
}

}  // namespace

// The activity is made once, so each CurrentActivity call returns the same object.
SdkStandIn::SdkStandIn(Scenario scenario)
    : m_scenario(std::move(scenario)), m_activity(std::make_shared<StandInObject>(SdkCatalog::kActivityClass)) {}

SdkStandIn::~SdkStandIn() = default;

std::shared_ptr<SdkStandIn> SdkStandIn::Install(engine::World& world, Scenario scenario) {
    auto standIn = std::make_shared<SdkStandIn>(std::move(scenario));
    // Without a reachability in the scenario, the device keeps the value it already has.
    if (standIn->m_scenario.reachability) world.GetDevice().reachability = *standIn->m_scenario.reachability;
    engine::NativeBridge::Install(standIn);
    return standIn;
}

// Each class has one instance, created on first request and kept, so repeated reads of its
// "instance" field yield the same object.
std::shared_ptr<StandInObject> SdkStandIn::InstanceOf(const std::string& className) {
    auto& slot = m_instances[className];
    if (!slot) slot = std::make_shared<StandInObject>(className);
    return slot;
}

void SdkStandIn::Record(CallRecord record) {
    // The frame is set before the JSON is built from the record. The parameter is a copy, so
    // callers can go on using their own record after this call.
    record.frame = CurrentFrame();
    record.json = CallRecordJson(record);
    if (m_log.is_open()) {
        // One JSON object per line, flushed at once so that the calls made so far are in the file
        // even if the process then stops abruptly.
        m_log << record.json.dump() << '\n';
        m_log.flush();
    }
    m_calls.push_back(std::move(record));
}

// Only a failed lookup is recorded; a class that is found leaves no entry in the log.
NativeResult<NativeClass> SdkStandIn::FindClass(std::string_view qualifiedName) {
    if (SdkCatalog::Get().FindClass(qualifiedName)) return NativeClass{std::string(qualifiedName)};
    std::string error = "java.lang.ClassNotFoundException: " + std::string(qualifiedName);
    Record({0, "class", std::string(qualifiedName), "", "", {}, NativeValue(), error, {}});
    return NativeResult<NativeClass>::Failure(error);
}

NativeResult<NativeValue> SdkStandIn::GetStaticField(const NativeClass& cls, std::string_view field,
                                                     std::string_view signature) {
    const ClassSpec* spec = SdkCatalog::Get().FindClass(cls.name);
    CallRecord rec{0, "field", cls.name, std::string(field), std::string(signature), {}, NativeValue(), std::nullopt, {}};
    // The one readable field is "instance", and its type must be the class itself: for
    // java.lang.Foo that would be "Ljava/lang/Foo;". A refused read is recorded too, with its
    // error.
    if (!spec || !spec->hasInstance || field != "instance" || signature != "L" + Slashed(cls.name) + ";") {
        rec.error = "java.lang.NoSuchFieldError: " + cls.name + "." + std::string(field) + " " + std::string(signature);
        Record(rec);
        return NativeResult<NativeValue>::Failure(*rec.error);
    }
    rec.result = NativeValue::Object(InstanceOf(cls.name));
    Record(rec);
    return rec.result;
}

NativeResult<NativeValue> SdkStandIn::NewObject(const NativeClass& cls, std::string_view signature,
                                                const std::vector<NativeValue>& args) {
    const ClassSpec* spec = SdkCatalog::Get().FindClass(cls.name);
    CallRecord rec{0, "new", cls.name, "<init>", std::string(signature), args, NativeValue(), std::nullopt, {}};
    if (!spec || !spec->constructible || signature != "()V" || !args.empty()) {
        rec.error = "java.lang.NoSuchMethodError: no constructor " + std::string(signature) + " in " + cls.name;
        Record(rec);
        return NativeResult<NativeValue>::Failure(*rec.error);
    }
    // The object made is a map whatever cls says, which holds because the map is the only class
    // the catalog marks constructible. Marking another one needs a choice here.
    rec.result = NativeValue::Object(std::make_shared<StandInHashMap>());
    Record(rec);
    return rec.result;
}

NativeResult<NativeValue> SdkStandIn::CurrentActivity() { return NativeValue::Object(m_activity); }

NativeResult<NativeValue> SdkStandIn::CallMethod(const NativeValue& target, std::string_view method,
                                                 std::string_view signature, const std::vector<NativeValue>& args) {
    CallRecord rec{0, "call", target.ObjectClass(), std::string(method), std::string(signature), args, NativeValue(),
                   std::nullopt, {}};
    // Every refusal below goes through this helper, so it is recorded with its error and returns
    // before React. A failed call therefore sets off no reactions.
    auto fail = [&](std::string message) {
        rec.error = std::move(message);
        Record(rec);
        return NativeResult<NativeValue>::Failure(*rec.error);
    };
    if (target.Type() != NativeType::Object) return fail("call of " + rec.method + " on a " + target.Descriptor() + ", not an object");
    const auto& object = target.AsObject();
    if (!object) return fail("java.lang.NullPointerException: " + rec.method + " called on a null object");
    if (!dynamic_cast<StandInObject*>(object.get())) return fail("the object is not one of the native SDK's");
    const std::string className = object->ClassName();
    const SdkCatalog& catalog = SdkCatalog::Get();
    const MethodSpec* spec = catalog.FindMethod(className, method, signature);
    if (!spec) {
        // The signatures that do exist for this name go into the error, so a wrong overload can be
        // told from a wrong name.
        auto overloads = catalog.Overloads(className, method);
        std::string known;
        for (auto* m : overloads) known += (known.empty() ? "" : ", ") + m->signature;
        return fail("java.lang.NoSuchMethodError: " + className + "." + rec.method + rec.signature +
                    (known.empty() ? " does not exist" : " does not exist (known: " + known + ")"));
    }
    auto sig = engine::NativeSignature::Parse(spec->signature);
    bool fits = sig->params.size() == args.size();
    // The count is compared first and guards the indexing: with a differing count the loop body
    // never runs.
    for (size_t i = 0; fits && i < args.size(); ++i) fits = ArgumentFits(sig->params[i], args[i]);
    if (!fits) return fail("java.lang.IllegalArgumentException: " + className + "." + rec.method + spec->signature +
                           " called with " + Describe(args));

    // Map writes are finished here, before Respond and React, so scenario answers and reactions
    // have no effect on put. A null key is refused, while a value that is not a String is stored
    // as no value.
    if (auto* map = dynamic_cast<StandInHashMap*>(object.get()); map && spec->name == "put") {
        auto key = args[0].Type() == NativeType::String ? args[0].AsString() : std::nullopt;
        if (!key) return fail("java.lang.IllegalArgumentException: the map takes String keys");
        std::optional<std::string> value;
        if (args[1].Type() == NativeType::String) value = args[1].AsString();
        map->Put(*key, value);
        rec.result = NativeValue::Object(nullptr);
        Record(rec);
        return rec.result;
    }

    // Asked only after all checks have passed, so a refused call does not use up a step of a
    // scripted sequence. A step that is itself an error does count as used.
    Outcome out = Respond(className, *spec, args);
    if (out.error) return fail(*out.error);
    rec.result = out.value;
    // A registration counts only with a single non-null String, and a later one replaces the
    // earlier name. It is stored before React runs, so a reaction to the registration call can
    // already reach the new receiver.
    if (const ReceiverRole* role = catalog.RoleRegisteredBy(className, spec->name);
        role && args.size() == 1 && args[0].Type() == NativeType::String && args[0].AsString())
        m_receivers[role->role] = *args[0].AsString();
    if (className == SdkCatalog::kActivityClass && spec->name == "quitGame")
        if (engine::World* w = engine::World::Current()) w->RequestQuit(0);
    Record(rec);
    React(className, spec->name, spec->signature, args, rec.result);
    return rec.result;
}

SdkStandIn::Outcome SdkStandIn::Respond(const std::string& className, const MethodSpec& spec,
                                        const std::vector<NativeValue>&) {
    // Walks from the last answer to the first, so later entries win over earlier ones. The test
    // happens before the decrement, so three answers are visited as 2, 1, 0 and the unsigned index
    // never wraps inside the loop.
    for (size_t i = m_scenario.answers.size(); i-- > 0;) {
        const ScenarioAnswer& a = m_scenario.answers[i];
        if (a.className != className || a.method != spec.name) continue;
        if (!a.signature.empty() && a.signature != spec.signature) continue;
        // The key uses the answer's own signature, not the called one: an answer with an empty
        // signature shares one cursor among all overloads. Answer builds the same key to reset it.
        std::string key = a.className + "#" + a.method + "#" + a.signature;
        size_t& cursor = m_answerCursor[key];
        // With two steps, cursors 0, 1, 2, 3 pick steps 0, 1, 1, 1. The list must not be empty,
        // since size() - 1 would wrap.
        const AnswerStep& step = a.steps[std::min(cursor, a.steps.size() - 1)];
        ++cursor;
        return Outcome{step.value, step.error};
    }
    const std::string result = engine::NativeSignature::Parse(spec.signature)->result;
    if (spec.defaultAnswer.is_null()) return Outcome{ZeroOf(result), std::nullopt};
    std::string error;
    auto v = NativeFromJson(result, spec.defaultAnswer, error);
    return Outcome{v ? *v : ZeroOf(result), std::nullopt};
}

void SdkStandIn::React(const std::string& className, const std::string& method, const std::string& signature,
                       const std::vector<NativeValue>& args, const NativeValue& result) {
    // The round trip through text yields a plain nlohmann::json, the type in which the scenario
    // holds its expected values.
    auto valueOf = [](const NativeValue& v) { return nlohmann::json::parse(NativeValueJson(v)["value"].dump()); };
    for (size_t i = 0; i < m_scenario.reactions.size(); ++i) {
        const Reaction& r = m_scenario.reactions[i];
        if (r.className != className || r.method != method) continue;
        if (!r.signature.empty() && r.signature != signature) continue;
        if (r.args) {
            if (r.args->size() != args.size()) continue;
            bool same = true;
            for (size_t k = 0; same && k < args.size(); ++k) same = valueOf(args[k]) == (*r.args)[k];
            if (!same) continue;
        }
        // A void call never matches a reaction that asks for a certain result.
        if (r.result && (result.IsVoid() || valueOf(result) != *r.result)) continue;
        // Counts are kept by position in the list, so existing reactions must keep their index.
        // With times at 2 the first two matches fire, 0 never fires, and a negative value sets no
        // limit. A match is counted even if Send then drops the callback.
        int& fired = m_reactionFired[i];
        if (r.times >= 0 && fired >= r.times) continue;
        ++fired;
        Send(r.to, r.send, r.arg, r.afterFrames, r.afterSeconds);
    }
}

// True means the callback was scheduled, not that it has arrived. The target is tried as a role
// first, then as an object name.
bool SdkStandIn::Send(const std::string& to, const std::string& method, const std::string& arg, int afterFrames,
                      double afterSeconds) {
    auto drop = [&](const std::string& why) {
        kLog.Warning("callback " + method + " to " + to + " dropped: " + why);
        return false;
    };
    const SdkCatalog& catalog = SdkCatalog::Get();
    std::string name;
    if (const ReceiverRole* role = catalog.FindRole(to)) {
        if (!Declares(*role, method)) return drop("the " + role->role + " receiver declares no such callback");
        name = role->fixedName.empty() ? ReceiverOf(role->role) : role->fixedName;
        if (name.empty()) return drop("no receiver is registered with the " + role->role + " manager");
    } else {
        // An object name is accepted if any role currently held by that name declares the
        // callback. One object may be registered for several roles, so a role that lacks the
        // callback does not end the search.
        bool declared = false;
        for (auto& role : catalog.Roles()) {
            std::string roleName = role.fixedName.empty() ? ReceiverOf(role.role) : role.fixedName;
            if (roleName == to && Declares(role, method)) declared = true;
        }
        if (!declared) return drop("no receiver of that name declares it");
        name = to;
    }
    engine::World* world = engine::World::Current();
    if (!world) return drop("no world is running");
    // A positive delay in seconds takes precedence and afterFrames is then ignored: 1.5 at clock
    // time 10 comes due at 11.5.
    if (afterSeconds > 0.0) {
        // The timer only posts; the callback still arrives on the main thread.
        engine::MainThreadQueue* queue = &world->Queue();
        world->Timers().Schedule(world->GetClock().Now() + afterSeconds,
                                 [queue, name, method, arg] { queue->PostMessage(name, method, arg); });
        return true;
    }
    // Zero or negative frame counts are raised to 1, the earliest delivery.
    PostAfter(world->Queue(), std::max(1, afterFrames), name, method, arg);
    return true;
}

// Uses find so that asking for an unregistered role returns an empty string without adding an
// entry.
std::string SdkStandIn::ReceiverOf(const std::string& role) const {
    auto it = m_receivers.find(role);
    return it == m_receivers.end() ? std::string() : it->second;
}

// Matches by name alone, so endSession returns calls on both classes that have it. Failed calls
// are included; class, field and constructor records are not. The records are copies.
std::vector<CallRecord> SdkStandIn::CallsTo(std::string_view method) const {
    std::vector<CallRecord> out;
    for (auto& c : m_calls)
        if (c.kind == "call" && c.method == method) out.push_back(c);
    return out;
}

bool SdkStandIn::SetLogFile(const std::string& path, std::string* error) {
    // The old file is closed first, so an empty path turns logging off, and so does a path that
    // cannot be opened. Calls recorded earlier are not written to the new file.
    m_log.close();
    if (path.empty()) return true;
    m_log.open(path, std::ios::out | std::ios::trunc);
    if (!m_log) {
        if (error) *error = "cannot write the native call log " + path;
        return false;
    }
    return true;
}

void SdkStandIn::Answer(const std::string& className, const std::string& method, std::vector<AnswerStep> steps,
                        const std::string& signature) {
    ScenarioAnswer a{className, method, signature, std::move(steps)};
    std::string error;
    // Checked before anything is changed, so a rejected answer leaves the current one and its
    // cursor as they were.
    if (!Scenario::Check(a, error)) throw std::invalid_argument(error);
    // Forgetting the cursor makes the new sequence start at its first step, not where the replaced
    // one had got to.
    m_answerCursor.erase(className + "#" + method + "#" + signature);
    m_scenario.SetAnswer(std::move(a));
}

}  // namespace lumo::platform
