// The preview window on a virtual display of the test's own: the mouse as fingers,
// the window's moments as the app's, the pixels shown exactly as drawn, F12,
// Escape and closing, and `lumo run --window` with and without a display.
#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <tuple>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "app/Commands.h"
#include "app/MouseFingers.h"
#include "app/PreviewWindow.h"
#include "engine/bundles/Texture2D.h"
#include "engine/core/Component.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/files/FileUtil.h"
#include "engine/input/TouchScript.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/SceneRenderer.h"
#include "tests/support/TempDir.h"
#include "tests/support/Xvfb.h"

namespace lumo::app {
namespace {

namespace fs = std::filesystem;
using lumo::test::TempDir;

// One line per event in the form of the expected strings, each ended by a newline; no events give
// an empty string. Comparing text makes a failed test print the events.
std::string Text(const std::vector<FingerEvent>& events) {
    std::string out;
    for (const FingerEvent& e : events) out += MouseFingers::Line(e) + "\n";
    return out;
}

TEST(MouseFingersTest, TheLeftButtonIsFingerZeroAndCtrlMirrorsASecondOne) {
    struct Step {
        char what;  // p press, P press with Ctrl, m move, r release, c Ctrl down, u Ctrl up, x cancel
        // Window pixels counted from the top left. The steps c, u and x do not use them.
        double x, y;
    };
    // The screen is 60 by 100 and fingers count y from the bottom: a press at (10, 5) is at y = 99
    // - 5 = 94. Its mirror is (59 - 10, 99 - 94) = (49, 5). At half size, pixel 2 has its centre
    // at 2.5, which is 5 on the screen, less half a pixel 4.5. Positions outside are held to 0..59
    // and 0..99.
    struct Case {
        const char* name;
        // Window pixels per screen pixel: 0.5 shows the screen at half its size.
        double scale;
        // All steps arrive during frame 7. A finger that began there cannot move or end in the
        // same frame, so the rest waits for frame 8, with several moves reduced to the last
        // position.
        std::vector<Step> steps;
        const char* expected;  // frame 7
        const char* next;      // what moved to frame 8
    } cases[] = {
        {"a quick drag: the press in its frame, the moves made one and the end in the next",
         1,
         {{'p', 10, 5}, {'m', 20, 5}, {'m', 30, 6}, {'r', 30, 6}},
         "{\"frame\": 7, \"id\": 0, \"phase\": \"began\", \"x\": 10, \"y\": 94}\n",
         "{\"frame\": 8, \"id\": 0, \"phase\": \"moved\", \"x\": 30, \"y\": 93}\n"
         "{\"frame\": 8, \"id\": 0, \"phase\": \"ended\", \"x\": 30, \"y\": 93}\n"},
        {"with Ctrl from the press: mirrored about the centre",
         1,
         {{'P', 10, 5}, {'m', 20, 50}},
         "{\"frame\": 7, \"id\": 0, \"phase\": \"began\", \"x\": 10, \"y\": 94}\n"
         "{\"frame\": 7, \"id\": 1, \"phase\": \"began\", \"x\": 49, \"y\": 5}\n",
         "{\"frame\": 8, \"id\": 0, \"phase\": \"moved\", \"x\": 20, \"y\": 49}\n"
         "{\"frame\": 8, \"id\": 1, \"phase\": \"moved\", \"x\": 39, \"y\": 50}\n"},
        {"Ctrl pressed and let go during a drag",
         1,
         {{'p', 0, 0}, {'c', 0, 0}, {'u', 0, 0}, {'u', 0, 0}},
         "{\"frame\": 7, \"id\": 0, \"phase\": \"began\", \"x\": 0, \"y\": 99}\n"
         "{\"frame\": 7, \"id\": 1, \"phase\": \"began\", \"x\": 59, \"y\": 0}\n",
         "{\"frame\": 8, \"id\": 1, \"phase\": \"ended\", \"x\": 59, \"y\": 0}\n"},
        {"a half-size window: screen pixels, kept on the screen",
         0.5,
         {{'p', 2, 1}, {'m', 500, -40}},
         "{\"frame\": 7, \"id\": 0, \"phase\": \"began\", \"x\": 4.5, \"y\": 96.5}\n",
         "{\"frame\": 8, \"id\": 0, \"phase\": \"moved\", \"x\": 59, \"y\": 99}\n"},
        {"nothing without the button; focus lost cancels",
         1,
         {{'m', 3, 3}, {'r', 3, 3}, {'c', 0, 0}, {'P', 1, 1}, {'x', 0, 0}, {'r', 1, 1}},
         "{\"frame\": 7, \"id\": 0, \"phase\": \"began\", \"x\": 1, \"y\": 98}\n"
         "{\"frame\": 7, \"id\": 1, \"phase\": \"began\", \"x\": 58, \"y\": 1}\n",
         "{\"frame\": 8, \"id\": 0, \"phase\": \"canceled\", \"x\": 1, \"y\": 98}\n"
         "{\"frame\": 8, \"id\": 1, \"phase\": \"canceled\", \"x\": 58, \"y\": 1}\n"},
    };
    for (const Case& c : cases) {
        MouseFingers f;
        f.SetScreen(60, 100, c.scale);
        // The frame has to begin before the input, because the events carry its number.
        f.BeginFrame(7);
        for (const Step& s : c.steps) {
            switch (s.what) {
                case 'p': f.Press(s.x, s.y, false); break;
                case 'P': f.Press(s.x, s.y, true); break;
                case 'm': f.Move(s.x, s.y); break;
                case 'r': f.Release(s.x, s.y); break;
                case 'c': f.SetCtrl(true); break;
                case 'u': f.SetCtrl(false); break;
                case 'x': f.Cancel(); break;
            }
        }
        EXPECT_EQ(Text(f.Frame()), c.expected) << c.name;
        // Beginning the next frame brings out what was held back from frame 7.
        f.BeginFrame(8);
        EXPECT_EQ(Text(f.Frame()), c.next) << c.name;
        f.BeginFrame(9);
        // Some cases leave the finger down. A finger that is held still gives no events, so frame
        // 9 is empty for those as well.
        EXPECT_TRUE(f.Frame().empty()) << c.name;
    }
}

// Before any window of this process: SDL's video, once up, stays up.
TEST(WindowlessTest, AWindowWithoutADisplayEndsTheRunWithOneLine) {
    // Copied into a string at once, since the pointer from getenv may not outlast the changes to
    // the environment below.
    std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    struct Case {
        const char* display;  // null: none named
    } cases[] = {{nullptr}, {":98765"}};
    // The first case names no display, the second one that no server is expected to answer.
    // WAYLAND_DISPLAY is cleared too, or SDL could open the window there and the run would go
    // ahead.
    for (const Case& c : cases) {
        if (c.display) ::setenv("DISPLAY", c.display, 1);
        else ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        std::ostringstream out, err;
        EXPECT_EQ(RunCommand({"run", "--window", "--frames", "1"}, out, err), 2);
        const std::string said = err.str();
        EXPECT_NE(said.find("lumo run: --window: no display can be opened"), std::string::npos) << said;
        // A single newline in the error output means the whole complaint is one line.
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    }
    // Put back only if it was set before, so an unset variable does not turn into an empty one.
    if (!display.empty()) ::setenv("DISPLAY", display.c_str(), 1);
    std::ostringstream out, err;
    EXPECT_EQ(RunCommand({"run", "--scale", "2", "--frames", "1"}, out, err), 2) << "--scale needs --window";
}

// What the app's moments were, in order.
class Moments : public engine::Component {
public:
    // Words in the order the calls came, each followed by a space, so one string comparison checks
    // both what arrived and when.
    std::string seen;

protected:
    void OnPause(bool paused) override { seen += paused ? "pause " : "resume "; }
    void OnFocus(bool focused) override { seen += focused ? "focus " : "blur "; }
};

// Input is put into SDL's own event queue, and the window under test picks it up from there just
// as it would real input.
class WindowTest : public ::testing::Test {
protected:
    // One display for the process (stopped at its exit): SDL's video, once up, stays
    // connected to the display it opened.
    static void SetUpTestSuite() { static test::Xvfb display; }

