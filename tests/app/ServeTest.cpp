// `lumo serve` in-process: it serves a folder that a web request can read, logs each
// request, refuses paths that leave the folder, and stops on request; bad command
// lines and a taken port give one line and exit code 2.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "app/Commands.h"
#include "app/Serve.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/web/BufferReceiveHandler.h"
#include "engine/web/StaticServer.h"
#include "engine/web/WebRequest.h"
#include "engine/web/WebRequests.h"
#include "tests/support/TempDir.h"

namespace lumo::app {
namespace {

using lumo::test::TempDir;

// One request on a fresh connection, exactly as written; the whole answer.
std::string RawExchange(int port, const std::string& request) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    std::string answer;
    // MSG_NOSIGNAL turns a connection closed by the peer into a send error instead of a signal
    // that would kill the test process. Reading goes on until the server closes the connection, so
    // requests must carry "Connection: close" for the loop to end promptly.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        char chunk[4096];
        ssize_t n;
        while ((n = ::recv(fd, chunk, sizeof chunk, 0)) > 0) answer.append(chunk, static_cast<size_t>(n));
    }
    ::close(fd);
    // A failed connect or send leaves this empty, which then fails the caller's status line check.
    return answer;
}

class ServeTest : public ::testing::Test {
protected:
    void SetUp() override { engine::Log::SetConsole(false); }
    TempDir dir;
};

TEST_F(ServeTest, ServesTheFolderLogsRequestsAndRefusesToLeaveIt) {
    dir.Write("root/mainapp/mainapp.txt", "hub file list");
    // This file is a sibling of the served root, and its text is the marker that no answer may
    // contain.
    dir.Write("secret.txt", "outside the served folder");
    std::ostringstream out, err;
    // Port 0 lets the system pick a free port. The promise carries the chosen number out of the
    // serving thread, and waiting on it also keeps the first request from being sent before the
    // server listens.
    std::promise<int> listening;
    std::thread serving([&] {
        ServeOptions options{(dir / "root"), 0};
        int code = Serve(options, out, err, [&](int port) { listening.set_value(port); });
        EXPECT_EQ(code, 0);
    });
    const int port = listening.get_future().get();
    ASSERT_GT(port, 0);

    {
        engine::World world;
        // The query must not stop the file from being found, and its value must not turn up in the
        // log checked at the end.
        engine::WebRequest request("http://127.0.0.1:" + std::to_string(port) + "/mainapp/mainapp.txt?key=SECRET");
        auto* body = request.SetReceiveHandler(std::make_unique<engine::BufferReceiveHandler>());
        request.Send(&world);
        // Each check first waits for web activity, so the loop does not spin while the answer is
        // on its way.
        ASSERT_TRUE(world.RunUntil(
            [&] {
                engine::WebRequests::Of(world).WaitForActivity(20);
                return request.IsDone();
            },
            500));
        EXPECT_EQ(request.ResponseCode(), 200);
        EXPECT_EQ(body->Text(), "hub file list");
    }
    struct Case {
        const char* name;
        std::string target;
        const char* statusLine;
    };
    // The encoded case needs two parent segments: the first only climbs from mainapp back to the
    // root, the second leaves it. The absolute path gets 404 rather than 403 because it is looked
    // up below the root, where no such file exists.
    const Case cases[] = {
        {"dot segments", "/../secret.txt", "HTTP/1.1 403"},
        {"encoded dot segments", "/mainapp/%2e%2e/%2E%2E/secret.txt", "HTTP/1.1 403"},
        {"absolute path", "//" + (dir / "secret.txt"), "HTTP/1.1 404"},
        {"not a path", "secret.txt", "HTTP/1.1 400"},
        {"missing", "/mainapp/none.txt", "HTTP/1.1 404"},
        {"byte range", "/mainapp/mainapp.txt", "HTTP/1.1 206"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Range ends are inclusive and count from 0: in "hub file list", bytes 4 to 7 are "file",
        // four bytes.
        std::string range = std::string(c.name) == "byte range" ? "Range: bytes=4-7\r\n" : "";
        std::string answer =
            RawExchange(port, "GET " + c.target + " HTTP/1.1\r\nHost: x\r\n" + range + "Connection: close\r\n\r\n");
        // Finding the text at position 0 means the answer starts with it.
        EXPECT_EQ(answer.rfind(c.statusLine, 0), 0u) << answer;
        EXPECT_EQ(answer.find("outside the served folder"), std::string::npos);
        if (!range.empty()) {
            // The blank line ends the headers, so this match proves that the body is exactly the
            // requested range.
            EXPECT_TRUE(answer.ends_with("\r\n\r\nfile")) << answer;
        }
    }

    // The serving thread writes to out and err, so it has to be stopped and joined before either
    // stream is read.
    StopServe();
    serving.join();
    const std::string log = out.str();
    EXPECT_EQ(log.rfind("lumo serve: serving " + (dir / "root") + " at http://127.0.0.1:" + std::to_string(port) + "/", 0),
              0u)
        << log;
    // A log line holds method, path, status and body size: "hub file list" is 13 bytes, and the
    // query sent with this request is gone.
    EXPECT_NE(log.find("\nGET /mainapp/mainapp.txt 200 13\n"), std::string::npos) << log;
    // The size is left open, since the length of the refusal's body is not part of the check.
    EXPECT_NE(log.find("\nGET /../secret.txt 403 "), std::string::npos) << log;
    EXPECT_NE(log.find("\nGET /mainapp/mainapp.txt 206 4\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("SECRET"), std::string::npos) << "no query string in the log";
    EXPECT_TRUE(log.ends_with("lumo serve: stopped\n")) << log;
    EXPECT_EQ(err.str(), "");
}

TEST_F(ServeTest, BadCommandLinesAndATakenPortGiveOneLineAndExitTwo) {
    std::filesystem::create_directories(dir / "root");
    engine::StaticServer taken;
    // This server keeps its port for the whole test, which makes the last case fail on binding
    // rather than on its arguments.
    ASSERT_TRUE(taken.Start(dir / "root"));
    // The cases cover a missing or nonexistent folder, an option without its value, ports that are
    // not numbers or lie outside 0 to 65535, an unknown option and a second folder.
    std::vector<std::vector<std::string>> cases = {
        {"serve"},
        {"serve", dir / "missing"},
        {"serve", dir / "root", "--port"},
        {"serve", dir / "root", "--port", "http"},
        {"serve", dir / "root", "--port", "70000"},
        {"serve", dir / "root", "--port", "-1"},
        {"serve", dir / "root", "--verbose"},
        {"serve", dir / "root", dir / "root"},
        {"serve", dir / "root", "--port", std::to_string(taken.Port())},
    };
    for (auto& args : cases) {
        // Fresh streams for each case let the newline count below stand for that one command.
        std::ostringstream out, err;
        int code = RunCommand(args, out, err);
        const std::string line = err.str();
        EXPECT_EQ(code, 2) << args.back();
        EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
        EXPECT_EQ(line.rfind("lumo serve: ", 0), 0u) << line;
    }
    std::ostringstream out, err;
    EXPECT_EQ(RunCommand({"--help"}, out, err), 0);
    EXPECT_NE(out.str().find("lumo serve DIR [--port N]"), std::string::npos);
}

}  // namespace
}  // namespace lumo::app
