/*
 * Answers two questions about a source folder: whether anything stirred, and what really changed.
 * Poll answers the first cheaply from inotify and may say yes for files that do not matter.
 * TakeSnapshot and CompareSnapshots answer the second by content digest, independently of the
 * watch. An inotify watch does not cover subfolders, so m_dirs maps each watch to its folder's
 * path and AddTree adds folders as they appear.
 */
#include "app/SourceWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <vector>

#include "engine/files/FileUtil.h"
#include "script/Util.h"

namespace lumo::app {
namespace fs = std::filesystem;

namespace {

// Moves are included because many editors save by renaming a temporary file over the old one,
// which gives no write event under the final name.
constexpr uint32_t kEvents = IN_CLOSE_WRITE | IN_MODIFY | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                             IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

// Applied to entries below the root by both the watch and the snapshot. The root itself is not
// tested, so a source folder with a dot name still works.
bool Hidden(const fs::path& p) {
    std::string name = p.filename().string();
    return !name.empty() && name[0] == '.';
}

}  // namespace

SourceWatch::~SourceWatch() {
    if (m_fd >= 0) ::close(m_fd);
}

bool SourceWatch::Start(const std::string& root, std::string& error) {
    std::error_code ec;
    if (!fs::is_directory(root, ec)) {
        error = "source folder not found: " + root;
        return false;
    }
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0) {
        error = std::string("cannot watch ") + root + ": " + std::strerror(errno);
        return false;
    }
    AddTree(root);
    // m_dirs stays empty only when the root's own watch failed. AddTree then returns at once, so
    // errno is still from that call. A subfolder that cannot be watched does not fail Start.
    if (m_dirs.empty()) {
        error = "cannot watch " + root + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void SourceWatch::AddTree(const std::string& dir) {
    // The watch comes before the listing, so a subfolder made in between is listed, reported, or
    // both. Adding it twice is harmless: inotify returns the same descriptor for the same folder.
    int wd = ::inotify_add_watch(m_fd, dir.c_str(), kEvents | IN_ONLYDIR);
    if (wd < 0) return;  // gone again, or out of watches: the snapshot still sees its files
    m_dirs[wd] = dir;
    std::error_code ec;
    // Symlinks are not followed, so a link to a parent folder cannot make this recurse without
    // end.
    for (auto& e : fs::directory_iterator(dir, ec))
        if (e.is_directory(ec) && !e.is_symlink(ec) && !Hidden(e.path())) AddTree(e.path().string());
}

bool SourceWatch::Poll() {
    if (m_fd < 0) return false;
    bool changed = false;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n <= 0) break;  // EAGAIN: nothing more queued
        for (char* p = buffer; p < buffer + n;) {
            auto* ev = reinterpret_cast<inotify_event*>(p);
            // Records vary in length, and len covers the name with its padding: a 16-byte header
            // with len 16 puts the next record 32 bytes on.
            p += sizeof(inotify_event) + ev->len;
            // Any record counts, even one for a hidden file or a queue overflow; the snapshots
            // decide later whether it mattered.
            changed = true;
            if (ev->mask & IN_IGNORED) {
                m_dirs.erase(ev->wd);
                continue;
            }
            if ((ev->mask & IN_ISDIR) && (ev->mask & (IN_CREATE | IN_MOVED_TO)) && ev->len) {
                auto it = m_dirs.find(ev->wd);
                // A folder renamed inside the tree keeps its descriptor, so AddTree replaces its
                // old path in m_dirs with the new one.
                if (it != m_dirs.end() && ev->name[0] != '.') AddTree(it->second + "/" + ev->name);
            }
        }
    }
    return changed;
}

