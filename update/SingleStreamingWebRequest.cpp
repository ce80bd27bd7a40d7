/*
 * Streams a GET into a local file and reports progress while a task waits on it. The constructor
 * opens the file, then creates the request with a handler that writes through a raw pointer to
 * that stream. KeepWaiting polls for progress, stalls and bad status, and Dispose releases the
 * file and the request.
 */
#include "update/SingleStreamingWebRequest.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/core/Callbacks.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"

namespace lumo {

SingleStreamingWebRequest::SingleStreamingWebRequest(std::string webUrl, std::string localFile, int64_t totalSize,
                                                     engine::World* world)
    : m_localFile(std::move(localFile)), m_world(world ? world : engine::World::Current()) {
    std::remove(m_localFile.c_str());
    m_fs = std::make_unique<std::ofstream>(m_localFile, std::ios::binary | std::ios::trunc);
    if (!*m_fs) {
        engine::Log::Error("SingleStreamingWebRequest: cannot open " + m_localFile + ": " + std::strerror(errno));
        m_fs.reset();
        // m_request stays null here, so the first KeepWaiting ends the wait at once, with isError
        // already set.
        isError = true;
        return;
    }
    m_request = std::make_unique<engine::WebRequest>(std::move(webUrl));
    m_request->SetRequestHeader("Accept-Encoding", "");
    m_handler = m_request->SetReceiveHandler(
        std::make_unique<SingleStreamingDownloader>(m_fs.get(), totalSize, SingleStreamingDownloader::kBufferSize));
    m_request->Send(m_world);
}

SingleStreamingWebRequest::~SingleStreamingWebRequest() { Dispose(); }

float SingleStreamingWebRequest::Progress() const { return m_handler ? m_handler->Progress() : m_lastProgress; }

bool SingleStreamingWebRequest::KeepWaiting() {
    // Progress is reported before the status is looked at, so OnProgress also runs on the last
    // poll, even a failing one.
    engine::InvokeGuarded("SingleStreamingWebRequest OnProgress: ", OnProgress, Progress());
    if (!m_request) return false;  // never sent, or disposed by the progress handler
    if (m_world) m_stall.Check(*m_request, m_world->GetClock().Now());
    long code = m_request->ResponseCode();
    bool transportFailed = m_request->IsDone() && m_request->IsTransportError();
    // A code of 0 or below means no HTTP status to judge, so it does not count as a failure by
    // itself.
    if (!m_request->IsHttpError() && (code <= 0 || code == 200) && !transportFailed) return !m_request->IsDone();
    engine::Log::Error("SingleStreamingWebRequest:" + std::to_string(code));
    isError = true;
    return false;
}

void SingleStreamingWebRequest::Dispose() {
    if (m_fs) {
        try {
            m_fs->close();
            m_fs.reset();
        } catch (...) {
        }
    }
    if (m_request) {
        try {
            // The last progress is saved while the handler still exists, since the request
            // destroys it. A second Dispose, such as the destructor's, finds null pointers and
            // does nothing.
            m_lastProgress = m_handler ? m_handler->Progress() : m_lastProgress;
            m_handler = nullptr;
            m_request.reset();
        } catch (...) {
        }
    }
}

}  // namespace lumo
