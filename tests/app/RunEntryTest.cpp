// `lumo run` for content developers: the script entry on a phone runs the package
// given with the run's servers, a missing entry ends the run with exit code 3,
// --strict turns the first error into exit code 3, and each run of a process keeps
// its key-value store in its own data directory.
#include <atomic>
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "app/Commands.h"
#include "engine/core/Log.h"
#include "engine/files/FileUtil.h"
#include "engine/web/StaticServer.h"
#include "tests/support/TempDir.h"
#include "update/ContentScramble.h"

namespace lumo::app {
namespace {

namespace fs = std::filesystem;
using engine::LogCapture;
using engine::LogLevel;
using lumo::test::TempDir;

int Call(std::vector<std::string> args) {
    std::ostringstream o, e;
    return RunCommand(args, o, e);
}

class RunEntryTest : public ::testing::Test {
protected:
    void SetUp() override { engine::Log::SetConsole(false); }
    // Packs a hub whose Comm/Main.lua is `main` (none when empty) into OUT.
    void PackHub(const std::string& name, const std::string& main) {
        std::string src = dir / (name + "-src");
        dir.Write(name + "-src/config.json", R"({"wrapVersion": 2, "resVersion": 1})");
        dir.Write(name + "-src/mainapp/raw/about.txt", name);
        if (!main.empty()) dir.Write(name + "-src/mainapp/lua/Comm/Main.lua", main);
        else dir.Write(name + "-src/mainapp/lua/Comm/Other.lua", "return 1");
        ASSERT_EQ(Call({"pack", src, dir / name}), 0);
    }
    TempDir dir;
};

TEST_F(RunEntryTest, ScriptEntryOnAPhoneRunsThePackageGivenAndAsksTheServerGiven) {
    // Each hub names itself, then updates through the run's server and quits.
    const char* main =
        "function Main() print('running %s')\n"
        "  local d = AppUpdateAndDownloader.Instance\n"
        "  d.OnNoUpdate = function() print('update: nothing'); Application.Quit(0) end\n"
        "  d.OnComplete = function(app) print('update: ' .. app); Application.Quit(0) end\n"
        "  d:UpdateGame('mainapp', 0) end";
    char first[512], second[512];
    std::snprintf(first, sizeof first, main, "first");
    std::snprintf(second, sizeof second, main, "second");
    PackHub("one", first);
    PackHub("two", second);
    engine::StaticServer server;
    std::atomic<int> lists{0};
    server.onRequest = [&](const engine::HttpRequest& r) {
        if (r.path.ends_with("/mainapp.txt")) ++lists;
    };
    ASSERT_TRUE(server.Start(dir / "one/server"));
    dir.Write("data/keep.txt", "a game's own data");

    struct Case {
        const char* package;
        const char* says;
    } cases[] = {{"one", "running first"}, {"two", "running second"}};  // fresh, then used
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_EQ(Call({"run", "--package", dir / (std::string(c.package) + "/package"), "--data", dir / "data",
                        "--platform", "android", "--entry", "script", "--server", server.Url("/"), "--frames",
                        "900"}),
                  0)
            << c.package;
        EXPECT_TRUE(log.Contains(LogLevel::Log, c.says)) << c.package;
        EXPECT_TRUE(log.Contains(LogLevel::Log, "update: ")) << c.package;
    }
    EXPECT_GE(lists.load(), 2) << "the scripts' UpdateGame asked the server given";
    EXPECT_TRUE(fs::exists(dir / "data/keep.txt")) << "other data stays";
}

// A replay or a fixed step runs frames on the virtual clock, microseconds apart: the phone's
// first-run extraction, file work on a worker, must still end before the next frame, or the
// scripts of such a run would start late, or never, depending on the machine.
TEST_F(RunEntryTest, VirtualTimeFramesWaitForTheFileWorkTheyStarted) {
    PackHub("virtual", "function Main() print('scripts ran at frame ' .. Time.frameCount); Application.Quit(0) end");
    LogCapture log;
    EXPECT_EQ(Call({"run", "--package", dir / "virtual/package", "--data", dir / "data", "--platform", "android",
                    "--entry", "script", "--step", "0.02", "--frames", "60"}),
              0);
    EXPECT_TRUE(log.Contains(LogLevel::Log, "scripts ran at frame")) << "the extraction held up the scripts past 60 frames";
}

// What an iOS build ships: `lumo pack --scramble` stores the package's archives
// scrambled, and the first-run extraction of an iOS run unscrambles and unpacks them.
TEST_F(RunEntryTest, AScrambledPackIsExtractedByAnIosRun) {
    dir.Write("ios-src/config.json", R"({"wrapVersion": 2, "resVersion": 1})");
    dir.Write("ios-src/mainapp/raw/about.txt", "scrambled hub");
    dir.Write("ios-src/mainapp/lua/Comm/Main.lua", "function Main() print('hub ran'); Application.Quit(0) end");
    ASSERT_EQ(Call({"pack", "--scramble", dir / "ios-src", dir / "ios"}), 0);
    const std::string suffix = ContentScramble::Suffix();
    for (const char* archive : {"lua.zip", "mainapp.zip", "mainappraw.zip"}) {
        EXPECT_TRUE(fs::exists(dir / ("ios/package/" + std::string(archive) + suffix))) << archive;
        EXPECT_FALSE(fs::exists(dir / ("ios/package/" + std::string(archive)))) << archive;
    }
    LogCapture log;
    EXPECT_EQ(Call({"run", "--package", dir / "ios/package", "--data", dir / "data", "--platform", "ios", "--frames",
                    "600"}),
              0);
    EXPECT_TRUE(log.Contains(LogLevel::Log, "hub ran"));
    std::string about;
    engine::ReadFile(dir / "data/mainappraw/about.txt", about);
    EXPECT_EQ(about, "scrambled hub");
    for (const auto& e : fs::directory_iterator(dir / "data"))
        EXPECT_FALSE(e.path().extension() == ".zip" || e.path().string().ends_with(suffix)) << e.path();
}

TEST_F(RunEntryTest, AMissingEntryEndsTheRunWithExitThree) {
    PackHub("nomain", "");
    PackHub("nofunction", "print('loaded')");
    struct Case {
        const char* package;
        const char* platform;
        const char* entry;
        const char* line;
    } cases[] = {
        {"nomain", "desktop", "script", "no Comm/Main.lua"},
        {"nomain", "android", "script", "no Comm/Main.lua"},
        {"nomain", "desktop", "launch", "no Comm/Main.lua"},
        {"nofunction", "desktop", "script", "defines no global function Main"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        fs::remove_all(dir / "data");
        EXPECT_EQ(Call({"run", "--package", dir / (std::string(c.package) + "/package"), "--data", dir / "data",
                        "--platform", c.platform, "--entry", c.entry, "--frames", "600"}),
                  3)
            << c.package << " " << c.platform << " " << c.entry;
        EXPECT_TRUE(log.Contains(LogLevel::Error, c.line)) << c.package << " " << c.platform << " " << c.entry;
    }
}

TEST_F(RunEntryTest, StrictEndsOnTheFirstErrorAndACloseFromATaskDoesNot) {
    PackHub("errs", "function Main() Task.Start(function() Task.WaitFrames(2) Log.Error('bad content') end) end");
    PackHub("closes", "function Main() Task.Start(function() Task.WaitFrames(2) LuaManager.Instance:Close() end) end");
    struct Case {
        const char* package;
        bool strict;
        int code;
    } cases[] = {{"errs", true, 3}, {"errs", false, 0}, {"closes", true, 0}};
    for (const Case& c : cases) {
        std::vector<std::string> args = {"run", "--package", dir / (std::string(c.package) + "/package"), "--data",
                                         dir / "data", "--entry", "script", "--frames", "20"};
        if (c.strict) args.push_back("--strict");
        EXPECT_EQ(Call(args), c.code) << c.package << " strict=" << c.strict;
    }
}

TEST_F(RunEntryTest, RunsInOneProcessEachUseTheStoreOfTheirDataDirectory) {
    PackHub("counts", "function Main()\n"
                      "  local db = SQLite.Instance\n"
                      "  db:CreateTable('t')\n"
                      "  local runs = db:GetValue('t', 'runs', 0) + 1\n"
                      "  db:SetValue('t', 'runs', runs)\n"
                      "  print('runs: ' .. runs)\n"
                      "  Application.Quit(0)\n"
                      "end");
    // The first data directory is gone before the third run, as a test's temporary
    // folder is: nothing of it may be used any more.
    struct Case {
        const char* data;
        const char* line;
        bool removeAfter;
    } cases[] = {{"a", "runs: 1", false}, {"a", "runs: 2", true}, {"b", "runs: 1", false}, {"a", "runs: 1", false}};
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_EQ(Call({"run", "--package", dir / "counts/package", "--data", dir / c.data, "--entry", "script",
                        "--strict", "--frames", "60"}),
                  0)
            << c.data << ": " << ::testing::PrintToString(log.Lines(LogLevel::Error));
        EXPECT_TRUE(log.Contains(LogLevel::Log, c.line)) << c.data << ": " << c.line;
        if (c.removeAfter) fs::remove_all(dir / c.data);
    }
}

TEST_F(RunEntryTest, AScreenshotPastTheEndOfTheRunIsNamedNotSkippedInSilence) {
    PackHub("shots", "function Main() end");
    LogCapture log;
    EXPECT_EQ(Call({"run", "--package", dir / "shots/package", "--data", dir / "data", "--entry", "script", "--frames",
                    "3", "--screenshot", "0:" + std::string(dir / "early.png"), "--screenshot",
                    "25:" + std::string(dir / "late.png")}),
              0);
    EXPECT_TRUE(fs::exists(dir / "early.png"));
    EXPECT_FALSE(fs::exists(dir / "late.png"));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "the run ended before the screenshot at 25 s (" + std::string(dir / "late.png") + ")"));
}

}  // namespace
}  // namespace lumo::app
