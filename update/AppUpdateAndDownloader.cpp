/*
 * Brings game content onto the device, either unpacked from the installed package (InitGame,
 * InitSubApp) or fetched from a server (UpdateGame, DownloadAFile). An update probes for a server
 * that answers, fetches the app's file list, compares it with the installed files on a worker,
 * downloads the differing files beside their targets and swaps them in together. currentSonApp,
 * currentVersion and currUrls are shared by these paths and decide every remote folder, so they
 * must be set before a URL is built. Transfers in flight live in the frames of the tasks and are
 * registered in request and customReq, which is how CancelDownload reaches them. Disk work goes
 * through FileJob, which runs one job at a time.
 */
#include "update/AppUpdateAndDownloader.h"
#include "update/AppUpdateAndDownloaderLines.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <thread>
#include <vector>

#include "engine/core/Callbacks.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/files/FileUtil.h"
#include "engine/web/BufferReceiveHandler.h"
#include "engine/web/WebRequest.h"
#include "launch/AppConst.h"
#include "script/Util.h"
#include "update/AppBackgroundDownload.h"
#include "update/ArchiveDescription.h"
#include "update/ContentScramble.h"
#include "update/ContentTrust.h"
#include "update/DownloadSingleFiles.h"
#include "update/FileList.h"
#include "update/SingleStreamingWebRequest.h"
#include "update/SubAppConfig.h"
#include "update/UpdateCheck.h"
#include "update/ZipArchive.h"
#include "update/TextFetch.h"
#include "update/UpdateFiles.h"

namespace lumo {
namespace fs = std::filesystem;
using engine::InvokeGuarded;
using engine::Log;

namespace {

using namespace update_files;
using namespace update_lines;




// Gives the directory part only: "a/b.txt" yields "a", and a bare "b.txt" yields an empty string.
std::string ParentOf(const std::string& path) { return fs::path(path).parent_path().string(); }

}  // namespace

// What one update carries from UpdateTask to its end. It is held by shared_ptr because the group's
// callbacks and SwapTask still need it after UpdateTask has returned.
struct AppUpdateAndDownloader::UpdateRun {
    std::string app;
    std::string localConfig;
    std::string rootPath;
    std::string listUrl;
    // The lines of the server's list, kept so that SwapTask can write them as the new local list
    // once the files are in place.
    std::vector<std::string> files;
    DownloadSingleFiles::AssetGroup updateFiles;
    // Keyed by the raw pointers of the assets in updateFiles, so the two are filled together and
    // cleared together; a key without its asset would dangle.
    std::map<const DownloadSingleFiles::Asset*, std::string> listedPath;  // each asset's path in the list
    std::map<std::string, std::string> dic;
    bool ended = false;  // one end report per run, whatever the group reports after
};

// One instance for the process, built on first use. The reference is not const, so assigning
// through it replaces the platform functions for every later caller.
UpdateNative& AppUpdateAndDownloader::Native() {
    static UpdateNative native = UpdateNative::Plugins();
    return native;
}

void AppUpdateAndDownloader::OnServiceCreated() {
    currRemote = RemoteConfig::BuiltIn(Native().IsInCN());
    if (!currRemote.urls.empty()) currUrls = currRemote.urls.front();
    // The background queue starts from the same servers, and keeps off the
    // sub-app this service is fetching whole.
    AppBackgroundDownload* background = AppBackgroundDownload::Instance();
    background->SetConfigUrl(currRemote.urls);
    // The background service may call this lambda after this one is gone, so it holds a Handle
    // rather than `this`; a dead handle answers with an empty name, which means no foreground
    // fetch.
    engine::Handle<AppUpdateAndDownloader> self(this);
    background->foregroundFetch = [self] { return self ? self->FetchingSonApp() : std::string(); };
}

void AppUpdateAndDownloader::OnServiceDestroyed() {
    // Only the pointers are dropped: the requests belong to the tasks that wait on them, so
    // nothing is deleted here.
    request = nullptr;
    customReq = nullptr;
    if (DownloadSingleFiles::IsInited()) DownloadSingleFiles::Instance()->DisposeAll();
}

// ---------------------------------------------------------------- layout

std::string AppUpdateAndDownloader::GetResRootPath(int version) const {
    // Builds the folder from platform, build mode, optional store and version. With version 7 on
    // Android in production, mainapp from a store named "abc" gives "android/production/abc-7/",
    // while "gp", an empty store name or any sub-app gives "android/production/7/". Platforms
    // other than Android use "ios/". The result depends on currentSonApp, so set that first.
    bool android = GetWorld().GetDevice().platform == engine::Platform::Android;
    std::string root = android ? "android/" : "ios/";
    root += AppConst::DebugMode ? "test/" : "production/";
    if (android && currentSonApp == MAINAPP) {
        std::string store = Native().AppStoreName();
        if (!store.empty() && store != "gp") root += store + "-";
    }
    return root + std::to_string(version) + "/";
}

std::string AppUpdateAndDownloader::EncodeURL(std::string url) const {
    // Pass only the part after the server's address, since the "//" of a scheme would be collapsed
    // as well. Doubled slashes are merged first so that each separator is then replaced once: with
    // slash "%2F", "a//b" becomes "a/b" and then "a%2Fb".
    url = ReplaceAll(std::move(url), "//", "/");
    if (!currUrls.slash.empty() && currUrls.slash != "/") url = ReplaceAll(std::move(url), "/", currUrls.slash);
    return url;
}

std::string AppUpdateAndDownloader::HideSuffix(std::string text, const std::string& suffix) {
    // Access suffixes must stay out of the logs, so URLs pass through here before being logged.
    // With an empty suffix there is nothing to hide and the text is returned unchanged.
    return suffix.empty() ? text : ReplaceAll(std::move(text), suffix, "***");
}

std::string AppUpdateAndDownloader::TimeStamp(const std::tm& t) {
    int hour12 = t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12;
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%04d%02d%02d%02d%02d%02d", t.tm_year + 1900, t.tm_min, t.tm_mday, hour12,
                  t.tm_min, t.tm_sec);
    return buffer;
}

