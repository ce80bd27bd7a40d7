/*
 * Answers each bridge call with a failed NativeResult whose message names what was asked for, so
 * callers take their ordinary error path where there is no native SDK. No state is kept, and a
 * call's outcome does not depend on earlier ones.
 */
#include "engine/native/DesktopBridge.h"

namespace lumo::engine {
namespace {
// Appends the common reason: FindClass("a.b.C") yields "class a.b.C not found: no native SDK on
// the desktop platform".
std::string NoNative(std::string_view what) {
    return std::string(what) + ": no native SDK on the desktop platform";
}
}  // namespace

NativeResult<NativeClass> DesktopBridge::FindClass(std::string_view qualifiedName) {
    return NativeResult<NativeClass>::Failure(NoNative("class " + std::string(qualifiedName) + " not found"));
}

NativeResult<NativeValue> DesktopBridge::GetStaticField(const NativeClass& cls, std::string_view field,
                                                        std::string_view) {
    return NativeResult<NativeValue>::Failure(NoNative("field " + cls.name + "." + std::string(field) + " not found"));
}

NativeResult<NativeValue> DesktopBridge::NewObject(const NativeClass& cls, std::string_view, const std::vector<NativeValue>&) {
    return NativeResult<NativeValue>::Failure(NoNative("cannot make a " + cls.name));
}

// The target is not examined, so a null or void one gives the same failure.
NativeResult<NativeValue> DesktopBridge::CallMethod(const NativeValue&, std::string_view method, std::string_view,
                                                    const std::vector<NativeValue>&) {
    return NativeResult<NativeValue>::Failure(NoNative("method " + std::string(method) + " not found"));
}

NativeResult<NativeValue> DesktopBridge::CurrentActivity() {
    return NativeResult<NativeValue>::Failure(NoNative("no host activity"));
}

}  // namespace lumo::engine
