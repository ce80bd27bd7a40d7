/*
 * Forwards the receiver name and the start request to the shared QorvInternalAdapter, each behind
 * its own phone test, and keeps no state.
 */
#include "services/NewsBlastScript.h"

#include "services/PhonePlatform.h"
#include "services/QorvInternalAdapter.h"

namespace lumo {

void NewsBlastScript::SetVessomNameForNB(const std::string& receiverName) {
    if (OnPhonePlatform()) QorvInternalAdapter::getInstance()->setVessName(receiverName);
}
void NewsBlastScript::StartNews(bool) {
    if (OnPhonePlatform()) QorvInternalAdapter::getInstance()->doNewsBlast();
}

}  // namespace lumo
