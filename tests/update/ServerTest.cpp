// Server selection and the one-file fetch: the version folder, URL encoding, the
// probe with its retries and time-outs, the native server lists, the archive
// description check, and that an access suffix never reaches a log or a toast.
#include <memory>
#include <string>

#include "tests/update/ServiceTestSupport.h"

namespace lumo::update_test {
namespace {

using engine::Platform;

// Drives the downloader service through server choice and single-file fetches, with test servers
// in place of the network and a recorder in place of the native side. Path helpers are called
// directly; the rest is started as a task or a download and stepped frame by frame until a log
// line, a report or a callback shows the end. The service, AppConst and the native recorder are
// shared state. The first call to Service() puts the test server into both lists and into
// currUrls, so a test sets its own servers, suffix or version after that call.
class UpdateServerTest : public ServiceTest {};

TEST_F(UpdateServerTest, VersionFolderByPlatformChannelAndStore) {
    struct Case {
        Platform platform;
        bool debug;
        const char* app;
        const char* store;
        int version;
        const char* root;
    };
    // The store prefix needs three things at once: Android, the app "mainapp", and a store other
    // than "gp". So "amazon" gives amazon-5 for mainapp, but plain 5 for game1 and for iOS.
    // Desktop shares the ios folder, and debug swaps production for test.
    const Case cases[] = {
        {Platform::Android, false, "mainapp", "gp", 5, "android/production/5/"},
        {Platform::Android, false, "mainapp", "amazon", 5, "android/production/amazon-5/"},
        {Platform::Android, false, "game1", "amazon", 5, "android/production/5/"},
        {Platform::Android, true, "mainapp", "gp", 12, "android/test/12/"},
        {Platform::Android, true, "mainapp", "x", 12, "android/test/x-12/"},
        {Platform::Android, false, "mainapp", "", 5, "android/production/5/"},  // no store: no prefix
        {Platform::IOS, false, "mainapp", "amazon", 5, "ios/production/5/"},
        {Platform::Desktop, true, "mainapp", "amazon", 0, "ios/test/0/"},
    };
    AppUpdateAndDownloader& s = Service();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.root);
        SetPlatform(c.platform);
        AppConst::DebugMode = c.debug;
        native.storeName = c.store;
        // GetResRootPath takes just the version; platform, mode, store and app come from shared
        // state, so all four are set before the call.
        s.currentSonApp = c.app;
        EXPECT_EQ(s.GetResRootPath(c.version), c.root);
    }
}

TEST_F(UpdateServerTest, EncodeUrlFoldsDoubleSlashesAndUsesTheServersSeparator) {
    struct Case {
        const char* slash;
        const char* in;
        const char* out;
    };
    // Double slashes are folded and each slash left becomes the server's separator, so
    // "android//production" gives one "%2F", not two. Folding does not start over on its own
    // result: in "a///b" the first two slashes become one, the third stays, and "a//b" comes out.
    const Case cases[] = {
        {"/", "android//production/1/a.txt", "android/production/1/a.txt"},
        {"%2F", "android//production/1/a.txt", "android%2Fproduction%2F1%2Fa.txt"},
        {"", "android//production/1/a.txt", "android/production/1/a.txt"},  // empty is "/"
        {"/", "a///b", "a//b"},                                             // one pass
        {"%2F", "a.txt?k=1&ran=2", "a.txt?k=1&ran=2"},
    };
    AppUpdateAndDownloader& s = Service();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        s.currUrls.slash = c.slash;
        EXPECT_EQ(s.EncodeURL(c.in), c.out);
    }
}

