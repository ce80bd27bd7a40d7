// The asset bundle manager on real bundle files in a temporary data directory and
// package directory, with frames stepped on the virtual clock.
#include <filesystem>
#include <functional>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/AssetBundleManager.h"
#include "engine/bundles/AssetStore.h"
#include "engine/bundles/BundleWriter.h"
#include "engine/bundles/TextAsset.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "tests/support/TempDir.h"

namespace lumo {
namespace {

using engine::AssetBundle;
using engine::AssetStore;
using engine::AssetType;
using engine::BundleManifest;
using engine::Handle;
using engine::LogCapture;
using engine::LogLevel;
using Paths = std::vector<std::string>;

enum class Root { Writable, Package };

// Members are destroyed in reverse order of declaration, so the world goes before the temporary
// directory that holds its files.
class AssetBundleManagerTest : public ::testing::Test {
protected:
    AssetBundleManagerTest() {
        // The three folders are siblings under one temporary root, so a single parent step from
        // data lands in a real folder outside both bundle roots. The test of escaping paths
        // depends on that.
        engine::Directories dirs;
        dirs.writableDir = m_dir / "data";
        dirs.cacheDir = m_dir / "cache";
        dirs.SetPackage(m_dir / "package");
        // A constructor cannot use the ASSERT macros, because they return from the function. A
        // failure here is recorded and the construction goes on.
        EXPECT_TRUE(world.SetDirectories(dirs));
        manager = AssetBundleManager::Instance();
    }
    // The asset store is shared by the whole process. Emptying it keeps one test's bundles out of
    // the next test's BundleCount. The destructor body runs before the members are destroyed, so
    // the world still exists at this point.
    ~AssetBundleManagerTest() override { AssetStore::Shared().DestroyAll(); }

    // For "mainapp/a.zorb3d" this gives data/mainapp/a.zorb3d under the temporary root, or
    // package/mainapp/a.zorb3d with Root::Package.
    std::string FileOf(const std::string& rel, Root root = Root::Writable) const {
        return m_dir / ((root == Root::Writable ? "data/" : "package/") + rel);
    }
    // A bundle whose text asset "where" says which file it came from.
    void WriteBundle(const std::string& rel, Root root = Root::Writable) const {
        // The bundle is named by the last part of its path. Without a slash rfind gives npos, and
        // npos + 1 wraps to 0, so "solo.zorb3d" is taken whole.
        engine::BundleWriter w(rel.substr(rel.rfind('/') + 1));
        w.Add("where", AssetType::Text, std::string(root == Root::Writable ? "data:" : "package:") + rel);
        Write(FileOf(rel, root), w.Write());
    }
    // Keys and dependencies are bare file names such as "art.zorb3d". The manager puts the
    // manifest's folder before them, which is why tests expect "mainapp/art.zorb3d" back.
    void WriteManifest(const std::string& rel, const BundleManifest::DirectDependencies& deps,
                       Root root = Root::Writable) const {
        engine::BundleWriter w(rel.substr(rel.rfind('/') + 1));
        w.Add("AssetBundleManifest", AssetType::Manifest, BundleManifest::Encode(deps));
        Write(FileOf(rel, root), w.Write());
    }
    static void Write(const std::string& file, const std::string& bytes) {
        // An ofstream does not create folders, so they have to exist before the file is opened.
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        // The temporary stream closes at the end of the statement, so the bytes are written out
        // before the caller asks the manager for them.
        std::ofstream(file, std::ios::binary) << bytes;
    }
    // A null bundle or a missing asset gives "(none)", so a failed load shows up as a text
    // mismatch instead of a crash.
    static std::string Where(AssetBundle* bundle) {
        auto* text = bundle ? bundle->LoadAsset<engine::TextAsset>("where") : nullptr;
        return text ? std::string(text->Text()) : "(none)";
    }

    // Callbacks that note what they were called with.
    AssetBundleManager::OnLoaded Loaded(const std::string& tag) {
        // The tag is captured by value because the callback may run frames later, when the
        // caller's string is gone.
        return [this, tag](AssetBundle* bundle) {
            calls.push_back(tag + " ok");
            bundles.push_back(bundle);
        };
    }
    // Nothing is added to bundles here, so indexes into bundles count successes only, while calls
    // holds both outcomes.
    AssetBundleManager::OnFailed Failed(const std::string& tag) {
        return [this, tag] { calls.push_back(tag + " failed"); };
    }

