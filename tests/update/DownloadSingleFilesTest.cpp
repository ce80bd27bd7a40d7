// The group downloader against the loopback server: group progress and its end
// reports, failures, the per-frame scheduler and its slots, stopping, clamping.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "tests/update/UpdateTestSupport.h"
#include "update/DownloadSingleFiles.h"
#include "update/Item.h"

namespace lumo::update_test {
namespace {

using Asset = DownloadSingleFiles::Asset;
using AssetPtr = DownloadSingleFiles::AssetPtr;
using AssetGroup = DownloadSingleFiles::AssetGroup;

// What a group reported.
struct Reports {
    std::vector<float> progress;
    int loaded = 0;
    int failed = 0;
    std::vector<int> order;  // 1 progress, 2 loaded, 3 failed
    const AssetGroup* seenGroup = nullptr;
};

// MakeGroup prepares served files and matching assets, Load queues them with callbacks that write
// into a Reports, and ItemChildren looks at the objects behind the running items. Loading only
// queues, so a test has to step the world before anything starts or reports.
class UpdateDownloadSingleFilesTest : public UpdateTest {
protected:
    // Serves `count` files "/files/<prefix><i>.bin" and makes assets that fetch them to out/<prefix><i>.bin.
    AssetGroup MakeGroup(int count, const std::string& prefix = "f") {
        AssetGroup group;
        for (int i = 0; i < count; ++i) {
            std::string name = prefix + std::to_string(i) + ".bin";
            // Size and seed both depend on the index: file 0 has 1000 bytes, file 2 has 1074. If
            // two members of a group were swapped or mixed, a byte comparison would therefore show
            // it.
            content.Write("files/" + name, Pattern(1000 + static_cast<size_t>(i) * 37, static_cast<unsigned>(i)));
            group.push_back(std::make_shared<Asset>(server.Url("/files/" + name), out.Path() + "/got/" + name));
        }
        return group;
    }
    static std::string ServedPath(const AssetPtr& a) {
        // Cuts off scheme and host, leaving the form that the server's rules and request log are
        // keyed by. A URL without "/files/" makes substr throw, so this only suits assets served
        // from that folder.
        return a->webUrl.substr(a->webUrl.find("/files/"));
    }

    void Load(DownloadSingleFiles& svc, const AssetGroup& group, Reports& r) {
        // The callbacks hold r by reference and run in later frames, so the Reports has to outlive
        // the frames in which the group can still report.
        svc.LoadGroup(
            group,
            [&r](const AssetGroup& g) {
                ++r.loaded;
                r.order.push_back(2);
                r.seenGroup = &g;
            },
            [&r](const AssetGroup&) {
                ++r.failed;
                r.order.push_back(3);
            },
            [&r](const AssetGroup&, float p) {
                r.progress.push_back(p);
                r.order.push_back(1);
            });
    }

