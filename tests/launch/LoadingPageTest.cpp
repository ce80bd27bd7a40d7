// The return to the hub on real bundle files and the virtual clock: what the
// loading page keeps (the hub's three bundles, cached records, permanent message
// types, scene listeners) and drops, the canvas it lays out and its fade, and the
// module switch with its analytics screen and interstitial.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "assets/AssetBundleManager.h"
#include "assets/LumoResManager.h"
#include "engine/bundles/AssetStore.h"
#include "engine/bundles/BundleWriter.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/lua/LuaState.h"
#include "engine/native/NativeBridge.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "launch/MainAppLoadingPage.h"
#include "launch/ModuleManager.h"
#include "messaging/Lumo_Messenger.h"
#include "platform/SdkStandIn.h"
#include "services/GlobalManager.h"
#include "script/ScriptApi.h"
#include "services/PluginManager.h"
#include "tests/support/TempDir.h"

namespace lumo {
namespace {

using engine::AssetType;

// Does nothing when called: the tests only ask whether the messenger still holds an entry for it,
// never what it did.
void Heard() {}

// A scene listener's target: the event calls its method by name.
struct Ear : engine::Component {
    int heard = 0;
    // The handler name is the string that the scene call in the first test passes, so the two have
    // to change together.
    Ear() { AddMessageHandler("Heard", [this](const std::string&) { ++heard; }); }
};

// Anchors of 0.2 to 0.4 and a size delta of 10 differ from the stretched rectangle checked later,
// and both children start inactive. The checks on layout and activation can therefore pass only if
// the page changes these values.
const char* kCanvas = R"({"name": "LoadingCanvas",
  "components": [{"type": "RectTransform", "fields": {"anchorMin": [0.2, 0.2], "anchorMax": [0.4, 0.4], "sizeDelta": [10, 10]}}],
  "children": [
    {"name": "Block", "active": false, "components": [{"type": "RectTransform"}, {"type": "Image", "fields": {"color": [0, 0, 0, 1]}}]},
    {"name": "Script", "active": false, "components": [{"type": "RectTransform"}]}]})";

class LoadingPageTest : public ::testing::Test {
protected:
    // The directories must be set before a bundle is written or loaded, because Bundle() writes
    // under "package/" in the same temporary directory. The root "Canvas" made last is the parent
    // under which Loading() looks for the page's canvas.
    LoadingPageTest() {
        engine::Log::SetConsole(false);
        DeclareScriptApis();  // the template names the UI classes
        engine::Directories dirs;
        dirs.writableDir = dir / "data";
        dirs.cacheDir = dir / "cache";
        dirs.SetPackage(dir / "package");
        EXPECT_TRUE(world.SetDirectories(dirs));
        world.GetDevice().platform = engine::Platform::Android;
        sdk = platform::SdkStandIn::Install(world, platform::Scenario::Defaults());
        world.CreateObject("Canvas")->AddComponent<engine::Canvas>();
    }
    // The permanent types are cleared before Cleanup, which would otherwise keep their listeners.
    // The messenger, the bridge and the asset store are shared by the whole process, so what stays
    // in them would reach the next test. The body runs before the members are destroyed, so the
    // world still exists here.
    ~LoadingPageTest() override {
        Lumo_Messenger::permanentMessages.clear();
        Lumo_Messenger::Cleanup();
        engine::NativeBridge::Install(nullptr);
        engine::AssetStore::Shared().DestroyAll();
    }
    // The bundle's name is the part of the path after the last slash: "puzzle/puzzle_game.zorb3d"
    // becomes "puzzle_game.zorb3d". Without a slash, rfind gives npos, adding 1 wraps to 0, and
    // the whole path is the name. Without a canvas the bundle holds one text asset, so it is still
    // a real file to load.
    void Bundle(const std::string& rel, const char* canvas = nullptr) {
        engine::BundleWriter w(rel.substr(rel.rfind('/') + 1));
        if (canvas) w.Add("LoadingCanvas", AssetType::ObjectTemplate, canvas);
        else w.Add("note", AssetType::Text, rel);
        dir.Write("package/" + rel, w.Write());
    }
    // Each file is written before its load is requested, and the frames at the end give the
    // requests time to complete.
    void LoadBundles(const std::vector<std::string>& paths) {
        for (const auto& p : paths) {
            Bundle(p);
            AssetBundleManager::Instance()->LoadAsset(p, nullptr);
        }
        world.RunFrames(5);
    }
    MainAppLoadingPage* OpenPage() {
        return world.CreateObject("LoadingPage")->AddComponent<MainAppLoadingPage>();
    }
    // Looks the object up afresh on each call, so it also answers null once the canvas has been
    // destroyed or if it was never made.
    engine::SceneObject* Loading() { return world.Find("Canvas/[MainAppLoading]"); }

    engine::LuaState lua;  // outlives the world: the events hold its functions
    // Members are destroyed in reverse order, so the directory outlives the world that reads from
    // it.
    test::TempDir dir;
    engine::World world;
    std::shared_ptr<platform::SdkStandIn> sdk;
};

