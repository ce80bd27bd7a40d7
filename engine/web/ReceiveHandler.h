// ReceiveHandler: where a web request puts the body it receives. The request calls
// it on the main thread, during the frame's web poll, as data comes in: the content
// length once (when announced), then the body bytes in order, then completion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace lumo::engine {

class ReceiveHandler {
public:
    virtual ~ReceiveHandler() = default;

    // The next bytes of the body. Answer false to stop the transfer; the request
    // then ends with a transport error and calls nothing more.
    virtual bool OnDataReceived(const uint8_t* data, size_t length) = 0;
    // The announced body length (Content-Length, or the file's size), before the
    // first bytes; not called when the response announces none.
    virtual void OnContentLength(uint64_t length) {}
    // The whole body arrived (any status, no transport error). Called at most once.
    virtual void OnComplete() {}
    // The handler's own view of progress (0..1), or negative to let the request
    // count bytes against the announced length.
    virtual float Progress() const { return -1.0f; }

    // A buffer the request copies bytes into before each OnDataReceived, which then
    // gets at most its size at a time; empty means bytes are passed straight through.
    virtual std::span<uint8_t> ReceiveBuffer() { return {}; }
};

}  // namespace lumo::engine
