// SimpleDownload: a whole-file GET into memory, for small files. It is sent when
// made; a task waits on it and then reads Data() unless isError().
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/web/BufferReceiveHandler.h"
#include "engine/web/WebRequest.h"
#include "update/BaseDownloader.h"
#include "update/StallWatch.h"

namespace lumo {

class SimpleDownload : public BaseDownloader {
public:
    // The largest body kept (the group downloader fetches whole bundles this way);
    // past it the transfer fails as a transport error.
    static constexpr size_t kMaxBytes = 256u << 20;

    // Sends a GET for `url` on `world` (the current world when null) with
    // "Accept-Encoding" present and empty. `OnProgress` is accepted and not used.
    SimpleDownload(std::string url, std::function<void(float)> OnProgress = {}, engine::World* world = nullptr);
    // Dispose().
    ~SimpleDownload() override;

    // True from construction until the transfer ends.
    bool isLoading() const { return m_isLoading; }
    // The engine request; null once disposed.
    engine::WebRequest* request() const { return m_request.get(); }
    // The received bytes; null once disposed. Owned by the request.
    const std::vector<uint8_t>* Data() const { return m_buffer ? &m_buffer->Data() : nullptr; }
    // Hands the received bytes over (empty once disposed).
    std::vector<uint8_t> TakeData() { return m_buffer ? m_buffer->TakeData() : std::vector<uint8_t>(); }

    // Still waiting while the request runs. Ends with isError() on an HTTP error
    // status, a transport error, a success status other than 200 (a partial body),
    // or a server silent for StallWatch::kStallSeconds.
    bool KeepWaiting() override;
    // Disposes the request, and with it the buffer, and forgets it.
    void Dispose() override;

private:
    std::unique_ptr<engine::WebRequest> m_request;
    engine::BufferReceiveHandler* m_buffer = nullptr;  // owned by m_request
    engine::World* m_world = nullptr;
    StallWatch m_stall;
    bool m_isLoading = true;
};

}  // namespace lumo
