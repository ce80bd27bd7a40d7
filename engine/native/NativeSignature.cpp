/*
 * Converts between signature text and its list of descriptors, and builds signature text from
 * argument values. Parse walks the text with one index that ReadDescriptor moves past each
 * descriptor it accepts.
 */
#include "engine/native/NativeSignature.h"

namespace lumo::engine {
namespace {

// Reads one descriptor at `i`; empty on a malformed one. `allowVoid` for results.
std::string ReadDescriptor(std::string_view s, size_t& i, bool allowVoid) {
    if (i >= s.size()) return {};
    char c = s[i];
    if (c == 'Z' || c == 'B' || c == 'C' || c == 'S' || c == 'I' || c == 'J' || c == 'F' || c == 'D' ||
        (allowVoid && c == 'V')) {
        ++i;
        return std::string(1, c);
    }
    // The element is read recursively, so "[[I" comes back whole, while "[V" fails because void is
    // not allowed as an element.
    if (c == '[') {
        size_t start = i++;
        if (ReadDescriptor(s, i, false).empty()) return {};
        return std::string(s.substr(start, i - start));
    }
    if (c == 'L') {
        size_t end = s.find(';', i);
        // Rejects a missing semicolon and the empty name "L;".
        if (end == std::string_view::npos || end == i + 1) return {};
        std::string d(s.substr(i, end - i + 1));
        i = end + 1;
        return d;
    }
    return {};
}

}  // namespace

std::optional<NativeSignature> NativeSignature::Parse(std::string_view text) {
    if (text.empty() || text[0] != '(') return std::nullopt;
    NativeSignature sig;
    size_t i = 1;
    while (i < text.size() && text[i] != ')') {
        std::string d = ReadDescriptor(text, i, false);
        if (d.empty()) return std::nullopt;
        sig.params.push_back(std::move(d));
    }
    if (i >= text.size()) return std::nullopt;
    ++i;
    sig.result = ReadDescriptor(text, i, true);
    // The index must end exactly at the end of the text: "(I)V" parses to params {"I"} and result
    // "V", but "(I)VV" leaves a character over and fails.
    if (sig.result.empty() || i != text.size()) return std::nullopt;
    return sig;
}

std::string NativeSignature::Of(const std::vector<NativeValue>& args, std::string_view result) {
    std::string s = "(";
    for (auto& a : args) s += a.Descriptor();
    s += ")";
    s += result;
    return s;
}

std::string NativeSignature::Text() const {
    std::string s = "(";
    for (auto& p : params) s += p;
    return s + ")" + result;
}

}  // namespace lumo::engine
