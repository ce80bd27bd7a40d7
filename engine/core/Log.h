// Log: the one debug log of the engine. Every subsystem writes through it; the
// runner sends info lines to stdout, the other levels to stderr, and every line
// to a file when asked; tests capture it with LogCapture.
#pragma once

#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace lumo::engine {

enum class LogLevel { Log, Warning, Error, Exception };

const char* LogLevelName(LogLevel level);

struct LogEntry {
    LogLevel level;
    std::string message;
};

class Log {
public:
    using Sink = std::function<void(const LogEntry&)>;

    // Thread-safe; sinks are called in order of registration, under the log's lock.
    static void Write(LogLevel level, std::string_view message);
    static void Info(std::string_view message) { Write(LogLevel::Log, message); }
    static void Warning(std::string_view message) { Write(LogLevel::Warning, message); }
    static void Error(std::string_view message) { Write(LogLevel::Error, message); }
    static void Exception(std::string_view message) { Write(LogLevel::Exception, message); }

    // Returns an id for RemoveSink. The default sink (stderr) is replaced by SetConsole.
    static int AddSink(Sink sink);
    static void RemoveSink(int id);

    // Whether lines go to stderr; on by default, tests turn it off.
    static void SetConsole(bool enabled);
    // Where console info lines go: stderr by default.
    static void SetConsoleStream(std::FILE* stream);
    // Where console warnings, errors and exceptions go: stderr by default.
    static void SetErrorStream(std::FILE* stream);
    // Appends every line to this file as well (empty path closes it). False when it cannot be opened.
    static bool SetFile(const std::string& path);
};

// A service's log tag, such as "ResManager>>>>> ": every line starts with it.
struct LogTag {
    std::string_view tag;
    void Info(std::string_view m) const;
    void Warning(std::string_view m) const;
    void Error(std::string_view m) const;
};

// Collects every line written while it lives. Used by tests.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogEntry> Entries() const;
    std::vector<std::string> Lines(LogLevel level) const;
    bool Contains(std::string_view needle) const;
    bool Contains(LogLevel level, std::string_view needle) const;
    void Clear();

private:
    int m_id;
    mutable std::mutex m_mutex;
    std::vector<LogEntry> m_entries;
};

}  // namespace lumo::engine
