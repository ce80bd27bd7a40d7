// The touches file of `lumo run --touches`: any bytes parse or name a line; what
// parses is in frame order, every finger begins before it moves or ends, and
// every position is finite, so a replay never feeds the input a touch it drops.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "engine/input/TouchScript.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    lumo::engine::TouchScript script;
    std::string error;
    if (!script.Parse(text, error)) {
        if (error.rfind("line ", 0) != 0) lumo::fuzz::Violation("an error that names no line");
        return 0;
    }
    using lumo::engine::TouchPhase;
    std::set<int> down;
    long long frame = 0;
    for (const auto& t : script.All()) {
        if (t.frame < frame) lumo::fuzz::Violation("frames out of order");
        frame = t.frame;
        if (!std::isfinite(t.position.x) || !std::isfinite(t.position.y)) lumo::fuzz::Violation("a position that is not finite");
        if (t.phase == TouchPhase::Began) {
            if (!down.insert(t.fingerId).second) lumo::fuzz::Violation("a finger began twice");
        } else if (!down.count(t.fingerId)) {
            lumo::fuzz::Violation("a finger moved before it began");
        } else if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled) {
            down.erase(t.fingerId);
        }
    }
    return 0;
}
