// The single-transfer primitives against the loopback server: a whole file into
// memory, a stream into a file with progress, and how each one fails.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tests/update/UpdateTestSupport.h"
#include "update/SimpleDownload.h"
#include "update/SingleStreamingDownloader.h"
#include "update/SingleStreamingWebRequest.h"

namespace lumo::update_test {
namespace {

using UpdateTransportTest = UpdateTest;

// Follows one download through its three states: loading, finished and disposed. The body of
// 100007 bytes is not a round size, so a lost tail would show in the comparison.
TEST_F(UpdateTransportTest, SimpleDownloadKeepsTheWholeBodyAndAsksForNoEncoding) {
    const std::string body = Pattern(100 * 1000 + 7);
    content.Write("mainapp/a.bin", body);
    SimpleDownload download(server.Url("/mainapp/a.bin"), [](float) { FAIL() << "the progress callback is not used"; },
                            &world);
    // Loading starts in the constructor; no separate start call is needed.
    EXPECT_TRUE(download.isLoading());
    EXPECT_TRUE(download.KeepWaiting());
    ASSERT_TRUE(StepUntil([&] { return !download.KeepWaiting(); }));
    EXPECT_FALSE(download.isError());
    EXPECT_FALSE(download.isLoading());
    ASSERT_NE(download.Data(), nullptr);
    EXPECT_EQ(std::string(download.Data()->begin(), download.Data()->end()), body);

    auto seen = server.RequestsFor("/mainapp/a.bin");
    ASSERT_EQ(seen.size(), 1u);
    // A missing header and an empty one are different answers, so presence is checked before the
    // value.
    ASSERT_TRUE(seen[0].Header("Accept-Encoding").has_value()) << "the header is sent, and empty";
    EXPECT_EQ(*seen[0].Header("Accept-Encoding"), "");

    // Dispose drops the request and the data but does not turn the result into an error. A caller
    // has to take the data before this.
    download.Dispose();
    EXPECT_EQ(download.request(), nullptr);
    EXPECT_EQ(download.Data(), nullptr);
    EXPECT_FALSE(download.KeepWaiting());
    EXPECT_FALSE(download.isError());
}

TEST_F(UpdateTransportTest, SimpleDownloadFailsOnEveryBrokenAnswer) {
    content.Write("f.bin", Pattern(5000));
    struct Case {
        const char* name;
        std::string path;
        ServeRule rule;
    };
    // Success needs a full answer with a fitting status. A 206 fails although it is a success code
    // in HTTP, and 5000 bytes under an announced 6000 fail although the status is fine.
    const Case cases[] = {
        {"404", "/missing.bin", {}},
        {"500", "/f.bin", ServeRule{.status = 500}},
        {"206 is not the whole file", "/f.bin", ServeRule{.status = 206}},
        {"body cut short", "/f.bin", ServeRule{.cutAfter = 1200}},
        {"connection reset", "/f.bin", ServeRule{.resetAfter = 1200}},
        {"fewer bytes than announced", "/f.bin", ServeRule{.announceLength = 6000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.ClearRules();
        // For the first case this sets a default rule on a path with no file, which leaves the
        // server to answer 404 by itself.
        server.SetRule(c.path, c.rule);
        // A null progress callback is accepted.
        SimpleDownload download(server.Url(c.path), nullptr, &world);
        ASSERT_TRUE(StepUntil([&] { return !download.KeepWaiting(); }));
        EXPECT_TRUE(download.isError());
        EXPECT_FALSE(download.isLoading());
    }
}

// A silent server is given up after StallWatch::kStallSeconds of the world's clock,
// while a slow one that keeps sending is not, however long it takes.
TEST_F(UpdateTransportTest, StallsFailButSlowBodiesDoNot) {
    content.Write("stall.bin", "never");
    content.Write("slow.bin", Pattern(48 * 1024));
    // The delay is far longer than the test runs, so this server stays silent throughout.
    server.SetRule("/stall.bin", ServeRule{.delay = 600});
    server.SetRule("/slow.bin", ServeRule{.rate = 64 * 1024});  // under a second of real time
    LogCapture log;
    SimpleDownload stalled(server.Url("/stall.bin?key=SECRET"), nullptr, &world);
    SimpleDownload slow(server.Url("/slow.bin"), nullptr, &world);
    // The request must have reached the server first, so that the virtual seconds below pass while
    // it waits for an answer.
    ASSERT_TRUE(StepUntilRequested("/stall.bin"));
    EXPECT_TRUE(stalled.KeepWaiting());
    // Each frame lasts a virtual second: the slow body takes far more than the limit.
    ASSERT_TRUE(StepUntil([&] {
        // The virtual clock runs far ahead of the real transfer. The slow body takes about 0.75 s
        // of real time, 48 KiB at 64 KiB/s, but a virtual second for each poll.
        clock->Stall(1.0);
        stalled.KeepWaiting();
        return !slow.KeepWaiting();
    }));
    EXPECT_FALSE(slow.isError());
    EXPECT_EQ(slow.Data()->size(), 48u * 1024u);
    // Guards the test itself: had the slow body finished within the limit, its success would prove
    // nothing about stalls.
    EXPECT_GT(clock->Now(), StallWatch::kStallSeconds) << "the slow body should outlast the stall limit";
    EXPECT_FALSE(stalled.KeepWaiting());
    EXPECT_TRUE(stalled.isError());
    // The query is masked in the log line, so a key in the address does not reach the log.
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "/stall.bin?***: stalled"));
    EXPECT_FALSE(log.Contains("SECRET"));
}

TEST_F(UpdateTransportTest, StreamsIntoTheFileReplacingWhatWasThere) {
    // Three full receive buffers of 262144 bytes and a partial one of 999, 787431 bytes in all.
    const std::string body = Pattern(3 * 262144 + 999, 1);
    content.Write("big.zip", body);
    // The leftover holds 1048576 bytes. If the file were not cut on opening, 261145 old bytes
    // would remain behind the new body.
    const std::string target = out.Write("sub/big.zip", Pattern(4 * 262144, 2));  // a longer leftover
    server.SetRule("/big.zip", ServeRule{.rate = 4.0 * 1024 * 1024});        // several frames
    SingleStreamingWebRequest fetch(server.Url("/big.zip"), target, static_cast<int64_t>(body.size()), &world);
    ASSERT_NE(fetch.request(), nullptr);
    // The handler is reached through the request, so it is used only before Dispose lets the
    // request go.
    auto* handler = static_cast<SingleStreamingDownloader*>(fetch.request()->GetReceiveHandler());
    EXPECT_EQ(handler->ReceiveBuffer().size(), 262144u);
    // The size given by the caller is the total from the start, before a length arrives from the
    // server.
    EXPECT_EQ(handler->total, static_cast<int64_t>(body.size()));

    std::vector<float> progress;
    fetch.OnProgress = [&](float p) { progress.push_back(p); };
    ASSERT_TRUE(StepUntil([&] { return !fetch.KeepWaiting(); }));
    EXPECT_FALSE(fetch.IsError());
    EXPECT_TRUE(handler->IsComplete());
    // The file is compared after Dispose, because bytes buffered in the stream may not be on disk
    // until it is closed.
    fetch.Dispose();
    EXPECT_EQ(fetch.fs(), nullptr);
    EXPECT_EQ(fetch.request(), nullptr);
    // The last progress can still be read once the request is gone.
    EXPECT_FLOAT_EQ(fetch.Progress(), 1.0f);
    EXPECT_EQ(ReadAll(target), body);

    ASSERT_GE(progress.size(), 3u);
    // is_sorted allows equal neighbours, so a frame without new bytes may repeat a value.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_TRUE(std::any_of(progress.begin(), progress.end(), [](float p) { return p > 0 && p < 1; }));
    EXPECT_FLOAT_EQ(progress.back(), 1.0f);
    // The header is optional; a missing one does not equal the empty string, so this also checks
    // that it was sent.
    EXPECT_EQ(server.RequestsFor("/big.zip")[0].Header("Accept-Encoding"), "");
}

TEST_F(UpdateTransportTest, StreamingFailuresLogTheResponseCode) {
    content.Write("a.zip", Pattern(20000));
    struct Case {
        const char* name;
        std::string path;
        ServeRule rule;
        const char* line;
    };
    // The logged number is the response code, not the cause. A transfer that breaks after a good
    // status line therefore logs 200.
    const Case cases[] = {
        {"404", "/none.zip", {}, "SingleStreamingWebRequest:404"},
        {"206", "/a.zip", ServeRule{.status = 206}, "SingleStreamingWebRequest:206"},
        {"500", "/a.zip", ServeRule{.status = 500}, "SingleStreamingWebRequest:500"},
        {"body cut short", "/a.zip", ServeRule{.cutAfter = 3000}, "SingleStreamingWebRequest:200"},
        // Slow enough that the status line is read before the reset can discard it.
        {"connection reset", "/a.zip", ServeRule{.rate = 50000, .resetAfter = 3000}, "SingleStreamingWebRequest:200"},
        {"fewer bytes than announced", "/a.zip", ServeRule{.announceLength = 30000}, "SingleStreamingWebRequest:200"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.ClearRules();
        server.SetRule(c.path, c.rule);
        LogCapture log;
        // Size 0 means unknown, so a short body has to be noticed without help from the caller.
        SingleStreamingWebRequest fetch(server.Url(c.path + "?token=SECRET"), out.Path() + "/a.zip", 0, &world);
        // An error status ends the wait at the first poll that knows it.
        ASSERT_TRUE(StepUntil([&] {
            bool waiting = fetch.KeepWaiting();
            if (fetch.request()->ResponseCode() >= 400) {
                EXPECT_FALSE(waiting);
            }
            return !waiting;
        }));
        EXPECT_TRUE(fetch.IsError());
        // The whole list is compared: one error line for each failed transfer, even though the
        // state is polled repeatedly.
        EXPECT_EQ(log.Lines(LogLevel::Error), std::vector<std::string>{c.line});
        EXPECT_FALSE(log.Contains("SECRET"));
        fetch.Dispose();
    }
}

TEST_F(UpdateTransportTest, UnknownSizeReportsZeroUntilTheLengthArrives) {
    const std::string body = Pattern(64 * 1024);
    content.Write("u.zip", body);
    // The delay leaves a span with no length known; the body then takes about half a second, 64
    // KiB at 128 KiB/s.
    server.SetRule("/u.zip", ServeRule{.delay = 0.2, .rate = 128 * 1024});
    SingleStreamingWebRequest fetch(server.Url("/u.zip"), out.Path() + "/u.zip", 0, &world);
    std::vector<float> progress;
    fetch.OnProgress = [&](float p) { progress.push_back(p); };
    ASSERT_TRUE(StepUntilRequested("/u.zip"));
    // These polls fall into the delay, so the first reported progress is the one for an unknown
    // total, 0.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(fetch.KeepWaiting());
        world.Step();
    }
    auto* handler = static_cast<SingleStreamingDownloader*>(fetch.request()->GetReceiveHandler());
    ASSERT_TRUE(StepUntil([&] { return !fetch.KeepWaiting(); }));
    EXPECT_FALSE(fetch.IsError());
    // The length from the answer replaces the unknown total of 0.
    EXPECT_EQ(handler->total, static_cast<int64_t>(body.size()));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), 0.0f);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_FLOAT_EQ(progress.back(), 1.0f);
    fetch.Dispose();
    EXPECT_EQ(ReadAll(out.Path() + "/u.zip"), body);
}

