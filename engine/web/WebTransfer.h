// WebTransfer: the libcurl side of one web request, shared by the request and its
// world's WebRequests while it runs. It lives apart from WebRequest so that a
// handler may destroy its own request from a callback: the poll keeps the transfer
// (and with it the handler) alive until the callback has returned.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/web/ReceiveHandler.h"

namespace lumo::engine {

class WebRequests;

class WebTransfer {
public:
    explicit WebTransfer(std::string url) : url(std::move(url)) {}
    ~WebTransfer();
    WebTransfer(const WebTransfer&) = delete;
    WebTransfer& operator=(const WebTransfer&) = delete;

    // Set up before Start.
    std::string url;
    std::vector<std::string> headerLines;  // in libcurl's form: "Name: value", or "Name;" for empty
    std::unique_ptr<ReceiveHandler> handler;
    double timeout = 0.0;

    // What is known so far.
    bool started = false;
    bool done = false;
    bool transportError = false;
    std::string error;
    long responseCode = 0;
    uint64_t downloaded = 0;
    int64_t contentLength = -1;

    // Adds the transfer to `web`; on failure it is done with a transport error.
    void Start(const std::shared_ptr<WebTransfer>& self, WebRequests& web, double now);
    // One poll, after libcurl moved bytes: delivers them, then ends the transfer
    // when libcurl finished it (`ended`) or the deadline passed.
    void Pump(double now);
    // Ends a running (or unsent) transfer with a transport error; logs when `log`.
    void Fail(const std::string& message, bool log);
    // libcurl reported the end of the transfer with this result.
    void MarkEnded(CURLcode result) {
        m_ended = true;
        m_result = result;
    }
    // The manager is going away and has already taken the handle off its multi.
    void Orphan();
    CURL* Easy() const { return m_easy; }

    // The most body bytes one poll takes from a transfer; past it libcurl pauses
    // the transfer until the next poll, so no server can hold a frame.
    static constexpr size_t kMaxBytesPerPoll = 4u << 20;

private:
    static size_t OnWrite(char* data, size_t size, size_t count, void* self);
    void AnnounceLength();
    bool Deliver();
    void Release();

    CURL* m_easy = nullptr;
    curl_slist* m_headers = nullptr;
    WebRequests* m_web = nullptr;
    std::vector<uint8_t> m_pending;  // received since the last poll
    double m_deadline = 0.0;
    bool m_ended = false;
    bool m_announced = false;
    bool m_paused = false;  // the poll's share was taken; resumed after delivery
    CURLcode m_result = CURLE_OK;
    char m_errorText[CURL_ERROR_SIZE] = {};
};

}  // namespace lumo::engine
