// The frame profile names what took a frame's time, and the world's lists stay
// right when they are renumbered only after destroys.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/time/FrameProfile.h"
#include "engine/time/Task.h"

namespace lumo::engine {
namespace {

// The profile's clock in these tests: only Spin moves it, so what a piece of work
// took does not depend on how busy the machine is.
FrameProfile::Clock::time_point fakeNow{};
void Spin(double ms) {
    fakeNow += std::chrono::duration_cast<FrameProfile::Clock::duration>(std::chrono::duration<double, std::milli>(ms));
}

class Busy : public Component {
public:
    double ms = 0;
    std::vector<std::string>* log = nullptr;

    Task Loop(double taskMs) {
        for (;;) {
            co_await NextFrame();
            Spin(taskMs);
        }
    }

protected:
    void OnFrame() override {
        if (log) log->push_back(Object()->Name());
        Spin(ms);
    }
};

TEST(FrameProfile, NamesTheLongestPhaseAndPieceOfWork) {
    FrameProfile profile;
    profile.now = [] { return fakeNow; };
    World world;
    world.SetFixedDeltaTime(0);
    world.SetFrameProfile(&profile);
    world.CreateObject("Quick")->AddComponent<Busy>();
    Busy* slow = world.CreateObject("Slow")->AddComponent<Busy>();
    slow->ms = 6;
    auto* owner = world.CreateObject("[Loader]")->AddComponent<Busy>();
    owner->StartTask(owner->Loop(2));
    world.Step();
    world.Step();
    const FrameProfile::Frame& f = profile.EndFrame();
    EXPECT_EQ(f.item, "every frame of Slow");
    EXPECT_STREQ(f.phase, "every frame");
    EXPECT_DOUBLE_EQ(f.itemSeconds, 0.006);
    EXPECT_DOUBLE_EQ(f.phaseSeconds, 0.006);
    EXPECT_DOUBLE_EQ(f.seconds, 0.008) << "the task's resume is part of the frame";

    slow->ms = 0;  // the task alone is longest once the component rests
    world.Step();
    EXPECT_EQ(profile.EndFrame().item, "task of [Loader]");
    EXPECT_STREQ(profile.EndFrame().phase, "frame tasks");
    EXPECT_DOUBLE_EQ(profile.EndFrame().itemSeconds, 0.002);
}

TEST(FrameProfile, DestroysKeepTheOthersRunningInCreationOrder) {
    std::vector<std::string> log;
    World world;
    world.SetFixedDeltaTime(0);
    std::vector<SceneObject*> objects;
    for (const char* name : {"a", "b", "c", "d"}) {
        objects.push_back(world.CreateObject(name));
        objects.back()->AddComponent<Busy>()->log = &log;
    }
    world.Step();
    world.Destroy(objects[1]);
    world.Step();  // b's last frame; the lists close up at its end
    world.CreateObject("e")->AddComponent<Busy>()->log = &log;
    world.Destroy(objects[0]->GetComponent<Busy>());
    log.clear();
    world.Step();
    world.Step();
    // a's component goes at the end of the first of these frames.
    EXPECT_EQ(log, (std::vector<std::string>{"a", "c", "d", "e", "c", "d", "e"}));
    EXPECT_EQ(world.ObjectCount(), 4u);
}

// The world passes over moments a class does not replace; whatever replaces them,
// at any depth and with any access, is still called.
class LateOnly : public Component {
public:
    std::vector<std::string>* log = nullptr;

protected:
    void OnLateFrame() override { log->push_back("late " + Object()->Name()); }
};
class InheritsLate : public LateOnly {};
class PublicFrame : public Component {
public:
    std::vector<std::string>* log = nullptr;
    void OnFrame() override { log->push_back("frame " + Object()->Name()); }
};

TEST(FrameProfile, EachMomentReachesTheClassesThatReplaceIt) {
    std::vector<std::string> log;
    World world;
    world.SetFixedDeltaTime(0);
    world.CreateObject("a")->AddComponent<LateOnly>()->log = &log;
    world.CreateObject("b")->AddComponent<InheritsLate>()->log = &log;
    world.CreateObject("c")->AddComponent<PublicFrame>()->log = &log;
    world.CreateObject("d")->AddComponent<Busy>()->log = &log;
    world.Step();
    EXPECT_EQ(log, (std::vector<std::string>{"frame c", "d", "late a", "late b"}));
}

}  // namespace
}  // namespace lumo::engine
