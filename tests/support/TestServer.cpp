#include "tests/support/TestServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace lumo::test {
namespace {

constexpr size_t kMaxHead = 64 * 1024;
constexpr double kThrottleTick = 0.01;

bool EqualsNoCase(std::string_view a, std::string_view b) {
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

std::string PercentDecode(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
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
        default: return "Status";
    }
}

// Parses "bytes=a-b", "bytes=a-" and "bytes=-n" against `size`; false when unsatisfiable.
bool ParseRange(std::string_view spec, size_t size, size_t& first, size_t& last) {
    if (spec.substr(0, 6) != "bytes=" || spec.find(',') != std::string_view::npos) return false;
    spec.remove_prefix(6);
    size_t dash = spec.find('-');
    if (dash == std::string_view::npos || size == 0) return false;
    std::string a(spec.substr(0, dash)), b(spec.substr(dash + 1));
    try {
        if (a.empty()) {
            size_t n = std::stoull(b);
            if (n == 0) return false;
            first = n >= size ? 0 : size - n;
            last = size - 1;
        } else {
            first = std::stoull(a);
            last = b.empty() ? size - 1 : std::min<size_t>(std::stoull(b), size - 1);
        }
    } catch (const std::exception&) {
        return false;
    }
    return first <= last && first < size;
}

// Reads a regular file under `root`; refuses ".." so tests cannot escape it.
bool LoadFile(const std::string& root, const std::string& path, std::string& out) {
    if (path.empty() || path.front() != '/' || path.find("/../") != std::string::npos ||
        path.ends_with("/..") || path.find('\0') != std::string::npos)
        return false;
    std::string full = root + path;
    struct stat st {};
    if (stat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    std::ifstream in(full, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return static_cast<bool>(in);
}

}  // namespace

std::optional<std::string> RecordedRequest::Header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (EqualsNoCase(key, name)) return value;
    return std::nullopt;
}

TestServer::TestServer(std::string root) : m_root(std::move(root)) {
    while (m_root.size() > 1 && m_root.back() == '/') m_root.pop_back();
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;  // the kernel picks a free port
    socklen_t len = sizeof addr;
    if (m_wakeFd < 0 || m_listenFd < 0 || bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(m_listenFd, 64) != 0 || getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        std::string why = std::strerror(errno);
        if (m_listenFd >= 0) close(m_listenFd);
        if (m_wakeFd >= 0) close(m_wakeFd);
        throw std::runtime_error("test server cannot listen: " + why);
    }
    m_port = ntohs(addr.sin_port);
    m_acceptor = std::thread([this] { AcceptLoop(); });
}

TestServer::~TestServer() { Stop(); }

void TestServer::Stop() {
    if (m_stopping.exchange(true)) return;
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(m_wakeFd, &one, sizeof one);
    if (m_acceptor.joinable()) m_acceptor.join();
    std::vector<std::thread> connections;
    {
        std::lock_guard lock(m_mutex);
        connections.swap(m_connections);
    }
    for (auto& t : connections) t.join();
    close(m_listenFd);
    close(m_wakeFd);
}

std::string TestServer::Url(std::string_view pathAndQuery) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + std::string(pathAndQuery);
}

void TestServer::SetRule(const std::string& path, const ServeRule& rule) {
    std::lock_guard lock(m_mutex);
    m_rules[path] = rule;
}

void TestServer::ClearRules() {
    std::lock_guard lock(m_mutex);
    m_rules.clear();
}

std::vector<RecordedRequest> TestServer::Requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::vector<RecordedRequest> TestServer::RequestsFor(std::string_view path) const {
    std::lock_guard lock(m_mutex);
    std::vector<RecordedRequest> out;
    for (const auto& r : m_requests)
        if (r.path == path) out.push_back(r);
    return out;
}

void TestServer::AcceptLoop() {
    while (!m_stopping) {
        pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) continue;
        // Head and body go out in separate writes; without this the body waits on a delayed ACK.
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        int connection = ++m_connectionCount;
        std::lock_guard lock(m_mutex);
        m_connections.emplace_back([this, fd, connection] { Serve(fd, connection); });
    }
}