std::string AppUpdateAndDownloader::NowStamp() const {
    // When localTime is set it replaces the system clock, which makes the stamp predictable.
    if (localTime) return TimeStamp(localTime());
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    return TimeStamp(t);
}

// ---------------------------------------------------------------- probe

void AppUpdateAndDownloader::ToastServer() {
    std::string text = "Download From:" + HideSuffix(currUrls.url, currUrls.suffix);
    Log::Info(text);
    if (AppConst::DebugMode) Native().Toast(text);
}

engine::Task AppUpdateAndDownloader::CheckURL() {
    // UpdateTask reads this flag after the probe, so it is cleared first; a value left from an
    // earlier probe would let a failed one pass.
    m_probeOk = false;
    int version = currentSonApp == MAINAPP ? AppConst::wrapVersion() : currentVersion;
    const std::string root = GetResRootPath(version);

    // In China, or with testLocalUrl set, the server lists stay as they are and the platform is
    // not asked for others.
    if (!AppConst::config.testLocalUrl && !Native().IsInCN()) {
        std::string answer = Native().MainAppUrls();
        if (!answer.empty()) {
            try {
                // The assignment happens only if Parse returns, so an answer that cannot be parsed
                // leaves the previous lists in use and the probe goes on with them.
                currRemote = RemoteConfig::Parse(answer, currRemote);
            } catch (const std::exception& e) {
                // The answer may carry access suffixes: those are not logged.
                static const char* kLine = "============RemoteConfig Error==============";
                std::string shown = answer;
                // Suffixes known from the current lists are masked by value. The broken answer may
                // bring others that those lists lack, so RedactSuffixes then works on the text
                // itself.
                for (const auto* list : {&currRemote.urls, &currRemote.test_urls})
                    for (const ConfigUrls& c : *list) shown = HideSuffix(shown, c.suffix);
                Log::Error(kLine);
                Log::Error(RemoteConfig::RedactSuffixes(shown));
                Log::Error(e.what());
                Log::Error(kLine);
            }
        }
    }

    // A copy, because the loop below suspends many times and currRemote could be replaced
    // meanwhile, which would invalidate a reference into it.
    const std::vector<ConfigUrls> servers = AppConst::DebugMode ? currRemote.test_urls : currRemote.urls;
    for (const ConfigUrls& server : servers) {
        if (server.url.empty()) continue;
        std::string serverRoot = EncodePath(root + currentSonApp + ".zip.txt");
        // EncodeURL cannot be used here: it reads the slash of currUrls, which is still the
        // previously chosen server, while this path is for the candidate.
        if (!server.slash.empty()) serverRoot = ReplaceAll(ReplaceAll(serverRoot, "//", "/"), "/", server.slash);
        // Each server gets three attempts with a one-second pause after each, the last included,
        // so a dead server costs at least three seconds before the next one is tried. The pause
        // counts real time, not game time.
        for (int attempt = 0; attempt < 3; ++attempt) {
            std::string url = server.url + serverRoot;
            if (!server.suffix.empty()) url += "?" + server.suffix;
            Log::Info("CheckURL:" + HideSuffix(url, server.suffix));
            bool ok = false;
            {
                engine::WebRequest probe(url);
                probe.SetRequestHeader("Accept-Encoding", "");
                probe.SetTimeout(5.0);
                probe.Send(&GetWorld());
                // Declared after the probe and therefore destroyed before it, so the registration
                // in `request` does not outlast the object it points to. The enclosing block ends
                // both before the pause that follows.
                InFlight<engine::WebRequest> held(request, &probe);
                co_await engine::Wait(probe);
                ok = !probe.IsTransportError() && probe.ResponseCode() == 200;
            }
            if (ok) {
                currUrls = server;
                ToastServer();
                m_probeOk = true;
                co_return;
            }
            co_await engine::WaitRealSeconds(1.0);
        }
    }
    // The cancel comes before the callback, so that a download started from inside OnFail is not
    // stopped by it. m_probeOk stays false, which tells UpdateTask that the failure has already
    // been reported.
    CancelDownload();
    InvokeGuarded(kOnFail, OnFail, currentSonApp);
}

