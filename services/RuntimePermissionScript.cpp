/*
 * Keeps a receiver name for each object, while registration and requests on a phone go to the one
 * shared QorvPermissionAdapter.
 */
#include "services/RuntimePermissionScript.h"

#include "services/PhonePlatform.h"
#include "services/QorvPermissionAdapter.h"

namespace lumo {

RuntimePermissionScript* RuntimePermissionScript::getInstance() {
    static RuntimePermissionScript instance;
    return &instance;
}

void RuntimePermissionScript::setVessomName(const std::string& name) {
    // Stored ahead of the platform test, so receiverName() also answers off a phone.
    m_receiverName = name;
    if (OnPhonePlatform()) QorvPermissionAdapter::getInstance()->setVessomName(name);
}

void RuntimePermissionScript::requestRuntimePermissions(int32_t requestCode, int64_t permission) {
    if (OnPhonePlatform()) QorvPermissionAdapter::getInstance()->requestRuntimePermissions(requestCode, permission);
}

}  // namespace lumo