    lumo::test::TempDir m_dir;
    engine::World world;
    AssetBundleManager* manager = nullptr;
    std::vector<std::string> calls;
    std::vector<AssetBundle*> bundles;
};

TEST_F(AssetBundleManagerTest, AlreadyLoadedAnswersBeforeReturning) {
    WriteBundle("mainapp/a.zorb3d");
    manager->LoadAsset("mainapp/a.zorb3d", Loaded("first"));
    ASSERT_EQ(calls, Paths{"first ok"});  // no dependencies to wait for: done within the call
    // With the file gone, the second request can succeed only from the bundle already in memory.
    std::filesystem::remove(FileOf("mainapp/a.zorb3d"));

    manager->LoadAsset("mainapp/a.zorb3d", Loaded("second"));
    EXPECT_EQ(calls, (Paths{"first ok", "second ok"}));
    EXPECT_EQ(bundles[0], bundles[1]);
    EXPECT_EQ(bundles[0], manager->GetAssetBundle("mainapp/a.zorb3d"));
}

TEST_F(AssetBundleManagerTest, MixedCaseNamesTheSameBundle) {
    WriteBundle("mainapp/a.zorb3d");
    manager->LoadAsset("MainApp/A.zorb3d", Loaded("mixed"));
    ASSERT_EQ(calls, Paths{"mixed ok"});
    // The lower-case form is the key, whatever spelling came first. It is also the name on disk,
    // so the mixed-case request finds the file on a case-sensitive file system too.
    EXPECT_EQ(manager->LoadedPaths(), Paths{"mainapp/a.zorb3d"});
    EXPECT_EQ(manager->GetAssetBundle("MAINAPP/a.ZORB3D"), bundles[0]);
    manager->LoadAsset("mainapp/a.zorb3d", Loaded("lower"));
    EXPECT_EQ(bundles[1], bundles[0]);

    // Two requests were made and one disposal empties the store: requests for a bundle are not
    // counted, so whoever disposes it takes it from everyone.
    manager->DisposeAsset("mainApp/a.Zorb3d");
    EXPECT_TRUE(manager->LoadedPaths().empty());
    EXPECT_EQ(AssetStore::Shared().BundleCount(), 0u);
}

TEST_F(AssetBundleManagerTest, TwoRequestsDuringOneLoadAreAnsweredNewestFirst) {
    // The dependency is there to keep the load open for a frame. Without it the first request
    // would be answered within its call and the second could not join it.
    WriteManifest("mainapp/mainapp", {{"level.zorb3d", {"art.zorb3d"}}});
    WriteBundle("mainapp/art.zorb3d");
    WriteBundle("mainapp/level.zorb3d");
    LogCapture log;
    manager->LoadAsset("mainapp/level.zorb3d", Loaded("older"), Failed("older"));
    manager->LoadAsset("mainapp/level.zorb3d", Loaded("newer"), Failed("newer"));
    EXPECT_TRUE(calls.empty());  // the dependency costs a frame
    EXPECT_EQ(manager->PendingCount("mainapp/level.zorb3d"), 2u);

    world.Step();
    EXPECT_EQ(calls, (Paths{"newer ok", "older ok"}));
    EXPECT_EQ(bundles[0], bundles[1]);
    EXPECT_EQ(manager->PendingCount("mainapp/level.zorb3d"), 0u);
    EXPECT_EQ(manager->CurrentCount(), 0);
    // Both requests share one load: the count rises to 1 once, and the manifest, the dependency
    // and the bundle are each logged a single time.
    EXPECT_EQ(log.Lines(LogLevel::Log),
              (Paths{"AssetBundleManager>>>>> Load CurrentCount :1", "AssetBundleManager>>>>> 加载Manifest成功 :mainapp/mainapp",
                     "AssetBundleManager>>> 加载依赖:mainapp/art.zorb3d", "AssetBundleManager>>> 加载依赖成功:mainapp/art.zorb3d",
                     "AssetBundleManager>>> 加载成功:mainapp/level.zorb3d", "AssetBundleManager>>>>> Load CurrentCount :0"}));
}

TEST(AssetBundleManagerPaths, ManifestPathOfABundlePath) {
    // The manifest lies in the bundle's folder and repeats that folder's last name: "a/b/c.zorb3d"
    // has the folder "a/b", so "a/b/b". A path with no folder, or one that starts with a slash,
    // gets "StreamingAssets", even "//a/comm.zorb3d", where a folder follows.
    const std::pair<const char*, const char*> cases[] = {
        {"mainapp/comm.zorb3d", "mainapp/mainapp"},
        {"mainapp/mainapp_loadingpage_assets.zorb3d", "mainapp/mainapp"},
        {"a/b/c.zorb3d", "a/b/b"},
        {"comm.zorb3d", "StreamingAssets"},
        {"/comm.zorb3d", "StreamingAssets"},
        {"//a/comm.zorb3d", "StreamingAssets"},
        {"", "StreamingAssets"},
        {"mainapp//comm.zorb3d", "mainapp/mainapp"},
        {"a///b/c.zorb3d", "a//b/b"},  // one pass: "///" becomes "//"
        {"a/", "a/a"},
        {"MainApp/Comm.zorb3d", "MainApp/MainApp"},  // used as given
    };
    for (const auto& [bundle, manifest] : cases)
        EXPECT_EQ(AssetBundleManager::GetManifestUrlByBundleUrl(bundle), manifest) << bundle;
}

TEST_F(AssetBundleManagerTest, DependenciesComeFromTheManifestOfTheBundlesRoot) {
    struct Case {
        std::string bundle, manifest;
        Root manifestRoot;
        Paths dependencies;  // indirect before direct
    };
    // The bundles themselves are written to the data folder, so the first and third cases also
    // show a manifest in the package serving bundles from the data folder.
    const Case cases[] = {
        {"solo.zorb3d", "StreamingAssets", Root::Package, {"d2.zorb3d", "d1.zorb3d"}},
        {"mainapp/hub.zorb3d", "mainapp/mainapp", Root::Writable, {"mainapp/d2.zorb3d", "mainapp/d1.zorb3d"}},
        {"game/sub/x.zorb3d", "game/sub/sub", Root::Package, {"game/sub/d2.zorb3d", "game/sub/d1.zorb3d"}},
    };
    for (const Case& c : cases) {
        const std::string file = c.bundle.substr(c.bundle.rfind('/') + 1);
        // The chain is bundle, then d1, then D2. The capital D checks that names from a manifest
        // are lowered as well, since the file and the expected path say d2.
        WriteManifest(c.manifest, {{file, {"d1.zorb3d"}}, {"d1.zorb3d", {"D2.zorb3d"}}}, c.manifestRoot);
        for (const std::string& rel : c.dependencies) WriteBundle(rel);
        WriteBundle(c.bundle);
        // The manifest file exists by now, but asking for dependencies does not read it. Only a
        // load registers it.
        EXPECT_TRUE(manager->GetDependBundles(c.bundle).empty()) << "manifest not registered yet";

        manager->LoadAsset(c.bundle, Loaded(c.bundle));
        // Two dependencies cost two frames, so three leave one to spare.
        world.RunFrames(3);
        // The list of calls grows over the cases, so only its last entry belongs to this one.
        EXPECT_EQ(calls.back(), c.bundle + " ok");
        EXPECT_TRUE(manager->HasManifest(c.manifest)) << c.manifest;
        EXPECT_EQ(manager->GetDependBundles(c.bundle), c.dependencies);
        for (const std::string& rel : c.dependencies) EXPECT_NE(manager->GetAssetBundle(rel), nullptr) << rel;
    }
}

TEST_F(AssetBundleManagerTest, HubCommonBundleStandsInForASubAppsCopy) {
    WriteManifest("game1/game1", {{"level.zorb3d", {"comm.zorb3d", "art.zorb3d"}}});
    // The sub-app's own comm bundle is on disk in both halves of the test, so the different result
    // comes from what is loaded and not from what exists.
    for (const char* rel : {"game1/level.zorb3d", "game1/comm.zorb3d", "game1/art.zorb3d", "mainapp/comm.zorb3d"})
        WriteBundle(rel);

    manager->LoadAsset("game1/level.zorb3d", Loaded("alone"));
    world.RunFrames(3);
    EXPECT_EQ(manager->LoadedPaths(), (Paths{"game1/art.zorb3d", "game1/comm.zorb3d", "game1/level.zorb3d"}));

    // This drops the sub-app's copy from memory, so the second half starts with no comm bundle
    // loaded.
    manager->DisposeAll();
    // The hub's bundle is loaded before the level on purpose: in the first half it was on disk but
    // not loaded, and the sub-app's own copy was used.
    manager->LoadAsset("mainapp/comm.zorb3d", Loaded("hub comm"));
    manager->LoadAsset("game1/level.zorb3d", Loaded("with hub"));
    world.RunFrames(3);
    EXPECT_EQ(calls, (Paths{"alone ok", "hub comm ok", "with hub ok"}));
    EXPECT_EQ(manager->LoadedPaths(), (Paths{"game1/art.zorb3d", "game1/level.zorb3d", "mainapp/comm.zorb3d"}));
}

TEST_F(AssetBundleManagerTest, TheGateHoldsASixthLoadUntilASlotFrees) {
    // The test is built on exactly five slots, so another default has to stop it here instead of
    // confusing the counts below.
    ASSERT_EQ(manager->maxLoadingCount, 5);
    // b0 needs two frames of dependency reads, the others four; "six" needs none.
    BundleManifest::DirectDependencies deps{{"b0.zorb3d", {"b0d0.zorb3d", "b0d1.zorb3d"}}};
    // Gives b1 to b4 four dependencies each, b1d0 to b1d3 for b1. Indexing the map creates the
    // entry on first use.
    for (int b = 1; b < 5; ++b)
        for (int d = 0; d < 4; ++d)
            deps["b" + std::to_string(b) + ".zorb3d"].push_back("b" + std::to_string(b) + "d" + std::to_string(d) + ".zorb3d");
    WriteManifest("mainapp/mainapp", deps);
    for (const auto& [bundle, names] : deps) {
        WriteBundle("mainapp/" + bundle);
        for (const std::string& d : names) WriteBundle("mainapp/" + d);
    }
    WriteBundle("mainapp/six.zorb3d");

    // These five fill the gate, so the order matters: "six" has to come after them to find no free
    // slot.
    for (int b = 0; b < 5; ++b) manager->LoadAsset("mainapp/b" + std::to_string(b) + ".zorb3d", Loaded("b" + std::to_string(b)));
    manager->LoadAsset("mainapp/six.zorb3d", Loaded("six"));
    EXPECT_EQ(manager->CurrentCount(), 5);
    EXPECT_EQ(manager->PendingCount("mainapp/six.zorb3d"), 0u);  // waits before entering its request

    // One frame reads one dependency for each of the five loads. b0 still has one to go, so no
    // slot is free yet.
    world.Step();
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(manager->CurrentCount(), 5);
    EXPECT_EQ(manager->PendingCount("mainapp/six.zorb3d"), 0u);

    world.Step();  // b0 finishes, and the waiting load gets through in the same frame
    EXPECT_EQ(calls, (Paths{"b0 ok", "six ok"}));
    // b0's slot went to "six", which has no dependencies and gave it back in the same frame. That
    // leaves b1 to b4, so 4 and not 5.
    EXPECT_EQ(manager->CurrentCount(), 4);

    // b1 to b4 have read two of their four dependencies. Two more frames finish them, and the
    // third is spare.
    world.RunFrames(3);
    EXPECT_EQ(calls.size(), 6u);
    EXPECT_EQ(manager->CurrentCount(), 0);
}

TEST_F(AssetBundleManagerTest, DisposeAllWithTheHubExcludesKeepsTheirBundles) {
    const Paths paths{"mainapp/mainapp_comm.zorb3d", "mainapp/mainapp_bgm1.zorb3d", "mainapp/mainapp_bgm2.zorb3d",
                      "mainapp/mainapp_loadingpage_assets.zorb3d", "game1/level.zorb3d"};
    for (const std::string& p : paths) {
        WriteBundle(p);
        manager->LoadAsset(p, Loaded(p));
    }
    // No frame has been stepped: with no dependencies, all five loads were answered within their
    // calls.
    ASSERT_EQ(calls.size(), paths.size());
    // The handles turn false when their object is destroyed. A plain pointer would dangle after
    // the disposal and could not be tested.
    Handle<AssetBundle> loadingPage(manager->GetAssetBundle("mainapp/mainapp_loadingpage_assets.zorb3d"));
    Handle<engine::TextAsset> loadingText(loadingPage->LoadAsset<engine::TextAsset>("where"));
    ASSERT_TRUE(loadingText);

    // The excludes are full bundle paths. The loading page shares the "mainapp/mainapp_" beginning
    // with them and is still disposed, as is the sub-app's level.
    manager->DisposeAll({"mainapp/mainapp_comm.zorb3d", "mainapp/mainapp_bgm1.zorb3d", "mainapp/mainapp_bgm2.zorb3d"});
    EXPECT_EQ(manager->LoadedPaths(),
              (Paths{"mainapp/mainapp_bgm1.zorb3d", "mainapp/mainapp_bgm2.zorb3d", "mainapp/mainapp_comm.zorb3d"}));
    EXPECT_FALSE(loadingPage);
    EXPECT_FALSE(loadingText);  // unloaded with what was loaded from it
    EXPECT_EQ(AssetStore::Shared().BundleCount(), 3u);
}

TEST_F(AssetBundleManagerTest, DisposeAllDropsLoadsUnderWayWithoutCallingThem) {
    WriteManifest("mainapp/mainapp", {{"level.zorb3d", {"art.zorb3d", "more.zorb3d"}}});
    for (const char* rel : {"mainapp/level.zorb3d", "mainapp/art.zorb3d", "mainapp/more.zorb3d", "mainapp/a.zorb3d"})
        WriteBundle(rel);
    // A named vector makes it plain that an empty list is passed, where the first variant passes
    // no argument at all.
    const std::vector<std::string> none;
    for (int variant = 0; variant < 3; ++variant) {
        calls.clear();
        manager->LoadAsset("mainapp/a.zorb3d", Loaded("a"));
        manager->LoadAsset("mainapp/level.zorb3d", Loaded("level"), Failed("level"));
        // The bundle without dependencies is already done, so the one load counted is the level,
        // still waiting for its own.
        ASSERT_EQ(manager->CurrentCount(), 1);
        if (variant == 0) manager->DisposeAll();
        if (variant == 1) manager->DisposeAll(none);  // no excludes: everything goes
        if (variant == 2) manager->DisposeAll({"mainapp/a.zorb3d"});
        // The level needs two frames for its two dependencies. Running four gives a load that was
        // not really dropped time to call back and be noticed.
        world.RunFrames(4);
        EXPECT_EQ(calls, Paths{"a ok"}) << variant;
        EXPECT_EQ(manager->CurrentCount(), 0) << variant;
        EXPECT_EQ(manager->PendingCount("mainapp/level.zorb3d"), 0u) << variant;
        // Neither the level nor its dependencies may appear, so a read that was under way must not
        // add its bundle after the disposal.
        EXPECT_EQ(manager->LoadedPaths(), variant == 2 ? Paths{"mainapp/a.zorb3d"} : Paths{}) << variant;
        // Clears what the third variant kept, so each round loads the bundle anew and starts from
        // the same state.
        manager->DisposeAll();
    }
}

TEST_F(AssetBundleManagerTest, ManifestsStayRegisteredAfterDisposeAll) {
    WriteManifest("mainapp/mainapp", {{"level.zorb3d", {"art.zorb3d"}}});
    WriteBundle("mainapp/level.zorb3d");
    WriteBundle("mainapp/art.zorb3d");
    LogCapture log;
    manager->LoadAsset("mainapp/level.zorb3d", Loaded("first"));
    world.Step();
    std::filesystem::remove(FileOf("mainapp/mainapp"));  // a second read would find nothing

    // Both ways of disposing are tried. The second passes an exclude that fits no path, so every
    // bundle goes there too.
    for (int variant = 0; variant < 2; ++variant) {
        if (variant == 0) manager->DisposeAll();
        if (variant == 1) manager->DisposeAll({"nothing matches"});
        EXPECT_TRUE(manager->LoadedPaths().empty());
        EXPECT_TRUE(manager->HasManifest("mainapp/mainapp"));
        EXPECT_EQ(manager->GetDependBundles("mainapp/level.zorb3d"), Paths{"mainapp/art.zorb3d"});

        manager->LoadAsset("mainapp/level.zorb3d", Loaded("again"));
        world.Step();
        EXPECT_EQ(manager->LoadedPaths(), (Paths{"mainapp/art.zorb3d", "mainapp/level.zorb3d"})) << variant;
    }
    EXPECT_EQ(calls, (Paths{"first ok", "again ok", "again ok"}));
    size_t manifestLoads = 0;
    // The comparison adds 1 for a matching line and 0 for any other, so the sum is how often the
    // manifest was loaded.
    for (const std::string& line : log.Lines(LogLevel::Log)) manifestLoads += line.find("加载Manifest成功") != std::string::npos;
    EXPECT_EQ(manifestLoads, 1u);
    EXPECT_FALSE(log.Contains("文件不存在"));
}

TEST_F(AssetBundleManagerTest, MissingFileFailsAndLeavesNoPendingEntry) {
    LogCapture log;
    manager->LoadAsset("mainapp/late.zorb3d", Loaded("early"), Failed("early"));
    EXPECT_EQ(calls, Paths{"early failed"});
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "AssetBundleManager>>> 文件不存在:mainapp/late.zorb3d"));
    // A leftover entry would look like a load still under way, and a later request for the path
    // would join it.
    EXPECT_EQ(manager->PendingCount("mainapp/late.zorb3d"), 0u);
    EXPECT_EQ(manager->CurrentCount(), 0);

