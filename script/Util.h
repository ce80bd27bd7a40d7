// Util: helpers shared by scripts and shell code.
#pragma once

#include <string>

namespace lumo {

class Util {
public:
    // Content data directory: the writable data directory followed by "/" on
    // phones and tablets, the package data directory followed by "/" elsewhere.
    static std::string DataPath();

    // MD5 of the bytes of `source` as 32 lower-case hexadecimal digits.
    static std::string md5(const std::string& source);
    // MD5 of the file's bytes as 32 lower-case hexadecimal digits; "" (logged as
    // "md5file() fail, error:") when reading fails part-way. Throws std::runtime_error
    // when the file cannot be opened: callers check that it exists first.
    static std::string md5file(const std::string& file);
};

}  // namespace lumo
