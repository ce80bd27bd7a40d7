/*
 * Turns a command line into one of the lumo commands and returns the process exit code. RunCommand
 * picks the command by its first word; for a run, ParseRunOptions fills a RunOptions and Run
 * carries it out. Run first prepares what can fail early (package, log file, window, touches,
 * frame report), then builds a world, chooses how the scripts start, and steps the world frame by
 * frame until a limit, a quit, an error or a stop request ends the loop. The stop request travels
 * through one process-wide flag that Run clears on its way in, so RequestStop only has an effect
 * after that point. Messages about bad input go to the err stream, and their exit code is 2.
 */
#include "app/Commands.h"
#include "app/FrameReport.h"
#include "app/HubStart.h"
#include "app/PackSign.h"
#include "app/Packer.h"
#include "app/PreviewWindow.h"
#include "app/Scenes.h"
#include "app/Serve.h"
#include "app/SourceReload.h"
#include "assets/AssetBundleManager.h"
#include "assets/LumoResManager.h"
#include "audio/Lumo_AudioManager.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <thread>

#include "engine/audio/AudioMixer.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/files/FileUtil.h"
#include "engine/lua/ApiReference.h"
#include "engine/lua/ClassInfo.h"
#include "engine/native/NativeBridge.h"
#include "engine/input/TouchScript.h"
#include "engine/render/SceneRenderer.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/UiPass.h"
#include "engine/web/StaticServer.h"
#include "engine/web/WebRequests.h"
#include "launch/AppConst.h"
#include "launch/LaunchApi.h"
#include "engine/core/AppSettings.h"
#include "engine/core/Language.h"
#include "services/GlobalManager.h"
#include "update/AppBackgroundDownload.h"
#include "platform/SdkStandIn.h"
#include "script/LuaManager.h"
#include "script/ScriptApi.h"
#include "services/PluginManager.h"
#include "toolkit/paint/PaintApi.h"
#include "toolkit/drag/Lumo_KGUIDrag.h"
#include "update/AppUpdateAndDownloader.h"

#ifndef LUMO_DEFAULT_PACKAGE
// Fallback path that DefaultPackageDir returns when no package lies near the executable. A build
// that defines the macro beforehand keeps its own value because of the guard.
#define LUMO_DEFAULT_PACKAGE ""
#endif

