// Clocks drive the frame loop. The virtual clock advances by a fixed step per
// frame (tests, deterministic runs); the real clock reads the monotonic clock.
#pragma once

#include <chrono>
#include <optional>

namespace lumo::engine {

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds of real time that passed since the previous call (0 on the first).
    virtual double Advance() = 0;
    // Real seconds since the clock was made.
    virtual double Now() const = 0;
    virtual bool IsVirtual() const = 0;
};

class VirtualClock : public Clock {
public:
    explicit VirtualClock(double step = 1.0 / 60.0) : m_step(step) {}
    double Advance() override {
        double d = m_started ? m_step + m_extra : m_extra;
        m_started = true;
        m_extra = 0.0;
        m_now += d;
        return d;
    }
    double Now() const override { return m_now; }
    bool IsVirtual() const override { return true; }

    double Step() const { return m_step; }
    void SetStep(double step) { m_step = step; }
    // Adds time to the next frame's delta, as if the frame had stalled.
    void Stall(double seconds) { m_extra += seconds; }

private:
    double m_step;
    double m_extra = 0.0;
    double m_now = 0.0;
    bool m_started = false;
};

class RealClock : public Clock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    RealClock() : m_origin(std::chrono::steady_clock::now()), m_last(m_origin) {}
    double Advance() override {
        TimePoint now = m_tick.value_or(std::chrono::steady_clock::now());
        m_tick.reset();
        if (now < m_last) now = m_last;
        double d = m_started ? std::chrono::duration<double>(now - m_last).count() : 0.0;
        m_started = true;
        m_last = now;
        return d;
    }
    // The next frame starts at `tick`, the moment a paced loop slept until, not when
    // its thread woke: wake-up jitter then neither shortens nor stretches frames, and
    // a wait of six frames' time ends after six paced frames, not sometimes seven.
    void StartFrameAt(TimePoint tick) { m_tick = tick; }
    double Now() const override {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_origin).count();
    }
    bool IsVirtual() const override { return false; }

private:
    TimePoint m_origin;
    TimePoint m_last;
    std::optional<TimePoint> m_tick;
    bool m_started = false;
};

}  // namespace lumo::engine