// Only the third of three servers answers: the first stalls into its time-out, the
// second answers 500; each is tried three times with a second between attempts.
TEST_F(UpdateServerTest, ProbeTriesEachServerThreeTimesAndTakesTheFirstThatAnswers) {
    // The directories are declared before the servers that serve them, so they are destroyed after
    // them.
    test::TempDir stallRoot, errorRoot;
    test::TestServer stalling(stallRoot.Path()), failing(errorRoot.Path());
    const std::string probe = "/" + Root() + "mainapp.zip.txt";
    // The delay outlasts the probe's time-out, so this server costs the full wait on each attempt,
    // while the 500 below comes back without one.
    stalling.SetRule(probe, ServeRule{.delay = 600});
    failing.SetRule(probe, ServeRule{.status = 500});
    // The body is no real checksum: for the probe it is enough that the file is served.
    content.Write(Root() + "mainapp.zip.txt", "x|1");
    AppUpdateAndDownloader& s = Service();
    ConfigUrls third{server.Url("/"), "/", ""};
    s.currRemote.urls = {ConfigUrls{}, {stalling.Url("/"), "/", ""}, {failing.Url("/"), "", ""}, third};
    // Service() has already put this same server into currUrls. Without clearing it, the wait
    // below would be satisfied before the probe had chosen anything.
    s.currUrls = {};
    s.currentSonApp = "mainapp";
    // At a quarter second per step, the 21 seconds of time-outs and pauses take 84 steps of the
    // clock, well within the 400 frames allowed.
    clock->SetStep(0.25);
    LogCapture log;
    s.StartTask(s.CheckURL());
    ASSERT_TRUE(StepUntil([&] { return s.currUrls == third; }, 400));
    EXPECT_EQ(stalling.RequestsFor(probe).size(), 3u);
    EXPECT_EQ(failing.RequestsFor(probe).size(), 3u);
    EXPECT_EQ(server.RequestsFor(probe).size(), 1u);
    EXPECT_GE(clock->Now(), 3 * 5.0 + 6 * 1.0) << "three time-outs and six pauses";
    // The limit is 26 seconds, one time-out above the expected 21, so a fourth attempt on the
    // stalling server would go over it.
    EXPECT_LT(clock->Now(), 3 * 5.0 + 6 * 1.0 + 5.0);
    EXPECT_TRUE(log.Contains(LogLevel::Log, "CheckURL:" + stalling.Url(probe)));
    EXPECT_TRUE(log.Contains(LogLevel::Log, "Download From:" + server.Url("/")));
    EXPECT_TRUE(native.toasts.empty()) << "no toast outside debug mode";
    // A probe that finds a server ends without any report; callers learn the result from currUrls.
    EXPECT_TRUE(reports.calls.empty());
}

TEST_F(UpdateServerTest, ProbeWithNoAnsweringServerCancelsAndFails) {
    test::TempDir stallRoot;
    test::TestServer stalling(stallRoot.Path());
    stalling.SetRule("/" + Root() + "game1.zip.txt", ServeRule{.delay = 600});
    AppUpdateAndDownloader& s = Service();
    s.currRemote.urls = {{stalling.Url("/"), "/", ""}, {server.Url("/"), "/", ""}};  // the second has no folder
    AppConst::config.wrapVersion = 7;  // a sub-app probes its own version, not wrapVersion
    s.currentSonApp = "game1";
    s.currentVersion = 1;
    clock->SetStep(0.25);
    s.StartTask(s.CheckURL());
    ASSERT_TRUE(StepUntil([&] { return reports.Ended(); }, 400));
    EXPECT_EQ(reports.Ends(), std::vector<std::string>{"fail game1"});
    EXPECT_EQ(stalling.Requests().size(), 3u);
    // Root() is version 1, so these three requests also show which version was probed: with
    // wrapVersion the path would have held 7.
    EXPECT_EQ(server.RequestsFor("/" + Root() + "game1.zip.txt").size(), 3u);
    // This is the value Service() put in force at the start. The probe writes currUrls on success,
    // not while it is still trying.
    EXPECT_EQ(s.currUrls, (ConfigUrls{server.Url("/"), "/", ""})) << "a failed probe keeps the server in force";
    // The failed probe must end its own task as well as report, or it would stay alive after the
    // update is over.
    EXPECT_EQ(world.Tasks().LiveCount(), 0u);
}

