/*
 * Runs one transfer between libcurl and a receive handler. Start builds the easy handle and joins
 * it to the manager. libcurl then calls OnWrite, which only stores bytes in m_pending; Pump
 * delivers them once per poll, before it looks at the end or the deadline, so the last bytes
 * precede OnComplete. Success and failure both go through Release, which gives up the libcurl
 * objects, and `done` is never cleared.
 */
#include "engine/web/WebTransfer.h"

#include <algorithm>
#include <cstring>

#include "engine/core/Log.h"
#include "engine/web/WebRequest.h"
#include "engine/web/WebRequests.h"

namespace lumo::engine {
namespace {

constexpr long kMaxRedirects = 8;
constexpr long kReadBufferSize = 64 * 1024;

// std::to_string writes six decimals: "2.500000" becomes "2.5", and "30.000000" becomes "30." and
// then "30".
std::string FormatSeconds(double s) {
    std::string text = std::to_string(s);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
    return text;
}

}  // namespace

WebTransfer::~WebTransfer() { Release(); }

void WebTransfer::Start(const std::shared_ptr<WebTransfer>& self, WebRequests& web, double now) {
    started = true;
    m_easy = curl_easy_init();
    if (!m_easy) return Fail("cannot create a transfer", true);
    // libcurl keeps a pointer to this list, not a copy, so it must live until Release has cleaned
    // up the handle.
    for (const auto& line : headerLines) m_headers = curl_slist_append(m_headers, line.c_str());

    curl_easy_setopt(m_easy, CURLOPT_URL, WebRequest::TransferUrl(url).c_str());
    curl_easy_setopt(m_easy, CURLOPT_PRIVATE, this);
    curl_easy_setopt(m_easy, CURLOPT_ERRORBUFFER, m_errorText);
    curl_easy_setopt(m_easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(m_easy, CURLOPT_HTTPHEADER, m_headers);
    curl_easy_setopt(m_easy, CURLOPT_WRITEFUNCTION, &WebTransfer::OnWrite);
    curl_easy_setopt(m_easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(m_easy, CURLOPT_BUFFERSIZE, kReadBufferSize);
    curl_easy_setopt(m_easy, CURLOPT_PROTOCOLS_STR, "http,https,file");
    curl_easy_setopt(m_easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(m_easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(m_easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");

    m_deadline = timeout > 0 ? now + timeout : 0.0;
    m_web = &web;
    if (!web.Add(self)) {
        // The manager did not take the transfer, so Release must not ask it to remove the handle.
        m_web = nullptr;
        Fail("cannot start the transfer", true);
    }
}

size_t WebTransfer::OnWrite(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<WebTransfer*>(self);
    size_t n = size * count;
    // libcurl keeps the refused bytes and offers them again once resumed.
    if (!t->m_pending.empty() && t->m_pending.size() + n > kMaxBytesPerPoll) {
        // With 4,190,000 bytes waiting, a piece of 16,384 would pass the limit of 4,194,304 and is
        // refused. An empty m_pending takes a piece of any size, so delivery always makes room to
        // go on.
        t->m_paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    try {  // nothing may unwind through libcurl; a short count fails the transfer
        t->m_pending.insert(t->m_pending.end(), reinterpret_cast<uint8_t*>(data), reinterpret_cast<uint8_t*>(data) + n);
    } catch (...) {
        return 0;
    }
    return n;
}

void WebTransfer::Pump(double now) {
    long code = 0;
    if (curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &code) == CURLE_OK) responseCode = code;
    if (!m_pending.empty() && !Deliver()) return;
    if (m_paused && !m_ended) {
        // Cleared before resuming, because libcurl may call OnWrite inside that call and pause
        // again.
        m_paused = false;
        // May hand over the bytes it kept at once (into m_pending, for the next poll).
        if (CURLcode r = curl_easy_pause(m_easy, CURLPAUSE_CONT); r != CURLE_OK)
            return Fail(curl_easy_strerror(r), true);
    }
    if (m_ended) {
        if (m_result != CURLE_OK)
            return Fail(m_errorText[0] ? m_errorText : curl_easy_strerror(m_result), true);
        // Without a body Deliver never ran, so the length is announced here, while the handle it
        // is read from still exists.
        AnnounceLength();
        if (done) return;
        Release();
        // Set before the callback, so that an abort or a destroyed request inside OnComplete finds
        // nothing left to end.
        done = true;
        if (handler) handler->OnComplete();
    } else if (m_deadline > 0 && now >= m_deadline) {
        Fail("timed out after " + FormatSeconds(timeout) + " s", true);
    }
}

void WebTransfer::AnnounceLength() {
    if (m_announced) return;
    m_announced = true;
    curl_off_t length = -1;
    if (curl_easy_getinfo(m_easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK || length < 0) return;
    contentLength = length;
    if (handler) handler->OnContentLength(static_cast<uint64_t>(length));
}

// Every callback may end the transfer (abort, destroy): check `done` after each.
bool WebTransfer::Deliver() {
    AnnounceLength();
    if (done) return false;
    std::span<uint8_t> buffer = handler ? handler->ReceiveBuffer() : std::span<uint8_t>{};
    const uint8_t* data = m_pending.data();
    size_t left = m_pending.size();
    while (left > 0) {
        // With 2,500 bytes and a buffer of 1,000, the handler gets 1,000, 1,000 and 500; without a
        // buffer it gets them all at once, straight from m_pending.
        size_t n = buffer.empty() ? left : std::min(left, buffer.size());
        const uint8_t* piece = data;
        if (!buffer.empty()) {
            std::memcpy(buffer.data(), data, n);
            piece = buffer.data();
        }
        bool wanted = !handler || handler->OnDataReceived(piece, n);
        if (done) return false;
        if (!wanted) {
            m_pending.clear();
            Fail("the receive handler stopped the transfer", true);
            return false;
        }
        downloaded += n;
        data += n;
        left -= n;
    }
    m_pending.clear();  // keeps its capacity for the next frame
    return true;
}

void WebTransfer::Fail(const std::string& message, bool log) {
    if (done) return;
    Release();
    done = true;
    transportError = true;
    error = message;
    if (log) Log::Warning("WebRequest " + WebRequest::RedactUrl(url) + ": " + message);
}

void WebTransfer::Orphan() {
    m_web = nullptr;
    Fail("the world ended", false);
}

// May run more than once, as it clears each pointer. The handle leaves the multi before its
// cleanup. Remove also drops the manager's reference, so the caller must rely on another one to
// keep this object alive.
void WebTransfer::Release() {
    if (m_easy) {
        if (m_web) m_web->Remove(this);
        curl_easy_cleanup(m_easy);
        m_easy = nullptr;
    }
    m_web = nullptr;
    if (m_headers) {
        curl_slist_free_all(m_headers);
        m_headers = nullptr;
    }
}

}  // namespace lumo::engine
