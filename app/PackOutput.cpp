#include "app/PackOutput.h"

#include "update/ContentScramble.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "script/Util.h"

namespace lumo::app {
namespace fs = std::filesystem;

namespace {

constexpr const char* kStaging = ".pack-tmp";

// One progress line on a terminal, rewritten at most ten times a second.
class Progress {
public:
    Progress(std::ostream* out, std::string what, size_t total) : m_out(out), m_what(std::move(what)), m_total(total) {
        Show(0, true);
    }
    ~Progress() {
        Show(m_done.load(), true);
        if (m_out) *m_out << "\n" << std::flush;
    }
    void Step() {
        size_t done = ++m_done;
        if (m_out) Show(done, false);
    }

private:
    void Show(size_t done, bool always) {
        if (!m_out) return;
        std::unique_lock lock(m_mutex, std::try_to_lock);
        if (!lock && !always) return;
        if (!lock) lock.lock();
        auto now = std::chrono::steady_clock::now();
        if (!always && now - m_last < std::chrono::milliseconds(100)) return;
        m_last = now;
        *m_out << "\rlumo pack: " << m_what << " " << done << "/" << m_total << std::flush;
    }
    std::ostream* m_out;
    std::string m_what;
    size_t m_total;
    std::atomic<size_t> m_done{0};
    std::mutex m_mutex;
    std::chrono::steady_clock::time_point m_last{};
};

bool WriteWhole(const std::string& path, std::string_view bytes, std::string& why) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        why = path + ": cannot create it: " + std::strerror(errno);
        return false;
    }
    for (size_t done = 0; done < bytes.size();) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = path + ": cannot write it: " + std::strerror(errno);
            ::close(fd);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    if (::close(fd) != 0) {
        why = path + ": cannot write it: " + std::strerror(errno);
        return false;
    }
    return true;
}

// True when `old` is a plain file of ours (mode 0644, one link) holding exactly
// `bytes`: then it can be linked into the new output instead of written again.
bool HoldsSame(const std::string& old, std::string_view bytes) {
    int fd = ::open(old.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 07777) == 0644 && st.st_nlink == 1 &&
                static_cast<uint64_t>(st.st_size) == bytes.size();
    static thread_local std::unique_ptr<char[]> buffer(new char[1 << 16]);
    for (size_t done = 0; same && done < bytes.size();) {
        ssize_t n = ::pread(fd, buffer.get(), std::min<size_t>(1 << 16, bytes.size() - done), static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        same = n > 0 && std::memcmp(buffer.get(), bytes.data() + done, static_cast<size_t>(n)) == 0;
        done += n > 0 ? static_cast<size_t>(n) : 0;
    }
    ::close(fd);
    return same;
}

// Items grouped by their folder, the largest group first: threads working in one
// folder at once wait on its lock, so each thread takes whole folders.
template <class Item, class FolderOf>
std::vector<std::vector<Item>> ByFolder(std::vector<Item> items, FolderOf folderOf) {
    std::map<std::string, std::vector<Item>> groups;
    for (auto& item : items) groups[folderOf(item)].push_back(std::move(item));
    std::vector<std::vector<Item>> out;
    for (auto& [folder, group] : groups) out.push_back(std::move(group));
    std::stable_sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.size() > b.size(); });
    return out;
}

// Removes a tree, its files on several threads: the old output holds thousands.
void RemoveTree(const fs::path& root) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(root, ec))) return;
    std::vector<fs::path> files;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (!it->is_directory(ec) || it->is_symlink(ec)) files.push_back(it->path());
    auto groups = ByFolder(std::move(files), [](const fs::path& f) { return f.parent_path().string(); });
    ParallelFor(groups.size(), [&](size_t i) {
        for (const fs::path& f : groups[i]) ::unlink(f.c_str());
        return true;
    });
    fs::remove_all(root, ec);
}

