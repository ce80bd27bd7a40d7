// Web requests against the loopback test server: bodies, statuses, streaming,
// broken transfers, time-outs on the virtual clock, abort, files, headers, reuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/web/BufferReceiveHandler.h"
#include "engine/web/ScriptedReceiveHandler.h"
#include "engine/web/WebRequest.h"
#include "engine/web/WebRequests.h"
#include "engine/web/WebTransfer.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServer.h"

namespace lumo::engine {
namespace {

using test::ServeRule;
using test::TempDir;
using test::TestServer;

// Bytes that catch truncation, reordering and text-only handling (zeros included).
std::string Pattern(size_t n) {
    // The string starts as n zero bytes, so a size of 0 gives an empty string and the loop below
    // does nothing.
    std::string s(n, '\0');
    // The product alone would repeat every 256 bytes; the slow term i / 251 breaks that. Byte 0 is
    // 0, while byte 256 is (33536 + 1) & 0xff = 1, so a block moved by 256 bytes still shows.
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 251) & 0xff);
    return s;
}

// What a scripted handler heard; kept outside the handler so it outlives the request.
struct Tally {
    // One entry per OnContentLength call, so a test can tell a single announcement from a repeated
    // one.
    std::vector<uint64_t> lengths;
    std::string bytes;
    // Keyed by the world's frame count: the number of keys says over how many frames the body was
    // spread, each value how many pieces that frame delivered.
    std::map<long long, int> callsPerFrame;
    int completes = 0;
    // Set by OnDataReceived if a piece comes while lengths is still empty, and never cleared
    // again.
    bool dataBeforeLength = false;
    // Sums over all frames; an empty map gives 0, which is how a test proves that no piece was
    // delivered yet.
    int Calls() const {
        int total = 0;
        for (auto& [frame, calls] : callsPerFrame) total += calls;
        return total;
    }
    int MaxCallsInOneFrame() const {
        int most = 0;
        for (auto& [frame, calls] : callsPerFrame) most = std::max(most, calls);
        return most;
    }
};

// Writes what it hears into a Tally it doesn't own. It holds references, so the tally and the
// world must outlive the request that owns this handler.
class RecordingHandler : public ScriptedReceiveHandler {
public:
    RecordingHandler(Tally& tally, World& world, size_t bufferSize)
        : ScriptedReceiveHandler(bufferSize), m_tally(tally), m_world(world) {}
    std::function<bool()> onData;  // runs after each piece is recorded; false refuses more

    // The order matters: the length check comes first, then the piece is recorded, and onData runs
    // last. A piece that onData refuses, or during which it ends the request, is therefore already
    // in the tally, and no member is used after the hook returns.
    bool OnDataReceived(const uint8_t* data, size_t length) override {
        if (m_tally.lengths.empty()) m_tally.dataBeforeLength = true;
        m_tally.bytes.append(reinterpret_cast<const char*>(data), length);
        ++m_tally.callsPerFrame[m_world.GetTime().frameCount];
        return onData ? onData() : true;
    }
    void OnContentLength(uint64_t length) override { m_tally.lengths.push_back(length); }
    void OnComplete() override { ++m_tally.completes; }

private:
    Tally& m_tally;
    World& m_world;
};

// Each test gets its own directory, loopback server and world. The clock is virtual, so time-outs
// move only with frames and Stall, while the transfers themselves need real time, which StepUntil
// gives them.
class WebRequestTest : public ::testing::Test {
protected:
    // Log lines are checked through LogCapture; keep them off the console.
    WebRequestTest() : clock(new VirtualClock()), world(std::unique_ptr<Clock>(clock)) { Log::SetConsole(false); }

    // Steps frames, letting the network catch up between them, until `done`.
    bool StepUntil(const std::function<bool()>& done, int maxFrames = 1000) {
        // The condition is looked at before each frame, so one that already holds costs no frame.
        // The frame limit turns a transfer that hangs into a failed assertion instead of an
        // endless test.
        for (int i = 0; i < maxFrames; ++i) {
            if (done()) return true;
            web.WaitForActivity(20);
            world.Step();
        }
        // One last look, so that a condition met by the final frame still counts.
        return done();
    }
    // False means the frames ran out. True says only that the request ended, well or badly, so
    // callers check status and error themselves.
    bool Finish(WebRequest& request) { return StepUntil([&] { return request.IsDone(); }); }