TEST_F(UpdateServerTest, NativeServerListsAndTheirSuffixesStayOutOfLogsAndToasts) {
    // Debug mode reads the test folder, so Root(), which names the production one, cannot be used
    // here. The version 1 is the fixture's wrapVersion.
    content.Write("ios/test/1/mainapp.zip.txt", "x|1");
    AppConst::DebugMode = true;
    AppUpdateAndDownloader& s = Service();
    s.currentSonApp = "mainapp";
    LogCapture log;

    // A malformed answer is logged without its suffixes and changes nothing.
    RemoteConfig before = s.currRemote;
    // One answer breaks off after the suffix, one has a stray token right behind it, and one has
    // the suffix itself unquoted. Each puts the secret next to the place where parsing stops,
    // where an error message that quotes its input would show it.
    for (const char* bad : {R"({"test_urls": [{"url": "http://127.0.0.1:1/", "suffix": "key=SECRET")",
                            R"({"test_urls": [{"url": "http://127.0.0.1:1/", "suffix": "key=SECRET" x}]})",
                            R"({"test_urls": [{"suffix": key=SECRET}]})"}) {
        native.serverLists = bad;
        // The wait below looks for a line that each round writes, so a line left from the round
        // before would end it too early.
        log.Clear();
        s.StartTask(s.CheckURL());
        // A bad answer does not stop the probe: it goes on with the lists already in force and
        // still finds the test server.
        ASSERT_TRUE(StepUntil([&] { return log.Contains("Download From:"); }));
        EXPECT_EQ(s.currRemote, before);
        // The count is exact, so a new error line on this path has to be counted here too.
        EXPECT_EQ(log.Lines(LogLevel::Error).size(), 4u);
        EXPECT_TRUE(log.Contains(LogLevel::Error, "============RemoteConfig Error=============="));
        EXPECT_TRUE(log.Contains(LogLevel::Error, "not valid JSON"));
        for (const auto& e : log.Entries()) EXPECT_EQ(e.message.find("SECRET"), std::string::npos) << e.message;
    }

    // A good answer replaces the lists: its server, with its suffix, is used.
    native.serverLists =
        R"({"urls": [], "test_urls": [{"url": ")" + server.Url("/") + R"(", "slash": "/", "suffix": "key=SECRET"}]})";
    log.Clear();
    s.StartTask(s.CheckURL());
    ASSERT_TRUE(StepUntil([&] { return log.Contains("Download From:"); }));
    EXPECT_EQ(s.currUrls.suffix, "key=SECRET");
    // The probe sends the suffix as its whole query and adds no parameter of its own.
    EXPECT_EQ(server.Requests().back().query, "key=SECRET");
    EXPECT_TRUE(log.Contains(LogLevel::Log, "CheckURL:" + server.Url("/ios/test/1/mainapp.zip.txt?***")));
    // One toast per finished probe: three rounds with malformed answers and this good one.
    ASSERT_EQ(native.toasts.size(), 4u) << "debug mode shows the server";
    EXPECT_EQ(native.toasts.back(), "Download From:" + server.Url("/"));

    // testLocalUrl keeps the lists in force and never asks.
    AppConst::config.testLocalUrl = true;
    // These lists are valid but empty. Had they been taken, test_urls would have no entry; the one
    // found below is left from the good answer above.
    native.serverLists = R"({"urls": [], "test_urls": []})";
    log.Clear();
    s.StartTask(s.CheckURL());
    ASSERT_TRUE(StepUntil([&] { return log.Contains("Download From:"); }));
    EXPECT_EQ(s.currRemote.test_urls.size(), 1u);

    for (const auto& e : log.Entries()) EXPECT_EQ(e.message.find("SECRET"), std::string::npos) << e.message;
    // Toasts are not cleared between the rounds, so this loop covers those of all five probes.
    for (const auto& t : native.toasts) EXPECT_EQ(t.find("SECRET"), std::string::npos) << t;
}

TEST_F(UpdateServerTest, InChinaTheBuiltInListIsOneServerAndNoNativeListIsAsked) {
    native.inChina = true;
    native.serverLists = "{";
    // Instance() is used directly because Service() would write the test server over the built-in
    // lists. inChina is set first, so that the service sees it when it picks its list.
    AppUpdateAndDownloader& s = *AppUpdateAndDownloader::Instance();
    ASSERT_EQ(s.currRemote.urls.size(), 1u);
    // Both lists hold the same server, so debug mode makes no difference to the choice.
    EXPECT_EQ(s.currRemote.urls, s.currRemote.test_urls);
    // The first entry is in force from the start, before any probe has run.
    EXPECT_EQ(s.currUrls, s.currRemote.urls[0]);
    EXPECT_EQ(s.currRemote.urls[0].slash, "/");
    EXPECT_EQ(s.currRemote.urls[0].suffix, "");
    // Every built-in host is a placeholder of the build, resolving nowhere.
    EXPECT_NE(s.currRemote.urls[0].url.find(".invalid/"), std::string::npos);
    native.inChina = false;
    EXPECT_EQ(RemoteConfig::BuiltIn(false).urls.size(), 2u);
    EXPECT_TRUE(RemoteConfig::BuiltIn(false).urls[0].url.ends_with("/file/tarn017/"));
}

