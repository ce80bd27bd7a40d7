// The touches file of `lumo run --touches`: what it accepts, the line a bad one
// names, and the replay fed to a real world's input frame by frame.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/World.h"
#include "engine/input/TouchScript.h"

namespace lumo::engine {
namespace {

// Each text is parsed by a new TouchScript, so no finger is down and no frame is remembered from
// the row before.
TEST(TouchScriptTest, BadLinesAreNamedByNumber) {
    const std::string began = R"({"frame": 0, "id": 0, "phase": "began", "x": 1, "y": 2})";
    struct Case {
        std::string text;
        const char* error;  // empty: accepted
    } cases[] = {
        {began + "\n\n" + R"({"frame": 3, "id": 0, "phase": "ended", "x": 1, "y": 2})" + "\r\n", ""},
        {"", ""},
        {began + "\n" + R"({"frame": 2, "id": 1, "phase": "began", "x": -5, "y": 1e3})", ""},
        {"\n" + began + "\nnot json", "line 3: not a JSON object"},
        {"[1, 2]", "line 1: not a JSON object"},
        {R"({"frame": 1.5, "id": 0, "phase": "began", "x": 1, "y": 2})", "line 1: \"frame\" must be"},
        {R"({"frame": -1, "id": 0, "phase": "began", "x": 1, "y": 2})", "line 1: \"frame\" must be"},
        {R"({"id": 0, "phase": "began", "x": 1, "y": 2})", "line 1: \"frame\" must be"},
        {R"({"frame": 0, "id": "a", "phase": "began", "x": 1, "y": 2})", "line 1: \"id\" must be"},
        {R"({"frame": 0, "id": 0, "phase": "began", "x": "1", "y": 2})", "line 1: \"x\" and \"y\""},
        {R"({"frame": 0, "id": 0, "phase": "pressed", "x": 1, "y": 2})", "line 1: \"phase\" must be"},
        {began + "\n" + began, "line 2: finger 0 begins while it is down"},
        {R"({"frame": 0, "id": 4, "phase": "moved", "x": 1, "y": 2})", "line 1: finger 4 is not down"},
        {R"({"frame": 5, "id": 0, "phase": "began", "x": 1, "y": 2})" "\n" + began, "line 2: frame 0 comes after frame 5"},
    };
    for (const Case& c : cases) {
        TouchScript s;
        std::string error;
        bool ok = s.Parse(c.text, error);
        if (!*c.error) {
            EXPECT_TRUE(ok) << c.text << ": " << error;
        } else {
            EXPECT_FALSE(ok) << c.text;
            // Searching backwards from position 0 can match only at the start, so this checks a
            // prefix and leaves the rest of the message free.
            EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " gave: " << error;
        }
    }
}

TEST(TouchScriptTest, LinesReachTheInputInTheirFrame) {
    TouchScript s;
    std::string error;
    // Parsing must succeed before the replay means anything, so a failure ends the test here and
    // prints the parser's message.
    ASSERT_TRUE(s.Parse(R"({"frame": 0, "id": 0, "phase": "began", "x": 10, "y": 20}
{"frame": 2, "id": 0, "phase": "moved", "x": 30, "y": 20}
{"frame": 2, "id": 1, "phase": "began", "x": 5, "y": 5}
{"frame": 4, "id": 0, "phase": "ended", "x": 30, "y": 20}
{"frame": 4, "id": 1, "phase": "ended", "x": 5, "y": 5}
)", error)) << error;
    World world;
    // Indexed by frame from 0. Frames 1 and 3 have no line and repeat the held state. In frame 4
    // both fingers end together: the count is still 2 and the release comes once. Frame 5 is past
    // the last line and finds no touches.
    struct Want {
        bool pressed, held, released;
        float x;
        int count;
    } wants[] = {
        {true, true, false, 10, 1}, {false, true, false, 10, 1}, {false, true, false, 30, 2},
        {false, true, false, 30, 2}, {false, false, true, 30, 2}, {false, false, false, 30, 0},
    };
    for (int frame = 0; frame < 6; ++frame) {
        // Feeding comes before the step, since the input takes up a frame's touches during it; the
        // other way round each line would show one frame late.
        s.Feed(world, frame);
        world.Step();
        const Input& in = world.GetInput();
        const Want& w = wants[frame];
        EXPECT_EQ(in.PointerPressed(), w.pressed) << frame;
        EXPECT_EQ(in.PointerHeld(), w.held) << frame;
        EXPECT_EQ(in.PointerReleased(), w.released) << frame;
        EXPECT_EQ(in.TouchCount(), w.count) << frame;
        // With no touches left the position is not checked.
        if (w.count) EXPECT_EQ(in.PointerPosition().x, w.x) << "finger 0 is the lowest id, frame " << frame;
    }
}

}  // namespace
}  // namespace lumo::engine
