// Zip extraction: whatever the archive holds, nothing lands outside the
// destination, no link is made, and a refused or failed extraction leaves the
// destination as it was (empty here).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "engine/files/FileUtil.h"
#include "fuzz/FuzzSupport.h"
#include "update/ZipArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace fs = std::filesystem;
    lumo::fuzz::QuietLog();
    const std::string sandbox = lumo::fuzz::ScratchDir() + "/zip";
    const std::string dest = sandbox + "/dest/inner";
    std::error_code ec;
    fs::remove_all(sandbox, ec);
    fs::create_directories(dest, ec);
    const std::string zip = sandbox + "/input.zip";
    if (!lumo::engine::WriteFileAtomic(zip, std::string_view(reinterpret_cast<const char*>(data), size))) return 0;

    const bool ok = lumo::ZipArchive::Extract(zip, dest);
    for (auto it = fs::recursive_directory_iterator(sandbox, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const fs::path& p = it->path();
        if (it->is_symlink()) lumo::fuzz::Violation("the extraction made a link");
        const std::string s = p.string();
        if (s == zip || s == sandbox + "/dest" || s == dest) continue;
        if (s.compare(0, dest.size() + 1, dest + "/") != 0) lumo::fuzz::Violation("a file landed outside the destination");
        if (!ok) lumo::fuzz::Violation("a failed extraction left something behind");
    }
    return 0;
}
