// The background queue against the loopback server: the order it works in, what
// it skips, the archives and progress windows per type, its failures and cancels,
// and the unpack on the worker thread.
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "tests/update/DeliveryTestSupport.h"
#include "update/ProgressWindow.h"

namespace lumo::update_test {
namespace {

// Runs the background download queue against a local server and compares what it leaves behind:
// files on disk, recorded callbacks, native events and server requests. A test publishes sub-apps,
// hands their names to BGDDownloadSonApp, lets frames run with RunQueue or StepUntil, and then
// checks the records. Each sub-app goes through a probe of its list, its archives, an unpack and
// finally the list itself, whose presence on disk marks a finished delivery. The records and the
// output directory are shared within a test, so table-driven tests reset them between rows or
// compare differences.
class BackgroundQueueTest : public DeliveryTest {
protected:
    static std::vector<SubAppConfig> Queue(const std::vector<std::string>& names, int version = 1) {
        std::vector<SubAppConfig> out;
        for (auto& n : names) out.emplace_back(n, version);
        return out;
    }
    // The sub-app as a delivery leaves it: its list, its files, no archive.
    void ExpectDelivered(const std::string& app, const std::string& list, const std::string& rawPrefix = "") {
        // The Lua files and bundles are looked up without a prefix; only the raw files use
        // rawPrefix, so this fits deliveries whose bundle prefix is empty.
        EXPECT_EQ(Installed(app + ".txt"), list) << app;
        for (auto& [path, bytes] : LuaPart(app)) EXPECT_EQ(Installed(path), bytes) << path;
        for (auto& [path, bytes] : BundlePart(app)) EXPECT_EQ(Installed(path), bytes) << path;
        for (auto& [path, bytes] : RawPart(app)) EXPECT_EQ(Installed(rawPrefix + path), bytes) << path;
        // Completes the archive names: for app they are applua.zip, app.zip and appraw.zip. They
        // are gone after a good delivery.
        for (const char* archive : {"lua.zip", ".zip", "raw.zip"})
            EXPECT_FALSE(Exists(out / (app + archive))) << app + archive;
    }
    // Keeps requests for sub-app lists and drops those ending in .zip.txt, which belong to the
    // archives.
    std::vector<std::string> ListRequests() const {
        std::vector<std::string> out;
        for (auto& r : server.Requests())
            if (r.path.size() > 4 && r.path.ends_with(".txt") && !r.path.ends_with(".zip.txt")) out.push_back(r.path);
        return out;
    }
};

TEST_F(BackgroundQueueTest, WorksThroughTheQueueSkippingInstalledSubApps) {
    // Puts alpha in place by hand, bundles and raw files, so that the queue finds it installed and
    // passes over it.
    Install(BundlePart("alpha"), "alpha");
    out.Write("raw/alpha/about.txt", "about alpha");
    std::string beta = PublishSubApp("beta"), gamma = PublishSubApp("gamma");
    PublishSubApp("alpha");
    AppBackgroundDownload& bg = Background();
    bg.BGDDownloadSonApp(Queue({"alpha", "beta", "gamma"}), LuaFile | ABFile | RawFile, "", "raw/");
    // The first download has begun when the call returns. The index counts positions in the queue
    // as handed over, so beta is 1 although alpha was skipped.
    EXPECT_EQ(bg.getNowDownloadingApp(), "beta");
    EXPECT_EQ(bg.BGDNowDownloadIndex, 1);

    ASSERT_TRUE(StepUntil([&] { return bg.getNowDownloadingApp() == "gamma"; }));
    // Checked while gamma is already current: a sub-app must be fully unpacked and listed before
    // the next one starts.
    ExpectDelivered("beta", beta, "raw/");
    RunQueue();
    ExpectDelivered("gamma", gamma, "raw/");

    EXPECT_EQ(queue.Ends(), (std::vector<std::string>{"complete beta", "complete gamma"}));
    // Alpha was published as well, so zero fetches come from the skip and not from missing
    // archives.
    EXPECT_EQ(Fetches("alphalua.zip") + Fetches("alpha.zip") + Fetches("alpharaw.zip"), 0u);
    EXPECT_EQ(native.EventNames(), (std::vector<std::string>{"download_start", "download_completed", "download_start",
                                                             "download_completed"}));
    // The whole map is compared, so the start event carries nothing but the id. The completed
    // event holds more, and only its id is checked here.
    EXPECT_EQ(native.events[0].second, (std::map<std::string, std::string>{{"food_id", "beta"}}));
    EXPECT_EQ(native.events[1].second.at("food_id"), "beta");
    // The probe asks for the sub-app's list, then the list itself is fetched.
    std::vector<std::string> lists = ListRequests();
    // Two requests per sub-app, the probe and the final fetch, so the entries at 0 and 2 are the
    // probes of beta and gamma.
    ASSERT_EQ(lists.size(), 4u);
    EXPECT_EQ(lists[0], ArchiveUrl("beta.txt"));
    EXPECT_EQ(lists[2], ArchiveUrl("gamma.txt"));
    // An empty name and index -1 are the idle state.
    EXPECT_EQ(bg.getNowDownloadingApp(), "");
    EXPECT_EQ(bg.BGDNowDownloadIndex, -1);
}

TEST_F(BackgroundQueueTest, ArchivesAndProgressWindowsFollowTheType) {
    struct Case {
        int type;
        std::vector<std::string> archives;    // fetched, in order
        std::vector<ProgressWindow> windows;  // one per archive
    };
    // Each window is a start and a length. With two archives they end at 0.4 and 0.9, so progress
    // jumps from 0.4 to 0.5 between them and from 0.9 to 1 at the end.
    const std::vector<Case> cases = {
        {ABFile, {"app.zip"}, {{0.0f, 1.0f}}},
        {LuaFile | ABFile, {"applua.zip", "app.zip"}, {{0.0f, 0.4f}, {0.5f, 0.4f}}},
        {LuaFile | ABFile | RawFile,
         {"applua.zip", "app.zip", "appraw.zip"},
         {{0.0f, 0.1f}, {0.1f, 0.4f}, {0.5f, 0.4f}}},
    };
    PublishSubApp("app");
    // Slow enough that every transfer reports progress inside its window.
    for (const char* a : {"applua.zip", "app.zip", "appraw.zip"})
        server.SetRule(ArchiveUrl(a), ServeRule{.rate = 20000});
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type));
        // Removes what the previous type installed; otherwise the sub-app would count as present
        // and nothing would be fetched. The Lua bundle lies in a directory of its own outside app,
        // so it is removed by name.
        std::filesystem::remove_all(out / "app");
        std::filesystem::remove_all(out / "raw");
        std::filesystem::remove(out / "app.txt");
        std::filesystem::remove(out / "lua/lua_app.zorb3d");
        // Replacing the recorder clears its calls and progress; the new one must be attached
        // before the next run.
        queue = {};
        queue.Attach(Background());
        const std::vector<std::string> all = {"applua.zip", "app.zip", "appraw.zip"};
        // The server's counts run through the whole test, so fetches per type are taken as
        // differences from these.
        std::vector<size_t> before;
        for (const std::string& a : all) before.push_back(Fetches(a));