namespace lumo::app {
namespace fs = std::filesystem;
using engine::Log;

namespace {

// Set by RequestStop, read at the top of each frame in Run. Atomic, so a store from outside the
// loop's thread needs no lock.
std::atomic<bool> g_stop{false};

// The last format option given wins: --json --markdown prints Markdown. An unknown option returns
// 2 before any class is declared or any output is written.
int ApiCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::string format = "text";
    for (const std::string& a : args) {
        if (a == "--json") format = "json";
        else if (a == "--markdown") format = "markdown";
        else {
            err << "lumo api: unknown option " << a << " (see lumo --help)\n";
            return 2;
        }
    }
    // The three printers below read the global registry, so the declarations have to come before
    // them.
    DeclareAllApis();
    const auto& registry = engine::ClassRegistry::Global();
    if (format == "json") out << engine::ApiJson(registry);
    else if (format == "markdown") out << engine::ApiMarkdown(registry);
    else out << engine::ApiText(registry);
    return 0;
}

// A raw string, printed exactly as it stands, line breaks and indentation included. The options
// and defaults named in it are repeated by hand from the parsing and running code below, so a
// change to one needs the same change here.
constexpr const char* kHelp = R"(lumo: the mini-game shell

Usage:
  lumo run [PACKAGE] [options]   run the shell on a package directory (default: the demo content)
  lumo pack [--scramble] SRC OUT pack a source content folder into OUT/package and OUT/server
                                 (--scramble: the package's archives stored scrambled, as an iOS
                                 build ships them)
      [--sign KEY]               sign OUT/server with the secret key file KEY (see lumo keygen)
      [--expires DAYS]           how long the signed statements hold (default: 30)
  lumo keygen DIR                write a signing key pair: DIR/content.key (secret) and DIR/content.pub
  lumo serve DIR [--port N]      serve DIR over HTTP on 127.0.0.1 until Ctrl-C (default: a free port)
  lumo api [--json|--markdown]   list every class scripts can name, with its members, types and
                                 descriptions (docs/lua-api.md is the Markdown form)
  lumo --help                    show this text

Options of run:
  --package DIR        package data directory (same as PACKAGE)
  --data DIR           writable data directory (default: per-user, created when missing)
  --cache DIR          cache directory (default: per-user, created when missing)
  --platform NAME      desktop, android or ios (default: desktop)
  --language NAME      system language, for example English or Chinese (default: English)
  --screen WxH         screen size in pixels (default: 1080x1920)
  --seconds S          stop after S seconds
  --frames N           stop after N frames
  --screenshot S:FILE  write the screen (the world through its cameras, the UI over it) as a PNG of --screen size
                       once the run reaches S seconds; repeatable; without --seconds or --frames
                       the run ends after the last one
  --log FILE           also append the log to FILE
  --audio-out FILE     write the run's sound from its first frame to FILE (WAV, 44.1 kHz
                       16-bit stereo); without it the run is silent
  --frame-report FILE  write each frame's main-thread work to FILE: its time, its longest phase
                       and the piece of work that ran longest, then mean, p99 and worst
  --entry NAME         what starts: launch (the app as a phone starts it: the launch page at
                       build index 0, extraction, the launch screen, the hub update, then the
                       scripts; the default), script (the script host runs Comm/Main.lua at
                       once, without extraction or update) or none
  --native FILE        android/ios: the scenario the stand-in native SDK plays (JSON, see
                       docs/native.md; default: a production store build outside China)
  --native-log FILE    android/ios: record every native call to FILE, one JSON object a line
  --server URL         a content server's base URL for the hub update and the scripts' updates
                       and downloads, replacing the built-in lists; repeat it to probe several
                       in order (default: the package's server folder, served on 127.0.0.1 for
                       the run)
  --strict             end the run with exit code 3 after the frame of the first error or
                       exception log line (for checking content in continuous integration)
  --source SRC         pack the source folder SRC (as lumo pack) into a temporary folder and
                       run that; each save under SRC packs it again and, when that succeeds,
                       restarts the hub at Main on the new content (a failed pack keeps the
                       running content); preferences and data.db are kept
  --window             show the run in a desktop window of the --screen size (scaled down to fit):
                       the left mouse button is finger 0, Ctrl adds a second finger mirrored about
                       the screen centre; focus and minimising raise the focus and pause moments;
                       F12 writes the frame as a PNG (beside the --log file, else here); Escape or
                       closing the window ends the run (exit 0)
  --scale F            window pixels per screen pixel (default: fit the desktop, at most 1)
  --record-touches FILE  with --window: write the mouse's touches to FILE in the --touches form
  --touches FILE       replay touches: one JSON object a line, {"frame": N, "id": F, "phase":
                       "began", "x": X, "y": Y}, phase began, moved, stationary, ended or
                       canceled, screen pixels from the bottom-left, frame 0 the run's first;
                       between its lines a finger stays where it was. The run goes on the
                       virtual clock (--step), so a replay is exact; a bad line exits 2
  --step S             run on the virtual clock, S seconds a frame, as fast as it can (with
                       --touches: 1/60 by default)
  --network KIND       the device's network: none, wifi or carrier (default: wifi)
  --network-delay S    android/ios: the stand-in answers zorbIsReady S seconds late
                       (default: 3 frames)

Info lines go to standard output; warnings, errors and exceptions to standard error.
Exit codes: 0 done, 1 failed while running, 2 bad command line or missing package,
3 the scripts' entry (Comm/Main.lua or its Main) not found, or an error under --strict.
)";

// The XDG variable wins when set and not empty, then HOME with the fallback folder, then the
// temporary directory. With XDG_CACHE_HOME unset and HOME=/home/u, the cache directory becomes
// /home/u/.cache/lumo; with XDG_CACHE_HOME=/c it is /c/lumo.
std::string EnvDir(const char* xdg, const char* fallback) {
    if (const char* v = std::getenv(xdg); v && *v) return std::string(v) + "/lumo";
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/" + fallback + "/lumo";
    return (fs::temp_directory_path() / "lumo").string();
}

// Accepts a finite number of zero or more that fills the whole string. For "1.5s" strtod stops at
// the s, so the end test fails; NaN fails the comparison with zero. The out value is written even
// when the result is false, so callers must look at the result first.
bool ParseDouble(const std::string& s, double& out) {
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return !s.empty() && end && *end == '\0' && out >= 0 && std::isfinite(out);
}

// Takes plain decimal digits only: from_chars skips no leading space and takes no plus sign, and a
// number too large for long long comes back as an error. "12x" leaves the pointer short of the end
// and is refused, though out already holds 12.
bool ParseCount(const std::string& s, long long& out) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size() && out >= 0;
}

// Splits at the first x: "1080x1920" gives 1080 and 1920, while "1x2x3" fails because "2x3" is not
// a count. Each side must lie in 1 to 16384, which also makes the narrowing to int exact. Width
// and height stay untouched on failure.
bool ParseScreen(const std::string& s, int& w, int& h) {
    size_t x = s.find('x');
    if (x == std::string::npos) return false;
    long long a = 0, b = 0;
    if (!ParseCount(s.substr(0, x), a) || !ParseCount(s.substr(x + 1), b)) return false;
    if (a <= 0 || b <= 0 || a > 16384 || b > 16384) return false;
    w = static_cast<int>(a);
    h = static_cast<int>(b);
    return true;
}

