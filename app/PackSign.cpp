/*
 * Handles the keys and options of signed packs: it splits the signing options from the command
 * line, loads the secret key, puts its public half into the package's configuration and signs the
 * staged server folder. A pack goes through these in that order, since the configuration must name
 * the key before the package is written and signing needs the server's files on disk. Key
 * generation stands apart and makes the pair of files that a later pack reads its secret key from.
 */
#include "app/PackSign.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <ostream>

#include <nlohmann/json.hpp>

#include "engine/files/FileUtil.h"

namespace lumo::app {
namespace fs = std::filesystem;
using namespace content_signature;

namespace {

constexpr const char* kSecretName = "content.key";
constexpr const char* kPublicName = "content.pub";
constexpr const char* kConfigKey = "contentPublicKey";

// Whether `path` is `dir` or lies below it, links resolved.
bool Inside(const fs::path& path, const fs::path& dir) {
    // The weak form also accepts a path whose last parts do not exist yet, which plain canonical
    // would report as an error.
    std::error_code ec;
    fs::path p = fs::weakly_canonical(path, ec);
    if (ec) return false;
    fs::path d = fs::weakly_canonical(dir, ec);
    if (ec) return false;
    // Compares whole path components, not characters: with dir /a/src, the path /a/src/k uses up
    // all of dir and is inside, while /a/src2/k stops at "src2" and is not.
    auto [dEnd, pAt] = std::mismatch(d.begin(), d.end(), p.begin(), p.end());
    return dEnd == d.end();
}

// Writes a new file only it can read; never replaces one.
bool WriteSecret(const std::string& path, const std::string& bytes, std::string& why) {
    // O_EXCL makes the check for an existing file and the creation one step, and the mode is set
    // at creation, so at no moment is the file open to other users.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        why = errno == EEXIST ? "already exists: keygen never replaces a key" : std::string("cannot create it: ") + std::strerror(errno);
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        // A write may take fewer bytes than asked or be interrupted by a signal, so the loop
        // continues from what was done; another failure leaves `done` short, which the test below
        // notices.
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    bool ok = done == bytes.size() && ::fsync(fd) == 0;
    ::close(fd);
    // A half-written key is removed, because the next keygen would otherwise find the file and
    // refuse to replace it.
    if (!ok) {
        ::unlink(path.c_str());
        why = "cannot write it";
    }
    return ok;
}

}  // namespace

bool TakeSignOptions(const std::vector<std::string>& args, std::vector<std::string>& rest, SignOptions& options,
                     std::string& error) {
    bool expiresGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a != "--sign" && a != "--expires") {
            rest.push_back(a);
            continue;
        }
        // An empty value counts as missing. It matters for --sign, since an empty key file name is
        // what SignOptions reads as "not signed".
        if (i + 1 >= args.size() || args[i + 1].empty()) {
            error = a + " needs a value";
            return false;
        }
        const std::string& value = args[++i];
        if (a == "--sign") {
            options.secretKeyFile = value;
            continue;
        }
        int days = 0;
        auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), days);
        // The end pointer must reach the end of the value: "30d" parses as 30 but stops at "d" and
        // is refused.
        if (ec != std::errc() || end != value.data() + value.size() || days < 1 || days > 36500) {
            error = "--expires takes a whole number of days from 1 to 36500, not " + value;
            return false;
        }
        options.expiresDays = days;
        expiresGiven = true;
    }
    // Tested after the loop, so --expires may stand before --sign.
    if (expiresGiven && !options.On()) {
        error = "--expires goes with --sign";
        return false;
    }
    return true;
}

