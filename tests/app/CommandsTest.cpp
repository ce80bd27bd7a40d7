#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "app/Commands.h"
#include "engine/core/Log.h"
#include "launch/AppConst.h"
#include "tests/support/TempDir.h"

namespace lumo::app {
namespace {

using engine::LogCapture;
using engine::LogLevel;
using lumo::test::TempDir;

struct Result {
    int code;
    std::string out;
    std::string err;
};

Result Call(std::vector<std::string> args) {
    std::ostringstream out, err;
    int code = RunCommand(args, out, err);
    return {code, out.str(), err.str()};
}

class CommandsTest : public ::testing::Test {
protected:
    void SetUp() override { engine::Log::SetConsole(false); }
    TempDir dir;
};

TEST_F(CommandsTest, HelpListsTheRunOptions) {
    Result r = Call({"--help"});
    EXPECT_EQ(r.code, 0);
    for (const char* opt : {"--package", "--data", "--cache", "--platform", "--language", "--screen", "--seconds",
                            "--frames", "--log"})
        EXPECT_NE(r.out.find(opt), std::string::npos) << opt;
}

TEST_F(CommandsTest, BadCommandLinesGiveOneLineAndExitTwo) {
    std::string pkg = dir / "pkg";
    std::filesystem::create_directories(pkg);
    std::vector<std::vector<std::string>> cases = {
        {"explode"},
        {"run", "--bogus"},
        {"run", "--platform", "windows"},
        {"run", "--screen", "100"},
        {"run", "--screen", "0x100"},
        {"run", "--seconds", "soon"},
        {"run", "--seconds", "-1"},
        {"run", "--frames", "2.5"},
        {"run", "--data"},
        {"run", pkg, "extra"},
        {"run", "--package", dir / "missing"},
        {"run", "--entry", "launcher"},
        {"run", "--step", "0"},
        {"run", "--step", "fast"},
        {"run", "--touches"},
    };
    for (auto& args : cases) {
        Result r = Call(args);
        EXPECT_EQ(r.code, 2) << args.back();
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

TEST_F(CommandsTest, RunReadsTheConfigAndMakesItsDirectories) {
    dir.Write("pkg/config.json", R"({"wrapVersion":2,"resVersion":3,"timeOut":9})");
    LogCapture log;
    Result r = Call({"run", "--package", dir / "pkg", "--data", dir / "data/deep", "--cache", dir / "cache",
                     "--frames", "3", "--platform", "android", "--screen", "2400x1080", "--entry", "none"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(log.Contains(LogLevel::Log, "wrapVersion:2     resVersion:3     timeOut:9   isPrelaunch:False"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "data/deep"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "cache"));
    EXPECT_EQ(AppConst::timeOut(), 9);
}

TEST_F(CommandsTest, RunStopsAfterItsSeconds) {
    dir.Write("pkg/config.json", "{}");
    Result r = Call({"run", dir / "pkg", "--data", dir / "data", "--seconds", "0.05", "--entry", "none"});
    EXPECT_EQ(r.code, 0) << r.err;
}

TEST_F(CommandsTest, MalformedConfigIsReportedAndTheRunGoesOn) {
    dir.Write("pkg/config.json", R"({"wrapVersion": )");
    LogCapture log;
    Result r = Call({"run", dir / "pkg", "--data", dir / "data", "--frames", "1"});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "not valid JSON"));
    EXPECT_EQ(AppConst::wrapVersion(), 0);
}

TEST_F(CommandsTest, MissingConfigKeepsTheDefaultsSilently) {
    std::filesystem::create_directories(dir / "pkg");
    LogCapture log;
    Result r = Call({"run", dir / "pkg", "--data", dir / "data", "--frames", "1", "--entry", "none"});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(CommandsTest, PackedContentRunsItsMainScript) {
    dir.Write("src/config.json", R"({"timeOut": 5})");
    dir.Write("src/mainapp/lua/Comm/Main.lua",
              "local cjson = require 'cjson'\n"
              "function Main() print('Main ran ' .. cjson.encode({1, 2})) "
              "Task.Start(function() Task.WaitFrames(3) Application.Quit(7) end) end");
    Result packed = Call({"pack", dir / "src", dir / "out"});
    ASSERT_EQ(packed.code, 0) << packed.err;
    LogCapture log;
    Result r = Call({"run", "--package", dir / "out/package", "--data", dir / "data", "--entry", "script", "--frames", "100"});
    EXPECT_EQ(r.code, 7) << "Application.Quit ends the run with its code";
    EXPECT_TRUE(log.Contains(LogLevel::Log, "Main ran [1,2]"));
    EXPECT_FALSE(std::filesystem::exists(dir / "data/mainapp.txt")) << "the script entry extracts nothing";
}

TEST_F(CommandsTest, TheFrameReportHasALinePerFrameAndASummary) {
    dir.Write("src/config.json", "{}");
    dir.Write("src/mainapp/lua/Comm/Main.lua", "function Main() end");
    ASSERT_EQ(Call({"pack", dir / "src", dir / "out"}).code, 0);
    Result r = Call({"run", "--package", dir / "out/package", "--data", dir / "data", "--entry", "script", "--frames",
                     "5", "--frame-report", dir / "frames.tsv"});
    ASSERT_EQ(r.code, 0) << r.err;
    std::ifstream in(dir / "frames.tsv");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 7u) << "a header, five frames and the summary";
    EXPECT_EQ(lines[0], "frame\tms\tphase\tphase_ms\tlongest\tlongest_ms");
    for (int i = 1; i <= 5; ++i) {
        EXPECT_EQ(lines[i].substr(0, lines[i].find('\t')), std::to_string(i));
        EXPECT_EQ(std::count(lines[i].begin(), lines[i].end(), '\t'), 5) << lines[i];
    }
    EXPECT_EQ(lines[6].rfind("# 5 frames, mean ", 0), 0u) << lines[6];
    EXPECT_NE(lines[6].find(" p99 "), std::string::npos);

    Result bad = Call({"run", "--package", dir / "out/package", "--data", dir / "data", "--frames", "1",
                       "--frame-report", dir / "missing/frames.tsv"});
    EXPECT_EQ(bad.code, 2);
    EXPECT_NE(bad.err.find("cannot write the frame report"), std::string::npos) << bad.err;
}

TEST_F(CommandsTest, UnwritableDataDirectoryFailsCleanly) {
    dir.Write("pkg/config.json", "{}");
    dir.Write("blocker", "a file where a directory should be");
    Result r = Call({"run", dir / "pkg", "--data", dir / "blocker/data", "--frames", "1"});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("cannot create directory"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace lumo::app

namespace lumo::app {
namespace {

TEST_F(CommandsTest, ABadTouchesFileNamesItsLineAndExitsTwoBeforeTheRun) {
    dir.Write("pkg/config.json", "{}");
    dir.Write("bad.jsonl", "{\"frame\": 0, \"id\": 0, \"phase\": \"began\", \"x\": 1, \"y\": 1}\n{\"frame\": 1}\n");
    LogCapture log;
    Result r = Call({"run", dir / "pkg", "--data", dir / "data", "--entry", "none", "--touches", dir / "bad.jsonl"});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("bad.jsonl: line 2:"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "data")) << "nothing ran";
    Result missing = Call({"run", dir / "pkg", "--entry", "none", "--touches", dir / "none.jsonl"});
    EXPECT_EQ(missing.code, 2);
}

TEST_F(CommandsTest, ReplayedTouchesReachTheScriptsOnTheVirtualClock) {
    // Frame N of a replay runs at N/60 s; the runner's event system sends the UI events.
    dir.Write("src/config.json", "{}");
    dir.Write("src/mainapp/lua/Comm/Main.lua",
              "function Main()\n"
              "  print('events: ' .. tostring(EventSystem.current ~= nil))\n"
              "  UpdateBeat:Add(function()\n"
              "    if Input.GetMouseButtonDown(0) then print(string.format('down %.4f at %d', Time.time, Input.mousePosition.x)) end\n"
              "    if Input.GetMouseButtonUp(0) then print(string.format('up %.4f at %d', Time.time, Input.mousePosition.x)); Application.Quit(0) end\n"
              "  end)\n"
              "end\n");
    ASSERT_EQ(Call({"pack", dir / "src", dir / "out"}).code, 0);
    dir.Write("tap.jsonl", "{\"frame\": 30, \"id\": 0, \"phase\": \"began\", \"x\": 100, \"y\": 50}\n"
                           "{\"frame\": 36, \"id\": 0, \"phase\": \"ended\", \"x\": 140, \"y\": 50}\n");
    LogCapture log;
    Result r = Call({"run", dir / "out/package", "--data", dir / "data", "--entry", "script", "--touches", dir / "tap.jsonl",
                     "--frames", "600"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(log.Contains(LogLevel::Log, "events: true"));
    EXPECT_TRUE(log.Contains(LogLevel::Log, "down 0.5000 at 100"));
    EXPECT_TRUE(log.Contains(LogLevel::Log, "up 0.6000 at 140"));
    // --step alone: a slower virtual clock, the same frames.
    LogCapture slow;
    r = Call({"run", dir / "out/package", "--data", dir / "data", "--entry", "script", "--touches", dir / "tap.jsonl",
              "--step", "0.1", "--frames", "600"});
    EXPECT_TRUE(slow.Contains(LogLevel::Log, "down 3.0000 at 100"));
}

TEST_F(CommandsTest, TheDemoDragGameTakesAReplayedDragOntoItsTarget) {
    ASSERT_EQ(Call({"pack", LUMO_DEMO_CONTENT, dir / "out"}).code, 0);
    LogCapture log;
    Result r = Call({"run", dir / "out/package", "--data", dir / "data", "--entry", "script", "--touches",
                     std::string(LUMO_DEMO_CONTENT) + "/drag.jsonl", "--frames", "150"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(log.Contains(LogLevel::Log, "DemoDrag: picked up the piece"));
    EXPECT_TRUE(log.Contains(LogLevel::Log, "DemoDrag: dropped on Target"));
    // The hub's demos share the world's named layers: the drag's must not rename the one the
    // erase reveal casts on, or the cloth is never rubbed.
    bool strokesDone = false;
    for (const std::string& line : log.Lines(LogLevel::Log))
        if (line.starts_with("DemoPaint: strokes done")) {
            strokesDone = true;
            EXPECT_EQ(line.find("the cloth is 0% smooth"), std::string::npos) << line;
        }
    EXPECT_TRUE(strokesDone);
}

}  // namespace
}  // namespace lumo::app
