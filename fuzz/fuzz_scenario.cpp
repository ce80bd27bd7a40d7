// Native scenario files: checked against the stand-in's catalogue.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "platform/Scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    lumo::platform::Scenario::Parse(std::string_view(reinterpret_cast<const char*>(data), size), error);
    return 0;
}
