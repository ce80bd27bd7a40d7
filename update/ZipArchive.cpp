/*
 * Unpacks zip archives into a folder and builds new ones on disk or in memory. Extract plans the
 * whole job first, then writes temporary files and renames them into place, undoing its work on
 * failure; several threads share the writing through an atomic counter and a common failure flag.
 * Write goes through libzip, while Encode compresses the entries itself and joins them with
 * Assemble, falling back to libzip when plain headers cannot hold the result. Both routes sort
 * entries by name and use a fixed time and mode, so the order in which a caller passes entries
 * does not change the output.
 */
#include "update/ZipArchive.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include "engine/core/Log.h"
#include "engine/files/FileUtil.h"

namespace lumo {
namespace fs = std::filesystem;

namespace {

const engine::LogTag kLog{"ZipArchive>> "};

// Closes without writing anything back, which suits the read-only archives held this way, and
// covers the early returns of Extract.
struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
using Zip = std::unique_ptr<zip_t, ZipCloser>;

// Returns false so that a caller can fail in one statement. The reason is logged even when the
// caller passed no error string.
bool Fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    kLog.Error(why);
    return false;
}

// Compares whole path components, not characters: /data/app2 is not inside /data/app. A path equal
// to base counts as inside, so Extract tests for that separately.
bool InsideOf(const fs::path& base, const fs::path& p) {
    auto b = base.begin(), j = p.begin();
    for (; b != base.end(); ++b, ++j)
        if (j == p.end() || *b != *j) return false;
    return true;
}

// One entry to `temp`, refused once it inflates past its declared size.
bool ExtractEntry(zip_t* za, zip_uint64_t index, uint64_t declared, const std::string& temp, std::string& why) {
    zip_file_t* zf = zip_fopen_index(za, index, 0);
    if (!zf) {
        why = std::string("cannot read entry: ") + zip_strerror(za);
        return false;
    }
    // O_TRUNC lets a temporary file left by an interrupted run be overwritten.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        why = "cannot create " + temp + ": " + std::strerror(errno);
        zip_fclose(zf);
        return false;
    }
    // One 256 KiB buffer per thread, reused from entry to entry; it must not be shared, because
    // Extract runs this function on several threads at once.
    static thread_local std::unique_ptr<char[]> buffer(new char[1 << 18]);
    bool ok = true;
    uint64_t written = 0;
    for (;;) {
        zip_int64_t n = zip_fread(zf, buffer.get(), 1 << 18);
        if (n < 0) {
            why = std::string("corrupt entry: ") + zip_file_strerror(zf);
            ok = false;
            break;
        }
        if (n == 0) break;
        written += static_cast<uint64_t>(n);
        // Checked before the block is written, so no more than the declared size reaches the disk.
        // With 300000 declared, a first block of 262144 passes, and a second one of 37857 makes
        // 300001 and is dropped.
        if (written > declared) {
            why = "an entry inflates past its declared size of " + std::to_string(declared) + " bytes";
            ok = false;
            break;
        }
        // write may take fewer bytes than asked, so the loop goes on from where it stopped and
        // retries after a signal.
        for (zip_int64_t done = 0; done < n;) {
            ssize_t w = ::write(fd, buffer.get() + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) {
                why = "cannot write " + temp + ": " + std::strerror(errno);
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok) break;
    }
    // The entry is closed even after an earlier error, but a close error is reported only when
    // there was none, so the first reason is kept.
    if (zip_fclose(zf) != 0 && ok) {
        why = "corrupt entry (checksum)";
        ok = false;
    }
    // close can report a write error that was delayed until now, so it counts as a failed write.
    if (::close(fd) != 0 && ok) {
        why = "cannot write " + temp + ": " + std::strerror(errno);
        ok = false;
    }
    return ok;
}

// The temporary file sits in the target's own folder, so the later rename stays in one directory
// and replaces the target in one step.
std::string TempOf(const std::string& target) { return target + ".unzip-tmp"; }

}  // namespace