    // The failure is not remembered: once the file exists, the same path loads.
    WriteBundle("mainapp/late.zorb3d");
    manager->LoadAsset("mainapp/late.zorb3d", Loaded("later"), Failed("later"));
    EXPECT_EQ(calls, (Paths{"early failed", "later ok"}));
}

TEST_F(AssetBundleManagerTest, ARetryFromAFailureCallbackIsAnswered) {
    int attempts = 0;
    // A named std::function lets the lambda pass itself on, which a lambda held in an auto
    // variable cannot do in its own initializer. The references it captures stay valid because the
    // frames are run before the test ends.
    std::function<void()> retry = [&] {
        calls.push_back("failed " + std::to_string(++attempts));
        // Only the first failure retries, so a retry that fails adds "failed 2" and ends there
        // instead of looping.
        if (attempts == 1) {
            WriteBundle("mainapp/late.zorb3d");
            // The new request is for the very path whose failure is being reported. It has to
            // count as a fresh load and not be cleared away with the failed one.
            manager->LoadAsset("mainapp/late.zorb3d", Loaded("retry"), retry);
        }
    };
    manager->LoadAsset("mainapp/late.zorb3d", Loaded("first"), retry);
    world.RunFrames(2);
    EXPECT_EQ(calls, (Paths{"failed 1", "retry ok"}));
    EXPECT_EQ(manager->PendingCount("mainapp/late.zorb3d"), 0u);
}

