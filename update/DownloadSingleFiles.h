// DownloadSingleFiles: the group downloader. It fetches lists of small files, each
// by an Item on a child object, with at most maxLoadingCount transfers in flight and
// at most one started per frame, and reports progress per group. It knows nothing
// of servers or versions: an asset is a full URL and a local path.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/EngineObject.h"
#include "engine/core/SingletonService.h"

namespace lumo {

class Item;

class DownloadSingleFiles : public engine::SingletonService<DownloadSingleFiles> {
public:
    static constexpr const char* kServiceName = "DownloadManager";

    struct Asset {
        Asset() = default;
        Asset(std::string webUrl, std::string localFile) : webUrl(std::move(webUrl)), localFile(std::move(localFile)) {}

        std::string webUrl;     // full URL to fetch
        std::string localFile;  // full path to write
        // When set, the item hashes the fetched bytes off the main thread, writes
        // them only when they match, and tells in md5Matched (read it in onComplete).
        std::string md5;
        bool md5Matched = false;
        std::function<void(Asset&)> onComplete;  // set by LoadGroup
        std::function<void()> onError;           // set by LoadGroup
        bool rejected = false;  // set when onComplete refused the bytes (a checksum mismatch)

        const std::string& WebUrl() const { return webUrl; }
        const std::string& LocalFile() const { return localFile; }
    };
    using AssetPtr = std::shared_ptr<Asset>;
    using AssetGroup = std::vector<AssetPtr>;
    using GroupCallback = std::function<void(const AssetGroup&)>;
    using GroupProgress = std::function<void(const AssetGroup&, float)>;

    // Most items transferring at once; clamped to 1..10 when the service is created.
    int maxLoadingCount = 10;
    // Reserved log switch.
    bool debug = true;
    // Pending assets in order of arrival.
    std::deque<AssetPtr> allAssets;
    // Items transferring or waiting to be swept; failed items stay until DisposeAll.
    std::vector<engine::Handle<Item>> currItems;

    // Queues every asset of the group (none null), wiring its callbacks to the group's: each
    // success reports onProgress(group, 1 - left / size) and the last one onLoaded;
    // the first failure reports onLoadFailed once. An empty group never calls back.
    void LoadGroup(AssetGroup assetGroup, GroupCallback onLoaded, GroupCallback onLoadFailed, GroupProgress onProgress);
    // Appends one asset, with the callbacks it carries, to the pending list.
    void LoadAsset(AssetPtr asset);
    // Stops and removes the item fetching `asset`, and every pending entry of it.
    void StopLoadAsset(const AssetPtr& asset);
    // Stops everything: the pending list is cleared and every item is stopped at
    // once (it calls nothing more) and destroyed.
    void DisposeAll();

protected:
    void OnServiceCreated() override;
    // The scheduler: sweeps completed items, then starts at most one pending asset.
    void OnFrame() override;

private:
    struct Group;
    void Forget(const Group* group);

    // Groups still counting down; assets reach theirs weakly, so none keeps itself alive.
    std::vector<std::shared_ptr<Group>> m_groups;
};

}  // namespace lumo