    // Destroyed in reverse: the world (and its connections) before the server.
    TempDir dir;
    TestServer server{dir.Path()};
    // Must stay declared before the world: members are initialized in this order, and the world's
    // initializer wraps this very pointer. The raw copy is kept so tests can read and stall the
    // time.
    VirtualClock* clock;  // owned by the world
    World world;
    // Initialized from the world, so it has to come after it.
    WebRequests& web = WebRequests::Of(world);
};

TEST_F(WebRequestTest, KeepsA200BodyInMemory) {
    const std::string content = Pattern(3000);
    dir.Write("data/blob.bin", content);
    WebRequest request(server.Url("/data/blob.bin"));
    // The request takes the handler over and hands back a plain pointer, to be used only while the
    // request lives.
    auto* body = request.SetReceiveHandler(std::make_unique<BufferReceiveHandler>());
    // Zero stands for no status yet.
    EXPECT_EQ(request.ResponseCode(), 0);
    ASSERT_TRUE(request.Send(&world));
    EXPECT_FALSE(request.Send(&world)) << "a second send is refused";
    EXPECT_TRUE(request.KeepWaiting());

    ASSERT_TRUE(Finish(request));
    EXPECT_FALSE(request.KeepWaiting());
    EXPECT_EQ(request.ResponseCode(), 200);
    EXPECT_FALSE(request.IsHttpError());
    EXPECT_FALSE(request.IsTransportError()) << request.Error();
    EXPECT_EQ(body->Text(), content);
    EXPECT_EQ(body->Data().size(), content.size());
    EXPECT_EQ(request.DownloadedBytes(), content.size());
    EXPECT_EQ(request.ContentLength(), 3000);
    EXPECT_FLOAT_EQ(request.Progress(), 1.0f);
    // The finished transfer is no longer counted, although the request object still exists.
    EXPECT_EQ(web.ActiveCount(), 0u);
}