        Background().BGDDownloadSonApp(Queue({"app"}), c.type, "", "raw/");
        RunQueue();
        ASSERT_EQ(queue.Ends(), std::vector<std::string>{"complete app"});

        size_t fetched = 0;
        for (size_t i = 0; i < 3; ++i) {
            const std::string& a = all[i];
            bool wanted = std::find(c.archives.begin(), c.archives.end(), a) != c.archives.end();
            // Archives outside the type must not be requested at all, so each of the three names
            // is checked.
            EXPECT_EQ(Fetches(a) - before[i], wanted ? 1u : 0u) << a;
            fetched += Fetches(a) - before[i];
        }
        EXPECT_EQ(fetched, c.archives.size());
        // Progress walks the windows in order, ends each at its top, then reports 1.
        ASSERT_FALSE(queue.progress.empty());
        EXPECT_EQ(queue.progress.back(), 1.0f);
        size_t w = 0;
        std::vector<float> tops;
        // The last entry is left out because it is the closing 1. With a single archive the window
        // itself ends at 1, so 1 has to be reported twice: once as the window's top and once to
        // finish.
        for (size_t i = 0; i + 1 < queue.progress.size(); ++i) {
            float p = queue.progress[i];
            while (w < c.windows.size() && p > c.windows[w].End() + 1e-6f) ++w;
            ASSERT_LT(w, c.windows.size()) << "progress " << p << " beyond every window";
            EXPECT_GE(p, c.windows[w].start - 1e-6f) << "progress " << p << " below window " << w;
            // Exact equality is meant: a transfer must report the end of its window itself, not a
            // value near it.
            if (p == c.windows[w].End()) tops.push_back(p);
        }
        for (const ProgressWindow& window : c.windows)
            EXPECT_NE(std::find(tops.begin(), tops.end(), window.End()), tops.end()) << "window top " << window.End();
        // Progress may repeat a value but must never go back.
        for (size_t i = 1; i < queue.progress.size(); ++i) EXPECT_GE(queue.progress[i], queue.progress[i - 1]);
        // The bundles land under the bundles prefix; the raw files under theirs.
        for (auto& [path, bytes] : BundlePart("app")) EXPECT_EQ(Installed(path), bytes);
        // The type is a set of bit flags, so raw files are looked for whenever that bit is set.
        if (c.type & RawFile) {
            for (auto& [path, bytes] : RawPart("app")) EXPECT_EQ(Installed("raw/" + path), bytes);
        }
    }
}

