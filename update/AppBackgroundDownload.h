// AppBackgroundDownload: the background queue "[AppBackgroundDownload]". Given a
// list of sub-apps, it fetches them one after another while the player plays,
// skipping those installed: per sub-app the selected archives (scripts, bundles,
// raw files), each unpacked on a worker thread, then the sub-app's file list,
// which marks it delivered. It keeps its own server state and callbacks, apart
// from the foreground downloader; scripts reach it only through that service.
//
// Every task of the queue is held in BGDdownloadTask, so BGDCancelDownload stops
// whichever runs, with what it waits on, and calls nothing. The queue skips the
// sub-app a foreground package delivery is fetching (`foregroundFetch`).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/SingletonService.h"
#include "engine/time/Task.h"
#include "update/BaseCustomWebRequest.h"
#include "update/ConfigUrls.h"
#include "update/DownloadFileEnum.h"
#include "update/RemoteConfig.h"
#include "update/SubAppConfig.h"

namespace lumo::engine {
class WebRequest;
}

namespace lumo {

class AppBackgroundDownload : public engine::SingletonService<AppBackgroundDownload> {
public:
    static constexpr const char* kServiceName = "AppBackgroundDownload";
    static constexpr const char* MAINAPP = "mainapp";

    std::string WebURL;         // scratch buffer for URLs
    RemoteConfig currRemote;    // server lists, set by SetConfigUrl and the probe
    ConfigUrls currUrls;        // the server chosen by the last probe
    std::string currentSonApp;  // the sub-app being fetched
    int currentVersion = 1;     // its version folder
    // The probe or list request, and the archive transfer, in flight; each lives in
    // the task waiting on it (null when none).
    engine::WebRequest* request = nullptr;
    BaseCustomWebRequest* customReq = nullptr;
    int64_t totalSize = 0;  // expected archive size from its description; 0 unknown
    std::string zipMeta;    // the last archive description

    // Progress of the current sub-app (0..1), a delivery (its name), and the
    // failure that stopped the queue (the sub-app's name). Never cleared here.
    std::function<void(float)> OnBGDProgress;
    std::function<void(std::string)> OnBGDComplete;
    std::function<void(std::string)> OnBGDFail;

    engine::TaskHandle BGDdownloadTask;                      // the running queue task
    std::optional<std::vector<SubAppConfig>> BGDsubAppList;  // the queue; empty optional: none
    int BGDNowDownloadIndex = -1;                            // position being fetched
    int BGDdownloadFileType = 0;                             // DownloadFileEnum bits
    std::string BGDfileExPathAB;                             // unpack prefix of the bundles archive
    std::string BGDfileExPathRaw;                            // unpack prefix of the raw files archive

    // The sub-app a foreground package delivery is fetching ("" for none); the
    // queue never starts on it. Set by the foreground service.
    std::function<std::string()> foregroundFetch;
    // Milliseconds since 1970-01-01 UTC for "download_time"; the system clock when unset.
    static inline std::function<int64_t()> nowMillis;

    // Both server lists become `argconfig`; currUrls its first entry.
    void SetConfigUrl(const std::vector<ConfigUrls>& argconfig);
    // Cancels what runs, then queues `subAppList` and starts on its first entry that
    // BGDCheckSubAppInstalled finds missing ("nothing to download" when none). A
    // list holding an unsafe name, or an unsafe prefix, is refused whole (logged).
    void BGDDownloadSonApp(std::vector<SubAppConfig> subAppList, int downloadFileType, std::string fileExPathAB,
                           std::string fileExPathRaw);
    // Stops the queue task and every task it waits on, releases the transfers
    // (errors logged), forgets the queue. Calls nothing.
    void BGDCancelDownload();
    // The sub-app being fetched; "" without a queue, for an empty one or position -1.
    std::string getNowDownloadingApp() const;
    // The queue; an empty optional when there is none.
    const std::optional<std::vector<SubAppConfig>>& getDownloadSubappList() const { return BGDsubAppList; }
    // True when the writable directory holds {app}.txt and, for ABFile and RawFile,
    // the directories {prefix}{app} of those archives.
    bool BGDCheckSubAppInstalled(const std::string& app, int downloadFileType, const std::string& fileExPathAB,
                                 const std::string& fileExPathRaw) const;

    // As the foreground service's, on this service's own state.
    std::string GetResRootPath(int version) const;  // no store prefix
    std::string EncodeURL(std::string url) const;
    void ToastServer();
    // `archive`: the archive's name in the version folder, for the signature check.
    engine::Task CheckZipFileMeta(std::string zipUrl, std::string archive = "");
    // Fetches `fileUrl` of the current sub-app's version folder into `localUrl`,
    // checking an archive against its description; null callbacks are skipped.
    engine::Task _DownLoad(std::string fileUrl, std::string localUrl, std::function<void(float)> loadProgress,
                           std::function<void()> loadComplete, std::function<void()> loadFail, bool isZip,
                           bool autoMoveFile);
    // Unpacks `localfile` into `dataPath` on a worker; polls its flag at each frame end.
    engine::Task UnZip(std::string localfile, std::string dataPath);
    // Picks a server answering for `app`'s list (version: wrapVersion for the hub,
    // else `argversion`). When none does: BGDCancelDownload, then OnBGDFail(app).
    engine::Task BGDCheckURL(std::string app, int argversion);
    // One archive as step `step` of `total`; a failed transfer cancels the queue and
    // reports OnBGDFail(currentSonApp), so nothing after it runs.
    engine::Task BGDDownloadZip(std::string fileUrl, std::string localUrl, int step, int total);

protected:
    void OnServiceDestroyed() override;

private:
    engine::Task BGDDownloadNextAppZip();
    // The first position from `from` that needs fetching, -1 when none.
    int NextToFetch(const std::vector<SubAppConfig>& list, size_t from, int type, const std::string& ab,
                    const std::string& raw) const;
    // After a delivery: the next entry, or idle.
    void ContinueQueue();
    void StartQueueTask();
    std::string WritableDir() const;
    static int64_t NowMillis();

    bool m_probeOk = false;
    uint64_t m_queueGeneration = 0;  // changes at every cancel: a task from before stops
};

}  // namespace lumo
