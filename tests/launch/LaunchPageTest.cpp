// The launch page on a stand-in phone: first and second start (the enter step
// inside InitGame, ahead of the link's set-up), the link text by language, and
// the two links on both phone platforms.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/native/NativeBridge.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "launch/AppConst.h"
#include "launch/MainAppLaunchPageManager.h"
#include "platform/SdkStandIn.h"
#include "services/GlobalManager.h"
#include "tests/support/TempDir.h"
#include "update/ZipArchive.h"

namespace lumo {
namespace {

using engine::LogCapture;
using engine::LogLevel;

// Drives the page through a whole start: Start builds the world, the phone and the page,
// RunUntilEntered steps it, and the tests then read the log, the link text and the calls the phone
// received. A test calls NewWorld before Start, since Start uses the world without checking for
// one.
class LaunchPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Log::SetConsole(false);
        // The settings are static, so values from an earlier test would otherwise steer this
        // launch.
        AppConst::Reset();
        package.Write("mainapp.txt", "");
        // What a first start lays down: the hub's three packaged archives.
        for (const char* zip : {"lua.zip", "mainapp.zip", "mainappraw.zip"})
            ASSERT_TRUE(ZipArchive::Write(package / zip, {{std::string("in-") + zip + ".txt", "x"}}));
    }
    void TearDown() override {
        // The bridge is reached statically and outlives the fixture, so it is emptied while the
        // phone and the world still exist; those members are destroyed after this.
        engine::NativeBridge::Install(nullptr);
        AppConst::Reset();
    }
    // Each case starts the app anew: a world of its own, the data kept only for a second start.
    void NewWorld() {
        // Taken down from the outside in: the phone, the bridge, then the world that both served.
        sdk.reset();
        engine::NativeBridge::Install(nullptr);
        // An explicit reset destroys the old world first; assigning the new one directly would
        // have two worlds alive for a moment.
        owned.reset();
        owned = std::make_unique<engine::World>();
    }
    void Start(engine::Platform platform, const std::string& language, bool second) {
        engine::World& world = *owned;
        // Wiped on each start, so without the marker written further down the app finds no data
        // and behaves as on a first start.
        std::filesystem::remove_all(data.Path());
        world.GetDevice().platform = platform;
        world.GetDevice().language = language;
        engine::Directories dirs;
        dirs.SetPackage(package.Path());
        dirs.writableDir = data.Path();
        dirs.cacheDir = data / ".cache";
        ASSERT_TRUE(world.SetDirectories(dirs));
        // This one file decides between the two starts. It matches the empty mainapp.txt in the
        // package, and with it present nothing is extracted.
        if (second) data.Write("mainapp.txt", "");  // the hub was extracted before, at this version
        // The phone is in place before the page component exists, so the page's calls have a
        // receiver from its first frame.
        sdk = platform::SdkStandIn::Install(world, platform::Scenario::Defaults());
        engine::SceneObject* canvas = world.CreateObject("Canvas");
        canvas->AddComponent<engine::Canvas>();
        engine::SceneObject* o = world.CreateObject("Link", canvas->GetTransform());
        o->AddComponent<engine::RectTransform>()->sizeDelta = {800, 100};
        text = o->AddComponent<engine::Text>();
        text->text = "Tap to agree to the <a href=1>terms</a> and the <a href=2>privacy policy</a>.";
        page = world.CreateObject("LaunchPage")->AddComponent<MainAppLaunchPageManager>();
        // Set before the first step, so the page has its link by the time it runs.
        page->link = text;
    }
    // Steps until the link is set up and the enter step ran (file reads end on workers).
    void RunUntilEntered() {
        engine::World& world = *owned;
        // Waits for both signs, because the enter step may run before the link is set up. After
        // 600 frames it gives up without failing; the tests check the outcome themselves.
        for (int i = 0; i < 600 && !(text->onLinkClick && log.Contains("======Enter Game========")); ++i) {
            world.Step();
            // The loop would otherwise outrun the worker threads, which need real time to finish
            // their reads.
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }
    // Two separate method names that differ in case; the sum counts openings whichever one was
    // used.
    size_t Opened() const { return sdk->CallsTo("openUrlInAPP").size() + sdk->CallsTo("openUrlInApp").size(); }

    LogCapture log;
    test::TempDir package, data;
    std::unique_ptr<engine::World> owned;
    std::shared_ptr<platform::SdkStandIn> sdk;
    engine::Text* text = nullptr;
    MainAppLaunchPageManager* page = nullptr;
};

TEST_F(LaunchPageTest, FirstAndSecondStartEnterOnceAndSetTheLinkUpByLanguage) {
    // The last flag tells whether the link text should be replaced: three language names count as
    // Chinese, while Japanese keeps the text like English.
    struct Case {
        bool second;
        const char* language;
        bool chinese;
    } cases[] = {{false, "English", false}, {true, "English", false}, {false, "ChineseSimplified", true},
                 {true, "ChineseTraditional", true}, {true, "Chinese", true}, {true, "Japanese", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + (c.second ? ", second start" : ", first start"));
        log.Clear();
        NewWorld();
        Start(engine::Platform::Android, c.language, c.second);
        int resumed = 0;
        GlobalManager::Instance()->onAppResume.AddListener([&] { ++resumed; });
        RunUntilEntered();
        EXPECT_EQ(log.Lines(LogLevel::Log).end() - log.Lines(LogLevel::Log).begin() >= 1, true);
        size_t enters = 0;
        // Compares whole lines and adds 1 per match, so a second enter step would give 2 and fail.
        for (auto& l : log.Lines(LogLevel::Log)) enters += l == "======Enter Game========";
        EXPECT_EQ(enters, 1u);
        ASSERT_TRUE(text->onLinkClick) << "the link is set up after an enter step inside InitGame too";
        // Compares two truths, so it also fails when a language that is not Chinese gets the
        // Chinese text.
        EXPECT_EQ(text->text == MainAppLaunchPageManager::kChineseLinkText, c.chinese);
        // A second start enters from inside InitGame, extracting nothing.
        EXPECT_EQ(std::filesystem::exists(data / "in-mainapp.zip.txt"), !c.second);
        // A few frames more, so that errors raised just after the enter step are caught by the
        // loop below.
        owned->RunFrames(5);
        for (auto& l : log.Lines(LogLevel::Error)) ADD_FAILURE() << l;
    }
}

TEST_F(LaunchPageTest, LinksOpenTheirPagesOnEachPlatformAndOtherHrefsDoNothing) {
    // The two platforms use different paths for the same link number. An unknown number and an
    // empty one must open nothing.
    struct Case {
        engine::Platform platform;
        const char* index;
        const char* path;  // "" : nothing opens
        const char* line;
    } cases[] = {
        {engine::Platform::Android, "1", "/term-of-service", "touch terms"},
        {engine::Platform::Android, "2", "/privacy", "touch privacy"},
        {engine::Platform::Android, "3", "", ""},
        {engine::Platform::IOS, "1", "/terms-of-use", "touch terms"},
        {engine::Platform::IOS, "2", "/privacy-policy", "touch privacy"},
        {engine::Platform::IOS, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("href ") + c.index + (c.platform == engine::Platform::IOS ? " on ios" : " on android"));
        log.Clear();
        NewWorld();
        // Uses a second start, so no archives are unpacked before the link is ready.
        Start(c.platform, "English", true);
        RunUntilEntered();
        ASSERT_TRUE(text->onLinkClick);
        // Drops the calls made during the launch, leaving Opened to count those of the click
        // alone.
        sdk->ClearCalls();
        // Calls the handler directly with the href, so no touch or text layout is involved.
        text->onLinkClick(c.index);
        const std::string site = c.platform == engine::Platform::IOS ? MainAppLaunchPageManager::IosSite()
                                                                      : MainAppLaunchPageManager::AndroidSite();
        EXPECT_EQ(page->LinkUrl(c.index), *c.path ? site + c.path : "");
        EXPECT_EQ(Opened(), *c.path ? 1u : 0u);
        if (*c.line) EXPECT_TRUE(log.Contains(LogLevel::Log, c.line));
        // For a row without a line, neither of the two link messages may appear.
        EXPECT_FALSE(*c.line == 0 && (log.Contains("touch terms") || log.Contains("touch privacy")));
    }
}

}  // namespace
}  // namespace lumo
