// PackSign: `lumo pack --sign` and `lumo keygen`. The packer hands its staged
// server folder here to be signed (ContentPublish.h), and the package's
// config.json gets the key's public half, so that the package trusts what it was
// packed with. The secret key never enters a package, a log or a server folder: a
// key kept inside the source or output folder is refused.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "update/ContentPublish.h"
#include "update/ContentSignature.h"

namespace lumo::app {

struct SignOptions {
    std::string secretKeyFile;  // "": the pack is not signed
    int expiresDays = 30;       // how long its statements hold
    int64_t signedAt = 0;       // 0: now

    bool On() const { return !secretKeyFile.empty(); }
};

// Takes "--sign FILE" and "--expires DAYS" out of `args` into `options`, the rest
// into `rest`. False, with the reason, on a missing or bad value, or "--expires"
// without "--sign".
bool TakeSignOptions(const std::vector<std::string>& args, std::vector<std::string>& rest, SignOptions& options,
                     std::string& error);

// Reads the secret key named by `options`; nullopt, with the reason in `errors`,
// when it is unreadable, not an Ed25519 key, or lies inside `src` or `out`.
std::optional<content_signature::SecretKey> LoadSigningKey(const SignOptions& options, const std::string& src,
                                                           const std::string& out, std::vector<std::string>& errors);

// `config` with "contentPublicKey" set to `key`. A different key already there is
// an error: the package would refuse what this pack signs.
bool SetContentKey(std::string& config, const content_signature::PublicKey& key, const std::string& configFile,
                   std::vector<std::string>& errors);

// Signs the staged server folder `server` in place. The files are not synced: the
// packer syncs its whole output once after this step.
bool SignServer(const std::string& server, const content_signature::SecretKey& key, const SignOptions& options,
                std::vector<std::string>& errors);

// `lumo keygen DIR`: writes DIR/content.key (secret, mode 0600, never replaced)
// and DIR/content.pub (the public key on one line), and prints the public key.
int RunKeygen(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace lumo::app
