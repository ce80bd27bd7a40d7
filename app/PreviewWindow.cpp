/*
 * Shows a run's frames in a desktop window and turns the mouse into touches for the world. Open
 * comes first: it builds the SDL objects in a local holder and hands them to m_sdl only once
 * nothing can fail any more, so the other methods test m_sdl to learn whether there is a window.
 * In each frame HandleEvents runs before the world steps, then ShowFrame renders the world into
 * m_screen and passes it to Present, which uploads it and writes a requested screenshot. Key
 * presses and file errors met in HandleEvents are kept as flags that ShowFrame and Present act on
 * later.
 */
#include "app/PreviewWindow.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/render/Png.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/SceneRenderer.h"
#include "engine/input/Input.h"

// Sanitized builds: the desktop bus library SDL starts keeps a read buffer until
// the process ends, and SDL 2.26 cannot shut it down. Not a leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
// Keeps LeakSanitizer from printing its table of matched suppressions at exit. The runtime finds
// both hooks by name, hence extern "C".
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

namespace lumo::app {
using engine::Log;

namespace {

// Any text other than the three named phases becomes Canceled, so an unknown phase ends a touch
// rather than leaving it down.
engine::TouchPhase PhaseOf(const std::string& phase) {
    if (phase == "began") return engine::TouchPhase::Began;
    if (phase == "moved") return engine::TouchPhase::Moved;
    if (phase == "ended") return engine::TouchPhase::Ended;
    return engine::TouchPhase::Canceled;
}

}  // namespace

// Owns the window, renderer and texture. Null handles are skipped on destruction, so Open can
// return early with only some of them made. The order matters: destroying a renderer also frees
// its textures, so the texture has to go first.
struct PreviewWindow::Sdl {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    bool video = false;

    ~Sdl() {
        if (texture) SDL_DestroyTexture(texture);
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        // SDL's video stays up until the process ends: quitting it unloads the
        // display libraries it opened, and a second window in the same run reuses it.
        (void)video;
    }
};

// Defined here and not in the header because Sdl is complete only in this file, and deleting one
// needs the complete type.
PreviewWindow::PreviewWindow() = default;
PreviewWindow::~PreviewWindow() = default;

// On failure returns false with the reason in `why`, and the local holder destroys what was made
// so far. options.width and options.height must be positive, since the fitted scale divides by
// them.
bool PreviewWindow::Open(const Options& options, std::string& why) {
    m_options = options;
    auto sdl = std::make_unique<Sdl>();
    // The run has its own Ctrl-C handling.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Minimising must not end the run, nor a lost focus minimise the window.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // A variable that is set but empty counts as not set.
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    // Without a display to name, asking the drivers only prints their own complaints.
    if (!set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("SDL_VIDEODRIVER")) {
        why = "--window: no display can be opened (set DISPLAY or WAYLAND_DISPLAY, or run under xvfb-run)";
        return false;
    }
    // Only the displays named: no fallback that draws into memory, and no driver
    // complaining about a display nobody named.
    if (!set("SDL_VIDEODRIVER"))
        SDL_SetHint(SDL_HINT_VIDEODRIVER, set("WAYLAND_DISPLAY") ? (set("DISPLAY") ? "wayland,x11" : "wayland") : "x11");
    // The hints above must be set before this call, because SDL reads them while it starts the
    // video driver.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        why = std::string("--window: no display can be opened (") + SDL_GetError() + ")";
        return false;
    }
    sdl->video = true;
    // These drivers draw into memory: there is no display to show a window on.
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    // Reached when SDL_VIDEODRIVER itself names such a driver, which passes the check for a
    // display above.
    if (driver == "offscreen" || driver == "dummy") {
        why = "--window: no display can be opened (set DISPLAY or WAYLAND_DISPLAY, or run under xvfb-run)";
        return false;
    }

