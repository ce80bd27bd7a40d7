// MouseFingers: the mouse as fingers, for the preview window. The left button is
// finger 0; while Ctrl is held a second finger (1) mirrors it about the screen
// centre, for pinches and two-finger gestures. Positions are screen pixels from
// the bottom-left (pixel centres: at scale 1 the window's pixel (c, r) is
// (c, height - 1 - r)). One frame's events are gathered, a finger's moves within
// a frame kept as its last one, in the form `--touches` reads. What a finger does
// after it began waits for the next frame: the press is seen where it happened,
// and a quick click is seen pressed.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace lumo::app {

struct FingerEvent {
    long long frame = 0;
    int id = 0;
    std::string phase;  // "began", "moved", "ended", "canceled"
    double x = 0, y = 0;
};

class MouseFingers {
public:
    void SetScreen(int width, int height, double scale);
    // Starts gathering `frame`'s events.
    void BeginFrame(long long frame);
    // Window pixels from the top-left (as the window reports them).
    void Press(double wx, double wy, bool ctrl);
    void Move(double wx, double wy);
    void Release(double wx, double wy);
    // Ctrl went down or up: the mirrored finger begins or ends where it is.
    void SetCtrl(bool down);
    // The window lost the mouse (focus gone): every finger down is canceled.
    void Cancel();

    const std::vector<FingerEvent>& Frame() const { return m_frame; }
    bool Down() const { return m_down; }

    // One line of the --touches form: {"frame": N, "id": F, "phase": "...", "x": X, "y": Y}.
    static std::string Line(const FingerEvent& e);

private:
    void Add(int id, const char* phase);
    void Place(double wx, double wy);

    int m_width = 1, m_height = 1;
    double m_scale = 1;
    long long m_frameNo = 0;
    bool m_down = false, m_second = false;
    double m_x = 0, m_y = 0;
    std::vector<FingerEvent> m_frame;
    std::vector<FingerEvent> m_carried;  // for the next frame
};

}  // namespace lumo::app
