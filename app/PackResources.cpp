/*
 * Collects the loose files under the source's resources folder into memory, keyed by their path
 * below it. The walk reads each regular file that is not hidden, and Refusal tries the engine's
 * own decoders on it before its bytes go into the result. An unreadable or refused file adds an
 * error and the walk goes on, so one run can report several.
 */
#include "app/PackResources.h"

#include <algorithm>

#include "engine/bundles/AudioClip.h"
#include "engine/bundles/SpriteSheet.h"
#include "engine/bundles/Texture2D.h"
#include "engine/files/FileUtil.h"

namespace lumo::app {
namespace fs = std::filesystem;

namespace {

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Why the file would not load at run time; empty when it would.
std::string Refusal(const std::string& ext, const std::string& bytes) {
    // What was decoded is thrown away; the reason is what counts. Other extensions get an empty
    // reason and are packed unchecked.
    std::string reason;
    if (ext == ".png" || ext == ".jpg" || ext == ".jpeg") {
        if (!engine::Texture2D::Decode("check", bytes, reason)) return reason;
    } else if (ext == ".wav" || ext == ".ogg") {
        if (!engine::AudioClip::Decode("check", bytes, reason)) return reason;
    } else if (ext == ".xml") {
        std::vector<engine::SheetFrame> frames;
        if (!engine::ParseSpriteSheet(bytes, frames, reason)) return reason;
    }
    return {};
}

}  // namespace

void PackResources(const fs::path& src, PackedResources& out, std::vector<std::string>& errors) {
    fs::path root = src / kResourcesFolder;
    std::error_code ec;
    if (!fs::is_directory(root, ec)) return;
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) {
            errors.push_back(root.string() + ": " + ec.message());
            return;
        }
        std::string name = it->path().filename().string();
        if (!name.empty() && name[0] == '.') {
            // Skipping the folder's own entry does not keep the walk out of it: without this call,
            // .cache/a.png would still be packed.
            if (it->is_directory()) it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file()) continue;
        std::string bytes, why;
        if (!engine::ReadFile(it->path().string(), bytes, &why)) {
            errors.push_back(it->path().string() + ": " + why);
            continue;
        }
        if (std::string reason = Refusal(Lower(it->path().extension().string()), bytes); !reason.empty()) {
            errors.push_back(it->path().string() + ": " + reason);
            continue;
        }
        out.files[fs::relative(it->path(), root).generic_string()] = std::move(bytes);
    }
}

}  // namespace lumo::app
