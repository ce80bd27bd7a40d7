#include <filesystem>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "app/Commands.h"
#include "app/Packer.h"
#include "engine/bundles/AssetBundle.h"
#include "engine/bundles/BundleManifest.h"
#include "engine/bundles/TextAsset.h"
#include "engine/core/Log.h"
#include "engine/files/FileUtil.h"
#include "tests/support/TempDir.h"

namespace lumo::app {
namespace {

namespace fs = std::filesystem;
using lumo::test::TempDir;

std::map<std::string, std::string> ReadTree(const fs::path& root) {
    std::map<std::string, std::string> out;
    for (auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) {
            std::string bytes;
            engine::ReadFile(e.path().string(), bytes);
            out[fs::relative(e.path(), root).generic_string()] = bytes;
        }
    return out;
}

class PackerTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Log::SetConsole(false);
        src.Write("config.json", R"({"wrapVersion": 2, "androidLocalPro": "game1"})");
        src.Write("mainapp/lua/Comm/Main.lua", "function Main() end");
        src.Write("mainapp/lua/Comm/Deep/Tool.lua", "return {}");
        src.Write("mainapp/bundles/Comm/greeting.txt", "hi");
        src.Write("mainapp/bundles/Comm/data.bytes", std::string("\0\1\2", 3));
        src.Write("mainapp/bundles/home/home.template.json", R"({"name": "Home"})");
        src.Write("mainapp/bundles/home/bundle.json", R"({"dependencies": ["comm.zorb3d"]})");
        src.Write("mainapp/raw/notes/a.txt", "raw a");
        src.Write("Game1/lua/Game1/Start.lua", "return 1");
        src.Write("Game1/bundles/level/map.json", "{}");
    }
    PackResult Pack() { return Packer::Pack(src.Path(), out.Path(), nullptr); }
    std::string PackagePath(const std::string& rel) { return (fs::path(out.Path()) / "package" / rel).string(); }

    TempDir src, out;
};

TEST_F(PackerTest, LaysOutThePackage) {
    PackResult r = Pack();
    ASSERT_TRUE(r.errors.empty()) << r.errors[0];
    auto tree = ReadTree(fs::path(out.Path()) / "package");
    for (const char* f : {"config.json", "lua/lua_comm.zorb3d", "lua/lua_comm_deep.zorb3d", "lua/lua_game1.zorb3d",
                          "lua/lua.zorb3d", "lua/lua_math.zorb3d", "lua/lua_system.zorb3d",
                          "lua/lua_system_reflection.zorb3d", "lua/lua_zorbengine.zorb3d", "lua/lua_misc.zorb3d",
                          "lua/lua_cjson.zorb3d", "mainapp/comm.zorb3d", "mainapp/home.zorb3d", "mainapp/mainapp",
                          "game1/level.zorb3d", "game1/game1", "mainappraw/notes/a.txt"})
        EXPECT_TRUE(tree.count(f)) << f;
    EXPECT_EQ(tree["config.json"], R"({"wrapVersion": 2, "androidLocalPro": "game1"})");
    EXPECT_EQ(tree["mainappraw/notes/a.txt"], "raw a");
    EXPECT_EQ(r.scripts, 3);

    engine::AssetBundle* comm = engine::AssetBundle::LoadFromMemory(tree["lua/lua_comm.zorb3d"]);
    ASSERT_NE(comm, nullptr);
    EXPECT_EQ(comm->AssetNames(), std::vector<std::string>{"Main.lua.bytes"});
    EXPECT_EQ(comm->LoadAsset<engine::TextAsset>("Main.lua.bytes")->Text(), "function Main() end");
    comm->Unload(true);

    engine::AssetBundle* assets = engine::AssetBundle::LoadFromMemory(tree["mainapp/comm.zorb3d"]);
    ASSERT_NE(assets, nullptr);
    EXPECT_EQ(assets->AssetNames(), (std::vector<std::string>{"data", "greeting"}));
    EXPECT_EQ(assets->LoadAsset<engine::TextAsset>("data")->Bytes(), std::string_view("\0\1\2", 3));
    assets->Unload(true);

    engine::AssetBundle* manifest = engine::AssetBundle::LoadFromMemory(tree["mainapp/mainapp"]);
    ASSERT_NE(manifest, nullptr);
    auto* m = manifest->LoadAsset<engine::BundleManifest>("AssetBundleManifest");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetAllDependencies("home.zorb3d"), std::vector<std::string>{"comm.zorb3d"});
    manifest->Unload(true);
}

TEST_F(PackerTest, PackingTwiceGivesTheSameBytes) {
    ASSERT_TRUE(Pack().errors.empty());
    auto first = ReadTree(fs::path(out.Path()) / "package");
    ASSERT_TRUE(Pack().errors.empty());
    EXPECT_EQ(ReadTree(fs::path(out.Path()) / "package"), first);
}

TEST_F(PackerTest, ErrorsNameTheFileAndKeepTheOldPackage) {
    ASSERT_TRUE(Pack().errors.empty());
    auto before = ReadTree(fs::path(out.Path()) / "package");
    struct Case {
        const char* file;
        const char* content;
        const char* message;
    } cases[] = {
        {"mainapp/lua/Comm/Broken.lua", "function (", "Broken.lua"},
        {"mainapp/bundles/comm/thing.xyz", "?", "thing.xyz: unknown asset type"},
        {"mainapp/bundles/comm/greeting.json", "{}", "also made from"},
        {"mainapp/bundles/home/bundle.json", "[1]", "bundle.json: must be"},
        {"mainapp/bundles/home/bad.template.json", "{oops", "bad.template.json: not valid JSON"},
        {"config.json", R"({"wrapVersion": "two"})", "config.json: \"wrapVersion\" must be a whole number"},
        {"mainapp/bundles/home/bundle.json", R"({"dependencies": ["nowhere.zorb3d"]})", "depends on nowhere.zorb3d"},
    };
    for (const Case& c : cases) {
        std::string saved;
        bool existed = engine::ReadFile((fs::path(src.Path()) / c.file).string(), saved);
        src.Write(c.file, c.content);
        PackResult r = Pack();
        ASSERT_FALSE(r.errors.empty()) << c.file;
        EXPECT_NE(r.errors[0].find(c.message), std::string::npos) << r.errors[0];
        EXPECT_EQ(ReadTree(fs::path(out.Path()) / "package"), before) << c.file;
        if (existed) src.Write(c.file, saved);
        else fs::remove(fs::path(src.Path()) / c.file);
    }
}

TEST_F(PackerTest, CommandLine) {
    std::ostringstream o, e;
    EXPECT_EQ(RunCommand({"pack", src.Path()}, o, e), 2);
    EXPECT_EQ(RunCommand({"pack", src / "missing", out.Path()}, o, e), 2);
    EXPECT_EQ(RunCommand({"pack", src.Path(), out.Path()}, o, e), 0) << e.str();
    EXPECT_NE(o.str().find("lumo pack:"), std::string::npos);
    src.Write("mainapp/lua/Comm/Broken.lua", "end end");
    std::ostringstream o2, e2;
    EXPECT_EQ(RunCommand({"pack", src.Path(), out.Path()}, o2, e2), 1);
    EXPECT_NE(e2.str().find("Broken.lua"), std::string::npos);
    EXPECT_NE(e2.str().find("nothing written"), std::string::npos);
}

}  // namespace
}  // namespace lumo::app