TEST_F(BackgroundQueueTest, BundlesUnpackUnderTheirPrefixAndAMissingDirectoryIsFetchedAgain) {
    // Published first because the list text is needed for the copy on disk.
    std::string list = PublishSubApp("app");
    out.Write("app.txt", list);  // listed, but nothing under the prefix
    Background().BGDDownloadSonApp(Queue({"app"}), ABFile, "ab/", "");
    RunQueue();
    EXPECT_EQ(queue.Ends(), std::vector<std::string>{"complete app"});
    for (auto& [path, bytes] : BundlePart("app")) EXPECT_EQ(Installed("ab/" + path), bytes);
    EXPECT_TRUE(Background().BGDCheckSubAppInstalled("app", ABFile, "ab/", ""));
    // Asking for more parts than were delivered answers false: the raw files were not part of this
    // type.
    EXPECT_FALSE(Background().BGDCheckSubAppInstalled("app", ABFile | RawFile, "ab/", "raw/"));

    // Installed now: handing the same queue over again fetches nothing.
    Background().BGDDownloadSonApp(Queue({"app"}), ABFile, "ab/", "");
    // Idle right after the call, so no task was started for a queue of installed sub-apps.
    EXPECT_TRUE(QueueIdle());
    EXPECT_EQ(Fetches("app.zip"), 1u);
}

