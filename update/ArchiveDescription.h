// ArchiveDescription: the one-line description {archive}.txt beside an archive on
// the content server: "md5|size".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumo {

struct ArchiveDescription {
    std::string md5;   // as written, trimmed
    int64_t size = 0;  // bytes; 0 when the field is not a decimal number in range (size unknown)

    // The description, or nullopt when the text does not split at "|" into exactly
    // two fields (such a description is ignored).
    static std::optional<ArchiveDescription> Parse(std::string_view text);
    // Whether `md5` is a checksum that a fetched archive can be checked against.
    bool HasMd5() const;
    // Whether the description gave a size.
    bool HasSize() const { return size > 0; }
};

}  // namespace lumo
