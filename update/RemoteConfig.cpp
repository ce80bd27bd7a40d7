/*
 * Supplies the production and test server lists, from host names fixed at build time or from JSON
 * text, and masks suffix values in such text for logging. Parse turns the text into a document and
 * runs ParseList once per key, handing it the matching list of the current config as the fallback.
 * The result is built in a separate object, so a throw leaves the caller's current config as it
 * was.
 */
#include "update/RemoteConfig.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

// Build settings (update/CMakeLists.txt); the defaults are placeholders.
#ifndef LUMO_SERVER_CN_CDN
#define LUMO_SERVER_CN_CDN "https://cn-cdn.content.example.invalid/"
#endif
#ifndef LUMO_SERVER_OBJECT_STORAGE
#define LUMO_SERVER_OBJECT_STORAGE "https://storage.content.example.invalid/file/tarn017/"
#endif
#ifndef LUMO_SERVER_CDN
#define LUMO_SERVER_CDN "https://cdn.content.example.invalid/"
#endif

namespace lumo {
namespace {

// A missing key and a null value differ: missing returns `current`, null returns an empty list, as
// an empty array does.
std::vector<ConfigUrls> ParseList(const nlohmann::json& doc, const char* key, const std::vector<ConfigUrls>& current) {
    auto it = doc.find(key);
    if (it == doc.end()) return current;
    std::vector<ConfigUrls> out;
    if (it->is_null()) return out;
    if (!it->is_array()) throw std::runtime_error(std::string("\"") + key + "\" is not an array");
    for (const auto& entry : *it) {
        ConfigUrls c;
        if (entry.is_null()) {
            out.push_back(c);
            continue;
        }
        if (!entry.is_object()) throw std::runtime_error(std::string("an entry of \"") + key + "\" is not an object");
        // Copies one string field into `to`. A missing or null field leaves the ConfigUrls
        // default, while any other type throws and so rejects the whole answer.
        auto text = [&](const char* field, std::string& to) {
            auto f = entry.find(field);
            if (f == entry.end() || f->is_null()) return;
            if (!f->is_string()) throw std::runtime_error(std::string("\"") + field + "\" is not a string");
            to = f->get<std::string>();
        };
        text("url", c.url);
        text("slash", c.slash);
        text("suffix", c.suffix);
        out.push_back(std::move(c));
    }
    return out;
}

}  // namespace

RemoteConfig RemoteConfig::BuiltIn(bool inChina) {
    RemoteConfig r;
    if (inChina)
        r.urls = {{LUMO_SERVER_CN_CDN, "/", ""}};
    else
        r.urls = {{LUMO_SERVER_OBJECT_STORAGE, "/", ""}, {LUMO_SERVER_CDN, "/", ""}};
    r.test_urls = r.urls;
    return r;
}

RemoteConfig RemoteConfig::Parse(std::string_view json, const RemoteConfig& current) {
    nlohmann::json doc;
    // The parse_error handler must come first: that class derives from nlohmann's general
    // exception, whose handler would otherwise take it and lose the byte position.
    try {
        doc = nlohmann::json::parse(json);
    } catch (const nlohmann::json::parse_error& e) {
        // The reader's own message quotes the text it stopped at, which may be a suffix.
        throw std::runtime_error("the server lists are not valid JSON (stopped at byte " + std::to_string(e.byte) +
                                 ")");
    } catch (const nlohmann::json::exception&) {
        throw std::runtime_error("the server lists are not valid JSON");
    }
    if (!doc.is_object()) throw std::runtime_error("the server lists are not a JSON object");
    RemoteConfig r;
    r.urls = ParseList(doc, "urls", current.urls);
    r.test_urls = ParseList(doc, "test_urls", current.test_urls);
    return r;
}

// Scans the raw text instead of parsing it, so it also works on malformed input. For {"suffix":
// "ab"} it copies up to and including the opening quote, adds ***, and resumes at the closing
// quote, giving {"suffix": "***"}. An unquoted null becomes a bare ***.
std::string RemoteConfig::RedactSuffixes(const std::string& text) {
    std::string out;
    const std::string key = "\"suffix\"";
    size_t pos = 0;
    for (size_t at; (at = text.find(key, pos)) != std::string::npos;) {
        size_t i = at + key.size();
        auto skipBlanks = [&] {
            while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
        };
        skipBlanks();
        // Without a colon this is not a key, as in "url": "suffix"; it is copied unchanged and the
        // search goes on behind it.
        if (i >= text.size() || text[i] != ':') {
            out.append(text, pos, i - pos);
            pos = i;
            continue;
        }
        ++i;
        skipBlanks();
        bool quoted = i < text.size() && text[i] == '"';
        if (quoted) ++i;
        out.append(text, pos, i - pos);
        out += "***";
        // A string ends at its closing quote, anything else at the next separator;
        // malformed text may end first.
        if (quoted)
            while (i < text.size() && text[i] != '"') i += text[i] == '\\' ? 2 : 1;
        else
            while (i < text.size() && std::string_view(",}] \t\r\n").find(text[i]) == std::string_view::npos) ++i;
        // Stepping over a backslash as the last character leaves `i` one past the end, and append
        // throws for a start beyond the size.
        pos = std::min(i, text.size());
    }
    out.append(text, pos, std::string::npos);
    return out;
}

}  // namespace lumo
