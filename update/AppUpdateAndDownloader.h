// AppUpdateAndDownloader: the downloader service "[AppUpdateAndDownloader]". It
// picks a working content server (the probe), unpacks the packaged content into
// the writable directory on first run, brings an installed app up to the server's
// file list, and fetches single files and archives of an app's version folder.
//
// Installed content is never damaged by what arrives: a file list is used only
// when every path in it stays inside the writable directory, each fetched file
// must match its listed MD5 before it replaces anything, files are swapped in by
// rename once the whole group arrived, and the local list is replaced atomically
// after the swap. An interrupted update leaves the old files and list plus temp
// copies ("_" suffix), which the next update picks up.
//
// Sub-apps are also delivered whole: the archive is fetched, unpacked on a worker
// thread, and the sub-app's list written last, which marks it delivered. A
// request for the sub-app the background queue is fetching joins that transfer.
//
// Everything else runs on the main thread as frame-stepped tasks owned by the
// service; CancelDownload stops them all without calling back.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/SingletonService.h"
#include "engine/time/Task.h"
#include "engine/time/Workers.h"
#include "update/BaseCustomWebRequest.h"
#include "update/ConfigUrls.h"
#include "update/RemoteConfig.h"
#include "update/UpdateNative.h"

namespace lumo::engine {
class WebRequest;
}

namespace lumo {

class AppBackgroundDownload;

class AppUpdateAndDownloader : public engine::SingletonService<AppUpdateAndDownloader> {
public:
    static constexpr const char* kServiceName = "AppUpdateAndDownloader";
    static constexpr const char* MAINAPP = "mainapp";
    // A sub-app with more changed files than this is fetched as a whole archive.
    static constexpr int kMaxFilesPerUpdate = 30;

    // Settable by scripts; every transfer is a single stream whatever it says.
    bool allowMultiThreadDownload = false;
    // Set by the caller before an operation; never cleared by the service.
    std::function<void(float)> OnProgress;
    std::function<void(std::string)> OnComplete;
    std::function<void(std::string)> OnFail;
    std::function<void()> OnNoUpdate;
    // Sets the four caller fields above to null: a caller is done with the service.
    void ClearCallbacks();

    std::string WebURL;         // scratch buffer for composing URLs
    RemoteConfig currRemote;    // the server lists in force
    ConfigUrls currUrls;        // the server chosen by the last probe
    std::string currentSonApp;  // the app being updated or downloaded
    int currentVersion = 1;     // its version folder
    // The probe, list or description request in flight, and the streaming fetch
    // in flight; each is owned by the task waiting on it (null when none).
    engine::WebRequest* request = nullptr;
    BaseCustomWebRequest* customReq = nullptr;
    int64_t totalSize = 0;  // expected size of the archive being fetched; 0 unknown
    std::string zipMeta;    // text of the last archive description fetched

    // What the service asks the native side. Static, so that it can be set before
    // the service exists (its built-in lists depend on the country).
    static UpdateNative& Native();
    // The local time for the list's "ran=" stamp; the system's local time when unset.
    static inline std::function<std::tm()> localTime;

    // ---- server selection and layout
    // The version folder: platform, channel, the store prefix (Android, hub only)
    // and `version`, each followed by "/".
    std::string GetResRootPath(int version) const;
    // "//" becomes "/" (one pass); then every "/" becomes currUrls.slash unless
    // that is "/" or empty.
    std::string EncodeURL(std::string url) const;
    // Frame-stepped probe that sets currUrls. When no server answers it cancels the
    // service (ending the caller's task too) and calls OnFail(currentSonApp).
    engine::Task CheckURL();
    // Logs "Download From:" and the chosen base URL; as a toast too in debug mode.
    void ToastServer();
    // Frame-stepped fetch of the description `zipUrl` + ".txt" into zipMeta ("" when
    // it cannot be read). `archive` names the archive in the current version folder,
    // for the signature check of signed content.
    engine::Task CheckZipFileMeta(std::string zipUrl, std::string archive = "");
    // Frame-stepped fetch of `fileUrl` in the current app's version folder into
    // `localUrl` (relative ones are below the writable directory), through
    // `localUrl` + "_" when `autoMoveFile`. An archive (`isZip`) whose description
    // matches the local copy is not fetched; one fetched is checked against the
    // description's MD5 and size. On failure the target is deleted and `loadFail`
    // runs. Null callbacks are skipped.
    engine::Task _DownLoad(std::string fileUrl, std::string localUrl, std::function<void(float)> loadProgress,
                           std::function<void()> loadComplete, std::function<void()> loadFail, bool isZip,
                           bool autoMoveFile);
    // Script entry point: fetches `fileUrl` of `app`'s version folder (currentVersion)
    // on the current server into `localUrl`. An empty `fileUrl` fails at once. With
    // signed content, a file that is not an archive must be named by `app`'s signed
    // list and match it.
    void DownloadAFile(std::string app, std::string fileUrl, std::string localUrl,
                       std::function<void(float)> onProgress, std::function<void()> onComplete,
                       std::function<void()> onFail, bool isZip);
    // Stops every task, transfer and the group downloader, and ends a join of the
    // background queue (which goes on); calls nothing.
    void CancelDownload();

