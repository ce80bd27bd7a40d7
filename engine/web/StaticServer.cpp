/*
 * Serves files under one directory over HTTP/1.x on the loopback address, and can shape an answer
 * to be delayed, throttled, cut short, reset or endless. Start binds the port and runs an accept
 * thread, which gives each connection a thread of its own; that thread reads a head, parses it and
 * answers, again and again, until the connection ends. Sockets are non-blocking, and waits also
 * poll one eventfd. Stop writes to it once and nothing reads it, so it stays readable and wakes
 * every waiting thread. A stopped server cannot be started again.
 */
#include "engine/web/StaticServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/sendfile.h>

#include <csignal>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace lumo::engine {
namespace {

// Checked before each further read, so a head may pass this by up to one read before the
// connection is dropped.
constexpr size_t kMaxHead = 64 * 1024;
constexpr double kThrottleTick = 0.01;
constexpr uint64_t kSendSlice = 1 << 20;

bool EqualsNoCase(std::string_view a, std::string_view b) {
    // The casts matter: tolower is undefined for negative values, which a plain char above 127 can
    // be.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string Trim(std::string_view s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) return {};
    size_t e = s.find_last_not_of(" \t");
    return std::string(s.substr(b, e - b + 1));
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Decodes in a single pass, so "%252e" becomes "%2e" and not ".". A '%' without two hex digits
// after it stays as it is, and '+' is not turned into a space.
std::string PercentDecode(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        int hi = -1, lo = -1;
        if (s[i] == '%' && i + 2 < s.size()) {
            hi = HexValue(s[i + 1]);
            lo = HexValue(s[i + 2]);
        }
        if (hi >= 0 && lo >= 0) {
            // For "%2F" the digits are 2 and 15, giving 2 * 16 + 15 = 47, the code of '/'.
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

const char* Reason(int status) {
    switch (status) {
        case 200: return "OK";
        case 206: return "Partial Content";
        case 400: return "Bad Request";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 416: return "Range Not Satisfiable";
        case 500: return "Internal Server Error";
        case 503: return "Service Unavailable";
        // Reached when a response shape forces a status not listed here; the phrase is free text
        // to clients.
        default: return "Status";
    }
}

const char* ContentType(std::string_view path) {
    // The last dot of the whole path counts, not of the file name: "/a.b/file" gives the extension
    // "b/file", which matches nothing and falls to the default type.
    size_t dot = path.rfind('.');
    std::string ext = dot == std::string_view::npos ? "" : std::string(path.substr(dot + 1));
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == "txt" || ext == "lua" || ext == "md") return "text/plain; charset=utf-8";
    if (ext == "json") return "application/json";
    if (ext == "html" || ext == "htm") return "text/html; charset=utf-8";
    if (ext == "png") return "image/png";
    if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
    if (ext == "zip") return "application/zip";
    return "application/octet-stream";
}

enum class RangeResult { None, Satisfiable, Unsatisfiable };

// One range "bytes=a-b", "bytes=a-" or "bytes=-n" against `size`. A form we do
// not serve (several ranges, bad syntax) is ignored, as HTTP allows: the whole file.
RangeResult ParseRange(std::string_view range, uint64_t size, uint64_t& first, uint64_t& last) {
    if (range.substr(0, 6) != "bytes=" || range.find(',') != std::string_view::npos) return RangeResult::None;
    range.remove_prefix(6);
    size_t dash = range.find('-');
    if (dash == std::string_view::npos) return RangeResult::None;
    std::string_view a = range.substr(0, dash), b = range.substr(dash + 1);
    auto number = [](std::string_view s, uint64_t& out) {
        // Nineteen digits at most, since the largest such number still fits in 64 bits; stoull
        // therefore cannot throw here.
        if (s.empty() || s.size() > 19 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        out = std::stoull(std::string(s));
        return true;
    };
    uint64_t x = 0, y = 0;
    if (a.empty()) {
        if (!number(b, y)) return RangeResult::None;
        if (y == 0 || size == 0) return RangeResult::Unsatisfiable;
        // A suffix counts back from the end: with size 1000, "bytes=-200" gives 800 to 999, and
        // "bytes=-5000" is clamped to the whole file, 0 to 999.
        first = y >= size ? 0 : size - y;
        last = size - 1;
        return RangeResult::Satisfiable;
    }
    if (!number(a, x) || (!b.empty() && !number(b, y))) return RangeResult::None;
    if (!b.empty() && y < x) return RangeResult::None;
    // An empty file ends here for any start, so the size - 1 below cannot wrap.
    if (x >= size) return RangeResult::Unsatisfiable;
    first = x;
    // An end past the file is clamped: with size 1000, "bytes=900-2000" gives 900 to 999, which is
    // 100 bytes.
    last = b.empty() ? size - 1 : std::min(y, size - 1);
    return RangeResult::Satisfiable;
}

// Fills the request as far as the text allows even when it returns false, because the caller
// reports malformed requests too. Only the request line decides the result; a header line without
// a colon is skipped.
bool ParseHead(std::string_view text, HttpRequest& request, std::string& version) {
    std::istringstream head{std::string(text)};
    std::string line;
    std::getline(head, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream(line) >> request.method >> request.target >> version;
    size_t q = request.target.find('?');
    // The query is split off before decoding, so an encoded "%3F" stays part of the path. Without
    // a '?', q is npos and substr takes the whole target.
    request.path = PercentDecode(std::string_view(request.target).substr(0, q));
    if (q != std::string::npos) request.query = request.target.substr(q + 1);
    while (std::getline(head, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        request.headers.emplace_back(line.substr(0, colon), Trim(std::string_view(line).substr(colon + 1)));
    }
    return !request.method.empty() && !request.target.empty() && version.rfind("HTTP/1.", 0) == 0;
}

}  // namespace

// What an answer's body comes from: an open file (sent with sendfile) or text.
struct StaticServer::Body {
    int fd = -1;
    // Where the next byte comes from, in the file or in the text alike; WriteChunk moves it on.
    uint64_t offset = 0;
    std::string text;
    ~Body() {
        if (fd >= 0) ::close(fd);
    }
};

std::optional<std::string> HttpRequest::Header(std::string_view name) const {
    // The first match wins when a header is repeated.
    for (const auto& [key, value] : headers)
        if (EqualsNoCase(key, name)) return value;
    return std::nullopt;
}

// Not decoded, unlike path. The view points into target, so it must not outlive the request.
std::string_view HttpRequest::RawPath() const { return std::string_view(target).substr(0, target.find('?')); }

// Expects a path that is already decoded, so that "%2e%2e" is seen as "..". A NUL is refused
// because open would stop reading the name there.
std::optional<std::string> StaticServer::ResolvePath(std::string_view root, std::string_view path) {
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string_view::npos) return std::nullopt;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        // Whole segments are compared: "/a/../b" is refused while "/a..b" passes. The last segment
        // ends at path.size(), after which start is one past it and the loop ends.
        if (path.substr(start, end - start) == "..") return std::nullopt;
        start = end + 1;
    }
    return std::string(root) + std::string(path);
}

// The threads use this object, so they have to be joined before its members go.
StaticServer::~StaticServer() { Stop(); }

bool StaticServer::Start(std::string root, int port, std::string* error) {
    // sendfile has no MSG_NOSIGNAL: a client that goes away mid-body must not end the process.
    static std::once_flag ignorePipe;
    std::call_once(ignorePipe, [] { std::signal(SIGPIPE, SIG_IGN); });
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        if (m_listenFd >= 0) ::close(m_listenFd);
        if (m_wakeFd >= 0) ::close(m_wakeFd);
        m_listenFd = m_wakeFd = -1;
        return false;
    };
    if (m_listenFd >= 0 || m_stopping) return fail("the server was already started");
    if (port < 0 || port > 65535) return fail("port " + std::to_string(port) + " is not a port number");
    struct stat st {};
    if (::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return fail("not a directory: " + root);
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    if (root == "/") root.clear();  // paths start with "/" already
    m_root = std::move(root);

    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_wakeFd < 0 || m_listenFd < 0) return fail(std::string("cannot open a socket: ") + std::strerror(errno));
    // A restarted server may take its port again while old connections linger.
    int one = 1;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Loopback only, so other machines cannot connect.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (::bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        if (errno == EADDRINUSE) return fail("port " + std::to_string(port) + " is in use");
        return fail("cannot listen on port " + std::to_string(port) + ": " + std::strerror(errno));
    }
    // With port 0 the system picks a free one, so the real number is read back from the socket for
    // Url.
    socklen_t len = sizeof addr;
    if (::listen(m_listenFd, 128) != 0 || ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return fail(std::string("cannot listen: ") + std::strerror(errno));
    m_port = ntohs(addr.sin_port);
    // Last, once the sockets, root and port are set, because the new thread and those it makes
    // read them without a lock.
    m_acceptor = std::thread([this] { AcceptLoop(); });
    return true;
}

void StaticServer::Stop() {
    // The exchange lets one caller through; later calls, the destructor's included, find the flag
    // set and return.
    if (m_listenFd < 0 || m_stopping.exchange(true)) return;
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(m_wakeFd, &one, sizeof one);
    // The acceptor goes first: once it has ended nobody adds connections, so the list taken below
    // is complete. The descriptors are closed last, as the connection threads poll the eventfd
    // until they end.
    if (m_acceptor.joinable()) m_acceptor.join();
    std::vector<Connection> connections;
    {
        std::lock_guard lock(m_mutex);
        connections.swap(m_connections);
    }
    for (auto& c : connections) c.thread.join();
    ::close(m_listenFd);
    ::close(m_wakeFd);
}

std::string StaticServer::Url(std::string_view pathAndQuery) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + std::string(pathAndQuery);
}

// Joins the threads whose connections have ended. They are moved out under the lock and joined
// after it, and each has already set its flag as its last step, so the joins are short.
void StaticServer::ReapFinished() {
    std::vector<Connection> done;
    {
        std::lock_guard lock(m_mutex);
        auto split = std::partition(m_connections.begin(), m_connections.end(),
                                    [](const Connection& c) { return !c.finished->load(); });
        std::move(split, m_connections.end(), std::back_inserter(done));
        m_connections.erase(split, m_connections.end());
    }
    for (auto& c : done) c.thread.join();
}

void StaticServer::AcceptLoop() {
    while (!m_stopping) {
        pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        // An interrupted poll leaves revents at zero, so the loop simply goes round again.
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        // The client may have gone between poll and accept; the socket is non-blocking, so this
        // fails instead of hanging.
        if (fd < 0) continue;
        // Head and body go out in separate writes; without this the body waits on a delayed ACK.
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        int connection = ++m_connectionCount;
        ReapFinished();  // a long-running server must not keep every thread it ever made
        // Shared by the thread and its Connection, since the Connection moves about as the vector
        // grows or is partitioned.
        auto finished = std::make_shared<std::atomic<bool>>(false);
        std::lock_guard lock(m_mutex);
        m_connections.push_back(Connection{std::thread([this, fd, connection, finished] {
                                               Serve(fd, connection);
                                               finished->store(true);
                                           }),
                                           finished});
    }
}

// Owns fd and handles requests one after another. The buffer outlives each request because one
// read may bring the start of the next.
void StaticServer::Serve(int fd, int connection) {
    std::string buffer;
    bool keepAlive = true;
    bool closed = false;
    while (keepAlive && !m_stopping) {
        size_t end;
        while ((end = buffer.find("\r\n\r\n")) == std::string::npos)
            if (buffer.size() > kMaxHead || !ReadMore(fd, buffer)) {
                ::close(fd);
                return;
            }
        HttpRequest request;
        request.connection = connection;
        std::string version;
        bool wellFormed = ParseHead(std::string_view(buffer).substr(0, end), request, version);
        // Drops the head and its four-byte blank line, keeping what follows for the next turn.
        buffer.erase(0, end + 4);
        // Runs on the connection's thread, so calls for different connections can overlap.
        if (onRequest) onRequest(request);
        if (!wellFormed) break;  // nothing sensible to answer; the client sees the close

        auto connectionHeader = request.Header("Connection");
        bool clientCloses = version != "HTTP/1.1" || (connectionHeader && EqualsNoCase(*connectionHeader, "close"));
        // A request body is not ours to read; answering and closing keeps the stream in step.
        auto bodyLength = request.Header("Content-Length");
        bool hasBody = request.Header("Transfer-Encoding") || (bodyLength && *bodyLength != "0");
        // Answer stands first so that it runs whatever the other conditions say.
        keepAlive = Answer(fd, request, closed) && !clientCloses && !hasBody;
        // Answer has closed fd already; closing it again could hit a descriptor that another
        // thread has just been given.
        if (closed) return;
    }
    ::close(fd);
}

// Sends one answer and returns whether the connection may carry another request. It sets closed
// when it has closed fd itself; otherwise that stays with Serve. A stop during the delay ends the
// connection with no answer.
bool StaticServer::Answer(int fd, const HttpRequest& request, bool& closed) {
    ResponseShape shape = shapeResponse ? shapeResponse(request) : ResponseShape{};
    if (shape.delay > 0 && !Sleep(shape.delay)) return false;

    Body body;
    uint64_t size = 0;
    int status = 200;
    std::string path;
    if (request.method != "GET" && request.method != "HEAD") {
        status = 405;
    } else if (request.target.front() != '/') {
        status = 400;
    } else if (auto full = ResolvePath(m_root, request.path)) {
        path = *full;
        struct stat st {};
        int file = ::open(full->c_str(), O_RDONLY | O_CLOEXEC);
        // Only regular files are served; a directory opens too, but ends as 404.
        if (file >= 0 && ::fstat(file, &st) == 0 && S_ISREG(st.st_mode)) {
            body.fd = file;
            size = static_cast<uint64_t>(st.st_size);
        } else {
            if (file >= 0) ::close(file);
            status = 404;
        }
    } else {
        status = 403;
    }
    // A forced status replaces the one found. Forcing 404 on an existing file drops the file for a
    // short text, and forcing 200 on a missing one sends the text "200 OK".
    if (shape.status) status = shape.status;
    if (status >= 400 || body.fd < 0) {
        if (body.fd >= 0) ::close(body.fd);
        // Cleared so that Body's destructor does not close the descriptor a second time.
        body.fd = -1;
        body.text = std::to_string(status) + " " + Reason(status) + "\n";
        size = body.text.size();
        path.clear();
    }

    std::string extra;
    uint64_t first = 0, last = size ? size - 1 : 0;
    uint64_t length = size;
    // Only a plain 200 is narrowed; errors and forced statuses ignore the Range header.
    if (status == 200 && request.Header("Range")) {
        switch (ParseRange(*request.Header("Range"), size, first, last)) {
            case RangeResult::Satisfiable:
                status = 206;
                extra = "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                        std::to_string(size) + "\r\n";
                body.offset = first;
                length = last - first + 1;
                break;
            case RangeResult::Unsatisfiable:
                status = 416;
                extra = "Content-Range: bytes */" + std::to_string(size) + "\r\n";
                // Nothing is sent for an unsatisfiable range; the file's size goes in
                // Content-Range instead.
                length = 0;
                break;
            case RangeResult::None: break;
        }
    } else if (status == 206) {
        extra = "Content-Range: bytes 0-" + std::to_string(last) + "/" + std::to_string(size) + "\r\n";
    }

    // What is promised and what is sent may differ. With 1000 bytes and announceLength 5000, the
    // head says 5000 and 1000 follow; with cutAfter 300 it says 1000 and 300 follow. Either way
    // the connection then closes, as the client still waits for more.
    int64_t announced = shape.announceLength >= 0 ? shape.announceLength : static_cast<int64_t>(length);
    int64_t send = std::min<int64_t>(announced, static_cast<int64_t>(length));
    if (shape.cutAfter >= 0) send = std::min(send, shape.cutAfter);
    if (shape.resetAfter >= 0) send = std::min(send, shape.resetAfter);
    bool mustClose = status == 405 || status == 400;

    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) + "\r\n" +
                       "Content-Length: " + std::to_string(announced) + "\r\n" +
                       "Content-Type: " + (path.empty() ? "text/plain; charset=utf-8" : ContentType(path)) +
                       "\r\nAccept-Ranges: bytes\r\n" + extra + (mustClose ? "Connection: close\r\n" : "") + "\r\n";
    bool isGet = request.method == "GET";
    // A chunked head replaces the normal one, since no length can be given. The closing zero-size
    // chunk is never sent, so the connection cannot be used again.
    if (shape.endless && isGet && status < 400) {
        std::string chunkedHead = "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) +
                                  "\r\nTransfer-Encoding: chunked\r\nContent-Type: text/plain\r\n\r\n";
        uint64_t sent = 0;
        if (WriteAll(fd, chunkedHead.data(), chunkedHead.size())) WriteEndless(fd, body, length, sent);
        if (onAnswered) onAnswered(request, status, sent);
        return false;
    }
    // MSG_MORE lets the kernel join the head with the first body bytes. It is set only when a body
    // follows, or the head could be held back waiting for more.
    bool ok = WriteAll(fd, head.data(), head.size(), isGet && send > 0 ? MSG_MORE : 0);
    uint64_t sent = 0;
    if (ok && isGet) ok = WriteBody(fd, body, static_cast<uint64_t>(send), shape.rate, sent);
    if (onAnswered) onAnswered(request, status, sent);

    if (shape.resetAfter >= 0) {
        // A zero linger turns close() into a reset instead of an orderly end.
        linger abort{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        ::close(fd);
        closed = true;
        return false;
    }
    // A body short of its announced length can only end with the connection.
    return ok && !mustClose && (send == announced || !isGet);
}

// Appends whatever one successful recv brings, then returns so that the caller can look for the
// end of the head. False means the client closed, an error, or a stop. There is no time limit, so
// an idle connection waits here.
bool StaticServer::ReadMore(int fd, std::string& buffer) const {
    char chunk[16 * 1024];
    for (;;) {
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n > 0) {
            buffer.append(chunk, static_cast<size_t>(n));
            return true;
        }
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return false;
        pollfd fds[2] = {{fd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) return false;
        if (fds[1].revents) return false;
    }
}

// False on a stop or a failed poll. An interrupted poll returns true, and the caller's next send
// or sendfile just tries again.
bool StaticServer::WaitWritable(int fd) const {
    pollfd fds[2] = {{fd, POLLOUT, 0}, {m_wakeFd, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) return false;
    return !fds[1].revents;
}

// A send may take only part of the data, so the pointer and length advance until nothing is left.
bool StaticServer::WriteAll(int fd, const char* data, size_t length, int flags) const {
    while (length > 0) {
        ssize_t n = ::send(fd, data, length, MSG_NOSIGNAL | flags);
        if (n > 0) {
            data += n;
            length -= static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
        if (!WaitWritable(fd)) return false;
    }
    return true;
}

// Sends the next length bytes from either source and moves body.offset on, so repeated calls
// continue where the last ended. The length must not run past the text. For a file, sent also
// counts the part that went out before a failure.
bool StaticServer::WriteChunk(int fd, Body& body, uint64_t length, uint64_t& sent) const {
    if (body.fd < 0) {
        size_t from = static_cast<size_t>(body.offset);
        if (!WriteAll(fd, body.text.data() + from, static_cast<size_t>(length))) return false;
        body.offset += length;
        sent += length;
        return true;
    }
    while (length > 0) {
        // Given an offset pointer, sendfile leaves the file's own position alone; the local copy
        // is discarded and body.offset moves by what was really sent.
        off_t offset = static_cast<off_t>(body.offset);
        ssize_t n = ::sendfile(fd, body.fd, &offset, static_cast<size_t>(std::min(length, kSendSlice)));
        if (n > 0) {
            body.offset += static_cast<uint64_t>(n);
            sent += static_cast<uint64_t>(n);
            length -= static_cast<uint64_t>(n);
            continue;
        }
        if (n == 0) return false;  // the file shrank under us
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
        if (!WaitWritable(fd)) return false;
        if (m_stopping) return false;
    }
    return true;
}

void StaticServer::WriteEndless(int fd, Body& body, uint64_t length, uint64_t& sent) const {
    std::string piece;
    if (body.fd < 0) {
        piece = body.text;
    } else {
        // Starts at body.offset, so a requested range decides which bytes are repeated.
        piece.resize(static_cast<size_t>(std::min<uint64_t>(length, 64 * 1024)));
        ssize_t n = ::pread(body.fd, piece.data(), piece.size(), static_cast<off_t>(body.offset));
        piece.resize(n > 0 ? static_cast<size_t>(n) : 0);
    }
    // An empty or unreadable body still needs something to repeat; doubling an empty string would
    // never end.
    if (piece.empty()) piece = "\n";
    while (piece.size() < 64 * 1024) piece += piece;
    char size[32];
    // The chunk size goes in hex. A 10-byte body doubles to 81920 bytes, written as 14000; sent
    // counts those bytes without the chunk framing.
    std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
    std::string chunk = size + piece + "\r\n";
    while (!m_stopping && WriteAll(fd, chunk.data(), chunk.size())) sent += piece.size();
}

bool StaticServer::WriteBody(int fd, Body& body, uint64_t length, double rate, uint64_t& sent) const {
    if (rate <= 0) return WriteChunk(fd, body, length, sent);
    // At 50000 bytes per second a tick sends 500. At 50 it would round down to 0 and never finish,
    // hence the minimum of one byte.
    uint64_t slice = std::max<uint64_t>(1, static_cast<uint64_t>(rate * kThrottleTick));
    while (length > 0) {
        uint64_t n = std::min(slice, length);
        if (!WriteChunk(fd, body, n, sent)) return false;
        length -= n;
        // No pause after the last slice, so the answer is reported as soon as it is out.
        if (length > 0 && !Sleep(kThrottleTick)) return false;
    }
    return true;
}

// Waits on the eventfd instead of sleeping outright, so Stop can cut it short. True means the full
// time passed without a stop.
bool StaticServer::Sleep(double seconds) const {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        // Worked out afresh each turn, so an interrupted poll does not lengthen the wait. Less
        // than a millisecond left counts as done.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return !m_stopping;
        pollfd wake{m_wakeFd, POLLIN, 0};
        int n = ::poll(&wake, 1, static_cast<int>(left.count()));
        if (n > 0 || (n < 0 && errno != EINTR)) return false;
    }
}

}  // namespace lumo::engine
