// ContentStatement: the signed statement the publisher puts beside each version
// folder, and the record of the newest ones this install has accepted.
//
// A statement binds the lists and descriptions of one version folder to one moment
// of publishing: the SHA-256 of each, when it was signed and until when it holds.
// It lives in the platform and channel folder, named after the version folder
// ("android/production/12.statement.json" beside "android/production/12/"), with
// its signature in "{name}.sig" like every signed file. A server that keeps the
// folders of older builds keeps each folder's own statement.
//
// The JSON object: "folder" (the version folder, no trailing "/"), "version" (its
// version number), "signed" and "expires" (whole seconds since 1970, UTC) and
// "files" (name in the folder -> 64 lower-case hex digits). Other keys are ignored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace lumo {

struct ContentStatement {
    // Statements are small; a longer answer is cut off and refused.
    static constexpr size_t kMaxBytes = 1u << 20;

    std::string folder;                        // "android/production/12"
    int64_t version = 0;                       // that folder's version number
    int64_t signedAt = 0;                      // when it was signed
    int64_t expires = 0;                       // when it stops holding
    std::map<std::string, std::string> files;  // name in the folder -> SHA-256 hex

    // Nullopt, with a reason, unless `text` is a statement as above.
    static std::optional<ContentStatement> Parse(std::string_view text, std::string* why = nullptr);
    std::string Format() const;
    // The statement's path for version folder `root` ("android/production/12/").
    static std::string PathFor(std::string_view root);
};

// What this install has accepted, kept in the writable directory beside the local
// lists and replaced atomically: per version folder the signing time of the newest
// statement, and the latest moment a check ran, below which "now" never goes (a
// clock set back cannot bring an expired statement back).
struct SeenStatements {
    static constexpr const char* kFileName = "signed-statements.json";

    std::map<std::string, int64_t> newest;  // folder -> signing time
    int64_t clock = 0;

    // An empty record when the file is missing; also when it is unreadable (logged).
    static SeenStatements Load(const std::string& path);
    static std::optional<SeenStatements> Parse(std::string_view text);
    std::string Format() const;
    bool Save(const std::string& path, std::string* why = nullptr) const;
};

}  // namespace lumo