TEST_F(AssetBundleManagerTest, CorruptBytesFailTheRequestButNotTheBundleThatDependsOnThem) {
    // The bad bundle gets a good dependency so that its load stays open for a frame and two
    // requests can gather before its bytes are read.
    WriteManifest("mainapp/mainapp", {{"bad.zorb3d", {"art.zorb3d"}}, {"good.zorb3d", {"broken.zorb3d"}}});
    WriteBundle("mainapp/art.zorb3d");
    WriteBundle("mainapp/good.zorb3d");
    Write(FileOf("mainapp/bad.zorb3d"), "LUMOBNDL but nothing after that");
    Write(FileOf("mainapp/broken.zorb3d"), "garbage");
    LogCapture log;

    manager->LoadAsset("mainapp/bad.zorb3d", Loaded("older"), Failed("older"));
    manager->LoadAsset("mainapp/bad.zorb3d", Loaded("newer"), Failed("newer"));
    world.Step();
    // Failures are told newest first, in the same order as successes.
    EXPECT_EQ(calls, (Paths{"newer failed", "older failed"}));
    EXPECT_EQ(manager->PendingCount("mainapp/bad.zorb3d"), 0u);
    EXPECT_EQ(manager->GetAssetBundle("mainapp/bad.zorb3d"), nullptr);

    manager->LoadAsset("mainapp/good.zorb3d", Loaded("good"), Failed("good"));
    world.Step();
    // A dependency that cannot be read costs a warning, not the bundle: the request for the good
    // bundle still succeeds.
    EXPECT_EQ(calls.back(), "good ok");
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "AssetBundleManager>>> 加载失败:mainapp/broken.zorb3d"));
    EXPECT_EQ(manager->CurrentCount(), 0);
}