// Puts `from` at `to`: an atomic exchange when `to` exists (the old one is then at
// `from`), a rename otherwise.
bool SwapIn(const fs::path& from, const fs::path& to, std::string& why) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0) return true;
    int err = errno;
    if (err == ENOENT && ::rename(from.c_str(), to.c_str()) == 0) return true;
    if (err == EINVAL) {
        // A file system without exchange: the old way, with a moment without the folder.
        std::error_code ec;
        fs::path old = from.parent_path() / (from.filename().string() + ".old");
        fs::rename(to, old, ec);
        if (!ec) fs::rename(from, to, ec);
        if (!ec) {
            fs::rename(old, from, ec);
            return true;
        }
        why = to.string() + ": cannot replace it: " + ec.message();
        return false;
    }
    why = to.string() + ": cannot replace it: " + std::strerror(err == ENOENT ? errno : err);
    return false;
}

void SyncDirectory(const fs::path& dir, bool wholeFileSystem) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    if (wholeFileSystem)
        ::syncfs(fd);
    else
        ::fsync(fd);
    ::close(fd);
}

}  // namespace

bool ParallelFor(size_t n, const std::function<bool(size_t)>& work) {
    unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    threads = static_cast<unsigned>(std::min<size_t>(threads, n));
    std::atomic<size_t> next{0};
    std::atomic<bool> ok{true};
    auto run = [&] {
        for (size_t i; ok.load(std::memory_order_relaxed) && (i = next++) < n;)
            if (!work(i)) ok = false;
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(run);
    run();
    for (auto& t : pool) t.join();
    return ok;
}

PackOutput::PackOutput(fs::path out, std::ostream* progress) : m_out(std::move(out)), m_progress(progress) {}

void PackOutput::File(const std::string& rel, std::string_view bytes) { m_files[rel] = Pending{bytes}; }

void PackOutput::Text(const std::string& rel, std::string bytes) { File(rel, m_owned.emplace_back(std::move(bytes))); }

void PackOutput::Zip(const std::string& rel, const std::string& key,
                     const std::function<std::vector<ZipArchive::EntryView>()>& entries, bool described) {
    auto [it, added] = m_archives.try_emplace(key);
    if (added) {
        it->second.entries = entries();
        for (auto& e : it->second.entries) it->second.inputBytes += e.bytes.size();
    }
    m_files[rel] = Pending{{}, &it->second, false};
    if (described) m_files[rel + ".txt"] = Pending{{}, &it->second, true};
}

bool PackOutput::Encode(std::vector<std::string>& errors) {
    // The same file sits in several archives (the hub's whole archive and its raw one;
    // the package's and the server's, when no overlay makes the server's content apart):
    // every distinct entry is compressed once, the largest first, on several threads;
    // then each archive is put together from them.
    std::map<std::pair<const char*, size_t>, size_t> ids;  // an entry's bytes -> its compressed form
    std::vector<std::string_view> distinct;
    std::vector<std::vector<size_t>> partIds;
    std::vector<Archive*> archives;
    for (auto& [key, a] : m_archives) {
        archives.push_back(&a);
        auto& mine = partIds.emplace_back();
        if (!ZipArchive::FitsPlainHeaders(a.entries)) continue;
        for (const auto& e : a.entries) {
            auto [it, added] = ids.try_emplace({e.bytes.data(), e.bytes.size()}, distinct.size());
            if (added) distinct.push_back(e.bytes);
            mine.push_back(it->second);
        }
    }
    std::vector<size_t> bySize(distinct.size());
    for (size_t i = 0; i < bySize.size(); ++i) bySize[i] = i;
    std::stable_sort(bySize.begin(), bySize.end(), [&](size_t a, size_t b) { return distinct[a].size() > distinct[b].size(); });
    std::vector<ZipArchive::Compressed> compressed(distinct.size());
    ParallelFor(bySize.size(), [&](size_t i) {
        compressed[bySize[i]] = ZipArchive::Compress(distinct[bySize[i]]);
        return true;
    });

    std::vector<size_t> order(archives.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return archives[a]->inputBytes > archives[b]->inputBytes; });
    Progress progress(m_progress, "archives", order.size());
    std::mutex mutex;
    return ParallelFor(order.size(), [&](size_t i) {
        Archive& a = *archives[order[i]];
        const std::vector<size_t>& mine = partIds[order[i]];
        std::string why;
        bool ok;
        if (a.entries.empty() || mine.size() == a.entries.size()) {
            std::vector<ZipArchive::CompressedEntry> entries;
            entries.reserve(mine.size());
            for (size_t k = 0; k < mine.size(); ++k) entries.push_back({a.entries[k].name, &compressed[mine[k]]});
            ok = a.entries.empty() ? ZipArchive::Encode({}, a.bytes, &why) : ZipArchive::Assemble(std::move(entries), a.bytes, &why);
        } else {
            ok = ZipArchive::Encode(a.entries, a.bytes, &why);  // too large for plain headers
        }
        if (!ok) {
            std::lock_guard lock(mutex);
            errors.push_back(why);
            return false;
        }
        a.description = Util::md5(a.bytes) + "|" + std::to_string(a.bytes.size());
        if (a.scrambled) ContentScramble::Apply(a.bytes);
        progress.Step();
        return true;
    });
}

