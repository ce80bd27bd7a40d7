// Sub-app packages through the downloader service: the archive delivery with its
// progress and failures, the join of a background transfer, a foreground request
// stopping the queue, installed and deleted sub-apps.
#include <ctime>
#include <string>
#include <vector>

#include "tests/update/DeliveryTestSupport.h"

namespace lumo::update_test {
namespace {

// Runs sub-app deliveries against the test server and checks what ends up in the output directory,
// the callback records and the native events. A test publishes packages, bends the server's
// answers with rules, starts a foreground delivery or a background queue, and then steps the world
// until an end condition holds. Foreground results are read from reports and the queue's from
// queue, so a test can tell which side was told. Both sides share the output directory and the
// server, which is why fetch counts serve to show that one side joined, skipped or stopped the
// other.
class SonAppTest : public DeliveryTest {
protected:
    // The foreground first: when it is made it hands its own server list to the queue.
    SonAppTest() {
        Service();
        Background();
    }

    // Runs DownloadSonApp until it reported an end, then a few frames more.
    void Deliver(const std::string& app, int version = 0) {
        Service().DownloadSonApp(app, version);
        // A failed ASSERT returns from this helper only, so the calling test still runs its own
        // checks after a timeout.
        ASSERT_TRUE(StepUntil([&] { return reports.Ended(); })) << "the delivery never ended";
        // The extra frames give a late second report or event the chance to appear before the
        // caller compares the records.
        world.RunFrames(5);
    }
    // Delivered means four things at once: the list is stored byte for byte, the bundle files
    // match, the archive is gone, and the service itself calls the sub-app installed. Pass the
    // list that PublishSubApp returned.
    void ExpectDelivered(const std::string& app, const std::string& list) {
        EXPECT_EQ(Installed(app + ".txt"), list);
        for (auto& [path, bytes] : BundlePart(app)) EXPECT_EQ(Installed(path), bytes) << path;
        EXPECT_FALSE(Exists(out / (app + ".zip")));
        EXPECT_TRUE(Service().IsAppIsInstalled(app));
    }
};

TEST_F(SonAppTest, DeliversTheArchiveThenTheList) {
    std::string list = PublishSubApp("alpha");
    // The slow rate spreads the body over several frames; the progress checks below need at least
    // three reports.
    server.SetRule(ArchiveUrl("alpha.zip"), ServeRule{.rate = 20000});
    Deliver("alpha");
    EXPECT_EQ(reports.Ends(), std::vector<std::string>{"complete alpha"});
    ExpectDelivered("alpha", list);
    EXPECT_EQ(native.EventNames(), (std::vector<std::string>{"download_start", "download_completed"}));
    // The whole parameter map is compared, so an added parameter fails here as well.
    EXPECT_EQ(native.events[0].second, (std::map<std::string, std::string>{{"food_id", "alpha"}}));
    // Step 2 of 2: nothing below 0.5, the transfer up to 0.9, then 1.
    ASSERT_GE(reports.progress.size(), 3u);
    // The last report is left out because it is 1 and would break the upper bound. Writing i + 1 <
    // size also avoids subtracting from an unsigned size.
    for (size_t i = 0; i + 1 < reports.progress.size(); ++i) {
        EXPECT_GE(reports.progress[i], 0.5f);
        EXPECT_LE(reports.progress[i], 0.9f + 1e-6f);
    }
    // The transfer's share ends at exactly 0.9 before the single final step to 1. The size check
    // above keeps this index in range.
    EXPECT_FLOAT_EQ(reports.progress[reports.progress.size() - 2], 0.9f);
    EXPECT_EQ(reports.progress.back(), 1.0f);
    // The list is asked for with the time stamp; the archive only with the suffix.
    auto lists = server.RequestsFor(ArchiveUrl("alpha.txt"));
    ASSERT_EQ(lists.size(), 1u);
    // rfind with position 0 is a prefix test; the value after it changes with time and is not
    // compared.
    EXPECT_EQ(lists[0].query.rfind("ran=", 0), 0u) << lists[0].query;
}

TEST_F(SonAppTest, FailuresReportAndMarkNothingDelivered) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::vector<std::string> fromFirstFail;  // the reports from the first failure on
        std::vector<std::string> events;
    };
    // A failed transfer reports the failure twice with a progress report between, while a failed
    // list reports it once. The last two cases fail before download_start, so they leave no events
    // at all.
    const std::vector<Case> cases = {
        {"the archive transfer fails",
         [&] { server.SetRule(ArchiveUrl("alpha.zip"), ServeRule{.status = 404}); },
         {"fail alpha", "progress", "fail alpha"},
         {"download_start", "download_fail"}},
        {"the list is not fetched",
         [&] { server.SetRule(ArchiveUrl("alpha.txt"), ServeRule{.status = 500}); },
         {"fail alpha"},
         {"download_start", "download_fail"}},
        {"no server answers",
         [&] { server.SetRule(ArchiveUrl("alpha.zip.txt"), ServeRule{.status = 404}); },
         {"fail alpha"},
         {}},
        {"updates are off", [&] { AppConst::UpdateMode = false; }, {"fail alpha"}, {}},
    };
    // Published once for all cases, and the output directory is not emptied between them. The
    // check after the loop relies on the files that the second case unpacked.
    PublishSubApp("alpha");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Rules and the static update switch are reset first, so one case's arrangement cannot
        // leak into the next.
        server.ClearRules();
        AppConst::UpdateMode = true;
        c.arrange();
        reports = {};
        // Attached again after the reset, so that the callbacks feed the fresh record.
        reports.Attach(Service());
        native.events.clear();
        Deliver("alpha");
        // Progress before the first failure varies with timing and is skipped. Without a failure,
        // find returns the end and the empty result differs from each expectation.
        auto first = std::find(reports.calls.begin(), reports.calls.end(), "fail alpha");
        EXPECT_EQ(std::vector<std::string>(first, reports.calls.end()), c.fromFirstFail);
        EXPECT_EQ(native.EventNames(), c.events);
        EXPECT_FALSE(Exists(out / "alpha.txt"));
        EXPECT_FALSE(Service().IsAppIsInstalled("alpha"));
        // Only the failed transfer expects three reports; the progress between its two failures is
        // the end of the transfer's share, 0.9.
        if (c.fromFirstFail.size() == 3) {
            EXPECT_FLOAT_EQ(reports.progress.back(), 0.9f);
        }
    }
    // The list failed after the unpack: the files stay, the sub-app is not delivered.
    EXPECT_EQ(Installed("alpha/alpha_art.zorb3d"), "art of alpha");
}

