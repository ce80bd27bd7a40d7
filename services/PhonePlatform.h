// The phone-platform test every script-facing native operation makes first.
#pragma once

namespace lumo {

// True on Android or iOS as the current world's device reports it; false without a world.
bool OnPhonePlatform();

}  // namespace lumo