// Judges the text of the name alone, without looking at the disk; links that already exist under
// the destination are dealt with in Extract. The reason is phrased to follow "entry ... has".
bool ZipArchive::IsSafeEntryName(std::string_view name, std::string* why) {
    auto fail = [&](const char* reason) {
        if (why) *why = reason;
        return false;
    };
    if (name.empty()) return fail("an empty name");
    if (name.find('\\') != std::string_view::npos) return fail("a backslash");
    if (name.front() == '/') return fail("an absolute name");
    if (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':')
        return fail("a drive prefix");
    // Goes through the segments between slashes and refuses one that is exactly "..": "a/../b"
    // fails at its second segment, while "a..b" passes.
    for (size_t start = 0;;) {
        size_t slash = name.find('/', start);
        if (name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start) == "..")
            return fail("a \"..\" segment");
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return true;
}

uint64_t ZipArchive::ExpansionLimit(uint64_t archiveBytes) {
    // Dividing the maximum first keeps the product from overflowing. The result is then raised to
    // the minimum limit and capped at the maximum, so a tiny or zero archive size still gets the
    // minimum allowance.
    uint64_t byRatio = archiveBytes > kMaxExpandedBytes / kMaxExpansionRatio ? kMaxExpandedBytes
                                                                             : archiveBytes * kMaxExpansionRatio;
    return std::min(kMaxExpandedBytes, std::max(kMinExpansionLimit, byRatio));
}