TEST_F(SonAppTest, AnArchiveTheUnpackRefusesIsNotDelivered) {
    PublishSubApp("alpha");
    // The harmless entry comes first, so its absence below shows that the refusal covers the whole
    // archive and not just the entry pointing outside.
    PublishArchive("alpha.zip", {{"alpha/ok.zorb3d", "fine"}, {"../outside.txt", "escaped"}});
    Deliver("alpha");
    // One failure here, unlike a failed transfer, which reports two.
    EXPECT_EQ(std::count(reports.calls.begin(), reports.calls.end(), "fail alpha"), 1);
    EXPECT_EQ(native.EventNames(), (std::vector<std::string>{"download_start", "download_fail"}));
    EXPECT_FALSE(Exists(out / "alpha/ok.zorb3d"));
    EXPECT_FALSE(Exists(out / "alpha.txt"));
    EXPECT_FALSE(Service().IsAppIsInstalled("alpha"));
}

TEST_F(SonAppTest, AnArchiveMatchingItsDescriptionIsUnpackedAgainWithoutAFetch) {
    std::string list = PublishSubApp("alpha");
    // The same bytes as the published archive, put in place beforehand, so the delivery can go
    // straight to unpacking.
    out.Write("alpha.zip", ReadAll(content / (Root() + "alpha.zip")));
    Deliver("alpha");
    EXPECT_EQ(reports.Ends(), std::vector<std::string>{"complete alpha"});
    EXPECT_EQ(Fetches("alpha.zip"), 0u);
    ExpectDelivered("alpha", list);
}

