// TestServer: a content server on 127.0.0.1 for tests, serving a directory over
// HTTP/1.1 with keep-alive and single byte ranges. It records every request exactly
// as it arrived and can be told, per path, to misbehave in the ways real networks do.
//
// It is written on plain sockets: the faults below (a lying Content-Length, a reset)
// and the exact request headers (an empty one included) need the wire itself.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace lumo::test {

struct RecordedRequest {
    std::string method;
    std::string target;  // as sent: path and query
    std::string path;    // percent-decoded, without the query
    std::string query;   // as sent, without the "?"
    std::vector<std::pair<std::string, std::string>> headers;  // in order, values trimmed
    int connection = 0;  // which connection carried it, numbered from 1 in accept order

    // The first header of that name (any case); nullopt when absent.
    std::optional<std::string> Header(std::string_view name) const;
};

// How to answer one path. Defaults answer normally: the file (200), a single byte
// range of it (206) when asked, or 404.
struct ServeRule {
    int status = 0;                 // answer this status (400 and up with a short text body);
                                    // 206 sends the whole file with a matching Content-Range
    double delay = 0.0;             // seconds before the status line (a stalled server)
    double rate = 0.0;              // body bytes per second; 0 is as fast as possible
    int64_t cutAfter = -1;          // close the connection after this many body bytes
    int64_t announceLength = -1;    // Content-Length to announce instead of the real one
    int64_t resetAfter = -1;        // reset the connection (RST) after this many body bytes
};

class TestServer {
public:
    // Serves files under `root`; listening when the constructor returns.
    explicit TestServer(std::string root);
    // Stop().
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    // Closes everything and joins every thread; waits and stalls end at once.
    void Stop();

    int Port() const { return m_port; }
    // "http://127.0.0.1:PORT" followed by `pathAndQuery` (which starts with "/").
    std::string Url(std::string_view pathAndQuery) const;

    // Rules match the decoded path exactly and apply to requests that arrive after.
    void SetRule(const std::string& path, const ServeRule& rule);
    void ClearRules();

    // Every request so far, in arrival order, recorded as soon as its head arrived.
    std::vector<RecordedRequest> Requests() const;
    std::vector<RecordedRequest> RequestsFor(std::string_view path) const;
    // Connections accepted so far.
    int ConnectionCount() const { return m_connectionCount.load(); }

private:
    void AcceptLoop();
    void Serve(int fd, int connection);
    // False when the connection must close afterwards (or is already closed).
    bool Answer(int fd, const RecordedRequest& request, bool& closed);
    bool ReadMore(int fd, std::string& buffer) const;
    bool WriteAll(int fd, const char* data, size_t length) const;
    bool WriteBody(int fd, const char* data, size_t length, double rate) const;
    // False when the server stops before `seconds` passed.
    bool Sleep(double seconds) const;

    std::string m_root;
    int m_listenFd = -1;
    int m_wakeFd = -1;  // becomes readable, for good, when the server stops
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_connectionCount{0};
    std::thread m_acceptor;

    mutable std::mutex m_mutex;
    std::vector<std::thread> m_connections;
    std::map<std::string, ServeRule> m_rules;
    std::vector<RecordedRequest> m_requests;
};

}  // namespace lumo::test
