/*
 * Loads asset bundles in tasks spread over frames and answers the requests through callbacks. A
 * request is answered from the loaded map, joins one already listed for the same path, or starts a
 * task that waits for a free slot, registers the folder's manifest, brings in the dependencies and
 * then reads the bundle. The tasks share the waiting list, the loaded map and the task count
 * without locks, so what was checked before a co_await has to be checked again after it. Disposing
 * everything stops the tasks and bumps a counter, by which a step still on the stack learns that
 * the count was reset.
 */
#include "assets/AssetBundleManager.h"

#include <algorithm>
#include <filesystem>

#include "engine/core/Callbacks.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/World.h"
#include "engine/files/FileUtil.h"

namespace lumo {

using engine::AssetBundle;
using engine::BundleManifest;

namespace {

constexpr const char* kCallbackFailed = "AssetBundleManager>>> callback failed: ";

// Bundle paths are ASCII in practice; other bytes pass unchanged.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string FileNameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A bundle at the top of a root has no folder: its dependencies are bare names,
// the same keys a direct request for them uses.
std::string JoinPath(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + "/" + name;
}

// Paths come from scripts: only relative ones without ".." stay under the data roots.
bool StaysUnderRoots(std::string_view path) {
    // Only a whole segment of two dots is refused, so "a/..b" passes. For "a/.." the loop looks at
    // "a", moves start to 2, finds no further slash and takes the rest, "..", which is refused.
    if (path.empty() || path.front() == '/') return false;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = std::min(path.find('/', start), path.size());
        if (path.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

void AssetBundleManager::OnServiceCreated() {
    // The listener captures this, so OnServiceDestroyed has to remove it before the service is
    // gone.
    m_sceneListener = GetWorld().AddSceneLoadedListener([this](engine::Scene&, engine::LoadSceneMode mode) {
        if (mode == engine::LoadSceneMode::Single && disposeAssetsOnSceneLoad) DisposeAll();
    });
    // A limit of zero would hold every task at the gate in LoadAssetAsyn for ever, since a count
    // of 0 already reaches it.
    maxLoadingCount = std::clamp(maxLoadingCount, 1, 20);
}

void AssetBundleManager::OnServiceDestroyed() { GetWorld().RemoveSceneLoadedListener(m_sceneListener); }

void AssetBundleManager::LoadAsset(std::string_view bundlePath, OnLoaded onLoaded, OnFailed onLoadFailed) {
    const std::string path = Lower(bundlePath);
    if (auto it = m_LoadedKV.find(path); it != m_LoadedKV.end()) {
        if (AssetBundle* bundle = it->second.Get()) {
            engine::InvokeGuarded(kCallbackFailed, onLoaded, bundle);
            return;
        }
        // Unloaded by someone else: answering with it would be success without a bundle.
        m_LoadedKV.erase(it);
    }
    // Only requests past the gate are on the list, so a request for a path whose task still waits
    // for a slot starts a second task. That one looks in the loaded map again before it reads the
    // file.
    const bool underWay = std::any_of(m_LoadingAssets.begin(), m_LoadingAssets.end(),
                                      [&](const Bundles& b) { return b.name == path; });
    if (underWay) {
        m_LoadingAssets.push_back(Bundles{path, std::move(onLoaded), std::move(onLoadFailed)});
        return;
    }
    StartTask(LoadAssetAsyn(path, GetManifestUrlByBundleUrl(path), std::move(onLoaded), std::move(onLoadFailed)));
}

// The parameters are values because the coroutine goes on after its caller has returned. An empty
// manifestPath marks the load of a manifest's own bundle: no dependencies are sought and the
// bundle stays out of the loaded map.
engine::Task AssetBundleManager::LoadAssetAsyn(std::string bundlePath, std::string manifestPath, OnLoaded onLoaded,
                                               OnFailed onLoadFailed) {
    while (m_CurrentCount >= maxLoadingCount) co_await engine::NextFrame();

    // Manifest registration passes its path as the caller wrote it, while the waiting list and the
    // loaded map are keyed in lower case.
    const std::string path = Lower(bundlePath);
    m_LoadingAssets.push_back(Bundles{path, std::move(onLoaded), std::move(onLoadFailed)});
    // No co_await may come between the gate and this line. With a limit of 5 and a count of 4, one
    // waiting task passes and the next one already sees 5.
    ++m_CurrentCount;
    Info("AssetBundleManager>>>>> Load CurrentCount :" + std::to_string(m_CurrentCount));
    const unsigned disposals = m_disposals;

    if (!manifestPath.empty()) {
        // This form reads the manifest before it returns, so the check on the next step tells
        // whether it worked.
        if (!HasManifest(manifestPath)) LoadAssetBundleManifest(manifestPath);
        // Without its manifest the bundle is loaded without dependencies.
        if (HasManifest(manifestPath)) co_await LoadDependencies(path, manifestPath);
    }

    // Frames may have passed since the request, and another task may have loaded this bundle
    // meanwhile, for example as a dependency of its own.
    if (AssetBundle* loaded = GetAssetBundle(path)) {
        InvokeCallBack(path, true, loaded);
    } else {
        bool found = false;
        AssetBundle* bundle = ReadBundle(path, found);
        if (bundle) {
            // The callback form of manifest registration takes the bundle itself.
            if (!manifestPath.empty()) {
                // Stored before the callbacks run, so a callback that asks for the same path is
                // answered from the map.
                m_LoadedKV[path] = bundle;
                Info("AssetBundleManager>>> 加载成功:" + path);
            }
            InvokeCallBack(path, true, bundle);
        } else {
            // A missing file was already warned about in GetFileRealUrl; this line is for a file
            // that is there but gave no bundle.
            if (found) Warning("AssetBundleManager>>> 加载失败:" + path);
            InvokeCallBack(path, false, nullptr);
        }
    }

    // A callback that disposed everything stopped this task and reset the count.
    if (m_disposals != disposals) co_return;
    --m_CurrentCount;
    Info("AssetBundleManager>>>>> Load CurrentCount :" + std::to_string(m_CurrentCount));
}

// Puts dependencies straight into the loaded map, one after another, without a slot or a waiting
// list entry of their own. One that is missing or bad is passed over, and the bundle that needs it
// is still loaded.
engine::Task AssetBundleManager::LoadDependencies(std::string bundlePath, std::string manifestPath) {
    auto it = m_ManifestKV.find(manifestPath);
    if (it == m_ManifestKV.end() || !it->second) co_return;
    // The manifest is asked by bare file name and its answers are put back under the folder:
    // "mainapp/comm.zorb3d" is looked up as "comm.zorb3d", and each name it returns gets
    // "mainapp/" in front.
    const std::string folder = DirectoryOf(bundlePath);
    // A copy: the names must outlive the frames this task waits.
    const std::vector<std::string> names = it->second->GetAllDependencies(FileNameOf(bundlePath));
    for (const std::string& name : names) {
        // The hub's common bundle stands in for a sub-app's own copy.
        if (name == "comm.zorb3d" && GetAssetBundle("mainapp/comm.zorb3d")) continue;
        const std::string dependency = Lower(JoinPath(folder, name));
        Info("AssetBundleManager>>> 加载依赖:" + dependency);
        if (GetAssetBundle(dependency)) continue;
        bool found = false;
        AssetBundle* bundle = ReadBundle(dependency, found);
        // A missing file did no reading, so the loop goes on without giving up the frame.
        if (!found) continue;
        if (bundle) {
            m_LoadedKV[dependency] = bundle;
            Info("AssetBundleManager>>> 加载依赖成功:" + dependency);
        } else {
            Warning("AssetBundleManager>>> 加载失败:" + dependency);
        }
        // At most one dependency is read per frame here, so ten that are not loaded yet hold the
        // bundle back by ten frames.
        co_await engine::NextFrame();
    }
}

void AssetBundleManager::InvokeCallBack(const std::string& bundlePath, bool success, AssetBundle* bundle) {
    // Taken out of the list before any call, newest first: a callback that asks for
    // the same path again starts a fresh request instead of joining this answered one.
    std::vector<Bundles> answered;
    // Walking down from the end keeps the indices still to be visited valid while entries are
    // erased. With the paths A, B, A waiting, answering A takes index 2, then index 0, and leaves
    // B.
    for (size_t i = m_LoadingAssets.size(); i-- > 0;) {
        if (m_LoadingAssets[i].name != bundlePath) continue;
        answered.push_back(std::move(m_LoadingAssets[i]));
        m_LoadingAssets.erase(m_LoadingAssets.begin() + static_cast<std::ptrdiff_t>(i));
    }
    const engine::Handle<AssetBundle> handle(bundle);
    const unsigned disposals = m_disposals;
    for (const Bundles& request : answered) {
        if (m_disposals != disposals) return;  // disposed by a callback: the rest are dropped unheard
        // An earlier callback may have unloaded the bundle: that is no success any more.
        if (AssetBundle* live = handle.Get(); success && live)
            engine::InvokeGuarded(kCallbackFailed, request.onSuccess, live);
        else
            engine::InvokeGuarded(kCallbackFailed, request.onFailed);
    }
}

AssetBundle* AssetBundleManager::ReadBundle(const std::string& path, bool& found) const {
    const std::string file = GetFileRealUrl(path);
    found = !file.empty();
    if (!found) return nullptr;
    std::string bytes;
    // `found` stays true here, which lets callers tell a file that cannot be read from one that is
    // missing.
    if (!engine::ReadFile(file, bytes)) return nullptr;
    return AssetBundle::LoadFromMemory(std::move(bytes));
}

// An entry whose bundle was unloaded elsewhere also gives null. The entry itself stays in the map
// until a later load or a disposal deals with it.
engine::AssetBundle* AssetBundleManager::GetAssetBundle(std::string_view bundlePath) const {
    auto it = m_LoadedKV.find(Lower(bundlePath));
    return it == m_LoadedKV.end() ? nullptr : it->second.Get();
}

// Builds the same paths LoadDependencies looks for, but without its exception for the common
// bundle, so a listed path need not be loaded even after the bundle is.
std::vector<std::string> AssetBundleManager::GetDependBundles(std::string_view bundlePath) const {
    const std::string path = Lower(bundlePath);
    auto it = m_ManifestKV.find(GetManifestUrlByBundleUrl(path));
    if (it == m_ManifestKV.end() || !it->second) return {};
    std::vector<std::string> out;
    for (const std::string& name : it->second->GetAllDependencies(FileNameOf(path)))
        out.push_back(Lower(JoinPath(DirectoryOf(path), name)));
    return out;
}

void AssetBundleManager::LoadAssetBundleManifest(const std::string& manifestPath) {
    if (HasManifest(manifestPath)) return;
    bool found = false;
    // The bundle is not entered in the loaded map, since RegisterManifest unloads it whether or
    // not it holds a manifest.
    if (AssetBundle* bundle = ReadBundle(manifestPath, found)) RegisterManifest(manifestPath, bundle);
}

void AssetBundleManager::LoadAssetBundleManifest(const std::string& manifestPath, std::function<void()> onLoaded) {
    if (HasManifest(manifestPath)) {
        engine::InvokeGuarded(kCallbackFailed, onLoaded);
        return;
    }
    // The path and the callback are captured as copies because the task may run this in a later
    // frame, after the caller's arguments are gone.
    auto registered = [this, manifestPath, onLoaded](AssetBundle* bundle) {
        if (HasManifest(manifestPath))
            bundle->Unload(true);  // a second registration of the same manifest finished first
        else if (!RegisterManifest(manifestPath, bundle))
            return;
        engine::InvokeGuarded(kCallbackFailed, onLoaded);
    };
    // The empty manifest path keeps this bundle out of the loaded map, which matters because the
    // callback above unloads it.
    StartTask(LoadAssetAsyn(manifestPath, std::string(), registered, nullptr));
}

// Ends the bundle's life either way: on success only the manifest object is left, on failure
// nothing is. Callers must not use the bundle afterwards.
bool AssetBundleManager::RegisterManifest(const std::string& manifestPath, AssetBundle* bundle) {
    BundleManifest* manifest = bundle->LoadAsset<BundleManifest>("AssetBundleManifest");
    if (!manifest) {
        bundle->Unload(true);
        Warning("AssetBundleManager>>> 加载失败:" + manifestPath);
        return false;
    }
    m_ManifestKV[manifestPath] = manifest;
    bundle->Unload(false);  // the manifest object outlives its bundle
    Info("AssetBundleManager>>>>> 加载Manifest成功 :" + manifestPath);
    return true;
}

// Loads under way are left alone, so a task already running for this path can still bring the
// bundle in afterwards.
void AssetBundleManager::DisposeAsset(std::string_view bundlePath) {
    const std::string path = Lower(bundlePath);
    auto it = m_LoadedKV.find(path);
    if (it == m_LoadedKV.end()) return;
    if (AssetBundle* bundle = it->second.Get()) bundle->Unload(true);
    m_LoadedKV.erase(it);
    Info("AssetBundleManager>>> Dispose:" + path);
}

void AssetBundleManager::DisposeAll() {
    DisposeWhere([](const std::string&) { return true; });
}

void AssetBundleManager::DisposeAll(const std::vector<std::string>& excludes) {
    // A plain substring test against lower-case keys: "comm" keeps "mainapp/comm.zorb3d", while
    // "Comm" would keep nothing.
    DisposeWhere([&excludes](const std::string& path) {
        return std::none_of(excludes.begin(), excludes.end(),
                            [&](const std::string& e) { return path.find(e) != std::string::npos; });
    });
}

// The tasks are stopped before anything is unloaded, so none resumes on state that was cleared. A
// stopped task never reaches its own decrement, which is why the count is set to 0 here. The
// predicate spares loaded bundles only: waiting requests are dropped whatever their path.
void AssetBundleManager::DisposeWhere(const std::function<bool(const std::string&)>& dispose) {
    StopAllTasks();
    m_CurrentCount = 0;
    ++m_disposals;
    for (auto it = m_LoadedKV.begin(); it != m_LoadedKV.end();) {
        if (!dispose(it->first)) {
            ++it;
            continue;
        }
        if (AssetBundle* bundle = it->second.Get()) bundle->Unload(true);
        it = m_LoadedKV.erase(it);
    }
    m_LoadingAssets.clear();
}

std::string AssetBundleManager::GetManifestUrlByBundleUrl(std::string_view bundlePath) {
    std::string path;
    for (size_t i = 0; i < bundlePath.size();) {
        // A doubled slash counts as one, so "a//b.zorb3d" is handled as "a/b.zorb3d" and gives
        // "a/a".
        if (bundlePath.substr(i, 2) == "//") {
            path += '/';
            i += 2;
        } else {
            path += bundlePath[i++];
        }
    }
    const size_t first = path.find('/');
    if (first == std::string::npos || first == 0) return "StreamingAssets";
    std::vector<std::string> segments;
    for (size_t start = 0;;) {
        const size_t slash = path.find('/', start);
        segments.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    std::string manifest;
    for (size_t i = 0; i + 1 < segments.size(); ++i) manifest += segments[i] + "/";
    // A slash was found above, so there are at least two segments and the index cannot wrap. For
    // "a/b/c.zorb3d" the loop has built "a/b/" and this adds "b".
    return manifest + segments[segments.size() - 2];
}

std::string AssetBundleManager::GetFileRealUrl(std::string_view path) const {
    const engine::World* world = engine::World::Current();
    // With no current world, a path ends in the same warning and empty result as a missing file.
    if (world && StaysUnderRoots(path)) {
        const engine::Directories& dirs = world->Dirs();
        for (const std::string* root : {&dirs.writableDir, &dirs.packageDir}) {
            if (root->empty()) continue;  // an unset root must not turn into "/"
            std::string file = *root + "/" + std::string(path);
            // With the error code, a path that cannot be examined counts as absent instead of
            // throwing.
            std::error_code ec;
            if (std::filesystem::is_regular_file(file, ec)) return file;
        }
    }
    Warning("AssetBundleManager>>> 文件不存在:" + std::string(path));
    return {};
}

// A request whose task still waits for a slot is not on the list yet and is not counted.
size_t AssetBundleManager::PendingCount(std::string_view bundlePath) const {
    const std::string path = Lower(bundlePath);
    return static_cast<size_t>(
        std::count_if(m_LoadingAssets.begin(), m_LoadingAssets.end(), [&](const Bundles& b) { return b.name == path; }));
}

// An entry whose manifest object is gone counts as not registered, so the next load reads the file
// again.
bool AssetBundleManager::HasManifest(const std::string& manifestPath) const {
    auto it = m_ManifestKV.find(manifestPath);
    return it != m_ManifestKV.end() && it->second;
}

std::vector<std::string> AssetBundleManager::LoadedPaths() const {
    std::vector<std::string> out;
    for (const auto& [path, bundle] : m_LoadedKV)
        if (bundle) out.push_back(path);
    return out;
}

void AssetBundleManager::Info(const std::string& line) const {
    if (debug) engine::Log::Info(line);
}

// Failures are reported through here too, so with debug off a failed load shows only in its
// callback.
void AssetBundleManager::Warning(const std::string& line) const {
    if (debug) engine::Log::Warning(line);
}

}  // namespace lumo