// Beta fails in the middle of three: alpha must be complete, gamma untouched and the queue idle.
// The two rows differ in when beta fails. A failing archive sends no download_fail event and
// leaves no archive, while a failing list comes after the transfer has completed, sends the event
// and keeps the fetched archive.
TEST_F(BackgroundQueueTest, AFailureStopsTheQueueAtThatSubApp) {
    struct Case {
        const char* what;
        std::string failingPath;
        std::vector<std::string> events;
        bool archiveKept;  // a fetched archive stays until a delivery ends well
    };
    const std::vector<Case> cases = {
        {"an archive transfer fails",
         ArchiveUrl("betalua.zip"),
         {"download_start", "download_completed", "download_start"},
         false},
        {"the list is not fetched",
         ArchiveUrl("beta.txt"),
         {"download_start", "download_completed", "download_start", "download_fail"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* app : {"alpha", "beta", "gamma"}) {
            // Removing the list is enough to make a sub-app count as not installed. Publishing
            // again also restores the server's copy of beta's list, which the second row deletes.
            std::filesystem::remove(out / (std::string(app) + ".txt"));
            PublishSubApp(app);
        }
        native.events.clear();
        queue = {};
        queue.Attach(Background());
        server.ClearRules();
        // Both the archive and the list of the third sub-app are counted, so even a probe of it
        // would show.
        size_t gammaBefore = Fetches("gammalua.zip") + Fetches("gamma.txt");
        // The list answers the probe, then fails; an archive fails at once.
        if (c.failingPath.ends_with(".txt")) {
            std::string listPath = Root() + "beta.txt";
            // Replaces the recorder's progress handler and therefore records the value itself. It
            // runs during beta's transfer, after the probe has succeeded and before the list is
            // fetched, which is the moment at which the file has to vanish.
            Background().OnBGDProgress = [this, listPath](float p) {
                queue.progress.push_back(p);
                if (Background().currentSonApp == "beta") std::filesystem::remove(content / listPath);
            };
        } else {
            server.SetRule(c.failingPath, ServeRule{.status = 404});
        }

        Background().BGDDownloadSonApp(Queue({"alpha", "beta", "gamma"}), LuaFile, "", "");
        RunQueue();
        EXPECT_EQ(queue.Ends(), (std::vector<std::string>{"complete alpha", "fail beta"}));
        EXPECT_EQ(native.EventNames(), c.events);
        EXPECT_EQ(Background().getNowDownloadingApp(), "");
        EXPECT_EQ(Fetches("gammalua.zip") + Fetches("gamma.txt"), gammaBefore) << "the third is not fetched";
        // Without its list beta does not count as installed, so a later queue would take it up
        // again.
        EXPECT_FALSE(Exists(out / "beta.txt"));
        EXPECT_EQ(Exists(out / "betalua.zip"), c.archiveKept);
    }
}

TEST_F(BackgroundQueueTest, EndsWithoutAServerOrWithUpdatesOff) {
    // No server answers: three attempts per server, then the failure.
    server.SetRule(ArchiveUrl("alpha.txt"), ServeRule{.status = 404});
    Background().BGDDownloadSonApp(Queue({"alpha", "beta"}), LuaFile, "", "");
    RunQueue();
    EXPECT_EQ(queue.Ends(), std::vector<std::string>{"fail alpha"});
    // One server is configured, so three attempts make three requests. The probe fails before any
    // start event is sent, hence no native events.
    EXPECT_EQ(server.RequestsFor(ArchiveUrl("alpha.txt")).size(), 3u);
    EXPECT_TRUE(native.events.empty());

    queue = {};
    queue.Attach(Background());
    AppConst::UpdateMode = false;
    // With updates off the failure is still reported, but from the next step, so the caller gets
    // control back before its callback runs.
    Background().BGDDownloadSonApp(Queue({"beta"}), LuaFile, "", "");
    EXPECT_TRUE(queue.calls.empty()) << "after one frame, not at once";
    world.Step();
    EXPECT_EQ(queue.Ends(), std::vector<std::string>{"fail beta"});
    EXPECT_TRUE(QueueIdle());
}

TEST_F(BackgroundQueueTest, DownloadTimeIsWholeElapsedSeconds) {
    PublishSubApp("app");
    int64_t now = 1'700'000'000'000;
    // Replaces the clock with a variable, so elapsed time depends on the test alone.
    AppBackgroundDownload::nowMillis = [&] { return now; };
    // Sets an absolute time instead of adding to it, so the number of progress reports does not
    // matter. 2999 ms become 2 because the fraction is cut off, not rounded.
    Background().OnBGDProgress = [&](float) { now = 1'700'000'000'000 + 2999; };
    Background().BGDDownloadSonApp(Queue({"app"}), LuaFile, "", "");
    RunQueue();
    ASSERT_EQ(native.EventNames(), (std::vector<std::string>{"download_start", "download_completed"}));
    EXPECT_EQ(native.events[1].second.at("download_time"), "2");
}

// Names must be single path components, and prefixes must stay relative without climbing up. One
// bad name refuses the whole queue: the first row also holds a good sub-app, and even that is not
// requested.
TEST_F(BackgroundQueueTest, RefusesNamesAndPrefixesThatLeaveTheWritableDirectory) {
    PublishSubApp("app");
    const std::vector<std::pair<std::vector<std::string>, std::pair<std::string, std::string>>> cases = {
        {{"app", "../app"}, {"", ""}},
        {{"a/b"}, {"", ""}},
        {{"a\\b"}, {"", ""}},
        {{""}, {"", ""}},
        {{"."}, {"", ""}},
        {{"app"}, {"/abs/", ""}},
        {{"app"}, {"", "../up/"}},
        {{"app"}, {"c:/", ""}},
    };
    for (auto& [names, prefixes] : cases) {
        Background().BGDDownloadSonApp(Queue(names), LuaFile | ABFile | RawFile, prefixes.first, prefixes.second);
        EXPECT_TRUE(QueueIdle()) << names.back() << " " << prefixes.first << prefixes.second;
    }
    // A refusal calls nothing, not even later; these frames would bring out a delayed failure like
    // the one sent when updates are off.
    world.RunFrames(5);
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_TRUE(queue.calls.empty());
}

TEST_F(BackgroundQueueTest, SkipsTheSubAppTheForegroundIsFetching) {
    PublishSubApp("alpha");
    PublishSubApp("beta");
    // Names the sub-app that the foreground is busy with. It is passed over without a callback,
    // and the queue goes on with the next one.
    Background().foregroundFetch = [] { return std::string("alpha"); };
    Background().BGDDownloadSonApp(Queue({"alpha", "beta"}), LuaFile, "", "");
    EXPECT_EQ(Background().getNowDownloadingApp(), "beta");
    RunQueue();
    EXPECT_EQ(queue.Ends(), std::vector<std::string>{"complete beta"});
    EXPECT_EQ(Fetches("alphalua.zip"), 0u);
}

TEST_F(BackgroundQueueTest, ACancelStopsWhicheverTaskRunsAndCallsNothing) {
    PublishSubApp("alpha");
    PublishSubApp("beta");
    // Slow enough that beta's archive is still on its way when the cancel comes.
    server.SetRule(ArchiveUrl("betalua.zip"), ServeRule{.rate = 300});
    Background().BGDDownloadSonApp(Queue({"alpha", "beta"}), LuaFile, "", "");
    // The second task, started by the first, is the one the cancel must reach.
    ASSERT_TRUE(StepUntil([&] { return Background().customReq && Background().currentSonApp == "beta"; }));
    // Alpha's calls are already counted, so an unchanged number means that the cancel itself
    // reported nothing.
    size_t calls = queue.calls.size();
    Background().BGDCancelDownload();
    EXPECT_TRUE(QueueIdle());
    // The request is dropped inside the cancel call, not in a later frame.
    EXPECT_EQ(Background().customReq, nullptr);
    world.RunFrames(20);
    EXPECT_EQ(queue.calls.size(), calls);
    EXPECT_FALSE(Exists(out / "beta.txt"));
    EXPECT_EQ(server.RequestsFor(ArchiveUrl("beta.txt")).size(), 1u) << "only the probe";
}

TEST_F(BackgroundQueueTest, ACancelDuringTheUnpackLeavesNoListAndTheArchiveIsUnpackedAgain) {
    // Enough entries that the worker is still busy when the cancel comes.
    Files many;
    // Each file gets its own seed, so a mixed-up or partly written file would differ from its
    // expected bytes.
    for (int i = 0; i < 3000; ++i) many["app/f" + std::to_string(i) + ".bin"] = Pattern(64, static_cast<unsigned>(i));
    PublishArchive("app.zip", many);
    // Built from the same map as the archive, so the list describes exactly the files inside it.
    content.Write(Root() + "app.txt", ListOf(many));
    const std::string archive = out / "app.zip";

    // Every worker is held, so the unpack waits for one until the cancel has come.
    std::mutex hold;
    std::condition_variable released;
    bool release = false;
    std::vector<std::shared_ptr<engine::WorkerJob>> blockers;
    // Sixteen jobs are meant to occupy the whole pool; a pool with more threads would keep one
    // free and let the unpack run.
    for (int i = 0; i < 16; ++i)
        blockers.push_back(world.Workers().Run([&] {
            std::unique_lock lock(hold);
            // The predicate makes this hold even for a job that starts only after the release: it
            // sees the flag and returns without waiting.
            released.wait(lock, [&] { return release; });
        }));
    Background().BGDDownloadSonApp(Queue({"app"}), ABFile, "", "");
    // The second condition ends the wait if the unpack has already finished, which stillBusy then
    // shows.
    bool busy = StepUntil([&] { return ArchiveUnzip::Busy(archive) || Exists(out / "app.txt"); });
    bool stillBusy = ArchiveUnzip::Busy(archive);
    if (stillBusy) Background().BGDCancelDownload();
    {
        // The flag is set under the lock, so no worker can miss the change between testing it and
        // going to sleep.
        std::lock_guard lock(hold);
        release = true;
    }
    released.notify_all();
    // Asserted only after the workers are released. An assertion returns from the test, and the
    // blocked jobs refer to its local mutex, condition and flag.
    ASSERT_TRUE(busy);
    ASSERT_TRUE(stillBusy) << "the unpack ended before the cancel could meet it";
    // The list is written last, so a cancel during the unpack leaves the sub-app marked as not
    // installed.
    EXPECT_FALSE(Exists(out / "app.txt"));

    // Handed over again at once: it waits for the old unpack, keeps the archive
    // (it matches its description) and unpacks it again.
    Background().BGDDownloadSonApp(Queue({"app"}), ABFile, "", "");
    RunQueue(20000);
    EXPECT_EQ(queue.Ends(), std::vector<std::string>{"complete app"});
    // One fetch over both runs: the second one took the archive left by the first.
    EXPECT_EQ(Fetches("app.zip"), 1u);
    EXPECT_EQ(Installed("app.txt"), ListOf(many));
    // The last of the 3000 entries, so the second unpack went through to the end.
    EXPECT_EQ(Installed("app/f2999.bin"), Pattern(64, 2999));
    EXPECT_FALSE(Exists(archive));
}

TEST_F(BackgroundQueueTest, AnUnsafeArchiveUnpacksNothing) {
    // One entry points above the output directory. The archive is refused as a whole, so its
    // ordinary entry must not be written either.
    PublishArchive("applua.zip", {{"lua/ok.txt", "fine"}, {"../outside.txt", "escaped"}});
    // The list names just the ordinary file, so the failure comes from the archive's contents and
    // not from the list.
    content.Write(Root() + "app.txt", ListOf({{"lua/ok.txt", "fine"}}));
    // Must exist before the queue runs in order to catch the error it logs.
    LogCapture log;
    Background().BGDDownloadSonApp(Queue({"app"}), LuaFile, "", "");
    RunQueue();
    EXPECT_FALSE(Exists(out / "lua/ok.txt"));
    // The place to which ../ leads from the output directory.
    EXPECT_FALSE(Exists(std::filesystem::path(out.Path()).parent_path() / "outside.txt"));
    // Unlike an archive left by a cancel, a refused one is deleted, so a later run cannot pick it
    // up again.
    EXPECT_FALSE(Exists(out / "applua.zip"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "unzip failed"));
    // Not delivered: the sub-app fails and no list marks it installed.
    EXPECT_EQ(queue.Ends(), std::vector<std::string>{"fail app"});
    EXPECT_FALSE(Exists(out / "app.txt"));
}

}  // namespace
}  // namespace lumo::update_test
