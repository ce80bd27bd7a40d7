// AppSettings: the app-wide engine switches that services set and the runner
// and input honour: the target frame rate (-1: the runner's own pace) and
// whether more than one touch is tracked at once.
#pragma once

namespace lumo::engine {

struct AppSettings {
    static inline int targetFrameRate = -1;
    static inline bool multiTouchEnabled = true;
    // Back to the start-of-process values (tests, a new runner).
    static void Reset() {
        targetFrameRate = -1;
        multiTouchEnabled = true;
    }
};

}  // namespace lumo::engine
