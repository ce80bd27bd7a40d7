// StallWatch: notices a running web request that has stopped moving. A server that
// accepts the connection and then sends nothing would otherwise hold a download,
// and the task waiting on it, for ever; a whole-request time-out would instead cut
// large archives on slow networks. So the limit is on silence, not on length.
#pragma once

#include <cstdint>

#include "engine/web/WebRequest.h"

namespace lumo {

class StallWatch {
public:
    // Seconds of the world's clock without a new byte or status before giving up.
    static constexpr double kStallSeconds = 30.0;

    // Called at each poll with the world clock's `now`. When the running request has
    // moved nothing for kStallSeconds, aborts it (a transport error), logs one
    // warning and answers true.
    bool Check(engine::WebRequest& request, double now);

private:
    double m_since = -1.0;
    uint64_t m_bytes = 0;
    long m_code = 0;
};

}  // namespace lumo
