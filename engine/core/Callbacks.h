// Callback fields: services keep their callbacks as public std::function fields
// that callers set before an operation. A handler that throws is caught and
// logged with the handler's log line, and the service goes on.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/core/Log.h"

namespace lumo::engine {

template <class... Args, class... CallArgs>
void InvokeGuarded(std::string_view logLine, const std::function<void(Args...)>& handler, CallArgs&&... args) {
    if (!handler) return;
    try {
        handler(std::forward<CallArgs>(args)...);
    } catch (const std::exception& e) {
        Log::Exception(std::string(logLine) + e.what());
    } catch (...) {
        Log::Exception(std::string(logLine) + "unknown exception");
    }
}

}  // namespace lumo::engine
