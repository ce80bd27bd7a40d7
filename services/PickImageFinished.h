// PickImageFinished: the payload of OnPickImageFinished.
#pragma once

#include <string>
#include <string_view>

#include "services/PayloadReader.h"

namespace lumo {

struct PickImageFinished {
    std::string path;  // file path of the picked image

    // Throws std::invalid_argument when the text is not a JSON object.
    static PickImageFinished FromJson(std::string_view text) {
        PayloadReader r(text);
        PickImageFinished p;
        r.Read("path", p.path);
        return p;
    }
};

}  // namespace lumo
