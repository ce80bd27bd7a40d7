// First-run extraction of the packaged hub and sub-apps, and the zip reader's
// refusal of archives that could write outside the writable directory.
#include <sys/stat.h>
#include <zip.h>

#include <string>
#include <vector>

#include "update/ContentScramble.h"
#include "tests/update/ServiceTestSupport.h"

namespace lumo::update_test {
namespace {

using engine::Platform;

struct RawEntry {
    std::string name;
    std::string bytes;
    unsigned mode = 0100644;  // unix type and permissions
};

// Any names and modes, as a hostile packer would write them.
void WriteRawZip(const std::string& path, const std::vector<RawEntry>& entries) {
    int code = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(za, nullptr);
    for (const RawEntry& e : entries) {
        zip_source_t* src = zip_source_buffer(za, e.bytes.data(), e.bytes.size(), 0);
        zip_int64_t i = zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_RAW);
        ASSERT_GE(i, 0) << e.name;
        zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(i), 0, ZIP_OPSYS_UNIX, e.mode << 16);
    }
    ASSERT_EQ(zip_close(za), 0);
}

std::vector<ZipArchive::Entry> Entries(const Files& files) {
    std::vector<ZipArchive::Entry> out;
    for (auto& [name, bytes] : files) out.push_back({name, bytes});
    return out;
}

class UpdateExtractionTest : public ServiceTest {
protected:
    // The packaged hub: its three archives and its list.
    Files PackageHub(const std::string& tag) {
        Files lua{{"lua/lua_comm.zorb3d", "lua " + tag}};
        Files bundles{{"mainapp/comm.zorb3d", "bundle " + tag}, {"mainapp/mainapp", "manifest " + tag}};
        Files raw{{"mainappraw/about.txt", "raw " + tag}};
        EXPECT_TRUE(ZipArchive::Write(package.Path() + "/lua.zip", Entries(lua)));
        EXPECT_TRUE(ZipArchive::Write(package.Path() + "/mainapp.zip", Entries(bundles)));
        EXPECT_TRUE(ZipArchive::Write(package.Path() + "/mainappraw.zip", Entries(raw)));
        Files all = lua;
        all.insert(bundles.begin(), bundles.end());
        all.insert(raw.begin(), raw.end());
        package.Write("mainapp.txt", ListOf(all));
        return all;
    }
    void PackageSubApp(const std::string& name) {
        Files lua{{"lua/lua_" + name + ".zorb3d", "lua of " + name}};
        Files bundles{{name + "/level.zorb3d", "level of " + name}};
        Files raw{{name + "raw/notes.txt", "notes of " + name}};
        ZipArchive::Write(package.Path() + "/" + name + "lua.zip", Entries(lua));
        ZipArchive::Write(package.Path() + "/" + name + ".zip", Entries(bundles));
        ZipArchive::Write(package.Path() + "/" + name + "raw.zip", Entries(raw));
        Files all = lua;
        all.insert(bundles.begin(), bundles.end());
        all.insert(raw.begin(), raw.end());
        package.Write(name + ".txt", ListOf(all));
    }
    void InitGame() {
        Service().InitGame();
        ASSERT_TRUE(StepUntil([&] { return reports.Ended(); }, 300));
    }
    void ExpectInstalled(const Files& files) {
        for (auto& [path, bytes] : files) EXPECT_EQ(Installed(path), bytes) << path;
    }
    // Nothing but content, lists and preferences in the writable directory.
    void ExpectNoArchivesLeft() {
        for (const std::string& f : FilesUnder(out.Path()))
            EXPECT_TRUE(f.find(".zip") == std::string::npos && f.find("tmp") == std::string::npos) << f;
    }
};

TEST_F(UpdateExtractionTest, UnpacksTheHubOnceThenCompletesAtOnce) {
    AppConst::config.resVersion = 4;
    Files hub = PackageHub("v4");
    InitGame();
    EXPECT_EQ(reports.Ends(), std::vector<std::string>{"complete mainapp"});
    ExpectInstalled(hub);
    EXPECT_EQ(Installed("mainapp.txt"), ReadAll(package.Path() + "/mainapp.txt"));
    EXPECT_EQ(world.Prefs().GetInt("MiniVersion"), 4);
    ExpectNoArchivesLeft();

    // Second start of the same build: completion inside InitGame, no frame passing.
    reports.calls.clear();
    Service().InitGame();
    EXPECT_EQ(reports.Ends(), std::vector<std::string>{"complete mainapp"});

    // A new build raises resVersion: unpacked again over the installed files.
    out.Write("mainappraw/about.txt", "changed by an update");
    AppConst::config.resVersion = 5;
    hub = PackageHub("v5");
    reports.calls.clear();
    InitGame();
    ExpectInstalled(hub);
    EXPECT_EQ(world.Prefs().GetInt("MiniVersion"), 5);
    world.Step();
    std::string prefs;
    ASSERT_TRUE(engine::ReadFile(out.Path() + "/preferences.json", prefs));
    EXPECT_NE(prefs.find("\"MiniVersion\""), std::string::npos) << "the store was saved";
}

