// AppUpdateAndDownloader, sub-app packages: a sub-app delivered whole from its
// archive, unpacked on a worker thread; whether one is installed, deleting one;
// and the entry points of the background queue, including the join of a
// foreground request with the background transfer of the same sub-app.
#include <cctype>
#include <charconv>
#include <ctime>
#include <exception>
#include <filesystem>
#include <map>

#include "engine/core/Callbacks.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/files/FileUtil.h"
#include "engine/web/WebRequest.h"
#include "launch/AppConst.h"
#include "update/TextFetch.h"
#include "update/UpdateFiles.h"
#include "update/AppBackgroundDownload.h"
#include "update/AppUpdateAndDownloader.h"
#include "update/AppUpdateAndDownloaderLines.h"
#include "update/ArchiveUnzip.h"
#include "update/FileList.h"
#include "update/ProgressWindow.h"
#include "update/SubAppConfig.h"

namespace lumo {
namespace fs = std::filesystem;
using engine::Log;

namespace {

using namespace update_files;
using namespace update_lines;


// Deletes a regular file and nothing else. The status is read without following links, so a link
// or a directory of that name stays, and a missing file or a failed removal passes silently.
void RemoveFile(const std::string& path) {
    std::error_code ec;
    if (fs::is_regular_file(fs::symlink_status(path, ec))) fs::remove(path, ec);
}


// Both the list stamp and the download timing read the clock here, so setting localTime replaces
// the two together.
std::tm LocalNow() {
    if (AppUpdateAndDownloader::localTime) return AppUpdateAndDownloader::localTime();
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    return t;
}

}  // namespace

// Adding 3600 keeps the sum from going negative when the hour turns: from 10:59:50 to 11:00:10 it
// is -3540 - 40 + 3600 = 20 seconds. Whole hours are lost, so 70 minutes count as 600 seconds.
int AppUpdateAndDownloader::DownloadTime(const std::tm& start, const std::tm& end) {
    return ((end.tm_min - start.tm_min) * 60 + end.tm_sec - start.tm_sec + 3600) % 3600;
}

// ---------------------------------------------------------------- installed sub-apps

bool AppUpdateAndDownloader::IsAppIsInstalled(const std::string& app) const {
    const std::string writable = GetWorld().Dirs().writableDir + "/";
    return IsFile(writable + app + ".txt") && IsDirectory(writable + app);
}

void AppUpdateAndDownloader::DeleteApp(std::string app) {
    for (char& c : app) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // An empty name would take the whole writable directory, the player's data with it.
    std::string why;
    // The paths below are made by plain joining, so this check must come before the first of them
    // is built.
    if (!SubAppConfig::IsSafeName(app, &why)) {
        Log::Error(std::string(kTag) + "DeleteApp refused, nothing deleted: the name \"" + app + "\" has " + why);
        return;
    }
    const std::string writable = GetWorld().Dirs().writableDir + "/";
    std::error_code ec;
    // The list goes first: IsAppIsInstalled needs it, so a deletion that stops halfway leaves the
    // sub-app counted as not installed.
    RemoveFile(writable + app + ".txt");
    for (const std::string& dir : {writable + app, writable + app + "raw"}) {
        // A link is removed as a link, never followed.
        // What is not there is not an error: deleting is done where things exist.
        const fs::file_status st = fs::symlink_status(dir, ec);
        // Looking up a missing path can set ec. Clearing it leaves the log below to report removal
        // errors alone.
        ec.clear();
        if (fs::is_symlink(st))
            fs::remove(dir, ec);
        else if (fs::is_directory(st))
            fs::remove_all(dir, ec);
        if (ec) Log::Error(std::string(kTag) + "DeleteApp: cannot remove " + dir + ": " + ec.message());
    }
    for (const char* archive : {"lua.zip", ".zip", "raw.zip"}) RemoveFile(writable + app + archive);
}

// ---------------------------------------------------------------- the package

std::string AppUpdateAndDownloader::FetchingSonApp() const { return m_packageTask.IsRunning() ? m_packageApp : ""; }

// Chooses between three situations: the queue is fetching this very sub-app (join it), the queue
// is busy with something else or idle (stop it), or there is no queue. IsInited is asked first so
// that a plain download does not create the queue.
void AppUpdateAndDownloader::DownloadSonApp(std::string sonAppName, int version) {
    if (version <= 0) version = AppConst::wrapVersion();
    std::string why;
    if (!SubAppConfig::IsSafeName(sonAppName, &why)) {
        Log::Error(std::string(kTag) + "DownloadSonApp refused: the name \"" + sonAppName + "\" has " + why);
        FireCopy(kOnFail, OnFail, sonAppName);
        return;
    }
    AppBackgroundDownload* background = AppBackgroundDownload::IsInited() ? AppBackgroundDownload::Instance() : nullptr;
    if (background && background->getNowDownloadingApp() == sonAppName) {
        // CancelDownload also ends a join, so it has to run before JoinBackground; the other way
        // round it would undo the join just made.
        CancelDownload();
        JoinBackground(*background, sonAppName, version);
        return;
    }
    if (background) background->BGDCancelDownload();
    // Must precede StartPackage, because it would stop the new package task along with the old
    // ones.
    CancelDownload();
    StartPackage(std::move(sonAppName), version);
}

// The fields are set before the task starts because DownloadNextAppZip takes its name and version
// from them, not from arguments.
void AppUpdateAndDownloader::StartPackage(std::string sonAppName, int version) {
    currentSonApp = sonAppName;
    currentVersion = version;
    m_packageApp = std::move(sonAppName);
    m_packageTask = StartTask(DownloadNextAppZip());
}

// Redirects the queue's three handlers to the caller's callbacks. Each handler keeps the join
// number it was made with: once EndJoin sets m_join to 0, a handler holding 1 finds them unequal
// and returns without reporting.
void AppUpdateAndDownloader::JoinBackground(AppBackgroundDownload& background, std::string sonAppName, int version) {
    const uint64_t join = ++m_join;
    engine::Handle<AppUpdateAndDownloader> self(this);
    // Each handler answers only while this join lasts; it ends with the joined
    // sub-app's delivery or failure, or a cancel.
    auto live = [self, join] { return self && self->m_join == join; };
    background.OnBGDProgress = [self, live](float p) {
        if (live()) FireCopy(kOnProgress, self->OnProgress, p);
    };
    // The join ends before the caller is told, since OnComplete may start another download with a
    // join of its own, which a later EndJoin would wipe out.
    background.OnBGDComplete = [self, live](std::string delivered) {
        if (!live()) return;
        self->EndJoin();
        FireCopy(kOnProgress, self->OnProgress, 1.0f);
        FireCopy(kOnComplete, self->OnComplete, delivered);
    };
    // A background failure does not reach OnFail. The queue is stopped and the same sub-app and
    // version start again as a foreground package, which then does the reporting.
    background.OnBGDFail = [self, live, sonAppName, version](std::string) {
        if (!live()) return;
        self->EndJoin();
        self->BGDCancelDownload();
        self->CancelDownload();
        self->StartPackage(sonAppName, version);
    };
}

// Can be called at any time: without a join it returns before touching the queue, so handlers that
// someone else put there survive.
void AppUpdateAndDownloader::EndJoin() {
    if (m_join == 0) return;
    m_join = 0;
    if (!AppBackgroundDownload::IsInited()) return;
    AppBackgroundDownload* background = AppBackgroundDownload::Instance();
    background->OnBGDProgress = nullptr;
    background->OnBGDComplete = nullptr;
    background->OnBGDFail = nullptr;
}

// Runs the delivery in order: probe, archive, unpack, list, cleanup, report. DownloadZip and UnZip
// return no result, so the archive's presence on disk after each of them is what tells success
// from failure.
engine::Task AppUpdateAndDownloader::DownloadNextAppZip() {
    // A copy, because currentSonApp is a public field that can change while the task waits; paths,
    // events and reports must keep to one sub-app.
    const std::string name = currentSonApp;
    // From its end reports on, the package task no longer names the sub-app as
    // being fetched: a queue handed over from a handler must fetch it.
    auto fail = [this, name] {
        m_packageApp.clear();
        FireCopy(kOnFail, OnFail, name);
    };
    if (!AppConst::UpdateMode) {
        // Waiting a frame keeps OnFail from running inside the DownloadSonApp call that started
        // the task.
        co_await engine::EndOfFrame();
        fail();
        co_return;
    }
    if (name.empty()) co_return;
    co_await CheckURL();
    // CheckURL has already called OnFail when no server answers, so fail() here would report it a
    // second time.
    if (!m_probeOk) co_return;

    const std::string dataPath = GetWorld().Dirs().writableDir + "/";
    std::map<std::string, std::string> dic{{"food_id", name}};
    // Taken after the probe, so download_time leaves out the time spent choosing a server.
    const std::tm time1 = LocalNow();
    Native().Event("download_start", dic);
    const int totalStep = 2;
    co_await engine::EndOfFrame();

    const std::string localfile = dataPath + name + ".zip";
    co_await DownloadZip(name + ".zip", localfile, 2, totalStep, true);
    if (!IsFile(localfile)) {
        Native().Event("download_fail", dic);
        fail();
        co_return;
    }
    co_await UnZip(localfile, dataPath);
    // A refused or broken archive is deleted by the unpack: the sub-app is not delivered,
    // so no list may mark it installed.
    if (!IsFile(localfile)) {
        Native().Event("download_fail", dic);
        fail();
        co_return;
    }

    const std::string suffix = currUrls.suffix;
    // With suffix "a=1" the query becomes "?a=1&ran=...", and with none "?ran=...". The base URL
    // stays outside EncodeURL, which would turn the "//" after its scheme into "/".
    const std::string query = suffix.empty() ? std::string() : suffix + "&";
    const std::string listUrl =
        currUrls.url + EncodeURL(EncodePath(GetResRootPath(currentVersion) + name + ".txt") + "?" + query + "ran=" + NowStamp());
    Log::Info("Download..." + HideSuffix(listUrl, suffix));
    FetchedText list;
    SignedPlace place{currUrls, GetResRootPath(currentVersion), name + ".txt", NowStamp()};
    co_await FetchText(GetWorld(), listUrl, request, list, std::move(place));
    bool listOk = list.ok;
    const std::string& listText = list.text;
    std::string why;
    // Written whole or not at all: the list marks the sub-app delivered.
    if (listOk && !engine::WriteFileAtomic(dataPath + name + ".txt", listText, &why)) {
        Log::Error(std::string(kTag) + why);
        listOk = false;
    }
    if (!listOk) {
        Native().Event("download_fail", dic);
        fail();
        co_return;
    }
    // Archives are removed only once the list is in place. If the list fails, the archive stays,
    // and a later attempt can skip the transfer when the description still matches it.
    RemoveFile(dataPath + name + "lua.zip");
    co_await engine::EndOfFrame();
    RemoveFile(localfile);
    co_await engine::EndOfFrame();
    co_await engine::EndOfFrame();
    RemoveFile(dataPath + name + "raw.zip");
    co_await engine::EndOfFrame();
    co_await engine::EndOfFrame();

    dic["download_time"] = std::to_string(DownloadTime(time1, LocalNow()));
    Native().Event("download_completed", dic);
    m_packageApp.clear();
    FireCopy(kOnProgress, OnProgress, 1.0f);
    FireCopy(kOnComplete, OnComplete, name);
}

engine::Task AppUpdateAndDownloader::DownloadZip(std::string fileUrl, std::string localUrl, int step, int total,
                                                 bool must) {
    const ProgressWindow window = ProgressWindow::Package(step, total);
    // An unpack left running by a cancel may still read or remove this archive.
    co_await ArchiveUnzip::WaitIdle(localUrl);
    std::function<void(float)> progress = [this, window](float p) { FireCopy(kOnProgress, OnProgress, window.At(p)); };
    std::function<void()> fail = [this, must] {
        if (!must) return;
        m_packageApp.clear();  // as the package task's own failures do
        FireCopy(kOnFail, OnFail, currentSonApp);
    };
    // Passing true for isZip brings the description check and the reuse of a matching local copy;
    // false for autoMoveFile writes straight to localUrl, without a "_" copy. No completion
    // callback is needed, as the co_await itself marks the end.
    co_await _DownLoad(fileUrl, localUrl, progress, nullptr, fail, true, false);
    FireCopy(kOnProgress, OnProgress, window.End());
    co_await engine::EndOfFrame();
}

engine::Task AppUpdateAndDownloader::UnZip(std::string localfile, std::string dataPath) {
    co_await ArchiveUnzip::Unpack(GetWorld(), std::move(localfile), std::move(dataPath), kTag);
}

// ---------------------------------------------------------------- the background queue

void AppUpdateAndDownloader::BGDDownloadSonApp(std::vector<std::string> subAppListName,
                                               std::vector<std::string> subAppListVersion, int downloadFileType,
                                               std::string fileExPathAB, std::string fileExPathRaw) {
    AppBackgroundDownload* background = AppBackgroundDownload::Instance();
    const auto& held = background->getDownloadSubappList();
    // A missing list counts as empty, so an empty request to an idle queue ends here. Versions are
    // not compared: the same names with other versions leave the queue as it is.
    if ((held ? held->size() : 0) == subAppListName.size()) {
        bool same = true;
        for (size_t i = 0; same && i < subAppListName.size(); ++i) same = (*held)[i].ProjectName == subAppListName[i];
        if (same) return;  // that queue is running
    }
    if (subAppListVersion.size() < subAppListName.size()) {
        Log::Error(std::string(kTag) + "BGDDownloadSonApp refused: " + std::to_string(subAppListName.size()) +
                   " names but " + std::to_string(subAppListVersion.size()) + " versions");
        return;
    }
    // The whole list is parsed before the queue is touched, so one bad version leaves the running
    // queue and its join as they were.
    std::vector<SubAppConfig> list;
    for (size_t i = 0; i < subAppListName.size(); ++i) {
        const std::string& text = subAppListVersion[i];
        std::string_view digits = FileList::Trim(text);
        int version = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), version);
        // from_chars stops at the first character it cannot use, so "12a" yields 12 with end short
        // of the text and is refused; a number too large for int is refused through ec.
        if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) {
            Log::Error(std::string(kTag) + "BGDDownloadSonApp refused: the version \"" + text + "\" of " +
                       subAppListName[i] + " is not a whole number");
            return;
        }
        Log::Warning(text);
        list.emplace_back(subAppListName[i], version);
    }
    EndJoin();  // the queue it joined is replaced
    background->BGDDownloadSonApp(std::move(list), downloadFileType, std::move(fileExPathAB), std::move(fileExPathRaw));
}

void AppUpdateAndDownloader::BGDCancelDownload() {
    // Handlers are removed before the cancel, so nothing the queue does while stopping can trigger
    // the fallback to a foreground package.
    EndJoin();
    if (AppBackgroundDownload::IsInited()) AppBackgroundDownload::Instance()->BGDCancelDownload();
}

}  // namespace lumo
