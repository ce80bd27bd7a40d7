// RewardClass: the payload of OnRewarded.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "services/PayloadReader.h"

namespace lumo {

struct RewardClass {
    std::optional<std::string> item_name;
    int32_t amount = 0;
    int32_t isskipped = 0;  // above 0 when the user skipped the video

    // Throws std::invalid_argument when the text is not a JSON object.
    static RewardClass FromJson(std::string_view text) {
        PayloadReader r(text);
        RewardClass c;
        r.Read("item_name", c.item_name);
        r.Read("amount", c.amount);
        r.Read("isskipped", c.isskipped);
        return c;
    }
};

}  // namespace lumo
