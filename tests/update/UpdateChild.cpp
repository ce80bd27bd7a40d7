// The hub update as a process of its own, for the kill test: it updates "mainapp"
// in WRITABLE from the server at URL (version folder 2 of the desktop build),
// trusting only content signed by KEY when one is given, and
// prints one line per report on stdout, flushed at once, so the parent can see
// how far it got and when to kill it.
//
//   lumo_update_child WRITABLE URL [KEY]
//
// Exit codes: 0 complete or nothing to fetch, 1 failed, 2 bad arguments, 3 timed out.
#include <cstdio>
#include <memory>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/web/WebRequests.h"
#include "launch/AppConst.h"
#include "update/AppUpdateAndDownloader.h"

using namespace lumo;

namespace {
void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: lumo_update_child WRITABLE URL [KEY]\n");
        return 2;
    }
    const std::string writable = argv[1], url = argv[2];
    engine::Log::SetConsole(false);
    engine::Log::AddSink([](const engine::LogEntry& e) {
        if (e.level != engine::LogLevel::Log)
            Say(std::string("LOG ") + engine::LogLevelName(e.level) + " " + e.message);
    });

    UpdateNative& native = AppUpdateAndDownloader::Native();
    native = UpdateNative{};
    native.sendEvent = [](const std::string& name, const std::map<std::string, std::string>&) { Say("EVENT " + name); };

    engine::World world(std::make_unique<engine::RealClock>());
    engine::Directories dirs;
    dirs.SetPackage(writable + "-package");
    dirs.writableDir = writable;
    dirs.cacheDir = writable + "-cache";
    if (!world.SetDirectories(dirs)) return 2;
    AppConst::UpdateMode = true;
    AppConst::DebugMode = false;
    AppConst::config.wrapVersion = 2;
    if (argc == 4) AppConst::config.contentPublicKey = argv[3];

    AppUpdateAndDownloader* service = AppUpdateAndDownloader::Instance();
    ConfigUrls server{url, "/", ""};
    service->currRemote = RemoteConfig{{server}, {server}};
    service->currUrls = server;
    int code = -1;
    service->OnNoUpdate = [&] {
        Say("END noupdate");
        code = 0;
    };
    service->OnFail = [&](std::string) {
        Say("END fail");
        code = 1;
    };
    service->OnComplete = [&](std::string) {
        if (code < 0) Say("END complete");
        if (code < 0) code = 0;
    };
    Say("START");
    service->UpdateGame("mainapp", 0);
    engine::WebRequests& web = engine::WebRequests::Of(world);
    while (code < 0 && world.GetClock().Now() < 60.0) {
        world.Step();
        web.WaitForActivity(2);
    }
    return code < 0 ? 3 : code;
}