TEST_F(WebRequestTest, StatusesKeepHttpErrorsApartFromTransportErrors) {
    dir.Write("file.bin", "0123456789");
    // A ruleStatus of 0 leaves the server without a rule, and a null range sends no Range header.
    struct Case {
        const char* name;
        std::string path;
        int ruleStatus;
        const char* range;
        long code;
        bool httpError;
        std::string body;  // empty: not checked
    };
    // Both ends of a byte range are included, so bytes=2-5 of the ten digits gives the four bytes
    // 2345. A 206 is a success whether the client asked for a part or not.
    const Case cases[] = {
        {"missing file", "/missing.bin", 0, nullptr, 404, true, ""},
        {"server error", "/file.bin", 503, nullptr, 503, true, ""},
        {"forced partial", "/file.bin", 206, nullptr, 206, false, "0123456789"},
        {"range request", "/file.bin", 0, "bytes=2-5", 206, false, "2345"},
        {"plain", "/file.bin", 0, nullptr, 200, false, "0123456789"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Most rows share one path, so the 503 rule of one row would otherwise still answer the
        // next.
        server.ClearRules();
        if (c.ruleStatus) server.SetRule(c.path, ServeRule{.status = c.ruleStatus});
        WebRequest request(server.Url(c.path));
        if (c.range) request.SetRequestHeader("Range", c.range);
        auto* body = request.SetReceiveHandler(std::make_unique<BufferReceiveHandler>());
        request.Send(&world);
        ASSERT_TRUE(Finish(request));
        EXPECT_EQ(request.ResponseCode(), c.code);
        EXPECT_EQ(request.IsHttpError(), c.httpError);
        EXPECT_FALSE(request.IsTransportError()) << request.Error();
        // Error stays empty even for 404 and 503: a status the server sent is told by the code and
        // IsHttpError, not by an error text.
        EXPECT_TRUE(request.Error().empty());
        if (!c.body.empty()) {
            EXPECT_EQ(body->Text(), c.body);
        }
    }
}

TEST_F(WebRequestTest, ResponseCodeIsZeroUntilTheStatusLineArrives) {
    const std::string content = Pattern(2048);
    dir.Write("slow.bin", content);
    server.SetRule("/slow.bin", ServeRule{.delay = 0.2, .rate = 8192});  // then a quarter second of body
    WebRequest request(server.Url("/slow.bin"));
    auto* body = request.SetReceiveHandler(std::make_unique<BufferReceiveHandler>());
    request.Send(&world);
    // The server must have the request before the zero below is checked; otherwise it would only
    // prove that nothing had been sent.
    ASSERT_TRUE(StepUntil([&] { return !server.RequestsFor("/slow.bin").empty(); }));
    // These frames run without waiting for the network, so they are meant to fit well inside the
    // 0.2 second delay.
    world.RunFrames(3);
    EXPECT_EQ(request.ResponseCode(), 0);
    EXPECT_FALSE(request.IsDone());

    // 2048 bytes at 8192 a second take a quarter second, which leaves a gap between the status and
    // the end of the body for the checks to hit.
    ASSERT_TRUE(StepUntil([&] { return request.ResponseCode() != 0; }));
    EXPECT_EQ(request.ResponseCode(), 200);
    EXPECT_FALSE(request.IsDone()) << "the status is known while the body still arrives";
    ASSERT_TRUE(Finish(request));
    EXPECT_EQ(body->Text(), content);
}

TEST_F(WebRequestTest, StreamsEveryByteAcrossFramesSeveralPiecesAFrame) {
    const std::string content = Pattern(256 * 1024);
    dir.Write("stream.bin", content);
    server.SetRule("/stream.bin", ServeRule{.rate = 1024.0 * 1024.0});  // about a quarter second
    Tally tally;
    WebRequest request(server.Url("/stream.bin"));
    request.SetReceiveHandler(std::make_unique<RecordingHandler>(tally, world, 4096));
    request.Send(&world);

    // Sampled inside the condition, so there is one value before each frame and a last one in the
    // very check that finds the request done. That is why back() must be 1.
    std::vector<float> progress;
    ASSERT_TRUE(StepUntil([&] {
        progress.push_back(request.Progress());
        return request.IsDone();
    }));
    EXPECT_FALSE(request.IsTransportError()) << request.Error();
    EXPECT_EQ(tally.bytes, content);
    // The braces make a list of one value, 262144, and not that many zeros. Equality thus also
    // says that the length was announced exactly once.
    EXPECT_EQ(tally.lengths, std::vector<uint64_t>{content.size()});
    EXPECT_FALSE(tally.dataBeforeLength);
    EXPECT_EQ(tally.completes, 1);
    EXPECT_GE(tally.callsPerFrame.size(), 3u) << "the body should span several frames";
    EXPECT_GT(tally.MaxCallsInOneFrame(), 1) << "a frame delivers all it received, not one piece";
    // Equal neighbours pass, as frames without new bytes repeat the value; only a step backwards
    // fails.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_TRUE(std::any_of(progress.begin(), progress.end(), [](float p) { return p > 0 && p < 1; }));
    EXPECT_FLOAT_EQ(progress.back(), 1.0f);
}

// The runner's wait between frames: libcurl moves the bytes, the handlers hear of
// them only in the next frame, and that frame gets the whole reply.
TEST_F(WebRequestTest, BetweenFramesTheReplyArrivesAndTheNextFrameDeliversIt) {
    const std::string content = Pattern(300 * 1024);
    dir.Write("whole.bin", content);
    Tally tally;
    WebRequest request(server.Url("/whole.bin"));
    request.SetReceiveHandler(std::make_unique<RecordingHandler>(tally, world, 4096));
    ASSERT_TRUE(request.Send(&world));
    // Starts at 1 so the loop is entered; afterwards it holds what TransferUntil reports as still
    // running. With 2000 rounds of up to 5 ms the wait ends after about ten seconds at the latest.
    int running = 1;
    for (int i = 0; i < 2000 && running > 0; ++i) {
        running = web.TransferUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(5));
        ASSERT_EQ(tally.Calls(), 0) << "no handler call between frames";
        ASSERT_FALSE(request.IsDone());
    }
    // The loop may also end by running out of rounds. This rules that out, so the single step
    // below really has the whole reply waiting.
    ASSERT_EQ(running, 0);
    world.Step();
    EXPECT_TRUE(request.IsDone());
    EXPECT_FALSE(request.IsTransportError()) << request.Error();
    EXPECT_EQ(tally.bytes, content);
    EXPECT_EQ(tally.completes, 1);
    EXPECT_EQ(tally.callsPerFrame.size(), 1u) << "all of it in the first frame";
}

