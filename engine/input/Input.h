// Input: the touches of the current frame and the primary pointer made from them.
// The runner or a test feeds finger states (id, phase, position in screen pixels
// from the bottom-left); the world samples them at the start of each frame,
// before any moment of that frame, so every component sees one state per frame.
//
// A finger fed nothing in a frame stays where it was (stationary). An ended or
// cancelled finger is reported for that one frame and then forgotten. The
// primary pointer is pressed in the frame the first finger begins, held while
// any finger is down, released in the frame the last one ends, and sits at the
// lowest finger id's position. There is no mouse: off a touch screen the runner
// feeds touches too.
#pragma once

#include <vector>

#include <glm/glm.hpp>

namespace lumo::engine {

enum class TouchPhase { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Canceled = 4 };

struct Touch {
    int fingerId = 0;
    TouchPhase phase = TouchPhase::Began;
    glm::vec2 position{0.0f};
    glm::vec2 deltaPosition{0.0f};  // since the previous frame
    glm::vec2 pressPosition{0.0f};  // where the finger began
};

class Input {
public:
    // Queues a finger's state for the next sample. A began for a finger already
    // down, or another phase for a finger that is not down, is dropped with a warning.
    void Feed(int fingerId, TouchPhase phase, glm::vec2 position);
    // Applies what was fed since the last sample (the world calls it each frame).
    void Sample();

    const std::vector<Touch>& Touches() const { return m_touches; }
    int TouchCount() const { return static_cast<int>(m_touches.size()); }
    // Null out of range.
    const Touch* GetTouch(int index) const;
    const Touch* FindTouch(int fingerId) const;

    bool PointerPressed() const { return m_pressed; }
    bool PointerHeld() const { return m_held; }
    bool PointerReleased() const { return m_released; }
    glm::vec2 PointerPosition() const { return m_pointer; }

    // Forgets every finger and what was fed (tests).
    void Reset();

private:
    struct Fed {
        int fingerId;
        TouchPhase phase;
        glm::vec2 position;
    };
    std::vector<Fed> m_fed;
    std::vector<Touch> m_touches;  // by finger id
    bool m_pressed = false, m_held = false, m_released = false;
    glm::vec2 m_pointer{0.0f};
};

}  // namespace lumo::engine