TEST_F(AssetBundleManagerTest, FilesResolveInTheDataDirectoryFirstThenThePackage) {
    WriteBundle("mainapp/both.zorb3d", Root::Package);
    WriteBundle("mainapp/both.zorb3d", Root::Writable);
    WriteBundle("mainapp/packaged.zorb3d", Root::Package);
    std::filesystem::create_directories(FileOf("mainapp/folder.zorb3d"));  // not a file
    LogCapture log;

    EXPECT_EQ(manager->GetFileRealUrl("mainapp/both.zorb3d"), FileOf("mainapp/both.zorb3d", Root::Writable));
    EXPECT_EQ(manager->GetFileRealUrl("mainapp/packaged.zorb3d"), FileOf("mainapp/packaged.zorb3d", Root::Package));
    EXPECT_EQ(manager->GetFileRealUrl("mainapp/folder.zorb3d"), "");
    EXPECT_EQ(manager->GetFileRealUrl("mainapp/none.zorb3d"), "");
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "AssetBundleManager>>> 文件不存在:mainapp/none.zorb3d"));

    manager->LoadAsset("mainapp/both.zorb3d", Loaded("both"));
    manager->LoadAsset("mainapp/packaged.zorb3d", Loaded("packaged"));
    // Stops the test before the lines below index into bundles.
    ASSERT_EQ(bundles.size(), 2u);
    EXPECT_EQ(Where(bundles[0]), "data:mainapp/both.zorb3d");
    EXPECT_EQ(Where(bundles[1]), "package:mainapp/packaged.zorb3d");
}

