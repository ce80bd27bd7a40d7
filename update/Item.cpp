#include "update/Item.h"

#include <string>
#include <string_view>

#include "engine/core/Callbacks.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/files/FileUtil.h"
#include "script/Util.h"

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
// m_asset and m_downloader, and the step still finishes. The hashing and the write
// run on a worker: the job owns the bytes, so a stop while it runs only drops the
// wait (the file is then written or not, never half).
engine::Task Item::Load(std::shared_ptr<Asset> asset) {
    m_downloader = std::make_unique<SimpleDownload>(asset->webUrl, nullptr, &GetWorld());
    co_await engine::Wait(*m_downloader);
    std::unique_ptr<SimpleDownload> done = std::move(m_downloader);

    bool failed = done->isError();
    if (!failed && done->Data()) {
        struct Outcome {
            std::vector<uint8_t> bytes;
            std::string why;
            bool written = false, matched = false;
        };
        auto out = std::make_shared<Outcome>();
        out->bytes = done->TakeData();
        done.reset();
        auto job = GetWorld().Workers().Run([out, path = asset->localFile, md5 = asset->md5] {
            std::string_view bytes(reinterpret_cast<const char*>(out->bytes.data()), out->bytes.size());
            out->matched = !md5.empty() && Util::md5(std::string(bytes)) == md5;  // the copy is the worker's
            if (md5.empty() || out->matched) out->written = engine::WriteFileAtomic(path, bytes, &out->why);
            else out->written = true;  // nothing to write: the caller hears of the mismatch
            out->bytes = {};
        });
        co_await engine::Wait(*job);
        asset->md5Matched = out->matched;
        if (!out->written) {
            kLog.Warning(out->why);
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
