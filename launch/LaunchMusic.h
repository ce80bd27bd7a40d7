// The launch screen's background music, handed to the audio manager.
#pragma once

namespace lumo::engine {
class AudioClip;
}

namespace lumo {

// Plays `clip` as the background music, continuing it when it already plays.
void PlayLaunchMusic(engine::AudioClip* clip);

}  // namespace lumo