void TestServer::Serve(int fd, int connection) {
    std::string buffer;
    bool keepAlive = true;
    bool closed = false;
    while (keepAlive && !m_stopping) {
        size_t end;
        while ((end = buffer.find("\r\n\r\n")) == std::string::npos)
            if (buffer.size() > kMaxHead || !ReadMore(fd, buffer)) {
                close(fd);
                return;
            }
        std::istringstream head(buffer.substr(0, end));
        buffer.erase(0, end + 4);

        RecordedRequest request;
        request.connection = connection;
        std::string line, version;
        std::getline(head, line);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream(line) >> request.method >> request.target >> version;
        size_t q = request.target.find('?');
        request.path = PercentDecode(request.target.substr(0, q));
        if (q != std::string::npos) request.query = request.target.substr(q + 1);
        while (std::getline(head, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            size_t colon = line.find(':');
            if (colon == std::string::npos) continue;
            request.headers.emplace_back(line.substr(0, colon), Trim(std::string_view(line).substr(colon + 1)));
        }
        {
            std::lock_guard lock(m_mutex);
            m_requests.push_back(request);
        }
        auto connectionHeader = request.Header("Connection");
        bool clientCloses = version != "HTTP/1.1" || (connectionHeader && EqualsNoCase(*connectionHeader, "close"));
        keepAlive = Answer(fd, request, closed) && !clientCloses;
        if (closed) return;
    }
    close(fd);
}

bool TestServer::Answer(int fd, const RecordedRequest& request, bool& closed) {
    ServeRule rule;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_rules.find(request.path);
        if (it != m_rules.end()) rule = it->second;
    }
    if (rule.delay > 0 && !Sleep(rule.delay)) return false;

    std::string body;
    bool found = LoadFile(m_root, request.path, body);
    int status = rule.status ? rule.status : found ? 200 : 404;
    if (request.method != "GET" && request.method != "HEAD") status = 405;
    if (status >= 400 || !found) body = std::to_string(status) + " " + Reason(status) + "\n";

    std::string extra;
    size_t first = 0, last = body.empty() ? 0 : body.size() - 1;
    if (status == 200 && request.Header("Range")) {
        if (ParseRange(*request.Header("Range"), body.size(), first, last)) {
            status = 206;
            extra = "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                    std::to_string(body.size()) + "\r\n";
            body = body.substr(first, last - first + 1);
        } else {
            status = 416;
            extra = "Content-Range: bytes */" + std::to_string(body.size()) + "\r\n";
            body.clear();
        }
    } else if (status == 206) {
        extra = "Content-Range: bytes 0-" + std::to_string(last) + "/" + std::to_string(body.size()) + "\r\n";
    }

    int64_t announced = rule.announceLength >= 0 ? rule.announceLength : static_cast<int64_t>(body.size());
    int64_t send = std::min<int64_t>(announced, static_cast<int64_t>(body.size()));
    if (rule.cutAfter >= 0) send = std::min(send, rule.cutAfter);
    if (rule.resetAfter >= 0) send = std::min(send, rule.resetAfter);

    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) + "\r\n" +
                       "Content-Length: " + std::to_string(announced) + "\r\n" +
                       "Content-Type: application/octet-stream\r\nAccept-Ranges: bytes\r\n" + extra + "\r\n";
    bool ok = WriteAll(fd, head.data(), head.size());
    if (ok && request.method == "GET") ok = WriteBody(fd, body.data(), static_cast<size_t>(send), rule.rate);

    if (rule.resetAfter >= 0) {
        // A zero linger turns close() into a reset instead of an orderly end.
        linger abort{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        close(fd);
        closed = true;
        return false;
    }
    // A body short of its announced length can only end with the connection.
    return ok && (send == announced || request.method == "HEAD");
}

bool TestServer::ReadMore(int fd, std::string& buffer) const {
    char chunk[16 * 1024];
    for (;;) {
        ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n > 0) {
            buffer.append(chunk, static_cast<size_t>(n));
            return true;
        }
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return false;
        pollfd fds[2] = {{fd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR) return false;
        if (fds[1].revents) return false;
    }
}

bool TestServer::WriteAll(int fd, const char* data, size_t length) const {
    while (length > 0) {
        ssize_t n = send(fd, data, length, MSG_NOSIGNAL);
        if (n > 0) {
            data += n;
            length -= static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
        pollfd fds[2] = {{fd, POLLOUT, 0}, {m_wakeFd, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR) return false;
        if (fds[1].revents) return false;
    }
    return true;
}

bool TestServer::WriteBody(int fd, const char* data, size_t length, double rate) const {
    if (rate <= 0) return WriteAll(fd, data, length);
    size_t slice = std::max<size_t>(1, static_cast<size_t>(rate * kThrottleTick));
    while (length > 0) {
        size_t n = std::min(slice, length);
        if (!WriteAll(fd, data, n)) return false;
        data += n;
        length -= n;
        if (length > 0 && !Sleep(kThrottleTick)) return false;
    }
    return true;
}

bool TestServer::Sleep(double seconds) const {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return !m_stopping;
        pollfd wake{m_wakeFd, POLLIN, 0};
        int n = poll(&wake, 1, static_cast<int>(left.count()));
        if (n > 0 || (n < 0 && errno != EINTR)) return false;
    }
}

}  // namespace lumo::test