std::optional<SecretKey> LoadSigningKey(const SignOptions& options, const std::string& src, const std::string& out,
                                        std::vector<std::string>& errors) {
    const std::string& file = options.secretKeyFile;
    // Checked before the file is opened, so a key in a forbidden place is not even read.
    if (Inside(file, src) || Inside(file, out)) {
        errors.push_back(file + ": the secret key lies inside the " + std::string(Inside(file, src) ? "source" : "output") +
                         " folder, where it could be packed or served; keep it elsewhere");
        return std::nullopt;
    }
    std::string pem, why;
    if (!engine::ReadFile(file, pem, &why)) {
        errors.push_back(file + ": " + why);
        return std::nullopt;
    }
    auto key = SecretKey::FromPem(pem, &why);
    if (!key) errors.push_back(file + ": " + why);
    return key;
}

bool SetContentKey(std::string& config, const PublicKey& key, const std::string& configFile,
                   std::vector<std::string>& errors) {
    auto doc = nlohmann::ordered_json::parse(config, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return true;  // the configuration check reports it
    const std::string text = FormatPublicKey(key);
    auto it = doc.find(kConfigKey);
    if (it != doc.end()) {
        // A configuration that already has this key keeps its text byte for byte.
        if (it->is_string() && it->get<std::string>() == text) return true;
        errors.push_back(configFile + ": \"" + kConfigKey +
                         "\" is not the public half of the signing key; remove it or give the matching key");
        return false;
    }
    doc[kConfigKey] = text;
    // The ordered document keeps the members in the order they were written, with a new key last;
    // spacing is redone with two spaces of indent.
    config = doc.dump(2) + "\n";
    return true;
}

bool SignServer(const std::string& server, const SecretKey& key, const SignOptions& options,
                std::vector<std::string>& errors) {
    PublishTimes times;
    times.signedAt = options.signedAt ? options.signedAt : static_cast<int64_t>(std::time(nullptr));
    // 30 days add 2,592,000 seconds. The widening comes before the product because the longest
    // period, 36500 * 86400 = 3,153,600,000, does not fit a 32-bit int.
    times.expires = times.signedAt + int64_t(options.expiresDays) * 86400;
    auto write = [&](const std::string& rel, const std::string& bytes, std::string* why) {
        std::ofstream file(fs::path(server) / rel, std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the buffer, so the test must follow it: a full disk may show up only
        // here.
        file.close();
        if (!file && why) *why = "cannot write it";
        return static_cast<bool>(file);
    };
    return SignServerFolder(server, key, times, write, errors);
}

int RunKeygen(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // A leading dash is refused so that a mistyped option does not become a folder name.
    if (args.size() != 1 || args[0].empty() || args[0][0] == '-') {
        err << "lumo keygen: usage: lumo keygen DIR (see lumo --help)\n";
        return 2;
    }
    const fs::path dir(args[0]);
    std::string why;
    if (!engine::EnsureDirectory(dir.string(), &why)) {
        err << "lumo keygen: " << dir.string() << ": " << why << "\n";
        return 1;
    }
    const std::string secretFile = (dir / kSecretName).string(), publicFile = (dir / kPublicName).string();
    auto key = SecretKey::Generate(&why);
    if (!key) {
        err << "lumo keygen: " << why << "\n";
        return 1;
    }
    // The secret file goes first: when one already exists the run ends here, and the content.pub
    // beside it still belongs to that older key.
    if (!WriteSecret(secretFile, key->ToPem(), why)) {
        err << "lumo keygen: " << secretFile << ": " << why << "\n";
        return 1;
    }
    const std::string publicKey = FormatPublicKey(key->Public());
    if (!engine::WriteFileAtomic(publicFile, publicKey + "\n", &why)) {
        err << "lumo keygen: " << publicFile << ": " << why << "\n";
        return 1;
    }
    out << "lumo keygen: secret key " << secretFile << " (keep it out of content and server folders)\n"
        << "lumo keygen: public key " << publicFile << ":\n"
        << publicKey << "\n"
        << "Sign with: lumo pack SRC OUT --sign " << secretFile << "\n"
        << "A build trusts it with -DLUMO_CONTENT_PUBLIC_KEY=" << publicKey << " or config.json's \"" << kConfigKey
        << "\" (lumo pack --sign sets that one).\n";
    return 0;
}

}  // namespace lumo::app
