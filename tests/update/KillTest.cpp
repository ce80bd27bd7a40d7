// Crash safety, proven: a real hub update runs in a child process against a
// throttled loopback server and is killed with SIGKILL at random moments (any
// time, while files arrive, and inside the swap). After every kill each installed
// file holds either its old bytes or the bytes the new list names, and the local
// list is either the old or the new one; a restart against a normal server then
// converges to the new list.
//
// It runs unsigned and with signed content (the same folder, signed; the record
// of the newest statement must survive the kills too).
//
// The seed is fixed. LUMO_KILL_COUNT sets how many kills to make (default 50); a
// longer run: LUMO_KILL_COUNT=500 ctest --preset test -R UpdateKill.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/update/ServiceTestSupport.h"
#include "update/ContentPublish.h"
#include "update/ContentStatement.h"

extern char** environ;

namespace lumo::update_test {
namespace {

using Clock = std::chrono::steady_clock;

class ChildProcess {
public:
    // `key`: the content key the child trusts ("" for none).
    ChildProcess(const std::string& writable, const std::string& url, const std::string& key) {
        int fds[2];
        if (::pipe(fds) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
        std::string exe = LUMO_UPDATE_CHILD;
        std::vector<char*> argv = {exe.data(), const_cast<char*>(writable.c_str()), const_cast<char*>(url.c_str())};
        if (!key.empty()) argv.push_back(const_cast<char*>(key.c_str()));
        argv.push_back(nullptr);
        int rc = posix_spawn(&m_pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        m_fd = fds[0];
        if (rc != 0) throw std::runtime_error("cannot start " + exe);
        ::fcntl(m_fd, F_SETFL, O_NONBLOCK);
    }
    ~ChildProcess() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        ::close(m_fd);
    }

    // Reads what the child printed until `until` or until a line starts with `prefix`.
    bool ReadUntil(Clock::time_point until, const std::string& prefix = "") {
        for (;;) {
            if (!prefix.empty())
                for (const auto& l : lines)
                    if (l.rfind(prefix, 0) == 0) return true;
            auto now = Clock::now();
            if (now >= until) return false;
            pollfd p{m_fd, POLLIN, 0};
            int ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count());
            if (::poll(&p, 1, std::max(0, std::min(ms, 50))) <= 0) continue;
            char buffer[4096];
            ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0) {
                if (n == 0 && prefix.empty()) std::this_thread::sleep_until(until);
                if (n == 0) return false;
                continue;
            }
            m_partial.append(buffer, static_cast<size_t>(n));
            for (size_t nl; (nl = m_partial.find('\n')) != std::string::npos;) {
                lines.push_back(m_partial.substr(0, nl));
                m_partial.erase(0, nl + 1);
            }
        }
    }
    bool Saw(const std::string& prefix) const {
        for (const auto& l : lines)
            if (l.rfind(prefix, 0) == 0) return true;
        return false;
    }
    // SIGKILL; true when it hit a running process.
    bool Kill() {
        ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }
    int Wait() {
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::vector<std::string> lines;

private:
    pid_t m_pid = -1;
    int m_fd = -1;
    std::string m_partial;
};

class UpdateKillTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        // A killed client leaves the server writing to a dead socket.
        std::signal(SIGPIPE, SIG_IGN);
        std::mt19937 rng(20240611);
        // 30 changed files, 6 unchanged, 6 new; a few kilobytes each.
        for (int i = 0; i < 42; ++i) {
            std::string path = (i % 3 == 0   ? "lua/lua_"
                                : i % 3 == 1 ? "mainapp/b"
                                             : "mainappraw/r") +
                               std::to_string(i) + (i % 3 == 2 ? ".txt" : ".zorb3d");
            size_t size = 1000 + rng() % 7000;
            if (i < 36) oldFiles[path] = Pattern(size, static_cast<unsigned>(i));
            newFiles[path] = i >= 30 && i < 36 ? oldFiles[path] : Pattern(size + 13, static_cast<unsigned>(i + 100));
        }
        const std::string root = "ios/production/2/";
        for (auto& [path, bytes] : newFiles) {
            serverRoot.Write(root + path, bytes);
            throttled.SetRule("/" + root + path, ServeRule{.rate = 120000});
        }
        std::string list = ListOf(newFiles);
        serverRoot.Write(root + "mainapp.txt", list);
        serverRoot.Write(root + "mainapp.zip.txt", Util::md5("whole") + "|5");
        newListText = list + "\n";
        oldListText = ListOf(oldFiles);
        writable = work.Path() + "/w";
        if (GetParam()) {
            auto secret = content_signature::SecretKey::Generate();
            ASSERT_TRUE(secret);
            const int64_t now = std::time(nullptr);
            std::vector<std::string> errors;
            ASSERT_TRUE(SignServerFolder(serverRoot.Path(), *secret, {now - 60, now + 86400}, errors));
            key = content_signature::FormatPublicKey(secret->Public());
        }
    }

    void Reset() {
        std::filesystem::remove_all(writable);
        // Plain writes: the old install needs no sync of its own (a sync per file
        // took a third of the test's time).
        for (auto& [path, bytes] : oldFiles) work.Write("w/" + path, bytes);
        work.Write("w/mainapp.txt", oldListText);
    }

