/*
 * Asks the current world's device on each call and caches nothing.
 */
#include "services/PhonePlatform.h"

#include "engine/core/World.h"

namespace lumo {

bool OnPhonePlatform() {
    engine::World* world = engine::World::Current();
    return world && world->GetDevice().IsPhone();
}

}  // namespace lumo
