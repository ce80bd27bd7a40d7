/*
 * Fetches a queue of sub-apps in the background, one coroutine run per entry. A run probes for a
 * server, downloads and unpacks the chosen archives, then writes the sub-app's list file, which
 * marks it as installed, and ContinueQueue starts a run for the next missing entry. The runs share
 * the chosen server, the current version, the pointers to live transfers and the queue fields.
 * BGDCancelDownload clears the queue and raises the generation number, by which a run that resumes
 * later sees that its queue is gone.
 */
#include "update/AppBackgroundDownload.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <chrono>
#include <ctime>
#include <exception>
#include <filesystem>
#include <map>
#include <optional>

#include "engine/core/Callbacks.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/files/FileUtil.h"
#include "engine/web/WebRequest.h"
#include "launch/AppConst.h"
#include "script/Util.h"
#include "update/AppUpdateAndDownloader.h"
#include "update/ArchiveDescription.h"
#include "update/ArchiveUnzip.h"
#include "update/ContentTrust.h"
#include "update/ProgressWindow.h"
#include "update/SingleStreamingWebRequest.h"
#include "update/TextFetch.h"
#include "update/UpdateFiles.h"

namespace lumo {
namespace fs = std::filesystem;
using engine::InvokeGuarded;
using engine::Log;

namespace {

using namespace update_files;

constexpr const char* kTag = "AppBackgroundDownload>> ";
constexpr const char* kOnProgress = "AppBackgroundDownload>> OnBGDProgress: ";
constexpr const char* kOnComplete = "AppBackgroundDownload>> OnBGDComplete: ";
constexpr const char* kOnFail = "AppBackgroundDownload>> OnBGDFail: ";
constexpr const char* kCallback = "AppBackgroundDownload>> callback: ";

// The list's "ran=" stamp, on the same clock as the foreground service's.
std::string NowStamp() {
    if (AppUpdateAndDownloader::localTime)
        return AppUpdateAndDownloader::TimeStamp(AppUpdateAndDownloader::localTime());
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    return AppUpdateAndDownloader::TimeStamp(t);
}


}  // namespace

// `nowMillis`, when set, replaces the system clock. The value is wall time, used here for the
// duration sent with download_completed.
int64_t AppBackgroundDownload::NowMillis() {
    if (nowMillis) return nowMillis();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string AppBackgroundDownload::WritableDir() const { return GetWorld().Dirs().writableDir; }

// The transfers live in the task frames, so the pointers are dropped without touching the objects;
// a later BGDCancelDownload then finds nothing to abort.
void AppBackgroundDownload::OnServiceDestroyed() {
    request = nullptr;
    customReq = nullptr;
}

// The same servers serve as production and test lists, so DebugMode makes no difference until a
// remote answer is parsed. The first one stays in use until a probe picks another; an empty
// argument empties both lists but keeps currUrls.
void AppBackgroundDownload::SetConfigUrl(const std::vector<ConfigUrls>& argconfig) {
    currRemote = RemoteConfig{argconfig, argconfig};
    if (!argconfig.empty()) currUrls = argconfig.front();
}

// ---------------------------------------------------------------- the queue

bool AppBackgroundDownload::BGDCheckSubAppInstalled(const std::string& app, int downloadFileType,
                                                    const std::string& fileExPathAB,
                                                    const std::string& fileExPathRaw) const {
    // The list file is the main mark, since BGDDownloadNextAppZip writes it after the archives are
    // unpacked. Lua files have no directory test of their own, and the entry's Version plays no
    // part.
    const std::string writable = WritableDir() + "/";
    if (!IsFile(writable + app + ".txt")) return false;
    if ((downloadFileType & ABFile) && !IsDirectory(writable + fileExPathAB + app)) return false;
    if ((downloadFileType & RawFile) && !IsDirectory(writable + fileExPathRaw + app)) return false;
    return true;
}

// Returns the index of the first entry at or after `from` that still has to be fetched, or -1.
// With three entries, `from` 1 and entry 1 installed, a missing entry 2 gives 2. The foreground's
// name is read once, before the scan.
int AppBackgroundDownload::NextToFetch(const std::vector<SubAppConfig>& list, size_t from, int type,
                                       const std::string& ab, const std::string& raw) const {
    const std::string foreground = foregroundFetch ? foregroundFetch() : std::string();
    for (size_t i = from; i < list.size(); ++i) {
        const std::string& name = list[i].ProjectName;
        if (!foreground.empty() && name == foreground) continue;  // the foreground writes that one
        if (!BGDCheckSubAppInstalled(name, type, ab, raw)) return static_cast<int>(i);
    }
    return -1;
}

// The running queue is ended first, so even a refused list stops the earlier one. All names and
// prefixes are checked before a field is set, which leaves the queue empty after a refusal.
void AppBackgroundDownload::BGDDownloadSonApp(std::vector<SubAppConfig> subAppList, int downloadFileType,
                                              std::string fileExPathAB, std::string fileExPathRaw) {
    BGDCancelDownload();
    // Names and prefixes become paths: one that could leave the writable
    // directory refuses the whole queue.
    std::string why;
    for (const SubAppConfig& entry : subAppList) {
        if (!SubAppConfig::IsSafeName(entry.ProjectName, &why)) {
            Log::Error(std::string(kTag) + "queue refused: the sub-app name \"" + entry.ProjectName + "\" has " + why);
            return;
        }
    }
    for (const std::string* prefix : {&fileExPathAB, &fileExPathRaw}) {
        if (!SubAppConfig::IsSafePrefix(*prefix, &why)) {
            Log::Error(std::string(kTag) + "queue refused: the directory prefix \"" + *prefix + "\" has " + why);
            return;
        }
    }
    BGDsubAppList = std::move(subAppList);
    const int first = NextToFetch(*BGDsubAppList, 0, downloadFileType, fileExPathAB, fileExPathRaw);
    // The list was stored for the scan, so the cancel drops it again. No complete or fail callback
    // fires in this case.
    if (first < 0) {
        BGDCancelDownload();
        Log::Info("nothing to download");
        return;
    }
    BGDNowDownloadIndex = first;
    BGDdownloadFileType = downloadFileType;
    BGDfileExPathAB = std::move(fileExPathAB);
    BGDfileExPathRaw = std::move(fileExPathRaw);
    StartQueueTask();
}

void AppBackgroundDownload::StartQueueTask() {
    // Taken before the start because the coroutine may run up to its first wait inside StartTask.
    // If it ended the queue there, or a callback began another, storing this handle would
    // overwrite the newer state.
    const uint64_t generation = m_queueGeneration;
    engine::TaskHandle task = StartTask(BGDDownloadNextAppZip());
    if (m_queueGeneration != generation) return;  // it ended the queue before its first wait
    if (!task) {
        Log::Error(std::string(kTag) + "the queue task could not start");
        BGDCancelDownload();
        return;
    }
    BGDdownloadTask = task;
}

// Needs a live queue: the list is dereferenced without a test, which is why the caller checks for
// cancellation just before.
void AppBackgroundDownload::ContinueQueue() {
    const std::vector<SubAppConfig>& list = *BGDsubAppList;
    const size_t after = static_cast<size_t>(BGDNowDownloadIndex) + 1;
    const int next = NextToFetch(list, after, BGDdownloadFileType, BGDfileExPathAB, BGDfileExPathRaw);
    if (next >= 0) {
        BGDNowDownloadIndex = next;
        StartQueueTask();
        return;
    }
    // Worked out before the cancel, because `list` refers into the optional that the cancel
    // resets. With three entries, finishing index 2 gives `after` 3 and no log line; finishing
    // index 1 with entry 2 installed logs it.
    const bool wasLast = after >= list.size();
    BGDCancelDownload();
    if (!wasLast) Log::Info("All Download, nothing to download");
}

// Can be called at any time, also with no queue and from inside the running task, as the failure
// paths do. An exception from a transfer is logged so that the rest of the clean-up still happens.
void AppBackgroundDownload::BGDCancelDownload() {
    // The transfers live in the tasks' frames: release them before the frames go.
    if (customReq) {
        try {
            customReq->Dispose();
        } catch (const std::exception& e) {
            Log::Error(std::string("_customReq error : ") + e.what());
        }
        customReq = nullptr;
    }
    if (request) {
        try {
            request->Abort();
        } catch (const std::exception& e) {
            Log::Error(std::string("_request error : ") + e.what());
        }
        request = nullptr;
    }
    // The task, then what it waits on, level by level.
    std::vector<std::shared_ptr<engine::TaskState>> chain;
    // The whole chain is gathered before the first Stop, and the shared pointers keep each state
    // alive, so the walk does not depend on what stopping does to `nested`.
    for (auto state = BGDdownloadTask.Lock(); state; state = state->nested) chain.push_back(state);
    for (const auto& state : chain) engine::TaskHandle(state).Stop();
    BGDdownloadTask = engine::TaskHandle();
    BGDsubAppList.reset();
    BGDNowDownloadIndex = -1;
    BGDdownloadFileType = 0;
    BGDfileExPathAB.clear();
    BGDfileExPathRaw.clear();
    // A run that still goes on after this, for example one that called the cancel itself, compares
    // its saved number and leaves.
    ++m_queueGeneration;
}

// Empty when there is no queue or the index is outside it. Read it before BGDCancelDownload, which
// clears both.
std::string AppBackgroundDownload::getNowDownloadingApp() const {
    if (!BGDsubAppList || BGDsubAppList->empty() || BGDNowDownloadIndex < 0 ||
        BGDNowDownloadIndex >= static_cast<int>(BGDsubAppList->size()))
        return "";
    return (*BGDsubAppList)[static_cast<size_t>(BGDNowDownloadIndex)].ProjectName;
}

engine::Task AppBackgroundDownload::BGDDownloadNextAppZip() {
    const uint64_t generation = m_queueGeneration;
    // Tested after waits and callbacks, since either can end or replace the queue. A run that
    // began at generation 4 sees 5 after one cancel and stops using the shared fields.
    auto cancelled = [this, generation] { return m_queueGeneration != generation; };
    if (!AppConst::UpdateMode) {
        // Waiting a frame lets StartQueueTask store the handle before the failure is reported.
        co_await engine::EndOfFrame();
        const std::string name = getNowDownloadingApp();
        BGDCancelDownload();
        FireCopy(kOnFail, OnBGDFail, name);
        co_return;
    }
    // Copied, not referenced: the list can be reset or replaced while this run waits.
    const SubAppConfig entry = (*BGDsubAppList)[static_cast<size_t>(BGDNowDownloadIndex)];
    const std::string name = entry.ProjectName;
    const int type = BGDdownloadFileType;
    currentSonApp = name;
    currentVersion = entry.Version;
    if (name.empty()) co_return;

    co_await BGDCheckURL(name, entry.Version);
    // When no server answered, BGDCheckURL has already ended the queue and fired OnBGDFail, so
    // nothing more is reported here.
    if (!m_probeOk || cancelled()) co_return;

    const std::string writable = WritableDir();
    const std::string dataPath = writable + "/";
    std::map<std::string, std::string> dic{{"food_id", name}};
    const int64_t start = NowMillis();
    UpdateNative& native = AppUpdateAndDownloader::Native();
    native.Event("download_start", dic);
    // The cancel comes before the callback: OnBGDFail may start a new queue, and a cancel after it
    // would end that one.
    auto failPath = [&] {
        native.Event("download_fail", dic);
        BGDCancelDownload();
        FireCopy(kOnFail, OnBGDFail, name);
    };

    // The number of chosen kinds, for sharing out the progress. Lua and raw without the AB archive
    // give two steps, and nowStep counts 1 and 2 because a skipped kind does not raise it.
    const int totalStep = std::popcount(static_cast<unsigned>(type & (LuaFile | ABFile | RawFile)));
    int nowStep = 0;
    struct Archive {
        DownloadFileEnum bit;
        std::string file;
        std::string into;
    };
    const Archive archives[] = {{LuaFile, name + "lua.zip", dataPath},
                                {ABFile, name + ".zip", dataPath + BGDfileExPathAB},
                                {RawFile, name + "raw.zip", dataPath + BGDfileExPathRaw}};
    for (const Archive& archive : archives) {
        if (!(type & archive.bit)) continue;
        if (archive.bit != LuaFile) co_await engine::EndOfFrame();
        ++nowStep;
        const std::string local = dataPath + archive.file;
        co_await BGDDownloadZip(archive.file, local, nowStep, totalStep);
        if (cancelled()) co_return;
        // A reported download failure has already cancelled the queue and left at the test above;
        // this catches a download that ended without a file.
        if (!IsFile(local)) {
            failPath();
            co_return;
        }
        co_await UnZip(local, archive.into);
        if (cancelled()) co_return;
        // The unpack deletes an archive it refused: no list may mark the sub-app installed.
        if (!IsFile(local)) {
            failPath();
            co_return;
        }
    }

    const std::string suffix = currUrls.suffix;
    const std::string query = suffix.empty() ? std::string() : suffix + "&";
    // The server's address stays outside EncodeURL, which would collapse the double slash of its
    // scheme. A suffix "a=1" gives a query of "?a=1&ran=" and the stamp.
    const std::string listUrl =
        currUrls.url + EncodeURL(EncodePath(GetResRootPath(currentVersion) + name + ".txt") + "?" + query + "ran=" + NowStamp());
    Log::Info("Download..." + AppUpdateAndDownloader::HideSuffix(listUrl, suffix));
    FetchedText list;
    SignedPlace place{currUrls, GetResRootPath(currentVersion), name + ".txt", NowStamp()};
    co_await FetchText(GetWorld(), listUrl, request, list, std::move(place));
    bool listOk = list.ok;
    const std::string& listText = list.text;
    std::string why;
    if (!listOk) {
        failPath();
        co_return;
    }
    // Must stay after the loop: BGDCheckSubAppInstalled trusts this file, so a run broken off
    // earlier must not have written it.
    if (!engine::WriteFileAtomic(dataPath + name + ".txt", listText, &why)) {
        Log::Error(std::string(kTag) + why);
        failPath();
        co_return;
    }
    // The archives are kept until the list is stored, so that a retry can match them by checksum
    // and skip the transfer. All three names are tried, whatever the type.
    Remove(dataPath + name + "lua.zip");
    co_await engine::EndOfFrame();
    Remove(dataPath + name + ".zip");
    co_await engine::EndOfFrame();
    co_await engine::EndOfFrame();
    Remove(dataPath + name + "raw.zip");
    co_await engine::EndOfFrame();
    co_await engine::EndOfFrame();

    // Whole seconds, rounded down: 12900 ms is sent as 12. The span starts after the server probe
    // and includes unpacking.
    std::map<std::string, std::string> done{{"food_id", name},
                                            {"download_time", std::to_string((NowMillis() - start) / 1000)}};
    native.Event("download_completed", done);
    FireCopy(kOnProgress, OnBGDProgress, 1.0f);
    // Each callback may cancel or start another queue; going on would then move the new queue's
    // index.
    if (cancelled()) co_return;
    FireCopy(kOnComplete, OnBGDComplete, name);
    if (cancelled()) co_return;
    ContinueQueue();
}

// ---------------------------------------------------------------- server and transfers

std::string AppBackgroundDownload::GetResRootPath(int version) const {
    // Version 12 on Android in DebugMode gives "android/test/12/"; any platform other than Android
    // takes the "ios/" branch.
    std::string root = GetWorld().GetDevice().platform == engine::Platform::Android ? "android/" : "ios/";
    root += AppConst::DebugMode ? "test/" : "production/";
    return root + std::to_string(version) + "/";
}

std::string AppBackgroundDownload::EncodeURL(std::string url) const {
    // Doubled slashes go first, or each would turn into two separators. With slash "%2F", "a//b/c"
    // becomes "a/b/c" and then "a%2Fb%2Fc".
    url = ReplaceAll(std::move(url), "//", "/");
    if (!currUrls.slash.empty() && currUrls.slash != "/") url = ReplaceAll(std::move(url), "/", currUrls.slash);
    return url;
}

void AppBackgroundDownload::ToastServer() {
    std::string text = "Download From:" + AppUpdateAndDownloader::HideSuffix(currUrls.url, currUrls.suffix);
    Log::Info(text);
    if (AppConst::DebugMode) AppUpdateAndDownloader::Native().Toast(text);
}

// Leaves its answer in m_probeOk and, on success, the server in currUrls. Each server gets three
// attempts of at most 5 seconds with a 1 second pause after a failure, so a silent server costs
// about 18 seconds.
engine::Task AppBackgroundDownload::BGDCheckURL(std::string app, int argversion) {
    m_probeOk = false;
    const int version = app == MAINAPP ? AppConst::wrapVersion() : argversion;
    const std::string root = GetResRootPath(version);
    UpdateNative& native = AppUpdateAndDownloader::Native();
    if (!AppConst::config.testLocalUrl && !native.IsInCN()) {
        std::string answer = native.MainAppUrls();
        if (!answer.empty()) {
            try {
                // If Parse throws, the assignment does not happen and the previous server lists
                // stay in use. The answer is logged after its suffixes are hidden.
                currRemote = RemoteConfig::Parse(answer, currRemote);
            } catch (const std::exception& e) {
                static const char* kLine = "============RemoteConfig Error==============";
                std::string shown = answer;
                for (const auto* list : {&currRemote.urls, &currRemote.test_urls})
                    for (const ConfigUrls& c : *list) shown = AppUpdateAndDownloader::HideSuffix(shown, c.suffix);
                Log::Error(kLine);
                Log::Error(RemoteConfig::RedactSuffixes(shown));
                Log::Error(e.what());
                Log::Error(kLine);
            }
        }
    }

    // A copy, because the loop waits between attempts and SetConfigUrl may replace currRemote
    // meanwhile.
    const std::vector<ConfigUrls> servers = AppConst::DebugMode ? currRemote.test_urls : currRemote.urls;
    for (const ConfigUrls& server : servers) {
        if (server.url.empty()) continue;
        std::string serverRoot = EncodePath(root + app + ".txt");
        // The same rewriting as EncodeURL, but with the candidate's slash: currUrls still holds
        // the earlier server.
        if (!server.slash.empty()) serverRoot = ReplaceAll(ReplaceAll(serverRoot, "//", "/"), "/", server.slash);
        for (int attempt = 0; attempt < 3; ++attempt) {
            std::string url = server.url + serverRoot;
            if (!server.suffix.empty()) url += "?" + server.suffix;
            Log::Info("CheckURL:" + AppUpdateAndDownloader::HideSuffix(url, server.suffix));
            bool ok = false;
            {
                // The inner block ends the probe and its tie to `request`, the pointer a cancel
                // aborts, before the pause and the next attempt.
                engine::WebRequest probe(url);
                probe.SetRequestHeader("Accept-Encoding", "");
                probe.SetTimeout(5.0);
                probe.Send(&GetWorld());
                InFlight<engine::WebRequest> held(request, &probe);
                co_await engine::Wait(probe);
                // Any status other than 200, a 404 for instance, uses up an attempt just as a
                // transport error does.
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
    BGDCancelDownload();
    FireCopy(kOnFail, OnBGDFail, app);
}

engine::Task AppBackgroundDownload::CheckZipFileMeta(std::string zipUrl, std::string archive) {
    // Cleared first, so a failed fetch leaves it empty, which _DownLoad reads as no description.
    zipMeta.clear();
    std::string url = zipUrl + ".txt";
    if (!currUrls.suffix.empty()) url += "?" + currUrls.suffix;
    FetchedText meta;
    SignedPlace place{currUrls, GetResRootPath(currentVersion), archive + ".txt", NowStamp()};
    co_await FetchText(GetWorld(), url, request, meta, std::move(place));
    if (meta.ok) zipMeta = meta.text;
}

// Looks up the description, reuses a matching local file or fetches, checks what arrived, then
// moves it if asked. A run that reaches its end reports through either loadComplete or loadFail,
// not both; a stopped one reports nothing.
engine::Task AppBackgroundDownload::_DownLoad(std::string fileUrl, std::string localUrl,
                                              std::function<void(float)> loadProgress,
                                              std::function<void()> loadComplete, std::function<void()> loadFail,
                                              bool isZip, bool autoMoveFile) {
    Log::Info("Download..." + fileUrl + "   " + localUrl);
    const std::string writable = WritableDir();
    // A path that does not contain the writable directory is taken as relative to it;
    // BGDDownloadZip passes a full path, which stays as it is.
    if (localUrl.find(writable) == std::string::npos) localUrl = writable + "/" + localUrl;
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
            // An archive left by an interrupted run is accepted here without a transfer, and the
            // caller goes on to unpack it.
            if (description->HasMd5() && SameMd5(FileMd5(localUrl), description->md5)) {
                Log::Info("Download...和本地相同:" + localUrl);
                InvokeGuarded(kCallback, loadComplete);
                co_return;
            }
            totalSize = description->size;
        }
    }
    const std::string suffix = currUrls.suffix;
    // Added after CheckZipFileMeta, which appends ".txt" to the bare address; with the query
    // already there, the extension would land behind it.
    if (!suffix.empty()) url += "?" + suffix;
    Log::Info("Download..." + AppUpdateAndDownloader::HideSuffix(url, suffix));
    std::string why;
    engine::EnsureDirectory(fs::path(localUrl).parent_path().string(), &why);
    // With autoMoveFile the data gathers under a name ending in "_", so an unfinished file does
    // not appear at localUrl.
    const std::string target = autoMoveFile ? localUrl + "_" : localUrl;

    bool failed = false;
    {
        SingleStreamingWebRequest fetch(url, target, totalSize, &GetWorld());
        fetch.OnProgress = loadProgress;
        InFlight<BaseCustomWebRequest> held(customReq, &fetch);
        co_await engine::Wait(fetch);
        // Read before Dispose; the block then ends the fetch before the file is hashed and
        // measured.
        failed = fetch.IsError();
        fetch.Dispose();
    }
    // What the description promised is what must have arrived.
    if (!failed && description) {
        // A matching checksum still goes on to the size test when a size is given. A file of 999
        // bytes against a described 1000 fails, and so does one whose size cannot be read.
        if (description->HasMd5() && !SameMd5(FileMd5(target), description->md5)) {
            Log::Error(std::string(kTag) + "checksum differs from the description: " + localUrl);
            failed = true;
        } else if (description->HasSize()) {
            std::error_code ec;
            auto size = fs::file_size(target, ec);
            if (ec || static_cast<int64_t>(size) != description->size) {
                Log::Error(std::string(kTag) + "size differs from the description: " + localUrl);
                failed = true;
            }
        }
    }
    if (failed) {
        // Removed before the callback, so that code reacting to the failure does not find the
        // rejected file.
        Remove(target);
        InvokeGuarded(kCallback, loadFail);
        co_return;
    }
    if (autoMoveFile && !isZip && IsFile(target)) {
        std::error_code ec;
        fs::rename(target, localUrl, ec);
        if (ec) {
            Log::Error(std::string(kTag) + "cannot move " + target + " to " + localUrl + ": " + ec.message());
            Remove(target);
            InvokeGuarded(kCallback, loadFail);
            co_return;
        }
    }
    InvokeGuarded(kCallback, loadComplete);
}

// Gives no result: the caller learns of a refused archive from its absence afterwards.
engine::Task AppBackgroundDownload::UnZip(std::string localfile, std::string dataPath) {
    co_await ArchiveUnzip::Unpack(GetWorld(), std::move(localfile), std::move(dataPath), kTag);
}

engine::Task AppBackgroundDownload::BGDDownloadZip(std::string fileUrl, std::string localUrl, int step, int total) {
    const ProgressWindow window = ProgressWindow::Background(step, total);
    // An unpack left running by a cancel may still read or remove this archive.
    co_await ArchiveUnzip::WaitIdle(localUrl);
    std::function<void(float)> progress = [this, window](float p) { FireCopy(kOnProgress, OnBGDProgress, window.At(p)); };
    // The cancel raises the generation, which keeps BGDDownloadNextAppZip from reporting the same
    // failure again. currentSonApp survives the cancel, unlike the queue fields.
    std::function<void()> fail = [this] {
        BGDCancelDownload();
        FireCopy(kOnFail, OnBGDFail, currentSonApp);
    };
    // No completion callback is passed, as the caller looks for the file instead. The two flags
    // ask for the description check and for writing straight to localUrl.
    co_await _DownLoad(fileUrl, localUrl, progress, nullptr, fail, true, false);
    FireCopy(kOnProgress, OnBGDProgress, window.End());
    co_await engine::EndOfFrame();
}

}  // namespace lumo
