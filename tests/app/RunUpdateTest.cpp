// `lumo run` as the launch starts: the packaged hub extracted, then updated from
// the content server: the packed server folder served on 127.0.0.1 by the run
// itself, or the servers given with --server.
#include <atomic>
#include <filesystem>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "app/Commands.h"
#include "engine/core/Log.h"
#include "engine/files/FileUtil.h"
#include "engine/web/StaticServer.h"
#include "tests/support/TempDir.h"

namespace lumo::app {
namespace {

namespace fs = std::filesystem;
using engine::LogCapture;
using engine::LogLevel;
using lumo::test::TempDir;

// Runs one command line in this process and returns its exit code. The error stream is handed back
// only when a caller passes err, to match its text or print it with a failed expectation; standard
// output is dropped, since the tests read the log instead.
int Call(std::vector<std::string> args, std::string* err = nullptr) {
    std::ostringstream o, e;
    int code = RunCommand(args, o, e);
    if (err) *err = e.str();
    return code;
}

// Every test starts from a freshly packed hub: out/package holds what the app ships and out/server
// what a content server offers. The two differ on purpose, so the text found under data/ tells
// which of them a file came from.
class RunUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Log::SetConsole(false);
        dir.Write("src/config.json", R"({"wrapVersion": 2, "resVersion": 1, "testLocalUrl": true})");
        // Main ends the run: the scripts only start once the update is over.
        dir.Write("src/mainapp/lua/Comm/Main.lua", "function Main() Application.Quit(0) end");
        dir.Write("src/mainapp/bundles/comm/greeting.txt", "hello");
        dir.Write("src/mainapp/raw/about.txt", "packaged");
        // The overlay changes one packaged file and adds another, so a full update fetches exactly
        // two files. ServerOptionsReplaceTheBuiltInLists counts on that number.
        dir.Write("src/server-overlay/mainapp/raw/about.txt", "from the server");
        dir.Write("src/server-overlay/mainapp/raw/news.txt", "only on the server");
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with a
        // half-packed folder.
        ASSERT_EQ(Call({"pack", dir / "src", dir / "out"}), 0);
    }
    // The read's result is not checked here; callers compare with a non-empty text, and that
    // comparison is what reports a missing file.
    std::string Data(const std::string& rel) {
        std::string bytes;
        engine::ReadFile(dir / ("data/" + rel), bytes);
        return bytes;
    }

    TempDir dir;
};

TEST_F(RunUpdateTest, UpdatesFromTheEmbeddedServerThenFindsNothing) {
    for (const char* platform : {"android", "desktop"}) {
        SCOPED_TRACE(platform);
        // Both platforms share one data directory, so it is emptied to make each pass begin as a
        // first run.
        fs::remove_all(dir / "data");
        {
            // The inner block ends this capture before the second run, whose own capture must show
            // only what that run logs.
            LogCapture log;
            std::string err;
            EXPECT_EQ(
                Call({"run", dir / "out/package", "--data", dir / "data", "--platform", platform, "--frames", "600"},
                     &err),
                0)
                << err;
            EXPECT_TRUE(log.Contains(LogLevel::Log, "lumo run: serving " + (dir / "out/server")));
            EXPECT_TRUE(log.Contains(LogLevel::Log, "files updated"));
        }
        EXPECT_EQ(Data("mainappraw/about.txt"), "from the server");
        EXPECT_EQ(Data("mainappraw/news.txt"), "only on the server");
        std::string list, served;
        engine::ReadFile(dir / "data/mainapp.txt", list);
        // The platform decides which server root is read: with this config an android run uses
        // android/production/2/ and a desktop run ios/test/2/.
        std::string root = std::string(platform) == "android" ? "android/production/2/" : "ios/test/2/";
        engine::ReadFile(dir / ("out/server/" + root + "mainapp.txt"), served);
        // The list kept in the data directory is the served one plus a single newline, so the
        // comparison adds it.
        EXPECT_EQ(list, served + "\n");

        // The data directory is left as the first run made it, so this run must neither download
        // nor extract again.
        LogCapture again;
        EXPECT_EQ(Call({"run", dir / "out/package", "--data", dir / "data", "--platform", platform, "--frames", "600"}),
                  0);
        EXPECT_TRUE(again.Contains(LogLevel::Log, ": nothing to fetch"));
        EXPECT_FALSE(again.Contains("CopyFile:")) << "this build's content is already extracted";
    }
}