SourceSnapshot TakeSnapshot(const std::string& root, const SourceSnapshot& previous) {
    SourceSnapshot out;
    std::error_code ec;
    const std::string base = fs::path(root).generic_string();
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (Hidden(it->path())) {
            // Skipping the entry alone is not enough: the iterator would still descend into a
            // hidden folder such as .git.
            if (it->is_directory(ec)) it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file(ec)) continue;
        std::string rel = it->path().generic_string().substr(base.size());
        // With root /src, /src/hello/lua/a.lua is cut to /hello/lua/a.lua and then to
        // hello/lua/a.lua. A root written with a trailing slash gives the same key.
        rel = rel.substr(rel.find_first_not_of('/'));
        // Of the files beside the app folders only config.json is packed.
        if (it.depth() == 0 && rel != "config.json") continue;
        SourceFile f;
        f.size = it->file_size(ec);
        f.mtime = it->last_write_time(ec).time_since_epoch().count();
        auto old = previous.find(rel);
        // Files whose size and time both stand keep their old digest, so a small edit costs only a
        // few reads.
        if (old != previous.end() && old->second.size == f.size && old->second.mtime == f.mtime) {
            f.digest = old->second.digest;
        } else {
            std::string bytes;
            // A file that cannot be read counts as changed: the pack reports why.
            f.digest = engine::ReadFile(it->path().string(), bytes) ? Util::md5(bytes) : "unreadable";
        }
        out.emplace(std::move(rel), std::move(f));
    }
    return out;
}

SourceChanges CompareSnapshots(const SourceSnapshot& before, const SourceSnapshot& after) {
    std::set<std::string> changed;
    for (const auto& [rel, f] : after) {
        auto it = before.find(rel);
        if (it == before.end() || it->second.digest != f.digest) changed.insert(rel);
    }
    for (const auto& [rel, f] : before)
        if (!after.count(rel)) changed.insert(rel);

    // Kinds in the order the console names them; bundles count once each.
    struct Kind {
        const char* one;
        const char* many;
        std::set<std::string> items;
    } kinds[] = {{"script", "scripts", {}},       {"bundle", "bundles", {}},         {"raw file", "raw files", {}},
                 {"loose file", "loose files", {}}, {"scene", "scenes", {}},         {"server file", "server files", {}},
                 {"file", "files", {}}};
    // These values index kinds[], so the two lists must keep the same order.
    enum { Script, Bundle, Raw, Loose, Scene, Server, Other };
    bool config = false;
    SourceChanges out;
    for (const std::string& rel : changed) {
        std::vector<std::string> parts;
        for (size_t start = 0;;) {
            size_t slash = rel.find('/', start);
            parts.push_back(rel.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
            if (slash == std::string::npos) break;
            start = slash + 1;
        }
        // The fixed top folders are tested before the app layout. hello/lua/a.lua is a script;
        // hello/bundles/ui/a.png and hello/bundles/ui/b.png both add hello/ui and count as one
        // bundle; hello/notes.txt falls to Other.
        if (parts.size() == 1 && parts[0] == "config.json") config = true;
        else if (parts[0] == "resources") kinds[Loose].items.insert(rel);
        else if (parts[0] == "scenes") kinds[Scene].items.insert(rel);
        else if (parts[0] == "server-overlay") kinds[Server].items.insert(rel);
        else if (parts.size() >= 3 && parts[1] == "lua") kinds[Script].items.insert(rel);
        else if (parts.size() >= 4 && parts[1] == "bundles") kinds[Bundle].items.insert(parts[0] + "/" + parts[2]);
        else if (parts.size() >= 3 && parts[1] == "raw") kinds[Raw].items.insert(rel);
        else kinds[Other].items.insert(rel);
        if (parts.size() >= 3 && (parts[1] == "lua" || parts[1] == "bundles" || parts[1] == "raw")) out.apps.insert(parts[0]);
    }
    for (const Kind& k : kinds) {
        if (k.items.empty()) continue;
        if (!out.summary.empty()) out.summary += ", ";
        out.summary += std::to_string(k.items.size()) + " " + (k.items.size() == 1 ? k.one : k.many);
    }
    // Two scripts, one bundle and the config give "2 scripts, 1 bundle, config.json". SourceReload
    // takes an empty summary as no change, so the config must add its name even when it is alone.
    if (config) out.summary += out.summary.empty() ? "config.json" : ", config.json";
    return out;
}

}  // namespace lumo::app
