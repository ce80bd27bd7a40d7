/*
 * Runs a static file server until it is asked to stop. Stop requests share one path: a signal
 * handler or another thread calls StopServe, which adds to an eventfd, and Serve wakes from its
 * poll on that descriptor. The descriptor belongs to the whole process and holds requests until
 * they are read, so Serve drains it before starting. Request lines and Serve's own output lines
 * share one mutex, so they do not mix.
 */
#include "app/Serve.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <mutex>
#include <ostream>

#include "engine/web/StaticServer.h"

namespace lumo::app {
namespace {

constexpr const char* kServeHelp = R"(Usage: lumo serve DIR [--port N]

Serves the files under DIR over HTTP on 127.0.0.1 until Ctrl-C, one line per request.
  --port N    the port to listen on (default 0: a free port, printed at start)
)";

// Made once and never closed, so a signal handler can always write to it.
int WakeFd() {
    // Serve calls this before it installs its handlers, so OnSignal finds the static already made.
    // Non-blocking matters to Serve's drain loop, whose last read would otherwise hang on a zero
    // counter.
    static const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    return fd;
}

void OnSignal(int) { StopServe(); }

// Request paths come from the network: keep control bytes off the terminal.
std::string Printable(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return out;
}

// SIGINT and SIGTERM stop the server while it runs; the previous handlers come back after.
class SignalScope {
public:
    SignalScope() {
        struct sigaction action {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &m_int);
        sigaction(SIGTERM, &action, &m_term);
    }
    ~SignalScope() {
        sigaction(SIGINT, &m_int, nullptr);
        sigaction(SIGTERM, &m_term, nullptr);
    }
    SignalScope(const SignalScope&) = delete;
    SignalScope& operator=(const SignalScope&) = delete;

private:
    struct sigaction m_int {};
    struct sigaction m_term {};
};

}  // namespace

void StopServe() {
    uint64_t one = 1;
    int fd = WakeFd();
    // The result can be ignored: a non-blocking write is refused when the counter is full, and
    // then the descriptor is readable anyway.
    if (fd >= 0) [[maybe_unused]] ssize_t n = ::write(fd, &one, sizeof one);
}

bool ParseServeOptions(const std::vector<std::string>& args, ServeOptions& options, std::string& error) {
    bool haveDir = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--port") {
            if (i + 1 >= args.size()) {
                error = "--port needs a value";
                return false;
            }
            const std::string& v = args[++i];
            int port = -1;
            // The whole value must be consumed: 80x stops at the x, 99999999999 overflows int, and
            // 70000 parses but fails the range test.
            auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), port);
            if (ec != std::errc() || p != v.data() + v.size() || port < 0 || port > 65535) {
                error = "--port must be a number from 0 to 65535, not '" + v + "'";
                return false;
            }
            options.port = port;
        } else if (!a.empty() && a[0] == '-') {
            error = "unknown option " + a;
            return false;
        } else if (!haveDir) {
            haveDir = true;
            options.dir = a;
        } else {
            error = "unexpected argument " + a;
            return false;
        }
    }
    if (!haveDir || options.dir.empty()) {
        error = "needs a directory to serve";
        return false;
    }
    return true;
}

int Serve(const ServeOptions& options, std::ostream& out, std::ostream& err,
          const std::function<void(int port)>& onListening) {
    int wake = WakeFd();
    // poll skips a negative descriptor, so without this check the wait below would never hear a
    // stop.
    if (wake < 0) {
        err << "lumo serve: cannot make its stop signal\n";
        return 1;
    }
    uint64_t drained = 0;
    // One read returns the whole count and resets it to zero: after three old stops the first read
    // takes 3 and the second fails, which ends the loop.
    while (::read(wake, &drained, sizeof drained) > 0) {
    }  // an old stop request must not end this run

    std::mutex outMutex;
    engine::StaticServer server;
    server.onAnswered = [&](const engine::HttpRequest& request, int status, uint64_t bytes) {
        std::lock_guard lock(outMutex);
        out << Printable(request.method) << " " << Printable(request.RawPath()) << " " << status << " " << bytes
            << "\n"
            << std::flush;
    };
    // In place before Start, so a Ctrl-C during startup is held in the counter and ends the first
    // poll at once.
    SignalScope signals;
    std::string error;
    if (!server.Start(options.dir, options.port, &error)) {
        err << "lumo serve: " << error << "\n";
        return 2;
    }
    {
        // The lock ends with this block: a request made from onListening is logged under the same
        // mutex and could otherwise wait for good.
        std::lock_guard lock(outMutex);
        out << "lumo serve: serving " << options.dir << " at " << server.Url("/") << " (Ctrl-C stops)\n" << std::flush;
    }
    if (onListening) onListening(server.Port());

    for (;;) {
        pollfd fd{wake, POLLIN, 0};
        int n = ::poll(&fd, 1, -1);
        if (n > 0) break;
        // EINTR means only that some signal arrived. If it was SIGINT or SIGTERM the counter is
        // already raised, and the next poll returns at once.
        if (n < 0 && errno != EINTR) break;
    }
    server.Stop();
    std::lock_guard lock(outMutex);
    out << "lumo serve: stopped\n" << std::flush;
    return 0;
}

int ServeCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // Looked for first and in any position, so help wins even over arguments that would not parse.
    for (const auto& a : args)
        if (a == "--help" || a == "-h") {
            out << kServeHelp;
            return 0;
        }
    ServeOptions options;
    std::string error;
    if (!ParseServeOptions(args, options, error)) {
        err << "lumo serve: " << error << " (see lumo serve --help)\n";
        return 2;
    }
    return Serve(options, out, err);
}

}  // namespace lumo::app