TEST_F(WebRequestTest, BrokenTransfersAreTransportErrors) {
    const std::string content = Pattern(4000);
    dir.Write("broken.bin", content);
    struct Case {
        const char* name;
        ServeRule rule;
        int handler;         // 1: the handler refuses the data, 2: it throws
        int64_t delivered;   // -1: not checked (a reset may drop bytes in flight)
    };
    // The body has 4000 bytes. Cut after 1000, it still owes 3000; announced as 4500, it lacks 500
    // though everything was sent. Both have to end as failures rather than as short successes. The
    // last two rows use a default rule, because there the fault comes from the handler.
    const Case cases[] = {
        {"body cut short", ServeRule{.cutAfter = 1000}, 0, 1000},
        {"announced length too long", ServeRule{.announceLength = 4500}, 0, 4000},
        {"connection reset", ServeRule{.resetAfter = 1000}, 0, -1},
        {"handler refuses the data", ServeRule{}, 1, 0},
        {"handler throws", ServeRule{}, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.SetRule("/broken.bin", c.rule);
        LogCapture log;
        Tally tally;
        // The query is there for the log checks at the end; the server's rule is set for the bare
        // path.
        WebRequest request(server.Url("/broken.bin?token=SECRET-123"));
        auto* handler = request.SetReceiveHandler(std::make_unique<RecordingHandler>(tally, world, 0));
        if (c.handler == 1) handler->onData = [] { return false; };
        if (c.handler == 2) handler->onData = []() -> bool { throw std::runtime_error("disk full"); };
        request.Send(&world);
        ASSERT_TRUE(Finish(request));
        EXPECT_TRUE(request.IsTransportError());
        EXPECT_FALSE(request.IsHttpError());
        EXPECT_FALSE(request.Error().empty());
        // A handler must not be told of completion after a failure, or it would take a part of the
        // body for the whole.
        EXPECT_EQ(tally.completes, 0);
        EXPECT_LT(request.Progress(), 1.0f);
        // A refused piece does not count as downloaded. RecordingHandler has put it in the tally
        // before onData returns false or throws, yet DownloadedBytes has to be 0.
        if (c.delivered >= 0) {
            EXPECT_EQ(request.DownloadedBytes(), static_cast<uint64_t>(c.delivered));
        }
        // The warning keeps the path, so the failure can be traced, and shows *** in place of the
        // query.
        EXPECT_TRUE(log.Contains(LogLevel::Warning, "/broken.bin?***"));
        EXPECT_FALSE(log.Contains("SECRET-123")) << "the access parameter must not reach the log";
    }
}

TEST_F(WebRequestTest, TimeOutRunsOnTheWorldClock) {
    dir.Write("stall.bin", "never");
    // The delay is in the server's real time, so no answer arrives during the test and any end
    // must come from the client.
    server.SetRule("/stall.bin", ServeRule{.delay = 600});  // ends when the server stops
    WebRequest limited(server.Url("/stall.bin"));
    limited.SetTimeout(5);
    WebRequest unlimited(server.Url("/stall.bin"));
    limited.Send(&world);
    unlimited.Send(&world);
    // Both requests have to be under way before the clock is moved by hand.
    ASSERT_TRUE(StepUntil([&] { return server.RequestsFor("/stall.bin").size() == 2; }));

    // Taken after both were sent, so five seconds from here lie at or beyond the limit counted
    // from the sending.
    const double sent = clock->Now();
    world.RunFrames(30);
    EXPECT_FALSE(limited.IsDone()) << "only half a second of virtual time passed";
    // Tops the time up to five seconds: the 30 frames used about 0.5, so the stall adds about 4.5.
    // The next step is what notices it.
    clock->Stall(5.0 - (clock->Now() - sent));
    world.Step();
    EXPECT_TRUE(limited.IsDone());
    EXPECT_TRUE(limited.IsTransportError());
    EXPECT_NE(limited.Error().find("timed out"), std::string::npos) << limited.Error();
    // The time-out came before a status line, so there is no code to report.
    EXPECT_EQ(limited.ResponseCode(), 0);

    clock->Stall(3600);
    world.Step();
    EXPECT_FALSE(unlimited.IsDone()) << "a time-out of 0 is no limit";
}

TEST_F(WebRequestTest, AbortAndDestroyMidTransferAreSafe) {
    dir.Write("long.bin", Pattern(512 * 1024));
    // 512 KiB at 256 KiB a second take about two seconds, so the transfer is still running when
    // the first bytes trigger the stop.
    server.SetRule("/long.bin", ServeRule{.rate = 256.0 * 1024.0});
    enum class Stop { Abort, Destroy, DestroyFromHandler };
    for (Stop stop : {Stop::Abort, Stop::Destroy, Stop::DestroyFromHandler}) {
        SCOPED_TRACE(static_cast<int>(stop));
        LogCapture log;
        Tally tally;
        auto request = std::make_unique<WebRequest>(server.Url("/long.bin"));
        auto* handler = request->SetReceiveHandler(std::make_unique<RecordingHandler>(tally, world, 1024));
        // Here the hook destroys the request that owns the handler, in the middle of the handler's
        // own call. The lambda holds a reference to the local pointer, which is null afterwards.
        if (stop == Stop::DestroyFromHandler) handler->onData = [&] {
            request.reset();
            return true;
        };
        request->Send(&world);
        ASSERT_TRUE(StepUntil([&] { return !tally.bytes.empty(); }));
        // After DestroyFromHandler the request is already null at this point, so only the other
        // two ways act here.
        if (stop == Stop::Abort) {
            request->Abort();
            EXPECT_TRUE(request->IsDone());
            EXPECT_TRUE(request->IsTransportError());
            EXPECT_EQ(request->Error(), "aborted");
        } else if (stop == Stop::Destroy) {
            request.reset();
        }
        // Measured after the stop, so later growth can only come from a transfer that was not
        // really ended.
        size_t received = tally.bytes.size();
        // Waiting on the network in each round gives late bytes a real chance to arrive; stepping
        // alone could miss them.
        for (int i = 0; i < 10; ++i) {
            web.WaitForActivity(5);
            world.Step();
        }
        EXPECT_EQ(tally.bytes.size(), received) << "nothing arrives once stopped";
        if (stop == Stop::DestroyFromHandler) {
            EXPECT_EQ(tally.Calls(), 1) << "not even the rest of that frame's bytes";
        }
        EXPECT_EQ(tally.completes, 0);
        EXPECT_EQ(web.ActiveCount(), 0u);
        EXPECT_FALSE(log.Contains(LogLevel::Warning, "WebRequest")) << "stopping on purpose is not a failure";
    }
}

TEST_F(WebRequestTest, ReadsFileUrlsAndPlainPaths) {
    const std::string content = Pattern(5000);
    const std::string plain = dir.Write("pkg/a.bin", content);
    // The directory is literally named with %25. A plain path has to be used as it stands:
    // decoding it as a URL would look for "with space%" and find nothing.
    const std::string odd = dir.Write("pkg/with space%25/b.bin", content);
    struct Case {
        const char* name;
        std::string url;
        bool ok;
    };
    const Case cases[] = {
        {"file url", "file://" + plain, true},
        {"plain path", plain, true},
        {"plain path with space and percent", odd, true},
        {"missing file", dir.Path() + "/pkg/none.bin", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WebRequest request(c.url);
        auto* body = request.SetReceiveHandler(std::make_unique<BufferReceiveHandler>());
        request.Send(&world);
        ASSERT_TRUE(Finish(request));
        // Files have no HTTP status, so the code is 0 even on success and only IsTransportError
        // tells the cases apart.
        EXPECT_EQ(request.ResponseCode(), 0);
        EXPECT_EQ(request.IsTransportError(), !c.ok) << request.Error();
        if (c.ok) {
            EXPECT_EQ(body->Text(), content);
            EXPECT_EQ(request.ContentLength(), 5000);
        }
    }
}

TEST_F(WebRequestTest, ServerSeesTheHeadersAsSet) {
    dir.Write("h.txt", "h");
    WebRequest empty(server.Url("/h.txt"));
    // An empty value is a valid header and must reach the server, which differs from not setting
    // the header at all.
    EXPECT_TRUE(empty.SetRequestHeader("Accept-Encoding", ""));
    EXPECT_TRUE(empty.SetRequestHeader("X-Lumo", "7"));
    // Accepted, but the server is expected to see an empty value, without the blanks.
    EXPECT_TRUE(empty.SetRequestHeader("X-Blank", "  "));
    // A line break in a value would start a header line of its own, so the call returns false; a
    // colon in the name is refused too.
    EXPECT_FALSE(empty.SetRequestHeader("X-Bad", "a\r\nX-Injected: 1"));
    EXPECT_FALSE(empty.SetRequestHeader("X-Bad:", "a"));
    empty.Send(&world);
    EXPECT_FALSE(empty.SetRequestHeader("X-Late", "1")) << "headers are fixed once sent";
    WebRequest plain(server.Url("/h.txt"));
    plain.Send(&world);
    ASSERT_TRUE(StepUntil([&] { return empty.IsDone() && plain.IsDone(); }));

    auto seen = server.RequestsFor("/h.txt");
    ASSERT_EQ(seen.size(), 2u);
    // The two requests run side by side and may arrive in either order, so the X-Lumo header picks
    // out which is which.
    const auto& withHeaders = seen[0].Header("X-Lumo") ? seen[0] : seen[1];
    const auto& without = seen[0].Header("X-Lumo") ? seen[1] : seen[0];
    // Asserted and not just expected, because the next line dereferences the optional.
    ASSERT_TRUE(withHeaders.Header("Accept-Encoding").has_value()) << "the empty header must be sent";
    EXPECT_EQ(*withHeaders.Header("Accept-Encoding"), "");
    EXPECT_EQ(withHeaders.Header("X-Lumo"), "7");
    EXPECT_EQ(withHeaders.Header("X-Blank"), "");
    EXPECT_FALSE(withHeaders.Header("X-Injected").has_value());
    EXPECT_FALSE(withHeaders.Header("X-Late").has_value());
    EXPECT_FALSE(without.Header("Accept-Encoding").has_value()) << "nothing asks for compression by default";
}

TEST_F(WebRequestTest, ReusesTheConnectionForSequentialRequests) {
    dir.Write("one.txt", "1");
    dir.Write("two.txt", "2");
    for (const char* path : {"/one.txt", "/two.txt"}) {
        // Destroyed at the end of each round, before the next one is sent, so the connection has
        // to outlive the request that opened it.
        WebRequest request(server.Url(path));
        request.Send(&world);
        ASSERT_TRUE(Finish(request));
        EXPECT_EQ(request.ResponseCode(), 200);
    }
    auto seen = server.Requests();
    ASSERT_EQ(seen.size(), 2u);
    // Both checks are needed together: the same connection for both requests, and no further one
    // opened on the side.
    EXPECT_EQ(seen[0].connection, seen[1].connection);
    EXPECT_EQ(server.ConnectionCount(), 1);
}

TEST_F(WebRequestTest, EndsWithItsWorld) {
    dir.Write("stall.bin", "never");
    server.SetRule("/stall.bin", ServeRule{.delay = 600});
    // A world of its own, since the fixture's has to stay for the other members.
    auto other = std::make_unique<World>();
    WebRequest request(server.Url("/stall.bin"));
    request.Send(other.get());
    // StepUntil drives the fixture's world, so this one needs its own loop, bounded to 100 rounds.
    for (int i = 0; i < 100 && server.RequestsFor("/stall.bin").empty(); ++i) {
        WebRequests::Of(*other).WaitForActivity(10);
        other->Step();
    }
    ASSERT_EQ(server.RequestsFor("/stall.bin").size(), 1u);
    // The world goes while the request object lives on; the request must then be done with a
    // transport error, or anything waiting on it would wait forever.
    other.reset();
    EXPECT_TRUE(request.IsDone());
    EXPECT_TRUE(request.IsTransportError());
    request.Abort();  // still safe on the orphaned request
}

// A task that fetches a URL and waits on the request as a condition.
class Fetcher : public Component {
public:
    std::string text;
    // Starts at -1 because 0 is a real result, the one for no status.
    long code = -1;
    bool finished = false;

    // The URL is taken by value, so the coroutine frame owns it and a temporary from the caller
    // may go. The request is a local of that frame as well, so destroying the frame destroys the
    // request.
    Task Fetch(std::string url) {
        WebRequest request(std::move(url));
        auto* body = request.SetReceiveHandler(std::make_unique<BufferReceiveHandler>());
        request.Send(&GetWorld());
        co_await Wait(request);
        code = request.ResponseCode();
        text = body->Text();
        // Set last, so whoever sees it true can read code and text.
        finished = true;
    }
};

TEST_F(WebRequestTest, TasksWaitOnRequestsAndStoppingOneAbortsIt) {
    dir.Write("task.txt", "from a task");
    dir.Write("stall.txt", "never");
    server.SetRule("/stall.txt", ServeRule{.delay = 600});
    auto* done = world.CreateObject("done")->AddComponent<Fetcher>();
    auto* stopped = world.CreateObject("stopped")->AddComponent<Fetcher>();
    done->StartTask(done->Fetch(server.Url("/task.txt")));
    stopped->StartTask(stopped->Fetch(server.Url("/stall.txt")));
    ASSERT_TRUE(StepUntil([&] { return done->finished; }));
    EXPECT_EQ(done->code, 200);
    EXPECT_EQ(done->text, "from a task");

    // Only the stalled request is left; this makes sure the 0 below comes from stopping the task
    // and not from a request that never ran.
    EXPECT_EQ(web.ActiveCount(), 1u);
    world.Destroy(stopped->Object());
    world.Step();
    EXPECT_EQ(web.ActiveCount(), 0u) << "the stopped task's request went with its frame";
}

}  // namespace
}  // namespace lumo::engine