// On a phone platform the stand-in native SDK answers the native calls.
bool InstallStandIn(engine::World& world, const RunOptions& options, std::string& why) {
    // The built-in scenario cannot fail; only loading a file can, and then the reason is left in
    // why for Run to print.
    auto scenario = options.nativeScenario.empty() ? std::optional(platform::Scenario::BuiltIn())
                                                   : platform::Scenario::Load(options.nativeScenario, why);
    if (!scenario) return false;
    // The command line overrides the scenario. Run puts the same value into the device, so the
    // native side and the engine agree about the network.
    if (options.network) scenario->reachability = *options.network;
    // Delays only the reaction that answers zorbIsReady with OnNetworkIsReady. The floor keeps the
    // delay above zero: --network-delay 0 becomes 1e-6 s, and 2.5 stays 2.5.
    if (options.networkDelay)
        for (auto& r : scenario->reactions)
            if (r.method == "zorbIsReady" && r.send == "OnNetworkIsReady") r.afterSeconds = std::max(*options.networkDelay, 1e-6);
    // The scenario is moved away here, so the overrides above must be applied first. The result is
    // that of setting the native log file, so a log that cannot be set up fails the whole
    // installation.
    return platform::SdkStandIn::Install(world, std::move(*scenario))->SetLogFile(options.nativeLog, &why);
}

}  // namespace

// Only raises the flag. The frame in progress finishes, the loop ends at its next test, and the
// closing work of Run, such as writing the sound file, still takes place.
void RequestStop() { g_stop.store(true); }

// Shared by the api command and by Run, so the printed class list comes from the same declarations
// that a run gives its scripts. DeclareScriptApis comes after all the additions; a new API group
// belongs above it.
void DeclareAllApis() {
    AddScriptApi(&DeclareAssetBundleManagerApi);
    AddScriptApi(&DeclareServicesApi);
    AddScriptApi(&DeclareAppUpdateAndDownloaderApi);
    AddScriptApi(&DeclareLumoResManagerApi);
    AddScriptApi(&DeclareAudioApi);
    AddScriptApi(&DeclareDragApi);
    InstallAdsAudioPause();
    AddScriptApi(&DeclarePaintApi);
    AddScriptApi(&DeclareGlobalManagerApi);
    AddScriptApi(&DeclareLaunchApi);
    DeclareScriptApis();
}

// Looks two levels above the executable's file: /opt/lumo/bin/lumo leads to
// /opt/lumo/content/package. When the /proc link cannot be read or that directory does not exist,
// the compiled-in path is returned without a check; Run does the checking.
std::string DefaultPackageDir() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        fs::path beside = exe.parent_path().parent_path() / "content" / "package";
        if (fs::is_directory(beside, ec)) return beside.string();
    }
    return LUMO_DEFAULT_PACKAGE;
}

std::string DefaultDataDir() { return EnvDir("XDG_DATA_HOME", ".local/share"); }
std::string DefaultCacheDir() { return EnvDir("XDG_CACHE_HOME", ".cache"); }

