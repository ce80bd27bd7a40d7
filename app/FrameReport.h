// FrameReport: `lumo run --frame-report FILE`. One line per frame, tab-separated:
// the frame number, its main-thread work in milliseconds, the phase of the frame
// that took longest and its time, the single piece of work that took longest and
// its time; a last line sums up (mean, p99, worst and what ran then). Pacing sleeps
// are not work and are not counted.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "engine/time/FrameProfile.h"

namespace lumo::app {

class FrameReport {
public:
    ~FrameReport();
    // False with the reason when the file cannot be written.
    bool Open(const std::string& path, std::string& why);
    void Add(long long frame, const engine::FrameProfile::Frame& f);
    // Writes the summary line and closes the file (also done by the destructor).
    void Close();

private:
    std::FILE* m_file = nullptr;
    std::vector<double> m_ms;
    double m_worst = -1;
    long long m_worstFrame = 0;
    std::string m_worstItem;
};

}  // namespace lumo::app
