// AdClass: the payload of the ad callbacks (OnAdsLoaded ... OnAdsExpanded).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "services/PayloadReader.h"

namespace lumo {

struct AdClass {
    int32_t ad_type = -1;                  // an AdType value
    std::optional<std::string> error_msg;  // "VIDEO_PLAYBACK_ERROR", "INTERSTITIAL_SHOWING_ERROR", ...
    std::optional<std::string> ad_id;

    // Throws std::invalid_argument when the text is not a JSON object.
    static AdClass FromJson(std::string_view text) {
        PayloadReader r(text);
        AdClass c;
        r.Read("ad_type", c.ad_type);
        r.Read("error_msg", c.error_msg);
        r.Read("ad_id", c.ad_id);
        return c;
    }
};

}  // namespace lumo
