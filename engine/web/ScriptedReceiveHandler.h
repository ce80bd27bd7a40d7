// ScriptedReceiveHandler: the base for handlers written by the shell, such as one
// that streams a download into a file. Bytes arrive through a buffer made once at
// construction and reused for every piece, so a long transfer allocates nothing.
#pragma once

#include <vector>

#include "engine/web/ReceiveHandler.h"

namespace lumo::engine {

class ScriptedReceiveHandler : public ReceiveHandler {
public:
    // `bufferSize` bytes are preallocated; OnDataReceived then gets a pointer to the
    // start of that buffer and at most `bufferSize` valid bytes per call. 0 passes
    // the received bytes straight through instead.
    explicit ScriptedReceiveHandler(size_t bufferSize = 0) : m_buffer(bufferSize) {}

    std::span<uint8_t> ReceiveBuffer() final { return m_buffer; }

private:
    std::vector<uint8_t> m_buffer;
};

}  // namespace lumo::engine
