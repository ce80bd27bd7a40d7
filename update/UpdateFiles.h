// Small file and text helpers shared by the downloader services.
#pragma once

#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Callbacks.h"
#include "engine/core/Log.h"
#include "engine/web/WebRequest.h"
#include "script/Util.h"

namespace lumo::update_files {

inline bool IsFile(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

inline bool IsDirectory(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

inline bool Exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

inline void Remove(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

// The MD5 of a file, "" when it is missing or unreadable (never equal to a checksum).
inline std::string FileMd5(const std::string& path) {
    if (!IsFile(path)) return "";
    try {
        return Util::md5file(path);
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("md5file() fail, error:") + e.what());
        return "";
    }
}

// Checksums compare without regard to case; an empty one matches nothing.
inline bool SameMd5(std::string a, std::string b) {
    auto lower = [](std::string& s) {
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    };
    lower(a);
    lower(b);
    return !a.empty() && a == b;
}

// A URL's path from a listed or named path: its segments percent-encoded.
inline std::string EncodePath(std::string_view path) { return engine::WebRequest::EncodePath(path); }

inline std::string ReplaceAll(std::string s, const std::string& what, const std::string& with) {
    if (what.empty()) return s;
    std::string out;
    size_t start = 0;
    for (size_t at; (at = s.find(what, start)) != std::string::npos; start = at + what.size()) {
        out.append(s, start, at - start);
        out += with;
    }
    out.append(s, start, std::string::npos);
    return out;
}

// "a,b" -> {"a", "b"}; "" -> {""}.
inline std::vector<std::string> SplitComma(const std::string& s) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t at; (at = s.find(',', start)) != std::string::npos; start = at + 1) out.push_back(s.substr(start, at - start));
    out.push_back(s.substr(start));
    return out;
}

// Calls a copy, so that a handler may replace the field it was called through.
template <class... Args, class... CallArgs>
void FireCopy(const char* line, const std::function<void(Args...)>& field, CallArgs&&... args) {
    auto handler = field;
    engine::InvokeGuarded(line, handler, std::forward<CallArgs>(args)...);
}

// Points a service's "in flight" field at a transfer living in a task frame, and
// clears it when that frame goes, however the task ends.
template <class Slot>
class InFlight {
public:
    InFlight(Slot*& slot, Slot* mine) : m_slot(slot), m_mine(mine) { m_slot = mine; }
    ~InFlight() {
        if (m_slot == m_mine) m_slot = nullptr;
    }
    InFlight(const InFlight&) = delete;
    InFlight& operator=(const InFlight&) = delete;

private:
    Slot*& m_slot;
    Slot* m_mine;
};

}  // namespace lumo::update_files
