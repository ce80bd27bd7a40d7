/*
 * Aborts a request whose byte count and status have both stood still for the stall limit.
 */
#include "update/StallWatch.h"

#include <string>

#include "engine/core/Log.h"

namespace lumo {

bool StallWatch::Check(engine::WebRequest& request, double now) {
    if (request.IsDone()) return false;
    // The negative start value makes the first poll set the baseline. If the last change was seen
    // at 100.0, a poll at 129.9 still waits and one at 130.0 aborts.
    if (m_since < 0 || request.DownloadedBytes() != m_bytes || request.ResponseCode() != m_code) {
        m_since = now;
        m_bytes = request.DownloadedBytes();
        m_code = request.ResponseCode();
        return false;
    }
    if (now - m_since < kStallSeconds) return false;
    request.Abort();
    engine::Log::Warning("WebRequest " + engine::WebRequest::RedactUrl(request.Url()) + ": stalled, no data for " +
                         std::to_string(static_cast<int>(kStallSeconds)) + " s");
    return true;
}

}  // namespace lumo
