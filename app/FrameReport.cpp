/*
 * Writes a tab-separated table of frame times and ends it with a summary line. Open has to succeed
 * first, since Add and Close do nothing without an open file. Add writes one row and keeps the
 * frame's milliseconds; Close computes the mean and the percentile from the kept values.
 */
#include "app/FrameReport.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <numeric>

namespace lumo::app {

namespace {
// Names may hold anything; the report keeps one field per column.
std::string Field(std::string s) {
    for (char& c : s)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return s.empty() ? "-" : s;
}
}  // namespace

FrameReport::~FrameReport() { Close(); }

bool FrameReport::Open(const std::string& path, std::string& why) {
    m_file = std::fopen(path.c_str(), "w");
    if (!m_file) {
        why = "cannot write the frame report " + path + ": " + std::strerror(errno);
        return false;
    }
    std::fputs("frame\tms\tphase\tphase_ms\tlongest\tlongest_ms\n", m_file);
    return true;
}

void FrameReport::Add(long long frame, const engine::FrameProfile::Frame& f) {
    if (!m_file) return;
    double ms = f.seconds * 1000;
    std::fprintf(m_file, "%lld\t%.3f\t%s\t%.3f\t%s\t%.3f\n", frame, ms, Field(f.phase).c_str(), f.phaseSeconds * 1000,
                 Field(f.item).c_str(), f.itemSeconds * 1000);
    m_ms.push_back(ms);
    // The worst time starts at -1, so the first frame is taken even at 0 ms; on a tie the earlier
    // frame stays.
    if (ms > m_worst) {
        m_worst = ms;
        m_worstFrame = frame;
        m_worstItem = Field(f.item.empty() ? f.phase : f.item);
    }
}

void FrameReport::Close() {
    if (!m_file) return;
    if (!m_ms.empty()) {
        double mean = std::accumulate(m_ms.begin(), m_ms.end(), 0.0) / static_cast<double>(m_ms.size());
        std::vector<double> sorted = m_ms;
        std::sort(sorted.begin(), sorted.end());
        // The nearest-rank 99th percentile.
        size_t rank = static_cast<size_t>(std::ceil(0.99 * static_cast<double>(sorted.size())));
        // The rank counts from 1, the index from 0: 50 frames give ceil(49.5) = 50, so index 49,
        // the slowest frame.
        double p99 = sorted[std::max<size_t>(rank, 1) - 1];
        std::fprintf(m_file, "# %zu frames, mean %.3f ms, p99 %.3f ms, worst %.3f ms (frame %lld: %s)\n", m_ms.size(),
                     mean, p99, m_worst, m_worstFrame, m_worstItem.c_str());
    }
    std::fclose(m_file);
    m_file = nullptr;
}

}  // namespace lumo::app