bool PackOutput::WriteFiles(const fs::path& staging, std::vector<std::string>& errors) {
    // Folders first, parents before children; then the files on several threads.
    std::set<std::string> dirs;
    for (auto& [rel, f] : m_files)
        for (size_t slash = rel.find('/'); slash != std::string::npos; slash = rel.find('/', slash + 1))
            dirs.insert(rel.substr(0, slash));
    for (const std::string& d : dirs) {
        fs::path dir = staging / d;
        if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
            errors.push_back(dir.string() + ": cannot create it: " + std::strerror(errno));
            return false;
        }
    }
    using Item = std::pair<const std::string*, const Pending*>;
    std::vector<Item> files;
    for (auto& [rel, f] : m_files) files.emplace_back(&rel, &f);
    Progress progress(m_progress, "files", files.size());
    auto groups = ByFolder(std::move(files), [](const Item& f) { return f.first->substr(0, f.first->rfind('/') + 1); });
    std::mutex mutex;
    return ParallelFor(groups.size(), [&](size_t g) {
        for (const auto& [rel, f] : groups[g]) {
            std::string_view bytes = !f->archive ? f->bytes : f->description ? f->archive->description : f->archive->bytes;
            std::string why, to = (staging / *rel).string();
            // A pack over an earlier one mostly writes what that one holds: such a file is
            // linked, so it is not written, synced, nor freed when the old output goes.
            std::string old = (m_out / *rel).string();
            if (HoldsSame(old, bytes) && ::link(old.c_str(), to.c_str()) == 0) {
                progress.Step();
                continue;
            }
            if (!WriteWhole(to, bytes, why)) {
                std::lock_guard lock(mutex);
                errors.push_back(why);
                return false;
            }
            progress.Step();
        }
        return true;
    });
}

bool PackOutput::Commit(std::vector<std::string>& errors) {
    fs::path staging = m_out / kStaging;
    std::error_code ec;
    RemoveTree(staging);  // left by a pack that was killed
    if (!fs::create_directories(staging, ec) && ec) {
        errors.push_back(staging.string() + ": cannot create it: " + ec.message());
        return false;
    }
    std::set<std::string> tops;
    for (auto& [rel, f] : m_files) tops.insert(rel.substr(0, rel.find('/')));

    bool ok = Encode(errors) && WriteFiles(staging, errors) && (!beforeSync || beforeSync(staging, errors));
    if (ok) {
        // One sync for everything written, before any of it replaces the old output.
        SyncDirectory(staging, true);
        std::string why;
        std::vector<std::string> swapped;
        for (const std::string& top : tops) {
            if (!SwapIn(staging / top, m_out / top, why)) {
                errors.push_back(why);
                ok = false;
                break;
            }
            swapped.push_back(top);
        }
        // Not half new: what was swapped in goes back out.
        if (!ok)
            for (const std::string& top : swapped) SwapIn(m_out / top, staging / top, why);
        SyncDirectory(m_out, false);
    }
    RemoveTree(staging);  // the old output after a swap, the new one after a failure
    return ok;
}

}  // namespace lumo::app