bool ZipArchive::Extract(const std::string& zipPath, const std::string& destDir, std::string* error) {
    // zip_open reports failure as a bare code, which is turned into text through a zip_error_t.
    // The text is copied into why before zip_error_fini frees it.
    int code = 0;
    Zip za(zip_open(zipPath.c_str(), ZIP_RDONLY, &code));
    if (!za) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, code);
        std::string why = "cannot open " + zipPath + ": " + zip_error_strerror(&ze);
        zip_error_fini(&ze);
        return Fail(error, why);
    }
    std::string why;
    if (!engine::EnsureDirectory(destDir, &why)) return Fail(error, why);
    std::error_code ec;
    // Resolved once the folder exists, so links in destDir itself are already followed when the
    // resolved targets are compared with it.
    fs::path base = fs::weakly_canonical(destDir, ec);
    if (ec) return Fail(error, "cannot resolve " + destDir + ": " + ec.message());
    auto refuse = [&](const std::string& reason) { return Fail(error, zipPath + ": " + reason + "; nothing extracted"); };

    // The whole plan is checked before anything is written: every name, what each
    // path must be (a folder or a file), and what the archive may expand to.
    struct Planned {
        // The index finds the entry again in any reader of the same archive. The existed flag
        // starts false and is filled in from the disk check, before anything is written.
        zip_uint64_t index;
        std::string target;
        uint64_t size;
        bool existed;
    };
    std::vector<Planned> files;
    std::map<std::string, bool> isFolder;  // every path the plan makes, parents first
    // Thousands of entries share a few dozen folders: each folder is resolved once and
    // the last name joined to it, then looked at once (and resolved in full when it is
    // a link on disk, as any other path would be).
    std::map<std::string, fs::path> folders;      // a folder as named -> resolved
    std::map<std::string, fs::file_status> seen;  // a planned file's path -> what is on disk
    uint64_t total = 0;
    zip_int64_t count = zip_get_num_entries(za.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        auto index = static_cast<zip_uint64_t>(i);
        const char* raw = zip_get_name(za.get(), index, ZIP_FL_ENC_RAW);
        if (!raw) return refuse("unreadable entry name");
        std::string name = raw;
        if (!IsSafeEntryName(name, &why)) return refuse("entry \"" + name + "\" has " + why);
        // For Unix entries the upper 16 bits of the attributes hold the file mode: 0xA1FF0000
        // shifted down is octal 120777, a symbolic link.
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(za.get(), index, 0, &opsys, &attributes) == 0 && opsys == ZIP_OPSYS_UNIX &&
            S_ISLNK(attributes >> 16))
            return refuse("entry \"" + name + "\" is a link");
        const bool folder = name.back() == '/';
        const fs::path named = base / name;
        const fs::path leaf = named.filename();
        fs::path target;
        fs::file_status onDisk;
        bool looked = false;
        // The short way is for files with an ordinary last name. Folders and names ending in "."
        // go through the full resolve below.
        if (!folder && !leaf.empty() && leaf != "." && leaf != "..") {
            auto [at, added] = folders.try_emplace(named.parent_path().string());
            if (added) at->second = fs::weakly_canonical(named.parent_path(), ec);
            if (!ec) {
                target = at->second / leaf;
                onDisk = fs::symlink_status(target, ec);
                // A file that does not exist yet is the usual case and may leave an error in ec,
                // which would otherwise be taken below for a failed resolve.
                ec.clear();
                // A link on disk does not count as looked at, so the full resolve follows it and
                // the place it points to is checked against base.
                looked = !fs::is_symlink(onDisk);
            }
        }
        if (!looked && !ec) {
            target = fs::weakly_canonical(named, ec);
            // A folder entry can resolve to a path with a trailing slash. Dropping it gives "a/"
            // the same map key as the parent of "a/b".
            if (!ec && target.filename().empty()) target = target.parent_path();
        }
        // The target must lie strictly below base: an entry "./" resolves to base itself and is
        // refused. The loop that follows relies on this to end.
        if (ec || !InsideOf(base, target) || target == base) return refuse("entry \"" + name + "\" leaves " + destDir);
        if (looked) seen.emplace(target.string(), onDisk);
        // Records the parents as folders even if the archive has no entries for them: "a/b/c.txt"
        // adds a/b and a. A parent already planned as a file is a conflict.
        for (fs::path p = target.parent_path(); p != base; p = p.parent_path()) {
            auto [at, added] = isFolder.emplace(p.string(), true);
            if (!added && !at->second) return refuse("entry \"" + name + "\" makes a file where a folder is needed");
        }
        // A path may come up again only as a folder both times, as when "a/" follows "a/b". A
        // repeated file, or a file and a folder at one path, is refused.
        auto [at, added] = isFolder.emplace(target.string(), folder);
        if (!added && !(folder && at->second))
            return refuse("entry \"" + name + "\" " +
                          (folder || at->second ? "makes a file where a folder is needed" : "is named twice"));
        if (folder) continue;
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za.get(), index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
            return refuse("entry \"" + name + "\" has no size");
        // The sum sticks at UINT64_MAX instead of wrapping round to a small number that would pass
        // the limit. ExtractEntry later holds each entry to the size counted here.
        total = st.size > UINT64_MAX - total ? UINT64_MAX : total + st.size;
        files.push_back({index, target.string(), st.size, false});
    }
    // With entries "x" and "x.unzip-tmp", the temporary file of the first would be the target of
    // the second.
    for (Planned& f : files)
        if (isFolder.count(TempOf(f.target))) return refuse("an entry is named as another's temporary file");
    // Compares the plan with the disk: a missing path is fine, but an existing one must be of the
    // planned kind. Afterwards seen has a status for each planned path, which the lookup with at()
    // below depends on.
    for (const auto& [path, folder] : isFolder) {
        auto known = seen.find(path);
        fs::file_status st = known != seen.end() ? known->second : fs::status(path, ec);
        if (known == seen.end()) seen.emplace(path, st);
        if (!fs::exists(st)) continue;
        if (folder != fs::is_directory(st)) return refuse(path + " on disk makes a file where a folder is needed");
    }
    // Must be settled before the first rename, since afterwards a new file and a replaced one look
    // alike to undo.
    for (Planned& f : files) f.existed = fs::exists(seen.at(f.target));
    uint64_t archiveBytes = fs::file_size(zipPath, ec);
    // If the archive's size cannot be read, 0 is passed and the smallest limit applies.
    uint64_t limit = ExpansionLimit(ec ? 0 : archiveBytes);
    if (total > limit)
        return refuse("expands to " + std::to_string(total) + " bytes, over its limit of " + std::to_string(limit));

    // Folders first, then every file to a temporary name, then the renames: on any
    // failure what this extraction wrote is removed again.
    std::vector<std::string> madeFolders;
    // Chars rather than vector<bool>: threads set neighbouring elements at the same time, and
    // packed bits would share a byte.
    std::vector<char> written(files.size(), 0), renamed(files.size(), 0);
    auto undo = [&](const std::string& reason) {
        // A file written but not renamed still has its temporary file, which goes first so that
        // new folders can become empty.
        for (size_t i = 0; i < files.size(); ++i)
            if (written[i] && !renamed[i]) ::unlink(TempOf(files[i].target).c_str());
        // A target that existed before and was already renamed over stays with its new content,
        // because the old content is gone by then.
        for (size_t i = 0; i < files.size(); ++i)
            if (renamed[i] && !files[i].existed) ::unlink(files[i].target.c_str());
        // Runs backwards so that children go before their parents. fs::remove does not delete a
        // folder that still holds something.
        for (auto it = madeFolders.rbegin(); it != madeFolders.rend(); ++it) fs::remove(*it, ec);
        return Fail(error, zipPath + ": " + reason);
    };
    // The map is sorted and a parent's path is a prefix of its child's, so create_directory, which
    // makes a single level, finds the parent in place.
    for (const auto& [path, folder] : isFolder) {
        if (!folder || fs::is_directory(path, ec)) continue;
        if (!fs::create_directory(path, ec) && !fs::is_directory(path, ec))
            return undo("cannot create " + path + ": " + ec.message());
        madeFolders.push_back(path);
    }
    // Creating files is most of the time: several threads, each with its own reader
    // of the archive, each taking whole folders (threads in one folder wait on its lock).
    std::map<std::string, std::vector<size_t>> byFolder;
    for (size_t i = 0; i < files.size(); ++i)
        byFolder[fs::path(files[i].target).parent_path().string()].push_back(i);
    // These pointers reach into byFolder, which must not change while the threads run.
    std::vector<const std::vector<size_t>*> groups;
    for (auto& [folder, group] : byFolder) groups.push_back(&group);
    // Hands out group numbers: with three groups and two threads, the values 0, 1 and 2 are work,
    // and each thread stops on a number past the end.
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex failure;
    auto work = [&](zip_t* reader) {
        // Each thread keeps its own reason, as why is shared and is written only under the lock.
        std::string entryWhy;
        for (size_t g; !failed && (g = next++) < groups.size();)
            for (size_t i : *groups[g]) {
                if (failed) return;
                if (!ExtractEntry(reader, files[i].index, files[i].size, TempOf(files[i].target), entryWhy)) {
                    ::unlink(TempOf(files[i].target).c_str());
                    std::lock_guard lock(failure);
                    // exchange returns the previous value, so the first thread to fail sets the
                    // reason and later ones leave it alone. The failing entry's temporary file was
                    // removed above because undo, finding written unset, would skip it.
                    if (!failed.exchange(true)) why = entryWhy;
                    return;
                }
                written[i] = 1;
            }
    };
    // The renames, once every file is written, the same way.
    auto renameAll = [&](zip_t*) {
        // Needs no lock between files, as a folder belongs to one thread. It relies on the counter
        // having been reset and on all writers having been joined.
        for (size_t g; !failed && (g = next++) < groups.size();)
            for (size_t i : *groups[g]) {
                if (failed) return;
                const std::string& target = files[i].target;
                if (::rename(TempOf(target).c_str(), target.c_str()) != 0) {
                    std::string reason = "cannot replace " + target + ": " + std::strerror(errno);
                    std::lock_guard lock(failure);
                    if (!failed.exchange(true)) why = reason;
                    return;
                }
                renamed[i] = 1;
            }
    };
    // Under 64 files the calling thread does it all. Otherwise there are one to four threads;
    // hardware_concurrency may answer 0, which the clamp raises to 1, and 8 cores give 4.
    unsigned threads = files.size() < 64 ? 1u : std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    // Runs step on the calling thread, with the archive already open, and on threads - 1 others. A
    // writing thread opens its own reader because a zip_t must not be used by several threads at
    // once. Joining before the return keeps the captured locals alive and makes failed and why
    // final.
    auto onThreads = [&](auto&& step, bool ownReader) {
        next = 0;
        std::vector<std::thread> pool;
        for (unsigned t = 1; t < threads; ++t)
            pool.emplace_back([&] {
                if (!ownReader) return step(nullptr);
                int openCode = 0;
                Zip reader(zip_open(zipPath.c_str(), ZIP_RDONLY, &openCode));
                if (reader) return step(reader.get());
                std::lock_guard lock(failure);
                if (!failed.exchange(true)) why = "cannot open " + zipPath + " again";
            });
        step(za.get());
        for (auto& t : pool) t.join();
    };
    onThreads(work, true);
    // Renaming starts only when all files have been written, so a corrupt entry is found while the
    // existing targets are still untouched.
    if (!failed) onThreads(renameAll, false);
    if (failed) return undo(why);
    return true;
}

