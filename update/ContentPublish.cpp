/*
 * Walks a server folder three levels deep (platform, channel, version folder), signs the text
 * files at the top of each version folder and sums them up in a signed statement. Every output
 * goes through one writer callback with a path relative to the server folder, so the same walk can
 * write in place or elsewhere. Failures don't stop the walk: reasons collect in the caller's list,
 * and the result tells whether that list grew.
 */
#include "update/ContentPublish.h"

#include <algorithm>
#include <charconv>
#include <filesystem>

#include "engine/files/FileUtil.h"
#include "update/ContentStatement.h"

namespace lumo {
namespace fs = std::filesystem;

namespace {

// The sub-folders or regular files of `dir`, by name, sorted so that output is stable.
std::vector<std::string> Entries(const fs::path& dir, bool folders, std::vector<std::string>& errors) {
    std::vector<std::string> out;
    std::error_code ec;
    // The error_code overloads report an unreadable folder instead of throwing; names gathered
    // before the failure are still returned.
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const bool isLink = it->is_symlink(ec);
        if (isLink) continue;  // nothing the packer writes; never followed out of the folder
        if (folders ? it->is_directory(ec) : it->is_regular_file(ec)) out.push_back(it->path().filename().string());
    }
    if (ec) errors.push_back(dir.string() + ": cannot be read: " + ec.message());
    std::sort(out.begin(), out.end());
    return out;
}

// "12" and "amazon-12" are version 12.
bool VersionOf(const std::string& folder, int64_t& version) {
    // Only the text after the last dash counts: "amazon-12" leaves "12" and gives 12, while "12-"
    // leaves nothing and "12b" stops short of the end, so both are refused. A number too large for
    // 64 bits is refused through ec.
    size_t dash = folder.rfind('-');
    std::string_view digits = std::string_view(folder).substr(dash == std::string::npos ? 0 : dash + 1);
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), version);
    return !digits.empty() && ec == std::errc() && end == digits.data() + digits.size() && version >= 0;
}

bool EndsWith(const std::string& s, const std::string& end) {
    // The size test comes first because the subtraction would wrap around for a shorter string.
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

bool SignServerFolder(const std::string& serverDir, const content_signature::SecretKey& key, PublishTimes times,
                      const PublishWriter& write, std::vector<std::string>& errors) {
    // The caller's list may already hold entries, so failure is judged by growth from this count.
    const size_t before = errors.size();
    const fs::path server(serverDir);
    auto put = [&](const std::string& rel, const std::string& bytes) {
        std::string why;
        if (write(rel, bytes, &why)) return true;
        if (!why.empty()) errors.push_back(rel + ": " + why);  // a writer may report for itself
        // A failure that left no reason at all still needs one entry, or the final count would
        // report success.
        if (errors.size() == before) errors.push_back(rel + ": not written");
        return false;
    };
    auto signature = [&](const std::string& bytes) {
        return content_signature::FormatSignatureFile(key.Sign(bytes));
    };
    for (const std::string& platform : Entries(server, true, errors))
        for (const std::string& channel : Entries(server / platform, true, errors))
            for (const std::string& folder : Entries(server / platform / channel, true, errors)) {
                const std::string root = platform + "/" + channel + "/" + folder + "/";
                ContentStatement statement;
                statement.folder = platform + "/" + channel + "/" + folder;
                if (!VersionOf(folder, statement.version)) {
                    errors.push_back(statement.folder + ": not a version folder (a number, or store-number)");
                    continue;
                }
                statement.signedAt = times.signedAt;
                statement.expires = times.expires;
                // The lists and descriptions: the text files at the top of the folder.
                for (const std::string& name : Entries(server / root, false, errors)) {
                    // This also passes over the "{name}.txt.sig" files of an earlier run, so
                    // signatures are not signed again.
                    if (!EndsWith(name, ".txt")) continue;
                    std::string bytes, why;
                    if (!engine::ReadFile((server / root / name).string(), bytes, &why)) {
                        errors.push_back(root + name + ": " + why);
                        continue;
                    }
                    // The digest and the signature are taken from the same bytes in memory, so
                    // they can't disagree about the file's content.
                    statement.files[name] = content_signature::Sha256Hex(bytes);
                    put(root + name + ".sig", signature(bytes));
                }
                // Formatted once: the signature must cover exactly the bytes that are written.
                const std::string text = statement.Format();
                const std::string path = ContentStatement::PathFor(root);
                // For "android/production/12/" this writes "android/production/12.statement.json"
                // and then its ".sig"; without the statement no signature is written.
                if (put(path, text)) put(path + ".sig", signature(text));
            }
    return errors.size() == before;
}

bool SignServerFolder(const std::string& serverDir, const content_signature::SecretKey& key, PublishTimes times,
                      std::vector<std::string>& errors) {
    return SignServerFolder(
        serverDir, key, times,
        [&](const std::string& rel, const std::string& bytes, std::string* why) {
            return engine::WriteFileAtomic((fs::path(serverDir) / rel).string(), bytes, why);
        },
        errors);
}

}  // namespace lumo
