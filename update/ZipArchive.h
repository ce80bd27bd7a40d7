// ZipArchive: the zip reader and writer of the content tools. Extraction checks the
// whole archive before it writes anything and refuses one that could write outside
// its destination; each file lands under a temporary name and is renamed into
// place, so an interrupted extraction never leaves half a file. Writing is
// deterministic: the same entries always give the same bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lumo {

class ZipArchive {
public:
    struct Entry {
        std::string name;  // relative, "/" separators
        std::string bytes;
    };

    // Extracts every entry of the archive at `zipPath` into `destDir`, creating
    // directories and replacing files; names are taken as UTF-8 bytes. Refuses the
    // whole archive, extracting nothing, when any entry is unsafe (IsSafeEntryName)
    // or a link. False, with the reason logged and in `error`, on any failure.
    static bool Extract(const std::string& zipPath, const std::string& destDir, std::string* error = nullptr);

    // Whether an entry name may be extracted: not empty, not absolute, no "..",
    // no backslash, no drive prefix.
    static bool IsSafeEntryName(std::string_view name, std::string* why = nullptr);

    // Writes `entries` as a new archive at `zipPath` (replacing it only once it is
    // complete): sorted by name, deflated, with a fixed time and mode, so packing
    // the same files twice gives identical archives. False with a reason on failure.
    static bool Write(const std::string& zipPath, std::vector<Entry> entries, std::string* error = nullptr);
};

}  // namespace lumo
