// `lumo run --source`: what the watcher notices, how a reload names what changed,
// and the demo reloaded for real: a saved edit restarts the hub with it and keeps
// data.db, a changed sub-app is fetched anew, a broken script keeps the old content.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "app/Commands.h"
#include "app/SourceWatch.h"
#include "engine/core/Log.h"
#include "engine/files/FileUtil.h"
#include "tests/support/TempDir.h"

namespace lumo::app {
namespace {

namespace fs = std::filesystem;
using engine::LogCapture;
using engine::LogLevel;
using lumo::test::TempDir;

TEST(SourceWatchTest, NoticesChangesInFoldersMadeLaterButNotInHiddenOnes) {
    TempDir dir;
    dir.Write("src/.git/HEAD", "ref");
    dir.Write("src/mainapp/lua/Comm/Main.lua", "a");
    SourceWatch watch;
    std::string why;
    ASSERT_TRUE(watch.Start(dir / "src", why)) << why;
    EXPECT_FALSE(watch.Poll());
    dir.Write("src/mainapp/lua/Comm/Main.lua", "b");
    EXPECT_TRUE(watch.Poll());
    EXPECT_FALSE(watch.Poll()) << "each change is told once";
    fs::create_directories(dir / "src/puzzle/lua/Puzzle");
    EXPECT_TRUE(watch.Poll());
    dir.Write("src/puzzle/lua/Puzzle/Main.lua", "c");
    EXPECT_TRUE(watch.Poll()) << "a folder made after the start is watched, with the folders it already held";
    dir.Write("src/.git/HEAD", "other");
    EXPECT_FALSE(watch.Poll());
    EXPECT_FALSE(SourceWatch().Start(dir / "missing", why));
}

TEST(SourceWatchTest, ChangesAreNamedByKindAndApp) {
    struct Edit {
        const char* path;
        const char* bytes;  // null: removed
    };
    struct Case {
        std::vector<Edit> edits;
        const char* summary;
        std::set<std::string> apps;
    } cases[] = {
        {{{"mainapp/lua/Comm/Main.lua", "x = 2"}}, "1 script", {"mainapp"}},
        {{{"mainapp/lua/Comm/Main.lua", "x = 2"}, {"mainapp/lua/Comm/New.lua", "y = 1"},
          {"mainapp/bundles/comm/greeting.txt", "hi"}, {"mainapp/bundles/comm/badge.png", "png"}},
         "2 scripts, 1 bundle",
         {"mainapp"}},
        {{{"puzzle/raw/about.txt", "new"}, {"resources/sound/pop.wav", nullptr}}, "1 raw file, 1 loose file", {"puzzle"}},
        {{{"balloons/bundles/home/title.txt", "t2"}, {"scenes/Launch.scene.json", "{}"}, {"config.json", "{}"}},
         "1 bundle, 1 scene, config.json",
         {"balloons"}},
        {{{"server-overlay/mainapp/raw/news.txt", "n"}, {"mainapp/notes.md", "n"}}, "1 server file, 1 file", {}},
        {{{"mainapp/lua/Comm/Main.lua", "x = 1"}}, "", {}},  // saved again with the same bytes
        {{{"mainapp/lua/Comm/.Main.lua.swp", "swap"}, {".cache/x", "y"}, {"CMakeLists.txt", "z"}}, "", {}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.Write("src/config.json", "{\"wrapVersion\": 1}");
        dir.Write("src/mainapp/lua/Comm/Main.lua", "x = 1");
        dir.Write("src/mainapp/bundles/comm/greeting.txt", "hello");
        dir.Write("src/mainapp/bundles/comm/badge.png", "p");
        dir.Write("src/puzzle/raw/about.txt", "old");
        dir.Write("src/balloons/bundles/home/title.txt", "t");
        dir.Write("src/resources/sound/pop.wav", "w");
        dir.Write("src/server-overlay/mainapp/raw/news.txt", "m");
        SourceSnapshot before = TakeSnapshot(dir / "src");
        // A later time for every rewrite: the digest decides, not the time.
        fs::file_time_type later = fs::file_time_type::clock::now() + std::chrono::seconds(5);
        for (const Edit& e : c.edits) {
            if (!e.bytes) {
                fs::remove(dir / ("src/" + std::string(e.path)));
                continue;
            }
            dir.Write("src/" + std::string(e.path), e.bytes);
            fs::last_write_time(dir / ("src/" + std::string(e.path)), later);
        }
        SourceChanges changes = CompareSnapshots(before, TakeSnapshot(dir / "src", before));
        EXPECT_EQ(changes.summary, c.summary) << c.edits.front().path;
        EXPECT_EQ(changes.apps, c.apps) << c.edits.front().path;
    }
}

// Copies the demo's source, leaving out what is not content.
void CopyDemo(const std::string& to) {
    fs::copy(LUMO_DEMO_CONTENT, to, fs::copy_options::recursive);
    fs::remove(fs::path(to) / "CMakeLists.txt");
}

// Saved as many editors do: a hidden file beside it, renamed over it.
bool Save(const std::string& file, const std::string& text) {
    fs::path p(file), temp = p.parent_path() / ("." + p.filename().string() + ".saving");
    {
        std::ofstream f(temp, std::ios::binary | std::ios::trunc);
        f << text;
        if (!f) return false;
    }
    std::error_code ec;
    fs::rename(temp, p, ec);
    return !ec;
}

void Edit(const std::string& file, const std::string& from, const std::string& to) {
    std::string text;
    ASSERT_TRUE(engine::ReadFile(file, text)) << file;
    size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    ASSERT_TRUE(Save(file, text)) << file;
}

size_t Count(const LogCapture& log, LogLevel level, const std::string& needle) {
    size_t n = 0;
    for (const std::string& line : log.Lines(level)) n += line.find(needle) != std::string::npos;
    return n;
}

// Waits until `done` holds, for what the run on the other thread does; false after
// a minute (a reload takes well under a second: this bound only stops a broken run).
bool Eventually(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

bool WaitFor(const LogCapture& log, LogLevel level, const std::string& needle, size_t times = 1) {
    return Eventually([&] { return Count(log, level, needle) >= times; });
}

TEST(SourceReloadTest, ASavedEditRestartsTheHubWithItAndABrokenScriptKeepsTheRunningContent) {
    engine::Log::SetConsole(false);
    TempDir dir;
    const std::string src = dir / "src";
    CopyDemo(src);
    LogCapture log;
    int code = -1;
    std::ostringstream out, err;
    std::thread run([&] {
        code = RunCommand({"run", "--source", src, "--data", dir / "data", "--seconds", "300"}, out, err);
    });
    struct Stop {
        std::thread& run;
        ~Stop() {
            RequestStop();
            run.join();
        }
    } stop{run};

    // The whole demo ran once: the hub, its data, the sub-app the background delivered.
    ASSERT_TRUE(WaitFor(log, LogLevel::Log, "Main: the background delivered puzzle")) << err.str();
    ASSERT_TRUE(WaitFor(log, LogLevel::Log, "Main: deleted balloons"));
    EXPECT_TRUE(log.Contains(LogLevel::Log, "DemoStore: run 1 "));

    // Three saves: they may reach one reload or, on a slow machine, more; what runs
    // in the end holds all three.
    Edit(src + "/mainapp/lua/Comm/Main.lua", "\"Main: the hub starts on \"", "\"Main: the edited hub starts on \"");
    Edit(src + "/mainapp/bundles/comm/greeting.txt", "Welcome", "Welcome back");
    Edit(src + "/puzzle/raw/about.txt", "", "Edited. ");
    ASSERT_TRUE(WaitFor(log, LogLevel::Log, "Main: the edited hub starts on desktop"));
    ASSERT_TRUE(WaitFor(log, LogLevel::Log, "Main: Welcome back")) << "the new bundle, not the one laid down before";
    // Each reload says what it changed.
    for (const char* kind : {"1 script", "1 bundle", "1 raw file"})
        EXPECT_TRUE(Eventually([&] {
            for (const std::string& line : log.Lines(LogLevel::Log))
                if (line.rfind("lumo run: reloaded: ", 0) == 0 && line.find(kind) != std::string::npos) return true;
            return false;
        })) << kind;
    EXPECT_TRUE(log.Contains(LogLevel::Log, "DemoStore: run 2 ")) << "data.db survives the reload";
    // The changed sub-app was uninstalled, so the hub's queue fetched the new one.
    std::string about;
    EXPECT_TRUE(Eventually([&] {
        return engine::ReadFile(dir / "data/puzzleraw/about.txt", about) && about.rfind("Edited. ", 0) == 0;
    })) << about;

    // A script that does not compile: its error, and the running hub stays.
    const size_t starts = Count(log, LogLevel::Log, "Main: the edited hub starts");
    std::string main;
    ASSERT_TRUE(engine::ReadFile(src + "/mainapp/lua/Comm/Main.lua", main));
    ASSERT_TRUE(Save(src + "/mainapp/lua/Comm/Main.lua", main + "\nfunction broken(\n"));
    ASSERT_TRUE(WaitFor(log, LogLevel::Warning, "the running content stays"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Main.lua")) << "the error names the file";
    EXPECT_EQ(Count(log, LogLevel::Log, "Main: the edited hub starts"), starts) << "no restart";

    // Mended: the next reload names what differs from the running content.
    std::string mended = main;
    mended.replace(mended.find("the edited hub"), 14, "the mended hub");
    ASSERT_TRUE(Save(src + "/mainapp/lua/Comm/Main.lua", mended));
    ASSERT_TRUE(WaitFor(log, LogLevel::Log, "Main: the mended hub starts"));
    EXPECT_TRUE(WaitFor(log, LogLevel::Log, "lumo run: reloaded: 1 script ("));
    EXPECT_TRUE(log.Lines(LogLevel::Exception).empty());
}

TEST(SourceReloadTest, BadSourcesEndTheRunAtOnce) {
    engine::Log::SetConsole(false);
    TempDir dir;
    dir.Write("broken/config.json", "{\"wrapVersion\": 1, \"resVersion\": 1}");
    dir.Write("broken/mainapp/lua/Comm/Main.lua", "function Main(");
    struct Case {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--source", dir / "missing"}, "source folder not found"},
        {{"--source", dir / "broken"}, "does not pack (1 error(s))"},
        {{"--source", dir / "broken", dir / "package"}, "give no package as well"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"run"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {"--data", dir / "data", "--frames", "1"});
        std::ostringstream out, err;
        EXPECT_EQ(RunCommand(args, out, err), 2) << c.says;
        EXPECT_NE(err.str().find(c.says), std::string::npos) << err.str();
    }
}

}  // namespace
}  // namespace lumo::app
