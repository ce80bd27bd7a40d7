#include "update/Item.h"

#include <string>
#include <string_view>

#include "engine/core/Callbacks.h"
#include "engine/core/Log.h"
#include "engine/files/FileUtil.h"

namespace lumo {
namespace {
const engine::LogTag kLog{"DownloadSingleFiles>> "};
}  // namespace

void Item::StartDownload(std::shared_ptr<Asset> asset) {
    m_asset = std::move(asset);
    m_isComplete = false;
    kLog.Info("start load:" + m_asset->localFile);
    m_task = StartTask(Load(m_asset));
}

void Item::StopDownload() {
    StopTask(m_task);
    m_task = {};
    if (m_downloader) m_downloader->Dispose();
    m_downloader.reset();
    m_asset.reset();
}

// `asset` is the task's own reference: a callback may stop this item, which forgets
// m_asset and m_downloader, and the step still finishes.
engine::Task Item::Load(std::shared_ptr<Asset> asset) {
    m_downloader = std::make_unique<SimpleDownload>(asset->webUrl, nullptr, &GetWorld());
    co_await engine::Wait(*m_downloader);
    std::unique_ptr<SimpleDownload> done = std::move(m_downloader);

    bool failed = done->isError();
    if (!failed && done->Data()) {
        const auto& bytes = *done->Data();
        std::string why;
        if (!engine::WriteFileAtomic(asset->localFile,
                                     std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                     &why)) {
            kLog.Warning(why);
            failed = true;
        }
    }
    done.reset();  // the bytes are on disk (or unwanted): free them before the callbacks
    if (failed) {
        kLog.Error("error:" + asset->localFile);
        engine::InvokeGuarded("DownloadSingleFiles>> onError: ", asset->onError);
        co_return;
    }
    engine::InvokeGuarded("DownloadSingleFiles>> onComplete: ", asset->onComplete, *asset);
    if (asset->rejected) {
        kLog.Error("error:" + asset->localFile);
        co_return;
    }
    kLog.Info("success:" + asset->localFile);
    m_isComplete = true;
}

}  // namespace lumo
