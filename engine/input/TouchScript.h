// Scripted touches (`lumo run --touches FILE`): one JSON object a line,
//   {"frame": N, "id": F, "phase": "began", "x": X, "y": Y}
// phase one of began, moved, stationary, ended, canceled; screen pixels from the
// bottom-left; frame 0 is the run's first. Between its lines a finger stays where
// it was. The lines are fed to the world's input before their frame steps, so the
// frame's input sample (and the UI event system) sees them.
//
// Parse checks the whole file first, so a replay never stops half way: frames in
// order, a finger begins only when it is up and moves or ends only while down.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "engine/input/Input.h"

namespace lumo::engine {

class World;

struct ScriptedTouch {
    long long frame = 0;
    int fingerId = 0;
    TouchPhase phase = TouchPhase::Began;
    glm::vec2 position{0.0f};
};

class TouchScript {
public:
    // False with `error` naming the line ("line 3: ...") for text that is not a list of touches.
    bool Parse(std::string_view text, std::string& error);
    // As Parse, the error also naming the file.
    bool Load(const std::string& path, std::string& error);
    // Feeds the touches of `frame` (the run's frame number, from 0) to the world's input.
    void Feed(World& world, long long frame);
    // The frame of the last line; -1 for none.
    long long LastFrame() const { return m_touches.empty() ? -1 : m_touches.back().frame; }
    const std::vector<ScriptedTouch>& All() const { return m_touches; }

private:
    std::vector<ScriptedTouch> m_touches;
    size_t m_next = 0;
};

}  // namespace lumo::engine
