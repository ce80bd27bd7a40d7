/*
 * Replaces the shared static config as a whole or not at all: text is parsed into a local first,
 * and the static one changes only on success.
 */
#include "launch/AppConst.h"

#include "engine/core/Log.h"

namespace lumo {
namespace {
const char* TrueFalse(bool b) { return b ? "True" : "False"; }
}  // namespace

std::string AppConst::ConfigLine(const Config& c) {
    return "wrapVersion:" + std::to_string(c.wrapVersion) + "     resVersion:" + std::to_string(c.resVersion) +
           "     timeOut:" + std::to_string(c.timeOut) + "   isPrelaunch:" + TrueFalse(c.prelaunch) +
           "   testLocalUrl:" + TrueFalse(c.testLocalUrl) + "  iosLocalPro:" + c.iosLocalPro +
           "  androidLocalPro:" + c.androidLocalPro;
}

bool AppConst::SetConfig(std::string_view text) {
    Config parsed;
    std::string why;
    if (!Config::Parse(text, parsed, &why)) {
        engine::Log::Error("AppConst.SetConfig: configuration not applied, " + why + "; the previous settings stay");
        return false;
    }
    config = std::move(parsed);
    // Must follow the move, which would overwrite it, and precede the log line, which then shows
    // the 0 in force and not the file's number.
    if (config.prelaunch && IsTestBuild()) config.wrapVersion = 0;
    engine::Log::Info(ConfigLine(config));
    return true;
}

void AppConst::Reset() {
    UpdateMode = false;
    DebugMode = true;
    config = Config{};
    // With no query installed, IsTestBuild answers true again.
    testBuildQuery = nullptr;
}

}  // namespace lumo
