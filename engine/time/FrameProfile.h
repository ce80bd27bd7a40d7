// FrameProfile: what a frame's main-thread work cost, for a runner that reports
// frames. When a world has one, each frame records its whole work, the phase of
// the frame that took longest, and the single piece of work (one task's resume,
// one frame hook, one component's moment) that took longest. Without one nothing
// is timed. Times are wall-clock seconds of this thread.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace lumo::engine {

class FrameProfile {
public:
    using Clock = std::chrono::steady_clock;

    struct Frame {
        double seconds = 0;          // the whole frame's work
        const char* phase = "";      // its longest phase ("every frame", "frame tasks", ...)
        double phaseSeconds = 0;
        std::string item;            // its longest single piece of work ("task of [Name]")
        double itemSeconds = 0;
    };

    // Where the times come from: the steady clock, or a test's own.
    std::function<Clock::time_point()> now = Clock::now;
    Clock::time_point Now() const { return now(); }

    void BeginFrame() {
        m_frame = Frame{};
        m_start = Now();
    }
    const Frame& EndFrame() {
        m_frame.seconds = Since(m_start);
        return m_frame;
    }
    void Phase(const char* name, Clock::time_point start) {
        double s = Since(start);
        if (s > m_frame.phaseSeconds) {
            m_frame.phaseSeconds = s;
            m_frame.phase = name;
        }
    }
    // `name()` is asked only when this piece is the longest so far.
    template <class Name>
    void Item(Clock::time_point start, Name name) {
        double s = Since(start);
        if (s > m_frame.itemSeconds) {
            m_frame.itemSeconds = s;
            m_frame.item = name();
        }
    }
    double Since(Clock::time_point start) const { return std::chrono::duration<double>(Now() - start).count(); }

private:
    Frame m_frame;
    Clock::time_point m_start{};
};

}  // namespace lumo::engine
