// Item: the worker of the group downloader, one per asset, on a child object named
// "Item". Its task fetches the asset into memory and writes it to its local path
// atomically (a temporary file beside it, then a rename), so a failed or
// interrupted fetch never leaves a partial file.
#pragma once

#include <memory>

#include "engine/core/Component.h"
#include "engine/time/Task.h"
#include "update/DownloadSingleFiles.h"
#include "update/SimpleDownload.h"

namespace lumo {

class Item : public engine::Component {
public:
    using Asset = DownloadSingleFiles::Asset;

    // Starts fetching `asset`: on success the file is written, then asset.onComplete
    // is called and isComplete set; on failure asset.onError is called.
    void StartDownload(std::shared_ptr<Asset> asset);
    // Stops the task (nothing more is called), disposes the download, forgets the asset.
    void StopDownload();

    bool isComplete() const { return m_isComplete; }
    const std::shared_ptr<Asset>& asset() const { return m_asset; }
    // The transfer in flight; null before, after it ended, and once stopped.
    SimpleDownload* downloader() const { return m_downloader.get(); }

protected:
    void OnDestroyed() override { StopDownload(); }

private:
    engine::Task Load(std::shared_ptr<Asset> asset);

    std::shared_ptr<Asset> m_asset;
    std::unique_ptr<SimpleDownload> m_downloader;
    engine::TaskHandle m_task;
    bool m_isComplete = false;
};

}  // namespace lumo
