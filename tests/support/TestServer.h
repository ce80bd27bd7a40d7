// TestServer: the loopback content server of the tests. It is the engine's
// StaticServer on a free port, plus what tests need on top: every request recorded
// exactly as it arrived, and per-path rules that make it misbehave in the ways real
// networks do (a status, a stall, a slow body, a cut, a reset, a lying length).
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/web/StaticServer.h"

namespace lumo::test {

using RecordedRequest = engine::HttpRequest;

// How to answer one path. Defaults answer normally: the file (200), a single byte
// range of it (206) when asked, or 404.
using ServeRule = engine::ResponseShape;

class TestServer {
public:
    // Serves files under `root`; listening when the constructor returns. Throws
    // when it cannot listen.
    explicit TestServer(std::string root);
    // Stop().
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    // Closes everything and joins every thread; waits and stalls end at once.
    void Stop();

    int Port() const { return m_server.Port(); }
    // "http://127.0.0.1:PORT" followed by `pathAndQuery` (which starts with "/").
    std::string Url(std::string_view pathAndQuery) const { return m_server.Url(pathAndQuery); }

    // Rules match the decoded path exactly and apply to requests that arrive after.
    void SetRule(const std::string& path, const ServeRule& rule);
    void ClearRules();

    // Every request so far, in arrival order, recorded as soon as its head arrived.
    std::vector<RecordedRequest> Requests() const;
    std::vector<RecordedRequest> RequestsFor(std::string_view path) const;
    // Connections accepted so far.
    int ConnectionCount() const { return m_server.ConnectionCount(); }

private:
    mutable std::mutex m_mutex;
    std::map<std::string, ServeRule> m_rules;
    std::vector<RecordedRequest> m_requests;
    engine::StaticServer m_server;  // last: its threads stop before the state they use goes
};

}  // namespace lumo::test
