/*
 * Turns groups of assets into a first-in, first-out queue and runs it from the frame step.
 * LoadGroup only wires callbacks and queues; OnFrame later hands each asset to an Item, whose
 * callbacks count the group down. The service owns the groups and the callbacks hold them weakly,
 * so clearing m_groups silences whatever is still to report.
 */
#include "update/DownloadSingleFiles.h"

#include <algorithm>

#include "engine/core/Callbacks.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "update/Item.h"

namespace lumo {

// `count` is the number of members that have not ended yet; `assets` keeps its full size, as
// progress divides by it.
struct DownloadSingleFiles::Group {
    AssetGroup assets;
    int count = 0;
    GroupCallback onLoaded;
    GroupCallback onLoadFailed;
    GroupProgress onProgress;
};

// With a limit of 0 the capacity test in OnFrame would hold even with no items, and nothing would
// ever start.
void DownloadSingleFiles::OnServiceCreated() { maxLoadingCount = std::clamp(maxLoadingCount, 1, 10); }

void DownloadSingleFiles::LoadGroup(AssetGroup assetGroup, GroupCallback onLoaded, GroupCallback onLoadFailed,
                                    GroupProgress onProgress) {
    if (assetGroup.empty()) return;
    auto group = std::make_shared<Group>();
    // Taken before assetGroup is moved from below.
    group->count = static_cast<int>(assetGroup.size());
    group->onLoaded = std::move(onLoaded);
    group->onLoadFailed = std::move(onLoadFailed);
    group->onProgress = std::move(onProgress);
    group->assets = std::move(assetGroup);
    m_groups.push_back(group);

    std::weak_ptr<Group> weak = group;
    engine::Handle<DownloadSingleFiles> self(this);
    auto success = [weak, self](Asset&) {
        // The locked pointer keeps the group alive through the callbacks, even if one of them
        // calls DisposeAll and clears m_groups.
        auto g = weak.lock();
        if (!g || g->count <= 0) return;
        --g->count;
        // Of 4 assets the first success reports 1 - 3/4 = 0.25. A failure lowers the count without
        // reporting, so a success right after one failure reports 0.5.
        float progress = 1.0f - static_cast<float>(g->count) / static_cast<float>(g->assets.size());
        engine::InvokeGuarded("DownloadSingleFiles>> onProgress: ", g->onProgress, g->assets, progress);
        if (g->count > 0) return;
        engine::InvokeGuarded("DownloadSingleFiles>> onLoaded: ", g->onLoaded, g->assets);
        if (self) self->Forget(g.get());
    };
    auto failure = [weak, self] {
        auto g = weak.lock();
        if (!g || g->count <= 0) return;
        --g->count;
        // Moved out before the call, so later failures find it empty. The explicit null is needed
        // because a moved-from std::function has an unspecified state.
        if (auto onLoadFailed = std::move(g->onLoadFailed)) {
            g->onLoadFailed = nullptr;
            engine::InvokeGuarded("DownloadSingleFiles>> onLoadFailed: ", onLoadFailed, g->assets);
        }
        // Every member has ended and the others finished: onLoaded follows, as it
        // does when the last to end is a success.
        if (g->count > 0) return;
        engine::InvokeGuarded("DownloadSingleFiles>> onLoaded: ", g->onLoaded, g->assets);
        if (self) self->Forget(g.get());
    };
    for (const AssetPtr& asset : group->assets) {
        asset->onComplete = success;
        asset->onError = failure;
        allAssets.push_back(asset);
    }
}

// Dropping the group also releases the callbacks it holds and whatever they captured.
void DownloadSingleFiles::Forget(const Group* group) {
    std::erase_if(m_groups, [group](const std::shared_ptr<Group>& g) { return g.get() == group; });
}

void DownloadSingleFiles::LoadAsset(AssetPtr asset) {
    if (asset) allAssets.push_back(std::move(asset));
}

void DownloadSingleFiles::StopLoadAsset(const AssetPtr& asset) {
    if (!asset) return;
    // An asset may have been queued more than once, so the search goes on after a match. Handles
    // that are already null are left for OnFrame to sweep.
    for (auto it = currItems.begin(); it != currItems.end();) {
        Item* item = it->Get();
        if (item && item->asset() == asset) {
            // Stopped before it is destroyed, so its task cannot report an asset the caller has
            // given up.
            item->StopDownload();
            GetWorld().Destroy(item->Object());
            it = currItems.erase(it);
        } else {
            ++it;
        }
    }
    std::erase(allAssets, asset);
}

void DownloadSingleFiles::DisposeAll() {
    StopAllTasks();
    allAssets.clear();
    currItems.clear();
    m_groups.clear();
    // Walk handles to a copy of the children: stopping an item releases callbacks, whose
    // destructors may reach back into this service.
    std::vector<engine::Handle<engine::SceneObject>> children;
    for (engine::Transform* child : GetTransform()->Children()) children.emplace_back(child->Object());
    for (auto& child : children) {
        // An earlier stop may have led to this child's destruction, so each handle is tested
        // again.
        if (!child) continue;
        if (auto* item = child->GetComponent<Item>()) item->StopDownload();
        GetWorld().Destroy(child.Get());
    }
}

void DownloadSingleFiles::OnFrame() {
    // The sweep comes before the capacity test, so a slot freed here can be filled in the same
    // frame: with 10 items and one complete, 9 remain and one starts.
    for (auto it = currItems.begin(); it != currItems.end();) {
        Item* item = it->Get();
        if (!item || item->Object()->DestroyPending()) {
            it = currItems.erase(it);
        } else if (item->isComplete()) {
            // Item::Load sets the flag as its last step, after its callbacks, so the object is not
            // destroyed from under its own task.
            GetWorld().Destroy(item->Object());
            it = currItems.erase(it);
        } else {
            ++it;
        }
    }
    if (static_cast<int>(currItems.size()) >= maxLoadingCount || allAssets.empty()) return;
    AssetPtr asset = std::move(allAssets.front());
    allAssets.pop_front();
    engine::SceneObject* child = GetWorld().CreateObject("Item", GetTransform());
    Item* item = child->AddComponent<Item>();
    currItems.emplace_back(item);
    item->StartDownload(std::move(asset));
}

}  // namespace lumo
