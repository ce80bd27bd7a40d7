// Util: helpers shared by scripts and shell code.
#pragma once

#include <string>

namespace lumo {

class Util {
public:
    // Content data directory: the writable data directory followed by "/" on
    // phones and tablets, the package data directory followed by "/" elsewhere.
    static std::string DataPath();
};

}  // namespace lumo
