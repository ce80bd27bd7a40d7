/*
 * Packs a small content folder and compares what comes out byte for byte: loose files, bundles,
 * checksum lists, zip archives and the server's version folders. The fixture holds two temporary
 * folders, one with the source and one for the output; a test changes source files, packs, and
 * reads the output back as a map from relative path to bytes. Such maps compare whole trees at
 * once, so tests on failures make a good pack first, keep its map and hold the next result against
 * it. The zip encoder and the suggestions for misspelt names are tested without a pack.
 */
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/Commands.h"
#include "app/PackChecks.h"
#include "app/Packer.h"
#include "engine/bundles/AssetBundle.h"
#include "engine/bundles/BundleManifest.h"
#include "engine/bundles/TextAsset.h"
#include "engine/core/Log.h"
#include "engine/files/FileUtil.h"
#include "script/Util.h"
#include "update/ZipArchive.h"
#include "tests/support/Media.h"
#include "tests/support/TempDir.h"

namespace lumo::app {
namespace {

namespace fs = std::filesystem;
using lumo::test::TempDir;

// Keys are relative to root and use forward slashes, so trees under different roots compare equal
// when their files do. Directories leave no entry: an empty folder goes unnoticed here. A root
// that does not exist makes the iterator throw.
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

// A pack without errors; a failed one names them all.
::testing::AssertionResult Packed(const PackResult& r) {
    if (r.errors.empty()) return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure() << "the pack failed:";
    for (const std::string& e : r.errors) failure << "\n  " << e;
    return failure;
}

// googletest builds a new fixture for each test, so the source and output folders start afresh and
// a test may spoil them.
class PackerTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Log::SetConsole(false);
        // The wrapVersion 2 turns up as the folder name in the server paths ("ios/test/2/",
        // "android/test/amazon-2/"), and androidLocalPro names the sub-app that gets its own list
        // and archives in the package.
        src.Write("config.json", R"({"wrapVersion": 2, "androidLocalPro": "game1"})");
        src.Write("mainapp/lua/Comm/Main.lua", "function Main() end");
        // A script folder makes a bundle of its own and does not take in its subfolders: Comm
        // gives lua_comm, Comm/Deep gives lua_comm_deep.
        src.Write("mainapp/lua/Comm/Deep/Tool.lua", "return {}");
        src.Write("mainapp/bundles/Comm/greeting.txt", "hi");
        // The length has to be given, because the data starts with a zero byte and a plain C
        // string would end there, empty.
        src.Write("mainapp/bundles/Comm/data.bytes", std::string("\0\1\2", 3));
        src.Write("mainapp/bundles/home/home.template.json", R"({"name": "Home"})");
        // This dependency is read back from the manifest bundle in LaysOutThePackage.
        src.Write("mainapp/bundles/home/bundle.json", R"({"dependencies": ["comm.zorb3d"]})");
        src.Write("mainapp/raw/notes/a.txt", "raw a");
        // The capital G is lost on the way: the output says game1/level.zorb3d and
        // lua_game1.zorb3d.
        src.Write("Game1/lua/Game1/Start.lua", "return 1");
        src.Write("Game1/bundles/level/map.json", "{}");
    }
    // The null stream means no progress output. Calling this again in one test packs over the
    // earlier output, which is what the repack and failure tests build on.
    PackResult Pack() { return Packer::Pack(src.Path(), out.Path(), nullptr); }
    std::string PackagePath(const std::string& rel) { return (fs::path(out.Path()) / "package" / rel).string(); }

    // A pack puts two folders side by side into out: package and server.
    TempDir src, out;
};

