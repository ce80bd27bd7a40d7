// The content server's texts: file lists (and the rule on what they may name),
// archive descriptions, the native server lists, and the URL path each listed
// file is fetched by.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/web/WebRequest.h"
#include "fuzz/FuzzSupport.h"
#include "update/ArchiveDescription.h"
#include "update/FileList.h"
#include "update/RemoteConfig.h"

namespace {

bool Unreserved(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// An escaped path holds only "/", unreserved characters and %XX, and decodes
// back to the path it came from.
void CheckEscaped(std::string_view path) {
    const std::string escaped = lumo::engine::WebRequest::EncodePath(path);
    std::string decoded;
    for (size_t i = 0; i < escaped.size(); ++i) {
        char c = escaped[i];
        if (c == '%') {
            if (i + 2 >= escaped.size()) lumo::fuzz::Violation("a cut escape");
            int hi = Hex(escaped[i + 1]), lo = Hex(escaped[i + 2]);
            if (hi < 0 || lo < 0) lumo::fuzz::Violation("an escape that is not two hex digits");
            decoded += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else if (c == '/' || Unreserved(static_cast<unsigned char>(c))) {
            decoded += c;
        } else {
            lumo::fuzz::Violation("a character a URL path may not hold");
        }
    }
    if (decoded != path) lumo::fuzz::Violation("the escaped path does not decode to the listed one");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lumo;
    fuzz::QuietLog();
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    std::vector<FileList::Entry> entries;
    std::string why;
    if (FileList::ParseRemote(FileList::SplitLines(text), fuzz::ScratchDir(), entries, &why)) {
        for (const FileList::Entry& e : entries) {
            if (!FileList::IsSafePath(e.path, fuzz::ScratchDir())) lumo::fuzz::Violation("an unsafe path was accepted");
            CheckEscaped(FileList::Trim(e.path));
        }
    } else if (!entries.empty()) {
        lumo::fuzz::Violation("a refused list left entries");
    }
    FileList::ParseLocal(text);
    ArchiveDescription::Parse(text);
    try {
        RemoteConfig::Parse(text, RemoteConfig{});
    } catch (const std::exception&) {
        // refused: the caller logs it and keeps the lists in force
    }
    return 0;
}