TEST_F(RunUpdateTest, ServerOptionsReplaceTheBuiltInLists) {
    engine::StaticServer other;
    // Call blocks this thread for the whole run, so requests are counted on another one and the
    // counter has to be atomic.
    std::atomic<int> seen{0};
    other.onRequest = [&](const engine::HttpRequest&) { ++seen; };
    // The same packed folder is served here, so the expected content stays the same and only the
    // server differs.
    ASSERT_TRUE(other.Start(dir / "out/server"));
    LogCapture log;
    // The first server is down: the probe goes on to the second.
    EXPECT_EQ(Call({"run", dir / "out/package", "--data", dir / "data", "--platform", "android", "--server",
                    "http://127.0.0.1:1", "--server", other.Url("/"), "--frames", "1200"}),
              0);
    EXPECT_TRUE(log.Contains(LogLevel::Log, "CheckURL:http://127.0.0.1:1/android/production/2/mainapp.zip.txt"));
    EXPECT_TRUE(log.Contains(LogLevel::Log, "Download From:" + other.Url("/")));
    // Both given servers are counted, although only the second one answers; the two files are
    // about.txt and news.txt.
    EXPECT_TRUE(log.Contains(LogLevel::Log, "lumo run: hub update from 2 content servers: 2 files updated"));
    EXPECT_FALSE(log.Contains("lumo run: serving"));
    EXPECT_GT(seen.load(), 0);
    EXPECT_EQ(Data("mainappraw/news.txt"), "only on the server");

    std::string err;
    // A scheme other than http or https is refused as a bad command line, with exit code 2 rather
    // than a failed run.
    EXPECT_EQ(Call({"run", dir / "out/package", "--server", "ftp://127.0.0.1/"}, &err), 2);
    EXPECT_NE(err.find("--server must be an http:// or https:// URL"), std::string::npos) << err;
}

TEST_F(RunUpdateTest, AListThatNeverEndsFailsTheUpdateAndKeepsTheHub) {
    engine::StaticServer endless;
    endless.shapeResponse = [](const engine::HttpRequest& r) {
        engine::ResponseShape shape;
        // Only the file list is endless. The probe's /android/production/2/mainapp.zip.txt does
        // not end with "/mainapp.txt", so it is answered normally and the update gets as far as
        // the list.
        shape.endless = r.path.ends_with("/mainapp.txt");
        return shape;
    };
    ASSERT_TRUE(endless.Start(dir / "out/server"));
    LogCapture log;
    // A failed update does not fail the run: the exit code is still 0.
    EXPECT_EQ(Call({"run", dir / "out/package", "--data", dir / "data", "--platform", "android", "--server",
                    endless.Url("/"), "--seconds", "5"}),
              0);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "the body passes its limit"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "failed; the installed hub stays as it was"));
    // The server's about.txt differs, so "packaged" proves the failed update replaced nothing.
    EXPECT_EQ(Data("mainappraw/about.txt"), "packaged");
}

TEST_F(RunUpdateTest, WithoutAServerFolderTheUpdateIsSkipped) {
    // With this folder gone and no --server given, the run has nothing to serve and nowhere to
    // ask.
    fs::remove_all(dir / "out/server");
    LogCapture log;
    EXPECT_EQ(Call({"run", dir / "out/package", "--data", dir / "data", "--platform", "android", "--frames", "600"}),
              0);
    EXPECT_TRUE(log.Contains(LogLevel::Log, "lumo run: hub update skipped: no content server"));
    EXPECT_EQ(Data("mainappraw/about.txt"), "packaged") << "extracted from the package";
}

}  // namespace
}  // namespace lumo::app
