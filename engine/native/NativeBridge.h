// NativeBridge: the engine's one way to call the phone's native SDK: find a class
// by its qualified name, read a static field, make an object, call a method by
// name with typed arguments and its signature, and read the typed result.
// Failures come back as errors with a message, never as exceptions. The bridge
// in use is process-wide; by default it is the desktop one, on which no class
// exists. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/native/NativeResult.h"
#include "engine/native/NativeValue.h"

namespace lumo::engine {

// A class found by FindClass; `name` is qualified with dots.
struct NativeClass {
    std::string name;
};

class NativeBridge {
public:
    virtual ~NativeBridge() = default;

    // The class named "a.b.C" (dots), or an error when the platform has none.
    virtual NativeResult<NativeClass> FindClass(std::string_view qualifiedName) = 0;
    // A static field, `signature` its type descriptor ("Lcom/x/Y;").
    virtual NativeResult<NativeValue> GetStaticField(const NativeClass& cls, std::string_view field,
                                                     std::string_view signature) = 0;
    // A new object through the constructor of that signature ("()V").
    virtual NativeResult<NativeValue> NewObject(const NativeClass& cls, std::string_view signature,
                                                const std::vector<NativeValue>& args) = 0;
    // Calls `method` with `signature` on the object held by `target`. The result
    // is of the signature's result type (void for "V").
    virtual NativeResult<NativeValue> CallMethod(const NativeValue& target, std::string_view method,
                                                 std::string_view signature, const std::vector<NativeValue>& args) = 0;
    // The activity that hosts the engine.
    virtual NativeResult<NativeValue> CurrentActivity() = 0;

    // The bridge in use (the desktop one unless another was installed).
    static NativeBridge& Current();
    // Installs `bridge` (null restores the desktop one); references obtained from
    // the previous bridge must be looked up again (see Generation).
    static void Install(std::shared_ptr<NativeBridge> bridge);
    // Changes at every Install, so callers that keep references know to drop them.
    static unsigned long long Generation();
};

}  // namespace lumo::engine