// ---------------------------------------------------------------- single files

engine::Task AppUpdateAndDownloader::CheckZipFileMeta(std::string zipUrl, std::string archive) {
    // Cleared before the fetch, so a failed or refused description leaves an empty string, which
    // _DownLoad takes as no description.
    zipMeta.clear();
    std::string url = zipUrl + ".txt";
    if (!currUrls.suffix.empty()) url += "?" + currUrls.suffix;
    FetchedText meta;
    // The place names the server, folder and file this text must belong to, so it has to match the
    // URL requested above.
    SignedPlace place{currUrls, GetResRootPath(currentVersion), archive + ".txt", NowStamp()};
    co_await FetchText(GetWorld(), url, request, meta, std::move(place));
    if (meta.ok) zipMeta = meta.text;
}

// The path of one file: settle the target, obtain a description or a listed checksum, transfer,
// verify, move. The parameters are taken by value because the coroutine keeps running after the
// caller's arguments are gone. Every exit calls either loadComplete or loadFail, once.
engine::Task AppUpdateAndDownloader::_DownLoad(std::string fileUrl, std::string localUrl,
                                               std::function<void(float)> loadProgress,
                                               std::function<void()> loadComplete, std::function<void()> loadFail,
                                               bool isZip, bool autoMoveFile) {
    Log::Info("Download..." + fileUrl + "   " + localUrl);
    const std::string& writable = GetWorld().Dirs().writableDir;
    // A path that already contains the writable directory is kept; a relative one such as
    // "a/b.zip" is placed under it.
    if (localUrl.find(writable) == std::string::npos) localUrl = writable + "/" + localUrl;
    // The access suffix is left off until later, because CheckZipFileMeta must append ".txt" to
    // the bare URL and adds the suffix itself.
    std::string url = currUrls.url + EncodeURL(EncodePath(GetResRootPath(currentVersion) + fileUrl));
    totalSize = 0;

    std::optional<ArchiveDescription> description;
    if (isZip) {
        co_await CheckZipFileMeta(url, fileUrl);
        if (!zipMeta.empty()) description = ArchiveDescription::Parse(zipMeta);
        // Signed content: an archive without a checked description is not fetched.
        if (!description && ContentTrust::On()) {
            Log::Error(std::string(kTag) + "no checked description, not fetched: " + fileUrl);
            Remove(autoMoveFile ? localUrl + "_" : localUrl);  // what a failed fetch would leave
            InvokeGuarded(kCallback, loadFail);
            co_return;
        }
        if (description) {
            // An archive already on disk with the described checksum counts as delivered:
            // loadComplete fires without a transfer and without any progress call. A description
            // without a checksum cannot take this shortcut.
            if (description->HasMd5() && SameMd5(FileMd5(localUrl), description->md5)) {
                Log::Info("Download...和本地相同:" + localUrl);
                InvokeGuarded(kCallback, loadComplete);
                co_return;
            }
            totalSize = description->size;
        }
    }
    // Signed content: a single file comes only when the app's signed list names it,
    // and must match the list (what a script fetches this way may be code).
    std::string listedMd5;
    // The checksum comes from the list of currentSonApp in the current version folder. A list that
    // does not arrive, does not parse or does not name exactly this path leaves listedMd5 empty,
    // and then nothing is fetched. If the path is listed twice, the last entry counts.
    if (!isZip && ContentTrust::On()) {
        const std::string root = GetResRootPath(currentVersion), list = currentSonApp + ".txt";
        const std::string query = currUrls.suffix.empty() ? std::string() : currUrls.suffix + "&";
        FetchedText listed;
        SignedPlace place{currUrls, root, list, NowStamp()};
        co_await FetchText(GetWorld(), currUrls.url + EncodeURL(EncodePath(root + list) + "?" + query + "ran=" + NowStamp()),
                           request, listed, std::move(place));
        std::vector<FileList::Entry> entries;
        if (listed.ok && FileList::ParseRemote(FileList::SplitLines(listed.text), writable, entries))
            for (const FileList::Entry& e : entries)
                if (FileList::Trim(e.path) == fileUrl) listedMd5 = e.md5;
        if (listedMd5.empty()) {
            Log::Error(std::string(kTag) + "not named by the signed list " + list + ", not fetched: " + fileUrl);
            InvokeGuarded(kCallback, loadFail);
            co_return;
        }
    }
    // A local copy, since currUrls is shared and may change while this task waits; the URL and its
    // masked log line use the same value.
    const std::string suffix = currUrls.suffix;
    if (!suffix.empty()) url += "?" + suffix;
    Log::Info("Download..." + HideSuffix(url, suffix));
    std::string why;
    engine::EnsureDirectory(ParentOf(localUrl), &why);
    // With autoMoveFile the transfer goes to a neighbour ending in "_", so an installed file
    // survives a failed fetch. Without it the target is the file itself, and a failure below
    // removes it.
    const std::string target = autoMoveFile ? localUrl + "_" : localUrl;

    bool failed = false;
    {
        // The block ends the transfer before the checks below, which hash and measure the file it
        // wrote.
        SingleStreamingWebRequest fetch(url, target, totalSize, &GetWorld());
        fetch.OnProgress = loadProgress;
        InFlight<BaseCustomWebRequest> heldReq(customReq, &fetch);
        co_await engine::Wait(fetch);
        failed = fetch.IsError();
        fetch.Dispose();
    }
    if (!failed && !listedMd5.empty() && !SameMd5(FileMd5(target), listedMd5)) {
        Log::Error(std::string(kTag) + "checksum differs from the signed list: " + localUrl);
        failed = true;
    }
    // What the description promised is what must have arrived.
    if (!failed && description) {
        // A wrong checksum fails at once; otherwise the size is compared too, if described. A
        // description with neither accepts whatever arrived.
        if (description->HasMd5() && !SameMd5(FileMd5(target), description->md5)) {
            Log::Error(std::string(kTag) + "checksum differs from the description: " + localUrl);
            failed = true;
        } else if (description->HasSize()) {
            std::error_code ec;
            auto size = fs::file_size(target, ec);
            // The error code is tested first because file_size returns a meaningless maximum value
            // when it fails.
            if (ec || static_cast<int64_t>(size) != description->size) {
                Log::Error(std::string(kTag) + "size differs from the description: " + localUrl);
                failed = true;
            }
        }
    }
    if (failed) {
        Remove(target);
        InvokeGuarded(kCallback, loadFail);
        co_return;
    }
    if (autoMoveFile && IsFile(target) && !MoveOver(target, localUrl)) {
        Remove(target);
        InvokeGuarded(kCallback, loadFail);
        co_return;
    }
    InvokeGuarded(kCallback, loadComplete);
}