    // SDL copies the event, so a local one will do, and pushing is allowed from other threads,
    // which two tests below rely on. A failed ASSERT leaves this helper but not its caller.
    static void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    // No window id is filled in, so the window must take the event without one.
    static void PushWindow(Uint8 event) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = event;
        Push(e);
    }
    // Coordinates are window pixels from the top left. The type decides which member of the
    // SDL_Event union is filled: motion for a move, button for both press and release.
    static void PushMouse(Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x;
            e.motion.y = y;
            e.motion.state = SDL_BUTTON_LMASK;
        } else {
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = x;
            e.button.y = y;
        }
        Push(e);
    }
    // The key symbol is all that is set; scancode and modifiers are left out.
    static void PushKey(SDL_Keycode key) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = key;
        Push(e);
    }
};

TEST_F(WindowTest, TheWindowShowsTheScreenExactlyAndTurnsItsMomentsIntoTheApps) {
    TempDir dir;
    engine::World world;
    // The component records what reaches the app through the world, so the window's events are
    // checked at their far end.
    auto* moments = world.CreateObject("probe")->AddComponent<Moments>();
    PreviewWindow window;
    std::string why;
    ASSERT_TRUE(window.Open({.width = 64, .height = 48, .scale = 1, .name = "test", .shotDir = dir.Path(), .recordTouches = "", .vsync = true}, why)) << why;

    for (Uint8 e : {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_GAINED, SDL_WINDOWEVENT_MINIMIZED,
                    SDL_WINDOWEVENT_RESTORED})
        PushWindow(e);
    PushMouse(SDL_MOUSEBUTTONDOWN, 10, 5);
    PushMouse(SDL_MOUSEMOTION, 30, 6);
    PushMouse(SDL_MOUSEBUTTONUP, 30, 6);
    // The result says whether the run goes on. The 3 is the frame that the touches are stamped
    // with.
    EXPECT_TRUE(window.HandleEvents(world, 3));
    // In the order pushed: focus lost, focus gained, minimised as a pause, restored as a resume.
    EXPECT_EQ(moments->seen, "blur focus pause resume ");
    // From the bottom of a 48 pixel high screen, 47 - 5 = 42. The move and the release came in the
    // same batch and wait for the next frame.
    EXPECT_EQ(Text(window.Touches()), "{\"frame\": 3, \"id\": 0, \"phase\": \"began\", \"x\": 10, \"y\": 42}\n");
    EXPECT_TRUE(world.GetInput().Touches().empty()) << "fed for the frame the world steps next";
    // Stepping makes the fed touch visible to the world's input.
    world.Step();
    ASSERT_EQ(world.GetInput().TouchCount(), 1);
    EXPECT_EQ(world.GetInput().GetTouch(0)->phase, engine::TouchPhase::Began);
    EXPECT_EQ(world.GetInput().GetTouch(0)->position, glm::vec2(10, 42));

    // Every pixel distinct enough to show a flip, a shift or a blend.
    engine::RenderTexture screen(64, 48);
    uint8_t* p = screen.Data();
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x, p += 4) {
            // No channel overflows its byte: x * 4 reaches 252, y * 5 reaches 235 and x ^ y
            // reaches 63.
            p[0] = static_cast<uint8_t>(x * 4);
            p[1] = static_cast<uint8_t>(y * 5);
            p[2] = static_cast<uint8_t>(x ^ y);
            p[3] = static_cast<uint8_t>(x < 32 ? 255 : 40);  // shown as drawn, not blended
        }
    PushKey(SDLK_F12);
    // This takes in F12. The picture itself is looked for after Present, and the frame number 9
    // becomes part of its name.
    EXPECT_TRUE(window.HandleEvents(world, 9));
    ASSERT_TRUE(window.Present(screen, 9, why)) << why;
    std::vector<uint8_t> shown;
    int w = 0, h = 0;
    ASSERT_TRUE(window.ReadPixels(shown, w, h)) << SDL_GetError();
    ASSERT_EQ(w, 64);
    ASSERT_EQ(h, 48);
    // ReadPixels gives the top row first and the texture stores the bottom row first, so row r is
    // held against 47 - r: row 0 against 47. Alpha is left out of the comparison. Counting gives
    // one result in place of thousands of failures.
    size_t differing = 0;
    for (int r = 0; r < 48; ++r)
        for (int x = 0; x < 64; ++x)
            for (int ch = 0; ch < 3; ++ch)
                differing += shown[(r * 64 + x) * 4 + ch] != screen.Pixels()[((47 - r) * 64 + x) * 4 + ch];
    EXPECT_EQ(differing, 0u) << "the window's top row is the screen's top row, every byte as drawn";

    std::string png, reason;
    ASSERT_TRUE(engine::ReadFile(dir / "lumo-frame-9.png", png)) << "F12 writes the frame beside the log";
    auto decoded = engine::Texture2D::Decode("shot", png, reason);
    ASSERT_TRUE(decoded) << reason;
    EXPECT_EQ(decoded->Width(), 64);
    // Both sides count rows from the bottom here. Red at x = 5 was drawn as 5 * 4 = 20, and
    // GetPixel returns it as 20 / 255.
    EXPECT_EQ(decoded->GetPixel(5, 40).r, screen.Pixels()[(40 * 64 + 5) * 4] / 255.0f);

    PushKey(SDLK_ESCAPE);
    EXPECT_FALSE(window.HandleEvents(world, 10)) << "Escape ends the run";
    PushWindow(SDL_WINDOWEVENT_CLOSE);
    EXPECT_FALSE(window.HandleEvents(world, 11)) << "so does closing the window";
}

