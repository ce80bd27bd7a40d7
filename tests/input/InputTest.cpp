// Touches fed per frame and the primary pointer made from them, on a real world.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/World.h"
#include "engine/input/Input.h"

namespace lumo::engine {
namespace {

// A frame may hold several lines, and frames without one are still stepped.
struct Feed {
    int frame, finger;
    TouchPhase phase;
    float x, y;
};
// What the primary pointer says in a frame: pressed, held, released, position, touch count.
struct Want {
    int frame;
    bool pressed, held, released;
    float x, y;
    // An ended or cancelled touch still counts in its last frame and is gone in the next.
    int count;
};

TEST(InputTest, TouchesMakeThePrimaryPointer) {
    using P = TouchPhase;
    // With two fingers the position follows the lowest id, not the first press: finger 1 lands
    // second and moves the pointer from (100, 100) to (50, 50) without a new press. Its end in
    // frame 3 leaves held true, and frame 4 goes back to finger 2. Only when that one is cancelled
    // does the pointer report a release.
    struct Case {
        const char* name;
        std::vector<Feed> feeds;
        std::vector<Want> wants;
    } cases[] = {
        {"a tap",
         {{1, 0, P::Began, 10, 20}, {2, 0, P::Ended, 11, 21}},
         {{1, true, true, false, 10, 20, 1}, {2, false, false, true, 11, 21, 1}, {3, false, false, false, 11, 21, 0}}},
        {"a finger stays where it was between its lines",
         {{1, 3, P::Began, 5, 5}, {4, 3, P::Moved, 9, 5}, {6, 3, P::Ended, 9, 5}},
         {{2, false, true, false, 5, 5, 1}, {4, false, true, false, 9, 5, 1}, {5, false, true, false, 9, 5, 1},
          {6, false, false, true, 9, 5, 1}}},
        {"two fingers: pressed once, released as the last ends, at the lowest id",
         {{1, 2, P::Began, 100, 100}, {2, 1, P::Began, 50, 50}, {3, 1, P::Ended, 50, 50}, {4, 2, P::Moved, 120, 100},
          {5, 2, P::Canceled, 120, 100}},
         {{1, true, true, false, 100, 100, 1}, {2, false, true, false, 50, 50, 2}, {3, false, true, false, 50, 50, 2},
          {4, false, true, false, 120, 100, 1}, {5, false, false, true, 120, 100, 1}}},
        {"a moved finger that is not down is dropped",
         {{1, 0, P::Moved, 1, 1}},
         {{1, false, false, false, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        // A fresh world per case, so no finger or last position carries over.
        World world;
        Input& input = world.GetInput();
        int last = 0;
        // Taken from the expectations, because they may run past the last touch: the tap checks
        // frame 3, where the count is 0 but the position stays at (11, 21).
        for (auto& w : c.wants) last = std::max(last, w.frame);
        size_t wi = 0;
        for (int frame = 1; frame <= last; ++frame) {
            for (auto& f : c.feeds)
                if (f.frame == frame) input.Feed(f.finger, f.phase, {f.x, f.y});
            world.Step();
            // The expectations must be sorted by frame; one out of order would hold the index back
            // and leave the rest unchecked.
            while (wi < c.wants.size() && c.wants[wi].frame == frame) {
                const Want& w = c.wants[wi++];
                std::string at = std::string(c.name) + ", frame " + std::to_string(frame);
                EXPECT_EQ(input.PointerPressed(), w.pressed) << at;
                EXPECT_EQ(input.PointerHeld(), w.held) << at;
                EXPECT_EQ(input.PointerReleased(), w.released) << at;
                EXPECT_EQ(input.PointerPosition(), glm::vec2(w.x, w.y)) << at;
                EXPECT_EQ(input.TouchCount(), w.count) << at;
            }
        }
    }
}

TEST(InputTest, PhasesAndDeltasPerFrame) {
    World world;
    Input& in = world.GetInput();
    in.Feed(0, TouchPhase::Began, {10, 10});
    world.Step();
    EXPECT_EQ(in.GetTouch(0)->phase, TouchPhase::Began);
    // A step with nothing fed turns the new touch into a stationary one, so Began lasts a single
    // frame.
    world.Step();
    EXPECT_EQ(in.GetTouch(0)->phase, TouchPhase::Stationary);
    // Two moves in one frame merge: the delta runs from the last frame's (10, 10) to the final
    // (20, 12), giving (10, 2), while the press position stays.
    in.Feed(0, TouchPhase::Moved, {15, 10});
    in.Feed(0, TouchPhase::Moved, {20, 12});
    world.Step();
    EXPECT_EQ(in.GetTouch(0)->phase, TouchPhase::Moved);
    EXPECT_EQ(in.GetTouch(0)->deltaPosition, glm::vec2(10, 2));
    EXPECT_EQ(in.GetTouch(0)->pressPosition, glm::vec2(10, 10));
    // GetTouch takes an index into the current touches and FindTouch a finger id; both give null
    // when there is no match.
    EXPECT_EQ(in.GetTouch(1), nullptr);
    EXPECT_EQ(in.FindTouch(0)->fingerId, 0);
    EXPECT_EQ(in.FindTouch(7), nullptr);
}

}  // namespace
}  // namespace lumo::engine