TEST_F(LoadingPageTest, OnlyTheHubsBundlesCachedRecordsPermanentMessagesAndSceneListenersStay) {
    const std::vector<std::string> hub = {"mainapp/mainapp_comm.zorb3d", "mainapp/mainapp_bgm1.zorb3d",
                                          "mainapp/mainapp_bgm2.zorb3d"};
    std::vector<std::string> all = hub;
    all.push_back("puzzle/puzzle_game.zorb3d");
    // This bundle shares the "mainapp/" folder with the hub's three and must still be dropped, so
    // the folder alone cannot decide what stays.
    all.push_back("mainapp/mainapp_home.zorb3d");
    LoadBundles(all);
    // Written but not loaded here: opening the page is what loads it.
    Bundle(MainAppLoadingPage::kLoadingBundle, kCanvas);

    LumoResManager* res = LumoResManager::Instance();
    dir.Write("package/keep.txt", "k");
    dir.Write("package/drop.txt", "d");
    using R = LumoResManager;
    // The two records differ, apart from the file, in the last argument alone. True keeps the
    // record when the page opens, false lets it go.
    res->LoadAsset(std::make_shared<R::Asset>("keep.txt", R::AssetType::Text, R::AssetPath::StreamingAssets, true), nullptr, nullptr);
    res->LoadAsset(std::make_shared<R::Asset>("drop.txt", R::AssetType::Text, R::AssetPath::StreamingAssets, false), nullptr, nullptr);
    world.RunFrames(10);
    // Without this check the later one for "drop.txt" would also pass if the record had never
    // loaded.
    ASSERT_TRUE(res->GetAsset("drop.txt", R::AssetPath::StreamingAssets));

    Lumo_Messenger::MarkAsPermanent("kept");
    Lumo_Messenger::AddListener("kept", engine::Listener<>::Of<&Heard>());
    Lumo_Messenger::AddListener("dropped", engine::Listener<>::Of<&Heard>());

    GlobalManager* g = GlobalManager::Instance();
    Ear* ear = world.CreateObject("Ear")->AddComponent<Ear>();
    g->onAppResume.AddSceneCall({ear->Object(), "Heard", ""});
    g->onAppResume.AddListener([] {});
    ASSERT_TRUE(lua.DoString("function onResume() end", "sub-app"));
    g->onAppResume.AddScriptListener(lua.GetFunction("onResume"));
    // A second event gets a script listener too, so clearing onAppResume alone would not satisfy
    // the counts below.
    g->onInterstitialWillShow.AddScriptListener(lua.GetFunction("onResume"));

    OpenPage();
    world.Step();
    auto loaded = AssetBundleManager::Instance()->LoadedPaths();
    // The page's own bundle may be loaded by now and is not part of the comparison. Both lists are
    // sorted because the order in which paths are reported does not matter here.
    std::erase(loaded, std::string(MainAppLoadingPage::kLoadingBundle));
    std::sort(loaded.begin(), loaded.end());
    std::vector<std::string> want = hub;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(loaded, want);
    EXPECT_TRUE(res->GetAsset("keep.txt", R::AssetPath::StreamingAssets));
    EXPECT_FALSE(res->GetAsset("drop.txt", R::AssetPath::StreamingAssets));
    EXPECT_TRUE(Lumo_Messenger::HasEventListener("kept"));
    EXPECT_FALSE(Lumo_Messenger::HasEventListener("dropped"));
    EXPECT_EQ(g->onAppResume.ScriptListenerCount(), 0);
    EXPECT_EQ(g->onInterstitialWillShow.ScriptListenerCount(), 0);
    // Invoked after the page has cleared the script listeners: a count of 1 shows that the scene
    // call survived and ran once.
    g->onAppResume.Invoke();
    EXPECT_EQ(ear->heard, 1);
    // The size is asserted first because the next line indexes the first call.
    ASSERT_EQ(sdk->CallsTo("setCanShowAd").size(), 1u);
    EXPECT_FALSE(sdk->CallsTo("setCanShowAd")[0].args.at(0).AsBoolean());
}

