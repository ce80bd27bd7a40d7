// The file work of an update, done off the main thread: the check of a remote list
// against the installed files, and the swap of fetched files with the list write.
// Each is one worker job that the update task waits on; it calls no callback and
// touches nothing but files (and the log).
//
// The digest cache "{app}.txt.digests", beside the list, keeps each installed
// file's MD5 with the file's size, modification and change times (nanoseconds) and
// inode, so an update with nothing to fetch does not hash unchanged files again. A
// file whose key changed, or whose change time is not older than the second the
// cache was written in (a change within that second could keep every key), is
// hashed again; an unreadable or malformed cache is ignored whole. It is written
// atomically, and only when it changed.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "update/FileList.h"

namespace lumo {

class DigestCache {
public:
    struct Key {
        uint64_t size = 0;
        int64_t mtimeNs = 0;
        int64_t ctimeNs = 0;  // any write or touch changes it, whatever the mtime says
        uint64_t inode = 0;
        bool operator==(const Key&) const = default;
    };

    // The time a cache notes as its writing; the system clock when unset (tests).
    static inline std::function<std::time_t()> clock;

    // The cache of the list at `listPath`; empty when its file is missing or unusable.
    static DigestCache Load(const std::string& listPath);
    // Writes it when something changed; false with the reason on failure.
    bool Save(std::string* why = nullptr);

    // The MD5 of the regular file `file` listed as `path`: from the cache when its key
    // still holds, else hashed and remembered. "" when it is not a readable file.
    std::string Md5(const std::string& path, const std::string& file);
    // Remembers that `file`, listed as `path`, now holds bytes of MD5 `md5`.
    void Remember(const std::string& path, const std::string& file, const std::string& md5);

    // Files hashed since Load (for the benchmarks and tests).
    int Hashed() const { return m_hashed; }

private:
    struct Entry {
        Key key;
        std::string md5;
    };
    void Remember(const std::string& path, const Key& key, const std::string& md5);
    std::string m_file;
    int64_t m_writtenSec = 0;  // when the loaded cache was written
    std::map<std::string, Entry> m_entries;
    bool m_changed = false;
    int m_hashed = 0;
};

// Moves `from` over `to` in one step: `to` is the old file or the new one, never
// missing. Logs the failure.
bool MoveOver(const std::string& from, const std::string& to);

// Which files of a remote list must be fetched (see the update's rule: present,
// in the old list, and the MD5 of its "_" copy or of itself equal to the listed one;
// a current "_" copy is moved into place at once).
struct ListCheck {
    std::string text;         // the remote list
    std::string writable;     // the writable directory
    std::string localConfig;  // the local list's path (read when it exists)

    std::vector<std::string> lines;  // the remote list's lines, as the list write takes them

    bool ok = false;
    std::string why;                      // when the list is refused
    std::vector<FileList::Entry> toFetch;  // in list order
    int hashed = 0;                        // files hashed (the rest came from the cache)

    void Run();
};

// The swap of an update whose files all arrived: each "_" copy that exists is moved
// over its file, in order, then (all of them in place) the list is written
// atomically and the digest cache learns the new files.
struct UpdateSwap {
    std::vector<std::string> temps;     // the fetched files' "_" paths, in swap order
    std::vector<std::string> paths;     // their listed paths
    std::vector<std::string> md5s;      // and checksums
    std::string writable;
    std::string localConfig;
    std::string listText;

    bool inPlace = true;

    void Run();
};

}  // namespace lumo