// Stops at the first problem with false and a message in error; the options may then be partly
// filled and must not be used. A repeated option replaces its earlier value, except --server and
// --screenshot, which collect. Rules that tie options together are tested after the loop, so the
// order of arguments does not matter to them.
bool ParseRunOptions(const std::vector<std::string>& args, RunOptions& o, std::string& error) {
    // Takes the next argument as it stands, even one that begins with a dash, and moves i onto it
    // so that the loop's own increment steps past the value. The option name is a reference into
    // args, not to the index, so it stays right after i moves.
    auto value = [&](size_t& i, const std::string& name, std::string& out) {
        if (i + 1 >= args.size()) {
            error = name + " needs a value";
            return false;
        }
        out = args[++i];
        return true;
    };
    // Only one bare argument is taken as the package; a second is an error. It writes the same
    // field as --package, so the later of the two wins.
    bool positional = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string v;
        if (a == "--package") {
            if (!value(i, a, o.packageDir)) return false;
        } else if (a == "--data") {
            if (!value(i, a, o.dataDir)) return false;
        } else if (a == "--cache") {
            if (!value(i, a, o.cacheDir)) return false;
        } else if (a == "--log") {
            if (!value(i, a, o.logFile)) return false;
        } else if (a == "--audio-out") {
            if (!value(i, a, o.audioOut)) return false;
        } else if (a == "--frame-report") {
            if (!value(i, a, o.frameReport)) return false;
        } else if (a == "--native") {
            if (!value(i, a, o.nativeScenario)) return false;
        } else if (a == "--native-log") {
            if (!value(i, a, o.nativeLog)) return false;
        } else if (a == "--server") {
            if (!value(i, a, v)) return false;
            // rfind with position 0 looks only at the start of the string, which makes it a prefix
            // test.
            if (v.rfind("http://", 0) != 0 && v.rfind("https://", 0) != 0) {
                error = "--server must be an http:// or https:// URL, not '" + v + "'";
                return false;
            }
            // Stored addresses end in a slash, so a path can be appended directly. The prefix test
            // above has already ruled out an empty string, so back() has a character to read.
            if (v.back() != '/') v += '/';
            o.servers.push_back(v);
        } else if (a == "--strict") {
            o.strict = true;
        } else if (a == "--screenshot") {
            if (!value(i, a, v)) return false;
            // The first colon separates time and file, so the file name may hold further ones:
            // "2.5:out/a:b.png" means 2.5 s and out/a:b.png. Nothing behind the colon is refused.
            const size_t colon = v.find(':');
            double s = 0;
            if (colon == std::string::npos || colon + 1 >= v.size() || !ParseDouble(v.substr(0, colon), s)) {
                error = "--screenshot must be SECONDS:FILE, not '" + v + "'";
                return false;
            }
            o.screenshots.emplace_back(s, v.substr(colon + 1));
            // Run walks this list with a single index and looks only at the next entry, so the
            // times must ascend. The stable sort keeps shots of equal time in the order they were
            // given.
            std::stable_sort(o.screenshots.begin(), o.screenshots.end(),
                             [](const auto& x, const auto& y) { return x.first < y.first; });
        } else if (a == "--source") {
            if (!value(i, a, o.source)) return false;
        } else if (a == "--window") {
            o.window = true;
        } else if (a == "--scale") {
            if (!value(i, a, v)) return false;
            // Zero is refused although ParseDouble lets it through: the test after the loop takes
            // a scale above 0 as the sign that the option was given.
            if (!ParseDouble(v, o.windowScale) || o.windowScale <= 0 || o.windowScale > 8) {
                error = "--scale must be a number above 0 and at most 8, not '" + v + "'";
                return false;
            }
        } else if (a == "--record-touches") {
            if (!value(i, a, o.recordTouches)) return false;
        } else if (a == "--touches") {
            if (!value(i, a, o.touches)) return false;
        } else if (a == "--step") {
            if (!value(i, a, v)) return false;
            double s = 0;
            // A step of 0 would leave virtual time standing still, and a limit set by --seconds
            // would not come due.
            if (!ParseDouble(v, s) || s <= 0 || s > 10) {
                error = "--step must be seconds a frame (more than 0, at most 10), not '" + v + "'";
                return false;
            }
            o.step = s;
        } else if (a == "--network") {
            if (!value(i, a, v)) return false;
            // The field stays unset without this option, which leaves the device's and the
            // scenario's own values in force.
            if (v == "none") o.network = engine::NetworkReachability::NotReachable;
            else if (v == "wifi") o.network = engine::NetworkReachability::ReachableViaLocalAreaNetwork;
            else if (v == "carrier") o.network = engine::NetworkReachability::ReachableViaCarrierDataNetwork;
            else {
                error = "--network must be none, wifi or carrier, not '" + v + "'";
                return false;
            }
        } else if (a == "--network-delay") {
            if (!value(i, a, v)) return false;
            double d = 0;
            // Zero is allowed and means as early as possible: InstallStandIn raises it to a tiny
            // delay. The upper bound is one day.
            if (!ParseDouble(v, d) || d > 86400) {
                error = "--network-delay must be a number of seconds, not '" + v + "'";
                return false;
            }
            o.networkDelay = d;
        } else if (a == "--entry") {
            if (!value(i, a, v)) return false;
            if (v != "launch" && v != "script" && v != "none") {
                error = "--entry must be launch, script or none, not '" + v + "'";
                return false;
            }
            o.entry = v;
        } else if (a == "--language") {
            if (!value(i, a, o.language)) return false;
            if (!engine::IsSystemLanguage(o.language)) {
                error = "--language must be a system language name such as English, ChineseSimplified or Japanese, not '" +
                        o.language + "'";
                return false;
            }
        } else if (a == "--platform") {
            if (!value(i, a, v)) return false;
            auto p = engine::ParsePlatform(v);
            if (!p) {
                error = "--platform must be desktop, android or ios, not '" + v + "'";
                return false;
            }
            o.platform = *p;
        } else if (a == "--screen") {
            if (!value(i, a, v)) return false;
            if (!ParseScreen(v, o.screenWidth, o.screenHeight)) {
                error = "--screen must be WIDTHxHEIGHT in pixels, not '" + v + "'";
                return false;
            }
        } else if (a == "--seconds") {
            if (!value(i, a, v)) return false;
            double s = 0;
            // Zero passes and ends the run before its first frame, since Run compares the clock
            // with the limit before it steps.
            if (!ParseDouble(v, s)) {
                error = "--seconds must be a number of seconds, not '" + v + "'";
                return false;
            }
            o.seconds = s;
        } else if (a == "--frames") {
            if (!value(i, a, v)) return false;
            long long n = 0;
            if (!ParseCount(v, n)) {
                error = "--frames must be a whole number, not '" + v + "'";
                return false;
            }
            // Kept as an optional, so that --frames 0 (no frame at all) differs from no limit.
            o.frames = n;
        } else if (!a.empty() && a[0] == '-') {
            // Reached only when no known option matched. An empty argument does not count as an
            // option and falls through to the package argument.
            error = "unknown option " + a;
            return false;
        } else if (!positional) {
            positional = true;
            o.packageDir = a;
        } else {
            error = "unexpected argument " + a;
            return false;
        }
    }
    // Tested after the loop because --platform may follow the options that depend on it: "--native
    // f.json --platform ios" is as good as the other order.
    if ((!o.nativeScenario.empty() || !o.nativeLog.empty() || o.networkDelay) && o.platform == engine::Platform::Desktop) {
        error = "--native, --native-log and --network-delay need --platform android or ios";
        return false;
    }
    if (!o.window && (o.windowScale > 0 || !o.recordTouches.empty())) {
        error = "--scale and --record-touches need --window";
        return false;
    }
    if (!o.source.empty() && !o.packageDir.empty()) {
        error = "--source runs the package it packs: give no package as well";
        return false;
    }
    return true;
}

