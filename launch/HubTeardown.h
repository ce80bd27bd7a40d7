// What the return to the hub asks of services that are still arriving: each call
// reaches its service once the shell has it, and does nothing before.
#pragma once

namespace lumo::HubTeardown {

// Tells the native side it may not show interstitials on its own.
void DisallowNativeInterstitials();
// Releases every loaded resource not marked cached.
void ReleaseResources();
// Stops sound effects; the background music keeps playing.
void StopSounds();
// Drops every message type not marked permanent.
void CleanupMessages();

}  // namespace lumo::HubTeardown
