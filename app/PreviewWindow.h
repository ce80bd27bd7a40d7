// PreviewWindow: `lumo run --window`, the run shown in one desktop window (SDL2).
// Each frame it shows the screen the scene renderer draws (world beneath the UI,
// as a screenshot has it), scaled to the window, presented with vsync where the
// display offers it; the run's own loop keeps the pace. It turns the window's
// moments into the app's: focus lost or regained raises the focus moments,
// minimising and restoring raise pause and resume, Escape or closing ends the
// run, F12 writes the frame as a PNG. The left mouse button is finger 0, in
// screen pixels from the bottom-left; with Ctrl held a second finger mirrors it
// about the screen centre. Only a run with --window touches SDL's video: a
// headless run never opens a display.
#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/MouseFingers.h"

namespace lumo::engine {
class RenderTexture;
class World;
}  // namespace lumo::engine

namespace lumo::app {

class PreviewWindow {
public:
    struct Options {
        int width = 1080;   // the screen, in pixels
        int height = 1920;
        double scale = 0;   // window pixels per screen pixel; 0: fit the desktop (at most 1)
        std::string name;   // what the title names, with the frame rate
        std::string shotDir = ".";  // where F12 writes
        std::string recordTouches;  // where the mouse's touches are written (empty: nowhere)
        bool vsync = true;          // present with the display's refresh where it offers one
    };

    PreviewWindow();
    ~PreviewWindow();
    PreviewWindow(const PreviewWindow&) = delete;
    PreviewWindow& operator=(const PreviewWindow&) = delete;

    // Opens the window; false with one line in `why` when no display can be opened.
    bool Open(const Options& options, std::string& why);

    // Before the world steps `frame`: what the window said since the last call,
    // handled on `world`: focus and pause moments raised, the mouse's touches fed
    // into the world's input for that frame (and recorded). False once the window
    // was closed or Escape pressed.
    bool HandleEvents(engine::World& world, long long frame);
    // Touches of the mouse since the last HandleEvents, in the --touches form.
    const std::vector<FingerEvent>& Touches() const { return m_fingers.Frame(); }

    // After the world stepped `frame`: the screen is drawn and shown. False with
    // `why` when a file could not be written.
    bool ShowFrame(engine::World& world, long long frame, std::string& why);
    // Shows `screen` (RGBA, bottom row first, the screen's size) and, when F12 was
    // pressed, writes it as lumo-frame-N.png. False with `why` when the PNG failed.
    bool Present(const engine::RenderTexture& screen, long long frame, std::string& why);
    // What the window shows now, RGBA with the top row first (tests).
    bool ReadPixels(std::vector<uint8_t>& rgba, int& width, int& height);

    double Scale() const { return m_scale; }

private:
    struct Sdl;
    std::unique_ptr<Sdl> m_sdl;
    Options m_options;
    double m_scale = 1;
    MouseFingers m_fingers;
    std::unique_ptr<engine::RenderTexture> m_screen;
    std::unique_ptr<std::ofstream> m_record;
    bool m_shotAsked = false;
    bool m_recordFailed = false;
    bool m_focused = true, m_paused = false;  // as the app was told last
    // The title's frame rate: frames presented since the title last changed.
    long long m_titleFrames = 0;
    double m_titleSince = 0;
};

}  // namespace lumo::app
