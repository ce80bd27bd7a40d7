// BufferReceiveHandler: keeps the whole body in memory, for small files.
#pragma once

#include <string>
#include <vector>

#include "engine/web/ReceiveHandler.h"

namespace lumo::engine {

class BufferReceiveHandler : public ReceiveHandler {
public:
    bool OnDataReceived(const uint8_t* data, size_t length) override;
    // Reserves the announced length up front, so the body is not copied as it grows.
    void OnContentLength(uint64_t length) override;

    // The bytes received so far.
    const std::vector<uint8_t>& Data() const { return m_data; }
    // The same bytes as a string (a copy).
    std::string Text() const { return std::string(m_data.begin(), m_data.end()); }

private:
    std::vector<uint8_t> m_data;
};

}  // namespace lumo::engine
