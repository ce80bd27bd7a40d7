// SourceWatch: tells when anything under a source folder changed, through inotify
// on every folder of the tree (folders made later are watched as they appear).
// It only says "something changed"; what changed is found by comparing the
// folder's files (SourceSnapshot), so a missed or doubled event costs nothing but
// a comparison. Never blocks.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace lumo::app {

class SourceWatch {
public:
    SourceWatch() = default;
    ~SourceWatch();
    SourceWatch(const SourceWatch&) = delete;
    SourceWatch& operator=(const SourceWatch&) = delete;

    // Watches `root` and every folder beneath it; false with `error` when it cannot.
    bool Start(const std::string& root, std::string& error);
    // Whether anything changed since the last call. Reads what the kernel queued
    // and returns at once.
    bool Poll();

private:
    void AddTree(const std::string& dir);

    int m_fd = -1;
    std::map<int, std::string> m_dirs;  // watch descriptor -> folder
};

// What a source folder holds: each file (relative path) with its size, time and
// digest. Hidden names and files beside the app folders other than config.json
// are left out, as the packer leaves them out.
struct SourceFile {
    std::uintmax_t size = 0;
    std::int64_t mtime = 0;  // nanoseconds
    std::string digest;
};
using SourceSnapshot = std::map<std::string, SourceFile>;
// A file whose size and time are as in `previous` keeps its digest unread.
SourceSnapshot TakeSnapshot(const std::string& root, const SourceSnapshot& previous = {});

// What differs between two snapshots.
struct SourceChanges {
    // As the console says it after a reload: "2 scripts, 1 bundle"; empty when
    // nothing differs.
    std::string summary;
    // The app folders with a changed file ("mainapp", "balloons").
    std::set<std::string> apps;
};
SourceChanges CompareSnapshots(const SourceSnapshot& before, const SourceSnapshot& after);

}  // namespace lumo::app
