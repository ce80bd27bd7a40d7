/*
 * Turns signed statements and the local record of accepted ones into JSON text and back. Both
 * parsers work without exceptions on malformed JSON and refuse the whole text over one bad field,
 * so a caller never sees a half-filled result. Each Format writes what its Parse accepts when the
 * counts are not negative and the names and digests are valid. Signatures are not checked here;
 * that has to happen on the raw text.
 */
#include "update/ContentStatement.h"

#include <limits>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/files/FileUtil.h"

namespace lumo {
namespace {

using nlohmann::json;

// A whole number from 0 up that fits in 64 bits.
bool ReadCount(const json& doc, const char* key, int64_t& out, std::string& why) {
    auto it = doc.find(key);
    // Numbers with a fraction or exponent, such as 12.0, are stored as floating point and refused
    // here, as are integers too large for 64 bits.
    if (it == doc.end() || !it->is_number_integer()) {
        why = std::string("\"") + key + "\" must be a whole number";
        return false;
    }
    // The JSON parser stores non-negative integers as unsigned, so 9223372036854775808 arrives
    // intact and must be refused before the cast would turn it negative. A value such as -1 takes
    // the signed path below.
    if (it->is_number_unsigned()) {
        uint64_t v = it->get<uint64_t>();
        if (v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
            why = std::string("\"") + key + "\" is out of range";
            return false;
        }
        out = static_cast<int64_t>(v);
        return true;
    }
    out = it->get<int64_t>();
    if (out < 0) {
        why = std::string("\"") + key + "\" must not be negative";
        return false;
    }
    return true;
}

bool IsSha256Hex(const std::string& s) {
    // Upper-case digits are refused too, so that a digest can be compared as plain text with what
    // Sha256Hex produces.
    if (s.size() != 64) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

}  // namespace

std::optional<ContentStatement> ContentStatement::Parse(std::string_view text, std::string* why) {
    std::string reason;
    auto fail = [&](std::string r) {
        if (why) *why = std::move(r);
        return std::nullopt;
    };
    if (text.size() > kMaxBytes) return fail("longer than " + std::to_string(kMaxBytes) + " bytes");
    // The last argument turns exceptions off; malformed text comes back as a discarded value
    // instead.
    json doc = json::parse(text.begin(), text.end(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return fail("not a JSON object");
    ContentStatement s;
    auto folder = doc.find("folder");
    if (folder == doc.end() || !folder->is_string() || folder->get<std::string>().empty())
        return fail("\"folder\" must name the version folder");
    s.folder = folder->get<std::string>();
    if (!ReadCount(doc, "version", s.version, reason) || !ReadCount(doc, "signed", s.signedAt, reason) ||
        !ReadCount(doc, "expires", s.expires, reason))
        return fail(reason);
    auto files = doc.find("files");
    if (files == doc.end() || !files->is_object()) return fail("\"files\" must be an object");
    for (auto it = files->begin(); it != files->end(); ++it) {
        if (it.key().empty() || !it->is_string() || !IsSha256Hex(it->get<std::string>()))
            return fail("\"files\" maps names to SHA-256 digests in lower-case hex");
        s.files[it.key()] = it->get<std::string>();
    }
    return s;
}

std::string ContentStatement::Format() const {
    // Starts as an object so that an empty map is written as {} and not as null, which Parse would
    // refuse.
    json files = json::object();
    for (auto& [name, digest] : this->files) files[name] = digest;
    json doc = {{"folder", folder}, {"version", version}, {"signed", signedAt}, {"expires", expires}, {"files", files}};
    // Keys come out sorted, so equal statements give equal bytes. Names must be valid UTF-8,
    // because dump throws on anything else.
    return doc.dump(2) + "\n";
}

std::string ContentStatement::PathFor(std::string_view root) {
    // With or without trailing slashes, "android/production/12" leads to the same path.
    std::string folder(root);
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    return folder + ".statement.json";
}

// ---------------------------------------------------------------- seen statements

std::optional<SeenStatements> SeenStatements::Parse(std::string_view text) {
    json doc = json::parse(text.begin(), text.end(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
    SeenStatements seen;
    std::string why;
    if (!ReadCount(doc, "clock", seen.clock, why)) return std::nullopt;
    auto newest = doc.find("newest");
    if (newest == doc.end() || !newest->is_object()) return std::nullopt;
    for (auto it = newest->begin(); it != newest->end(); ++it) {
        // ReadCount looks a value up by key, so each signing time is wrapped in a one-key object
        // to pass the same type and range tests as the other counts.
        json one = {{"t", *it}};
        int64_t t = 0;
        if (!ReadCount(one, "t", t, why)) return std::nullopt;
        seen.newest[it.key()] = t;
    }
    return seen;
}

SeenStatements SeenStatements::Load(const std::string& path) {
    std::string text;
    std::error_code ec;
    // A missing file gives an empty record without a warning; a file that can't be read or parsed
    // is logged below.
    if (!std::filesystem::exists(path, ec)) return {};
    if (engine::ReadFile(path, text)) {
        if (auto seen = Parse(text)) return *seen;
    }
    engine::Log::Warning("ContentTrust>> " + path + " is unreadable; starting a new record");
    return {};
}

std::string SeenStatements::Format() const {
    // "newest" is written even when there are no entries, since Parse requires it.
    json doc = {{"clock", clock}, {"newest", json::object()}};
    for (auto& [folder, t] : newest) doc["newest"][folder] = t;
    return doc.dump(2) + "\n";
}

bool SeenStatements::Save(const std::string& path, std::string* why) const {
    return engine::WriteFileAtomic(path, Format(), why);
}

}  // namespace lumo