// Blocks until the run ends and returns the exit code. What is declared ahead of the inner block
// outlives the world, which matters for the objects the world or its transfers still use while
// they are torn down. Process-wide state is reset near the start and released at the end, so one
// process can call this more than once.
int Run(const RunOptions& options, std::ostream& out, std::ostream& err) {
    std::string package = options.packageDir.empty() ? DefaultPackageDir() : options.packageDir;
    std::error_code ec;
    // Declared for the whole of Run, because the package path and later the reload's output folder
    // both come from it.
    SourceFolder sourceFolder;
    if (!options.source.empty()) {
        std::vector<std::string> errors;
        if (!fs::is_directory(options.source, ec)) {
            err << "lumo: source folder not found: " << options.source << "\n";
            return 2;
        }
        if (!sourceFolder.Pack(options.source, errors)) {
            for (const std::string& e : errors) err << "lumo: " << e << "\n";
            err << "lumo: " << options.source << " does not pack (" << errors.size() << " error(s))\n";
            return 2;
        }
        package = sourceFolder.PackageDir();
    }
    if (package.empty() || !fs::is_directory(package, ec)) {
        err << "lumo: package directory not found: " << (package.empty() ? "(no demo content built)" : package) << "\n";
        return 2;
    }
    if (!options.logFile.empty() && !Log::SetFile(options.logFile)) {
        err << "lumo: cannot open log file " << options.logFile << "\n";
        return 2;
    }
    std::unique_ptr<PreviewWindow> window;
    if (options.window) {
        PreviewWindow::Options shown;
        shown.width = options.screenWidth;
        shown.height = options.screenHeight;
        shown.scale = options.windowScale;
        // Names the window after the content rather than its packed folder. For
        // games/cards/package/ the trailing slash gives an empty file name, so the path is cut to
        // games/cards/package; that ends in "package", so its parent supplies the name cards.
        fs::path named = options.source.empty() ? fs::path(package) : fs::path(options.source);
        if (named.filename().empty()) named = named.parent_path();
        shown.name = (named.filename() == "package" ? named.parent_path() : named).filename().string();
        // Made absolute first: the parent of a bare "run.log" would be empty, while the absolute
        // path yields the current directory.
        if (!options.logFile.empty()) shown.shotDir = fs::absolute(options.logFile, ec).parent_path().string();
        shown.recordTouches = options.recordTouches;
        window = std::make_unique<PreviewWindow>();
        std::string why;
        if (!window->Open(shown, why)) {
            err << "lumo run: " << why << "\n";
            Log::SetFile("");
            return 2;
        }
    }

    // A bad touches file ends the run before it starts.
    engine::TouchScript touches;
    if (!options.touches.empty()) {
        std::string why;
        if (!touches.Load(options.touches, why)) {
            err << "lumo: --touches " << why << "\n";
            return 2;
        }
    }
    // Replays and fixed steps run on the virtual clock: the same frames give the same times.
    const bool virtualClock = options.step || !options.touches.empty();
    // A replay without --step runs at 1/60 s a frame. The value goes unused on the real clock.
    const double step = options.step.value_or(1.0 / 60.0);

    FrameReport report;
    // The world is given a pointer to this profile, so it has to live outside the world's block.
    engine::FrameProfile profile;
    if (!options.frameReport.empty()) {
        std::string why;
        if (!report.Open(options.frameReport, why)) {
            err << "lumo: " << why << "\n";
            Log::SetFile("");
            return 2;
        }
    }

    // Clears what an earlier run in the same process may have left. A stop requested before this
    // line is dropped.
    g_stop.store(false);
    AppConst::Reset();
    engine::AppSettings::Reset();
    int code = 0;
    // Without --server the run serves the packed content's server folder to itself;
    // the server outlives the world and its transfers.
    engine::StaticServer embedded;
    // A copy, because the run's own server may be added to it. Servers given on the command line
    // are used as they are and nothing is served here.
    std::vector<std::string> servers = options.servers;
    if (servers.empty() && options.entry != "none") {
        fs::path folder = fs::path(package).parent_path() / "server";
        std::string why;
        // Port 0 asks for any free port, and Url then supplies the real address. A missing server
        // folder skips Start and leaves why empty, so the run goes on quietly; the warning below
        // appears only when serving was tried and gave a reason for failing.
        if (fs::is_directory(folder, ec) && embedded.Start(folder.string(), 0, &why)) {
            // A transfer the run abandons must not end it through a closed socket.
            std::signal(SIGPIPE, SIG_IGN);
            servers.push_back(embedded.Url("/"));
            Log::Info("lumo run: serving " + folder.string() + " at " + servers.back());
        } else if (!why.empty()) {
            Log::Warning("lumo run: cannot serve " + folder.string() + ": " + why);
        }
    }
    // --strict: the first error ends the run after its frame.
    std::atomic<bool> failedLine{false};
    // The sink only sets a flag, and the loop looks at it between frames, so the frame that logged
    // the error is finished. The id 0 stands for no sink installed.
    int strictSink = options.strict ? Log::AddSink([&failedLine](const engine::LogEntry& e) {
        if (e.level == engine::LogLevel::Error || e.level == engine::LogLevel::Exception) failedLine.store(true);
    })
                                    : 0;
    {
        // The world and all that is built on it end with this block, before the sink is removed
        // below. An error logged while they are torn down therefore still counts under --strict.
        std::unique_ptr<engine::Clock> clock;
        // Borrowed pointer: the world owns the clock once it is constructed. It stays null on the
        // virtual clock, and the pacing code below tests for that.
        engine::RealClock* realClock = nullptr;
        if (virtualClock) {
            clock = std::make_unique<engine::VirtualClock>(step);
        } else {
            auto real = std::make_unique<engine::RealClock>();
            realClock = real.get();
            clock = std::move(real);
        }
        engine::World world(std::move(clock));
        if (!options.frameReport.empty()) world.SetFrameProfile(&profile);
        engine::Device& device = world.GetDevice();
        device.platform = options.platform;
        device.language = options.language;
        device.screenWidth = options.screenWidth;
        device.screenHeight = options.screenHeight;
        if (options.network) device.reachability = *options.network;

        engine::Directories dirs;
        dirs.SetPackage(package);
        dirs.writableDir = options.dataDir.empty() ? DefaultDataDir() : options.dataDir;
        dirs.cacheDir = options.cacheDir.empty() ? DefaultCacheDir() : options.cacheDir;
        std::string why;
        // Set when the scripts' entry cannot be found: the run ends with exit code 3.
        bool noEntry = false;
        // May be called at once or some frames later through onDone. It only notes a failure; the
        // loop turns that into exit code 3 at the top of a frame.
        auto startScripts = [&noEntry] {
            if (!HubStart::StartScripts()) noEntry = true;
        };
        PluginManager::InstallTestBuildAnswer();
        // A failure in either step sets code 2 and skips the whole run instead of returning, so
        // the cleanup after the block still happens.
        if (device.IsPhone() && !InstallStandIn(world, options, why)) {
            err << "lumo: " << why << "\n";
            code = 2;
        } else if (!world.SetDirectories(dirs, &why)) {
            err << "lumo: " << why << "\n";
            code = 2;
        } else {
            // The UI event system turns fed touches (replayed, or from a window) into pointer events.
            engine::SceneObject* events = world.CreateObject("EventSystem");
            events->SetPersistent();
            events->AddComponent<engine::EventSystem>();

            // As the launch page does: read config.json through the package URL;
            // a missing file leaves the defaults. The launch page reads it itself.
            auto readConfig = [&] {
                std::string text;
                if (engine::ReadLocalUrl(world.Dirs().packageUrl + "/config.json", text)) AppConst::SetConfig(text);
            };
            // Scenes and templates name the classes before any script host exists.
            if (options.entry != "none") DeclareAllApis();
            if (!options.source.empty()) {
                // What an earlier run laid down must not shadow the fresh pack.
                fs::remove(world.Dirs().writableDir + "/mainapp.txt", ec);
                engine::SceneObject* watch = world.CreateObject("[SourceReload]");
                watch->SetPersistent();
                auto* reload = watch->AddComponent<SourceReload>();
                reload->source = options.source;
                reload->out = sourceFolder.Out();
                reload->servers = servers;
            }
            // The three entries differ in how much comes before the scripts: script does at most
            // an extraction, launch goes through the app's scenes or the hub update, and none
            // starts no scripts at all.
            if (options.entry == "script") {
                // Content developers: their scripts at once, with the run's servers.
                readConfig();
                HubStart::UseServers(servers);
                if (device.IsPhone() || !options.source.empty()) {
                    // The scripts run from the writable directory there (and bundles
                    // laid down earlier come first): lay the package given down first.
                    engine::SceneObject* start = world.CreateObject("[HubStart]");
                    start->SetPersistent();
                    // Hides the frame time of the same name for the rest of this branch.
                    auto* step = start->AddComponent<HubStart>();
                    // Lays the package down without a hub update, which is why no servers are
                    // assigned to this object, unlike in the launch branch. The scripts start from
                    // onDone, when the files are in place.
                    step->extractOnly = true;
                    step->onDone = startScripts;
                } else {
                    startScripts();
                }
            } else if (options.entry == "launch") {
                HubStart::UseServers(servers);
                std::string sceneError;
                // The count decides the path and the error text is separate. No scenes and no text
                // is an ordinary package without them; a text is logged as an error, which under
                // --strict also ends the run. In both cases the steps below take the place of the
                // launch page.
                int scenes = RegisterPackageScenes(world, package, sceneError);
                if (scenes > 0) {
                    world.LoadScene(0);
                } else {
                    if (!sceneError.empty()) Log::Error("lumo run: scenes/scenes.json: " + sceneError);
                    // A package without the app's scenes: extraction and the hub update, then the scripts.
                    readConfig();
                    engine::SceneObject* start = world.CreateObject("[HubStart]");
                    start->SetPersistent();
                    auto* step = start->AddComponent<HubStart>();
                    step->servers = servers;
                    step->onDone = startScripts;
                }
            } else {
                // Only the configuration is read: no APIs are declared and no package is
                // extracted, yet the world is still stepped by the loop below.
                readConfig();
            }
            std::unique_ptr<engine::AudioMixer> mixer;
            // Created ahead of the first step, so the recording includes the first frame. It
            // refers to the world and is declared after it, so it is destroyed first.
            if (!options.audioOut.empty()) mixer = std::make_unique<engine::AudioMixer>(world);
            engine::AudioListener::Reset();

            engine::InstallUiPass();
            const double frameTime = 1.0 / 60.0;
            // The planned start of the next frame, moved forward by one frame's length at the end
            // of each paced pass.
            auto next = std::chrono::steady_clock::now();
            long long frames = 0;
            // Index of the next screenshot to take; the entries before it have been dealt with.
            size_t shot = 0;
            // The tests at the top run before the step, so limits of zero produce no frame and a
            // failure noted during one frame ends the run before another begins.
            while (!g_stop.load()) {
                if (noEntry || failedLine.load()) {
                    code = 3;
                    break;
                }
                if (options.frames && frames >= *options.frames) break;
                // With both limits given, whichever is reached first ends the run.
                if (options.seconds && world.GetClock().Now() >= *options.seconds) break;
                // Fed before the step, so the frame about to run sees its touches. The count is
                // still that of finished frames here: 0 for the first one, as the touches file
                // numbers them.
                touches.Feed(world, frames);
                // Frames counted from 0, as --touches replays what --record-touches writes.
                if (window && !window->HandleEvents(world, frames)) break;  // closed: a normal end
                world.Step();
                // From here on the count includes the frame just run: the window, the callback and
                // the report see 1 for the first frame, where the touch code above saw 0.
                ++frames;
                if (window && !window->ShowFrame(world, frames, why)) {
                    err << "lumo: " << why << "\n";
                    code = 1;
                }
                if (window && options.afterFrameShown) options.afterFrameShown(world, *window, frames);
                // Screenshots due by now; after the last one a run without --seconds or --frames ends.
                while (shot < options.screenshots.size() && world.GetClock().Now() >= options.screenshots[shot].first) {
                    std::string why;
                    // The index moves on before the attempt, so a file that cannot be written is
                    // reported once and not tried again. Several shots may fall due together: with
                    // --step 0.5, those at 0.6 and 0.9 s are both taken when the clock reaches
                    // 1.0.
                    const std::string& file = options.screenshots[shot++].second;
                    if (engine::SceneRenderer::CaptureScreen(world, file, &why)) {
                        Log::Info("lumo run: screenshot " + file);
                    } else {
                        err << "lumo: cannot write screenshot " << file << ": " << why << "\n";
                        code = 1;
                    }
                }
                // The test for an empty list is needed: with no screenshots the index equals the
                // size from the start, and the run would end after one frame.
                if (!options.screenshots.empty() && shot == options.screenshots.size() && !options.seconds && !options.frames)
                    break;
                if (!options.frameReport.empty()) report.Add(frames, profile.EndFrame());
                if (world.QuitRequested()) {
                    // The program's own code becomes the exit code. Later steps can still alter
                    // it: a sound file that cannot be written makes it 1, and a strict error turns
                    // 0 into 3.
                    code = world.QuitCode();
                    break;
                }
                // The last frame does not wait for a next one.
                if (options.frames && frames >= *options.frames) break;
                if (virtualClock && !window) {
                    // Virtual time does not wait, but the file work a frame started does: frames
                    // cost microseconds here, so a job would otherwise outlast any replay, and
                    // when it ends would depend on the machine.
                    world.Workers().WaitUntilIdle(10000);
                    continue;
                }
                // Read anew each frame, so a change of the target rate takes effect at the next
                // wait; 30 gives 1/30 s, and zero or less means 60 frames a second. A virtual
                // clock with a window is paced here too, so a replay can be watched.
                double pace = engine::AppSettings::targetFrameRate > 0 ? 1.0 / engine::AppSettings::targetFrameRate : frameTime;
                // Rounded up to the clock's unit: six frames of 1/60 s make at least 0.1 s.
                next += std::chrono::ceil<std::chrono::steady_clock::duration>(std::chrono::duration<double>(pace));
                auto now = std::chrono::steady_clock::now();
                if (next > now) {
                    // Transfers go on while the loop waits, as a phone's network does between frames.
                    engine::WebRequests::Of(world).TransferUntil(next);
                    // The clock receives the planned start, not the moment at which the wait
                    // happened to return.
                    if (realClock) realClock->StartFrameAt(next);
                } else {
                    next = now;  // a slow frame does not make the next ones rush
                }
            }
            // A shot past the end of the run (its time is in seconds of game time) is named, not skipped in silence.
            for (; shot < options.screenshots.size(); ++shot) {
                // A stream prints 2.5 as 2.5, where std::to_string would give 2.500000.
                std::ostringstream at;
                at << options.screenshots[shot].first;
                Log::Warning("lumo run: the run ended before the screenshot at " + at.str() + " s (" + options.screenshots[shot].second + ")");
            }
            // Written once, after the last frame and while the world still exists. This also
            // happens when the run was stopped or ended with an error code.
            if (mixer && !mixer->WriteWav(options.audioOut, &why)) {
                err << "lumo: cannot write " << options.audioOut << ": " << why << "\n";
                code = 1;
            }
        }
    }
    // The sink refers to a local variable of this function, so it must be gone before Run returns.
    if (strictSink) Log::RemoveSink(strictSink);
    // Catches an error logged in the last frame or during teardown, after the loop's own test. A
    // code other than 0 is kept.
    if (failedLine.load() && code == 0) code = 3;
    // The bridge and the log file are process-wide, so both are released here for whatever the
    // process does next.
    engine::NativeBridge::Install(nullptr);
    report.Close();
    Log::SetFile("");
    out.flush();
    return code;
}

