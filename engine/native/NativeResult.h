// NativeResult<T>: what a native call gives back: a value, or an error message.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "engine/native/NativeError.h"

namespace lumo::engine {

template <class T>
class NativeResult {
public:
    NativeResult(T value) : m_value(std::move(value)) {}
    static NativeResult Failure(std::string message) {
        NativeResult r;
        r.m_error = std::move(message);
        return r;
    }

    bool Ok() const { return m_value.has_value(); }
    // The value; only when Ok().
    const T& Value() const { return *m_value; }
    // Empty when Ok().
    const std::string& Error() const { return m_error; }
    // The value, or a NativeError carrying the message.
    const T& ValueOrThrow() const {
        if (!m_value) throw NativeError(m_error);
        return *m_value;
    }

private:
    NativeResult() = default;
    std::optional<T> m_value;
    std::string m_error;
};

}  // namespace lumo::engine
