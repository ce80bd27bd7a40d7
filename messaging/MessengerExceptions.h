// The exceptions of Lumo_Messenger: a refused listener change, a refused broadcast.
// Both reach scripts as Lua errors carrying their message.
#pragma once

#include <stdexcept>
#include <string>

namespace lumo {

class ListenerException : public std::runtime_error {
public:
    explicit ListenerException(const std::string& msg) : std::runtime_error(msg) {}
    std::string Message() const { return what(); }
};

class BroadcastException : public std::runtime_error {
public:
    explicit BroadcastException(const std::string& msg) : std::runtime_error(msg) {}
    std::string Message() const { return what(); }
};

}  // namespace lumo
