/*
 * Reads touches from text, one JSON object a line, and replays them into a world's input. Parse
 * checks each line while tracking which fingers are down, and puts the new list in place only when
 * the whole text passes. Feed walks that list with a cursor, so it needs rising frame numbers; a
 * successful Parse or Load rewinds it.
 */
#include "engine/input/TouchScript.h"

#include <cmath>
#include <set>

#include <nlohmann/json.hpp>

#include "engine/core/World.h"
#include "engine/files/FileUtil.h"

namespace lumo::engine {
namespace {

// Matches the exact lower-case name and leaves p alone when there is none.
bool PhaseOf(const std::string& s, TouchPhase& p) {
    static const std::pair<const char*, TouchPhase> kPhases[] = {
        {"began", TouchPhase::Began},   {"moved", TouchPhase::Moved},       {"stationary", TouchPhase::Stationary},
        {"ended", TouchPhase::Ended},   {"canceled", TouchPhase::Canceled},
    };
    for (auto& [name, phase] : kPhases)
        if (s == name) {
            p = phase;
            return true;
        }
    return false;
}

}  // namespace

bool TouchScript::Parse(std::string_view text, std::string& error) {
    std::vector<ScriptedTouch> out;
    // Fingers down after the lines read so far. Some may still be down at the end of the text;
    // that is accepted.
    std::set<int> down;
    size_t lineNo = 0, start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++lineNo;
        // Blank lines are skipped but counted, so errors give the line's place in the whole text.
        if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
        auto fail = [&](const std::string& why) {
            error = "line " + std::to_string(lineNo) + ": " + why;
            return false;
        };
        // With exceptions off, bad JSON comes back as a discarded value, which fails the object
        // test below.
        nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
        if (!j.is_object()) return fail("not a JSON object");
        auto number = [&](const char* key, double& v) {
            auto it = j.find(key);
            if (it == j.end() || !it->is_number()) return false;
            v = it->get<double>();
            return std::isfinite(v);
        };
        ScriptedTouch t;
        double frame = 0, id = 0, x = 0, y = 0;
        // The upper bounds keep the later casts in range: 1e12 fits long long and 1e6 fits int.
        // The floor test turns away fractions such as 2.5.
        if (!number("frame", frame) || frame < 0 || frame > 1e12 || frame != std::floor(frame))
            return fail("\"frame\" must be a whole number of frames from 0");
        if (!number("id", id) || id < 0 || id > 1e6 || id != std::floor(id))
            return fail("\"id\" must be a finger number from 0");
        if (!number("x", x) || !number("y", y) || std::fabs(x) > 1e7 || std::fabs(y) > 1e7)
            return fail("\"x\" and \"y\" must be numbers (screen pixels)");
        auto phase = j.find("phase");
        if (phase == j.end() || !phase->is_string() || !PhaseOf(phase->get<std::string>(), t.phase))
            return fail("\"phase\" must be began, moved, stationary, ended or canceled");
        t.frame = static_cast<long long>(frame);
        t.fingerId = static_cast<int>(id);
        t.position = {static_cast<float>(x), static_cast<float>(y)};
        // Equal frames pass, so one frame may have several lines; Feed's cursor relies on frames
        // never going back.
        if (!out.empty() && t.frame < out.back().frame)
            return fail("frame " + std::to_string(t.frame) + " comes after frame " + std::to_string(out.back().frame));
        bool isDown = down.count(t.fingerId) > 0;
        if (t.phase == TouchPhase::Began) {
            if (isDown) return fail("finger " + std::to_string(t.fingerId) + " begins while it is down");
            down.insert(t.fingerId);
        } else {
            if (!isDown) return fail("finger " + std::to_string(t.fingerId) + " is not down");
            if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled) down.erase(t.fingerId);
        }
        out.push_back(t);
    }
    // Reached only when every line passed, so a failed Parse leaves the earlier list and cursor as
    // they were.
    m_touches = std::move(out);
    m_next = 0;
    return true;
}

bool TouchScript::Load(const std::string& path, std::string& error) {
    std::string text, why;
    if (!ReadFile(path, text, &why)) {
        error = path + ": " + why;
        return false;
    }
    if (!Parse(text, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

void TouchScript::Feed(World& world, long long frame) {
    while (m_next < m_touches.size() && m_touches[m_next].frame <= frame) {
        const ScriptedTouch& t = m_touches[m_next++];
        // Lines for frames already past are stepped over, not fed. If the first call is for frame
        // 5, a began at frame 3 is lost and Input drops that finger's later moves.
        if (t.frame == frame) world.GetInput().Feed(t.fingerId, t.phase, t.position);
    }
}

}  // namespace lumo::engine