    // A scale of zero or less asks for a fitted one.
    m_scale = options.scale;
    if (m_scale <= 0) {
        // Fit the usable desktop, never larger than the screen itself.
        SDL_Rect usable{0, 0, options.width, options.height};
        if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
        // The tighter side decides, with a 5% margin. For example, 1080x1920 content on a usable
        // 1920x1080 gives min(1, 1.689, 0.534) = 0.534, and so a 577x1026 window.
        m_scale = std::min({1.0, 0.95 * usable.w / options.width, 0.95 * usable.h / options.height});
    }
    // A tiny scale could round a side to 0, so each is held at 1 or more.
    int w = std::max(1, static_cast<int>(std::lround(options.width * m_scale)));
    int h = std::max(1, static_cast<int>(std::lround(options.height * m_scale)));
    std::string title = "lumo: " + options.name;
    sdl->window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, SDL_WINDOW_SHOWN);
    if (!sdl->window) {
        why = std::string("--window: cannot open a window (") + SDL_GetError() + ")";
        return false;
    }
    // SDL reads this hint when a texture is created, so it has to precede SDL_CreateTexture. Scale
    // 1 maps pixels one to one and needs no smoothing.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, m_scale == 1 ? "0" : "1");
    sdl->renderer = SDL_CreateRenderer(sdl->window, -1, options.vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
    // The software fallback is made without vsync even if it was asked for; the log line below
    // reports the flags the renderer really has.
    if (!sdl->renderer) sdl->renderer = SDL_CreateRenderer(sdl->window, -1, SDL_RENDERER_SOFTWARE);
    if (!sdl->renderer) {
        why = std::string("--window: cannot draw into the window (") + SDL_GetError() + ")";
        return false;
    }
    // Sized as the content, not the window: SDL_RenderCopy does the scaling.
    sdl->texture = SDL_CreateTexture(sdl->renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, options.width,
                                     options.height);
    if (!sdl->texture) {
        why = std::string("--window: cannot make the screen texture (") + SDL_GetError() + ")";
        return false;
    }
    // The screen replaces what the window showed; its alpha is not blended.
    SDL_SetTextureBlendMode(sdl->texture, SDL_BLENDMODE_NONE);
    // Mouse events arrive in window coordinates, so the scale is passed along with the content's
    // size.
    m_fingers.SetScreen(options.width, options.height, m_scale);
    if (!options.recordTouches.empty()) {
        // An existing recording is overwritten. A null m_record means nothing is recorded.
        m_record = std::make_unique<std::ofstream>(options.recordTouches, std::ios::binary | std::ios::trunc);
        if (!*m_record) {
            why = "cannot write " + options.recordTouches;
            return false;
        }
    }
    m_screen = std::make_unique<engine::RenderTexture>(options.width, options.height, 24);
    m_sdl = std::move(sdl);
    m_titleSince = SDL_GetTicks64() / 1000.0;
    char scale[32];
    std::snprintf(scale, sizeof scale, "%.3g", m_scale);
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(m_sdl->renderer, &info);
    Log::Info("lumo run: window " + std::to_string(w) + "x" + std::to_string(h) + " (scale " + scale + ", " +
              SDL_GetCurrentVideoDriver() + ", " + (info.name ? info.name : "?") +
              ((info.flags & SDL_RENDERER_PRESENTVSYNC) ? ", vsync" : "") + ")");
    return true;
}

// Returns false when the window is to close or was never opened. The queue is drained even after a
// quit event, so touches from the same batch still reach the world.
bool PreviewWindow::HandleEvents(engine::World& world, long long frame) {
    m_fingers.BeginFrame(frame);
    if (!m_sdl) return false;
    bool open = true;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT: open = false; break;
            case SDL_KEYDOWN:
                if (e.key.keysym.sym == SDLK_ESCAPE) open = false;
                else if (e.key.keysym.sym == SDLK_F12 && !e.key.repeat) m_shotAsked = true;
                else if (e.key.keysym.sym == SDLK_LCTRL || e.key.keysym.sym == SDLK_RCTRL) m_fingers.SetCtrl(true);
                break;
            case SDL_KEYUP:
                // Asks for the modifier state instead of passing false: with both Ctrl keys held,
                // releasing one leaves Ctrl down.
                if (e.key.keysym.sym == SDLK_LCTRL || e.key.keysym.sym == SDLK_RCTRL)
                    m_fingers.SetCtrl((SDL_GetModState() & KMOD_CTRL) != 0);
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.button == SDL_BUTTON_LEFT)
                    m_fingers.Press(e.button.x, e.button.y, (SDL_GetModState() & KMOD_CTRL) != 0);
                break;
            case SDL_MOUSEMOTION:
                // Motion without the left button held is hovering, not a touch.
                if (e.motion.state & SDL_BUTTON_LMASK) m_fingers.Move(e.motion.x, e.motion.y);
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.button == SDL_BUTTON_LEFT) m_fingers.Release(e.button.x, e.button.y);
                break;
            case SDL_WINDOWEVENT:
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_CLOSE: open = false; break;
                    // Moments for changes only: the app starts focused and running.
                    case SDL_WINDOWEVENT_FOCUS_GAINED:
                        if (!m_focused) world.SetFocused(m_focused = true);
                        break;
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                        // The button may be released while another window has the focus, so a held
                        // touch is not left waiting for it.
                        m_fingers.Cancel();
                        if (m_focused) world.SetFocused(m_focused = false);
                        break;
                    case SDL_WINDOWEVENT_MINIMIZED:
                        if (!m_paused) world.SetPaused(m_paused = true);
                        break;
                    case SDL_WINDOWEVENT_RESTORED:
                        if (m_paused) world.SetPaused(m_paused = false);
                        break;
                    default: break;
                }
                break;
            default: break;
        }
    }
    // Into the frame's input, sampled when the world steps it, as --touches feeds it.
    engine::Input& input = world.GetInput();
    for (const FingerEvent& t : m_fingers.Frame()) {
        input.Feed(t.id, PhaseOf(t.phase), {static_cast<float>(t.x), static_cast<float>(t.y)});
        if (m_record) *m_record << MouseFingers::Line(t) << '\n';
    }
    // Flushed in each frame that has touches, so the recording survives a run that is cut short. A
    // failure is only noted, because false from here means closing; ShowFrame reports it.
    if (m_record && !m_fingers.Frame().empty() && !m_record->flush()) m_recordFailed = true;
    return open;
}