TEST_F(WindowTest, LumoRunWithAWindowRecordsTheMouseAndEndsOnEscape) {
    engine::Log::SetConsole(false);
    TempDir dir;
    // Created before the thread starts, so the line about the window cannot slip past the wait. It
    // captures messages although the console is off.
    engine::LogCapture log;
    // The run keeps SDL on the main thread, as lumo does; the mouse comes from another.
    std::thread mouse([&] {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        // Input is sent once the log reports the window. The deadline keeps the thread from
        // waiting for ever if the run ends early.
        while (!log.Contains("lumo run: window 90x160") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        PushMouse(SDL_MOUSEBUTTONDOWN, 40, 100);
        PushMouse(SDL_MOUSEMOTION, 45, 90);
        PushMouse(SDL_MOUSEBUTTONUP, 45, 90);
        std::string recorded;
        // The end of the touch comes a frame after its beginning. Escape sent straight after the
        // release could stop the run before that frame, so the recording is watched until "ended"
        // is in it.
        while (recorded.find("ended") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            engine::ReadFile(dir / "touches.jsonl", recorded);
        }
        // Sent after a timeout too, so the run ends and the checks below can report what is
        // missing.
        PushKey(SDLK_ESCAPE);
    });
    std::ostringstream out, err;
    // The 120 seconds are a last stop, longer than the one minute the mouse thread waits in all.
    int code = RunCommand({"run", "--window", "--screen", "90x160", "--scale", "1", "--entry", "none", "--data",
                           dir / "data", "--record-touches", dir / "touches.jsonl", "--seconds", "120"},
                          out, err);
    // Joined before anything else, because the thread uses log and dir by reference and a thread
    // still joinable at its destruction ends the process.
    mouse.join();
    std::string touches;
    ASSERT_TRUE(engine::ReadFile(dir / "touches.jsonl", touches));
    EXPECT_EQ(code, 0) << err.str();
    // The screen is 160 high, so the press at y = 100 is recorded as 159 - 100 = 59, and the
    // release at 90 as 69.
    EXPECT_NE(touches.find("\"id\": 0, \"phase\": \"began\", \"x\": 40, \"y\": 59}\n"), std::string::npos) << touches;
    EXPECT_NE(touches.find("\"phase\": \"ended\", \"x\": 45, \"y\": 69}\n"), std::string::npos) << touches;
    engine::TouchScript replay;
    std::string why;
    EXPECT_TRUE(replay.Parse(touches, why)) << "--touches replays it: " << why;
}

// The demo's drag game played with the mouse in the window: the piece dragged onto
// the pad lands there; then the window's pixels read back equal the screenshot of the
// same frame, byte for byte.
TEST_F(WindowTest, TheMousePlaysTheDemosDragGameAndTheWindowShowsWhatTheScreenshotWrites) {
    engine::Log::SetConsole(false);
    TempDir dir;
    engine::LogCapture log;
    // The options are parsed here and handed to app::Run directly, because the hook set below has
    // no place on a command line.
    RunOptions o;
    std::string error;
    ASSERT_TRUE(ParseRunOptions({"--window", "--source", LUMO_DEMO_CONTENT, "--screen", "108x192", "--scale", "1",
                                 "--data", dir / "data", "--seconds", "120"},
                                o, error))
        << error;
    // In window pixels, one a frame: from the piece (bottom left) to the pad (bottom right),
    // held there while the piece catches up with the finger, then let go.
    std::vector<std::tuple<Uint32, int, int>> drag = {{SDL_MOUSEBUTTONDOWN, 23, 172}};
    // Twelve moves of 5 pixels lead from x = 23 to 23 + 60 = 83, where the button is let go.
    for (int i = 1; i <= 12; ++i) drag.emplace_back(SDL_MOUSEMOTION, 23 + i * 5, 172);
    // Type 0 stands for a frame without input, which keeps the finger down and still for 45
    // frames.
    for (int i = 0; i < 45; ++i) drag.emplace_back(0, 0, 0);
    drag.emplace_back(SDL_MOUSEBUTTONUP, 83, 172);
    size_t pushed = 0;
    bool dropped = false;
    std::vector<uint8_t> shown;
    int w = 0, h = 0;
    // Works through its stages one call at a time: wait for the panel's first frame, send one drag
    // step per frame, wait for the drop, then capture and leave. Feeding the input from the frame
    // hook ties it to frames and not to the clock.
    o.afterFrameShown = [&](engine::World& world, PreviewWindow& window, long long) {
        if (!log.Contains(engine::LogLevel::Log, "HomePanel: first frame")) return;
        if (pushed < drag.size()) {
            auto [type, x, y] = drag[pushed++];
            if (type) PushMouse(type, x, y);
        } else if (!dropped) {
            // Finding the drop uses up this call, so the capture happens in a later one.
            dropped = log.Contains(engine::LogLevel::Log, "DemoDrag: dropped");
        } else if (shown.empty()) {
            // Screenshot and window are read in the same call, with no frame in between, so both
            // show the same picture. Once shown is filled, this branch is not entered again.
            std::string why;
            EXPECT_TRUE(engine::SceneRenderer::CaptureScreen(world, dir / "shot.png", &why)) << why;
            EXPECT_TRUE(window.ReadPixels(shown, w, h)) << SDL_GetError();
            PushKey(SDLK_ESCAPE);
        }
    };
    std::ostringstream out, err;
    EXPECT_EQ(app::Run(o, out, err), 0) << err.str();
    // The press at window row 172 is y = 191 - 172 = 19 for the scripts.
    for (const char* line : {"DemoTouch: pressed at (23, 19)", "DemoDrag: picked up the piece", "DemoDrag: dropped on Target"})
        EXPECT_TRUE(log.Contains(engine::LogLevel::Log, line)) << line;

    std::string png, why;
    ASSERT_TRUE(engine::ReadFile(dir / "shot.png", png));
    auto shot = engine::Texture2D::Decode("shot", png, why);
    ASSERT_TRUE(shot) << why;
    ASSERT_EQ(w, 108);
    ASSERT_EQ(h, 192);
    ASSERT_EQ(shot->Width(), 108);
    ASSERT_EQ(shot->Height(), 192);
    // As in the test above, the window's rows run from the top and the texture's from the bottom,
    // so row r meets row h - 1 - r.
    size_t differing = 0;
    for (int r = 0; r < h; ++r)
        for (int x = 0; x < w; ++x)
            for (int ch = 0; ch < 3; ++ch)
                differing += shown[(r * w + x) * 4 + ch] != shot->Pixels()[((h - 1 - r) * w + x) * 4 + ch];
    EXPECT_EQ(differing, 0u) << "the window shows the screenshot's bytes";
    // Gives the colour at a window position as "r,g,b", with the row counted from the top like the
    // mouse positions.
    auto at = [&](int x, int row) {
        const uint8_t* p = &shown[(row * w + x) * 4];
        return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
    };
    // The point lies 2 pixels right of where the button was let go; the next check looks at the
    // point where the drag began.
    EXPECT_EQ(at(85, 172), "242,140,38") << "the orange piece lies on the pad";
    EXPECT_NE(at(23, 172), "242,140,38") << "and has left its place";
}

// The demo in the window from its source: the window's moments reach the hub's
// scripts, and a saved edit restarts the hub in the same window.
TEST_F(WindowTest, TheDemoInAWindowFromItsSourceHearsTheWindowAndReloadsOnSave) {
    engine::Log::SetConsole(false);
    TempDir dir;
    // The test edits a script, so it works on a copy and leaves the demo's own content as it is.
    const std::string src = dir / "src";
    fs::copy(LUMO_DEMO_CONTENT, src, fs::copy_options::recursive);
    engine::LogCapture log;
    // Looks at the log every 5 milliseconds and gives up after a minute, returning false.
    auto waitFor = [&log](const char* needle) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!log.Contains(needle))
            if (std::chrono::steady_clock::now() > deadline) return false;
            else std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return true;
    };
    // Holds the first line that did not come. The user thread writes it and the main thread reads
    // it after the join, so it needs no lock.
    std::string failed;
    std::thread user([&] {
        // After a first failure the later steps return false without waiting, so one missing line
        // does not cost a minute for each step that follows.
        auto step = [&](const char* needle) {
            if (failed.empty() && !waitFor(needle)) failed = needle;
            return failed.empty();
        };
        if (step("HomePanel: first frame")) {
            for (Uint8 e : {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_GAINED, SDL_WINDOWEVENT_MINIMIZED,
                            SDL_WINDOWEVENT_RESTORED})
                PushWindow(e);
        }
        // The resume is the last of the four moments sent, so its line tells that they have all
        // been handled before the mouse starts.
        if (step("HomePanel: paused false")) {
            PushMouse(SDL_MOUSEBUTTONDOWN, 20, 30);
            PushMouse(SDL_MOUSEMOTION, 40, 60);
            PushMouse(SDL_MOUSEMOTION, 60, 100);
            PushMouse(SDL_MOUSEBUTTONUP, 60, 100);
        }
        // The release at window row 100 is y = 191 - 100 = 91. Waiting for it keeps the reload
        // from cutting the touch short.
        if (step("DemoTouch: released at (60, 91)")) {
            std::string main;
            engine::ReadFile(src + "/mainapp/lua/Comm/Main.lua", main);
            // The 14 characters replaced are "the hub starts", and " on" stays, which gives "the
            // saved hub starts on". The demo's Main.lua must contain the phrase: with npos as its
            // position, replace throws.
            main.replace(main.find("the hub starts on"), 14, "the saved hub starts");
            // Renamed into place as editors save, so no pack reads it half written.
            std::ofstream(src + "/mainapp/lua/Comm/.Main.lua.saving", std::ios::trunc) << main;
            fs::rename(src + "/mainapp/lua/Comm/.Main.lua.saving", src + "/mainapp/lua/Comm/Main.lua");
        }
        step("Main: the saved hub starts on");
        // Sent whether or not the steps succeeded, so that the run below returns and the join is
        // reached.
        PushKey(SDLK_ESCAPE);
    });
    std::ostringstream out, err;
    // No scale is given, and the expected touch positions assume one window pixel for each screen
    // pixel.
    int code = RunCommand({"run", "--window", "--source", src, "--screen", "108x192", "--data", dir / "data",
                           "--seconds", "120"},
                          out, err);
    user.join();
    EXPECT_EQ(failed, "") << "waited in vain for that line";
    EXPECT_EQ(code, 0) << err.str();
    // The press at row 30 is y = 191 - 30 = 161. The reload reports one script, the edited one,
    // although the whole demo was copied.
    for (const char* line : {"HomePanel: focus false", "HomePanel: focus true", "HomePanel: paused true",
                             "HomePanel: paused false", "DemoTouch: pressed at (20, 161)", "lumo run: reloaded: 1 script"})
        EXPECT_TRUE(log.Contains(engine::LogLevel::Log, line)) << line;
}

}  // namespace
}  // namespace lumo::app