namespace {

// Sorts the entries, refuses repeated names and adds them to `za` deflated, with a
// fixed time and mode. Discards `za` and gives the reason on failure.
bool AddEntries(zip_t* za, std::vector<ZipArchive::EntryView>& entries, std::string& why) {
    // Sorting makes the output independent of the caller's order and brings equal names together,
    // so comparing neighbours finds the repeats.
    std::sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.name < b.name; });
    for (size_t i = 1; i < entries.size(); ++i)
        if (entries[i].name == entries[i - 1].name) {
            why = "two entries named " + std::string(entries[i].name);
            zip_discard(za);
            return false;
        }
    for (const auto& e : entries) {
        // The source refers to the caller's bytes without copying or owning them, so they must
        // stay alive until zip_close has compressed them.
        zip_source_t* src = zip_source_buffer(za, e.bytes.data(), e.bytes.size(), 0);
        zip_int64_t index = src ? zip_file_add(za, std::string(e.name).c_str(), src, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            // A successful add hands the source to the archive; after a failed one it still
            // belongs to this function.
            if (src) zip_source_free(src);
            why = zip_strerror(za);
            zip_discard(za);
            return false;
        }
        auto i = static_cast<zip_uint64_t>(index);
        // 1980-01-01 00:00, the earliest time the format holds; mode rw-r--r--.
        if (zip_set_file_compression(za, i, ZIP_CM_DEFLATE, 9) != 0 || zip_file_set_dostime(za, i, 0, 0x21, 0) != 0 ||
            zip_file_set_external_attributes(za, i, 0, ZIP_OPSYS_UNIX, (S_IFREG | 0644u) << 16) != 0) {
            why = zip_strerror(za);
            zip_discard(za);
            return false;
        }
    }
    return true;
}

