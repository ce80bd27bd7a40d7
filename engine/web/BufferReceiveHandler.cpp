#include "engine/web/BufferReceiveHandler.h"

namespace lumo::engine {
namespace {
// A lying Content-Length must not make us reserve gigabytes.
constexpr uint64_t kMaxReserve = 64ull << 20;
}  // namespace

bool BufferReceiveHandler::OnDataReceived(const uint8_t* data, size_t length) {
    m_data.insert(m_data.end(), data, data + length);
    return true;
}

void BufferReceiveHandler::OnContentLength(uint64_t length) {
    if (length <= kMaxReserve) m_data.reserve(static_cast<size_t>(length));
}

}  // namespace lumo::engine