TEST_F(AssetBundleManagerTest, PathsThatLeaveTheDataRootsAreNotFound) {
    WriteBundle("outside.zorb3d", Root::Writable);  // data/outside.zorb3d
    engine::BundleWriter w("secret");  // beside the roots
    w.Add("where", AssetType::Text, "secret");
    // The file really exists one step above the data folder, so finding nothing has to come from
    // the form of the path and not from a missing file.
    Write(m_dir / "secret.zorb3d", w.Write());
    WriteBundle("mainapp/..dots.zorb3d");  // a name, not a parent step

    const std::string absolute = m_dir / "secret.zorb3d";
    // The paths climb out directly, climb out through a subfolder, end in a parent step, or are
    // absolute. The last one names a bundle inside the data folder and is still refused, because
    // it is absolute.
    for (const std::string& path : {std::string("../secret.zorb3d"), std::string("mainapp/../../secret.zorb3d"),
                                    std::string("mainapp/.."), absolute, FileOf("outside.zorb3d")}) {
        LogCapture log;
        EXPECT_EQ(manager->GetFileRealUrl(path), "") << path;
        EXPECT_TRUE(log.Contains(LogLevel::Warning, "AssetBundleManager>>> 文件不存在:" + path)) << path;
        calls.clear();
        // A load has to refuse the same paths as the lookup, and it answers with the failure
        // callback within the call.
        manager->LoadAsset(path, Loaded(path), Failed(path));
        EXPECT_EQ(calls, Paths{path + " failed"});
    }
    // Two dots at the start of a longer name are allowed. It is a whole path part of ".." that is
    // refused.
    EXPECT_NE(manager->GetFileRealUrl("mainapp/..dots.zorb3d"), "");
}

