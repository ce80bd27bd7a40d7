/*
 * Wraps the engine's static server with a request log and a table of per-path answers. The
 * server's callbacks write the log and read the table while the test does the reverse, so one
 * mutex guards both.
 */
#include "tests/support/TestServer.h"

#include <stdexcept>

namespace lumo::test {

TestServer::TestServer(std::string root) {
    // Both callbacks are in place before Start, so even the first request is logged and shaped.
    m_server.onRequest = [this](const RecordedRequest& request) {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(request);
    };
    m_server.shapeResponse = [this](const RecordedRequest& request) {
        std::lock_guard lock(m_mutex);
        auto it = m_rules.find(request.path);
        // A path with no rule gets a default-built one, which answers normally.
        return it == m_rules.end() ? ServeRule{} : it->second;
    };
    std::string error;
    // Port 0 lets the system choose a free port.
    if (!m_server.Start(std::move(root), 0, &error)) throw std::runtime_error("test server cannot listen: " + error);
}

TestServer::~TestServer() { Stop(); }

void TestServer::Stop() { m_server.Stop(); }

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
    // Copied under the lock, so the caller's list stays still while more requests arrive.
    return m_requests;
}

std::vector<RecordedRequest> TestServer::RequestsFor(std::string_view path) const {
    std::lock_guard lock(m_mutex);
    std::vector<RecordedRequest> out;
    for (const auto& r : m_requests)
        if (r.path == path) out.push_back(r);
    return out;
}

}  // namespace lumo::test
