// QorvPermissionAdapter: the native permission manager. Native failures throw
// engine::NativeError.
#pragma once

#include <cstdint>
#include <string>

namespace lumo {

class QorvPermissionAdapter {
public:
    // Made on first use, kept for the process.
    static QorvPermissionAdapter* getInstance();

    void setVessomName(const std::string& receiverName);
    // `permissions`: PERMISSION flags, passed as a long.
    void requestRuntimePermissions(int32_t requestCode, int64_t permissions);

private:
    QorvPermissionAdapter() = default;
};

}  // namespace lumo