TEST_F(UpdateTransportTest, ReceiveHandlerFollowsItsCounts) {
    std::ofstream file(out.Path() + "/h.bin", std::ios::binary);
    // The handler works on the caller's stream and does not copy it, so the stream must outlive
    // it. Closing the file further down is seen by the handler.
    SingleStreamingDownloader handler(&file, 0);
    EXPECT_EQ(handler.Progress(), 0.0f) << "unknown total";
    // False tells the transfer to stop; a null buffer and an empty one are both refused.
    EXPECT_FALSE(handler.OnDataReceived(nullptr, 10));
    const uint8_t bytes[4] = {1, 2, 3, 4};
    EXPECT_FALSE(handler.OnDataReceived(bytes, 0));
    EXPECT_TRUE(handler.OnDataReceived(bytes, 4));
    EXPECT_EQ(handler.Progress(), 0.0f) << "still no total";
    // The four bytes counted before the length was known still count: 4 / 16 = 0.25.
    handler.OnContentLength(16);
    EXPECT_FLOAT_EQ(handler.Progress(), 0.25f);
    EXPECT_FALSE(handler.IsComplete());
    // Completion raises the count from 4 to the total of 16, although 12 bytes never came.
    // IsComplete afterwards is therefore no proof that the bytes were received.
    handler.OnComplete();
    EXPECT_EQ(handler.receivedLen, 16);
    EXPECT_TRUE(handler.IsComplete());
    EXPECT_FLOAT_EQ(handler.Progress(), 1.0f);
    file.close();
    EXPECT_FALSE(handler.OnDataReceived(bytes, 4)) << "a file that refuses bytes stops the transfer";
}