    // Every installed file is old or new, none that was installed went missing,
    // and the list is one of the two. Returns how far the update had come.
    std::string CheckInstalled() {
        std::string list;
        engine::ReadFile(writable + "/mainapp.txt", list);
        EXPECT_TRUE(list == oldListText || list == newListText) << "half a list";
        int arrived = 0, changed = 0;
        for (auto& [path, bytes] : newFiles) {
            std::string installed;
            bool present = engine::ReadFile(writable + "/" + path, installed);
            auto old = oldFiles.find(path);
            if (!present) {
                EXPECT_EQ(old, oldFiles.end()) << path << " went missing";
                continue;
            }
            bool isOld = old != oldFiles.end() && installed == old->second;
            EXPECT_TRUE(isOld || installed == bytes) << path << " holds neither its old nor its new bytes";
            if (old == oldFiles.end() || old->second != bytes) {
                ++changed;
                if (installed == bytes) ++arrived;
            }
        }
        bool temps = false;
        for (const std::string& f : FilesUnder(writable)) temps |= f.back() == '_';
        if (GetParam()) {
            std::string record;
            if (engine::ReadFile(writable + "/" + SeenStatements::kFileName, record)) {
                EXPECT_TRUE(SeenStatements::Parse(record)) << "half a record";
            }
        }
        if (list == newListText) return "after the list was written";
        if (arrived > 0) return "during the swap";
        if (temps) return "while files arrived";
        return "before any file arrived";
    }

    void ExpectConverged() {
        for (auto& [path, bytes] : newFiles) EXPECT_EQ(ReadAll(writable + "/" + path), bytes) << path;
        EXPECT_EQ(ReadAll(writable + "/mainapp.txt"), newListText);
    }

    Files oldFiles, newFiles;
    std::string oldListText, newListText, writable;
    std::string key;  // the content key in its text form when signed
    test::TempDir serverRoot, work;
    test::TestServer throttled{serverRoot.Path()};
    test::TestServer normal{serverRoot.Path()};
};

TEST_P(UpdateKillTest, KilledAnywhereTheInstallIsOldOrNewAndARestartConverges) {
    const char* env = std::getenv("LUMO_KILL_COUNT");
    const int target = env ? std::max(1, std::atoi(env)) : 50;
    const auto budget = Clock::now() + std::chrono::seconds(30 + target * 2);

    // How long a throttled update takes here, to spread the kills over it.
    Reset();
    auto started = Clock::now();
    {
        ChildProcess child(writable, throttled.Url("/"), key);
        ASSERT_TRUE(child.ReadUntil(Clock::now() + std::chrono::seconds(60), "END complete"));
        ASSERT_EQ(child.Wait(), 0);
    }
    const double full = std::chrono::duration<double>(Clock::now() - started).count();
    ExpectConverged();

    std::mt19937 rng(77);
    std::map<std::string, int> phases;
    int kills = 0, cycles = 0;
    while (kills < target && Clock::now() < budget && !HasFailure()) {
        ++cycles;
        Reset();
        // One or two kills in a row, each restart meeting what the last one left.
        int inARow = 1 + static_cast<int>(rng() % 2);
        for (int k = 0; k < inARow && kills < target; ++k) {
            ChildProcess child(writable, throttled.Url("/"), key);
            std::uniform_real_distribution<double> anywhere(0.0, full), soon(0.0, 0.0015);
            switch (rng() % 3) {
                case 0:  // any moment of the run
                    child.ReadUntil(Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                       std::chrono::duration<double>(anywhere(rng))));
                    break;
                case 1:  // while files arrive
                    child.ReadUntil(Clock::now() + std::chrono::seconds(30), "EVENT update_start");
                    std::this_thread::sleep_for(std::chrono::duration<double>(anywhere(rng) / 2));
                    break;
                default:  // inside the swap and the list write
                    child.ReadUntil(Clock::now() + std::chrono::seconds(30), "EVENT update_completed");
                    std::this_thread::sleep_for(std::chrono::duration<double>(soon(rng)));
                    break;
            }
            if (!child.Kill()) continue;  // it had finished: not a kill
            ++kills;
            ++phases[CheckInstalled()];
        }
        ChildProcess restart(writable, normal.Url("/"), key);
        ASSERT_TRUE(restart.ReadUntil(Clock::now() + std::chrono::seconds(60), "END "));
        EXPECT_TRUE(restart.Saw("END complete") || restart.Saw("END noupdate"));
        EXPECT_EQ(restart.Wait(), 0);
        ExpectConverged();
    }
    ASSERT_GE(kills, target) << "the time budget ran out";

    // Converged means a further run has nothing to fetch.
    ChildProcess again(writable, normal.Url("/"), key);
    ASSERT_TRUE(again.ReadUntil(Clock::now() + std::chrono::seconds(60), "END "));
    EXPECT_TRUE(again.Saw("END noupdate"));
    again.Wait();

    std::string summary = std::to_string(kills) + " kills in " + std::to_string(cycles) + " cycles:";
    for (auto& [phase, n] : phases) summary += " " + std::to_string(n) + " " + phase + ";";
    RecordProperty("kills", summary);
    std::cout << "[ kill test ] " << summary << "\n";
}

INSTANTIATE_TEST_SUITE_P(Content, UpdateKillTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Signed" : "Unsigned"; });

}  // namespace
}  // namespace lumo::update_test
