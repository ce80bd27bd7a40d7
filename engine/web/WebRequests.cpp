#include "engine/web/WebRequests.h"

#include <algorithm>
#include <exception>
#include <map>
#include <mutex>
#include <thread>

#include "engine/core/World.h"
#include "engine/web/WebTransfer.h"

namespace lumo::engine {
namespace {

std::mutex g_registryMutex;
std::map<World*, WebRequests*>& Registry() {
    static std::map<World*, WebRequests*> registry;
    return registry;
}

void GlobalInit() {
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)initialised;
}

}  // namespace

WebRequests& WebRequests::Of(World& world) {
    {
        std::lock_guard lock(g_registryMutex);
        auto it = Registry().find(&world);
        if (it != Registry().end()) return *it->second;
    }
    GlobalInit();
    std::shared_ptr<WebRequests> web(new WebRequests(world));
    {
        std::lock_guard lock(g_registryMutex);
        Registry()[&world] = web.get();
    }
    // The hook owns the manager: the world's hooks die with the world, and so does
    // the multi handle, without the world knowing about the web.
    world.AddFrameHook(FramePoint::BeforeUpdate, [web] { web->Poll(); });
    return *web;
}

WebRequests::WebRequests(World& world) : m_world(world), m_multi(curl_multi_init()) {}

WebRequests::~WebRequests() {
    auto active = std::move(m_active);
    m_active.clear();
    for (auto& t : active) {
        curl_multi_remove_handle(m_multi, t->Easy());
        t->Orphan();
    }
    curl_multi_cleanup(m_multi);
    std::lock_guard lock(g_registryMutex);
    auto it = Registry().find(&m_world);
    if (it != Registry().end() && it->second == this) Registry().erase(it);
}

bool WebRequests::Add(const std::shared_ptr<WebTransfer>& transfer) {
    if (!m_multi || curl_multi_add_handle(m_multi, transfer->Easy()) != CURLM_OK) return false;
    m_active.push_back(transfer);
    return true;
}

void WebRequests::Remove(WebTransfer* transfer) {
    curl_multi_remove_handle(m_multi, transfer->Easy());
    std::erase_if(m_active, [transfer](const auto& t) { return t.get() == transfer; });
}

void WebRequests::Poll() {
    if (m_polling || m_active.empty()) return;
    m_polling = true;
    int running = 0;
    // One perform reads each socket until it runs dry or the transfer's share of
    // this poll is full (WebTransfer::kMaxBytesPerPoll), then pauses it.
    curl_multi_perform(m_multi, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(m_multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        WebTransfer* t = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&t));
        if (t) t->MarkEnded(msg->data.result);
    }
    double now = m_world.GetClock().Now();
    // Handlers may abort, destroy or start requests: walk a copy, which also keeps
    // each transfer alive while its callbacks run.
    auto snapshot = m_active;
    for (auto& t : snapshot) {
        if (t->done) continue;
        // A throwing handler fails its own transfer, not the poll of the others.
        try {
            t->Pump(now);
        } catch (const std::exception& e) {
            t->Fail(std::string("the receive handler threw: ") + e.what(), true);
        } catch (...) {
            t->Fail("the receive handler threw", true);
        }
    }
    m_polling = false;
}

int WebRequests::TransferUntil(std::chrono::steady_clock::time_point deadline) {
    using namespace std::chrono;
    int running = static_cast<int>(m_active.size());
    while (!m_polling && running > 0) {
        auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
        if (left <= 0) break;
        curl_multi_poll(m_multi, nullptr, 0, static_cast<int>(left), nullptr);
        // Only libcurl's own work: the write callback keeps the bytes for the next Poll.
        curl_multi_perform(m_multi, &running);
    }
    std::this_thread::sleep_until(deadline);
    return running;
}

void WebRequests::WaitForActivity(int milliseconds) {
    if (m_active.empty() || milliseconds <= 0) return;
    curl_multi_poll(m_multi, nullptr, 0, milliseconds, nullptr);
}

}  // namespace lumo::engine
