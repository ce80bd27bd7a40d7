#include "script/Util.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include "engine/core/Log.h"
#include "engine/core/World.h"

namespace lumo {
namespace {

// Fetched once: an implicit fetch on every digest costs more than hashing a small file.
const EVP_MD* Md5() {
    static EVP_MD* md = EVP_MD_fetch(nullptr, "MD5", nullptr);
    return md;
}

struct CtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

std::string Hex(const unsigned char* digest, unsigned length) {
    static const char* kDigits = "0123456789abcdef";
    std::string out(32, '0');
    // Padded on the left to 32 digits, as the format wants, whatever the length.
    size_t start = length >= 16 ? 0 : (16 - length) * 2;
    for (unsigned i = 0; i < length && i < 16; ++i) {
        out[start + i * 2] = kDigits[digest[i] >> 4];
        out[start + i * 2 + 1] = kDigits[digest[i] & 15];
    }
    return out;
}

// One context per thread, reset for every file: making a context costs OpenSSL 3
// about as much as hashing 20 KB.
EVP_MD_CTX* Context() {
    thread_local std::unique_ptr<EVP_MD_CTX, CtxFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), Md5(), nullptr) != 1) throw std::runtime_error("MD5 is not available");
    return ctx.get();
}

std::string Finish(EVP_MD_CTX* ctx) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    if (EVP_DigestFinal_ex(ctx, digest, &length) != 1) throw std::runtime_error("MD5 digest failed");
    return Hex(digest, length);
}

}  // namespace

std::string Util::DataPath() {
    engine::World* world = engine::World::Current();
    if (!world) return "/";
    const engine::Directories& dirs = world->Dirs();
    return (world->GetDevice().IsPhone() ? dirs.writableDir : dirs.packageDir) + "/";
}

std::string Util::md5(const std::string& source) {
    EVP_MD_CTX* ctx = Context();
    EVP_DigestUpdate(ctx, source.data(), source.size());
    return Finish(ctx);
}

std::string Util::md5file(const std::string& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("md5file: cannot open " + file + ": " + std::strerror(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    try {
        EVP_MD_CTX* ctx = Context();
        // One buffer per thread, reused, small enough to stay in the cache between the
        // copy out of the file and the hashing.
        constexpr size_t kBuffer = 64 * 1024;
        thread_local std::unique_ptr<unsigned char[]> buffer(new unsigned char[kBuffer]);
        for (;;) {
            ssize_t n = ::read(fd, buffer.get(), kBuffer);
            if (n < 0) {
                if (errno == EINTR) continue;
                throw std::runtime_error(std::string("cannot read ") + file + ": " + std::strerror(errno));
            }
            if (n == 0) break;
            EVP_DigestUpdate(ctx, buffer.get(), static_cast<size_t>(n));
        }
        return Finish(ctx);
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("md5file() fail, error:") + e.what());
        return "";
    }
}

}  // namespace lumo