TEST_F(UpdateExtractionTest, WithoutThePackagedListNothingHappensAndNothingCompletes) {
    PackageHub("v1");
    std::filesystem::remove(package.Path() + "/mainapp.txt");
    Service().InitGame();
    world.RunFrames(30);
    EXPECT_TRUE(reports.calls.empty());
    EXPECT_FALSE(Exists(out.Path() + "/mainapp/comm.zorb3d"));
    EXPECT_FALSE(world.Prefs().HasKey("MiniVersion"));
}

TEST_F(UpdateExtractionTest, AndroidReadsThePackageThroughItsUrlForm) {
    SetPlatform(Platform::Android);
    Files hub = PackageHub("android");
    LogCapture log;
    InitGame();
    ExpectInstalled(hub);
    ExpectNoArchivesLeft();
    EXPECT_TRUE(log.Contains(LogLevel::Log, "CopyFile: file://" + world.Dirs().packageDir + "/mainapp.zip"));
}

TEST_F(UpdateExtractionTest, IosUnscramblesScrambledArchives) {
    SetPlatform(Platform::IOS);
    Files hub = PackageHub("ios");
    std::string bytes = ReadAll(package.Path() + "/mainapp.zip");
    ContentScramble::Apply(bytes);
    std::filesystem::remove(package.Path() + "/mainapp.zip");
    package.Write(std::string("mainapp.zip") + ContentScramble::Suffix(), bytes);
    LogCapture log;
    InitGame();
    ExpectInstalled(hub);
    ExpectNoArchivesLeft();
    EXPECT_FALSE(Exists(out.Path() + "/mainapp.zip" + ContentScramble::Suffix()));
    EXPECT_TRUE(log.Contains(LogLevel::Log, "####CopyEncodedFile: " + package.Path() + "/mainapp.zip"));
    EXPECT_TRUE(log.Contains(LogLevel::Log, "####will decode file: " + out.Path() + "/mainapp.zip"));
}

