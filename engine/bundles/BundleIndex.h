// BundleIndex: the checked table of a bundle file. Parsing never trusts a count,
// an offset or a length before it is bounded by the bytes actually there.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/bundles/BundleFormat.h"

namespace lumo::engine {

struct AssetEntry {
    std::string name;
    AssetType type = AssetType::Bytes;
    uint64_t offset = 0;  // from the start of the file
    uint64_t length = 0;
};

class BundleIndex {
public:
    // Reads the header and the table of `bytes`. False, with the reason in `reason`,
    // when they do not form a bundle; `out` then holds no usable table.
    static bool Parse(std::string_view bytes, BundleIndex& out, std::string& reason);

    const std::string& BundleName() const { return m_bundleName; }
    // In file order, which is by name (byte order), each name once.
    const std::vector<AssetEntry>& Entries() const { return m_entries; }
    // The entry of that name, or null. Points into this index.
    const AssetEntry* Find(std::string_view name) const;

private:
    std::string m_bundleName;
    std::vector<AssetEntry> m_entries;
};

}  // namespace lumo::engine
