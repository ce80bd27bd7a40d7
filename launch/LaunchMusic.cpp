#include "launch/LaunchMusic.h"

#include "engine/bundles/AudioClip.h"
#include "engine/core/Log.h"

namespace lumo {

void PlayLaunchMusic(engine::AudioClip* clip) {
    if (!clip) return;
    // The audio manager is not part of the shell yet: the clip is only named.
    engine::Log::Info("MainAppLaunch: background music " + clip->Name());
}

}  // namespace lumo
