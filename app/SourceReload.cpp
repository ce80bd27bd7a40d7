/*
 * Keeps a running app in step with its source folder. SourceFolder makes the first package in a
 * temporary folder; the SourceReload component then runs Watch as a coroutine. A save passes
 * through a quiet wait, a snapshot and repack on a worker, an exchange of folders, TearDown, and a
 * fresh extraction before StartHub. m_snapshot describes the content that runs, so it moves
 * forward only after a swap has succeeded. m_keep, filled at creation, decides which root objects
 * TearDown spares.
 */
#include "app/SourceReload.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <set>

#include <fcntl.h>

#include "app/HubStart.h"
#include "app/Packer.h"
#include "assets/AssetBundleManager.h"
#include "assets/LumoResManager.h"
#include "audio/Lumo_AudioManager.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/files/FileUtil.h"
#include "launch/AppConst.h"
#include "messaging/Lumo_Messenger.h"
#include "script/LuaManager.h"
#include "services/PluginManager.h"
#include "update/AppBackgroundDownload.h"
#include "update/AppUpdateAndDownloader.h"

namespace lumo::app {
namespace fs = std::filesystem;
using engine::Log;

namespace {

constexpr const char* kNext = ".next";  // where a repack is written before it is swapped in

std::string Seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", s);
    return text;
}

}  // namespace

SourceFolder::~SourceFolder() {
    std::error_code ec;
    // m_out is set only once the folder exists, so an empty one means there is nothing to remove.
    // The error_code form reports a failed removal without throwing out of a destructor.
    if (!m_out.empty()) fs::remove_all(m_out, ec);
}

bool SourceFolder::Pack(const std::string& src, std::vector<std::string>& errors) {
    std::error_code ec;
    std::string pattern = (fs::temp_directory_path(ec) / "lumo-source-XXXXXX").string();
    // mkdtemp writes the unique name over the XXXXXX in place, so on success `pattern` holds the
    // real path.
    if (!::mkdtemp(pattern.data())) {
        errors.push_back("cannot make a temporary folder for the package: " + pattern);
        return false;
    }
    // Stored before packing, so the destructor also removes what a failed pack leaves behind.
    m_out = pattern;
    PackResult r = Packer::Pack(src, m_out, nullptr);
    errors = std::move(r.errors);
    return errors.empty();
}

// One repack: what it saw and what it made, shared with the worker that does it.
struct SourceReload::Pack {
    // Watch fills src, next and before; the worker fills after, changes and result. Watch reads
    // those only once the job has ended, so no lock is needed.
    std::string src, next;
    SourceSnapshot before, after;
    SourceChanges changes;
    PackResult result;
};

void SourceReload::OnCreated() {
    for (engine::SceneObject* root : GetWorld().AllRoots()) m_keep.emplace_back(root);
    m_keep.emplace_back(Object());
}

void SourceReload::OnFirstFrame() {
    std::string why;
    // Watching starts before the snapshot, so an edit made after its file was read still leaves an
    // event for Poll.
    if (!m_watch.Start(source, why)) {
        Log::Error("lumo run: " + why + "; saved changes will not reload");
        return;
    }
    m_snapshot = TakeSnapshot(source);
    StartTask(Watch());
}