    int ItemChildren(DownloadSingleFiles& svc) {
        int n = 0;
        // An object waiting for destruction can still be among the children, so it is left out;
        // otherwise a stopped item would count as a live one.
        for (auto* child : svc.GetTransform()->Children()) n += child->Object()->Name() == "Item" && !child->Object()->DestroyPending();
        return n;
    }
};

TEST_F(UpdateDownloadSingleFilesTest, AGroupOfFourReportsQuartersThenLoadedOnce) {
    AssetGroup group = MakeGroup(4);
    // At 9000 bytes it is longer than the 1074 served for this member. Appending to it, or
    // overwriting it without truncation, would leave surplus bytes and fail the comparison below.
    out.Write("got/f2.bin", Pattern(9000, 99));  // a leftover of an interrupted update
    auto* svc = DownloadSingleFiles::Instance();
    ASSERT_NE(svc, nullptr);
    EXPECT_EQ(svc->Object()->Name(), "[DownloadManager]");
    LogCapture log;
    Reports r, empty;
    Load(*svc, group, r);
    Load(*svc, {}, empty);
    // No frame has run yet, so the four members are still pending, and the empty group has added
    // no entry.
    EXPECT_EQ(svc->allAssets.size(), 4u);

    ASSERT_TRUE(StepUntil([&] { return r.loaded > 0; }));
    // The wait ends in the frame that reports loaded. These extra frames give the sweep time to
    // clear the completed items and would expose a second report.
    world.RunFrames(2);
    // Quarters are exact in binary floating point, so plain equality works here; the thirds in the
    // next test need a tolerance.
    EXPECT_EQ(r.progress, (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
    EXPECT_EQ(r.order, (std::vector<int>{1, 1, 1, 1, 2}));
    EXPECT_EQ(r.failed, 0);
    EXPECT_EQ(empty.order, std::vector<int>{}) << "an empty group never calls back";
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const auto& a = group[static_cast<size_t>(i)];
        EXPECT_EQ(ReadAll(a->LocalFile()), ReadAll(content.Path() + ServedPath(a)));
        EXPECT_TRUE(log.Contains(LogLevel::Log, "DownloadSingleFiles>> start load:" + a->LocalFile()));
        EXPECT_TRUE(log.Contains(LogLevel::Log, "DownloadSingleFiles>> success:" + a->LocalFile()));
        auto seen = server.RequestsFor(ServedPath(a));
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].Header("Accept-Encoding"), "");
    }
    EXPECT_EQ(FilesUnder(out.Path() + "/got").size(), 4u) << "no temporary file is left beside them";
    EXPECT_TRUE(svc->currItems.empty()) << "complete items are swept";
    EXPECT_EQ(ItemChildren(*svc), 0);
}

// The second member fails; whichever order the three end in, the failure is
// reported once, the two others report progress, and onLoaded follows once all ended.
TEST_F(UpdateDownloadSingleFilesTest, AFailedMemberReportsOnceAndTheOthersStillFinish) {
    struct Case {
        const char* name;
        const char* prefix;
        double delays[3];  // real seconds before each answer; the second is a 404
        std::vector<float> progress;
    };
    // The fraction is ended members over group size, and a failure counts as ended without
    // reporting progress. With the failure first, the successes are the second and third to end
    // and report 2/3 and 1. With the failure last they report 1/3 and 2/3, so 1 is never reported
    // although onLoaded still comes.
    const Case cases[] = {
        {"failure first", "a", {0.3, 0.0, 0.3}, {2.0f / 3.0f, 1.0f}},
        {"failure last", "b", {0.0, 0.3, 0.0}, {1.0f / 3.0f, 2.0f / 3.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The prefix differs per case, so files and server rules left by the first case cannot
        // affect the second.
        AssetGroup group = MakeGroup(3, c.prefix);
        server.SetRule(ServedPath(group[0]), ServeRule{.delay = c.delays[0]});
        server.SetRule(ServedPath(group[1]), ServeRule{.status = 404, .delay = c.delays[1]});
        server.SetRule(ServedPath(group[2]), ServeRule{.delay = c.delays[2]});
        auto* svc = DownloadSingleFiles::Instance();
        LogCapture log;
        Reports r;
        Load(*svc, group, r);
        ASSERT_TRUE(StepUntil([&] { return r.loaded > 0; }));
        world.RunFrames(3);

        EXPECT_EQ(r.failed, 1);
        EXPECT_EQ(r.loaded, 1);
        ASSERT_EQ(r.progress.size(), 2u) << "no progress for the failed member";
        EXPECT_FLOAT_EQ(r.progress[0], c.progress[0]);
        EXPECT_FLOAT_EQ(r.progress[1], c.progress[1]);
        EXPECT_EQ(r.order.back(), 2) << "onLoaded comes last";
        EXPECT_TRUE(log.Contains(LogLevel::Error, "DownloadSingleFiles>> error:" + group[1]->LocalFile()));
        EXPECT_FALSE(Exists(group[1]->LocalFile()));
        EXPECT_TRUE(Exists(group[0]->LocalFile()));
        EXPECT_TRUE(Exists(group[2]->LocalFile()));
        ASSERT_EQ(svc->currItems.size(), 1u) << "a failed item keeps its slot";
        EXPECT_EQ(svc->currItems[0]->asset(), group[1]);

        // The failed item is not swept by itself. Without this the next case would begin with a
        // slot taken, and its check for exactly one remaining item would see two.
        svc->DisposeAll();
        world.Step();
        EXPECT_TRUE(svc->currItems.empty());
        EXPECT_EQ(ItemChildren(*svc), 0);
    }
}

TEST_F(UpdateDownloadSingleFilesTest, FailedItemsWriteNothingAndKeepWhatWasThere) {
    content.Write("files/ok.bin", Pattern(4000));
    content.Write("files/good.bin", Pattern(3000));
    // A regular file stands where the last case needs a parent directory, so creating that
    // directory must fail even though the server answers normally.
    out.Write("blocker", "a file where a directory should be");
    const std::string kept = out.Write("got/kept.bin", "installed before");
    struct Case {
        const char* name;
        std::string path;
        ServeRule rule;
        std::string localFile;
    };
    const std::string got = out.Path() + "/got/";
    // Status 206 belongs to the success range but still has to fail, since a whole file was asked
    // for. The length case announces 5000 bytes for a 4000 byte file. The installed file case
    // breaks off after 10 bytes, which shows that partial data must not reach the target path.
    const std::vector<Case> cases = {
        {"404", "/files/none.bin", {}, got + "a.bin"},
        {"500", "/files/ok.bin", ServeRule{.status = 500}, got + "b.bin"},
        {"206", "/files/ok.bin", ServeRule{.status = 206}, got + "c.bin"},
        {"body cut short", "/files/ok.bin", ServeRule{.cutAfter = 1000}, got + "d.bin"},
        {"connection reset", "/files/ok.bin", ServeRule{.resetAfter = 1000}, got + "e.bin"},
        {"fewer bytes than announced", "/files/ok.bin", ServeRule{.announceLength = 5000}, got + "f.bin"},
        {"failure over an installed file", "/files/ok.bin", ServeRule{.cutAfter = 10}, kept},
        {"directory cannot be made", "/files/ok.bin", {}, out.Path() + "/blocker/sub/g.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Several cases share the path of ok.bin, and a rule stays on the server until cleared.
        server.ClearRules();
        server.SetRule(c.path, c.rule);
        auto* svc = DownloadSingleFiles::Instance();
        LogCapture log;
        auto bad = std::make_shared<Asset>(server.Url(c.path), c.localFile);
        auto good = std::make_shared<Asset>(server.Url("/files/good.bin?x=1"), got + "good.bin");
        // The good file from the previous case would otherwise satisfy the existence check without
        // a new download.
        std::remove(good->localFile.c_str());
        Reports r;
        Load(*svc, {bad, good}, r);
        // One failure plus one progress report makes two, in whichever order the members end.
        ASSERT_TRUE(StepUntil([&] { return r.failed + static_cast<int>(r.progress.size()) == 2; }));
        EXPECT_EQ(r.failed, 1);
        EXPECT_EQ(r.progress.size(), 1u) << "the other member still completes";
        EXPECT_TRUE(Exists(good->localFile));
        if (c.localFile == kept) {
            EXPECT_EQ(ReadAll(kept), "installed before");
        } else {
            EXPECT_FALSE(Exists(c.localFile));
        }
        EXPECT_TRUE(log.Contains(LogLevel::Error, "DownloadSingleFiles>> error:" + c.localFile));
        svc->DisposeAll();
        world.Step();
    }
    auto left = FilesUnder(out.Path());
    EXPECT_EQ(left, (std::vector<std::string>{"blocker", "got/good.bin", "got/kept.bin"})) << "no partial or temporary files";
}

TEST_F(UpdateDownloadSingleFilesTest, TenSlotsStartOnePerFrameAndRefillOnlyAfterASweep) {
    AssetGroup group = MakeGroup(25);
    // A delay of 600 real seconds outlasts the test, so these items hold their slots for its whole
    // length.
    for (int i = 0; i < 25; ++i) server.SetRule(ServedPath(group[static_cast<size_t>(i)]), ServeRule{.delay = 600});
    server.SetRule(ServedPath(group[2]), ServeRule{.delay = 0.5});  // the one that finishes
    auto* svc = DownloadSingleFiles::Instance();
    Reports r;
    Load(*svc, group, r);
    for (int frame = 1; frame <= 14; ++frame) {
        world.Step();
        // One item starts per frame up to the limit: after frame 3 there are 3 running and 22
        // pending, and from frame 10 to 14 it stays at 10 and 15.
        size_t started = static_cast<size_t>(std::min(frame, 10));
        ASSERT_EQ(svc->currItems.size(), started) << "frame " << frame;
        ASSERT_EQ(svc->allAssets.size(), 25u - started) << "frame " << frame;
    }
    EXPECT_EQ(ItemChildren(*svc), 10);
    EXPECT_EQ(svc->currItems[9]->asset(), group[9]) << "in order of arrival";

    ASSERT_TRUE(StepUntil([&] { return !r.progress.empty(); }));
    EXPECT_EQ(svc->allAssets.size(), 15u) << "completed in this frame, not yet swept";
    EXPECT_TRUE(svc->currItems[2]->isComplete());
    // One step both sweeps the finished item and fills its slot, so the running count stays at 10
    // while pending drops from 15 to 14. The sweep must precede the start, or the full list would
    // hold back the eleventh asset for another frame.
    world.Step();
    EXPECT_EQ(svc->allAssets.size(), 14u);
    ASSERT_EQ(svc->currItems.size(), 10u);
    EXPECT_EQ(svc->currItems.back()->asset(), group[10]);
    for (auto& item : svc->currItems) EXPECT_NE(item->asset(), group[2]);
    // Holding a slot is not yet proof of a transfer, so this waits until the server has seen the
    // request.
    ASSERT_TRUE(StepUntilRequested(ServedPath(group[10])));
}

TEST_F(UpdateDownloadSingleFilesTest, MaxLoadingCountIsClampedWhenCreated) {
    struct Case {
        int given;
        int expected;
    };
    for (Case c : {Case{25, 10}, Case{0, 1}, Case{-3, 1}, Case{4, 4}}) {
        SCOPED_TRACE(c.given);
        engine::World own;
        auto* object = own.CreateObject("placed");
        // The limit is clamped on activation. Adding the component to an inactive object leaves
        // time to set the value first, as a placed object would have it.
        object->SetActive(false);
        auto* svc = object->AddComponent<DownloadSingleFiles>();
        svc->maxLoadingCount = c.given;
        object->SetActive(true);
        EXPECT_EQ(svc->maxLoadingCount, c.expected);
        // The placed component becomes the instance, and no second one is created beside it.
        EXPECT_EQ(DownloadSingleFiles::Instance(), svc);
        EXPECT_EQ(object->Name(), "[DownloadManager]");
    }
}

TEST_F(UpdateDownloadSingleFilesTest, StopLoadAssetStopsItsItemAndDropsItsPendingEntries) {
    AssetGroup group = MakeGroup(3);
    for (auto& a : group) server.SetRule(ServedPath(a), ServeRule{.delay = 600});
    auto* svc = DownloadSingleFiles::Instance();
    // One slot keeps the other entries pending. After the extra LoadAsset the queue is 0, 1, 2, 0;
    // the first step takes the leading 0, and stopping asset 0 also removes the trailing one,
    // leaving 1 and 2.
    svc->maxLoadingCount = 1;
    Reports r;
    Load(*svc, group, r);
    svc->LoadAsset(group[0]);  // queued a second time
    world.Step();
    ASSERT_TRUE(StepUntilRequested(ServedPath(group[0])));
    EXPECT_EQ(svc->currItems.size(), 1u);
    const size_t running = web.ActiveCount();

    svc->StopLoadAsset(group[0]);
    EXPECT_TRUE(svc->currItems.empty());
    EXPECT_EQ(svc->allAssets.size(), 2u);
    EXPECT_EQ(svc->allAssets.front(), group[1]);
    // Checked before another step, so the abort has to happen inside StopLoadAsset and not in a
    // later frame.
    EXPECT_EQ(web.ActiveCount(), running - 1) << "its transfer is aborted at once";
    world.Step();
    EXPECT_EQ(svc->currItems.size(), 1u);
    EXPECT_EQ(svc->currItems[0]->asset(), group[1]);
    EXPECT_EQ(ItemChildren(*svc), 1);
    EXPECT_TRUE(r.order.empty());
}

// DisposeAll runs here from inside a callback of one of the items it disposes, while the two
// delayed members are still in flight.
TEST_F(UpdateDownloadSingleFilesTest, DisposeAllFromAFailureHandlerStopsEverythingAtOnce) {
    AssetGroup group = MakeGroup(3);
    server.SetRule(ServedPath(group[0]), ServeRule{.status = 500});
    server.SetRule(ServedPath(group[1]), ServeRule{.delay = 0.3});
    server.SetRule(ServedPath(group[2]), ServeRule{.delay = 0.3});
    auto* svc = DownloadSingleFiles::Instance();
    int failed = 0, after = 0;
    svc->LoadGroup(
        group, [&](const AssetGroup&) { ++after; },
        [&](const AssetGroup&) {
            ++failed;
            svc->DisposeAll();
        },
        [&](const AssetGroup&, float) { ++after; });
    ASSERT_TRUE(StepUntil([&] { return failed > 0; }));
    EXPECT_TRUE(svc->allAssets.empty());
    EXPECT_TRUE(svc->currItems.empty());
    EXPECT_EQ(web.ActiveCount(), 0u) << "every transfer stopped";
    // A late answer or a leftover callback would raise the counter during these frames.
    world.RunFrames(40);
    EXPECT_EQ(after, 0) << "a stopped item calls nothing";
    EXPECT_EQ(ItemChildren(*svc), 0);
    EXPECT_EQ(FilesUnder(out.Path()), std::vector<std::string>{});

    // The service goes on with the next group.
    server.ClearRules();
    Reports r;
    Load(*svc, group, r);
    ASSERT_TRUE(StepUntil([&] { return r.loaded > 0; }));
    // The same assets are loaded again and end at exactly 1, so the failure before the disposal is
    // not carried into the new count.
    EXPECT_EQ(r.progress.back(), 1.0f);
}

// The progress handler throws for both members, yet both files are stored and onLoaded arrives.
// The failure handler is null, which is accepted in a group where no member fails.
TEST_F(UpdateDownloadSingleFilesTest, ThrowingHandlersAreLoggedAndTheGroupGoesOn) {
    AssetGroup group = MakeGroup(2);
    auto* svc = DownloadSingleFiles::Instance();
    LogCapture log;
    int loaded = 0;
    svc->LoadGroup(
        group, [&](const AssetGroup&) { ++loaded; }, nullptr,
        [&](const AssetGroup&, float) { throw std::runtime_error("boom"); });
    ASSERT_TRUE(StepUntil([&] { return loaded > 0; }));
    EXPECT_TRUE(log.Contains(LogLevel::Exception, "DownloadSingleFiles>> onProgress: boom"));
    for (auto& a : group) EXPECT_TRUE(Exists(a->LocalFile()));
}

TEST_F(UpdateDownloadSingleFilesTest, AStalledItemFailsOnTheVirtualClock) {
    AssetGroup group = MakeGroup(1);
    server.SetRule(ServedPath(group[0]), ServeRule{.delay = 600});
    auto* svc = DownloadSingleFiles::Instance();
    Reports r;
    Load(*svc, group, r);
    // The request must have reached the server before the clock moves, so that the stall hits a
    // running transfer and not a queued one.
    ASSERT_TRUE(StepUntilRequested(ServedPath(group[0])));
    world.Step();
    // Moves virtual time one second past the stall limit, so the test need not wait in real time;
    // the server's own 600 second delay never runs out.
    clock->Stall(StallWatch::kStallSeconds + 1);
    world.RunFrames(3);
    EXPECT_EQ(r.failed, 1);
    EXPECT_FALSE(Exists(group[0]->LocalFile()));
}

}  // namespace
}  // namespace lumo::update_test
