/*
 * Runs the start step as a coroutine begun on the first frame. It extracts the package's content
 * when there is a mainapp.txt, then points the downloader at the servers, updates the hub and
 * calls onDone; with extractOnly it stops after the extraction. Each stage starts work on the
 * downloader and waits until a callback has written into a shared Outcome, which has to be emptied
 * before the next stage.
 */
#include "app/HubStart.h"

#include <filesystem>
#include <memory>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "launch/AppConst.h"
#include "script/LuaManager.h"
#include "update/AppBackgroundDownload.h"
#include "update/AppUpdateAndDownloader.h"

namespace lumo::app {
namespace {

// What the service reported; shared with its callbacks, which may outlive the task.
struct Outcome {
    std::string ended;  // "complete", "fail", "noupdate" or an app name
    int fetched = 0;
};

}  // namespace

void HubStart::OnFirstFrame() { StartTask(Start()); }

std::string HubStart::UseServers(const std::vector<std::string>& servers) {
    // As the launch does before the hub update.
    AppConst::DebugMode = AppConst::IsTestBuild();
    // With no server, update mode and the downloader's lists stay as they were; the caller still
    // gets a text for its log.
    if (servers.empty()) return "no content server";
    AppUpdateAndDownloader& s = *AppUpdateAndDownloader::Instance();
    RemoteConfig lists;
    for (const std::string& url : servers) lists.urls.push_back({url, "/", ""});
    lists.test_urls = lists.urls;
    s.currRemote = lists;
    s.currUrls = lists.urls.front();
    // The background queue fetches sub-apps from the same servers.
    AppBackgroundDownload::Instance()->SetConfigUrl(lists.urls);
    AppConst::UpdateMode = true;
    return servers.size() == 1 ? servers.front() : std::to_string(servers.size()) + " content servers";
}

bool HubStart::StartScripts() {
    // An empty name means nothing is missing. "Main" means the file is there but lacks the
    // function; other text is logged as a missing file.
    const std::string& missing = LuaManager::Instance()->MissingEntry();
    if (missing.empty()) return true;
    engine::Log::Error(missing == "Main" ? "lumo run: Comm/Main.lua defines no global function Main"
                                         : "lumo run: no Comm/Main.lua in the package's Lua bundles (lua/lua_comm)");
    return false;
}

engine::Task HubStart::Start() {
    AppUpdateAndDownloader& s = *AppUpdateAndDownloader::Instance();
    auto outcome = std::make_shared<Outcome>();
    // One test serves all the waits: whatever text a callback stores counts as ended.
    auto ended = [outcome] { return !outcome->ended.empty(); };
    s.OnComplete = [outcome](std::string app) { outcome->ended = app; };

    std::error_code ec;
    if (std::filesystem::is_regular_file(GetWorld().Dirs().packageDir + "/mainapp.txt", ec)) {
        // Without the local list the extraction runs in full; the list is written last.
        if (extractOnly) std::filesystem::remove(GetWorld().Dirs().writableDir + "/mainapp.txt", ec);
        s.InitGame();
        // The callback may already have run inside InitGame; then there is nothing to wait for.
        if (!ended()) co_await engine::WaitUntil(ended);
        // The app name left by this stage would end the next wait at once.
        outcome->ended.clear();
        s.InitSubApp();
        if (!ended()) co_await engine::WaitUntil(ended);
    } else {
        engine::Log::Info("lumo run: the package has no mainapp.txt: nothing to extract");
    }

    if (extractOnly) {
        s.ClearCallbacks();
        if (onDone) onDone();
        co_return;
    }
    std::string where = UseServers(servers);
    outcome->ended.clear();
    // Counts progress calls; the log below gives this number as the files updated.
    s.OnProgress = [outcome](float) { ++outcome->fetched; };
    s.OnNoUpdate = [outcome] { outcome->ended = "noupdate"; };
    // One end report, as the launch screen wants: a failure clears the completion.
    s.OnFail = [outcome, &s](std::string) {
        outcome->ended = "fail";
        s.OnComplete = nullptr;
    };
    s.OnComplete = [outcome](std::string) { outcome->ended = "complete"; };
    s.UpdateGame(AppUpdateAndDownloader::MAINAPP, 0);
    if (!ended()) co_await engine::WaitUntil(ended);
    s.ClearCallbacks();

    // Tested first: without a server the update still ends with an outcome, which would otherwise
    // be logged as a real one.
    if (servers.empty())
        engine::Log::Info("lumo run: hub update skipped: no content server");
    else if (outcome->ended == "noupdate")
        engine::Log::Info("lumo run: hub update from " + where + ": nothing to fetch");
    else if (outcome->ended == "complete")
        engine::Log::Info("lumo run: hub update from " + where + ": " + std::to_string(outcome->fetched) +
                          " files updated");
    else
        engine::Log::Error("lumo run: hub update from " + where + ": failed; the installed hub stays as it was");
    if (onDone) onDone();
}

}  // namespace lumo::app
