// ContentTrust: signed content. With a content key configured, a file list or an
// archive description is used only when
// - its signature file ({name}.sig, beside it) is the key's signature over exactly
//   the bytes served,
// - its version folder's statement (ContentStatement.h) is signed by the key, names
//   that folder, has not expired, is not older than the newest statement of that
//   folder this install has accepted,
// - and the statement gives the file's SHA-256.
// Otherwise the downloader treats it as unreadable: nothing is fetched or installed.
// Archives and content files are covered through the checksums those files give.
//
// The key is the build's (the CMake setting LUMO_CONTENT_PUBLIC_KEY) when it has
// one, else config.json's "contentPublicKey"; with neither, nothing is checked and
// the downloaders behave exactly as without signing. A key that does not parse
// refuses everything rather than checking nothing. What the package carries is
// trusted as installed with the app.
//
// Time is the device clock, never below the latest moment a check ran or the newest
// signing time accepted (both kept in SeenStatements), so setting the clock back
// cannot make an expired statement hold again.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/time/Task.h"
#include "update/ContentSignature.h"
#include "update/ContentStatement.h"
#include "update/TextFetch.h"

namespace lumo {

class ContentTrust {
public:
    // The key in force in its text form; "" when signing is off.
    static std::string KeyText();
    // Whether lists and descriptions must check before they are used.
    static bool On() { return !KeyText().empty(); }

    // Seconds since 1970 (UTC) by the device clock; tests set it.
    static inline std::function<int64_t()> wallClock;
    static int64_t Now();

    // The fetched parts of one check.
    struct Evidence {
        std::string text;           // the list or description, exactly as served
        std::string signature;      // its .sig file
        std::string statement;      // its version folder's statement
        std::string statementSignature;
    };
    // Judges `evidence` for file `name` of version folder `root` at device time
    // `now`. Nullopt when it holds: `seen` then records the statement. Otherwise the
    // reason, and `seen` is unchanged.
    static std::optional<std::string> Judge(const content_signature::PublicKey& key, std::string_view root,
                                            std::string_view name, const Evidence& evidence, SeenStatements& seen,
                                            int64_t now);

    // Frame-stepped: fetches the signature of `out.text` and the statement from
    // `place` and judges them against the record in the writable directory. When
    // refused, `out` is cleared (ok false) and one error line says why.
    static engine::Task Check(engine::World& world, engine::WebRequest*& inFlight, SignedPlace place,
                              FetchedText& out);
};

}  // namespace lumo
