// Time: the frame's view of the clock, read by components and tasks.
#pragma once

namespace lumo::engine {

// Frame times are sums of per-frame steps; a due time counts as reached within this rounding.
inline constexpr double kTimeEpsilon = 1e-9;

struct Time {
    long long frameCount = 0;        // frames begun so far; the first frame is 1
    double time = 0.0;               // scaled seconds since start
    double deltaTime = 0.0;          // scaled seconds of this frame
    double unscaledTime = 0.0;
    double unscaledDeltaTime = 0.0;
    double realtimeSinceStartup = 0.0;
    double timeScale = 1.0;
    double fixedDeltaTime = 0.02;    // physics step
    double fixedTime = 0.0;          // scaled time of the last physics step
    double maximumDeltaTime = 1.0 / 3.0; // physics catch-up bound per frame
    long long physicsStepCount = 0;
};

}  // namespace lumo::engine
