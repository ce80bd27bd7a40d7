// BufferReceiveHandler: keeps the whole body in memory, for small files. A body
// past its cap stops the transfer (a transport error): a server that never ends
// its answer cannot grow memory without bound.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/web/ReceiveHandler.h"

namespace lumo::engine {

class BufferReceiveHandler : public ReceiveHandler {
public:
    // Lists, descriptions and other small texts.
    static constexpr size_t kDefaultMaxBytes = 16u << 20;

    explicit BufferReceiveHandler(size_t maxBytes = kDefaultMaxBytes) : m_maxBytes(maxBytes) {}

    // Refuses (stopping the transfer) once the body would pass the cap.
    bool OnDataReceived(const uint8_t* data, size_t length) override;
    // Reserves the announced length up front, so the body is not copied as it grows.
    void OnContentLength(uint64_t length) override;

    // The bytes received so far.
    const std::vector<uint8_t>& Data() const { return m_data; }
    // Hands the bytes over, leaving none.
    std::vector<uint8_t> TakeData() { return std::move(m_data); }
    // The same bytes as a string (a copy).
    std::string Text() const { return std::string(m_data.begin(), m_data.end()); }

private:
    std::vector<uint8_t> m_data;
    size_t m_maxBytes;
};

}  // namespace lumo::engine
