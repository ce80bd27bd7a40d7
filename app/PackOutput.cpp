#include "app/PackOutput.h"

#include "update/ContentScramble.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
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
    // The largest first, so the long ones do not end up last on one thread.
    std::vector<Archive*> order;
    for (auto& [key, a] : m_archives) order.push_back(&a);
    std::stable_sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->inputBytes > b->inputBytes; });
    Progress progress(m_progress, "archives", order.size());
    std::mutex mutex;
    return ParallelFor(order.size(), [&](size_t i) {
        Archive& a = *order[i];
        std::string why;
        if (!ZipArchive::Encode(a.entries, a.bytes, &why)) {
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
            std::string why;
            if (!WriteWhole((staging / *rel).string(), bytes, why)) {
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