TEST_F(SonAppTest, DownloadTimeCountsTheWallClockAcrossTheHour) {
    const std::vector<std::pair<std::pair<int, int>, std::pair<int, int>>> table = {
        {{59, 50}, {0, 10}}, {{0, 0}, {0, 0}}, {{10, 5}, {12, 4}}};
    // Only minutes and seconds count. 59:50 is 3590 s and 0:10 is 10 s; the difference of -3580
    // plus one hour gives 20. 12:04 minus 10:05 is 724 - 605 = 119. Equal times give 0, not a full
    // hour.
    const int expected[] = {20, 0, 119};
    for (size_t i = 0; i < table.size(); ++i) {
        std::tm a{}, b{};
        a.tm_min = table[i].first.first, a.tm_sec = table[i].first.second;
        b.tm_min = table[i].second.first, b.tm_sec = table[i].second.second;
        EXPECT_EQ(AppUpdateAndDownloader::DownloadTime(a, b), expected[i]) << i;
    }
    // Through a delivery: from 10:59:50 to 11:00:10.
    PublishSubApp("alpha");
    std::tm now{};
    now.tm_year = 124, now.tm_mday = 1, now.tm_hour = 10, now.tm_min = 59, now.tm_sec = 50;
    // The clock reads now by reference, so changing now moves the time the downloader sees.
    AppUpdateAndDownloader::localTime = [&] { return now; };
    // The time jumps at the first progress report, which lies between the start and the
    // completion. This handler is set on the service directly, so the test reads no recorded
    // progress.
    Service().OnProgress = [&](float) { now.tm_hour = 11, now.tm_min = 0, now.tm_sec = 10; };
    Deliver("alpha");
    ASSERT_EQ(native.EventNames(), (std::vector<std::string>{"download_start", "download_completed"}));
    EXPECT_EQ(native.events[1].second.at("download_time"), "20");
}

TEST_F(SonAppTest, JoinsTheBackgroundTransferOfTheSameSubApp) {
    std::string alpha = PublishSubApp("alpha");
    PublishSubApp("beta");
    // Keeps alpha's transfer open long enough for the foreground to join it.
    server.SetRule(ArchiveUrl("alpha.zip"), ServeRule{.rate = 20000});
    // An earlier foreground operation under another name.
    Service().currentSonApp = "mainapp";
    Service().BGDDownloadSonApp({"alpha", "beta"}, {"1", "1"}, ABFile, "", "");
    // The join must meet a running request; asking earlier would test a different moment.
    ASSERT_TRUE(StepUntil([&] { return Background().customReq != nullptr; }));
    Service().DownloadSonApp("alpha", 1);
    ASSERT_TRUE(StepUntil([&] { return reports.Ended(); }));
    EXPECT_EQ(reports.Ends(), std::vector<std::string>{"complete alpha"});
    ExpectDelivered("alpha", alpha);
    EXPECT_EQ(Fetches("alpha.zip"), 1u) << "no second transfer";
    ASSERT_GE(reports.progress.size(), 2u);
    EXPECT_EQ(reports.progress.back(), 1.0f);
    EXPECT_LT(reports.progress.front(), 1.0f) << "the background's progress is passed on";

    // The join ended with alpha: beta's delivery reaches nobody in the foreground.
    size_t calls = reports.calls.size();
    // The count is taken before the queue finishes, so a report caused by beta would raise it.
    ASSERT_TRUE(StepUntil([&] { return QueueIdle(); }));
    world.RunFrames(5);
    EXPECT_TRUE(Service().IsAppIsInstalled("beta"));
    EXPECT_EQ(reports.calls.size(), calls);
}

TEST_F(SonAppTest, AFailedJoinedTransferIsTakenOverInTheForeground) {
    std::string alpha = PublishSubApp("alpha");
    PublishSubApp("beta");
    // Only the first of alpha's two queued archives fails. The rule stays in force, yet the
    // foreground still completes, so its own delivery does not depend on that archive.
    server.SetRule(ArchiveUrl("alphalua.zip"), ServeRule{.status = 404});
    Service().BGDDownloadSonApp({"alpha", "beta"}, {"1", "1"}, LuaFile | ABFile, "", "");
    // No step lies between the two calls, so the foreground joins before the failure is known.
    Service().DownloadSonApp("alpha", 1);
    ASSERT_TRUE(StepUntil([&] { return reports.Ended(); }));
    world.RunFrames(5);
    EXPECT_EQ(reports.Ends(), std::vector<std::string>{"complete alpha"});
    ExpectDelivered("alpha", alpha);
    EXPECT_TRUE(QueueIdle()) << "the queue stays stopped";
    EXPECT_EQ(Fetches("betalua.zip") + Fetches("beta.zip"), 0u);
}

