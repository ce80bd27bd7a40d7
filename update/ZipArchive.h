// ZipArchive: the zip reader and writer of the content tools. Extraction checks the
// whole archive before it writes anything: it refuses one that could write outside
// its destination, names a path twice or as both file and folder, or expands past
// its limit. Every file lands under a temporary name and all are renamed into place
// at the end; a failure on the way removes what the extraction wrote, so it never
// leaves half a file or half an archive. Writing is deterministic: the same
// entries always give the same bytes.
#pragma once

#include <cstdint>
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
    // An entry whose name and bytes live elsewhere while it is encoded.
    struct EntryView {
        std::string_view name;
        std::string_view bytes;
    };

    // What an archive may expand to: its own size times the ratio, at least the
    // floor and never past the cap. Set here for every extraction.
    static constexpr uint64_t kMaxExpansionRatio = 100;
    static constexpr uint64_t kMinExpansionLimit = 64ull << 20;
    static constexpr uint64_t kMaxExpandedBytes = 4ull << 30;
    static uint64_t ExpansionLimit(uint64_t archiveBytes);

    // Extracts every entry of the archive at `zipPath` into `destDir`, creating
    // directories and replacing files; names are taken as UTF-8 bytes. Refuses the
    // whole archive, extracting nothing, when any entry is unsafe (IsSafeEntryName)
    // or a link, a path is named twice or needed as a folder where a file is (in
    // the archive or on disk), or the declared sizes pass ExpansionLimit. An entry
    // that inflates past its declared size fails the extraction. False, with the
    // reason logged and in `error`, on any failure; then nothing it wrote is left
    // (a file it had already replaced keeps its new bytes only if the failure came
    // in the final renames).
    static bool Extract(const std::string& zipPath, const std::string& destDir, std::string* error = nullptr);

    // Whether an entry name may be extracted: not empty, not absolute, no "..",
    // no backslash, no drive prefix.
    static bool IsSafeEntryName(std::string_view name, std::string* why = nullptr);

    // Writes `entries` as a new archive at `zipPath` (replacing it only once it is
    // complete): sorted by name, deflated, with a fixed time and mode, so packing
    // the same files twice gives identical archives. False with a reason on failure.
    static bool Write(const std::string& zipPath, std::vector<Entry> entries, std::string* error = nullptr);
    // The bytes Write would put in the file, in memory.
    static bool Encode(std::vector<EntryView> entries, std::string& out, std::string* error = nullptr);

    // Encode in two steps, for many archives that share entries: each distinct entry
    // is compressed once (on any thread), then every archive holding it is put
    // together from that. The bytes are Encode's.
    struct Compressed {
        uint32_t crc = 0;
        uint64_t size = 0;      // of the entry's bytes
        bool deflated = false;  // always, but when zlib could not start: then stored
        std::string data;       // as the archive holds it
    };
    static Compressed Compress(std::string_view bytes);
    struct CompressedEntry {
        std::string_view name;
        const Compressed* entry;
    };
    // False, with a reason, for repeated names or an archive too large for plain zip
    // headers (FitsPlainHeaders); Encode then writes the large form.
    static bool Assemble(std::vector<CompressedEntry> entries, std::string& out, std::string* error = nullptr);
    // Under 65,535 entries and 4 GiB in all: what Assemble writes.
    static bool FitsPlainHeaders(const std::vector<EntryView>& entries);
};

}  // namespace lumo
