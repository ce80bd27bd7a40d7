// PackOutput: everything one `lumo pack` writes, gathered first and then written in
// one go: the files into a temporary folder beside the output, on several threads
// and without a sync per file; one sync of the whole folder; then each folder is
// exchanged with the old one by one rename, so OUT/package and OUT/server are
// always either wholly old or wholly new. An archive that several folders hold is
// encoded once. On any failure nothing of the old output changes and the temporary
// folder is removed.
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "update/ZipArchive.h"

namespace lumo::app {

// Runs work(i) for every i below n on up to eight threads; once a call returned
// false the remaining ones are skipped and the answer is false.
bool ParallelFor(size_t n, const std::function<bool(size_t)>& work);

class PackOutput {
public:
    // `out` is the output folder (OUT); `progress`, when not null, gets one line
    // that counts what is done, rewritten in place.
    PackOutput(std::filesystem::path out, std::ostream* progress);

    // `rel` starts with the folder it goes to: "package/config.json", "server/ios/...".
    // The bytes of File must outlive the output; Text keeps its own.
    void File(const std::string& rel, std::string_view bytes);
    void Text(const std::string& rel, std::string bytes);
    // The archive of `entries` at `rel`, and its description "md5|size" at `rel` + ".txt"
    // when `described`. `key` names the archive's content: the same key is encoded once,
    // and `entries` is only called for a new key. The entries' bytes must outlive the output.
    void Zip(const std::string& rel, const std::string& key,
             const std::function<std::vector<ZipArchive::EntryView>()>& entries, bool described);
    // Stores the archive of `key` scrambled (an iOS package; see ContentScramble).
    void Scramble(const std::string& key) { m_archives[key].scrambled = true; }

    // Runs once everything is written into `staging`, before the one sync: a step
    // that reads what was written and adds to it (the signing of OUT/server).
    std::function<bool(const std::filesystem::path& staging, std::vector<std::string>& errors)> beforeSync;

    // Encodes, writes, syncs and swaps in every top folder named by a path. False,
    // with the reasons in `errors`, when anything failed; the old output is then as it was.
    bool Commit(std::vector<std::string>& errors);

    size_t FileCount() const { return m_files.size(); }

private:
    struct Archive {
        std::vector<ZipArchive::EntryView> entries;
        size_t inputBytes = 0;
        std::string bytes;
        std::string description;
        bool scrambled = false;
    };
    struct Pending {
        std::string_view bytes;
        const Archive* archive = nullptr;
        bool description = false;
    };

    bool Encode(std::vector<std::string>& errors);
    bool WriteFiles(const std::filesystem::path& staging, std::vector<std::string>& errors);

    std::filesystem::path m_out;
    std::ostream* m_progress;
    std::map<std::string, Archive> m_archives;  // key -> archive
    std::map<std::string, Pending> m_files;     // rel -> what it holds
    std::deque<std::string> m_owned;
};

}  // namespace lumo::app
