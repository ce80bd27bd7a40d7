// The demo content's sub-app flow under `lumo run --platform android`: its hub
// script downloads one sub-app, queues them all in the background, hears the
// queued one's end by joining it, and deletes the first again.
// It runs after the launch and one return to the hub through the loading page, which the
// demo makes 10.5 s into the run (so 1,260 frames at 60 a second).
#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/Commands.h"
#include "engine/core/Log.h"
#include "tests/support/TempDir.h"

namespace lumo::app {
namespace {

namespace fs = std::filesystem;
using engine::LogCapture;
using engine::LogLevel;

TEST(RunSonAppTest, TheDemoHubDeliversQueuesAndDeletesSubApps) {
    engine::Log::SetConsole(false);
    test::TempDir dir;
    std::ostringstream out, err;
    ASSERT_EQ(RunCommand({"pack", LUMO_DEMO_CONTENT, dir / "out"}, out, err), 0) << err.str();
    LogCapture log;
    ASSERT_EQ(
        RunCommand({"run", dir / "out/package", "--data", dir / "data", "--platform", "android", "--frames", "1260"},
                   out, err),
        0)
        << err.str();
    const std::vector<std::string> expected = {
        "Main: downloading balloons",
        "Main: downloaded balloons, installed true",
        "Main: queued balloons, puzzle in the background",
        "Main: the background delivered puzzle, installed true",
        "Main: deleted balloons, installed false",
    };
    std::vector<std::string> flow;
    for (const std::string& line : log.Lines(LogLevel::Log))
        if (std::find(expected.begin(), expected.end(), line) != expected.end()) flow.push_back(line);
    EXPECT_EQ(flow, expected);
    EXPECT_TRUE(log.Contains(LogLevel::Log, "Main: 30 frames run")) << "the rest of the demo runs as before";
    EXPECT_TRUE(fs::is_regular_file(dir / "data/puzzle.txt"));
    EXPECT_TRUE(fs::is_directory(dir / "data/puzzle"));
    EXPECT_FALSE(fs::exists(dir / "data/balloons.txt"));
    EXPECT_FALSE(fs::exists(dir / "data/balloons"));
    for (const char* archive : {"puzzle.zip", "puzzlelua.zip", "puzzleraw.zip"})
        EXPECT_FALSE(fs::exists(dir / (std::string("data/") + archive))) << archive;
}

}  // namespace
}  // namespace lumo::app
