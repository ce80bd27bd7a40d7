/*
 * Splits an archive description of the form "md5|size" at its bar, refusing text with no bar or
 * more than one, while the MD5's form is checked separately by HasMd5.
 */
#include "update/ArchiveDescription.h"

#include <charconv>

#include "update/FileList.h"

namespace lumo {

std::optional<ArchiveDescription> ArchiveDescription::Parse(std::string_view text) {
    size_t bar = text.find('|');
    if (bar == std::string_view::npos || text.find('|', bar + 1) != std::string_view::npos) return std::nullopt;
    ArchiveDescription d;
    d.md5 = std::string(FileList::Trim(text.substr(0, bar)));
    std::string_view size = FileList::Trim(text.substr(bar + 1));
    int64_t n = 0;
    // Digits only: no sign, no blanks inside, no overflow.
    bool digits = !size.empty() && size.find_first_not_of("0123456789") == std::string_view::npos;
    auto [end, ec] = std::from_chars(size.data(), size.data() + size.size(), n);
    // A size such as "12x" or one beyond int64 leaves d.size at its default, and the description
    // is still returned with its MD5.
    if (digits && ec == std::errc() && end == size.data() + size.size()) d.size = n;
    return d;
}

bool ArchiveDescription::HasMd5() const { return FileList::IsMd5(md5); }

}  // namespace lumo