void AppUpdateAndDownloader::DownloadAFile(std::string app, std::string fileUrl, std::string localUrl,
                                           std::function<void(float)> onProgress, std::function<void()> onComplete,
                                           std::function<void()> onFail, bool isZip) {
    // Set before the task starts, since the remote folder and the signed list are both looked up
    // by this name. The version folder is whatever currentVersion holds already.
    currentSonApp = std::move(app);
    if (fileUrl.empty() || localUrl.empty()) {
        Log::Error(std::string(kTag) + "DownloadAFile needs a file and a local path");
        InvokeGuarded(kCallback, onFail);
        return;
    }
    // The target stays inside the writable directory, written with or without it.
    const std::string& writable = GetWorld().Dirs().writableDir;
    // Strips the writable directory and its slash so that the check sees a relative path: with
    // "/data/app" as that directory, "/data/app/x/y.txt" becomes "x/y.txt", and "x/y.txt" stays as
    // it is. The full path is rebuilt from the checked part, not taken from the caller.
    std::string relative = localUrl.starts_with(writable + "/") ? localUrl.substr(writable.size() + 1) : localUrl;
    std::string why;
    if (!FileList::IsSafePath(relative, writable, &why)) {
        Log::Error(std::string(kTag) + "DownloadAFile refused: the local path \"" + localUrl + "\": " + why);
        InvokeGuarded(kCallback, onFail);
        return;
    }
    StartTask(_DownLoad(std::move(fileUrl), FileList::LocalPath(writable, relative), std::move(onProgress),
                        std::move(onComplete), std::move(onFail), isZip, true));
}

// Kept apart from CancelDownload, which leaves the callbacks set: UpdateGame cancels first and
// still has to report through them.
void AppUpdateAndDownloader::ClearCallbacks() {
    OnProgress = nullptr;
    OnComplete = nullptr;
    OnFail = nullptr;
    OnNoUpdate = nullptr;
}

void AppUpdateAndDownloader::CancelDownload() {
    EndJoin();
    // The transfers belong to the tasks' frames; end them first, then the tasks.
    if (customReq) {
        // An exception from Dispose or Abort is swallowed so that the steps after it, above all
        // StopAllTasks, still run.
        try {
            customReq->Dispose();
        } catch (...) {
        }
        customReq = nullptr;
    }
    if (request) {
        try {
            request->Abort();
        } catch (...) {
        }
        request = nullptr;
    }
    // Stops the tasks but not a worker job that has begun. Such a job runs to its end, and the
    // next FileJob waits for it.
    StopAllTasks();
    // Asks IsInited first so that a cancel does not create the group downloader just to dispose of
    // it. Destroy takes effect later, which is why UpdateTask checks for a dying instance before
    // using it.
    if (DownloadSingleFiles::IsInited()) {
        DownloadSingleFiles* group = DownloadSingleFiles::Instance();
        group->DisposeAll();
        GetWorld().Destroy(group->Object());
    }
}