    // ---- first-run extraction
    // Unpacks the packaged hub unless this resVersion is already installed; ends with
    // OnComplete("mainapp"), at once when nothing is to do. Never completes when the
    // package has no "mainapp.txt".
    void InitGame();
    // Unpacks each packaged sub-app that has no list in the writable directory;
    // reports OnProgress and ends with OnComplete("AllSubApp").
    void InitSubApp();
    // Frame-stepped copy of one package file (a plain path, or the package URL form
    // on Android) to `desFile`, replaced only once the copy is whole.
    engine::Task CopyFile(std::string srcFile, std::string desFile);

    // ---- updates and archives
    // Cancels what runs, then brings `app` up to version folder `version` (≤ 0: the
    // configured wrapVersion), reporting through the callbacks.
    void UpdateGame(std::string app, int version);

    // ---- sub-app packages
    // Delivers `sonAppName` whole from its archive in version folder `version` (≤ 0:
    // wrapVersion), reporting OnProgress, then OnComplete or OnFail with the name.
    // When the background queue is fetching that sub-app, joins its transfer
    // instead; otherwise stops the queue first. A name that could leave the
    // writable directory fails at once.
    void DownloadSonApp(std::string sonAppName, int version);
    // Whether the writable directory holds both {app}.txt and the directory {app}.
    bool IsAppIsInstalled(const std::string& app) const;
    // Deletes the lower-cased sub-app's list, {app}/, {app}raw/ and its archives. An
    // empty name, ".", or one holding "/", "\\", ".." or NUL deletes nothing (logged).
    void DeleteApp(std::string app);
    // Hands the background queue the sub-apps `subAppListName` with the versions
    // `subAppListVersion` (decimal text), unless it already holds those names in that
    // order. Versions that are missing or not whole numbers refuse the call (logged).
    void BGDDownloadSonApp(std::vector<std::string> subAppListName, std::vector<std::string> subAppListVersion,
                           int downloadFileType, std::string fileExPathAB, std::string fileExPathRaw);
    // Cancels the background queue, and a join of it; calls nothing.
    void BGDCancelDownload();
    // Frame-stepped fetch of archive `fileUrl` to `localUrl` as step `step` of
    // `total`; a failure reports OnFail(currentSonApp) when `must`.
    engine::Task DownloadZip(std::string fileUrl, std::string localUrl, int step, int total, bool must);
    // Frame-stepped unpack of `localfile` into `dataPath` on a worker thread.
    engine::Task UnZip(std::string localfile, std::string dataPath);
    // The sub-app the package task is fetching; "" when none runs.
    std::string FetchingSonApp() const;
    // "download_time": the seconds from `start` to `end` counted on the wall clock's
    // minutes and seconds only, within the hour.
    static int DownloadTime(const std::tm& start, const std::tm& end);

    // ---- helpers
    // The "yyyymmddhhmmss" stamp as the server protocol writes it: year, minutes
    // (where a month would be), day, hour of the 12-hour clock, minutes, seconds.
    static std::string TimeStamp(const std::tm& local);
    // `text` with every occurrence of the non-empty `suffix` shown as "***".
    static std::string HideSuffix(std::string text, const std::string& suffix);

protected:
    void OnServiceCreated() override;
    void OnServiceDestroyed() override;

private:
    struct UpdateRun;

    engine::Task UpdateTask(std::string app);
    engine::Task InitGameTask();
    engine::Task InitSubAppTask();
    // Brings one package archive into the writable directory as `name`.
    engine::Task BringArchive(std::string name);
    void UpdateSucceeded(const std::shared_ptr<UpdateRun>& run);
    engine::Task SwapTask(std::shared_ptr<UpdateRun> run);
    engine::Task Unzip(std::string archive, std::string destination);
    engine::Task WriteList(std::string path, std::string text);
    // Runs `work` on a worker after the service's previous file job ended, so two
    // jobs never work on the same files; the task waits on the returned job.
    std::shared_ptr<engine::WorkerJob> FileJob(std::function<void()> work);
    void UpdateFailed(const std::shared_ptr<UpdateRun>& run);
    // The probe's outcome for the task that awaited it.
    bool m_probeOk = false;
    std::shared_ptr<engine::WorkerJob> m_fileJob;  // the last file job started
    std::string NowStamp() const;

    // The package task and the sub-app it fetches.
    engine::Task DownloadNextAppZip();
    void StartPackage(std::string sonAppName, int version);
    engine::TaskHandle m_packageTask;
    std::string m_packageApp;
    // A join of the background queue: its handlers answer while m_join is theirs.
    void JoinBackground(AppBackgroundDownload& background, std::string sonAppName, int version);
    void EndJoin();
    uint64_t m_join = 0;
};

// Declares AppUpdateAndDownloader for scripts.
void DeclareAppUpdateAndDownloaderApi();

}  // namespace lumo
