// FileList: the text of an app's file list ({app}.txt): one "path|md5" line per
// file, "\n" between lines; lines of 2 characters or fewer are skipped. Also the
// rule for which listed paths may be written below the writable directory.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace lumo {

class FileList {
public:
    struct Entry {
        std::string path;  // everything before the first "|", untrimmed
        std::string md5;   // the second field, trimmed and in lower case
    };

    // The text split at every "\n" (a final empty piece included), as the local
    // copy writes the lines back.
    static std::vector<std::string> SplitLines(std::string_view text);
    // Each line followed by "\n".
    static std::string JoinLines(const std::vector<std::string>& lines);

    // The entries of a remote list, in order. False, with the offending line in
    // `why`, when any line of more than 2 characters lacks a "|", its checksum is
    // not 32 hexadecimal digits, or its path is unsafe below `root` (IsSafePath),
    // or when one path is another's temporary name (the path and "_"): such a
    // list is not used at all.
    static bool ParseRemote(const std::vector<std::string>& lines, const std::string& root, std::vector<Entry>& out,
                            std::string* why = nullptr);
    // The local list: first field to second field, as stored (untrimmed).
    static std::map<std::string, std::string> ParseLocal(std::string_view text);

    // Whether `path` names a file inside `root` (the writable directory): not
    // empty, not absolute, no "..", no backslash, no NUL, no drive prefix, and the
    // joined, trimmed path stays below `root` even through links already there.
    static bool IsSafePath(std::string_view path, const std::string& root, std::string* why = nullptr);
    // `root` + "/" + `path`, trimmed, as the update names the installed file.
    static std::string LocalPath(const std::string& root, std::string_view path);

    // Whether `s` is 32 hexadecimal digits.
    static bool IsMd5(std::string_view s);
    // `s` without white space at either end (" \t\r\n\v\f").
    static std::string_view Trim(std::string_view s);
};

}  // namespace lumo
