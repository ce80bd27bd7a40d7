#include "engine/web/BufferReceiveHandler.h"

#include "engine/core/Log.h"

namespace lumo::engine {

bool BufferReceiveHandler::OnDataReceived(const uint8_t* data, size_t length) {
    if (length > m_maxBytes - m_data.size()) {
        Log::Warning("WebRequest: the body passes its limit of " + std::to_string(m_maxBytes) + " bytes");
        return false;
    }
    m_data.insert(m_data.end(), data, data + length);
    return true;
}

void BufferReceiveHandler::OnContentLength(uint64_t length) {
    // A lying Content-Length must not make us reserve more than the cap.
    if (length <= m_maxBytes) m_data.reserve(static_cast<size_t>(length));
}

}  // namespace lumo::engine
