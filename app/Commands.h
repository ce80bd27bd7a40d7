// The `lumo` command: parses its arguments and runs a subcommand. Kept apart
// from main() so tests run it in-process.
#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Device.h"

namespace lumo::engine {
class World;
}

namespace lumo::app {

class PreviewWindow;

struct RunOptions {
    std::string packageDir;  // empty: the packed demo content
    std::string dataDir;     // empty: the per-user data directory
    std::string cacheDir;    // empty: the per-user cache directory
    engine::Platform platform = engine::Platform::Desktop;
    std::string language = "English";
    int screenWidth = 1080;
    int screenHeight = 1920;
    std::optional<double> seconds;  // real seconds to run
    std::optional<long long> frames;
    std::string logFile;
    std::string frameReport;  // where each frame's work is reported (empty: nowhere)
    std::string audioOut;  // empty: silent
    // What starts: "launch" (the package's scenes from build index 0; a package
    // without scenes gets extraction, the hub update and the scripts), "script"
    // (the script host at once) or "none".
    std::string entry = "launch";
    std::string nativeScenario;    // android/ios: the stand-in native SDK's scenario (empty: the built-in one)
    std::string nativeLog;         // android/ios: where the native calls are recorded, one JSON object a line
    std::vector<std::string> servers;  // --server base URLs in probe order; empty: serve the package's server folder
    bool strict = false;               // the first error or exception log line ends the run (exit 3)
    // --screenshot SECONDS:FILE, in time order: the screen as a PNG once the run's clock reaches each time.
    std::vector<std::pair<double, std::string>> screenshots;
    std::string source;                // --source: packed to a temporary package, repacked and reloaded on save
    bool window = false;               // --window: shown in a desktop window, the mouse as a finger
    double windowScale = 0;            // --scale: window pixels per screen pixel (0: fit the desktop)
    std::string recordTouches;         // --record-touches: the window's touches written in the --touches form
    // Called in a --window run after each frame the window showed (for tools and tests that drive it).
    std::function<void(engine::World&, PreviewWindow&, long long frame)> afterFrameShown;
    // --touches FILE: the touches replayed, one JSON object a line (engine/input/TouchScript.h).
    std::string touches;
    // --step S: the run goes on the virtual clock, S seconds a frame (--touches: 1/60 by default).
    std::optional<double> step;
    std::optional<engine::NetworkReachability> network;  // --network
    std::optional<double> networkDelay;  // android/ios: zorbIsReady answered this many seconds late
};

// Exit codes: 0 done, 1 failed while running, 2 bad command line or missing input,
// 3 the scripts' entry not found or (--strict) an error logged.
int RunCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// Parses the options of `lumo run`; false with one line in `error` when they are bad.
bool ParseRunOptions(const std::vector<std::string>& args, RunOptions& options, std::string& error);

int Run(const RunOptions& options, std::ostream& out, std::ostream& err);

// Declares every class scripts can name (what the script host binds).
void DeclareAllApis();

// Stops a running `lumo run` at the end of its current frame (signal-safe).
void RequestStop();

// The demo content packed beside the binary, the per-user data and cache directories.
std::string DefaultPackageDir();
std::string DefaultDataDir();
std::string DefaultCacheDir();

}  // namespace lumo::app
