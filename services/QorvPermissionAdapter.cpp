/*
 * Passes the receiver name and permission requests to the native permission object, fetched from
 * AndroidHelper for each call, and stores nothing in between.
 */
#include "services/QorvPermissionAdapter.h"

#include "services/AndroidHelper.h"
#include "services/NativeTypes.h"

namespace lumo {
namespace {
using engine::NativeValue;
}  // namespace

QorvPermissionAdapter* QorvPermissionAdapter::getInstance() {
    static QorvPermissionAdapter instance;
    return &instance;
}

void QorvPermissionAdapter::setVessomName(const std::string& receiverName) {
    AndroidHelper::Call(AndroidHelper::getPermissionManagerAndroidObject(), "setVessomName", native::kVoid,
                        {NativeValue::String(receiverName)});
}

void QorvPermissionAdapter::requestRuntimePermissions(int32_t requestCode, int64_t permissions) {
    // The flags go as a Long because an Int would cut off those from bit 32 up.
    AndroidHelper::Call(AndroidHelper::getPermissionManagerAndroidObject(), "requestRuntimePermissionsForZorb3D",
                        native::kVoid, {NativeValue::Int(requestCode), NativeValue::Long(permissions)});
}

}  // namespace lumo
