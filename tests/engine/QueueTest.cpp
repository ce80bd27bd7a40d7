// The main-thread queue and by-name messages.
#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "tests/engine/EngineTestSupport.h"

namespace lumo::engine {
namespace {

using test::Host;

TEST(MainThreadQueue, PostsFromOtherThreadsArriveInOrderOnTheMainThread) {
    World w;
    const auto mainThread = std::this_thread::get_id();
    std::vector<int> fromA, fromB;
    bool offMain = false;
    std::atomic<int> running{2};
    // The queued action copies out and i, because it runs after the loop has moved on. The rest is
    // captured by reference and outlives the last Step.
    auto producer = [&](std::vector<int>* out) {
        for (int i = 0; i < 500; ++i)
            w.Queue().Post([&, out, i] {
                // The flag and the vectors need no lock, because Step runs the actions on the
                // thread that calls it.
                offMain |= std::this_thread::get_id() != mainThread;
                out->push_back(i);
            });
        --running;
    };
    std::thread a(producer, &fromA), b(producer, &fromB);
    for (int i = 0; i < 1000000 && running > 0; ++i) w.Step();  // drains while they post
    a.join();
    b.join();
    // A producer may post after the last drain in the loop, so one more Step is needed once both
    // threads have joined.
    w.Step();

    std::vector<int> expected(500);
    for (int i = 0; i < 500; ++i) expected[i] = i;
    // Order is promised within one posting thread and not between the two, hence a separate list
    // for each.
    EXPECT_EQ(fromA, expected);
    EXPECT_EQ(fromB, expected);
    EXPECT_FALSE(offMain);
}

TEST(MainThreadQueue, LaterPostsWaitAndAFailingActionIsLogged) {
    World w;
    LogCapture log;
    std::vector<std::string> ran;
    // An action posted during a drain waits for the next Step; otherwise one that keeps posting
    // itself could hold the frame forever.
    w.Queue().Post([&] {
        ran.push_back("first");
        w.Queue().Post([&] { ran.push_back("posted while draining"); });
    });
    w.Queue().Post([] { throw std::runtime_error("bad callback"); });
    // An int is not a std::exception, so the queue needs a catch-all handler as well. Both throws
    // are logged, which gives the two lines counted below.
    w.Queue().Post([] { throw 7; });
    w.Queue().Post([&] { ran.push_back("after the throws"); });

    EXPECT_NO_THROW(w.Step());
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "after the throws"}));
    EXPECT_TRUE(log.Contains(LogLevel::Exception, "bad callback"));
    EXPECT_EQ(log.Lines(LogLevel::Exception).size(), 2u);
    w.Step();
    EXPECT_EQ(ran.back(), "posted while draining");
}

TEST(Messages, QueuedMessagesReachHandlersByObjectName) {
    World w;
    std::vector<std::string> got;
    w.CreateObject("Receiver")->AddComponent<Host>()->AddMessageHandler("OnNativeEvent", [&](const std::string& arg) {
        got.push_back(arg);
    });
    std::thread native([&] {
        w.Queue().PostMessage("Receiver", "OnNativeEvent", "one");
        w.Queue().PostMessage("Nobody", "OnNativeEvent", "lost");
        w.Queue().PostMessage("Receiver", "OnMissing", "lost");
        w.Queue().PostMessage("Receiver", "OnNativeEvent", "two");
    });
    // Joining first means all four messages are queued, so an empty list shows that posting alone
    // delivers nothing.
    native.join();
    EXPECT_TRUE(got.empty()) << "delivered before a frame";

    // Capture can start this late because the warnings arise on delivery: one for the missing
    // object, one for the missing handler.
    LogCapture log;
    w.Step();
    EXPECT_EQ(got, (std::vector<std::string>{"one", "two"}));
    auto warnings = log.Lines(LogLevel::Warning);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("Nobody"), std::string::npos);
    EXPECT_NE(warnings[1].find("OnMissing"), std::string::npos);
}

TEST(Messages, SendMessageCallsEveryComponentThatAnswers) {
    World w;
    SceneObject* o = w.CreateObject("o");
    std::vector<std::string> got;
    o->AddComponent<Host>()->AddMessageHandler("Ping", [&](const std::string& arg) {
        got.push_back("first " + arg);
        // It throws after recording its call, so the list shows both that this handler ran and
        // that the ones after it still did.
        throw std::runtime_error("handler failed");
    });
    // This component has no handler for the message and must be passed over without ending the
    // search.
    o->AddComponent<Host>();
    o->AddComponent<Host>()->AddMessageHandler("Ping", [&](const std::string& arg) {
        got.push_back("third " + arg);
        throw 3;
    });
    o->AddComponent<Host>()->AddMessageHandler("Ping", [&](const std::string& arg) { got.push_back("fourth " + arg); });

    LogCapture log;
    // The answer is true because a component had a handler, even though two of the three threw.
    // With no handler at all, as for Pong, it is false.
    EXPECT_TRUE(o->SendMessage("Ping", "x"));
    EXPECT_EQ(got, (std::vector<std::string>{"first x", "third x", "fourth x"}));
    EXPECT_TRUE(log.Contains(LogLevel::Exception, "handler failed"));
    EXPECT_EQ(log.Lines(LogLevel::Exception).size(), 2u);
    EXPECT_FALSE(o->SendMessage("Pong"));
}

}  // namespace
}  // namespace lumo::engine