TEST_F(UpdateTransportTest, StreamingWithoutItsDirectoryFailsWithoutSending) {
    content.Write("a.zip", "abc");
    LogCapture log;
    // Missing directories are not created. The failure is known as soon as the constructor
    // returns, and no request exists, so request() must be checked before use.
    SingleStreamingWebRequest fetch(server.Url("/a.zip"), out.Path() + "/no/such/dir/a.zip", 3, &world);
    EXPECT_TRUE(fetch.IsError());
    EXPECT_EQ(fetch.request(), nullptr);
    EXPECT_FALSE(fetch.KeepWaiting());
    EXPECT_TRUE(log.Contains(LogLevel::Error, "SingleStreamingWebRequest: cannot open"));
    // Gives a request sent by mistake time to show up at the server.
    world.RunFrames(3);
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(UpdateTransportTest, StreamingStallFailsOnTheVirtualClock) {
    content.Write("s.zip", "x");
    server.SetRule("/s.zip", ServeRule{.delay = 600});
    LogCapture log;
    SingleStreamingWebRequest fetch(server.Url("/s.zip"), out.Path() + "/s.zip", 0, &world);
    ASSERT_TRUE(StepUntilRequested("/s.zip"));
    EXPECT_TRUE(fetch.KeepWaiting());
    // One second short of the limit the transfer still waits; two more seconds bring the silence
    // to one past it.
    clock->Stall(StallWatch::kStallSeconds - 1);
    world.Step();
    EXPECT_TRUE(fetch.KeepWaiting());
    clock->Stall(2);
    world.Step();
    EXPECT_FALSE(fetch.KeepWaiting());
    EXPECT_TRUE(fetch.IsError());
    // No status line ever arrived, so the logged code is 0.
    EXPECT_EQ(log.Lines(LogLevel::Error), std::vector<std::string>{"SingleStreamingWebRequest:0"});
}

}  // namespace
}  // namespace lumo::update_test
