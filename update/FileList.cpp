/*
 * Reads file lists in two ways. ParseRemote is strict: every entry must have a well-formed
 * checksum and a path that stays below the root, and one bad line empties the whole result.
 * ParseLocal takes whatever is stored and checks nothing. Path safety is tested first on the text
 * and then on the resolved file system path, with the root resolved once per list.
 */
#include "update/FileList.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>

namespace lumo {
namespace fs = std::filesystem;

// "a\nb\n" gives "a", "b" and "", and an empty text gives one empty piece. A "\r" before the break
// stays in the line.
std::vector<std::string> FileList::SplitLines(std::string_view text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) {
            out.emplace_back(text.substr(start));
            return out;
        }
        out.emplace_back(text.substr(start, nl - start));
        start = nl + 1;
    }
}

// Not an exact inverse of SplitLines: the final empty piece becomes one more "\n", which the
// parsers skip as a short line.
std::string FileList::JoinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) {
        out += l;
        out += '\n';
    }
    return out;
}

std::string_view FileList::Trim(std::string_view s) {
    const char* ws = " \t\r\n\v\f";
    size_t b = s.find_first_not_of(ws);
    // Past this test a non-blank character exists, so the search from the end cannot fail.
    if (b == std::string_view::npos) return {};
    size_t e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

bool FileList::IsMd5(std::string_view s) {
    // The unsigned char matters: isxdigit is undefined for negative values, which bytes above 127
    // may be as plain char.
    return s.size() == 32 && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

std::string FileList::LocalPath(const std::string& root, std::string_view path) {
    // Trimming comes after joining, so blanks at the end of the path go, but blanks at its start
    // stay behind the slash.
    return std::string(Trim(root + "/" + std::string(path)));
}

namespace {

// IsSafePath with the writable directory already resolved: a list checks every
// line against the same root.
bool SafeBelow(std::string_view path, const std::string& root, const fs::path& base, std::string* why) {
    auto fail = [&](const char* reason) {
        if (why) *why = reason;
        return false;
    };
    std::string_view p = FileList::Trim(path);
    if (p.empty()) return fail("an empty path");
    if (p.find('\0') != std::string_view::npos) return fail("a NUL in the path");
    if (p.find('\\') != std::string_view::npos) return fail("a backslash in the path");
    if (p.front() == '/') return fail("an absolute path");
    if (p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':') return fail("a drive prefix");
    // Whole segments are compared, so "a/../b" is refused while "a..b" passes. The last segment is
    // tested before the loop ends.
    for (size_t start = 0;;) {
        size_t slash = p.find('/', start);
        std::string_view seg =
            p.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (seg == "..") return fail("a \"..\" segment");
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    // Links inside the writable directory must not lead out of it either.
    std::error_code ec;
    // weakly_canonical follows links in the part that exists and normalises the rest as text, so
    // the file need not exist yet.
    fs::path joined = fs::weakly_canonical(FileList::LocalPath(root, path), ec);
    if (ec) return fail("the path cannot be resolved");
    auto b = base.begin(), j = joined.begin();
    // Compared component by component, not as a string prefix: "/data/app2/x" begins with the text
    // "/data/app" but differs at the second name.
    for (; b != base.end(); ++b, ++j)
        if (j == joined.end() || *b != *j) return fail("the path leaves the writable directory");
    // Everything in the root matched and nothing is left over, as with the path "." in an existing
    // root.
    if (j == joined.end()) return fail("the path names the writable directory itself");
    return true;
}

bool ResolveRoot(const std::string& root, fs::path& base, std::string* why) {
    std::error_code ec;
    base = fs::weakly_canonical(root, ec);
    if (!ec) return true;
    if (why) *why = "the writable directory cannot be resolved";
    return false;
}

}  // namespace

bool FileList::IsSafePath(std::string_view path, const std::string& root, std::string* why) {
    fs::path base;
    // The path is looked at only once the root has resolved, so `why` holds the first cause.
    return ResolveRoot(root, base, why) && SafeBelow(path, root, base, why);
}

bool FileList::ParseRemote(const std::vector<std::string>& lines, const std::string& root, std::vector<Entry>& out,
                           std::string* why) {
    out.clear();
    fs::path base;
    std::string rootWhy;
    // A root that fails to resolve is reported only at the first entry that needs it; a list with
    // only short lines still succeeds, with no entries.
    bool rootOk = ResolveRoot(root, base, &rootWhy);
    for (const std::string& line : lines) {
        if (line.size() <= 2) continue;
        size_t bar = line.find('|');
        auto fail = [&](const std::string& reason) {
            if (why) *why = reason + ": " + line;
            // Entries accepted from earlier lines are dropped as well, so a caller never sees part
            // of a list.
            out.clear();
            return false;
        };
        if (bar == std::string::npos) return fail("a line without \"|\"");
        // Further fields are ignored. In "a.lua|", 32 digits, "|9", the bars are at 5 and 38, so
        // the checksum is 38 - 5 - 1 = 32 characters long.
        size_t end = line.find('|', bar + 1);
        std::string md5(
            Trim(std::string_view(line).substr(bar + 1, end == std::string::npos ? std::string::npos : end - bar - 1)));
        if (!IsMd5(md5)) return fail("a checksum that is not 32 hexadecimal digits");
        // Lists that differ only in the case of their digits give equal checksums.
        std::transform(md5.begin(), md5.end(), md5.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        Entry e{line.substr(0, bar), std::move(md5)};
        std::string reason;
        if (!rootOk) return fail(rootWhy);
        if (!SafeBelow(e.path, root, base, &reason)) return fail(reason);
        out.push_back(std::move(e));
    }
    // The swap moves each "path_" over "path": a list naming both would install
    // the bytes of one under the other's name.
    std::set<std::string> names;
    // Names are normalised so that "a/./b_" and "a/b_" count as one. The set is filled completely
    // first, so a clash such as "b" with "b_" is found in either order.
    for (const Entry& e : out) names.insert(fs::path(Trim(e.path)).lexically_normal().string());
    for (const Entry& e : out) {
        std::string temp = fs::path(Trim(e.path)).lexically_normal().string() + "_";
        if (names.count(temp)) {
            if (why) *why = "a path that is another's temporary name: " + temp;
            out.clear();
            return false;
        }
    }
    return true;
}

// A line without a bar is kept with an empty checksum, and when a path occurs twice the later line
// wins.
std::map<std::string, std::string> FileList::ParseLocal(std::string_view text) {
    std::map<std::string, std::string> out;
    for (const std::string& line : SplitLines(text)) {
        if (line.size() <= 2) continue;
        size_t bar = line.find('|');
        if (bar == std::string::npos) {
            out[line] = "";
            continue;
        }
        size_t end = line.find('|', bar + 1);
        out[line.substr(0, bar)] = line.substr(bar + 1, end == std::string::npos ? std::string::npos : end - bar - 1);
    }
    return out;
}

}  // namespace lumo