TEST_F(LoadingPageTest, TheCanvasIsStretchedAndItsScriptStartsWhenTheBlockHasFaded) {
    engine::LogCapture log;
    Bundle(MainAppLoadingPage::kLoadingBundle, kCanvas);
    OpenPage();
    world.Step();
    // Reports every error line as a failure of its own, so a template that does not build shows
    // its reason before the null check stops the test.
    for (auto& l : log.Lines(engine::LogLevel::Error)) ADD_FAILURE() << l;
    engine::SceneObject* canvas = Loading();
    ASSERT_NE(canvas, nullptr);
    auto* rect = canvas->GetComponent<engine::RectTransform>();
    EXPECT_EQ(rect->anchorMin, glm::vec2(0, 0));
    EXPECT_EQ(rect->anchorMax, glm::vec2(1, 1));
    // With anchors at 0 and 1, zero offsets make the rectangle match its parent exactly. Anchors
    // alone would leave the template's size delta of 10 in effect.
    EXPECT_EQ(rect->OffsetMin(), glm::vec2(0, 0));
    EXPECT_EQ(rect->OffsetMax(), glm::vec2(0, 0));
    auto* block = canvas->GetTransform()->Find("Block")->Object()->GetComponent<engine::Image>();
    engine::SceneObject* script = canvas->GetTransform()->Find("Script")->Object();
    EXPECT_TRUE(block->Object()->ActiveSelf());
    // At 60 frames a second 18 frames are 0.3 s, and the 12 that follow bring it to 0.5 s. The
    // alpha is tested as a range here because it is still moving, and as exactly 0 at the end.
    world.RunFrames(18);  // 0.3 s: the delay has passed, the fade runs
    EXPECT_GT(block->color.a, 0.0f);
    EXPECT_LT(block->color.a, 1.0f);
    EXPECT_FALSE(script->ActiveSelf());
    EXPECT_TRUE(block->raycastTarget);
    world.RunFrames(12);  // 0.5 s
    EXPECT_EQ(block->color.a, 0.0f);
    // An image with zero alpha can still take pointer input, so the block has to stop being a
    // raycast target before the page below can be used.
    EXPECT_FALSE(block->raycastTarget);
    EXPECT_TRUE(script->ActiveSelf());
}

TEST_F(LoadingPageTest, ACanvasDestroyedMidFadeAndAMissingBundleLeaveNothingBehind) {
    engine::LogCapture log;
    Bundle(MainAppLoadingPage::kLoadingBundle, kCanvas);
    OpenPage();
    world.Step();
    // 12 frames are 0.2 s, before the 0.5 s at which the fade is over. The 60 frames after the
    // destruction run well past that point, so a fade still writing to the dead block would show
    // in the log.
    world.RunFrames(12);
    world.Destroy(Loading());
    world.RunFrames(60);
    EXPECT_EQ(Loading(), nullptr);
    EXPECT_TRUE(log.Lines(engine::LogLevel::Error).empty());
    EXPECT_TRUE(log.Lines(engine::LogLevel::Exception).empty());

    // The first half has already loaded this bundle, so the file is removed and the manager is
    // emptied as well. The second page then has neither a loaded bundle nor a file to build its
    // canvas from.
    std::filesystem::remove(dir / ("package/" + std::string(MainAppLoadingPage::kLoadingBundle)));
    AssetBundleManager::Instance()->DisposeAll();
    OpenPage();
    world.RunFrames(60);
    EXPECT_EQ(Loading(), nullptr);
}

class ModuleTest : public LoadingPageTest {};

TEST_F(ModuleTest, EnterModuleReportsChangesAndAsksForAnAdOnlyFromTheHubScenes) {
    // The steps name scenes by build index: "Launch", registered first, is 0 and "Hub" is 1.
    world.RegisterScene("Launch", [](engine::World&, engine::Scene&) {});
    world.RegisterScene("Hub", [](engine::World&, engine::Scene&) {});
    sdk->Answer("com.common.android.ads.AdsManager", "showAd", {{engine::NativeValue::Boolean(true), std::nullopt}});
    PluginManager::Instance()->showBannerSceneIdx = 1;
    // The counts are running totals. Going from "puzzle" back to "home" in the last step raises
    // screens from 2 to 3 and ads from 0 to 1.
    struct Step {
        int scene;
        const char* module;
        bool showAd;
        bool result;
        size_t screens, ads;  // native calls so far
    } steps[] = {
        {0, "home", true, false, 1, 0},    // below the banner scene: a screen, no ad
        {1, "home", true, false, 1, 0},    // the same module: nothing at all
        {1, "puzzle", false, false, 2, 0}, // no ad asked for
        {1, "home", true, true, 3, 1},     // the ad shows
    };
    ModuleManager* mm = ModuleManager::Instance();
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.module) + " in scene " + std::to_string(s.scene));
        // A scene is loaded only when the index differs, so the last three steps share scene 1.
        // The second step enters "home" again right after the load and sends no screen, so the
        // current module has to survive the scene change.
        if (!world.ActiveScene() || world.ActiveScene()->buildIndex != s.scene) {
            ASSERT_TRUE(world.LoadScene(s.scene));
            world.Step();
            // Fetched again because the pointer was taken before the scene was replaced.
            mm = ModuleManager::Instance();
        }
        EXPECT_EQ(mm->EnterModule(s.module, s.showAd), s.result);
        EXPECT_EQ(mm->currentModuleName, s.module);
        EXPECT_EQ(sdk->CallsTo("showAd").size(), s.ads);
        EXPECT_EQ(sdk->CallsTo("sendScreenEvent").size(), s.screens);
    }
}

}  // namespace
}  // namespace lumo
