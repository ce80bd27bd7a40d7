// ContentPublish: the publisher's side of signed content. Signs a content server's
// folder as laid out for the downloaders (platform/channel/version folder): every
// file list and archive description at the top of a version folder gets its
// signature file {name}.sig, and every version folder its statement
// (ContentStatement.h) in the platform and channel folder, signed the same way.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "update/ContentSignature.h"

namespace lumo {

struct PublishTimes {
    int64_t signedAt = 0;  // seconds since 1970, UTC
    int64_t expires = 0;
};

// Writes one file, `rel` below the server folder; false with a reason.
using PublishWriter = std::function<bool(const std::string& rel, const std::string& bytes, std::string* why)>;

// Signs the folder `serverDir` through `write`. False, with the reasons in
// `errors`, when a folder cannot be read or a file cannot be written.
bool SignServerFolder(const std::string& serverDir, const content_signature::SecretKey& key, PublishTimes times,
                      const PublishWriter& write, std::vector<std::string>& errors);

// The same, writing each file in place atomically.
bool SignServerFolder(const std::string& serverDir, const content_signature::SecretKey& key, PublishTimes times,
                      std::vector<std::string>& errors);

}  // namespace lumo