TEST_F(SonAppTest, AForegroundRequestForAnotherSubAppStopsTheQueue) {
    PublishSubApp("alpha");
    PublishSubApp("beta");
    std::string gamma = PublishSubApp("gamma");
    // Slow enough that alpha is still under way when gamma is requested.
    server.SetRule(ArchiveUrl("alpha.zip"), ServeRule{.rate = 500});
    Service().BGDDownloadSonApp({"alpha", "beta"}, {"1", "1"}, ABFile, "", "");
    ASSERT_TRUE(StepUntil([&] { return Background().customReq != nullptr; }));
    Deliver("gamma");
    EXPECT_EQ(reports.Ends(), std::vector<std::string>{"complete gamma"});
    ExpectDelivered("gamma", gamma);
    EXPECT_TRUE(QueueIdle());
    // Time for a stopped queue to start again by itself, which it must not do.
    world.RunFrames(30);
    EXPECT_FALSE(Exists(out / "alpha.txt"));
    EXPECT_EQ(Fetches("beta.zip"), 0u) << "not resumed";
}

TEST_F(SonAppTest, TheQueueSkipsTheSubAppTheForegroundIsFetching) {
    std::string alpha = PublishSubApp("alpha");
    PublishSubApp("beta");
    server.SetRule(ArchiveUrl("alpha.zip"), ServeRule{.rate = 5000});
    Service().DownloadSonApp("alpha", 1);
    // Waits for the foreground's own request, so alpha is already being fetched when the queue
    // arrives.
    ASSERT_TRUE(StepUntil([&] { return Service().customReq != nullptr; }));
    Service().BGDDownloadSonApp({"alpha", "beta"}, {"1", "1"}, ABFile, "", "");
    // Checked without a step: the skip is decided inside the call that hands over the queue.
    EXPECT_EQ(Background().getNowDownloadingApp(), "beta");
    // Either side may finish first, so both ends are awaited.
    ASSERT_TRUE(StepUntil([&] { return reports.Ended() && QueueIdle(); }));
    EXPECT_EQ(reports.Ends(), std::vector<std::string>{"complete alpha"});
    ExpectDelivered("alpha", alpha);
    EXPECT_EQ(Fetches("alpha.zip"), 1u);
    EXPECT_TRUE(Service().IsAppIsInstalled("beta"));
}

TEST_F(SonAppTest, TheSameQueueHandedOverTwiceStartsOnce) {
    PublishSubApp("alpha");
    server.SetRule(ArchiveUrl("alpha.zip"), ServeRule{.rate = 5000});
    Service().BGDDownloadSonApp({"alpha"}, {"1"}, ABFile, "", "");
    // The second hand-over has to arrive while the first one is transferring.
    ASSERT_TRUE(StepUntil([&] { return Background().customReq != nullptr; }));
    Service().BGDDownloadSonApp({"alpha"}, {"1"}, ABFile, "", "");
    ASSERT_TRUE(StepUntil([&] { return QueueIdle(); }));
    EXPECT_EQ(server.RequestsFor(ArchiveUrl("alpha.txt")).size(), 2u) << "one probe, one list";
    EXPECT_EQ(Fetches("alpha.zip"), 1u);

    // A version that is not a whole number, or a missing one, refuses the queue.
    for (auto& versions : std::vector<std::vector<std::string>>{{"x"}, {"1.5"}, {}}) {
        // Being idle is checked without a step, so the refusal must happen within the call. The
        // empty version list is shorter than the name list.
        Service().BGDDownloadSonApp({"beta"}, versions, ABFile, "", "");
        EXPECT_TRUE(QueueIdle());
    }
    // An empty list with no queue does nothing.
    Service().BGDDownloadSonApp({}, {}, ABFile, "", "");
    EXPECT_TRUE(QueueIdle());
}

TEST_F(SonAppTest, InstalledNeedsTheListAndTheDirectory) {
    // The listed file alpha/a is never written, yet the sub-app counts as installed below: the
    // check looks for the list and the directory, not for the listed contents.
    out.Write("alpha.txt", "alpha/a|" + Util::md5("a") + "\n");
    EXPECT_FALSE(Service().IsAppIsInstalled("alpha")) << "only the list";
    std::filesystem::create_directories(out / "alpha");
    EXPECT_TRUE(Service().IsAppIsInstalled("alpha"));
    EXPECT_FALSE(Service().IsAppIsInstalled("Alpha")) << "the name is used unchanged";
    std::filesystem::remove(out / "alpha.txt");
    EXPECT_FALSE(Service().IsAppIsInstalled("alpha")) << "only the directory";
}

