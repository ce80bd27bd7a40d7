// Paint check records read from a content's JSON text asset: points or a reason.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "toolkit/paint/PaintCheckers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    glm::vec2 grid;
    std::vector<glm::vec2> points;
    std::string why;
    lumo::ReadCheckRecord(std::string_view(reinterpret_cast<const char*>(data), size), grid, points, why);
    return 0;
}
