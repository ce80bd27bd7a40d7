/*
 * Turns queued finger states into one fixed picture per frame. Feed only appends to a queue;
 * Sample ages the touches kept from the last frame, applies the queue in order, sorts by finger id
 * and then derives the pointer, so what the getters report changes only in Sample or Reset.
 */
#include "engine/input/Input.h"

#include <algorithm>
#include <string>

#include "engine/core/Log.h"

namespace lumo::engine {
namespace {
bool Down(TouchPhase p) { return p != TouchPhase::Ended && p != TouchPhase::Canceled; }
}  // namespace

void Input::Feed(int fingerId, TouchPhase phase, glm::vec2 position) { m_fed.push_back({fingerId, phase, position}); }

// The result points into m_touches, so it is good only until the next Sample or Reset.
const Touch* Input::GetTouch(int index) const {
    if (index < 0 || index >= TouchCount()) return nullptr;
    return &m_touches[static_cast<size_t>(index)];
}

const Touch* Input::FindTouch(int fingerId) const {
    for (auto& t : m_touches)
        if (t.fingerId == fingerId) return &t;
    return nullptr;
}

void Input::Sample() {
    bool wasHeld = m_held;
    // A touch that ended in the last sample has been reported once and goes now, before new states
    // are applied.
    std::erase_if(m_touches, [](const Touch& t) { return !Down(t.phase); });
    for (auto& t : m_touches) {
        t.phase = TouchPhase::Stationary;
        t.deltaPosition = glm::vec2(0.0f);
    }
    bool began = false;
    auto fed = std::move(m_fed);
    m_fed.clear();
    for (const Fed& f : fed) {
        auto it = std::find_if(m_touches.begin(), m_touches.end(), [&](const Touch& t) { return t.fingerId == f.fingerId; });
        if (f.phase == TouchPhase::Began) {
            if (it != m_touches.end() && Down(it->phase)) {
                Log::Warning("input: finger " + std::to_string(f.fingerId) + " began while down; dropped");
                continue;
            }
            // A finger that ended earlier in this same queue starts over; its ended state is not
            // reported.
            if (it != m_touches.end()) m_touches.erase(it);
            Touch t;
            t.fingerId = f.fingerId;
            t.phase = TouchPhase::Began;
            t.position = t.pressPosition = f.position;
            m_touches.push_back(t);
            began = true;
            continue;
        }
        if (it == m_touches.end() || !Down(it->phase)) {
            Log::Warning("input: finger " + std::to_string(f.fingerId) + " is not down; dropped");
            continue;
        }
        // Deltas add up over several states in one frame: x going 10, 13, 18 gives 8.
        it->deltaPosition += f.position - it->position;
        it->position = f.position;
        // A finger that began this frame stays began until it ends.
        if (it->phase != TouchPhase::Began || !Down(f.phase)) it->phase = f.phase;
    }
    std::sort(m_touches.begin(), m_touches.end(), [](const Touch& a, const Touch& b) { return a.fingerId < b.fingerId; });
    m_held = std::any_of(m_touches.begin(), m_touches.end(), [](const Touch& t) { return Down(t.phase); });
    // A tap fed whole within one frame sets both pressed and released, with held false. A second
    // finger joining a held one sets neither.
    m_pressed = !wasHeld && began;
    m_released = (wasHeld || began) && !m_held;
    // With no touches left the pointer keeps its last position.
    if (!m_touches.empty()) m_pointer = m_touches.front().position;
}

void Input::Reset() {
    m_fed.clear();
    m_touches.clear();
    m_pressed = m_held = m_released = false;
    m_pointer = glm::vec2(0.0f);
}

}  // namespace lumo::engine
