// StaticServer: serves one directory over HTTP/1.1 on 127.0.0.1, the content
// server of `lumo serve` and of the download tests. Keep-alive, single byte ranges
// (206), 404 for what is not a file, 403 for paths that would leave the root.
// One thread per connection; files go out with sendfile, never whole in memory.
//
// It is written on plain sockets so that a test layer can shape an answer on the
// wire itself (stall, throttle, cut, reset, lie about the length) and see the
// request headers exactly as sent, an empty one included.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace lumo::engine {

struct HttpRequest {
    std::string method;
    std::string target;  // as sent: path and query
    std::string path;    // percent-decoded, without the query
    std::string query;   // as sent, without the "?"
    std::vector<std::pair<std::string, std::string>> headers;  // in order, values trimmed
    int connection = 0;  // which connection carried it, numbered from 1 in accept order

    // The first header of that name (any case); nullopt when absent.
    std::optional<std::string> Header(std::string_view name) const;
    // The target's path as sent, without the query: what a log may show.
    std::string_view RawPath() const;
};

// How to deliver one answer. The defaults answer normally; the other values let a
// test layer imitate a broken network.
struct ResponseShape {
    int status = 0;               // answer this status (400 and up with a short text body);
                                  // 206 sends the whole file with a matching Content-Range
    double delay = 0.0;           // seconds before the status line (a stalled server)
    double rate = 0.0;            // body bytes per second; 0 is as fast as possible
    int64_t cutAfter = -1;        // close the connection after this many body bytes
    int64_t announceLength = -1;  // Content-Length to announce instead of the real one
    int64_t resetAfter = -1;      // reset the connection (RST) after this many body bytes
    bool endless = false;         // a chunked body that never ends: the answer's bytes
                                  // over and over until the client leaves
};

class StaticServer {
public:
    // Hooks, set before Start; called on connection threads, so they must be thread-safe.
    // Each request as soon as its head arrived, before it is answered.
    std::function<void(const HttpRequest&)> onRequest;
    // The shape of the answer to a request; normal when unset.
    std::function<ResponseShape(const HttpRequest&)> shapeResponse;
    // After the answer went out: its status and the body bytes actually sent.
    std::function<void(const HttpRequest&, int status, uint64_t bodyBytes)> onAnswered;

    StaticServer() = default;
    // Stop().
    ~StaticServer();
    StaticServer(const StaticServer&) = delete;
    StaticServer& operator=(const StaticServer&) = delete;

    // Serves the files under `root` on 127.0.0.1:`port` (0 picks a free port);
    // listening when it returns true. False with a one-line reason in `error` when
    // the root is not a directory, the port is taken, or it is already started.
    bool Start(std::string root, int port = 0, std::string* error = nullptr);
    // Closes every connection and joins every thread; delays and stalls end at once.
    void Stop();

    bool IsRunning() const { return m_listenFd >= 0 && !m_stopping.load(); }
    int Port() const { return m_port; }
    // "http://127.0.0.1:PORT" followed by `pathAndQuery` (which starts with "/").
    std::string Url(std::string_view pathAndQuery) const;
    // Connections accepted so far.
    int ConnectionCount() const { return m_connectionCount.load(); }

    // The file a decoded request path names under `root`; nullopt when the path is
    // not absolute, holds a NUL, or has a ".." segment (it would leave the root).
    static std::optional<std::string> ResolvePath(std::string_view root, std::string_view path);

private:
    struct Connection {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };
    struct Body;

    void AcceptLoop();
    void Serve(int fd, int connection);
    // False when the connection must close afterwards; `closed` when it already is.
    bool Answer(int fd, const HttpRequest& request, bool& closed);
    void ReapFinished();
    bool ReadMore(int fd, std::string& buffer) const;
    bool WaitWritable(int fd) const;
    bool WriteAll(int fd, const char* data, size_t length, int flags = 0) const;
    // Sends `length` bytes of the body at `rate`; adds what went out to `sent`.
    bool WriteBody(int fd, Body& body, uint64_t length, double rate, uint64_t& sent) const;
    bool WriteChunk(int fd, Body& body, uint64_t length, uint64_t& sent) const;
    // The endless chunked body of `body`'s first bytes; ends when the client leaves.
    void WriteEndless(int fd, Body& body, uint64_t length, uint64_t& sent) const;
    // False when the server stops before `seconds` passed.
    bool Sleep(double seconds) const;

    std::string m_root;
    int m_listenFd = -1;
    int m_wakeFd = -1;  // becomes readable, for good, when the server stops
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_connectionCount{0};
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::vector<Connection> m_connections;
};

}  // namespace lumo::engine
