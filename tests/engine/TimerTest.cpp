// One-shot timers: the virtual clock for timing, one short real-clock run for the thread;
// the real clock's paced frames.
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/World.h"
#include "engine/time/Clock.h"
#include "engine/time/Timer.h"

namespace lumo::engine {
namespace {

TEST(OneShotTimer, ExpiresAtTheStartOfAFrameOnTheVirtualClock) {
    World w;
    const auto mainThread = std::this_thread::get_id();
    long long hookFrame = 0;
    w.AddFrameHook(FramePoint::BeforeUpdate, [&] { hookFrame = w.GetTime().frameCount; });
    std::vector<long long> fired;
    OneShotTimer timer(w);
    auto onExpired = [&] {
        EXPECT_EQ(std::this_thread::get_id(), mainThread);
        EXPECT_TRUE(w.InFrame());
        EXPECT_LT(hookFrame, w.GetTime().frameCount) << "expiry came after the frame's update hooks";
        fired.push_back(w.GetTime().frameCount);
    };

    // Frame k starts at (k-1)/60 s on the default clock.
    timer.Start(0.5, onExpired);
    EXPECT_TRUE(timer.Running());
    w.RunFrames(40);
    EXPECT_EQ(fired, std::vector<long long>{31});
    EXPECT_FALSE(timer.Running());

    // Re-arming replaces the pending expiry: only the last one fires.
    timer.Start(0.5, onExpired);  // would fire at frame 70
    w.RunFrames(10);
    timer.Start(0.5, onExpired);  // at 49/60 s: fires at frame 80
    w.RunFrames(60);
    EXPECT_EQ(fired, (std::vector<long long>{31, 80}));

    timer.Start(0.1, onExpired);
    w.RunFrames(3);
    timer.Stop();
    EXPECT_FALSE(timer.Running());
    w.RunFrames(20);
    EXPECT_EQ(fired.size(), 2u);

    // Stop drops an expiry already in the queue: the queued Stop runs first in the same drain.
    timer.Start(0, onExpired);
    w.Queue().Post([&] { timer.Stop(); });
    w.RunFrames(3);
    EXPECT_EQ(fired.size(), 2u);

    // An expiry may re-arm its own timer.
    int repeats = 0;
    std::function<void()> again = [&] {
        if (++repeats < 3) timer.Start(1.0 / 60.0, again);
    };
    timer.Start(0, again);
    w.RunFrames(5);
    EXPECT_EQ(repeats, 3);
}

// A paced loop gives each frame the tick it slept until: six ticks of 1/60 s
// (rounded up to the clock's unit) make the 0.1 s a wait asks for, whatever the
// wake-ups; a tick before the last frame does not run time backwards.
TEST(RealClock, FramesStartAtTheirPacedTicks) {
    using namespace std::chrono;
    RealClock clock;
    EXPECT_EQ(clock.Advance(), 0.0);
    const auto tick = ceil<steady_clock::duration>(duration<double>(1.0 / 60.0));
    const auto base = steady_clock::now() + seconds(1);
    clock.StartFrameAt(base);
    clock.Advance();
    double sum = 0;
    for (int k = 1; k <= 6; ++k) {
        clock.StartFrameAt(base + k * tick);
        sum += clock.Advance();
    }
    EXPECT_DOUBLE_EQ(sum, duration<double>(6 * tick).count());
    EXPECT_GE(sum, 0.1);
    clock.StartFrameAt(base);
    EXPECT_EQ(clock.Advance(), 0.0);
}

TEST(OneShotTimer, RealClockExpiryArrivesThroughTheQueue) {
    World w(std::make_unique<RealClock>());
    const auto mainThread = std::this_thread::get_id();
    bool fired = false;
    OneShotTimer timer(w);
    timer.Start(0.01, [&] {
        EXPECT_EQ(std::this_thread::get_id(), mainThread);
        fired = true;
    });
    for (int i = 0; i < 2000 && !fired; ++i) {
        w.Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(fired);

    // Posted by the timer thread, then stopped before the main thread drains it.
    bool late = false;
    timer.Start(0.01, [&] { late = true; });
    for (int i = 0; i < 2000 && w.Queue().Pending() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(w.Queue().Pending(), 1u);
    timer.Stop();
    w.Step();
    EXPECT_FALSE(late);
}

}  // namespace
}  // namespace lumo::engine
