/*
 * Sends each log line to the console, an optional file and the registered sinks, all from one
 * shared state behind one lock. Write builds a single entry and passes it to the three in that
 * order, flushing the console and file after each line. LogCapture is such a sink: it registers
 * itself on construction, stores entries under its own mutex and unregisters when destroyed.
 */
#include "engine/core/Log.h"

#include <cstdio>
#include <fstream>
#include <map>

namespace lumo::engine {
namespace {

struct LogState {
    // Recursive because sinks run with the lock held: a sink that itself logs takes it again on
    // the same thread instead of deadlocking.
    std::recursive_mutex mutex;
    std::map<int, Log::Sink> sinks;
    int nextId = 1;
    bool console = true;
    std::FILE* stream = stderr;       // info lines
    std::FILE* errorStream = stderr;  // warnings, errors, exceptions
    std::ofstream file;
};

LogState& State() {
    // Constructed on first use, so code that logs during static initialisation finds it ready.
    static LogState state;
    return state;
}

}  // namespace

const char* LogLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Log: return "log";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
        case LogLevel::Exception: return "exception";
    }
    return "log";
}

void Log::Write(LogLevel level, std::string_view message) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    // The copy also ends the text with a null, which a string_view does not promise and "%s"
    // needs.
    LogEntry entry{level, std::string(message)};
    if (s.console) {
        if (level == LogLevel::Log) {
            std::fprintf(s.stream, "%s\n", entry.message.c_str());
            std::fflush(s.stream);
        } else {
            std::fprintf(s.errorStream, "[%s] %s\n", LogLevelName(level), entry.message.c_str());
            std::fflush(s.errorStream);
        }
    }
    if (s.file.is_open()) {
        s.file << '[' << LogLevelName(level) << "] " << entry.message << '\n';
        s.file.flush();
    }
    // The map is sorted by id and ids only grow, so this is the order of registration.
    for (auto& [id, sink] : s.sinks) sink(entry);
}

int Log::AddSink(Sink sink) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    int id = s.nextId++;
    s.sinks.emplace(id, std::move(sink));
    return id;
}

void Log::RemoveSink(int id) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    // Taking the lock waits for a Write on another thread to finish, so that thread is no longer
    // inside the sink when this returns.
    s.sinks.erase(id);
}

void Log::SetConsole(bool enabled) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    s.console = enabled;
}

void Log::SetConsoleStream(std::FILE* stream) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    s.stream = stream ? stream : stderr;
}

void Log::SetErrorStream(std::FILE* stream) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    s.errorStream = stream ? stream : stderr;
}

bool Log::SetFile(const std::string& path) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    if (s.file.is_open()) s.file.close();
    // The old file is closed by now, so a failed open below leaves no log file at all.
    if (path.empty()) return true;
    s.file.open(path, std::ios::app);
    return s.file.is_open();
}

void LogTag::Info(std::string_view m) const { Log::Info(std::string(tag) + std::string(m)); }
void LogTag::Warning(std::string_view m) const { Log::Warning(std::string(tag) + std::string(m)); }
void LogTag::Error(std::string_view m) const { Log::Error(std::string(tag) + std::string(m)); }

LogCapture::LogCapture() {
    // The sink holds this object's address, so the capture must stay in place until RemoveSink.
    // Locks are taken in the order log, then m_mutex.
    m_id = Log::AddSink([this](const LogEntry& e) {
        std::lock_guard lock(m_mutex);
        m_entries.push_back(e);
    });
}

LogCapture::~LogCapture() { Log::RemoveSink(m_id); }

std::vector<LogEntry> LogCapture::Entries() const {
    std::lock_guard lock(m_mutex);
    return m_entries;
}

std::vector<std::string> LogCapture::Lines(LogLevel level) const {
    std::lock_guard lock(m_mutex);
    std::vector<std::string> out;
    for (auto& e : m_entries)
        if (e.level == level) out.push_back(e.message);
    return out;
}

bool LogCapture::Contains(std::string_view needle) const {
    std::lock_guard lock(m_mutex);
    for (auto& e : m_entries)
        if (e.message.find(needle) != std::string::npos) return true;
    return false;
}

bool LogCapture::Contains(LogLevel level, std::string_view needle) const {
    std::lock_guard lock(m_mutex);
    for (auto& e : m_entries)
        if (e.level == level && e.message.find(needle) != std::string::npos) return true;
    return false;
}

void LogCapture::Clear() {
    std::lock_guard lock(m_mutex);
    m_entries.clear();
}

}  // namespace lumo::engine
