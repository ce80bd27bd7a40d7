/*
 * Every call here has an empty body and so changes nothing.
 */
#include "launch/HubTeardown.h"

namespace lumo::HubTeardown {

void DisallowNativeInterstitials() {}
void ReleaseResources() {}
void StopSounds() {}
void CleanupMessages() {}

}  // namespace lumo::HubTeardown
