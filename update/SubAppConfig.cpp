/*
 * Decides which names and directory prefixes may be used to build paths, by testing the text alone
 * without looking at the file system. Both checks stop at the first broken rule and give its
 * reason through Refuse.
 */
#include "update/SubAppConfig.h"

#include <cctype>

namespace lumo {
namespace {

// Returns false so that a check can set the reason and fail in one statement; `why` may be null.
bool Refuse(std::string* why, const char* reason) {
    if (why) *why = reason;
    return false;
}

// Compares whole segments between slashes, so "a/../b" and "a/.." match but "a..b/c" does not.
// IsSafeName is stricter and refuses ".." anywhere.
bool HasDotDotSegment(std::string_view s) {
    for (size_t start = 0;;) {
        size_t slash = s.find('/', start);
        if (s.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start) == "..")
            return true;
        if (slash == std::string_view::npos) return false;
        start = slash + 1;
    }
}

}  // namespace

bool SubAppConfig::IsSafeName(std::string_view name, std::string* why) {
    if (name.empty()) return Refuse(why, "an empty name");
    // "." would name the writable directory itself.
    if (name == ".") return Refuse(why, "the name \".\"");
    if (name.find('/') != std::string_view::npos) return Refuse(why, "a \"/\"");
    if (name.find('\\') != std::string_view::npos) return Refuse(why, "a backslash");
    if (name.find("..") != std::string_view::npos) return Refuse(why, "\"..\"");
    if (name.find('\0') != std::string_view::npos) return Refuse(why, "a NUL byte");
    return true;
}

bool SubAppConfig::IsSafePrefix(std::string_view prefix, std::string* why) {
    if (prefix.empty()) return true;
    if (prefix.front() == '/') return Refuse(why, "an absolute prefix");
    if (prefix.find('\\') != std::string_view::npos) return Refuse(why, "a backslash");
    if (prefix.find('\0') != std::string_view::npos) return Refuse(why, "a NUL byte");
    // The cast is needed because std::isalpha is undefined for negative char values, which bytes
    // above 127 can be.
    if (prefix.size() >= 2 && std::isalpha(static_cast<unsigned char>(prefix[0])) && prefix[1] == ':')
        return Refuse(why, "a drive prefix");
    if (HasDotDotSegment(prefix)) return Refuse(why, "a \"..\" segment");
    return true;
}

}  // namespace lumo