TEST_F(PackerTest, LaysOutThePackage) {
    PackResult r = Pack();
    ASSERT_TRUE(Packed(r));
    auto tree = ReadTree(fs::path(out.Path()) / "package");
    // The fixture writes no scripts for lua_math, lua_system, lua_cjson and their like, so these
    // bundles must come from the packer itself. mainapp/mainapp and game1/game1 carry the name of
    // their own folder; the first is opened below as the app's manifest.
    for (const char* f : {"config.json", "lua/lua_comm.zorb3d", "lua/lua_comm_deep.zorb3d", "lua/lua_game1.zorb3d",
                          "lua/lua.zorb3d", "lua/lua_math.zorb3d", "lua/lua_system.zorb3d",
                          "lua/lua_system_reflection.zorb3d", "lua/lua_zorbengine.zorb3d", "lua/lua_misc.zorb3d",
                          "lua/lua_cjson.zorb3d", "mainapp/comm.zorb3d", "mainapp/home.zorb3d", "mainapp/mainapp",
                          "game1/level.zorb3d", "game1/game1", "mainappraw/notes/a.txt"})
        EXPECT_TRUE(tree.count(f)) << f;
    EXPECT_EQ(tree["config.json"], R"({"wrapVersion": 2, "androidLocalPro": "game1"})");
    EXPECT_EQ(tree["mainappraw/notes/a.txt"], "raw a");
    // The three are Main.lua, Tool.lua and Start.lua; scripts the packer adds by itself are not in
    // the count.
    EXPECT_EQ(r.scripts, 3);

    engine::AssetBundle* comm = engine::AssetBundle::LoadFromMemory(tree["lua/lua_comm.zorb3d"]);
    ASSERT_NE(comm, nullptr);
    // Tool.lua is missing here because it lies one folder deeper. The stored name is the script's
    // file name with .bytes added.
    EXPECT_EQ(comm->AssetNames(), std::vector<std::string>{"Main.lua.bytes"});
    EXPECT_EQ(comm->LoadAsset<engine::TextAsset>("Main.lua.bytes")->Text(), "function Main() end");
    comm->Unload(true);

    engine::AssetBundle* assets = engine::AssetBundle::LoadFromMemory(tree["mainapp/comm.zorb3d"]);
    ASSERT_NE(assets, nullptr);
    // Asset names lose their extension, data.bytes becoming "data", and come sorted. This is why a
    // greeting.json next to greeting.txt is an error further down: both would be called
    // "greeting".
    EXPECT_EQ(assets->AssetNames(), (std::vector<std::string>{"data", "greeting"}));
    EXPECT_EQ(assets->LoadAsset<engine::TextAsset>("data")->Bytes(), std::string_view("\0\1\2", 3));
    assets->Unload(true);

    engine::AssetBundle* manifest = engine::AssetBundle::LoadFromMemory(tree["mainapp/mainapp"]);
    ASSERT_NE(manifest, nullptr);
    // The manifest bundle holds a single asset of interest under this fixed name, and bundles are
    // looked up in it by file name without the app folder.
    auto* m = manifest->LoadAsset<engine::BundleManifest>("AssetBundleManifest");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetAllDependencies("home.zorb3d"), std::vector<std::string>{"comm.zorb3d"});
    manifest->Unload(true);
}

TEST_F(PackerTest, PackingTwiceGivesTheSameBytes) {
    // With an overlay the server tree differs from the package, so the comparison of the two packs
    // covers the overlaid files as well.
    src.Write("server-overlay/mainapp/raw/notes/a.txt", "raw a, newer");
    ASSERT_TRUE(Packed(Pack()));
    auto first = ReadTree(fs::path(out.Path()) / "package");
    auto firstServer = ReadTree(fs::path(out.Path()) / "server");
    ASSERT_TRUE(Packed(Pack()));
    EXPECT_EQ(ReadTree(fs::path(out.Path()) / "package"), first);
    EXPECT_EQ(ReadTree(fs::path(out.Path()) / "server"), firstServer);
}

