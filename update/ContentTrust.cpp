/*
 * Decides whether a fetched text may be used, in two layers. Check is the coroutine: it gathers
 * the text's signature, the folder's statement and that statement's signature one after another,
 * then loads the stored record and hands everything to Judge. Judge does no input or output; it
 * returns a reason for refusal or updates the record it was given. That record on disk is what
 * links one check to the next, so Check loads it, judges and saves it without suspending in
 * between.
 */
#include "update/ContentTrust.h"

#include <algorithm>
#include <ctime>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "launch/AppConst.h"

#ifndef LUMO_CONTENT_PUBLIC_KEY
#define LUMO_CONTENT_PUBLIC_KEY ""
#endif

namespace lumo {
namespace {

constexpr const char* kTag = "ContentTrust>> ";
// The clock floor is written down at most this often when nothing else changed.
constexpr int64_t kClockSaveSeconds = 3600;

// Gives a time such as 0 as "1970-01-01T00:00:00Z" for the log; a time the calendar conversion
// cannot represent is printed as plain seconds.
std::string Utc(int64_t t) {
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    if (!gmtime_r(&tt, &tm)) return std::to_string(t);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buffer;
}

// Strips the trailing slashes, so "1.2/" and "1.2" name the same folder in the statement
// comparison and as a key of the record.
std::string FolderOf(std::string_view root) {
    std::string folder(root);
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    return folder;
}

}  // namespace

// The build's text is fixed at the first call, while the config value is read on every call, so a
// config loaded later still counts.
std::string ContentTrust::KeyText() {
    static const std::string built = LUMO_CONTENT_PUBLIC_KEY;
    return built.empty() ? AppConst::config.contentPublicKey : built;
}

int64_t ContentTrust::Now() { return wallClock ? wallClock() : static_cast<int64_t>(std::time(nullptr)); }

// The order matters: both signatures are verified before the statement is parsed, so its fields
// are read only from bytes the key has signed. Nothing is written to `seen` until every test has
// passed.
std::optional<std::string> ContentTrust::Judge(const content_signature::PublicKey& key, std::string_view root,
                                               std::string_view name, const Evidence& evidence,
                                               SeenStatements& seen, int64_t now) {
    using namespace content_signature;
    auto signature = ParseSignatureFile(evidence.signature);
    if (!signature) return "its signature file is not one base64 Ed25519 signature";
    if (!Verify(key, evidence.text, *signature)) return "its signature is not the content key's over these bytes";
    auto statementSignature = ParseSignatureFile(evidence.statementSignature);
    if (!statementSignature) return "the statement's signature file is not one base64 Ed25519 signature";
    if (!Verify(key, evidence.statement, *statementSignature))
        return "the statement's signature is not the content key's";
    std::string why;
    auto statement = ContentStatement::Parse(evidence.statement, &why);
    if (!statement) return "the statement is malformed: " + why;
    const std::string folder = FolderOf(root);
    if (statement->folder != folder) return "the statement is for " + statement->folder;
    auto newest = seen.newest.find(folder);
    // Only a strictly older statement is refused. One with an equal signing time passes, because
    // the same statement is judged again for each file of its folder.
    if (newest != seen.newest.end() && statement->signedAt < newest->second)
        return "the statement signed " + Utc(statement->signedAt) + " is older than the one signed " +
               Utc(newest->second) + " already seen (a rollback)";
    // With now 100, a stored clock of 500 and an expiry of 400, the effective time is 500 and the
    // statement is refused. An expiry equal to the effective time also counts as expired.
    const int64_t effective = std::max(now, seen.clock);
    if (statement->expires <= effective) return "the statement expired " + Utc(statement->expires);
    auto digest = statement->files.find(std::string(name));
    if (digest == statement->files.end()) return "the statement does not name it";
    if (digest->second != Sha256Hex(evidence.text)) return "its bytes are not the ones the statement names";

    // A folder seen for the first time gets an entry of 0 here, which the maximum then raises to
    // the signing time.
    int64_t& kept = seen.newest[folder];
    kept = std::max(kept, statement->signedAt);
    // The signing time raises the clock too, so a device whose clock runs behind the signer still
    // moves its floor forward.
    seen.clock = std::max({seen.clock, now, statement->signedAt});
    return std::nullopt;
}

// `inFlight` and `out` are references used across suspensions, so the caller must keep both alive
// until the task ends. On success `out` is left as it was.
engine::Task ContentTrust::Check(engine::World& world, engine::WebRequest*& inFlight, SignedPlace place,
                                 FetchedText& out) {
    const std::string what = place.name + " of " + FolderOf(place.root);
    auto refuse = [&](const std::string& why) {
        engine::Log::Error(std::string(kTag) + "refused " + what + ": " + why);
        out = {};
    };
    auto key = content_signature::ParsePublicKey(KeyText());
    if (!key) {
        refuse("the configured content key is not an Ed25519 public key in base64");
        co_return;
    }
    Evidence evidence;
    // A copy, not a move: the caller still needs `out.text` once the check has passed.
    evidence.text = out.text;
    FetchedText part;
    // The root and name are joined without a separator, so the root brings its own slash: "1.2/"
    // and "app.txt" give "1.2/app.txt.sig".
    co_await FetchUncheckedText(world, place.Url(place.root + place.name + ".sig"), inFlight, part,
                                content_signature::kMaxSignatureFileBytes);
    if (!part.ok) {
        refuse("its signature file could not be read");
        co_return;
    }
    evidence.signature = std::move(part.text);
    const std::string statementPath = ContentStatement::PathFor(place.root);
    co_await FetchUncheckedText(world, place.Url(statementPath), inFlight, part, ContentStatement::kMaxBytes);
    if (!part.ok) {
        refuse("the statement " + statementPath + " could not be read");
        co_return;
    }
    evidence.statement = std::move(part.text);
    co_await FetchUncheckedText(world, place.Url(statementPath + ".sig"), inFlight, part,
                                content_signature::kMaxSignatureFileBytes);
    if (!part.ok) {
        refuse("the statement's signature file could not be read");
        co_return;
    }
    evidence.statementSignature = std::move(part.text);

    // Read just before judging: the other downloader may have accepted a newer one meanwhile.
    const std::string record = world.Dirs().writableDir + "/" + SeenStatements::kFileName;
    SeenStatements seen = SeenStatements::Load(record);
    // Kept to tell afterwards whether Judge changed anything worth writing.
    const SeenStatements before = seen;
    const int64_t now = Now();
    if (auto why = Judge(*key, place.root, place.name, evidence, seen, now)) {
        refuse(*why);
        co_return;
    }
    // A new signing time is saved at once, a clock advance only from an hour up: from a stored
    // 10000, 13599 is not written and 13600 is. An advance that is not written is lost with
    // `seen`.
    if (seen.newest != before.newest || seen.clock >= before.clock + kClockSaveSeconds) {
        std::string why;
        // A failed save only warns; the text has already been accepted and stays usable.
        if (!seen.Save(record, &why)) engine::Log::Warning(std::string(kTag) + "cannot keep the statement: " + why);
    }
}

}  // namespace lumo