// A retry queued from the failure handler fetches the sub-app: by then the
// foreground no longer names it as being fetched.
TEST_F(SonAppTest, AQueueHandedOverFromOnFailFetchesTheFailedSubApp) {
    std::string list = PublishSubApp("alpha");
    server.SetRule(ArchiveUrl("alpha.zip"), ServeRule{.status = 404});
    bool queued = false;
    // Takes the place of the recorder's failure handler. A failed transfer calls it twice, so the
    // flag lets only the first call queue the retry.
    Service().OnFail = [&](std::string app) {
        if (queued) return;
        queued = true;
        // The rules go before the queue is handed over, so the retry finds the archive.
        server.ClearRules();
        Service().BGDDownloadSonApp({app}, {"1"}, ABFile, "", "");
    };
    Service().DownloadSonApp("alpha", 1);
    // The queue is idle before the failure too, so waiting for that alone would end at once.
    ASSERT_TRUE(StepUntil([&] { return queued && QueueIdle(); }));
    world.RunFrames(5);
    // The retry belongs to the queue, so its end is in the queue's record.
    EXPECT_EQ(queue.Ends(), std::vector<std::string>{"complete alpha"});
    EXPECT_EQ(Installed("alpha.txt"), list);
}

TEST_F(SonAppTest, DeleteAppRemovesTheLowerCaseSubAppAndRefusesPathNames) {
    // One of each thing a sub-app can leave behind: list, directory, raw directory and leftover
    // archives. Called twice, because the first deletion removes them all.
    auto installAlpha = [&] {
        out.Write("alpha.txt", "list");
        out.Write("alpha/alpha_home.zorb3d", "home");
        out.Write("alpharaw/about.txt", "about");
        for (const char* archive : {"alphalua.zip", "alpha.zip", "alpharaw.zip"}) out.Write(archive, "zip");
    };
    installAlpha();
    // Bystanders that must survive the deletion.
    out.Write("beta.txt", "list");
    out.Write("beta/beta_home.zorb3d", "home");
    out.Write("data.db", "the player's data");
    Service().DeleteApp("AlPhA");
    EXPECT_EQ(FilesUnder(out.Path()), (std::vector<std::string>{"beta.txt", "beta/beta_home.zorb3d", "data.db"}));
    EXPECT_FALSE(Exists(out / "alpha")) << "the directory goes too";

    // A sub-app with nothing left to delete is not an error either.
    {
        LogCapture log;
        Service().DeleteApp("gamma");
        Service().DeleteApp("alpha");
        // The message is built only when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(log.Lines(LogLevel::Error).empty()) << log.Lines(LogLevel::Error).front();
    }

    installAlpha();
    const auto before = FilesUnder(out.Path());
    // Several of these, such as the empty name and alpha/.., lead to the output directory itself
    // or above it. The directory must stay as it was for each.
    for (const char* name : {"", ".", "..", "../alpha", "alpha/..", "a/b", "alpha\\x", "/"}) {
        // A new capture for each name, so an earlier refusal cannot satisfy the check.
        LogCapture log;
        Service().DeleteApp(name);
        EXPECT_EQ(FilesUnder(out.Path()), before) << "\"" << name << "\"";
        EXPECT_TRUE(log.Contains(LogLevel::Error, "DeleteApp refused")) << name;
    }
}

TEST_F(SonAppTest, DownloadSonAppRefusesPathNames) {
    for (const char* name : {"../alpha", "a/b", "a\\b", "."}) {
        reports = {};
        reports.Attach(Service());
        Service().DownloadSonApp(name, 1);
        // The failure is reported during the call itself, before a frame runs.
        EXPECT_EQ(reports.Ends(), std::vector<std::string>{std::string("fail ") + name});
    }
    world.RunFrames(5);
    // The frames before this would let a wrongly started request reach the server.
    EXPECT_TRUE(server.Requests().empty());
}

}  // namespace
}  // namespace lumo::update_test