// _DownLoad of an archive: the description decides whether to fetch and what
// must arrive; a bad size means "size unknown".
TEST_F(UpdateServerTest, ArchivesAreCheckedAgainstTheirDescription) {
    const std::string zip = Pattern(70000, 3);
    content.Write(Root() + "game1.zip", zip);
    const std::string desc = Root() + "game1.zip.txt";
    const std::string local = out.Path() + "/game1.zip";
    AppUpdateAndDownloader& s = Service();
    s.currentSonApp = "game1";
    s.currentVersion = 1;
    struct Case {
        const char* name;
        std::string description;  // "" for none
        // Counts requests for the archive itself; the description is asked for separately.
        bool fetched;
        bool ok;
        std::string localBefore;  // "" for no local copy
    };
    const std::string md5 = Util::md5(zip), size = std::to_string(zip.size());
    // A description is checksum|size. With a third field it counts as none, so the same local
    // bytes that spare the fetch in the first case are fetched again. A size of 70001 for 70000
    // bytes fails even under the right checksum, while a size that is no number, or too large for
    // one, is left out of the check.
    const Case cases[] = {
        {"matching local copy is not fetched", md5 + "|" + size, false, true, zip},
        {"described and whole", md5 + "|" + size, true, true, "old"},
        {"no description", "", true, true, ""},
        {"third field: ignored", md5 + "|" + size + "|x", true, true, zip},
        {"wrong checksum", Util::md5("other") + "|" + size, true, false, "old"},
        {"wrong size", md5 + "|" + std::to_string(zip.size() + 1), true, false, ""},
        {"size not a number: unknown", md5 + "|lots", true, true, ""},
        {"size out of range: unknown", md5 + "|999999999999999999999", true, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.description.empty())
            std::filesystem::remove(content.Path() + "/" + desc);
        else
            content.Write(desc, c.description);
        // The archive from the case before would otherwise still be there and could pass for a
        // matching local copy.
        std::filesystem::remove(local);
        if (!c.localBefore.empty()) out.Write("game1.zip", c.localBefore);
        // The server keeps its requests across cases, so each case is judged by the difference.
        size_t before = server.RequestsFor("/" + Root() + "game1.zip").size();
        std::string result;
        std::vector<float> progress;
        s.StartTask(s._DownLoad(
            "game1.zip", "game1.zip", [&](float p) { progress.push_back(p); }, [&] { result = "complete"; },
            [&] { result = "fail"; }, true, false));
        ASSERT_TRUE(StepUntil([&] { return !result.empty(); }));
        EXPECT_EQ(result, c.ok ? "complete" : "fail");
        EXPECT_EQ(server.RequestsFor("/" + Root() + "game1.zip").size() - before, c.fetched ? 1u : 0u);
        // On failure an earlier copy goes too: the wrong-checksum case starts with "old" on disk
        // and ends with no file. DownloadAFile behaves differently and keeps what is installed.
        if (c.ok)
            EXPECT_EQ(ReadAll(local), zip);
        else
            EXPECT_FALSE(Exists(local)) << "a failed fetch leaves no target";
        // Holds for the cases of unknown size as well, where there is no total to divide by. No
        // report at all also passes.
        EXPECT_TRUE(std::all_of(progress.begin(), progress.end(), [](float p) { return p >= 0 && p <= 1; }));
    }
    EXPECT_EQ(world.Tasks().LiveCount(), 0u);
}

TEST_F(UpdateServerTest, DownloadAFileStoresThroughTheTempNameAndQueriesOnlyTheSuffix) {
    content.Write(Root() + "mainappraw/news.txt", "fresh");
    AppUpdateAndDownloader& s = Service();
    s.currUrls.suffix = "key=SECRET";
    s.currentVersion = 1;
    // An older copy is in place, so the fetch has to replace a file and not just create one.
    out.Write("mainappraw/news.txt", "stale");
    LogCapture log;
    std::string result;
    s.DownloadAFile(
        "mainapp", "mainappraw/news.txt", "mainappraw/news.txt", nullptr, [&] { result = "complete"; },
        [&] { result = "fail"; }, false);
    ASSERT_TRUE(StepUntil([&] { return !result.empty(); }));
    EXPECT_EQ(result, "complete");
    EXPECT_EQ(Installed("mainappraw/news.txt"), "fresh");
    // The transfer writes to the target's name plus "_" and the finished file is moved over the
    // target, so none may be left behind.
    EXPECT_FALSE(Exists(out.Path() + "/mainappraw/news.txt_"));
    auto seen = server.RequestsFor("/" + Root() + "mainappraw/news.txt");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].query, "key=SECRET");
    EXPECT_TRUE(log.Contains(LogLevel::Log, "Download..." + server.Url("/" + Root() + "mainappraw/news.txt?***")));

    // The wait below ends on a non-empty result, so the one from the first download must go.
    result.clear();
    // A remote file that does not exist, aimed at the file installed above, so that a failure has
    // something to lose.
    s.DownloadAFile(
        "mainapp", "mainappraw/missing.txt", "mainappraw/news.txt", nullptr, [&] { result = "complete"; },
        [&] { result = "fail"; }, false);
    ASSERT_TRUE(StepUntil([&] { return !result.empty(); }));
    EXPECT_EQ(result, "fail");
    EXPECT_EQ(Installed("mainappraw/news.txt"), "fresh") << "a failed fetch leaves the installed file";
    EXPECT_FALSE(Exists(out.Path() + "/mainappraw/news.txt_"));
    for (const auto& e : log.Entries()) EXPECT_EQ(e.message.find("SECRET"), std::string::npos) << e.message;
}

