// Preferences on disk: kept across a restart, replaced whole, corrupt files set aside.
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/files/FileUtil.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/TempDir.h"

namespace lumo::engine {
namespace {

namespace fs = std::filesystem;
using lumo::test::TempDir;

// Both paths lie inside the temporary directory and do not exist yet; SetDirectories has to create
// them.
Directories DirsIn(const TempDir& dir) {
    Directories d;
    d.writableDir = dir / "writable";
    d.cacheDir = dir / "cache";
    return d;
}

// A set is used because directory_iterator gives no fixed order. Comparing the whole set also
// catches stray files, such as a temporary one left by a save.
std::set<std::string> Names(const std::string& dir) {
    std::set<std::string> out;
    for (auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

// With exceptions off, malformed text gives a discarded value instead of throwing. EXPECT is used
// because ASSERT needs a function that returns void.
nlohmann::json ReadJson(const std::string& path) {
    std::string text;
    EXPECT_TRUE(ReadFile(path, text));
    return nlohmann::json::parse(text, nullptr, false);
}

TEST(Preferences, ValuesSurviveARestart) {
    TempDir dir;
    const Directories dirs = DirsIn(dir);
    // The length is given because a plain C string would stop at the NUL after two bytes. The nine
    // are ff, fe, NUL, the five letters and 80.
    const std::string raw("\xff\xfe\0bytes\x80", 9);  // not UTF-8, with a NUL inside
    {
        World w;
        ASSERT_TRUE(w.SetDirectories(dirs));
        EXPECT_TRUE(fs::is_directory(dirs.cacheDir));
        w.Prefs().SetInt("level", -12);
        w.Prefs().SetFloat("volume", 0.3f);
        w.Prefs().SetString("name", "Zo\xc3\xab");
        w.Prefs().SetString("raw", raw);
        w.Prefs().SetString("gone", "soon");
        w.Step();
        EXPECT_TRUE(fs::exists(dirs.writableDir + "/preferences.json")) << "not saved at the frame end";
        // The frame above has already saved "gone", so only the save made as the world is
        // destroyed can remove it from the file.
        w.Prefs().DeleteKey("gone");
        w.Prefs().SetInt("late", 5);  // no frame follows: saved as the world goes
    }
    EXPECT_EQ(Names(dirs.writableDir), std::set<std::string>{"preferences.json"});

    World w;
    ASSERT_TRUE(w.SetDirectories(dirs));
    EXPECT_EQ(w.Prefs().GetInt("level"), -12);
    // Exact equality is intended: 0.3f has no exact binary form, so the stored text must keep
    // enough digits to restore the same float.
    EXPECT_EQ(w.Prefs().GetFloat("volume"), 0.3f);
    EXPECT_EQ(w.Prefs().GetString("name"), "Zo\xc3\xab");
    EXPECT_EQ(w.Prefs().GetString("raw"), raw);
    EXPECT_FALSE(w.Prefs().HasKey("gone"));
    EXPECT_EQ(w.Prefs().GetInt("late"), 5);
    EXPECT_EQ(w.Prefs().GetInt("name", 7), 7);  // another type answers the fallback
}

TEST(Preferences, ASaveReplacesTheFileWhole) {
    TempDir dir;
    World w;
    ASSERT_TRUE(w.SetDirectories(DirsIn(dir)));
    const std::string path = w.Prefs().Path();
    w.Prefs().SetInt("v", 1);
    w.Step();
    // A link to the old file keeps the old bytes only if the save renames a new file over it.
    fs::create_hard_link(path, dir / "before.json");
    w.Prefs().SetInt("v", 2);
    w.Step();
    // Had the save written in place, both names would share the new bytes and this would read 2.
    // The link lies outside the writable directory, so it does not disturb the name check below.
    EXPECT_EQ(ReadJson(dir / "before.json")["v"]["value"], 1);
    EXPECT_EQ(ReadJson(path)["v"]["value"], 2);
    EXPECT_EQ(Names(fs::path(path).parent_path().string()), std::set<std::string>{"preferences.json"});
}

TEST(Preferences, AKeyThatIsNotUtf8IsLeftOutAndTheRestSaves) {
    TempDir dir;
    const Directories dirs = DirsIn(dir);
    LogCapture log;
    {
        World w;
        ASSERT_TRUE(w.SetDirectories(dirs));
        w.Prefs().SetString("\xff\xfe", "x");
        w.Prefs().SetInt("fine", 1);
        // The JSON library throws by default when it writes text that is not UTF-8, so the bad key
        // must be dealt with before that. The log names it by its bytes in hex. Values are not
        // limited in this way, as the raw string in the restart test shows.
        EXPECT_NO_THROW(w.Step());
        EXPECT_TRUE(log.Contains(LogLevel::Error, "fffe"));
    }
    World w;
    ASSERT_TRUE(w.SetDirectories(dirs));
    EXPECT_EQ(w.Prefs().GetInt("fine"), 1);
}

TEST(Preferences, ACorruptFileIsSetAsideAndTheStoreStartsEmpty) {
    // The first text is JSON cut short; the second is valid JSON, but an array where the store
    // needs an object.
    for (const std::string& bad : {std::string(R"({"level": {"type": "int", "value": 3)"), std::string("[1, 2]"),
                                  std::string("")}) {
        SCOPED_TRACE(bad);
        TempDir dir;
        const Directories dirs = DirsIn(dir);
        const std::string path = dirs.writableDir + "/preferences.json";
        fs::create_directories(dirs.writableDir);
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before the world opens the file.
        std::ofstream(path, std::ios::binary) << bad;

        LogCapture log;
        {
            World w;
            ASSERT_TRUE(w.SetDirectories(dirs));
            EXPECT_TRUE(log.Contains(LogLevel::Error, ".bad"));
            EXPECT_FALSE(w.Prefs().HasKey("level"));
            std::string kept;
            ASSERT_TRUE(ReadFile(path + ".bad", kept));
            EXPECT_EQ(kept, bad);
            w.Prefs().SetInt("level", 4);
            w.Step();
        }
        // A second world shows that the file written after the bad one was moved away can be read
        // again.
        World w;
        ASSERT_TRUE(w.SetDirectories(dirs));
        EXPECT_EQ(w.Prefs().GetInt("level"), 4);
    }
}

TEST(Preferences, ValuesSetBeforeTheDirectoriesAreKept) {
    TempDir dir;
    const Directories dirs = DirsIn(dir);
    {
        World w;
        ASSERT_TRUE(w.SetDirectories(dirs));
        w.Prefs().SetInt("kept", 1);
        w.Prefs().SetInt("early", 1);
    }
    {
        World w;
        // The file holds early = 1, and this value is set before it is read. Loading must merge
        // the two: the newer 2 wins, and kept comes from the file.
        w.Prefs().SetInt("early", 2);  // before the store has its file
        ASSERT_TRUE(w.SetDirectories(dirs));
        EXPECT_EQ(w.Prefs().GetInt("early"), 2);
        EXPECT_EQ(w.Prefs().GetInt("kept"), 1);
    }
    // Reading once more proves that the merged value was saved too, and not just held in memory.
    World w;
    ASSERT_TRUE(w.SetDirectories(dirs));
    EXPECT_EQ(w.Prefs().GetInt("early"), 2);
}

}  // namespace
}  // namespace lumo::engine
