// config.json: every key of its type and range, or the whole file refused.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "launch/Config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    lumo::Config config;
    std::string why;
    lumo::Config::Parse(std::string_view(reinterpret_cast<const char*>(data), size), config, &why);
    return 0;
}