// A pack over an earlier one links the files whose bytes it would write again (the
// same inode, nothing written); a file that changed, was edited or chmod-ed in the
// output, or is linked elsewhere too, gets a file of its own. Either way the output
// is what a pack into an empty folder gives.
TEST_F(PackerTest, ARepackLinksTheFilesItWouldWriteAgain) {
    ASSERT_TRUE(Pack().errors.empty());
    const fs::path pkg = fs::path(out.Path()) / "package";
    // The lambda hides the global name stat, hence the explicit "struct stat" for the type and
    // "::stat" for the call.
    auto stat = [](const fs::path& p) {
        struct stat st {};
        EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
        return st;
    };
    // One file for each way a packed file can stand at the second pack. The hard link called
    // elsewhere lies beside package, not inside it, so replacing the package folder leaves it
    // alone.
    const fs::path kept = pkg / "mainapp/comm.zorb3d", changed = pkg / "mainappraw/notes/a.txt",
                   edited = pkg / "lua/lua_comm.zorb3d", chmodded = pkg / "mainapp/mainapp",
                   shared = pkg / "mainapp/home.zorb3d", elsewhere = fs::path(out.Path()) / "deploy-home";
    src.Write("mainapp/raw/notes/a.txt", "raw a, second");
    // Truncating and rewriting keeps the inode, so a repack has to notice the different content
    // and cannot go by the file's identity.
    std::ofstream(edited, std::ios::trunc) << "edited in place";
    // Here the bytes stay right and the mode alone is off; the repack must give 0644 again.
    fs::permissions(chmodded, fs::perms(0600));
    // The second name raises the link count to 2. Linking this file into the new package would
    // leave the output sharing its bytes with deploy-home.
    fs::create_hard_link(shared, elsewhere);
    std::map<fs::path, ino_t> before;
    // The inodes are taken after the tampering and before the repack, so a changed number can come
    // from the repack alone.
    for (const fs::path& p : {kept, changed, edited, chmodded, shared}) before[p] = stat(p).st_ino;
    std::string elsewhereBytes, nowBytes;
    ASSERT_TRUE(engine::ReadFile(elsewhere.string(), elsewhereBytes));

    ASSERT_TRUE(Pack().errors.empty());
    EXPECT_EQ(stat(kept).st_ino, before[kept]);
    // While the old and the new package both exist, a kept file has two names. A count of 1 shows
    // that the old tree was removed after the new one took its place.
    EXPECT_EQ(stat(kept).st_nlink, 1u) << "the old output is gone";
    for (const fs::path& p : {changed, edited, chmodded, shared}) {
        EXPECT_NE(stat(p).st_ino, before[p]) << p;
        // The mask drops the file type from st_mode and keeps the permission, set-id and sticky
        // bits.
        EXPECT_EQ(stat(p).st_mode & 07777, 0644u) << p;
    }
    // The outside link still has the old inode and the old bytes, so the repack did not write
    // through the shared file.
    EXPECT_EQ(stat(elsewhere).st_ino, before[shared]);
    ASSERT_TRUE(engine::ReadFile(elsewhere.string(), nowBytes));
    EXPECT_EQ(nowBytes, elsewhereBytes);
    // A pack into an empty folder has nothing to link, so it serves as the measure for the
    // repacked tree.
    TempDir fresh;
    ASSERT_TRUE(Packer::Pack(src.Path(), fresh.Path(), nullptr).errors.empty());
    EXPECT_EQ(ReadTree(pkg), ReadTree(fs::path(fresh.Path()) / "package"));
    EXPECT_EQ(ReadTree(fs::path(out.Path()) / "server"), ReadTree(fs::path(fresh.Path()) / "server"));
}

// The files a list names, each with its checksum.
std::map<std::string, std::string> ListedChecksums(const std::string& list) {
    std::map<std::string, std::string> out;
    std::istringstream in(list);
    for (std::string line; std::getline(in, line);) {
        // Lines of up to two characters carry no entry. Others split at the first bar: "a.txt|0f"
        // gives key "a.txt" and value "0f". A line without a bar becomes both key and value, as
        // npos + 1 wraps round to 0.
        if (line.size() <= 2) continue;
        out[line.substr(0, line.find('|'))] = line.substr(line.find('|') + 1);
    }
    return out;
}

// What an archive holds, extracted for real.
std::map<std::string, std::string> Unzipped(const std::string& zip) {
    TempDir dir;
    // EXPECT and not ASSERT, since ASSERT returns without a value and cannot stand in a function
    // that returns a map.
    EXPECT_TRUE(ZipArchive::Extract(zip, dir.Path())) << zip;
    return ReadTree(dir.Path());
}