// libzip writes no file at all for an archive without entries: the bare end
// record, which every reader takes as an empty archive.
const char kEmptyArchive[22] = {'P', 'K', 5, 6};

}  // namespace

bool ZipArchive::Write(const std::string& zipPath, std::vector<Entry> entries, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    std::string why;
    fs::path parent = fs::path(zipPath).parent_path();
    if (!parent.empty() && !engine::EnsureDirectory(parent.string(), &why)) return fail(why);
    if (entries.empty()) {
        if (!engine::WriteFileAtomic(zipPath, std::string_view(kEmptyArchive, sizeof kEmptyArchive), &why))
            return fail(why);
        return true;
    }
    std::vector<EntryView> views;
    views.reserve(entries.size());
    // The views point into entries, which this function owns until it returns and so outlives
    // zip_close.
    for (const Entry& e : entries) views.push_back({e.name, e.bytes});
    int code = 0;
    // libzip writes a temporary file and renames it over zipPath at zip_close.
    zip_t* za = zip_open(zipPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!za) return fail("cannot create " + zipPath);
    // AddEntries has already discarded za when it fails, so discarding it here would free it
    // twice.
    if (!AddEntries(za, views, why)) return fail(zipPath + ": " + why);
    // A failed zip_close leaves the archive open, so it still has to be discarded, after its error
    // text has been read.
    if (zip_close(za) != 0) {
        why = zip_strerror(za);
        zip_discard(za);
        return fail(zipPath + ": " + why);
    }
    return true;
}

namespace {

// Zip numbers are stored low byte first: Put32 of 0x04034b50 gives the bytes 50 4b 03 04. Bits
// above the low 16 are dropped here.
void Put16(std::string& out, uint32_t v) {
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>((v >> 8) & 0xff));
}
void Put32(std::string& out, uint32_t v) {
    Put16(out, v & 0xffff);
    Put16(out, v >> 16);
}

