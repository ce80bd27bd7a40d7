// Tweens on the virtual clock (60 frames a second).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Graphic.h"

namespace lumo::engine {
namespace {

// Steps a world frame by frame and checks when tweened values change, when completions are called
// and what ends a tween early. The fixture holds one image and one canvas group as targets; both
// are created from the world, which therefore has to be declared before them. Expected frame
// counts come from 60 frames a second, mostly with one frame of leeway for rounding. Callbacks
// capture locals of the test by reference, so those locals must live as long as frames are being
// run.
struct TweenFixture : ::testing::Test {
    World world;
    Image* image = world.CreateObject("Bar")->AddComponent<Image>();
    CanvasGroup* group = world.CreateObject("Group")->AddComponent<CanvasGroup>();
    // Frames until `done` holds; -1 when it never does within `max`.
    int FramesUntil(const std::function<bool()>& done, int max = 2000) {
        for (int i = 0; i < max; ++i) {
            // Tested before stepping, so a condition that already holds gives 0 and the result is
            // the number of steps taken.
            if (done()) return i;
            world.Step();
        }
        return -1;
    }
};

TEST_F(TweenFixture, FillReachesItsTargetOnTimeAndCompletesOnce) {
    world.Step();
    // The bounds are (delay + seconds) * 60, give or take one: the last row takes (0.1 + 0.3) * 60
    // = 24 frames, hence 23 to 25. The ease shapes the path but not the duration.
    struct Case {
        float to, seconds, delay;
        Ease ease;
        int minFrames, maxFrames;
    } cases[] = {
        {0.2f, 10.0f, 0.0f, Ease::Linear, 599, 601},
        {0.6f, 0.1f, 0.0f, Ease::OutQuad, 5, 7},
        {0.8f, 0.5f, 0.0f, Ease::InOutSine, 29, 31},
        {0.0f, 0.3f, 0.1f, Ease::OutQuad, 23, 25},
    };
    for (const Case& c : cases) {
        image->SetFillAmount(0.5f);
        int completions = 0;
        Tween t = DOFillAmount(image, c.to, c.seconds).SetDelay(c.delay).SetEase(c.ease).OnComplete([&] { ++completions; });
        int frames = FramesUntil([&] { return completions > 0; });
        // A tween that never completes gives -1, which fails this lower bound.
        EXPECT_GE(frames, c.minFrames) << c.to;
        EXPECT_LE(frames, c.maxFrames) << c.to;
        EXPECT_FLOAT_EQ(image->FillAmount(), c.to);
        // The extra frames would expose a second completion call.
        world.RunFrames(5);
        EXPECT_EQ(completions, 1);
        EXPECT_FALSE(t.IsActive());
    }
}

TEST_F(TweenFixture, LinearFillIsHalfwayAtHalfTime) {
    image->SetFillAmount(0.0f);
    world.Step();
    DOFillAmount(image, 1.0f, 1.0f).SetEase(Ease::Linear);
    // 30 of 60 frames, so a linear fill from 0 to 1 stands at 0.5.
    world.RunFrames(30);
    EXPECT_NEAR(image->FillAmount(), 0.5f, 1e-4f);
}

TEST_F(TweenFixture, DelayHoldsTheStartValueUntilItEnds) {
    group->alpha = 1.0f;
    world.Step();
    DOFade(group, 0.0f, 0.3f).SetDelay(0.1f);
    world.RunFrames(6);  // 0.1 s
    EXPECT_FLOAT_EQ(group->alpha, 1.0f);
    // One frame would be enough in exact arithmetic; the second allows for the delay ending a
    // frame late through rounding.
    world.RunFrames(2);
    EXPECT_LT(group->alpha, 1.0f);
}

TEST_F(TweenFixture, KilledTweensNeverComplete) {
    world.Step();
    int completions = 0;
    DOFillAmount(image, 1.0f, 0.5f).OnComplete([&] { ++completions; });
    DOFillAmount(image, 0.0f, 0.5f).OnComplete([&] { ++completions; });
    DOFade(group, 0.0f, 0.5f).OnComplete([&] { ++completions; });
    world.RunFrames(3);
    // Both tweens of the image were still running, since 3 of their 30 frames had passed; a second
    // tween on a target does not replace the first. The group's tween is left alone.
    EXPECT_EQ(DOKill(image), 2);
    float held = image->FillAmount();
    world.RunFrames(60);
    EXPECT_EQ(completions, 1);  // the group's
    EXPECT_FLOAT_EQ(image->FillAmount(), held);

    // Killed with `complete`: jumps to the end and completes.
    DOFillAmount(image, 0.9f, 5.0f).OnComplete([&] { ++completions; });
    // No frame runs between the start and the kill, so the jump to 0.9 and the callback happen
    // inside DOKill itself.
    EXPECT_EQ(DOKill(image, true), 1);
    EXPECT_FLOAT_EQ(image->FillAmount(), 0.9f);
    EXPECT_EQ(completions, 2);
}

TEST_F(TweenFixture, ADestroyedTargetEndsItsTweensSilently) {
    world.Step();
    int completions = 0;
    DOFade(group, 0.0f, 0.2f).OnComplete([&] { ++completions; });
    world.Destroy(group->Object());
    // Well past the 12 frames the fade would have taken.
    world.RunFrames(30);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(TweenManager::Instance()->ActiveCount(), 0);
}

TEST_F(TweenFixture, ZeroLengthAppliesAtOnceAndCompletesAtTheNextStep) {
    Transform* t = world.CreateObject("Ball")->GetTransform();
    world.Step();
    int completions = 0;
    DOLocalMoveX(t, -26.0f, 0.0f).OnComplete([&] { ++completions; });
    // The value is written before the call returns, but the callback waits for a step, so
    // OnComplete can still be attached to a tween of zero length.
    EXPECT_FLOAT_EQ(t->localPosition.x, -26.0f);
    EXPECT_EQ(completions, 0);
    world.Step();
    EXPECT_EQ(completions, 1);
    DOLocalMove(t, {1, 2, 3}, 0.0f);
    EXPECT_EQ(t->localPosition, glm::vec3(1, 2, 3));
}

TEST_F(TweenFixture, ScaledTimeSlowsTweens) {
    world.Step();
    world.SetTimeScale(0.5);
    int completions = 0;
    DOFillAmount(image, 0.0f, 0.5f).OnComplete([&] { ++completions; });
    // At half speed, 0.5 s of tween time takes 60 frames instead of 30.
    int frames = FramesUntil([&] { return completions > 0; });
    EXPECT_GE(frames, 59);
    EXPECT_LE(frames, 61);
    world.SetTimeScale(0.0);
    DOFillAmount(image, 1.0f, 0.1f);
    // At scale 0 no tween time passes, so 30 frames leave a 6-frame tween at its start value.
    world.RunFrames(30);
    EXPECT_FLOAT_EQ(image->FillAmount(), 0.0f);
}

TEST_F(TweenFixture, ACompletionMayStartAndKillTweens) {
    world.Step();
    // Created before the frames run, so that it is there when the exception is logged.
    LogCapture log;
    std::vector<std::string> seen;
    DOFillAmount(image, 0.5f, 0.1f).OnComplete([&] {
        seen.push_back("first");
        // Kills and starts tweens on the same target while a completion is being called, then
        // throws; the new tween must survive all three. Each tween takes about 6 frames, so 30
        // cover both.
        DOKill(image);
        DOFillAmount(image, 1.0f, 0.1f).OnComplete([&] { seen.push_back("second"); });
        throw std::runtime_error("boom");
    });
    world.RunFrames(30);
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "second"}));
    EXPECT_TRUE(log.Contains(LogLevel::Exception, "boom"));
    EXPECT_FLOAT_EQ(image->FillAmount(), 1.0f);
}

TEST(EaseTest, EndsAreFixed) {
    // The loop bound expects InOutSine to be the last enumerator; an ease added after it would not
    // be tested.
    for (int e = 0; e <= static_cast<int>(Ease::InOutSine); ++e) {
        EXPECT_NEAR(Evaluate(static_cast<Ease>(e), 0.0f), 0.0f, 1e-6f) << e;
        EXPECT_NEAR(Evaluate(static_cast<Ease>(e), 1.0f), 1.0f, 1e-6f) << e;
    }
    // 1 - (1 - 0.5)^2 = 0.75.
    EXPECT_FLOAT_EQ(Evaluate(Ease::OutQuad, 0.5f), 0.75f);
}

}  // namespace
}  // namespace lumo::engine
