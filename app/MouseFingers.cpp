#include "app/MouseFingers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace lumo::app {

void MouseFingers::SetScreen(int width, int height, double scale) {
    m_width = std::max(1, width);
    m_height = std::max(1, height);
    m_scale = scale > 0 ? scale : 1;
}

void MouseFingers::BeginFrame(long long frame) {
    m_frameNo = frame;
    m_frame = std::move(m_carried);
    m_carried.clear();
    for (FingerEvent& e : m_frame) e.frame = frame;
}

void MouseFingers::Place(double wx, double wy) {
    // Pixel centres, clamped to the screen: a drag may leave the window.
    m_x = std::clamp((wx + 0.5) / m_scale - 0.5, 0.0, m_width - 1.0);
    m_y = std::clamp(m_height - 0.5 - (wy + 0.5) / m_scale, 0.0, m_height - 1.0);
}

void MouseFingers::Add(int id, const char* phase) {
    double x = id == 0 ? m_x : (m_width - 1) - m_x;
    double y = id == 0 ? m_y : (m_height - 1) - m_y;
    // A finger that began this frame moves and ends from the next one on, so the
    // press is seen where it happened and a quick click is seen pressed.
    auto of = [id](const FingerEvent& e) { return e.id == id; };
    bool beganNow = std::any_of(m_frame.begin(), m_frame.end(), [id](const FingerEvent& e) { return e.id == id && e.phase == "began"; });
    bool later = std::strcmp(phase, "began") != 0 && (beganNow || std::any_of(m_carried.begin(), m_carried.end(), of));
    std::vector<FingerEvent>& list = later ? m_carried : m_frame;
    long long frame = later ? m_frameNo + 1 : m_frameNo;
    if (std::strcmp(phase, "moved") == 0) {
        // Several moves in a frame are one: where the finger is at its end.
        auto last = std::find_if(list.rbegin(), list.rend(), of);
        if (last != list.rend() && last->phase == "moved") {
            last->x = x;
            last->y = y;
            return;
        }
    }
    list.push_back({frame, id, phase, x, y});
}

void MouseFingers::Press(double wx, double wy, bool ctrl) {
    if (m_down) return;
    Place(wx, wy);
    m_down = true;
    Add(0, "began");
    if (ctrl) {
        m_second = true;
        Add(1, "began");
    }
}

void MouseFingers::Move(double wx, double wy) {
    if (!m_down) return;
    Place(wx, wy);
    Add(0, "moved");
    if (m_second) Add(1, "moved");
}

void MouseFingers::Release(double wx, double wy) {
    if (!m_down) return;
    Place(wx, wy);
    Add(0, "ended");
    if (m_second) Add(1, "ended");
    m_down = m_second = false;
}

void MouseFingers::SetCtrl(bool down) {
    if (!m_down || down == m_second) return;
    m_second = down;
    Add(1, down ? "began" : "ended");
}

void MouseFingers::Cancel() {
    if (!m_down) return;
    Add(0, "canceled");
    if (m_second) Add(1, "canceled");
    m_down = m_second = false;
}

std::string MouseFingers::Line(const FingerEvent& e) {
    char text[160];
    std::snprintf(text, sizeof text, "{\"frame\": %lld, \"id\": %d, \"phase\": \"%s\", \"x\": %.6g, \"y\": %.6g}", e.frame,
                  e.id, e.phase.c_str(), e.x, e.y);
    return text;
}

}  // namespace lumo::app