// ---------------------------------------------------------------- first-run extraction

void AppUpdateAndDownloader::InitGame() { StartTask(InitGameTask()); }

void AppUpdateAndDownloader::InitSubApp() { StartTask(InitSubAppTask()); }

// Reports no result: on failure the problem is at most logged, the temporary file is removed and
// an older desFile stays as it was. Callers that must not pick up an older file remove it
// beforehand, and those that accept a missing one test for it afterwards.
engine::Task AppUpdateAndDownloader::CopyFile(std::string srcFile, std::string desFile) {
    Log::Info("CopyFile: " + srcFile);
    std::string why;
    engine::EnsureDirectory(ParentOf(desFile), &why);
    // The copy lands beside the target and replaces it only once whole.
    const std::string temp = desFile + ".copy-tmp";
    // Packaged files on Android sit inside the application package and are not ordinary files, so
    // they are read through a request by URL.
    if (GetWorld().GetDevice().platform == engine::Platform::Android) {
        bool failed = false;
        {
            SingleStreamingWebRequest read(srcFile, temp, 0, &GetWorld());
            InFlight<BaseCustomWebRequest> heldReq(customReq, &read);
            co_await engine::Wait(read);
            failed = read.IsError();
            read.Dispose();
        }
        std::error_code ec;
        // An empty result counts as a failure. The `!ec` test is needed besides the size: on error
        // file_size returns the largest unsigned value, which would pass as greater than zero.
        if (!failed && fs::file_size(temp, ec) > 0 && !ec)
            MoveOver(temp, desFile);
        else
            Remove(temp);
        co_await engine::NextFrame();
    } else if (IsFile(srcFile)) {
        // A packaged archive can be large: copied on a worker while frames go on.
        auto job = FileJob([srcFile, temp, desFile] {
            std::error_code ec;
            fs::copy_file(srcFile, temp, fs::copy_options::overwrite_existing, ec);
            if (ec) {
                Log::Error(std::string(kTag) + "cannot copy " + srcFile + ": " + ec.message());
                Remove(temp);
            } else {
                MoveOver(temp, desFile);
            }
        });
        co_await engine::Wait(*job);
    }
    co_await engine::EndOfFrame();
}

// Puts one packaged archive into the writable directory under its plain name, whatever form it is
// shipped in. On iOS a scrambled archive is preferred when the package has one: it is copied,
// unscrambled to the plain name, and the scrambled copy is removed. Otherwise the plain file is
// copied.
engine::Task AppUpdateAndDownloader::BringArchive(std::string name) {
    const engine::Directories& dirs = GetWorld().Dirs();
    const std::string writable = dirs.writableDir + "/";
    engine::Platform platform = GetWorld().GetDevice().platform;
    if (platform == engine::Platform::Android) {
        co_await CopyFile(dirs.packageUrl + "/" + name, writable + name);
        co_return;
    }
    if (platform == engine::Platform::IOS) {
        const std::string scrambledName = name + ContentScramble::Suffix();
        const std::string packaged = dirs.packageDir + "/" + scrambledName;
        if (IsFile(packaged)) {
            Log::Info("####CopyEncodedFile: " + packaged);
            co_await CopyFile(packaged, writable + scrambledName);
            Log::Info("####encodedFilename: " + scrambledName);
            Log::Info("####encodedFilePath: " + writable + scrambledName);
            Log::Info("####will decode file: " + writable + scrambledName);
            std::string why;
            if (!ContentScramble::UnscrambleFile(writable + scrambledName, writable + name, &why))
                Log::Error(std::string(kTag) + why);
            Remove(writable + scrambledName);
            co_return;
        }
    }
    co_await CopyFile(dirs.packageDir + "/" + name, writable + name);
}

// A list (or another small file) written atomically, its sync included, on a worker.
engine::Task AppUpdateAndDownloader::WriteList(std::string path, std::string text) {
    // The worker owns copies of its data, because a cancel can destroy this task's frame while the
    // job is still writing.
    auto job = FileJob([path, text = std::move(text)] {
        std::string why;
        if (!engine::WriteFileAtomic(path, text, &why)) Log::Error(std::string(kTag) + why);
    });
    co_await engine::Wait(*job);
}

// The unzip of packaged content, on a worker; the task resumes once it ended.
engine::Task AppUpdateAndDownloader::Unzip(std::string archive, std::string destination) {
    auto job = FileJob([archive, destination] { ZipArchive::Extract(archive, destination); });
    co_await engine::Wait(*job);
}

