// RuntimePermissionScript: runtime permission requests through the native
// permission manager; the answer comes back as onPermissionGranted or
// onPermissionDenied with the request code. Off a phone it calls nothing.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/EngineObject.h"

namespace lumo {

class RuntimePermissionScript : public engine::EngineObject {
public:
    // The shared object, made on the first call (PluginManager keeps its own).
    static RuntimePermissionScript* getInstance();
    // Remembers the name on every platform; on a phone registers it too.
    void setVessomName(const std::string& name);
    const std::string& receiverName() const { return m_receiverName; }
    // `permission`: PERMISSION flags, sent as a long.
    void requestRuntimePermissions(int32_t requestCode, int64_t permission);

private:
    std::string m_receiverName;
};

}  // namespace lumo
