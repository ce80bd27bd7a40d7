// What the download tests share: a world on the virtual clock beside a loopback
// content server in a temporary directory, and helpers to step it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/web/WebRequests.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServer.h"

namespace lumo::update_test {

using engine::LogCapture;
using engine::LogLevel;
using test::ServeRule;

// Bytes that catch truncation and reordering (zeros included).
inline std::string Pattern(size_t n, unsigned seed = 0) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 251 + seed * 17) & 0xff);
    return s;
}

inline bool Exists(const std::string& path) { return std::filesystem::exists(path); }

inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Every file left under `dir`, relative; to catch temporary files left behind.
inline std::vector<std::string> FilesUnder(const std::string& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto& e : std::filesystem::recursive_directory_iterator(dir, ec))
        if (e.is_regular_file()) out.push_back(std::filesystem::relative(e.path(), dir).string());
    std::sort(out.begin(), out.end());
    return out;
}

class UpdateTest : public ::testing::Test {
protected:
    UpdateTest() : clock(new engine::VirtualClock()), world(std::unique_ptr<engine::Clock>(clock)) {
        engine::Log::SetConsole(false);
        std::filesystem::create_directories(out.Path());
    }

    // Steps frames, letting the network catch up between them, until `done`.
    // Without a transfer running it waits for a worker job (an unzip, a write) to
    // end instead: a slow disk then costs time, not frames.
    bool StepUntil(const std::function<bool()>& done, int maxFrames = 1500) {
        for (int i = 0; i < maxFrames; ++i) {
            if (done()) return true;
            if (web.ActiveCount() > 0)
                web.WaitForActivity(20);
            else
                world.Workers().WaitForJob(20);
            world.Step();
        }
        return done();
    }
    // Steps until the server has seen `count` requests for `path`.
    bool StepUntilRequested(const std::string& path, size_t count = 1) {
        return StepUntil([&] { return server.RequestsFor(path).size() >= count; });
    }

    // Destroyed in reverse: the world (and its connections) before the server.
    test::TempDir content;  // what the server serves
    test::TempDir out;      // where downloads go
    test::TestServer server{content.Path()};
    engine::VirtualClock* clock;  // owned by the world
    engine::World world;
    engine::WebRequests& web = engine::WebRequests::Of(world);
};

}  // namespace lumo::update_test