engine::Task SourceReload::Watch() {
    engine::World& world = GetWorld();
    auto now = [&world] { return world.GetClock().Now(); };
    for (;;) {
        // Awaited as named values: GCC 12 destroys temporaries of a co_await twice.
        engine::WaitUntil saved([this] { return m_watch.Poll(); });
        co_await saved;
        const double noticed = now();
        double last = noticed;
        std::shared_ptr<Pack> pack;
        for (;;) {
            // Editors write a file in several steps: pack once they are done.
            while (now() - last < quietSeconds) {
                co_await engine::NextFrame();
                if (m_watch.Poll()) last = now();
            }
            pack = std::make_shared<Pack>();
            pack->src = source;
            pack->next = out + "/" + kNext;
            // The worker gets its own copy and never touches m_snapshot. After a failed pack
            // m_snapshot still describes the running content, so the next attempt counts the
            // earlier edits too.
            pack->before = m_snapshot;
            auto job = world.Workers().Run([pack] {
                pack->after = TakeSnapshot(pack->src, pack->before);
                pack->changes = CompareSnapshots(pack->before, pack->after);
                if (!pack->changes.summary.empty()) pack->result = Packer::Pack(pack->src, pack->next, nullptr);
            });
            // Waiting here also keeps two packs from writing to the same .next folder, since a
            // repeat starts only after this job has ended.
            co_await engine::Wait(*job);
            if (job->Failed()) pack->result.errors.push_back(job->Error());
            // Saved again meanwhile: that pack is already old.
            if (!m_watch.Poll()) break;
            last = now();
        }
        // Reached when files were touched or rewritten with the same bytes: the digests match, the
        // summary stays empty and the worker did not call Packer.
        if (pack->result.errors.empty() && pack->changes.summary.empty()) {
            Log::Info("lumo run: " + source + " saved; nothing that is packed changed");
            continue;
        }
        if (!pack->result.errors.empty()) {
            ++m_failedPacks;
            for (const std::string& e : pack->result.errors) Log::Error("lumo run: " + e);
            Log::Warning("lumo run: the pack of " + source + " failed (" + std::to_string(pack->result.errors.size()) +
                         " error(s)); the running content stays");
            continue;
        }
        std::string why;
        if (!SwapIn(why)) {
            Log::Error("lumo run: cannot swap the new package in: " + why + "; the running content stays");
            continue;
        }
        // Teardown waits until the pack and the swap have both succeeded; the failures above leave
        // the loop's pass with the app's objects still alive.
        TearDown(pack->changes.apps);
        m_snapshot = std::move(pack->after);
        co_await engine::NextFrame();  // the torn-down objects are gone now

        // The new package's configuration, then its content laid down as the script entry does.
        std::string text;
        if (engine::ReadLocalUrl(world.Dirs().packageUrl + "/config.json", text)) AppConst::SetConfig(text);
        engine::SceneObject* lay = world.CreateObject("[HubStart]");
        lay->SetPersistent();
        auto* step = lay->AddComponent<HubStart>();
        step->extractOnly = true;
        auto laid = std::make_shared<bool>(false);
        // The callback and the wait each own the flag, so neither depends on how long the other
        // lives.
        step->onDone = [laid] { *laid = true; };
        engine::WaitUntil done([laid] { return *laid; });
        co_await done;
        world.Destroy(lay);
        StartHub();
        ++m_reloads;
        Log::Info("lumo run: reloaded: " + pack->changes.summary + " (" + Seconds(now() - noticed) + " from the save)");
    }
}

bool SourceReload::SwapIn(std::string& why) {
    const std::string next = out + "/" + kNext;
    for (const char* folder : {"package", "server"}) {
        std::string from = next + "/" + folder, to = out + "/" + folder;
        // One exchange: the content server never sees the folder missing.
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) != 0) {
            why = to + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

void SourceReload::TearDown(const std::set<std::string>& changedApps) {
    engine::World& world = GetWorld();
    // What outlives the content's objects holds its state: end it first.
    if (PluginManager::IsInited()) PluginManager::Instance()->RemoveAllAds();
    if (AppUpdateAndDownloader::IsInited()) AppUpdateAndDownloader::Instance()->CancelDownload();
    if (AppBackgroundDownload::IsInited()) AppBackgroundDownload::Instance()->BGDCancelDownload();
    // A changed sub-app comes from the content server: installed, it would shadow the edit.
    for (const std::string& app : changedApps)
        if (app != AppUpdateAndDownloader::MAINAPP && AppUpdateAndDownloader::Instance()->IsAppIsInstalled(app))
            AppUpdateAndDownloader::Instance()->DeleteApp(app);
    if (AssetBundleManager::IsInited()) AssetBundleManager::Instance()->DisposeAll();
    if (LumoResManager::IsInited()) LumoResManager::Instance()->DisposeAll(true);
    if (Lumo_AudioManager::IsInited()) Lumo_AudioManager::Instance()->StopAll(true);
    if (LuaManager::IsInited()) {
        LuaManager* host = LuaManager::Instance();
        // The script host is closed while its object still exists. The object is then destroyed by
        // name, so it goes even if m_keep holds it.
        host->Close();
        world.Destroy(host->Object());
    }
    // The new scripts register their own messages, permanent ones too.
    Lumo_Messenger::permanentMessages.clear();
    Lumo_Messenger::Cleanup();

    // Roots made since OnCreated are not in this set and are destroyed below. The component's own
    // object has to be in it, because Watch is still running there when it calls TearDown.
    std::set<engine::SceneObject*> keep;
    for (auto& h : m_keep)
        if (h) keep.insert(h.Get());
    for (engine::SceneObject* root : world.AllRoots())
        if (!keep.count(root)) world.Destroy(root);
}

void SourceReload::StartHub() {
    // The servers are set first, so they are in place when the scripts begin.
    HubStart::UseServers(servers);
    HubStart::StartScripts();
}

}  // namespace lumo::app