TEST_F(PackerTest, PackagesTheHubAndTheNamedSubAppsAsArchivesWithTheirLists) {
    ASSERT_TRUE(Packed(Pack()));
    auto tree = ReadTree(fs::path(out.Path()) / "package");
    for (const char* app : {"mainapp", "game1"}) {
        SCOPED_TRACE(app);
        std::string name = app;
        auto listed = ListedChecksums(tree[name + ".txt"]);
        bool hub = name == "mainapp";
        std::map<std::string, std::string> all;
        // In the package the hub's script archive is plain lua.zip, whereas game1 has
        // game1lua.zip. The three archives are added up in one map and then held against the app's
        // list.
        for (std::string part : {hub ? std::string("lua.zip") : name + "lua.zip", name + ".zip", name + "raw.zip"}) {
            auto files = Unzipped(PackagePath(part));
            for (auto& [path, bytes] : files) {
                if (part.ends_with("lua.zip")) {
                    EXPECT_TRUE(path.starts_with("lua/")) << path;
                }
                if (part.ends_with("raw.zip")) {
                    EXPECT_TRUE(path.starts_with(name + "raw/")) << path;
                }
                all[path] = bytes;
            }
        }
        // Equal sizes come first, because listed[path] below quietly adds an empty entry for a
        // path the list lacks. With equal sizes and a matching checksum for every path, list and
        // archives name the same files.
        ASSERT_EQ(all.size(), listed.size());
        for (auto& [path, bytes] : all) {
            EXPECT_EQ(listed[path], Util::md5(bytes)) << path;
            EXPECT_EQ(tree[path], bytes) << "the loose copy is the same: " << path;
        }
    }
    auto hub = ListedChecksums(tree["mainapp.txt"]);
    for (const char* f : {"lua/lua_comm.zorb3d", "lua/lua_math.zorb3d", "mainapp/comm.zorb3d", "mainapp/mainapp",
                          "mainappraw/notes/a.txt"})
        EXPECT_TRUE(hub.count(f)) << f;
    EXPECT_FALSE(hub.count("lua/lua_game1.zorb3d")) << "a sub-app's scripts are its own";
    EXPECT_TRUE(ListedChecksums(tree["game1.txt"]).count("lua/lua_game1.zorb3d"));
}

TEST_F(PackerTest, ServerFolderHoldsEveryVersionFolderWithListsArchivesAndDescriptions) {
    // The overlay holds one file that replaces a packed one, one that is new, and a store name
    // that adds folders.
    src.Write("server-overlay/mainapp/raw/notes/a.txt", "raw a, newer");
    src.Write("server-overlay/mainapp/raw/notes/only-on-server.txt", "new");
    src.Write("server-overlay/server.json", R"({"stores": ["amazon"]})");
    ASSERT_TRUE(Packed(Pack()));
    auto server = ReadTree(fs::path(out.Path()) / "server");
    auto package = ReadTree(fs::path(out.Path()) / "package");
    // Platform, then production or test, then the version. The store "amazon" puts its name before
    // the version and exists for android alone.
    std::vector<std::string> roots = {"android/production/2/", "android/test/2/", "ios/production/2/", "ios/test/2/",
                                      "android/production/amazon-2/", "android/test/amazon-2/"};
    for (const std::string& root : roots) {
        bool storeFolder = root.find("amazon") != std::string::npos;
        for (const char* app : {"mainapp", "game1"}) {
            std::string name = app;
            if (storeFolder && name != "mainapp") {
                EXPECT_FALSE(server.count(root + name + ".txt")) << "store folders hold the hub only";
                continue;
            }
            SCOPED_TRACE(root + name);
            auto listed = ListedChecksums(server[root + name + ".txt"]);
            // A missing list reads as an empty string from the map, and the checksum loop would
            // then pass without checking anything.
            ASSERT_FALSE(listed.empty());
            for (auto& [path, md5] : listed) EXPECT_EQ(Util::md5(server[root + path]), md5) << path;
            for (std::string zip : {name + ".zip", name + "lua.zip", name + "raw.zip"}) {
                // The reference stays valid although the next line may insert into the map:
                // std::map does not move its elements.
                const std::string& bytes = server[root + zip];
                // An archive's description is its checksum, a bar and its size in bytes, so 1200
                // bytes end in "|1200".
                EXPECT_EQ(server[root + zip + ".txt"], Util::md5(bytes) + "|" + std::to_string(bytes.size())) << zip;
            }
            // On the server the archive named after the app contains all the listed files by
            // itself, whereas the package test has to add up three archives.
            auto whole = Unzipped((fs::path(out.Path()) / "server" / root / (name + ".zip")).string());
            EXPECT_EQ(whole.size(), listed.size()) << "the app's archive holds all of it";
            for (auto& [path, bytes] : whole) EXPECT_EQ(Util::md5(bytes), listed[path]) << path;
        }
    }
    EXPECT_FALSE(server.count("ios/production/amazon-2/mainapp.txt"));
    // The overlay changes the server only.
    EXPECT_EQ(server["ios/test/2/mainappraw/notes/a.txt"], "raw a, newer");
    EXPECT_EQ(server["ios/test/2/mainappraw/notes/only-on-server.txt"], "new");
    EXPECT_EQ(package["mainappraw/notes/a.txt"], "raw a");
    EXPECT_FALSE(package.count("mainappraw/notes/only-on-server.txt"));
    // The overlay folder must not be mistaken for one more app with bundles of its own.
    EXPECT_FALSE(package.count("server-overlay/mainapp/mainapp"));
    auto serverList = ListedChecksums(server["ios/test/2/mainapp.txt"]);
    auto packageList = ListedChecksums(package["mainapp.txt"]);
    // A bundle the overlay does not touch keeps its checksum on both sides; the replaced file's
    // differs.
    EXPECT_EQ(serverList["mainapp/comm.zorb3d"], packageList["mainapp/comm.zorb3d"]);
    EXPECT_NE(serverList["mainappraw/notes/a.txt"], packageList["mainappraw/notes/a.txt"]);
}

