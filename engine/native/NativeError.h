// NativeError: a failed native call (missing class, field or method, a wrong
// argument, or an exception thrown on the native side), carrying its message.
#pragma once

#include <stdexcept>
#include <string>

namespace lumo::engine {

class NativeError : public std::runtime_error {
public:
    explicit NativeError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace lumo::engine