engine::Task AppUpdateAndDownloader::InitGameTask() {
    const engine::Directories& dirs = GetWorld().Dirs();
    const std::string writable = dirs.writableDir + "/";
    engine::Preferences& prefs = GetWorld().Prefs();
    // Extraction is skipped only if the list exists and the saved number equals this package's.
    // Both are written after the three archives are unpacked, so a run broken off during unpacking
    // starts over next time.
    if (IsFile(writable + "mainapp.txt") && AppConst::resVersion() == prefs.GetInt("MiniVersion", 0)) {
        InvokeGuarded(kOnComplete, OnComplete, std::string(MAINAPP));
        co_return;
    }
    std::string listText;
    {
        engine::WebRequest list(dirs.packageUrl + "/mainapp.txt");
        auto* body = list.SetReceiveHandler(std::make_unique<engine::BufferReceiveHandler>());
        list.Send(&GetWorld());
        InFlight<engine::WebRequest> held(request, &list);
        co_await engine::Wait(list);
        if (list.IsTransportError() || list.IsHttpError()) {
            Log::Error(std::string(kTag) + "the package has no readable mainapp.txt: " + list.Error());
            co_return;
        }
        // The receive handler belongs to the request, so the text is copied out before the block
        // destroys both.
        listText = body->Text();
    }
    for (const char* archive : {"lua.zip", "mainapp.zip", "mainappraw.zip"}) {
        const std::string name = archive;
        // Removes any archive left from an earlier run, since CopyFile keeps an existing target
        // when it fails and that old archive would then be unpacked.
        Remove(writable + name);
        co_await BringArchive(name);
        co_await engine::EndOfFrame();
        co_await Unzip(writable + name, dirs.writableDir);
        co_await engine::EndOfFrame();
        // A named job: a temporary inside co_await is destroyed twice by this compiler.
        auto removal = FileJob([archive = writable + name] { Remove(archive); });
        co_await engine::Wait(*removal);
        co_await engine::EndOfFrame();
    }
    prefs.SetInt("MiniVersion", AppConst::resVersion());
    // Saved as Save() does, its sync on a worker: before the list, as ever.
    std::string prefsPath, prefsText;
    if (prefs.TakeSave(prefsPath, prefsText)) co_await WriteList(std::move(prefsPath), std::move(prefsText));
    co_await WriteList(writable + "mainapp.txt", std::move(listText));
    co_await engine::WaitSeconds(0.1);
    InvokeGuarded(kOnComplete, OnComplete, std::string(MAINAPP));
}

engine::Task AppUpdateAndDownloader::InitSubAppTask() {
    const engine::Directories& dirs = GetWorld().Dirs();
    const std::string writable = dirs.writableDir + "/";
    const bool android = GetWorld().GetDevice().platform == engine::Platform::Android;
    const std::vector<std::string> names =
        SplitComma(android ? AppConst::getAndroidLocalPro() : AppConst::getIosLocalPro());
    co_await engine::EndOfFrame();
    const size_t n = names.size();
    for (size_t i = 0; i < n; ++i) {
        // The presence of {name}.txt is the mark of an installed sub-app. Its text is read from
        // the package first but written only after the archives were handled, so an interrupted
        // sub-app is taken up again at the next start.
        const std::string name = names[i];
        // An empty name has no packaged list: skipped without asking for one.
        if (name.empty() || IsFile(writable + name + ".txt")) continue;
        std::string listText;
        bool readable = false;
        {
            engine::WebRequest list(dirs.packageUrl + "/" + name + ".txt");
            auto* body = list.SetReceiveHandler(std::make_unique<engine::BufferReceiveHandler>());
            list.Send(&GetWorld());
            InFlight<engine::WebRequest> held(request, &list);
            co_await engine::Wait(list);
            readable = !list.IsTransportError() && !list.IsHttpError();
            if (readable) listText = body->Text();
        }
        // A sub-app whose list cannot be read from the package is passed over, and the others
        // still get their turn.
        if (!readable) continue;
        const std::string archives[3] = {name + "lua.zip", name + ".zip", name + "raw.zip"};
        for (int j = 0; j < 3; ++j) {
            Log::Info("start copy sub app");
            Remove(writable + archives[j]);
            if (android) Log::Info("start copy sub app" + dirs.packageUrl + "/" + archives[j]);
            co_await BringArchive(archives[j]);
            co_await engine::EndOfFrame();
            // An archive the package does not contain is not an error: it is skipped and still
            // counts towards the progress.
            if (IsFile(writable + archives[j])) {
                co_await Unzip(writable + archives[j], dirs.writableDir);
                co_await engine::EndOfFrame();
                auto removal = FileJob([archive = writable + archives[j]] { Remove(archive); });
                co_await engine::Wait(*removal);
                co_await engine::EndOfFrame();
            }
            // Each sub-app takes an equal share and each archive a third of it. For the second of
            // four names after its first archive: 1/4 + (1/3)/4 = 0.333. The last archive of the
            // last name gives 1. Names skipped above report nothing, so the value can jump.
            float p = static_cast<float>(i) / static_cast<float>(n) +
                      static_cast<float>(j + 1) / 3.0f / static_cast<float>(n);
            InvokeGuarded(kOnProgress, OnProgress, p);
        }
        co_await WriteList(writable + name + ".txt", std::move(listText));
    }
    co_await engine::WaitSeconds(0.1);
    InvokeGuarded(kOnComplete, OnComplete, std::string("AllSubApp"));
}