// Safe form: an archive with any entry that could land outside the writable
// directory, or a link, extracts nothing.
TEST_F(UpdateExtractionTest, HostileArchivesExtractNothing) {
    const RawEntry good{"mainapp/good.txt", "good"};
    struct Case {
        const char* name;
        RawEntry bad;
        const char* reason;
    };
    const Case cases[] = {
        {"absolute", {"/tmp/lumo-evil.txt", "x"}, "absolute"},
        {"parent", {"mainapp/../../lumo-evil.txt", "x"}, "\"..\""},
        {"bare parent", {"../lumo-evil.txt", "x"}, "\"..\""},
        {"backslash", {"mainapp\\..\\..\\lumo-evil.txt", "x"}, "backslash"},
        {"drive", {"C:/lumo-evil.txt", "x"}, "drive"},
        {"link", {"mainapp/link", "/etc", 0120777}, "link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dest, scratch;
        std::string zip = scratch.Path() + "/hostile.zip";
        WriteRawZip(zip, {good, c.bad, {"mainapp/after.txt", "after"}});
        LogCapture log;
        std::string why;
        EXPECT_FALSE(ZipArchive::Extract(zip, dest.Path() + "/w", &why));
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        EXPECT_TRUE(log.Contains(LogLevel::Error, "nothing extracted"));
        EXPECT_TRUE(FilesUnder(dest.Path()).empty());
        EXPECT_FALSE(Exists(scratch.Path() + "/lumo-evil.txt"));
    }

    // In the package: the hostile hub archive is refused, the others are unpacked
    // and the list is written, so a later update fetches what is missing.
    Files hub = PackageHub("v1");
    WriteRawZip(package.Path() + "/mainapp.zip", {good, {"../lumo-evil.txt", "x"}});
    InitGame();
    EXPECT_EQ(reports.Ends(), std::vector<std::string>{"complete mainapp"});
    EXPECT_FALSE(Exists(out.Path() + "/mainapp/good.txt"));
    EXPECT_FALSE(Exists(std::filesystem::path(out.Path()).parent_path().string() + "/lumo-evil.txt"));
    EXPECT_EQ(Installed("lua/lua_comm.zorb3d"), hub["lua/lua_comm.zorb3d"]);
    EXPECT_TRUE(Exists(out.Path() + "/mainapp.txt"));
    ExpectNoArchivesLeft();
}

TEST_F(UpdateExtractionTest, BrokenArchivesFailAndLeaveNoHalfFiles) {
    test::TempDir dest, scratch;
    std::string zip = scratch.Path() + "/a.zip";
    ASSERT_TRUE(ZipArchive::Write(zip, {{"a/one.bin", Pattern(200000, 1)}, {"a/two.bin", Pattern(200000, 2)}}));
    std::string bytes = ReadAll(zip);
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::string flipped = bytes;
    flipped[bytes.size() / 2] ^= 0x55;  // inside the second entry's data
    const Case cases[] = {
        {"not a zip", "hello"},
        {"cut short", bytes.substr(0, bytes.size() / 2)},
        {"corrupt data", flipped},
        {"missing", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(zip);
        if (!c.bytes.empty()) scratch.Write("a.zip", c.bytes);
        EXPECT_FALSE(ZipArchive::Extract(zip, dest.Path()));
        for (const std::string& f : FilesUnder(dest.Path())) {
            EXPECT_EQ(f.find("tmp"), std::string::npos) << f;
            EXPECT_EQ(ReadAll(dest.Path() + "/" + f), f == "a/one.bin" ? Pattern(200000, 1) : Pattern(200000, 2)) << f;
        }
    }
    // An empty archive is fine and extracts nothing.
    ASSERT_TRUE(ZipArchive::Write(zip, {}));
    EXPECT_TRUE(ZipArchive::Extract(zip, dest.Path() + "/empty"));
}

TEST_F(UpdateExtractionTest, SubAppsAlreadyDeliveredAreSkipped) {
    SetPlatform(Platform::Android);
    AppConst::config.androidLocalPro = "game1,game2";
    AppConst::config.iosLocalPro = "game1";
    PackageSubApp("game1");
    PackageSubApp("game2");
    out.Write("game1.txt", "delivered earlier");
    Service().InitSubApp();
    ASSERT_TRUE(StepUntil([&] { return reports.Ended(); }, 300));
    EXPECT_EQ(reports.Ends(), std::vector<std::string>{"complete AllSubApp"});
    ASSERT_EQ(reports.progress.size(), 3u);
    EXPECT_FLOAT_EQ(reports.progress[0], 0.5f + 1.0f / 6.0f);
    EXPECT_FLOAT_EQ(reports.progress[1], 0.5f + 2.0f / 6.0f);
    EXPECT_FLOAT_EQ(reports.progress[2], 1.0f);
    EXPECT_EQ(Installed("game1.txt"), "delivered earlier");
    EXPECT_FALSE(Exists(out.Path() + "/game1/level.zorb3d"));
    EXPECT_EQ(Installed("game2/level.zorb3d"), "level of game2");
    EXPECT_EQ(Installed("game2raw/notes.txt"), "notes of game2");
    EXPECT_EQ(Installed("lua/lua_game2.zorb3d"), "lua of game2");
    EXPECT_EQ(Installed("game2.txt"), ReadAll(package.Path() + "/game2.txt"));
    ExpectNoArchivesLeft();

    // Nothing configured: one empty name, skipped; completion still comes.
    AppConst::config.androidLocalPro = "";
    reports.calls.clear();
    reports.progress.clear();
    Service().InitSubApp();
    ASSERT_TRUE(StepUntil([&] { return reports.Ended(); }, 300));
    EXPECT_EQ(reports.Ends(), std::vector<std::string>{"complete AllSubApp"});
    EXPECT_TRUE(reports.progress.empty());
}

TEST_F(UpdateExtractionTest, CancelStopsTheExtractionWithoutCompletion) {
    PackageHub("v1");
    Service().InitGame();
    world.Step();
    Service().CancelDownload();
    world.RunFrames(30);
    EXPECT_TRUE(reports.calls.empty());
    EXPECT_FALSE(world.Prefs().HasKey("MiniVersion"));
    EXPECT_FALSE(Exists(out.Path() + "/mainapp.txt"));
}

}  // namespace
}  // namespace lumo::update_test