// The flag is cleared as it is reported, so one failed write gives one error.
bool PreviewWindow::ShowFrame(engine::World& world, long long frame, std::string& why) {
    if (m_recordFailed) {
        why = "cannot write " + m_options.recordTouches;
        m_recordFailed = false;
        return false;
    }
    // What a screenshot of this frame writes.
    engine::SceneRenderer::RenderScreen(world, *m_screen);
    return Present(*m_screen, frame, why);
}

// Without a window this does nothing and succeeds. It returns false only for a failed screenshot,
// after the frame is already on display. If the size differs or the lock fails, the texture's
// previous content is shown again.
bool PreviewWindow::Present(const engine::RenderTexture& screen, long long frame, std::string& why) {
    if (!m_sdl) return true;
    const std::vector<uint8_t>& pixels = screen.Pixels();
    const int w = m_options.width, h = m_options.height;
    if (screen.Width() == w && screen.Height() == h && pixels.size() == static_cast<size_t>(w) * h * 4) {
        void* dst = nullptr;
        int pitch = 0;
        // The pitch may exceed w * 4, so rows are copied one at a time. With h = 4, window row 0
        // takes screen row 3.
        if (SDL_LockTexture(m_sdl->texture, nullptr, &dst, &pitch) == 0) {
            // The screen's rows run from the bottom up; the window's from the top down.
            for (int r = 0; r < h; ++r)
                std::copy_n(pixels.data() + static_cast<size_t>(h - 1 - r) * w * 4, static_cast<size_t>(w) * 4,
                            static_cast<uint8_t*>(dst) + static_cast<size_t>(r) * pitch);
            SDL_UnlockTexture(m_sdl->texture);
        }
    }
    SDL_RenderClear(m_sdl->renderer);
    SDL_RenderCopy(m_sdl->renderer, m_sdl->texture, nullptr, nullptr);
    SDL_RenderPresent(m_sdl->renderer);

    ++m_titleFrames;
    double now = SDL_GetTicks64() / 1000.0;
    // Averages over the real time elapsed: 61 frames in 1.02 s show as 60 fps.
    if (now - m_titleSince >= 1.0) {
        char title[256];
        std::snprintf(title, sizeof title, "lumo: %s (%.0f fps)", m_options.name.c_str(),
                      m_titleFrames / (now - m_titleSince));
        SDL_SetWindowTitle(m_sdl->window, title);
        m_titleFrames = 0;
        m_titleSince = now;
    }

    if (!m_shotAsked) return true;
    // Cleared before writing, so a failed screenshot is not retried in every later frame.
    m_shotAsked = false;
    std::string file = (std::filesystem::path(m_options.shotDir) / ("lumo-frame-" + std::to_string(frame) + ".png")).string();
    if (!engine::WritePng(screen, file, &why)) {
        why = file + ": " + why;
        return false;
    }
    Log::Info("lumo run: screenshot " + file);
    return true;
}

// Reads back at the renderer's output size, which follows the window and not the content. Rows are
// tightly packed and run top down, unlike those of RenderTexture.
bool PreviewWindow::ReadPixels(std::vector<uint8_t>& rgba, int& width, int& height) {
    if (!m_sdl || SDL_GetRendererOutputSize(m_sdl->renderer, &width, &height) != 0) return false;
    rgba.resize(static_cast<size_t>(width) * height * 4);
    return SDL_RenderReadPixels(m_sdl->renderer, nullptr, SDL_PIXELFORMAT_RGBA32, rgba.data(), width * 4) == 0;
}

}  // namespace lumo::app
