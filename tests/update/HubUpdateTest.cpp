// UpdateGame against the loopback server: what is fetched, what is swapped in and
// when, the reports and events, recovery from an interrupted update, and the
// hostile lists and files that must never reach the installed content.
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include "tests/update/ServiceTestSupport.h"
#include "update/UpdateCheck.h"

namespace lumo::update_test {
namespace {

class UpdateHubTest : public ServiceTest {
protected:
    // Version 1 installed, version 2 published with `changed` files differing.
    Files oldFiles{
        {"lua/lua_comm.zorb3d", "lua 1"}, {"mainapp/comm.zorb3d", "comm 1"}, {"mainappraw/about.txt", "about 1"}};

    std::string FileUrl(const std::string& path, int version = 1) const { return "/" + Root(version) + path; }
    size_t Fetches(const std::string& path, int version = 1) const {
        return server.RequestsFor(FileUrl(path, version)).size();
    }
    // Every installed file and the local list exactly as before.
    void ExpectUntouched(const Files& files) {
        for (auto& [path, bytes] : files) EXPECT_EQ(Installed(path), bytes) << path;
        EXPECT_EQ(Installed("mainapp.txt"), ListOf(files));
    }
};

TEST_F(UpdateHubTest, NothingDiffersNothingIsWritten) {
    Install(oldFiles);
    Publish(oldFiles);
    auto before = FilesUnder(out.Path());
    Update();
    EXPECT_EQ(reports.Ends(), std::vector<std::string>{"noupdate"});
    EXPECT_TRUE(native.events.empty());
    for (auto& [path, bytes] : oldFiles) EXPECT_EQ(Fetches(path), 0u) << path;
    // Only the digests of what was hashed are kept, beside the list.
    auto after = FilesUnder(out.Path());
    std::erase(after, "mainapp.txt.digests");
    EXPECT_EQ(after, before);
    ExpectUntouched(oldFiles);
    std::string digests;
    ASSERT_TRUE(engine::ReadFile(out / "mainapp.txt.digests", digests));
    reports.calls.clear();
    Update();
    EXPECT_EQ(reports.Ends(), std::vector<std::string>{"noupdate"});
    std::string again;
    engine::ReadFile(out / "mainapp.txt.digests", again);
    EXPECT_EQ(again, digests) << "an unchanged cache is not written again";
}

TEST_F(UpdateHubTest, TheDigestCacheNeverHidesAChangedFile) {
    Install(oldFiles);
    Publish(oldFiles);
    // The cache notes itself as written an hour on, so it trusts the keys it keeps.
    DigestCache::clock = [] { return std::time(nullptr) + 3600; };
    Update();
    ASSERT_EQ(reports.Ends(), std::vector<std::string>{"noupdate"});

    // Changed in place behind the cache's back: same size, same inode, and the
    // modification time put back exactly.
    const std::string file = out / "mainapp/comm.zorb3d";
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    {
        std::FILE* f = std::fopen(file.c_str(), "r+");
        ASSERT_NE(f, nullptr);
        std::fputs("comm X", f);
        std::fclose(f);
    }
    struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    reports.calls.clear();
    Update();
    EXPECT_EQ(reports.Ends(), std::vector<std::string>{"complete mainapp"});
    EXPECT_EQ(Fetches("mainapp/comm.zorb3d"), 1u);
    for (auto& [path, bytes] : oldFiles) EXPECT_EQ(Installed(path), bytes) << path;

    // An unusable cache is ignored whole, and written anew.
    out.Write("mainapp.txt.digests", "lumo digests 1|0\nmainapp/comm.zorb3d|oops");
    reports.calls.clear();
    Update();
    EXPECT_EQ(reports.Ends(), std::vector<std::string>{"noupdate"});
    std::string digests;
    engine::ReadFile(out / "mainapp.txt.digests", digests);
    EXPECT_NE(digests.find("mainapp/comm.zorb3d|6|"), std::string::npos) << digests;
    DigestCache::clock = nullptr;
}

TEST_F(UpdateHubTest, ACancelAfterTheServiceWasDeactivatedMidTransferTouchesNothingGone) {
    Install(oldFiles);
    Publish(oldFiles);
    server.SetRule("/" + Root(1) + "mainapp.zip.txt", ServeRule{.delay = 30.0});  // the probe hangs
    Service().UpdateGame("mainapp", 0);
    world.RunFrames(3);
    // Deactivating stops the service's tasks and frees their transfers; a later cancel
    // must not reach them.
    Service().Object()->SetActive(false);
    Service().CancelDownload();
    Service().Object()->SetActive(true);
    world.RunFrames(2);
    ExpectUntouched(oldFiles);
}

TEST_F(UpdateHubTest, ChangedFilesArriveAndTheListFollows) {
    Install(oldFiles);
    Files newFiles = oldFiles;
    newFiles["mainapp/comm.zorb3d"] = "comm 2";
    newFiles["mainapp/home.zorb3d"] = "new in 2";  // not installed before
    newFiles["lua/lua_comm.zorb3d"] = "lua 2";
    newFiles["mainappraw/about.txt"] = "about 2";
    std::string list = Publish(newFiles);
    LogCapture log;
    Update();
    EXPECT_EQ(reports.Ends(), std::vector<std::string>{"complete mainapp"});
    EXPECT_EQ(reports.progress, (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
    EXPECT_EQ(native.EventNames(), (std::vector<std::string>{"update_start", "update_completed"}));
    EXPECT_EQ(native.events[0].second, (std::map<std::string, std::string>{{"food_id", "mainapp"}}));
    for (auto& [path, bytes] : newFiles) EXPECT_EQ(Installed(path), bytes) << path;
    EXPECT_EQ(Installed("mainapp.txt"), list + "\n") << "the server's lines, one per line";
    for (const std::string& f : FilesUnder(out.Path()))
        EXPECT_EQ(f.back() == '_' || f.find(".tmp") != std::string::npos, false) << f;
    // The files are started from the last listed to the first. (The server may see
    // them in another order: several are in flight at once.)
    std::vector<std::string> order;
    for (const std::string& line : log.Lines(LogLevel::Log))
        if (size_t at = line.find("start load:"); at != std::string::npos) order.push_back(line.substr(at + 11));
    EXPECT_EQ(order, (std::vector<std::string>{out / "mainappraw/about.txt_", out / "mainapp/home.zorb3d_",
                                               out / "mainapp/comm.zorb3d_", out / "lua/lua_comm.zorb3d_"}));

    // A second run finds nothing to fetch.
    reports.calls.clear();
    Update();
    EXPECT_EQ(reports.Ends(), std::vector<std::string>{"noupdate"});
}

TEST_F(UpdateHubTest, WhatTheOldListDoesNotNameIsFetchedAgain) {
    // Files on disk but no local list (as after a package without one), and one
    // file present with the right bytes yet missing from the old list.
    for (auto& [path, bytes] : oldFiles) out.Write(path, bytes);
    Publish(oldFiles);
    Update();
    EXPECT_EQ(reports.Ends(), std::vector<std::string>{"complete mainapp"});
    for (auto& [path, bytes] : oldFiles) EXPECT_EQ(Fetches(path), 1u) << path;

    Files listed = oldFiles;
    listed.erase("mainappraw/about.txt");
    out.Write("mainapp.txt", ListOf(listed));
    reports.calls.clear();
    Update();
    EXPECT_EQ(Fetches("mainappraw/about.txt"), 2u);
    EXPECT_EQ(Fetches("mainapp/comm.zorb3d"), 1u);
}

TEST_F(UpdateHubTest, AFailedFileChangesNothingInstalled) {
    Install(oldFiles);
    Files newFiles;
    for (auto& [path, bytes] : oldFiles) newFiles[path] = bytes + " v2";
    Publish(newFiles);
    server.SetRule(FileUrl("mainapp/comm.zorb3d"), ServeRule{.status = 404});
    Update();
    EXPECT_EQ(reports.Ends(), (std::vector<std::string>{"fail mainapp", "complete mainapp"}));
    EXPECT_EQ(native.EventNames(), (std::vector<std::string>{"update_start", "update_fail"}));
    ExpectUntouched(oldFiles);
    world.RunFrames(10);
    EXPECT_EQ(reports.Ends().size(), 2u) << "one end report";
}

TEST_F(UpdateHubTest, TheListAndEveryFileCarryTheirQueries) {
    Install(oldFiles);
    Files newFiles = oldFiles;
    newFiles["mainapp/comm.zorb3d"] = "comm 2";
    Publish(newFiles);
    AppUpdateAndDownloader& s = Service();
    s.currRemote.urls[0].suffix = "k=SECRET";
    std::tm t{};
    t.tm_year = 124, t.tm_mon = 2, t.tm_mday = 5, t.tm_hour = 14, t.tm_min = 7, t.tm_sec = 9;
    AppUpdateAndDownloader::localTime = [t] { return t; };
    LogCapture log;
    Update();
    EXPECT_EQ(reports.Ends(), std::vector<std::string>{"complete mainapp"});
    auto list = server.RequestsFor("/" + Root() + "mainapp.txt");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].query, "k=SECRET&ran=20240705020709");
    auto file = server.RequestsFor(FileUrl("mainapp/comm.zorb3d"));
    ASSERT_EQ(file.size(), 1u);
    EXPECT_EQ(file[0].query, "k=SECRET&ran=" + Util::md5("comm 2"));
    EXPECT_TRUE(
        log.Contains(LogLevel::Log, "Download..." + server.Url("/" + Root() + "mainapp.txt?***&ran=20240705020709")));
    EXPECT_TRUE(log.Contains(LogLevel::Log, "OnComplete mainapp"));
    for (const auto& e : log.Entries()) EXPECT_EQ(e.message.find("SECRET"), std::string::npos) << e.message;
}

TEST_F(UpdateHubTest, WindowsLineEndsAreTrimmedFromTheChecksumsOnly) {
    Install(oldFiles);
    Files newFiles = oldFiles;
    newFiles["mainapp/comm.zorb3d"] = "comm 2";
    std::string list = Publish(newFiles, "mainapp", 1, "\r\n");
    Update();
    EXPECT_EQ(reports.Ends(), std::vector<std::string>{"complete mainapp"});
    EXPECT_EQ(Fetches("mainapp/comm.zorb3d"), 1u);
    EXPECT_EQ(Fetches("mainappraw/about.txt"), 0u);
    EXPECT_EQ(Installed("mainapp.txt"), list + "\n") << "carriage returns stay inside the lines";
    reports.calls.clear();
    Update();
    EXPECT_EQ(reports.Ends(), std::vector<std::string>{"noupdate"});
}

TEST_F(UpdateHubTest, ManyChangedFilesSwitchASubAppToItsArchive) {
    struct Case {
        const char* app;
        int changed;
        bool switches;
    };
    const Case cases[] = {{"game1", 31, true}, {"game1", 30, false}, {"mainapp", 31, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.app) + " " + std::to_string(c.changed));
        Files files;
        for (int i = 0; i < c.changed; ++i)
            files[std::string(c.app) + "/f" + std::to_string(i) + ".bin"] = "v" + std::to_string(i);
        Publish(files, c.app);
        if (c.switches) {
            // The whole archive beside the files, as the server holds it.
            std::vector<ZipArchive::Entry> entries;
            for (auto& [path, bytes] : files) entries.push_back({path, bytes});
            const std::string zip = content.Path() + "/" + Root() + c.app + ".zip";
            ASSERT_TRUE(ZipArchive::Write(zip, entries));
            const std::string bytes = ReadAll(zip);
            content.Write(Root() + c.app + ".zip.txt", Util::md5(bytes) + "|" + std::to_string(bytes.size()));
        }
        std::filesystem::remove_all(out.Path() + "/" + c.app);
        std::filesystem::remove(out.Path() + "/" + c.app + ".txt");
        reports.calls.clear();
        LogCapture log;
        Update(c.app);
        if (c.switches) {
            EXPECT_EQ(reports.Ends(), std::vector<std::string>{std::string("complete ") + c.app});
            EXPECT_EQ(Fetches(std::string(c.app) + ".zip"), 1u);
            EXPECT_EQ(Fetches(std::string(c.app) + "/f0.bin"), 0u) << "no file fetched one by one";
            EXPECT_EQ(Installed(std::string(c.app) + "/f30.bin"), "v30");
            EXPECT_EQ(Installed(std::string(c.app) + ".txt"), ListOf(files));
        } else {
            EXPECT_EQ(reports.Ends(), std::vector<std::string>{std::string("complete ") + c.app});
            EXPECT_EQ(Installed(std::string(c.app) + "/f0.bin"), "v0");
        }
    }
}

TEST_F(UpdateHubTest, VersionsAndUpdateMode) {
    AppConst::config.wrapVersion = 3;
    Files v3{{"mainapp/a.txt", "three"}}, v7{{"mainapp/a.txt", "seven"}};
    Publish(v3, "mainapp", 3);
    Publish(v7, "mainapp", 7);
    for (int version : {0, -1}) {
        reports.calls.clear();
        Update("mainapp", version);
        EXPECT_EQ(Installed("mainapp/a.txt"), "three");
        std::filesystem::remove(out.Path() + "/mainapp.txt");
    }
    reports.calls.clear();
    size_t probes3 = server.RequestsFor("/" + Root(3) + "mainapp.zip.txt").size();
    Update("mainapp", 7);
    EXPECT_EQ(Installed("mainapp/a.txt"), "seven");
    EXPECT_EQ(server.RequestsFor("/" + Root(3) + "mainapp.zip.txt").size(), probes3 + 1)
        << "the hub's probe uses wrapVersion";

    // Update mode off: completion after one frame, no server contact.
    AppConst::UpdateMode = false;
    size_t requests = server.Requests().size();
    reports.calls.clear();
    Service().UpdateGame("mainapp", 0);
    EXPECT_TRUE(reports.calls.empty());
    world.Step();
    EXPECT_EQ(reports.Ends(), std::vector<std::string>{"complete mainapp"});
    EXPECT_EQ(server.Requests().size(), requests);
}

TEST_F(UpdateHubTest, AnUnreadableListFailsAndCompletes) {
    Install(oldFiles);
    content.Write(Root() + "mainapp.zip.txt", "x|1");  // the probe answers, the list is missing
    LogCapture log;
    Update();
    EXPECT_EQ(reports.Ends(), (std::vector<std::string>{"fail mainapp", "complete mainapp"}));
    EXPECT_TRUE(log.Contains(LogLevel::Error,
                             "AppUpdateAndDownload>> 更新失败:" + server.Url("/" + Root() + "mainapp.txt?ran=")));
    EXPECT_TRUE(native.events.empty());
    ExpectUntouched(oldFiles);
}

// Safe form: a list naming any path outside the writable directory is not used at
// all: nothing fetched, nothing moved, not even a valid leftover temp copy.
TEST_F(UpdateHubTest, HostileListsFetchAndMoveNothing) {
    Install(oldFiles);
    const std::string md5 = Util::md5("evil");
    const char* hostile[] = {"/tmp/lumo-evil.txt",     "../lumo-evil.txt", "mainapp/../../lumo-evil.txt",
                             "mainapp\\lumo-evil.txt", "C:/lumo-evil.txt", "mainapp/noline",
                             "mainapp/comm.zorb3d_"};  // the temp name of a listed file
    for (const char* path : hostile) {
        SCOPED_TRACE(path);
        Files newFiles = oldFiles;
        newFiles["mainapp/comm.zorb3d"] = "comm 2";
        std::string list = Publish(newFiles);
        std::string line = std::string(path) + (std::string(path) == "mainapp/noline" ? "" : "|" + md5);
        content.Write(Root() + "mainapp.txt", list + line + "\n");
        out.Write("mainapp/comm.zorb3d_", "comm 2");  // a temp copy that matches the list
        reports.calls.clear();
        size_t requests = server.Requests().size();
        LogCapture log;
        Update();
        EXPECT_EQ(reports.Ends(), (std::vector<std::string>{"fail mainapp", "complete mainapp"}));
        EXPECT_TRUE(log.Contains(LogLevel::Error, "file list refused, nothing fetched"));
        EXPECT_EQ(server.Requests().size(), requests + 2) << "the probe and the list only";
        ExpectUntouched(oldFiles);
        EXPECT_EQ(Installed("mainapp/comm.zorb3d_"), "comm 2") << "left where it was";
        EXPECT_FALSE(Exists("/tmp/lumo-evil.txt"));
        EXPECT_TRUE(native.events.empty());
    }
}

// Names that a URL must escape reach the server as those names.
TEST_F(UpdateHubTest, PathsAreEscapedInTheirUrls) {
    Install(oldFiles);
    Files newFiles = oldFiles;
    for (const char* name : {"mainappraw/a b.txt", "mainappraw/x#1.txt", "mainappraw/why?.txt", "mainappraw/100%.txt",
                             "mainappraw/\xe4\xb8\xad.txt", "mainappraw/a+b&c=d.txt"})
        newFiles[name] = std::string("bytes of ") + name;
    Publish(newFiles);
    Update();
    EXPECT_EQ(reports.Ends(), std::vector<std::string>{"complete mainapp"});
    for (auto& [path, bytes] : newFiles) EXPECT_EQ(Installed(path), bytes) << path;
    auto seen = server.RequestsFor(FileUrl("mainappraw/why?.txt"));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].RawPath(), FileUrl("mainappraw/why%3F.txt"));
    EXPECT_EQ(seen[0].query, "ran=" + Util::md5("bytes of mainappraw/why?.txt")) << "the query is not escaped";
}