// ---------------------------------------------------------------- hub update

void AppUpdateAndDownloader::UpdateGame(std::string app, int version) {
    std::string why;
    // Checked before the cancel, so a refused name leaves a running download alone. The name
    // becomes part of local paths and URLs further on.
    if (!SubAppConfig::IsSafeName(app, &why)) {
        Log::Error(std::string(kTag) + "UpdateGame refused: the name \"" + app + "\" has " + why);
        FireCopy(kOnFail, OnFail, app);
        FireCopy(kOnComplete, OnComplete, app);
        return;
    }
    if (version <= 0) version = AppConst::wrapVersion();
    // Cancels before the shared fields change, so that no older task goes on with the new app or
    // version.
    CancelDownload();
    currentVersion = version;
    currentSonApp = app;
    StartTask(UpdateTask(std::move(app)));
}

engine::Task AppUpdateAndDownloader::UpdateTask(std::string app) {
    if (!AppConst::UpdateMode) {
        // The wait lets UpdateGame return before OnComplete fires, so the caller is not called
        // back from inside its own call.
        co_await engine::EndOfFrame();
        InvokeGuarded(kOnComplete, OnComplete, app);
        co_return;
    }
    co_await CheckURL();
    // CheckURL has already cancelled and called OnFail. OnComplete is not called on this path,
    // unlike the later failures, which report both.
    if (!m_probeOk) co_return;

    const std::string writable = GetWorld().Dirs().writableDir;
    auto run = std::make_shared<UpdateRun>();
    run->app = app;
    run->localConfig = writable + "/" + app + ".txt";
    run->rootPath = GetResRootPath(currentVersion);
    run->dic = {{"food_id", app}};

    const std::string suffix = currUrls.suffix;
    const std::string query = suffix.empty() ? std::string() : suffix + "&";
    run->listUrl = currUrls.url + EncodeURL(EncodePath(run->rootPath + app + ".txt") + "?" + query + "ran=" + NowStamp());
    Log::Info("Download..." + HideSuffix(run->listUrl, suffix));
    FetchedText list;
    SignedPlace place{currUrls, run->rootPath, app + ".txt", NowStamp()};
    co_await FetchText(GetWorld(), run->listUrl, request, list, std::move(place));
    bool ok = list.ok;
    // Parsing, confining and comparing the list with the installed files is file
    // work: it runs on a worker while frames go on.
    auto check = std::make_shared<ListCheck>();
    if (ok) {
        check->text = std::move(list.text);
        check->writable = writable;
        check->localConfig = run->localConfig;
        auto job = FileJob([check] { check->Run(); });
        co_await engine::Wait(*job);
        // The lines are taken even when the check fails, but they reach the disk only through
        // SwapTask, which a refused list never starts.
        run->files = std::move(check->lines);
        if (!check->ok) {
            ok = false;
            Log::Error(std::string(kTag) + "file list refused, nothing fetched: " + check->why);
        }
    }
    if (!ok) {
        Log::Error(std::string(kTag) + "更新失败:" + HideSuffix(run->listUrl, suffix));
        InvokeGuarded(kOnFail, OnFail, app);
        InvokeGuarded(kOnComplete, OnComplete, app);
        co_return;
    }

    for (const FileList::Entry& e : check->toFetch) {
        // Downloads land beside their targets with a trailing "_", so the installed files stay
        // untouched until all have arrived.
        const std::string temp = FileList::LocalPath(writable, e.path) + "_";
        auto asset = std::make_shared<DownloadSingleFiles::Asset>(
            currUrls.url + EncodeURL(EncodePath(run->rootPath + std::string(FileList::Trim(e.path))) + "?" + query + "ran=" + e.md5),
            temp);
        asset->md5 = e.md5;
        run->listedPath[asset.get()] = e.path;
        run->updateFiles.push_back(std::move(asset));
    }

    const int count = static_cast<int>(run->updateFiles.size());
    // Beyond the limit a sub-app is fetched as whole archives instead of file by file; exactly
    // kMaxFilesPerUpdate files still go one by one. The hub is exempt and updates by single files
    // however many differ.
    if (app != MAINAPP && count > kMaxFilesPerUpdate) {
        DownloadSonApp(app, currentVersion);
        co_return;
    }
    // Nothing differs: only OnNoUpdate fires, and the local list is not rewritten.
    if (count == 0) {
        InvokeGuarded(kOnNoUpdate, OnNoUpdate);
        co_return;
    }

    Native().Event("update_start", run->dic);
    std::reverse(run->updateFiles.begin(), run->updateFiles.end());
    // A group downloader destroyed by a cancel in this frame is gone at its end.
    auto dying = [] {
        return DownloadSingleFiles::IsInited() && DownloadSingleFiles::Instance()->Object()->DestroyPending();
    };
    if (dying()) co_await engine::WaitWhile(dying);
    DownloadSingleFiles* group = DownloadSingleFiles::Instance();
    // The group can report after this service is destroyed, so its callbacks test a Handle before
    // touching it. They share `run`, which keeps the assets' data alive until the end report.
    engine::Handle<AppUpdateAndDownloader> self(this);
    group->LoadGroup(
        run->updateFiles,
        [self, run](const DownloadSingleFiles::AssetGroup&) {
            if (self) self->UpdateSucceeded(run);
        },
        [self, run](const DownloadSingleFiles::AssetGroup&) {
            if (self) self->UpdateFailed(run);
        },
        [self, run](const DownloadSingleFiles::AssetGroup&, float p) {
            if (self && !run->ended) InvokeGuarded(kOnProgress, self->OnProgress, p);
        });
    // Each file must match its listed checksum before it counts as arrived (the item
    // hashed it on a worker).
    for (const auto& asset : run->updateFiles) {
        // Done after LoadGroup, so the handlers the assets hold by then are wrapped. There is no
        // co_await in between, so this task does not suspend with them unwrapped. onError is
        // copied, not moved, because it must also stay in place for failed transfers.
        auto arrived = std::move(asset->onComplete);
        auto failed = asset->onError;
        asset->onComplete = [arrived, failed](DownloadSingleFiles::Asset& a) {
            if (a.md5Matched) {
                if (arrived) arrived(a);
                return;
            }
            Log::Error(std::string(kTag) + "checksum differs from the list: " + a.localFile);
            // A mismatch is turned into an error: the temporary file is deleted and the asset's
            // error handler runs in place of its completion handler, so the swap does not see a
            // bad file.
            a.rejected = true;
            Remove(a.localFile);
            if (failed) failed();
        };
    }
}

