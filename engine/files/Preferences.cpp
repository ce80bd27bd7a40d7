/*
 * Keeps typed values in memory and exchanges them with a JSON file in which each entry carries a
 * type tag. Setters and deletions change only the map and raise the dirty flag; Save writes the
 * file itself, while TakeSave hands path and text to its caller, both using Text for the JSON.
 * Open replaces the map with the file's content, then lays unsaved earlier values on top.
 */
#include "engine/files/Preferences.h"

#include <filesystem>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/files/FileUtil.h"

namespace lumo::engine {
namespace {

// Relies on dump() throwing for invalid UTF-8 under its default strict error handling.
bool IsUtf8(const std::string& s) {
    try {
        (void)nlohmann::json(s).dump();
        return true;
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}

std::string ToHex(const std::string& s) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(s.size() * 2);
    for (unsigned char c : s) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// Expects the lowercase digits ToHex writes: "4f" becomes 4 * 16 + 15 = 79.
std::string FromHex(const std::string& s) {
    auto nib = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    std::string out;
    for (size_t i = 0; i + 1 < s.size(); i += 2) out.push_back(static_cast<char>(nib(s[i]) * 16 + nib(s[i + 1])));
    return out;
}

}  // namespace

void Preferences::Open(const std::string& path) {
    // Values set before the store had a file are kept over what the file holds.
    std::map<std::string, Value> early;
    if (m_dirty) early.swap(m_values);
    // Its destructor merges the early values on each way out of Open, after loading, so they win
    // over the file's entries. The store then counts as dirty only if there were any.
    struct Overlay {
        Preferences& p;
        std::map<std::string, Value>& early;
        ~Overlay() {
            for (auto& [k, v] : early) p.m_values[k] = std::move(v);
            p.m_dirty = !early.empty();
        }
    } overlay{*this, early};
    m_path = path;
    m_values.clear();
    m_dirty = false;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return;
    std::string text, err;
    bool ok = ReadFile(path, text, &err);
    if (ok) {
        // With exceptions off, a syntax error yields a discarded value, which is not an object and
        // so takes the same path as a wrong top-level type.
        auto doc = nlohmann::json::parse(text, nullptr, false);
        ok = doc.is_object();
        if (ok) {
            for (auto& [key, entry] : doc.items()) {
                // A malformed entry is skipped alone; the others still load.
                if (!entry.is_object() || !entry.contains("type") || !entry.contains("value")) continue;
                const auto& type = entry["type"];
                const auto& v = entry["value"];
                if (type == "int" && v.is_number_integer()) m_values[key] = v.get<int>();
                else if (type == "float" && v.is_number()) m_values[key] = v.get<float>();
                else if (type == "string" && v.is_string()) m_values[key] = v.get<std::string>();
                else if (type == "bytes" && v.is_string()) m_values[key] = FromHex(v.get<std::string>());
            }
        } else {
            err = "not a preferences file";
        }
    }
    if (!ok) {
        // Moved aside because the next save writes to this same path and would replace the old
        // content.
        std::filesystem::rename(path, path + ".bad", ec);
        Log::Error("Preferences: " + path + " unreadable (" + err + "), kept as " + path + ".bad; starting empty");
    }
}

int Preferences::GetInt(const std::string& key, int fallback) const {
    auto it = m_values.find(key);
    if (it == m_values.end()) return fallback;
    // No conversion between types: a key stored by SetFloat gives the fallback here.
    if (auto* v = std::get_if<int>(&it->second)) return *v;
    return fallback;
}

float Preferences::GetFloat(const std::string& key, float fallback) const {
    auto it = m_values.find(key);
    if (it == m_values.end()) return fallback;
    if (auto* v = std::get_if<float>(&it->second)) return *v;
    return fallback;
}

std::string Preferences::GetString(const std::string& key, const std::string& fallback) const {
    auto it = m_values.find(key);
    if (it == m_values.end()) return fallback;
    if (auto* v = std::get_if<std::string>(&it->second)) return *v;
    return fallback;
}

void Preferences::SetInt(const std::string& key, int value) {
    m_values[key] = value;
    m_dirty = true;
}

void Preferences::SetFloat(const std::string& key, float value) {
    m_values[key] = value;
    m_dirty = true;
}

void Preferences::SetString(const std::string& key, const std::string& value) {
    m_values[key] = value;
    m_dirty = true;
}

bool Preferences::HasKey(const std::string& key) const { return m_values.count(key) != 0; }

void Preferences::DeleteKey(const std::string& key) {
    // Deleting an absent key leaves the store clean, so it causes no write.
    if (m_values.erase(key)) m_dirty = true;
}

void Preferences::DeleteAll() {
    // Tested before clearing, since afterwards the map is always empty.
    if (!m_values.empty()) m_dirty = true;
    m_values.clear();
}

bool Preferences::Save() {
    if (!m_dirty) return true;
    // The dirty flag stays set, so a later Open still carries these values over.
    if (m_path.empty()) return false;
    std::string err;
    if (!WriteFileAtomic(m_path, Text(), &err)) {
        Log::Error("Preferences: " + err);
        // Still dirty, so the next Save tries again.
        return false;
    }
    m_dirty = false;
    return true;
}

// Lets the caller do the writing. The flag drops at hand-over, before anything is on disk, so from
// then on the caller answers for the text; false means nothing to write or no path yet.
bool Preferences::TakeSave(std::string& path, std::string& text) {
    if (!m_dirty || m_path.empty()) return false;
    path = m_path;
    text = Text();
    m_dirty = false;
    return true;
}

std::string Preferences::Text() const {
    nlohmann::json doc = nlohmann::json::object();
    for (auto& [key, value] : m_values) {
        if (!IsUtf8(key)) {  // a JSON key must be UTF-8; the rest of the store still saves
            Log::Error("Preferences: key " + ToHex(key) + " (hex) is not UTF-8; not saved");
            continue;
        }
        if (auto* i = std::get_if<int>(&value)) doc[key] = {{"type", "int"}, {"value", *i}};
        else if (auto* f = std::get_if<float>(&value)) doc[key] = {{"type", "float"}, {"value", *f}};
        else if (const auto& str = std::get<std::string>(value); IsUtf8(str))
            doc[key] = {{"type", "string"}, {"value", str}};
        else
            doc[key] = {{"type", "bytes"}, {"value", ToHex(str)}};  // JSON holds only UTF-8
    }
    // Strict dump() would throw on invalid UTF-8; the checks above keep such keys and strings out
    // of the document.
    return doc.dump(1);
}

}  // namespace lumo::engine