TEST_F(PackerTest, ErrorsNameTheFileAndKeepTheOldPackage) {
    ASSERT_TRUE(Packed(Pack()));
    auto before = ReadTree(fs::path(out.Path()) / "package");
    auto beforeServer = ReadTree(fs::path(out.Path()) / "server");
    // Each case writes one bad file into sound content. Columns in the JSON messages count from 1:
    // in "{oops" the o stands at column 2, and in the third line of lines.template.json the
    // bracket is at 17 and the stray brace at 18. Folder case does not keep bundles apart:
    // comm/greeting.json collides with Comm/greeting.txt.
    struct Case {
        const char* file;
        const char* content;
        // Text that the first reported error must contain; later errors are not looked at.
        const char* message;
    } cases[] = {
        {"mainapp/lua/Comm/Broken.lua", "function (", "Broken.lua"},
        {"mainapp/bundles/comm/thing.xyz", "?", "thing.xyz: unknown asset type"},
        {"mainapp/bundles/comm/greeting.json", "{}", "also made from"},
        {"mainapp/bundles/home/bundle.json", "[1]", "bundle.json: must be"},
        {"mainapp/bundles/home/bad.template.json", "{oops", "bad.template.json: JSON error at line 1, column 2"},
        // Templates are checked against the declarations, with the nearest right names.
        {"mainapp/bundles/home/misspelt.template.json",
         R"({"name": "Home", "children": [{"name": "Title", "components": [{"type": "LuaComponnet"}]}]})",
         "misspelt.template.json: object \"Home/Title\": no component type \"LuaComponnet\" (nearest: LuaComponent"},
        {"mainapp/bundles/home/field.template.json",
         R"({"name": "Home", "components": [{"type": "LuaComponent", "fields": {"luaPth": "Comm/Home"}}]})",
         "object \"Home\": LuaComponent has no field \"luaPth\" (nearest: luaPath)"},
        {"mainapp/bundles/home/record.template.json",
         R"({"components": [{"type": "LuaBehaviour", "fields": {"assetsRef": {"vesoms": []}}}]})",
         "LuaBehaviour.assetsRef has no field \"vesoms\" (nearest: vessoms)"},
        {"mainapp/bundles/home/lines.template.json", "{\n  \"name\": \"Home\",\n  \"components\": [}\n}",
         "lines.template.json: JSON error at line 3, column 18"},
        {"mainapp/bundles/comm/badge.sprite.json", R"({"texture": "badge.png"})",
         "badge.sprite.json: the sprite names the texture \"badge.png\", which bundle comm does not have"},
        {"config.json", R"({"wrapVersion": "two"})", "config.json: \"wrapVersion\" must be a whole number"},
        {"mainapp/bundles/home/bundle.json", R"({"dependencies": ["nowhere.zorb3d"]})", "depends on nowhere.zorb3d"},
        {"config.json", R"({"androidLocalPro": "game1,game9"})", "'game9', which the content does not have"},
        {"server-overlay/server.json", R"({"stores": ["gp"]})", "server.json: must be"},
        {"game2/lua/Game1/Other.lua", "return 2", "holds scripts of both game1 and game2"},
        {"server-overlay/mainapp/lua/Comm/Broken.lua", "end end", "Broken.lua"},
    };
    for (const Case& c : cases) {
        std::string saved;
        // Some cases overwrite a fixture file, such as config.json, and others add a new one. The
        // answer decides between restoring and removing below.
        bool existed = engine::ReadFile((fs::path(src.Path()) / c.file).string(), saved);
        src.Write(c.file, c.content);
        PackResult r = Pack();
        ASSERT_FALSE(r.errors.empty()) << c.file;
        EXPECT_NE(r.errors[0].find(c.message), std::string::npos) << r.errors[0];
        // Both output trees are compared after every failure, so a pack that broke off after
        // replacing one of them would show.
        EXPECT_EQ(ReadTree(fs::path(out.Path()) / "package"), before) << c.file;
        EXPECT_EQ(ReadTree(fs::path(out.Path()) / "server"), beforeServer) << c.file;
        // The source must be sound again before the next case, or its first error could be this
        // one's.
        if (existed) src.Write(c.file, saved);
        else fs::remove(fs::path(src.Path()) / c.file);
    }
}

