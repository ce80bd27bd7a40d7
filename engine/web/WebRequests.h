// WebRequests: the transfers of one world on a single libcurl multi handle, which
// also keeps connections open for reuse. It is polled once per frame, on the main
// thread, from the world's BeforeUpdate hook; every handler callback happens there.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <vector>

namespace lumo::engine {

class World;
class WebTransfer;

class WebRequests {
public:
    // The world's web requests, made (and hooked into its frames) on first use;
    // they end with the world. Main thread only.
    static WebRequests& Of(World& world);
    // Ends the transfers still running with a transport error, calling nothing.
    ~WebRequests();
    WebRequests(const WebRequests&) = delete;
    WebRequests& operator=(const WebRequests&) = delete;

    // Moves bytes, hands them to the handlers, ends finished and timed-out
    // transfers. The frame hook calls it; a nested call does nothing.
    void Poll();
    // Blocks up to `milliseconds` until a running transfer has socket activity;
    // returns at once when none runs. For real-time loops and tests that would spin.
    void WaitForActivity(int milliseconds);
    // Between frames: waits until `deadline` while the running transfers move their
    // bytes. libcurl keeps what arrives and the next Poll hands it to the handlers,
    // so every callback still happens in a frame; a reply that arrives between two
    // frames is whole at the next one instead of one or two frames later. Returns how
    // many transfers libcurl still runs (the ones it ended are reported by the next Poll).
    int TransferUntil(std::chrono::steady_clock::time_point deadline);
    size_t ActiveCount() const { return m_active.size(); }

private:
    friend class WebTransfer;
    explicit WebRequests(World& world);
    bool Add(const std::shared_ptr<WebTransfer>& transfer);
    void Remove(WebTransfer* transfer);

    World& m_world;
    CURLM* m_multi = nullptr;
    std::vector<std::shared_ptr<WebTransfer>> m_active;
    bool m_polling = false;
};

}  // namespace lumo::engine