// Safe form: a script's local path stays inside the writable directory, written
// relative or in full; anything else fails at once and writes nothing.
TEST_F(UpdateServerTest, DownloadAFileKeepsItsTargetInsideTheWritableDirectory) {
    content.Write(Root() + "mainappraw/news.txt", "fresh");
    AppUpdateAndDownloader& s = Service();
    s.currentVersion = 1;
    const std::string w = out.Path();
    struct Case {
        std::string local;
        bool ok;
    };
    // Several bad paths would pass a simpler check. w + "x/escape.txt" begins with the directory's
    // name but lies beside it, the path ending in "?" + w contains it but not at the start, and w
    // + "/mainappraw/../../escape.txt" climbs out after a proper start. The directory itself is no
    // file target either.
    const Case cases[] = {
        {"mainappraw/news.txt", true},
        {w + "/mainappraw/full.txt", true},
        {"../escape.txt", false},
        {w + "/../escape.txt", false},
        {w + "/mainappraw/../../escape.txt", false},
        {"/tmp/lumo-issue-escape.txt", false},
        {"/tmp/lumo-issue-escape.txt?" + w, false},
        {w + "x/escape.txt", false},
        {w, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.local);
        LogCapture log;
        std::string result;
        s.DownloadAFile(
            "mainapp", "mainappraw/news.txt", c.local, nullptr, [&] { result = "complete"; }, [&] { result = "fail"; },
            false);
        ASSERT_TRUE(StepUntil([&] { return !result.empty(); }));
        EXPECT_EQ(result, c.ok ? "complete" : "fail");
        // The refusal line must appear for each bad path and for no good one, so a failure for
        // another reason does not pass as a refusal.
        EXPECT_EQ(log.Contains(LogLevel::Error, "DownloadAFile refused"), !c.ok);
    }
    EXPECT_EQ(Installed("mainappraw/full.txt"), "fresh");
    EXPECT_FALSE(Exists(out.Path() + "/../escape.txt"));
    EXPECT_FALSE(Exists("/tmp/lumo-issue-escape.txt"));
    // Not even the neighbouring directory may have been created.
    EXPECT_FALSE(Exists(out.Path() + "x"));
}

TEST_F(UpdateServerTest, CancelStopsEverythingSilently) {
    content.Write(Root() + "big.zip", Pattern(400000));
    // Slowed down, the 400000 bytes are still on their way when the download is cancelled.
    server.SetRule("/" + Root() + "big.zip", ServeRule{.rate = 50000});
    AppUpdateAndDownloader& s = Service();
    s.currentVersion = 1;
    bool called = false;
    s.StartTask(s._DownLoad(
        "big.zip", "big.zip", nullptr, [&] { called = true; }, [&] { called = true; }, false, true));
    // Cancelling before the request has reached the server would not test the end of a running
    // transfer.
    ASSERT_TRUE(StepUntilRequested("/" + Root() + "big.zip"));
    ASSERT_NE(s.customReq, nullptr);
    s.CancelDownload();
    EXPECT_EQ(s.customReq, nullptr);
    EXPECT_EQ(s.request, nullptr);
    // A callback still queued at the moment of cancelling would arrive within these frames.
    world.RunFrames(5);
    // Both callbacks set the same flag: a cancelled download reports neither completion nor
    // failure, so a caller must not wait for one.
    EXPECT_FALSE(called);
    EXPECT_EQ(world.Tasks().LiveCount(), 0u);
    EXPECT_EQ(web.ActiveCount(), 0u);
    EXPECT_FALSE(Exists(out.Path() + "/big.zip")) << "nothing was moved into place";
}

}  // namespace
}  // namespace lumo::update_test