// The fields libzip writes for an entry added as Write adds it, so both give the same bytes.
constexpr uint32_t kMadeBy = (3u << 8) | 63;    // Unix, format 6.3
constexpr uint32_t kMaximum = 0x0002;           // deflated at level 9
constexpr uint32_t kUtf8Name = 0x0800;
// A DOS date has the years since 1980 from bit 9, the month from bit 5 and the day in the low five
// bits: 0, 1 and 1 give 32 + 1 = 0x21.
constexpr uint32_t kDosDate = 0x21;             // 1980-01-01, time 00:00
// The mode sits in the upper 16 bits, where Extract looks for links.
constexpr uint32_t kUnixFile = (S_IFREG | 0644u) << 16;

// Assemble sets the UTF-8 flag only for names that fail this test, as plain ASCII reads the same
// without it.
bool IsAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

ZipArchive::Compressed ZipArchive::Compress(std::string_view bytes) {
    Compressed c;
    c.size = bytes.size();
    c.crc = static_cast<uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
    z_stream z{};
    // The negative window size asks for raw deflate without zlib's header and trailer, as zip
    // entries require; the checksum is kept separately in crc.
    if (deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK) {
        // With deflateBound's room for the worst case, one deflate call with Z_FINISH can take in
        // the whole input.
        c.data.resize(deflateBound(&z, static_cast<uLong>(bytes.size())));
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        // avail_in is an unsigned int, normally 32 bits, so the input must be below 4 GiB. Encode
        // makes sure of that by asking FitsPlainHeaders first.
        z.avail_in = static_cast<uInt>(bytes.size());
        z.next_out = reinterpret_cast<Bytef*>(c.data.data());
        z.avail_out = static_cast<uInt>(c.data.size());
        int rc = deflate(&z, Z_FINISH);
        c.data.resize(z.total_out);
        deflateEnd(&z);
        c.deflated = rc == Z_STREAM_END;
    }
    if (!c.deflated) c.data.assign(bytes);  // out of memory in zlib: stored, still a sound archive
    return c;
}

bool ZipArchive::FitsPlainHeaders(const std::vector<EntryView>& entries) {
    // Estimates from uncompressed sizes, before any compression is done: 1000 bytes under a
    // 10-letter name count 1000 + 20 + 128 = 1148. The fixed headers take 76 of the 128. Assemble
    // checks again with the real sizes.
    uint64_t total = 0;
    for (const EntryView& e : entries) total += e.bytes.size() + e.name.size() * 2 + 128;
    return entries.size() < 0xffff && total < 0xffffffffull;
}

