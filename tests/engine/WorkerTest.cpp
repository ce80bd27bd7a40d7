// Worker jobs: work off the main thread that only raises a done flag.
#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/time/Workers.h"
#include "tests/engine/EngineTestSupport.h"

namespace lumo::engine {
namespace {

Task AwaitJob(std::shared_ptr<WorkerJob> job, long long* resumedFrame, World* w) {
    co_await Wait(*job);
    *resumedFrame = w->GetTime().frameCount;
}

TEST(WorkerPool, JobsRaiseDoneAndReportFailures) {
    World w;
    std::atomic<bool> ranOffMain{false};
    const auto mainThread = std::this_thread::get_id();
    int value = 0;
    auto ok = w.Workers().Run([&] {
        ranOffMain = std::this_thread::get_id() != mainThread;
        value = 42;
    });
    auto bad = w.Workers().Run([] { throw std::runtime_error("disk full"); });
    long long resumedFrame = -1;
    w.CreateObject("host")->AddComponent<test::Host>()->StartTask(AwaitJob(ok, &resumedFrame, &w));

    for (int i = 0; i < 5000 && !(ok->Done() && bad->Done() && resumedFrame >= 0); ++i) {
        w.Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(ok->Done());
    EXPECT_FALSE(ok->Failed());
    EXPECT_EQ(value, 42);  // the done flag publishes the job's writes
    EXPECT_TRUE(ranOffMain);
    EXPECT_GE(resumedFrame, 1) << "the task waiting on the job never resumed";
    ASSERT_TRUE(bad->Done());
    EXPECT_TRUE(bad->Failed());
    EXPECT_EQ(bad->Error(), "disk full");
}

// The bound below only matters when the wait is broken: a working one returns at
// once when idle, and as soon as the job it waited on ends.
TEST(WorkerPool, WaitForJobReturnsWhenIdleAndWhenAJobEnds) {
    using Clock = std::chrono::steady_clock;
    const int bound = 30000;
    WorkerPool pool(1);
    auto started = Clock::now();
    pool.WaitForJob(bound);
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(10)) << "no job: no wait";

    std::atomic<bool> release{false};
    auto job = pool.Run([&] {
        while (!release) std::this_thread::yield();
    });
    std::thread releaser([&] { release = true; });
    started = Clock::now();
    pool.WaitForJob(bound);
    releaser.join();
    EXPECT_TRUE(job->Done()) << "woken before the job ended";
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(10)) << "the job's end did not wake the wait";
    pool.WaitForJob(bound);  // idle again
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(10));
}

}  // namespace
}  // namespace lumo::engine