// Safe form: an app name that could leave the writable directory is refused as
// the other entry points refuse it: nothing asked of any server, nothing written.
TEST_F(UpdateHubTest, AnUnsafeAppNameIsRefused) {
    Install(oldFiles);
    for (const char* app : {"../../x", "", ".", "a/b", "..", "a\\b"}) {
        SCOPED_TRACE(app);
        reports.calls.clear();
        LogCapture log;
        Service().UpdateGame(app, 1);
        world.RunFrames(3);
        EXPECT_EQ(reports.Ends(), (std::vector<std::string>{"fail " + std::string(app), "complete " + std::string(app)}));
        EXPECT_TRUE(log.Contains(LogLevel::Error, "UpdateGame refused"));
    }
    EXPECT_TRUE(server.Requests().empty());
    ExpectUntouched(oldFiles);
    EXPECT_FALSE(Exists(out.Path() + "/../../x.txt"));
}

// Safe form: every fetched file must match its listed checksum before it counts;
// a mismatch or an empty body fails the group and its temp copy goes.
TEST_F(UpdateHubTest, FilesThatDoNotMatchTheirChecksumFailTheGroup) {
    struct Case {
        const char* name;
        std::string served;  // what the server holds for mainapp/comm.zorb3d
        size_t others;       // other changed files in the group
    };
    const Case cases[] = {
        {"wrong bytes, alone", "tampered", 0}, {"wrong bytes among others", "tampered", 2}, {"no body", "", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Install(oldFiles);
        Files newFiles = oldFiles;
        newFiles["mainapp/comm.zorb3d"] = "comm 2";
        if (c.others) {
            newFiles["lua/lua_comm.zorb3d"] = "lua 2";
            newFiles["mainappraw/about.txt"] = "about 2";
        }
        Publish(newFiles);
        content.Write(Root() + "mainapp/comm.zorb3d", c.served);  // listed as "comm 2"
        reports.calls.clear();
        native.events.clear();
        LogCapture log;
        Update();
        EXPECT_EQ(reports.Ends(), (std::vector<std::string>{"fail mainapp", "complete mainapp"}));
        EXPECT_EQ(native.EventNames(), (std::vector<std::string>{"update_start", "update_fail"}));
        EXPECT_TRUE(
            log.Contains(LogLevel::Error, "checksum differs from the list: " + out.Path() + "/mainapp/comm.zorb3d_"));
        EXPECT_TRUE(log.Contains(LogLevel::Error, "DownloadSingleFiles>> error:" + out.Path() + "/mainapp/comm.zorb3d_"));
        EXPECT_FALSE(log.Contains(LogLevel::Log, "DownloadSingleFiles>> success:" + out.Path() + "/mainapp/comm.zorb3d_"));
        ExpectUntouched(oldFiles);
        EXPECT_FALSE(Exists(out.Path() + "/mainapp/comm.zorb3d_")) << "the bad temp copy is removed";
        world.RunFrames(5);
        EXPECT_EQ(reports.Ends().size(), 2u);
    }
}

// An update interrupted after some files arrived: the next one moves the temp
// copies that match into place, fetches only the rest, and converges.
TEST_F(UpdateHubTest, LeftoverTempCopiesAreUsedWhenTheyMatch) {
    Install(oldFiles);
    Files newFiles;
    for (auto& [path, bytes] : oldFiles) newFiles[path] = bytes + " v2";
    Publish(newFiles);
    out.Write("lua/lua_comm.zorb3d_", newFiles["lua/lua_comm.zorb3d"]);  // arrived before the interruption
    out.Write("mainapp/comm.zorb3d_", "half of som");                    // stale: fetched again
    Update();
    EXPECT_EQ(reports.Ends(), std::vector<std::string>{"complete mainapp"});
    EXPECT_EQ(Fetches("lua/lua_comm.zorb3d"), 0u);
    EXPECT_EQ(Fetches("mainapp/comm.zorb3d"), 1u);
    EXPECT_EQ(Fetches("mainappraw/about.txt"), 1u);
    for (auto& [path, bytes] : newFiles) EXPECT_EQ(Installed(path), bytes) << path;
    EXPECT_FALSE(Exists(out.Path() + "/lua/lua_comm.zorb3d_"));
    EXPECT_FALSE(Exists(out.Path() + "/mainapp/comm.zorb3d_"));
}

TEST_F(UpdateHubTest, ASwapThatCannotHappenFailsAndKeepsTheOldList) {
    Install(oldFiles);
    Files newFiles = oldFiles;
    newFiles["mainapp/comm.zorb3d"] = "comm 2";
    newFiles["mainapp/blocked"] = "a file where a directory is";
    Publish(newFiles);
    std::filesystem::create_directories(out.Path() + "/mainapp/blocked/inside");
    out.Write("mainapp.txt", ListOf(oldFiles) + "mainapp/blocked|" + Util::md5("x") + "\n");
    Update();
    EXPECT_EQ(reports.Ends(), (std::vector<std::string>{"fail mainapp", "complete mainapp"}));
    EXPECT_EQ(Installed("mainapp/comm.zorb3d"), "comm 2") << "what could move, moved";
    EXPECT_NE(Installed("mainapp.txt").find("mainapp/blocked|" + Util::md5("x")), std::string::npos)
        << "the old list stays";
}

TEST_F(UpdateHubTest, ANewUpdateCancelsTheRunningOneWithoutReports) {
    Install(oldFiles);
    Files newFiles;
    for (auto& [path, bytes] : oldFiles) newFiles[path] = Pattern(60000, static_cast<unsigned>(path.size()));
    Publish(newFiles);
    for (auto& [path, bytes] : newFiles) server.SetRule(FileUrl(path), ServeRule{.rate = 20000});
    Service().UpdateGame("mainapp", 0);
    ASSERT_TRUE(StepUntilRequested(FileUrl("mainappraw/about.txt")));
    server.ClearRules();
    Service().UpdateGame("mainapp", 0);
    ASSERT_TRUE(StepUntil([&] { return reports.Ended(); }));
    world.RunFrames(5);
    EXPECT_EQ(reports.Ends(), std::vector<std::string>{"complete mainapp"});
    EXPECT_EQ(native.EventNames(), (std::vector<std::string>{"update_start", "update_start", "update_completed"}));
    for (auto& [path, bytes] : newFiles) EXPECT_EQ(Installed(path), bytes) << path;
}

}  // namespace
}  // namespace lumo::update_test
