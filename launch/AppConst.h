// AppConst: the app's settings in one static holder: the parsed Config, the two
// run-time switches the launch sets, and fixed names. Scripts see the same members.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "launch/Config.h"

namespace lumo {

class AppConst {
public:
    static constexpr const char* appKey = "com.orn.mainapp";
    static constexpr const char* LuaTempDir = "tempDir";
    static constexpr const char* ExtName = ".zorb3d";
    static constexpr const char* AssetDir = "StreamingAssets";
    static constexpr bool LuaBundleMode = true;

    // When false the downloader never contacts the server.
    static inline bool UpdateMode = false;
    // Test or production content and servers.
    static inline bool DebugMode = true;
    static inline Config config{};

    static int wrapVersion() { return config.wrapVersion; }
    static int resVersion() { return config.resVersion; }
    static int timeOut() { return config.timeOut; }
    static bool isPrelaunch() { return config.prelaunch; }
    static bool Is64bit() { return sizeof(void*) == 8; }
    static const std::string& getIosLocalPro() { return config.iosLocalPro; }
    static const std::string& getAndroidLocalPro() { return config.androidLocalPro; }

    // Parses `text` into `config`, applies the pre-launch rule and logs the
    // configuration line. Invalid text logs an error and keeps the previous config;
    // returns false then.
    static bool SetConfig(std::string_view text);
    // The line SetConfig logs for `c`.
    static std::string ConfigLine(const Config& c);

    // Whether the native side reports a test build. Off a phone (and until a
    // native bridge installs its own answer) this is true.
    static inline std::function<bool()> testBuildQuery;
    static bool IsTestBuild() { return testBuildQuery ? testBuildQuery() : true; }

    // Back to the start-of-process state (tests, a new runner).
    static void Reset();
};

// Declares AppConst and Config for scripts and templates.
void DeclareAppConstApi();

}  // namespace lumo