namespace lumo::engine {
namespace {

// A server that never ends its answer: memory stays bounded and every poll takes
// a bounded share, so frames go on whatever the server sends, also when the bytes
// move between frames (the runner's wait).
TEST_F(WebRequestTest, AnEndlessBodyIsBoundedPerPollAndInMemory) {
    dir.Write("list.txt", "a.txt|0123456789abcdef0123456789abcdef\n");
    ServeRule endless;
    endless.endless = true;
    server.SetRule("/list.txt", endless);

    // The two ways to move bytes between frames; the bound has to hold for both.
    const std::function<void()> waits[] = {
        [&] { web.WaitForActivity(20); },
        [&] { web.TransferUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(5)); },
    };
    for (const auto& wait : waits) {
        Tally tally;
        WebRequest streamed(server.Url("/list.txt"));
        streamed.SetReceiveHandler(std::make_unique<RecordingHandler>(tally, world, 0));
        ASSERT_TRUE(streamed.Send(&world));
        size_t before = 0, most = 0;
        for (int i = 0; i < 40; ++i) {
            wait();
            world.Step();
            // Keeps the largest growth within one step: sizes of 0, 300 and 500 give 300.
            most = std::max(most, tally.bytes.size() - before);
            before = tally.bytes.size();
        }
        EXPECT_FALSE(streamed.IsDone());
        // Without this the upper bound would also pass if nothing arrived.
        EXPECT_GT(most, 0u);
        EXPECT_LE(most, WebTransfer::kMaxBytesPerPoll);
        // The reply has no end, so the round has to stop the transfer itself.
        streamed.Abort();
    }

    LogCapture log;
    WebRequest kept(server.Url("/list.txt"));
    auto* body = kept.SetReceiveHandler(std::make_unique<BufferReceiveHandler>());
    ASSERT_TRUE(kept.Send(&world));
    // Finish allows 1000 frames, so reaching the limit of 16777216 bytes takes an average of about
    // 16.8 KB a frame. A much smaller share per poll would need more frames here.
    ASSERT_TRUE(Finish(kept));
    EXPECT_TRUE(kept.IsTransportError());
    EXPECT_LE(body->Data().size(), BufferReceiveHandler::kDefaultMaxBytes);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "the body passes its limit of 16777216 bytes"));
}

}  // namespace
}  // namespace lumo::engine
