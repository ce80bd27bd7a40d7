// Signed content: a signature file, a statement and the install's record of seen
// statements, each as the server or the disk may hand them over, and the trust
// decision over evidence cut from the input (the first byte says which parts the
// harness signs with its own key, so the checks past the signatures are reached).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "update/ContentSignature.h"
#include "update/ContentStatement.h"
#include "update/ContentTrust.h"

namespace {

using namespace lumo;
using namespace lumo::content_signature;

const SecretKey& Key() {
    static const SecretKey key = *SecretKey::Generate();
    return key;
}

// The next part of `rest` up to a NUL byte (or the end).
std::string_view Take(std::string_view& rest) {
    size_t at = rest.find('\0');
    std::string_view part = rest.substr(0, at);
    rest = at == std::string_view::npos ? std::string_view() : rest.substr(at + 1);
    return part;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::QuietLog();
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (auto decoded = DecodeBase64(text); decoded && EncodeBase64(*decoded) != text)
        fuzz::Violation("base64 has two texts for one byte string");
    if (auto signature = ParseSignatureFile(text)) {
        if (size > kMaxSignatureFileBytes) fuzz::Violation("an oversized signature file was read");
        if (ParseSignatureFile(FormatSignatureFile(*signature)) != signature)
            fuzz::Violation("a signature does not survive its own file");
    }
    if (auto statement = ContentStatement::Parse(text)) {
        auto again = ContentStatement::Parse(statement->Format());
        if (!again || again->Format() != statement->Format()) fuzz::Violation("a statement does not survive itself");
    }
    if (auto seen = SeenStatements::Parse(text)) {
        auto again = SeenStatements::Parse(seen->Format());
        if (!again || again->Format() != seen->Format()) fuzz::Violation("a record does not survive itself");
    }

    if (size == 0) return 0;
    const uint8_t flags = data[0];
    std::string_view rest = text.substr(1);
    ContentTrust::Evidence e;
    e.text = std::string(Take(rest));
    e.signature = std::string(Take(rest));
    e.statement = std::string(Take(rest));
    e.statementSignature = std::string(Take(rest));
    if (flags & 1) e.signature = FormatSignatureFile(Key().Sign(e.text));
    if (flags & 2) e.statementSignature = FormatSignatureFile(Key().Sign(e.statement));
    SeenStatements seen;
    if (flags & 4) seen.newest["ios/production/1"] = 1700000000;
    if (flags & 8) seen.clock = 1800000000;
    const std::string before = seen.Format();
    const int64_t now = (flags & 16) ? 0 : 1750000000;
    auto refused = ContentTrust::Judge(Key().Public(), "ios/production/1/", "mainapp.txt", e, seen, now);
    if (refused) {
        if (refused->empty()) fuzz::Violation("a refusal without a reason");
        if (seen.Format() != before) fuzz::Violation("a refusal changed the record");
    } else {
        auto statement = ContentStatement::Parse(e.statement);
        if (!statement || statement->folder != "ios/production/1" ||
            statement->files["mainapp.txt"] != Sha256Hex(e.text))
            fuzz::Violation("evidence was accepted that does not bind the text");
    }
    return 0;
}
