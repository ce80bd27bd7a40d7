// MicrophoneStatus: the payload of MicrophoneStatusInfo.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "services/PayloadReader.h"

namespace lumo {

struct MicrophoneStatus {
    int32_t volume = -100;
    std::optional<std::string> error;
    std::optional<std::string> state;  // "OK" (blowing), "BLOWED" (blow detected) or a failure state

    // Throws std::invalid_argument when the text is not a JSON object.
    static MicrophoneStatus FromJson(std::string_view text) {
        PayloadReader r(text);
        MicrophoneStatus s;
        r.Read("volume", s.volume);
        r.Read("error", s.error);
        r.Read("state", s.state);
        return s;
    }
};

}  // namespace lumo
