// DesktopBridge: the native bridge off a phone: no native class exists, so every
// lookup fails with a message. This is the desktop's off-phone behaviour.
#pragma once

#include "engine/native/NativeBridge.h"

namespace lumo::engine {

class DesktopBridge final : public NativeBridge {
public:
    NativeResult<NativeClass> FindClass(std::string_view qualifiedName) override;
    NativeResult<NativeValue> GetStaticField(const NativeClass& cls, std::string_view field,
                                             std::string_view signature) override;
    NativeResult<NativeValue> NewObject(const NativeClass& cls, std::string_view signature,
                                        const std::vector<NativeValue>& args) override;
    NativeResult<NativeValue> CallMethod(const NativeValue& target, std::string_view method, std::string_view signature,
                                         const std::vector<NativeValue>& args) override;
    NativeResult<NativeValue> CurrentActivity() override;
};

}  // namespace lumo::engine