// Expects the arguments without the program's name, so the first is the command. Asking for help
// returns 0; giving no arguments prints the same text but returns 2, as a bad command line.
int RunCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        out << kHelp;
        return args.empty() ? 2 : 0;
    }
    const std::string& cmd = args[0];
    std::vector<std::string> rest(args.begin() + 1, args.end());
    if (cmd == "run") {
        // A request for help anywhere among the arguments wins over parsing: "run --bogus --help"
        // prints the text and returns 0 instead of complaining about the option.
        for (auto& a : rest)
            if (a == "--help" || a == "-h") {
                out << kHelp;
                return 0;
            }
        RunOptions options;
        std::string error;
        if (!ParseRunOptions(rest, options, error)) {
            err << "lumo run: " << error << " (see lumo --help)\n";
            return 2;
        }
        return Run(options, out, err);
    }
    // The remaining commands receive their arguments unparsed and check them on their own; their
    // result is passed on as the exit code.
    if (cmd == "pack") return RunPack(rest, out, err);
    if (cmd == "keygen") return RunKeygen(rest, out, err);
    if (cmd == "serve") return ServeCommand(rest, out, err);
    if (cmd == "api") return ApiCommand(rest, out, err);
    err << "lumo: unknown command '" << cmd << "' (see lumo --help)\n";
    return 2;
}

}  // namespace lumo::app
