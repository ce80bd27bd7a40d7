// WebRequest: one GET, run by the world's WebRequests (one libcurl multi handle,
// polled once per frame). Reads http(s) URLs, file:// URLs and plain absolute paths
// alike, so the package's URL form goes through the same code on every platform.
// A request is a WaitCondition: a task can `co_await Wait(request)` until it is done.
//
//   WebRequest req(url);
//   req.SetRequestHeader("Accept-Encoding", "");
//   auto* body = req.SetReceiveHandler(std::make_unique<BufferReceiveHandler>());
//   req.Send();
//   co_await Wait(req);
//   if (!req.IsTransportError() && !req.IsHttpError()) use(body->Data());
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/time/Task.h"
#include "engine/web/ReceiveHandler.h"

namespace lumo::engine {

class World;
class WebTransfer;

class WebRequest : public WaitCondition {
public:
    explicit WebRequest(std::string url);
    // Aborts a transfer still running; safe at any time, even from a handler callback.
    ~WebRequest() override;
    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;

    const std::string& Url() const;

    // Adds a request header; an empty value is sent as a present, empty header.
    // False, and nothing added, after Send or when the name or value holds a line break.
    bool SetRequestHeader(std::string_view name, std::string_view value);
    // Limits the whole request to this many seconds of the world's clock, counted
    // from Send and checked at each poll; 0 (the default) is no limit. Read at Send.
    void SetTimeout(double seconds);
    double Timeout() const;
    // The request owns the handler and destroys it with itself. Set before Send;
    // returns the handler for convenience. With none, the body is counted and dropped.
    template <class Handler>
    Handler* SetReceiveHandler(std::unique_ptr<Handler> handler) {
        Handler* raw = handler.get();
        AdoptHandler(std::move(handler));
        return raw;
    }
    ReceiveHandler* GetReceiveHandler() const;

    // Starts the transfer on `world` (the current world when null). False when it is
    // already sent or cannot start; in the latter case it is done with a transport error.
    bool Send(World* world = nullptr);
    // Ends a running transfer as a transport error "aborted"; its handler hears
    // nothing more. Does nothing once done.
    void Abort();

    bool IsSent() const;
    bool IsDone() const;
    // 0 until the status line arrives; stays 0 for files.
    long ResponseCode() const;
    // An HTTP error status (400 and up), whether or not the body arrived whole.
    bool IsHttpError() const;
    // The transfer failed: no connection, a body cut short of its announced length,
    // a reset, a time-out, an abort or a handler that stopped it. See Error().
    bool IsTransportError() const;
    // Why the transfer failed; empty otherwise.
    const std::string& Error() const;
    // 0..1: the handler's own progress when it reports one, otherwise received bytes
    // over the announced length (0 while unknown); 1 once done without a transport error.
    float Progress() const;
    // Body bytes the handler took so far.
    uint64_t DownloadedBytes() const;
    // The announced body length; -1 until known or when none was announced.
    int64_t ContentLength() const;

    // Keeps waiting until the request is done.
    bool KeepWaiting() override { return !IsDone(); }

    // `url` safe for logs: the query is replaced by "***" (it may carry an access key).
    static std::string RedactUrl(std::string_view url);
    // The URL libcurl is given: a plain absolute path becomes a file:// URL, and a
    // file:// URL's raw path is percent-encoded.
    static std::string TransferUrl(std::string_view url);
    // `path` with every byte but "/" and the unreserved characters (letters, digits,
    // "-", ".", "_", "~") percent-encoded, as a URL's path segments are written:
    // a name holding " ", "#", "?" or "%" then reaches the server as that name.
    static std::string EncodePath(std::string_view path);

private:
    void AdoptHandler(std::unique_ptr<ReceiveHandler> handler);

    std::shared_ptr<WebTransfer> m_transfer;
};

}  // namespace lumo::engine
