// docs/lua-guide.md runs: its content files are packed, and each Lua snippet runs
// as Comm/Main.lua under `lumo run --entry script --strict`, logging the lines its
// "-- prints:" comments name.
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "app/Commands.h"
#include "engine/core/Log.h"
#include "tests/support/TempDir.h"

namespace lumo::app {
namespace {

using engine::LogCapture;
using engine::LogLevel;
using lumo::test::TempDir;

struct Block {
    std::string lang, info, text;
};

std::vector<Block> FencedBlocks(const std::string& markdown) {
    std::vector<Block> blocks;
    std::istringstream in(markdown);
    std::string line;
    Block* open = nullptr;
    while (std::getline(in, line)) {
        if (line.rfind("```", 0) == 0) {
            if (open) {
                open = nullptr;
                continue;
            }
            std::string head = line.substr(3);
            size_t space = head.find(' ');
            blocks.push_back({head.substr(0, space), space == std::string::npos ? "" : head.substr(space + 1), ""});
            open = &blocks.back();
        } else if (open) {
            open->text += line + "\n";
        }
    }
    return blocks;
}

std::vector<std::string> Words(const std::string& s) {
    std::istringstream in(s);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

TEST(LuaGuideTest, EverySnippetRunsAndPrintsWhatItSays) {
    engine::Log::SetConsole(false);
    std::ifstream file(LUMO_SOURCE_DIR "/docs/lua-guide.md");
    std::stringstream markdown;
    markdown << file.rdbuf();
    TempDir dir;
    std::vector<Block> snippets;
    for (const Block& b : FencedBlocks(markdown.str())) {
        if (b.info.empty() || b.info.rfind("--", 0) == 0) {
            if (b.lang == "lua") snippets.push_back(b);
        } else {
            dir.Write("src/" + b.info, b.text);  // a file of the guide's content folder
        }
    }
    ASSERT_GE(snippets.size(), 5u);
    int n = 0;
    for (const Block& s : snippets) {
        SCOPED_TRACE(s.text);
        std::string out = dir / ("out" + std::to_string(++n));
        dir.Write("src/mainapp/lua/Comm/Main.lua", s.text);
        std::ostringstream o, e;
        ASSERT_EQ(RunCommand({"pack", dir / "src", out}, o, e), 0) << e.str();
        std::vector<std::string> args = {"run", "--package", out + "/package", "--data", dir / ("data" + std::to_string(n)),
                                         "--entry", "script", "--strict", "--frames", "600"};
        for (const std::string& w : Words(s.info)) args.push_back(w);
        LogCapture log;
        EXPECT_EQ(RunCommand(args, o, e), 0);
        std::istringstream lines(s.text);
        for (std::string line; std::getline(lines, line);) {
            size_t at = line.find("-- prints: ");
            if (at == std::string::npos) continue;
            std::string expected = line.substr(at + 11);
            EXPECT_TRUE(log.Contains(LogLevel::Log, expected)) << "missing: " << expected;
        }
    }
}

}  // namespace
}  // namespace lumo::app
