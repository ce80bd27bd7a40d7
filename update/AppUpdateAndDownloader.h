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
// Everything runs on the main thread as frame-stepped tasks owned by the service;
// CancelDownload stops them all without calling back.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/SingletonService.h"
#include "engine/time/Task.h"
#include "update/BaseCustomWebRequest.h"
#include "update/ConfigUrls.h"
#include "update/RemoteConfig.h"
#include "update/UpdateNative.h"

namespace lumo::engine {
class WebRequest;
}

namespace lumo {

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
    // it cannot be read).
    engine::Task CheckZipFileMeta(std::string zipUrl);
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
    // on the current server into `localUrl`. An empty `fileUrl` fails at once.
    void DownloadAFile(std::string app, std::string fileUrl, std::string localUrl,
                       std::function<void(float)> onProgress, std::function<void()> onComplete,
                       std::function<void()> onFail, bool isZip);
    // Stops every task, transfer and the group downloader; calls nothing.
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
    // Replaces a sub-app by its archive. Not part of this build yet: it logs and
    // reports OnFail(sonAppName).
    void DownloadSonApp(std::string sonAppName, int version);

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
    void UpdateFailed(const std::shared_ptr<UpdateRun>& run);
    // The probe's outcome for the task that awaited it.
    bool m_probeOk = false;
    std::string NowStamp() const;
};

// Declares AppUpdateAndDownloader for scripts.
void DeclareAppUpdateAndDownloaderApi();

}  // namespace lumo