TEST_F(AssetBundleManagerTest, SceneLoadsDisposeOnlyInSingleModeWhenAsked) {
    // The scene builds nothing, so a bundle that disappears was disposed by the scene load itself.
    world.RegisterScene("next", [](engine::World&, engine::Scene&) {});
    WriteBundle("mainapp/a.zorb3d");
    struct Case {
        bool dispose;
        engine::LoadSceneMode mode;
        bool disposed;
    };
    // Disposal needs both the flag and Single mode. Each of the first two cases leaves one of them
    // out, and the bundle stays.
    const Case cases[] = {
        {false, engine::LoadSceneMode::Single, false},
        {true, engine::LoadSceneMode::Additive, false},
        {true, engine::LoadSceneMode::Single, true},
    };
    for (const Case& c : cases) {
        // A null callback is accepted: the load runs and nobody is told.
        manager->LoadAsset("mainapp/a.zorb3d", nullptr);
        manager->disposeAssetsOnSceneLoad = c.dispose;
        ASSERT_TRUE(world.LoadScene("next", c.mode));
        world.Step();
        ASSERT_EQ(AssetBundleManager::Instance(), manager) << "the service survives scene loads";
        EXPECT_EQ(manager->GetAssetBundle("mainapp/a.zorb3d") == nullptr, c.disposed)
            << c.dispose << " " << static_cast<int>(c.mode);
    }
}

TEST(AssetBundleManagerCreation, MaxLoadingCountIsClampedWhenTheServiceIsCreated) {
    // The limit is held between 1 and 20: -3 and 0 become 1, 50 becomes 20, and both ends pass
    // unchanged.
    const std::pair<int, int> cases[] = {{0, 1}, {-3, 1}, {1, 1}, {5, 5}, {20, 20}, {50, 20}};
    for (const auto& [set, want] : cases) {
        // A new world for each case gives a new service, because the clamping is done when the
        // service is created.
        engine::World world;
        // Fields set before the first activation, as a scene would set them.
        engine::SceneObject* object = world.CreateObject("holder");
        object->SetActive(false);
        auto* manager = object->AddComponent<AssetBundleManager>();
        manager->maxLoadingCount = set;
        object->SetActive(true);
        EXPECT_EQ(manager->maxLoadingCount, want) << set;
        // The service renames the object it sits on, and Instance then returns this component
        // instead of making another.
        EXPECT_EQ(object->Name(), "[AssetBundleManager]");
        EXPECT_EQ(AssetBundleManager::Instance(), manager);
    }
}

TEST_F(AssetBundleManagerTest, AThrowingCallbackIsLoggedAndTheOthersStillRun) {
    WriteManifest("mainapp/mainapp", {{"level.zorb3d", {"art.zorb3d"}}});
    WriteBundle("mainapp/level.zorb3d");
    WriteBundle("mainapp/art.zorb3d");
    LogCapture log;
    manager->LoadAsset("mainapp/level.zorb3d", Loaded("older"));
    // The throwing callback belongs to the newer request, so it runs first. In the other order the
    // test could not show that the older one survives the exception.
    manager->LoadAsset("mainapp/level.zorb3d", [](AssetBundle*) { throw std::runtime_error("boom"); });
    world.Step();
    EXPECT_EQ(calls, Paths{"older ok"});
    EXPECT_TRUE(log.Contains(LogLevel::Exception, "boom"));
    // The slot is given back despite the exception. Otherwise each throwing callback would use up
    // one of the gate's slots for good.
    EXPECT_EQ(manager->CurrentCount(), 0);
    EXPECT_NE(manager->GetAssetBundle("mainapp/level.zorb3d"), nullptr);
}

TEST_F(AssetBundleManagerTest, DisposeAllFromACallbackEndsTheLoadCleanly) {
    WriteManifest("mainapp/mainapp", {{"level.zorb3d", {"art.zorb3d"}}});
    WriteBundle("mainapp/level.zorb3d");
    WriteBundle("mainapp/art.zorb3d");
    manager->LoadAsset("mainapp/level.zorb3d", Loaded("older"), Failed("older"));
    // As the newest request, this one is called first and disposes everything while the older one
    // still waits for its turn.
    manager->LoadAsset("mainapp/level.zorb3d", [this](AssetBundle*) {
        calls.push_back("newer ok");
        manager->DisposeAll();
    });
    world.Step();
    EXPECT_EQ(calls, Paths{"newer ok"});  // the older request went with the disposal
    EXPECT_EQ(manager->CurrentCount(), 0);  // not below: the ended load does not count itself out again
    EXPECT_TRUE(manager->LoadedPaths().empty());

    // With a single slot, a count left one too high would hold the next load back forever.
    manager->maxLoadingCount = 1;
    manager->LoadAsset("mainapp/level.zorb3d", Loaded("again"));
    world.Step();
    EXPECT_EQ(calls.back(), "again ok");
    EXPECT_EQ(manager->CurrentCount(), 0);
}