TEST(PackChecksTest, NearestNamesAreLikelyMisspellings) {
    struct Case {
        const char* name;
        std::vector<std::string> candidates;
        // Vectors compare in order, so the order of the suggestions counts: "badge2", "badger",
        // "badges" are sorted, not in the order given. "bag" is two letters short of "badge" and
        // is left out, and a name like none of the candidates gets an empty list.
        std::vector<std::string> nearest;
    } cases[] = {
        {"LuaComponnet", {"Transform", "LuaComponent", "LuaBehaviour"}, {"LuaComponent"}},
        {"luapath", {"luaPath", "useRequireLua"}, {"luaPath"}},
        {"badge", {"badges", "badge2", "badger", "bag", "zebra"}, {"badge2", "badger", "badges"}},
        {"Camera", {"LuaComponent", "Transform"}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(NearestNames(c.name, c.candidates), c.nearest) << c.name;
}

TEST_F(PackerTest, AFailedWriteKeepsTheOldOutputAndLeavesNoTemporaryFolder) {
    ASSERT_TRUE(Packed(Pack()));
    auto before = ReadTree(out.Path());
    // An app folder named like the hub's script archive: its bundle folder takes the
    // archive's name in the package, so writing the archive fails.
    src.Write("lua.zip/bundles/x/a.txt", "x");
    PackResult r = Pack();
    ASSERT_FALSE(r.errors.empty());
    EXPECT_NE(r.errors[0].find("lua.zip"), std::string::npos) << r.errors[0];
    EXPECT_EQ(ReadTree(out.Path()), before);
    // ReadTree does not show empty folders, so the entries of the output folder are counted
    // directly to catch a temporary folder without files.
    EXPECT_EQ(std::distance(fs::directory_iterator(out.Path()), fs::directory_iterator()), 2) << "package and server only";
}

TEST_F(PackerTest, ALeftoverTemporaryFolderIsReplacedAndProgressCountsTheFiles) {
    // What a pack killed part-way leaves.
    out.Write(".pack-tmp/package/config.json", "half");
    std::ostringstream progress;
    ASSERT_TRUE(Packed(Packer::Pack(src.Path(), out.Path(), &progress)));
    EXPECT_FALSE(fs::exists(out / ".pack-tmp"));
    // Package and server files are counted together, which is the total that the progress line
    // must reach.
    size_t files = ReadTree(out.Path()).size();
    // Progress rewrites a single line with carriage returns, so the final state follows the last
    // one. Without any, rfind gives npos and adding 1 makes it 0, which takes the whole text.
    std::string last = progress.str().substr(progress.str().rfind('\r') + 1);
    EXPECT_EQ(last, "lumo pack: files " + std::to_string(files) + "/" + std::to_string(files) + "\n");
}

TEST_F(PackerTest, ArchivesInMemoryHaveTheBytesOfArchiveFiles) {
    std::string big(300000, '\0');
    // Bits 13 to 20 of the product become the byte: i = 0 gives 0, i = 1 gives 187. Being
    // computed, the noise is the same in every run.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 2654435761u) >> 13);
    // No entries at all, an entry without bytes, and a mix of repetitive text, noise and a name
    // outside ASCII.
    std::vector<std::vector<ZipArchive::Entry>> cases = {
        {},
        {{"empty.txt", ""}},
        {{"b/text.lua", std::string(5000, 'a') + "end"}, {"a/noise.bin", big}, {"caf\xc3\xa9.txt", "utf-8 name"}},
    };
    for (auto& entries : cases) {
        TempDir dir;
        ASSERT_TRUE(ZipArchive::Write(dir / "a.zip", entries));
        std::string file, memory;
        ASSERT_TRUE(engine::ReadFile(dir / "a.zip", file));
        std::vector<ZipArchive::EntryView> views;
        // Taking e by reference ties the views to entries, which outlives the Encode call, and not
        // to a copy that ends with the loop's turn.
        for (auto& e : entries) views.push_back({e.name, e.bytes});
        ASSERT_TRUE(ZipArchive::Encode(views, memory));
        EXPECT_EQ(memory, file) << entries.size() << " entries";
    }
}

TEST_F(PackerTest, CommandLine) {
    std::ostringstream o, e;
    // Exit codes: 2 when the command cannot start (no output folder given, or no such source), 0
    // for a finished pack, 1 when the content has errors.
    EXPECT_EQ(RunCommand({"pack", src.Path()}, o, e), 2);
    EXPECT_EQ(RunCommand({"pack", src / "missing", out.Path()}, o, e), 2);
    EXPECT_EQ(RunCommand({"pack", src.Path(), out.Path()}, o, e), 0) << e.str();
    EXPECT_NE(o.str().find("lumo pack:"), std::string::npos);
    src.Write("mainapp/lua/Comm/Broken.lua", "end end");
    // New streams, so the messages of the calls above cannot satisfy the searches below.
    std::ostringstream o2, e2;
    EXPECT_EQ(RunCommand({"pack", src.Path(), out.Path()}, o2, e2), 1);
    EXPECT_NE(e2.str().find("Broken.lua"), std::string::npos);
    EXPECT_NE(e2.str().find("nothing written"), std::string::npos);
}

TEST_F(PackerTest, ResourcesGoLooseIntoThePackageAndBrokenOnesNameTheirFile) {
    src.Write("resources/ui/logo.png", test::MakePng(2, 2));
    src.Write("resources/sound/pop.wav", test::MakeWav16({1, 2, 3}, 1, 8000));
    src.Write("resources/texts/hello.txt", "hello");
    ASSERT_TRUE(Packed(Pack()));
    std::string bytes;
    ASSERT_TRUE(engine::ReadFile(PackagePath("resources/texts/hello.txt"), bytes));
    EXPECT_EQ(bytes, "hello");
    EXPECT_TRUE(fs::exists(PackagePath("resources/ui/logo.png")));
    EXPECT_TRUE(fs::exists(PackagePath("resources/sound/pop.wav")));
    EXPECT_FALSE(fs::exists(PackagePath("resources.txt"))) << "resources/ is no app";

    // The png and the ogg begin with the right signature for their format, so recognising the
    // first bytes is not enough to find them broken.
    const std::pair<const char*, std::string> broken[] = {
        {"resources/ui/bad.png", "\x89PNG\r\n\x1a\n cut"},
        {"resources/sound/bad.ogg", "OggS and nothing"},
        {"resources/ui/bad.xml", "<Atlas/>"},
    };
    for (auto& [rel, body] : broken) {
        SCOPED_TRACE(rel);
        src.Write(rel, body);
        PackResult r = Pack();
        // Exactly one error: the sound resources next to the broken one add none. This also relies
        // on the removal below, since a file left behind would bring a second error to the next
        // case.
        ASSERT_EQ(r.errors.size(), 1u);
        EXPECT_NE(r.errors[0].find(rel), std::string::npos) << r.errors[0];
        fs::remove(src / std::string(rel));
    }
}

}  // namespace
}  // namespace lumo::app
