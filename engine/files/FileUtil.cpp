/*
 * Whole-file reads and replace-by-rename writes on POSIX descriptors, reporting failure as false
 * plus an optional message. The reader retries interrupted calls and collects bytes until end of
 * file. The writer makes sure the parent directory exists, fills a temporary file, syncs it, and
 * only then renames it over the target.
 */
#include "engine/files/FileUtil.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumo::engine {
namespace fs = std::filesystem;

namespace {
void SetError(std::string* error, const std::string& what) {
    if (error) *error = what;
}
}  // namespace

bool ReadFile(const std::string& path, std::string& out, std::string* error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        SetError(error, "cannot open " + path + ": " + std::strerror(errno));
        return false;
    }
    struct stat st {};
    std::string data;
    // The size is only a hint for reserving; the loop below ends at end of file, so a file that
    // grows or reports size 0 is still read whole.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) data.reserve(static_cast<size_t>(st.st_size));
    char buffer[1 << 16];
    for (;;) {
        // Read straight into the string when its size is known; the buffer covers growth.
        if (data.capacity() > data.size()) {
            size_t before = data.size();
            // read() may write only within the string's size, so the spare capacity is exposed
            // here and trimmed to the bytes received below. With 100 bytes reserved and 60 read,
            // the size goes 0, 100, 60, and the next pass asks for the other 40.
            data.resize(data.capacity());
            ssize_t n = ::read(fd, data.data() + before, data.size() - before);
            if (n < 0 && errno == EINTR) {
                data.resize(before);
                continue;
            }
            data.resize(before + (n > 0 ? static_cast<size_t>(n) : 0));
            if (n < 0) {
                SetError(error, "cannot read " + path + ": " + std::strerror(errno));
                ::close(fd);
                return false;
            }
            if (n == 0) break;
            continue;
        }
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            SetError(error, "cannot read " + path + ": " + std::strerror(errno));
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        data.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    // Assigned only on success; a failed read leaves the caller's string as it was.
    out = std::move(data);
    return true;
}

bool WriteFileAtomic(const std::string& path, std::string_view bytes, std::string* error) {
    fs::path target(path);
    fs::path dir = target.parent_path();
    if (!dir.empty() && !EnsureDirectory(dir.string(), error)) return false;
    // Beside the target so that rename stays within one filesystem; the process id keeps two
    // processes from sharing a temporary file.
    std::string temp = path + ".tmp" + std::to_string(::getpid());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        SetError(error, "cannot create " + temp + ": " + std::strerror(errno));
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            SetError(error, "cannot write " + temp + ": " + std::strerror(errno));
            ::close(fd);
            ::unlink(temp.c_str());
            return false;
        }
        done += static_cast<size_t>(n);
    }
    // The data must reach the disk before the rename, or a crash could leave the final name on
    // incomplete content.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        SetError(error, "cannot flush " + temp + ": " + std::strerror(errno));
        ::unlink(temp.c_str());
        return false;
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        SetError(error, "cannot replace " + path + ": " + std::strerror(errno));
        ::unlink(temp.c_str());
        return false;
    }
    // Make the rename itself durable.
    int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The new content is already in place here, so failing to open the directory does not fail the
    // write.
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

bool EnsureDirectory(const std::string& path, std::string* error) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) return true;
    fs::create_directories(path, ec);
    if (fs::is_directory(path)) return true;
    SetError(error, "cannot create directory " + path + (ec ? ": " + ec.message() : ""));
    return false;
}

bool ReadLocalUrl(const std::string& url, std::string& out, std::string* error) {
    constexpr std::string_view scheme = "file://";
    if (url.rfind(scheme, 0) == 0) return ReadFile(url.substr(scheme.size()), out, error);
    return ReadFile(url, out, error);
}

}  // namespace lumo::engine
