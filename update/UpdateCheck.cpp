/*
 * Compares a remote file list with the installed files, swaps fetched "_" copies into place, and
 * keeps a digest cache so that unchanged files need no new hash. ListCheck loads the cache,
 * collects the entries to fetch and saves it; UpdateSwap later moves the copies, writes the list,
 * then loads the cache again to add the moved files. The two share state only through the files on
 * disk, so they must not run at the same time for one list.
 */
#include "update/UpdateCheck.h"

#include <cstdio>
#include <ctime>
#include <sstream>

#include <sys/stat.h>

#include "engine/core/Log.h"
#include "engine/files/FileUtil.h"
#include "update/AppUpdateAndDownloaderLines.h"
#include "update/UpdateFiles.h"

namespace lumo {
using engine::Log;
using update_lines::kTag;

namespace {

constexpr const char* kHeader = "lumo digests 1";

bool StatFile(const std::string& file, struct stat& st) { return ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode); }

// Joins seconds and nanoseconds into one number: 5 s and 20 ns give 5000000020.
int64_t Ns(const struct timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

DigestCache::Key KeyOf(const struct stat& st) {
    return {static_cast<uint64_t>(st.st_size), Ns(st.st_mtim), Ns(st.st_ctim), static_cast<uint64_t>(st.st_ino)};
}

}  // namespace

// "lumo digests 1|<seconds written>", then "path|size|mtime-ns|ctime-ns|inode|md5" lines.
DigestCache DigestCache::Load(const std::string& listPath) {
    DigestCache cache;
    cache.m_file = listPath + ".digests";
    std::string text;
    if (!engine::ReadFile(cache.m_file, text)) return cache;
    std::istringstream in(text);
    std::string line;
    // Entries collect in this local map and reach the cache only after the last line parsed, so
    // one bad line leaves the cache empty. m_file is already set by then, so Save can still
    // replace the bad file.
    std::map<std::string, Entry> entries;
    auto unusable = [&] { return cache; };
    if (!std::getline(in, line) || line.rfind(std::string(kHeader) + "|", 0) != 0) return unusable();
    char* end = nullptr;
    const char* secs = line.c_str() + std::string(kHeader).size() + 1;
    long long written = std::strtoll(secs, &end, 10);
    // Refuses a time without digits or with anything after them.
    if (end == secs || *end) return unusable();
    while (std::getline(in, line)) {
        // The path may not hold "|" (a list could not name it); the rest are numbers.
        size_t bars[5];
        size_t at = 0;
        for (size_t& b : bars) {
            b = line.find('|', at);
            if (b == std::string::npos) return unusable();
            at = b + 1;
        }
        Entry e;
        // Two parallel tables pick the parser for each number: size and inode are unsigned, the
        // two times signed. Exactly one table has a pointer at each index.
        uint64_t* unsignedFields[] = {&e.key.size, nullptr, nullptr, &e.key.inode};
        int64_t* signedFields[] = {nullptr, &e.key.mtimeNs, &e.key.ctimeNs, nullptr};
        for (int f = 0; f < 4; ++f) {
            const char* from = line.c_str() + bars[f] + 1;
            char* to = nullptr;
            if (unsignedFields[f])
                *unsignedFields[f] = std::strtoull(from, &to, 10);
            else
                *signedFields[f] = std::strtoll(from, &to, 10);
            // The number must end exactly at the next separator, so an empty field or one like
            // "10x" makes the whole cache unusable.
            if (to == from || to != line.c_str() + bars[f + 1]) return unusable();
        }
        e.md5 = line.substr(bars[4] + 1);
        if (!FileList::IsMd5(e.md5)) return unusable();
        entries[line.substr(0, bars[0])] = std::move(e);
    }
    cache.m_writtenSec = written;
    cache.m_entries = std::move(entries);
    return cache;
}

bool DigestCache::Save(std::string* why) {
    if (!m_changed) return true;
    std::string text = std::string(kHeader) + "|" + std::to_string(static_cast<long long>(clock ? clock() : std::time(nullptr))) + "\n";
    for (auto& [path, e] : m_entries)
        text += path + "|" + std::to_string(e.key.size) + "|" + std::to_string(e.key.mtimeNs) + "|" +
                std::to_string(e.key.ctimeNs) + "|" + std::to_string(e.key.inode) + "|" + e.md5 + "\n";
    // m_changed stays set when the write fails, so a later Save tries again.
    if (!engine::WriteFileAtomic(m_file, text, why)) return false;
    m_changed = false;
    return true;
}

std::string DigestCache::Md5(const std::string& path, const std::string& file) {
    struct stat st {};
    if (!StatFile(file, st)) return "";
    // The key is taken before hashing, so a write during the hash normally leaves a file that no
    // longer matches the remembered key.
    Key key = KeyOf(st);
    auto it = m_entries.find(path);
    // A change in the second the cache was written may have kept every key.
    if (it != m_entries.end() && it->second.key == key && st.st_ctim.tv_sec < m_writtenSec) return it->second.md5;
    std::string md5 = update_files::FileMd5(file);
    ++m_hashed;
    if (md5.empty()) return md5;
    Remember(path, key, md5);
    return md5;
}

void DigestCache::Remember(const std::string& path, const std::string& file, const std::string& md5) {
    struct stat st {};
    if (StatFile(file, st)) Remember(path, KeyOf(st), md5);
}

void DigestCache::Remember(const std::string& path, const Key& key, const std::string& md5) {
    Entry& e = m_entries[path];
    // An identical entry does not mark the cache as changed, which spares Save a rewrite.
    if (e.key == key && e.md5 == md5) return;
    e = {key, md5};
    m_changed = true;
}

bool MoveOver(const std::string& from, const std::string& to) {
    // rename replaces the target atomically but works only within one file system; the callers
    // here pass a "_" copy that lies beside its target.
    if (std::rename(from.c_str(), to.c_str()) == 0) return true;
    Log::Error(std::string(kTag) + "cannot move " + from + " to " + to);
    return false;
}

void ListCheck::Run() {
    std::map<std::string, std::string> oldFileKV;
    std::string localText;
    // Only the paths of the old list are used below. Without a readable list the map is empty, so
    // each remote entry is fetched.
    if (update_files::IsFile(localConfig) && engine::ReadFile(localConfig, localText)) oldFileKV = FileList::ParseLocal(localText);
    lines = FileList::SplitLines(text);
    std::vector<FileList::Entry> entries;
    if (!FileList::ParseRemote(lines, writable, entries, &why)) return;
    // From here on the check counts as done; a failed cache save at the end is only logged.
    ok = true;
    DigestCache cache = DigestCache::Load(localConfig);
    for (FileList::Entry& e : entries) {
        const std::string local = FileList::LocalPath(writable, e.path);
        const std::string temp = local + "_";
        bool current = false;
        struct stat st {};
        if (::stat(local.c_str(), &st) == 0 && oldFileKV.count(e.path)) {
            struct stat ts {};
            bool hasTemp = StatFile(temp, ts);
            // An existing "_" copy decides alone: if its digest differs, or the move fails, the
            // entry is fetched without hashing the installed file.
            if (hasTemp) {
                ++hashed;
                if (update_files::FileMd5(temp) == e.md5) {
                    current = MoveOver(temp, local);
                    if (current) cache.Remember(e.path, local, e.md5);
                }
            } else {
                current = cache.Md5(e.path, local) == e.md5;
            }
        }
        // The entry is moved out, so it must not be read after this.
        if (!current) toFetch.push_back(std::move(e));
    }
    hashed += cache.Hashed();
    std::string saveWhy;
    if (!cache.Save(&saveWhy)) Log::Warning(std::string(kTag) + saveWhy);
}

void UpdateSwap::Run() {
    // Marks the copies moved in this run by index, so temps, paths and md5s must run parallel and
    // be equally long.
    std::vector<bool> moved(temps.size(), false);
    for (size_t i = 0; i < temps.size(); ++i) {
        struct stat st {};
        // A missing copy does not count as a failure; it is skipped and the cache learns nothing
        // about it.
        if (!StatFile(temps[i], st)) continue;
        // Dropping the last character, the "_", gives the target path. A failed move does not stop
        // the loop, so later copies are still moved, but the list is then not written.
        moved[i] = MoveOver(temps[i], temps[i].substr(0, temps[i].size() - 1));
        if (!moved[i]) inPlace = false;
    }
    // The list names the new files only once all of them are in place.
    std::string why;
    if (inPlace && !engine::WriteFileAtomic(localConfig, listText, &why)) {
        Log::Error(std::string(kTag) + why);
        inPlace = false;
    }
    if (!inPlace) return;
    DigestCache cache = DigestCache::Load(localConfig);
    // Remember takes each key from the file at its final path, after the move, because a rename
    // can alter the change time.
    for (size_t i = 0; i < paths.size(); ++i)
        if (moved[i]) cache.Remember(paths[i], FileList::LocalPath(writable, paths[i]), md5s[i]);
    if (!cache.Save(&why)) Log::Warning(std::string(kTag) + why);
}

}  // namespace lumo
