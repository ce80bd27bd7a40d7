/*
 * Runs a GET whose body collects in a buffer owned by the request, and turns the request's state
 * into the waiting, loading and error flags at each KeepWaiting poll.
 */
#include "update/SimpleDownload.h"

#include "engine/core/World.h"

namespace lumo {

SimpleDownload::SimpleDownload(std::string url, std::function<void(float)> OnProgress, engine::World* world)
    : m_request(std::make_unique<engine::WebRequest>(std::move(url))),
      m_world(world ? world : engine::World::Current()) {
    (void)OnProgress;
    m_buffer = m_request->SetReceiveHandler(std::make_unique<engine::BufferReceiveHandler>(kMaxBytes));
    m_request->SetRequestHeader("Accept-Encoding", "");
    m_request->Send(m_world);
}

SimpleDownload::~SimpleDownload() { Dispose(); }

bool SimpleDownload::KeepWaiting() {
    if (!m_request) {
        m_isLoading = false;
        return false;
    }
    // The stall check runs before the status is read, so a request it aborts can be seen as failed
    // in this same poll.
    if (m_world) m_stall.Check(*m_request, m_world->GetClock().Now());
    long code = m_request->ResponseCode();
    // A 206 (or any other non-200 success) is not the whole file; files answer 0.
    bool wrongStatus = m_request->IsDone() && code != 0 && code != 200;
    if (m_request->IsHttpError() || (m_request->IsDone() && m_request->IsTransportError()) || wrongStatus) {
        m_isError = true;
        m_isLoading = false;
        return false;
    }
    if (m_request->IsDone()) {
        m_isLoading = false;
        return false;
    }
    return m_isLoading;
}

void SimpleDownload::Dispose() {
    // The buffer belongs to the request, so its pointer is cleared before the request goes. A
    // later KeepWaiting then ends the wait without setting m_isError.
    m_buffer = nullptr;
    m_request.reset();
}

}  // namespace lumo