TEST_F(AssetBundleManagerTest, BundlesUnloadedBehindItsBackAreNeverHandedOut) {
    WriteManifest("mainapp/mainapp", {{"level.zorb3d", {"art.zorb3d"}}});
    WriteBundle("mainapp/level.zorb3d");
    WriteBundle("mainapp/art.zorb3d");
    WriteBundle("mainapp/a.zorb3d");

    // A script unloaded the bundle itself: the next request loads it afresh.
    manager->LoadAsset("mainapp/a.zorb3d", Loaded("first"));
    Handle<AssetBundle> first(bundles.at(0));
    // The bundle is unloaded without the manager's knowledge, so the manager has to notice by
    // itself that what it recorded is gone.
    bundles[0]->Unload(true);
    EXPECT_EQ(manager->GetAssetBundle("mainapp/a.zorb3d"), nullptr);
    manager->LoadAsset("mainapp/a.zorb3d", Loaded("second"), Failed("second"));
    ASSERT_EQ(calls, (Paths{"first ok", "second ok"}));
    EXPECT_NE(bundles[1], nullptr);
    EXPECT_EQ(Where(bundles[1]), "data:mainapp/a.zorb3d");

    // The newest requester disposes the bundle: the older one is told it failed.
    calls.clear();
    manager->LoadAsset("mainapp/level.zorb3d", Loaded("older"), Failed("older"));
    // This callback runs before the older one and removes the bundle they share. The older request
    // has to get its failure callback, not a pointer to an unloaded bundle.
    manager->LoadAsset("mainapp/level.zorb3d", [this](AssetBundle*) {
        calls.push_back("newer ok");
        manager->DisposeAsset("mainapp/level.zorb3d");
    });
    world.Step();
    EXPECT_EQ(calls, (Paths{"newer ok", "older failed"}));
}

TEST_F(AssetBundleManagerTest, ManifestRegistrationWithACallback) {
    WriteManifest("mainapp/mainapp", {{"level.zorb3d", {"art.zorb3d"}}});
    // A readable bundle that holds no manifest, which is a different failure from a missing file.
    engine::BundleWriter noManifest("other");
    noManifest.Add("note", AssetType::Text, "no manifest here");
    Write(FileOf("other/other"), noManifest.Write());
    LogCapture log;

    manager->LoadAssetBundleManifest("mainapp/mainapp", [this] { calls.push_back("registered"); });
    EXPECT_EQ(calls, Paths{"registered"});
    EXPECT_TRUE(manager->HasManifest("mainapp/mainapp"));
    EXPECT_TRUE(manager->LoadedPaths().empty());  // the manifest's bundle is not kept
    EXPECT_EQ(AssetStore::Shared().BundleCount(), 0u);
    EXPECT_EQ(AssetStore::Shared().KeptAssetCount(), 1u);  // the manifest outlives its bundle
    EXPECT_EQ(manager->GetDependBundles("mainapp/level.zorb3d"), Paths{"mainapp/art.zorb3d"});

    // The manifest is registered by now, so the callback runs within the call and nothing is
    // loaded.
    manager->LoadAssetBundleManifest("mainapp/mainapp", [this] { calls.push_back("at once"); });
    EXPECT_EQ(calls, (Paths{"registered", "at once"}));

    // This method takes no failure callback. Whether the file is missing or holds no manifest, the
    // given callback is never run, and only HasManifest and the log tell.
    manager->LoadAssetBundleManifest("missing/missing", [this] { calls.push_back("missing"); });
    manager->LoadAssetBundleManifest("other/other", [this] { calls.push_back("other"); });
    world.RunFrames(2);
    EXPECT_EQ(calls, (Paths{"registered", "at once"}));
    EXPECT_FALSE(manager->HasManifest("other/other"));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "AssetBundleManager>>> 加载失败:other/other"));
    EXPECT_EQ(manager->CurrentCount(), 0);
    // The bundle without a manifest was opened to look inside, and it must not stay in the store
    // after the failure.
    EXPECT_EQ(AssetStore::Shared().BundleCount(), 0u);
}

TEST_F(AssetBundleManagerTest, DebugOffWritesNoLines) {
    // The switch silences the log only. The callbacks for the success and the failure still run.
    manager->debug = false;
    WriteBundle("mainapp/a.zorb3d");
    LogCapture log;
    manager->LoadAsset("mainapp/a.zorb3d", Loaded("a"));
    manager->LoadAsset("mainapp/none.zorb3d", Loaded("none"), Failed("none"));
    manager->DisposeAsset("mainapp/a.zorb3d");
    EXPECT_EQ(calls, (Paths{"a ok", "none failed"}));
    // Entries of every level are checked, so the warning for the missing file has to be silent
    // too.
    EXPECT_TRUE(log.Entries().empty());
}

}  // namespace
}  // namespace lumo
