/*
 * Fronts one GET with setters, a start call and getters that all work on one shared WebTransfer.
 * Send reads the settings, so headers and handlers are refused afterwards. It gives the transfer
 * to the chosen world's manager, whose polls move it on and fill the fields the getters read. The
 * static helpers turn URLs and paths into the form that libcurl, a server or a log gets.
 */
#include "engine/web/WebRequest.h"

#include "engine/core/World.h"
#include "engine/web/WebRequests.h"
#include "engine/web/WebTransfer.h"

namespace lumo::engine {
namespace {

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace

WebRequest::WebRequest(std::string url) : m_transfer(std::make_shared<WebTransfer>(std::move(url))) {}

WebRequest::~WebRequest() { m_transfer->Fail("aborted", false); }

const std::string& WebRequest::Url() const { return m_transfer->url; }

bool WebRequest::SetRequestHeader(std::string_view name, std::string_view value) {
    // A line break would start another header line, and a colon would move the end of the name.
    // This runs before trimming, so a value that merely ends in a line break is refused too.
    if (m_transfer->started || name.empty() || HasLineBreak(name) || HasLineBreak(value) ||
        name.find(':') != std::string_view::npos)
        return false;
    // libcurl drops a header written "Name:" (or "Name:  "); "Name;" is its way to send it empty.
    size_t first = value.find_first_not_of(" \t");
    // For " a b ", first is 1 and the last kept index is 3, so 3 characters remain; a blank value
    // becomes empty.
    value = first == std::string_view::npos ? std::string_view{} : value.substr(first, value.find_last_not_of(" \t") - first + 1);
    std::string line(name);
    line += value.empty() ? ";" : ": " + std::string(value);
    m_transfer->headerLines.push_back(std::move(line));
    return true;
}

void WebRequest::SetTimeout(double seconds) { m_transfer->timeout = seconds > 0 ? seconds : 0.0; }
double WebRequest::Timeout() const { return m_transfer->timeout; }

void WebRequest::AdoptHandler(std::unique_ptr<ReceiveHandler> handler) {
    if (!m_transfer->started) m_transfer->handler = std::move(handler);
}

ReceiveHandler* WebRequest::GetReceiveHandler() const { return m_transfer->handler.get(); }

bool WebRequest::Send(World* world) {
    if (m_transfer->started || m_transfer->done) return false;
    if (!world) world = World::Current();
    if (!world) {
        m_transfer->started = true;
        m_transfer->Fail("no world to run the request", true);
        return false;
    }
    m_transfer->Start(m_transfer, WebRequests::Of(*world), world->GetClock().Now());
    // A transfer completes only in a later poll, so one that is already done here has failed to
    // start.
    return !m_transfer->done;
}

void WebRequest::Abort() { m_transfer->Fail("aborted", false); }

bool WebRequest::IsSent() const { return m_transfer->started; }
bool WebRequest::IsDone() const { return m_transfer->done; }
long WebRequest::ResponseCode() const { return m_transfer->responseCode; }
bool WebRequest::IsHttpError() const { return m_transfer->responseCode >= 400; }
bool WebRequest::IsTransportError() const { return m_transfer->transportError; }
const std::string& WebRequest::Error() const { return m_transfer->error; }
uint64_t WebRequest::DownloadedBytes() const { return m_transfer->downloaded; }
int64_t WebRequest::ContentLength() const { return m_transfer->contentLength; }

float WebRequest::Progress() const {
    const WebTransfer& t = *m_transfer;
    if (t.handler) {
        float own = t.handler->Progress();
        if (own >= 0) return own > 1 ? 1.0f : own;
    }
    // Covers an empty body and one of unknown length, for which the division below cannot give 1.
    if (t.done && !t.transportError) return 1.0f;
    if (t.contentLength <= 0) return 0.0f;
    double p = static_cast<double>(t.downloaded) / static_cast<double>(t.contentLength);
    return static_cast<float>(p > 1 ? 1 : p);
}

std::string WebRequest::RedactUrl(std::string_view url) {
    // The fragment goes first, so a "?" inside it is not taken for a query: "/a?k=1#b" gives
    // "/a?***", "/a#b?c" gives "/a".
    size_t end = url.find('#');
    if (end != std::string_view::npos) url = url.substr(0, end);
    size_t query = url.find('?');
    if (query == std::string_view::npos) return std::string(url);
    return std::string(url.substr(0, query)) + "?***";
}

std::string WebRequest::EncodePath(std::string_view path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so that bytes from 0x80 up give a valid table index: 0xC3 becomes "%C3". "%" is
    // encoded as well, so the path must come in raw.
    for (unsigned char c : path) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string WebRequest::TransferUrl(std::string_view url) {
    constexpr std::string_view kFile = "file://";
    if (!url.empty() && url.front() == '/') return std::string(kFile) + EncodePath(url);
    // The rest counts as a raw path: a "%20" in it becomes "%2520" and a "?" becomes "%3F".
    if (url.substr(0, kFile.size()) == kFile) return std::string(kFile) + EncodePath(url.substr(kFile.size()));
    return std::string(url);
}

}  // namespace lumo::engine