void AppUpdateAndDownloader::UpdateSucceeded(const std::shared_ptr<UpdateRun>& run) {
    if (run->ended) return;
    // Set before the swap starts, so that a late failure report from the group cannot clear the
    // assets SwapTask is reading.
    run->ended = true;
    StartTask(SwapTask(run));
}

std::shared_ptr<engine::WorkerJob> AppUpdateAndDownloader::FileJob(std::function<void()> work) {
    // Jobs form a chain in the order of the calls: with A, B and C submitted, C waits for B and B
    // for A. This matters after a cancel, when a swap may still be moving files while a new update
    // wants to compare them. A waiting job occupies a worker thread, so the pool needs more than
    // one.
    auto previous = m_fileJob;
    m_fileJob = GetWorld().Workers().Run([previous, work = std::move(work)] {
        // One worker waits for the other: the pool has several threads.
        while (previous && !previous->Done()) std::this_thread::yield();
        work();
    });
    return m_fileJob;
}

// The swap and the list write on a worker; a cancel meanwhile stops the callbacks,
// not the swap, which ends with the old list or the new one in force.
engine::Task AppUpdateAndDownloader::SwapTask(std::shared_ptr<UpdateRun> run) {
    Native().Event("update_completed", run->dic);
    auto swap = std::make_shared<UpdateSwap>();
    // The three vectors are parallel, with index i describing one file throughout. Filling them in
    // one loop keeps them aligned whatever the order of updateFiles.
    for (const auto& asset : run->updateFiles) {
        swap->temps.push_back(asset->localFile);
        swap->paths.push_back(run->listedPath[asset.get()]);
        swap->md5s.push_back(asset->md5);
    }
    swap->writable = GetWorld().Dirs().writableDir;
    swap->localConfig = run->localConfig;
    swap->listText = FileList::JoinLines(run->files);
    auto job = FileJob([swap] { swap->Run(); });
    co_await engine::Wait(*job);
    const std::string app = run->app;
    run->updateFiles.clear();
    run->listedPath.clear();
    // The swap did not take effect, so the update is reported as failed although every download
    // succeeded. If the task was cancelled during the wait, neither branch is reached.
    if (!swap->inPlace) {
        InvokeGuarded(kOnFail, OnFail, app);
        InvokeGuarded(kOnComplete, OnComplete, app);
        co_return;
    }
    if (OnComplete) {
        Log::Info("OnComplete " + app);
        InvokeGuarded(kOnComplete, OnComplete, app);
    }
}

void AppUpdateAndDownloader::UpdateFailed(const std::shared_ptr<UpdateRun>& run) {
    // Several files of one group may fail, or one may fail after the group has succeeded; only the
    // first report counts.
    if (run->ended) return;
    run->ended = true;
    run->updateFiles.clear();
    run->listedPath.clear();
    // Ends the transfers that are left, since one missing file already rules out the swap.
    if (DownloadSingleFiles::IsInited()) DownloadSingleFiles::Instance()->DisposeAll();
    Native().Event("update_fail", run->dic);
    const std::string app = run->app;
    InvokeGuarded(kOnFail, OnFail, app);
    // OnComplete follows OnFail, so it means the update is over, not that it succeeded; listeners
    // tell the two apart by whether OnFail came first.
    InvokeGuarded(kOnComplete, OnComplete, app);
}

}  // namespace lumo
