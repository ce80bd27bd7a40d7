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
        EXPECT_TRUE(FilesUnder(dest.Path()).empty()) << "what was written before the failure is removed";
        EXPECT_FALSE(Exists(dest.Path() + "/a"));
    }
    // A file it would have replaced keeps its old bytes.
    scratch.Write("a.zip", flipped);
    dest.Write("a/one.bin", "old");
    EXPECT_FALSE(ZipArchive::Extract(zip, dest.Path()));
    EXPECT_EQ(FilesUnder(dest.Path()), std::vector<std::string>{"a/one.bin"});
    EXPECT_EQ(ReadAll(dest.Path() + "/a/one.bin"), "old");
    // An empty archive is fine and extracts nothing.
    ASSERT_TRUE(ZipArchive::Write(zip, {}));
    EXPECT_TRUE(ZipArchive::Extract(zip, dest.Path() + "/empty"));
}

// Fault mend: the plan is checked whole, so an archive whose paths clash (with
// each other or with what is on disk) writes nothing at all.
TEST(ZipExtraction, ClashingPathsExtractNothing) {
    struct Case {
        const char* name;
        std::vector<RawEntry> entries;
        std::vector<std::string> onDisk;  // "dir/" for a folder
        const char* reason;
    };
    const Case cases[] = {
        {"file then folder", {{"a", "1"}, {"a/b", "2"}}, {}, "a file where a folder is needed"},
        {"folder then file", {{"a/b", "1"}, {"a", "2"}}, {}, "a file where a folder is needed"},
        {"folder entry then file", {{"a/", ""}, {"a", "2"}}, {}, "a file where a folder is needed"},
        {"twice", {{"x/a", "1"}, {"x/./a", "2"}}, {}, "named twice"},
        {"temporary name", {{"a", "1"}, {"a.unzip-tmp", "2"}}, {}, "temporary file"},
        {"a file on disk", {{"ok.txt", "1"}, {"d/e", "2"}}, {"d"}, "on disk makes a file where a folder is needed"},
        {"a folder on disk", {{"ok.txt", "1"}, {"f", "2"}}, {"f/"}, "on disk makes a file where a folder is needed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dest, scratch;
        for (const std::string& d : c.onDisk) {
            if (d.back() == '/')
                std::filesystem::create_directories(dest.Path() + "/" + d);
            else
                dest.Write(d, "on disk");
        }
        auto before = FilesUnder(dest.Path());
        std::string zip = scratch.Path() + "/clash.zip";
        WriteRawZip(zip, c.entries);
        std::string why;
        EXPECT_FALSE(ZipArchive::Extract(zip, dest.Path(), &why));
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        EXPECT_EQ(FilesUnder(dest.Path()), before);
    }
    // A folder named by its entry and by the files in it is fine.
    test::TempDir dest, scratch;
    WriteRawZip(scratch.Path() + "/ok.zip", {{"a/", ""}, {"a/b", "1"}, {"a/./", ""}, {"a/c/d", "2"}});
    EXPECT_TRUE(ZipArchive::Extract(scratch.Path() + "/ok.zip", dest.Path()));
    EXPECT_EQ(FilesUnder(dest.Path()), (std::vector<std::string>{"a/b", "a/c/d"}));
}

// A link already on disk is followed by the check, at a file's place or as a folder:
// one that leads out of the folder extracts nothing; one that stays inside is written
// through; one that leads nowhere is replaced by the file.
TEST(ZipExtraction, LinksOnDiskAreFollowedByTheCheck) {
    struct Case {
        const char* name;
        const char* link;    // made on disk, relative to the destination
        const char* target;  // "away/..." outside the destination, else inside it
        const char* entry;   // the archive's entry through the link
        bool extracts;
        const char* written;  // where the entry's bytes land, relative to the destination
    };
    const Case cases[] = {
        {"a file's place, out", "a/f.txt", "away/f.txt", "a/f.txt", false, nullptr},
        {"a file's place, leading nowhere", "a/f.txt", "away/none.txt", "a/f.txt", true, "a/f.txt"},
        {"a folder, out", "a/d", "away", "a/d/f.txt", false, nullptr},
        {"a folder, inside", "a/d", "inside", "a/d/f.txt", true, "inside/f.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dest, scratch, away;
        away.Write("f.txt", "outside");
        std::filesystem::create_directories(dest.Path() + "/a");
        std::filesystem::create_directories(dest.Path() + "/inside");
        std::string target = c.target;
        target = target.rfind("away", 0) == 0 ? away.Path() + target.substr(4) : dest.Path() + "/" + target;
        std::filesystem::create_symlink(target, dest.Path() + "/" + c.link);
        const std::string zip = scratch.Path() + "/a.zip";
        WriteRawZip(zip, {{"a/ok.txt", "ok"}, {c.entry, "through the link"}});
        std::string why;
        EXPECT_EQ(ZipArchive::Extract(zip, dest.Path(), &why), c.extracts) << why;
        EXPECT_EQ(FilesUnder(away.Path()), std::vector<std::string>{"f.txt"});
        EXPECT_EQ(ReadAll(away.Path() + "/f.txt"), "outside");
        EXPECT_EQ(Exists(dest.Path() + "/a/ok.txt"), c.extracts);
        if (c.written) {
            EXPECT_EQ(ReadAll(dest.Path() + "/" + c.written), "through the link");
        }
    }
}

// The uncompressed size the archive declares for its first entry, in both its
// local and its central header: what a hostile packer can lie about.
std::string DeclareSize(std::string zip, uint32_t size) {
    auto put = [&](size_t at) {
        for (int i = 0; i < 4; ++i) zip[at + i] = static_cast<char>((size >> (8 * i)) & 0xff);
    };
    EXPECT_EQ(zip.compare(0, 4, "PK\3\4"), 0);
    put(22);
    size_t central = zip.find("PK\1\2");
    EXPECT_NE(central, std::string::npos);
    put(central + 24);
    return zip;
}

// Safe form: an archive may expand only so far, checked on the declared sizes
// before anything is written, and an entry may not inflate past what it declared.
TEST(ZipExtraction, ExpansionIsBounded) {
    EXPECT_EQ(ZipArchive::ExpansionLimit(0), ZipArchive::kMinExpansionLimit);
    EXPECT_EQ(ZipArchive::ExpansionLimit(10ull << 20), 1000ull << 20);
    EXPECT_EQ(ZipArchive::ExpansionLimit(1ull << 40), ZipArchive::kMaxExpandedBytes);

    test::TempDir dest, scratch;
    const std::string zip = scratch.Path() + "/a.zip";
    ASSERT_TRUE(ZipArchive::Write(zip, {{"a/big.bin", std::string(300000, 'z')}, {"b.txt", "b"}}));
    const std::string honest = ReadAll(zip);
    struct Case {
        const char* name;
        uint32_t declared;
        const char* reason;
    };
    const Case cases[] = {
        {"declares more than the limit", 0xF0000000u, "over its limit"},
        {"inflates past its declared size", 1000, "inflates past its declared size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scratch.Write("a.zip", DeclareSize(honest, c.declared));
        std::string why;
        EXPECT_FALSE(ZipArchive::Extract(zip, dest.Path(), &why));
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        EXPECT_TRUE(FilesUnder(dest.Path()).empty());
    }
    scratch.Write("a.zip", honest);
    EXPECT_TRUE(ZipArchive::Extract(zip, dest.Path()));
    EXPECT_EQ(ReadAll(dest.Path() + "/a/big.bin").size(), 300000u);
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