// The entries hold pointers to their compressed data, which the caller must keep alive during the
// call. On failure out is left as it was, since it is cleared only after the checks.
bool ZipArchive::Assemble(std::vector<CompressedEntry> entries, std::string& out, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    std::sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.name < b.name; });
    uint64_t total = sizeof kEmptyArchive;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i > 0 && entries[i].name == entries[i - 1].name) return fail("two entries named " + std::string(entries[i].name));
        // A local header takes 30 bytes and a directory record 46, and the name appears in both. A
        // 5-letter name with 100 bytes of data adds 186, so an archive of that entry alone is 208
        // bytes with the 22-byte end record.
        total += 30 + 46 + 2 * entries[i].name.size() + entries[i].entry->data.size();
    }
    // The highest 16-bit and 32-bit values are reserved as zip64 markers, so the count and the
    // total must stay below them.
    if (entries.size() >= 0xffff || total >= 0xffffffffull) return fail("too large for plain zip headers");
    out.clear();
    out.reserve(total);
    std::vector<uint32_t> offsets;
    offsets.reserve(entries.size());
    // Local header, name, data; version 2.0 to extract, no extra fields.
    auto header = [&](const CompressedEntry& e) {
        // These 26 bytes are the same in the local header and the directory record, so one lambda
        // serves both. The order and width of the fields are fixed by the format.
        const Compressed& c = *e.entry;
        Put16(out, 20);
        Put16(out, (c.deflated ? kMaximum : 0) | (IsAscii(e.name) ? 0 : kUtf8Name));
        Put16(out, c.deflated ? 8 : 0);
        Put16(out, 0);
        Put16(out, kDosDate);
        Put32(out, c.crc);
        Put32(out, static_cast<uint32_t>(c.data.size()));
        Put32(out, static_cast<uint32_t>(c.size));
        Put16(out, static_cast<uint32_t>(e.name.size()));
        Put16(out, 0);
    };
    for (const CompressedEntry& e : entries) {
        // Noted before the signature is written, because the directory record must point at the
        // start of the local header.
        offsets.push_back(static_cast<uint32_t>(out.size()));
        Put32(out, 0x04034b50);
        header(e);
        out.append(e.name);
        out.append(e.entry->data);
    }
    const auto directory = static_cast<uint32_t>(out.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        // The records follow the order of the local entries, so offsets[i] belongs to entries[i].
        Put32(out, 0x02014b50);
        Put16(out, kMadeBy);
        header(entries[i]);
        Put16(out, 0);  // comment
        Put16(out, 0);  // disk
        Put16(out, 0);  // internal attributes
        Put32(out, kUnixFile);
        Put32(out, offsets[i]);
        out.append(entries[i].name);
    }
    const auto directoryBytes = static_cast<uint32_t>(out.size() - directory);
    Put32(out, 0x06054b50);
    Put32(out, 0);  // this disk, the directory's disk
    // The count is written twice, for this disk and for the whole archive, which are the same in a
    // single-file archive.
    Put16(out, static_cast<uint32_t>(entries.size()));
    Put16(out, static_cast<uint32_t>(entries.size()));
    Put32(out, directoryBytes);
    Put32(out, directory);
    Put16(out, 0);
    return true;
}

// Takes one of three ways: the fixed empty archive, the entries compressed here and joined by
// Assemble, or libzip writing to a memory buffer when the estimate is too large for plain headers.
bool ZipArchive::Encode(std::vector<EntryView> entries, std::string& out, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (entries.empty()) {
        out.assign(kEmptyArchive, sizeof kEmptyArchive);
        return true;
    }
    if (FitsPlainHeaders(entries)) {
        std::vector<Compressed> compressed;
        // The reserve is needed for correctness: parts keeps pointers to these elements, and a
        // reallocation would leave them dangling.
        compressed.reserve(entries.size());
        std::vector<CompressedEntry> parts;
        for (const EntryView& e : entries) parts.push_back({e.name, &compressed.emplace_back(Compress(e.bytes))});
        return Assemble(std::move(parts), out, error);
    }
    zip_error_t ze;
    zip_error_init(&ze);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &ze);
    zip_t* za = buffer ? zip_open_from_source(buffer, ZIP_TRUNCATE, &ze) : nullptr;
    if (!za) {
        std::string why = zip_error_strerror(&ze);
        zip_error_fini(&ze);
        // The opened archive would have taken over the buffer; as opening failed, it is released
        // here.
        if (buffer) zip_source_free(buffer);
        return fail("cannot create an archive in memory: " + why);
    }
    zip_error_fini(&ze);
    zip_source_keep(buffer);  // zip_close must leave the written bytes to us
    std::string why;
    bool ok = AddEntries(za, entries, why);
    if (ok && zip_close(za) != 0) {
        why = zip_strerror(za);
        zip_discard(za);
        ok = false;
    }
    if (ok) {
        zip_stat_t st;
        zip_stat_init(&st);
        // The order matters: the size must be known and the source opened before the read, and a
        // failure at one step skips the rest.
        ok = zip_source_stat(buffer, &st) == 0 && (st.valid & ZIP_STAT_SIZE) && zip_source_open(buffer) == 0;
        if (ok) {
            out.resize(st.size);
            // A short read counts as failure, so a truncated archive is not returned as a success.
            ok = zip_source_read(buffer, out.data(), st.size) == static_cast<zip_int64_t>(st.size);
            zip_source_close(buffer);
        }
        if (!ok) why = "cannot read the archive back from memory";
    }
    // Drops the reference taken by zip_source_keep. The archive's own reference has already gone,
    // through zip_close or zip_discard.
    zip_source_free(buffer);
    return ok || fail(why);
}

}  // namespace lumo
