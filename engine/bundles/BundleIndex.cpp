/*
 * Turns the header and asset table of a bundle file into a list of entries that Find can search.
 * Parse walks the bytes once through a Reader, in file order, and stops with a reason at the first
 * rule that fails. Names must rise strictly, which rules out duplicates and makes binary search
 * possible. Payload offsets are checked last, once the end of the table is known, and changed from
 * data-relative to file-relative.
 */
#include "engine/bundles/BundleIndex.h"

#include <algorithm>

namespace lumo::engine {
namespace {

namespace bf = bundle_format;

// A bounded little-endian cursor: every read first checks what is left.
class Reader {
public:
    explicit Reader(std::string_view bytes) : m_bytes(bytes) {}

    size_t Position() const { return m_pos; }
    // Reads advance m_pos only after checking the length, so it never passes the end and this
    // subtraction cannot wrap.
    size_t Left() const { return m_bytes.size() - m_pos; }

    bool U16(uint16_t& v) { return Int(v); }
    bool U32(uint32_t& v) { return Int(v); }
    bool U64(uint64_t& v) { return Int(v); }
    // The result is a view into the input, not a copy; Parse makes strings of the names it keeps.
    bool Bytes(size_t n, std::string_view& out) {
        if (Left() < n) return false;
        out = m_bytes.substr(m_pos, n);
        m_pos += n;
        return true;
    }

private:
    template <class T>
    bool Int(T& v) {
        if (Left() < sizeof(T)) return false;
        T r = 0;
        // The lowest byte comes first whatever the machine's own order: bytes 34 12 (hex) read as
        // 0x1234.
        for (size_t i = 0; i < sizeof(T); ++i)
            r |= static_cast<T>(static_cast<unsigned char>(m_bytes[m_pos + i])) << (8 * i);
        v = r;
        m_pos += sizeof(T);
        return true;
    }

    std::string_view m_bytes;
    size_t m_pos = 0;
};

bool ValidName(std::string_view name) {
    return !name.empty() && name.size() <= bf::kMaxNameLength && name.find('\0') == std::string_view::npos;
}

}  // namespace

bool BundleIndex::Parse(std::string_view bytes, BundleIndex& out, std::string& reason) {
    // Clears whatever an earlier parse left, since entries are appended below and compared with
    // the last one.
    out = BundleIndex();
    Reader r(bytes);
    std::string_view magic;
    if (!r.Bytes(bf::kMagic.size(), magic) || magic != bf::kMagic) {
        reason = bytes.size() < bf::kMagic.size() ? "truncated header" : "not a bundle (bad magic)";
        return false;
    }
    uint16_t version = 0, nameLength = 0;
    uint32_t count = 0;
    uint64_t dataOffset = 0, fileSize = 0;
    // The order of these reads is the file layout: 8 bytes of magic, then 2 + 2 + 4 + 8 + 8, which
    // gives the 32 bytes of kHeaderSize.
    if (!r.U16(version) || !r.U16(nameLength) || !r.U32(count) || !r.U64(dataOffset) || !r.U64(fileSize)) {
        reason = "truncated header";
        return false;
    }
    if (version != bf::kVersion) {
        reason = "unsupported format version " + std::to_string(version);
        return false;
    }
    // The size must match exactly, so extra bytes after the bundle are refused just like missing
    // ones.
    if (fileSize != bytes.size()) {
        reason = fileSize > bytes.size() ? "truncated: header says " + std::to_string(fileSize) + " bytes, got " +
                                               std::to_string(bytes.size())
                                         : "size mismatch: header says " + std::to_string(fileSize) +
                                               " bytes, got " + std::to_string(bytes.size());
        return false;
    }
    std::string_view bundleName;
    if (nameLength == 0 || nameLength > bf::kMaxNameLength) {
        reason = "bad bundle name length " + std::to_string(nameLength);
        return false;
    }
    if (!r.Bytes(nameLength, bundleName) || !ValidName(bundleName)) {
        reason = "bad bundle name";
        return false;
    }
    out.m_bundleName = std::string(bundleName);

    // Each entry takes at least its fixed part and a one-byte name: a count that
    // cannot fit is refused before anything is reserved for it.
    if (count > r.Left() / (bf::kEntryFixedSize + 1)) {
        reason = "asset table truncated: " + std::to_string(count) + " entries do not fit";
        return false;
    }
    // The check above bounds this: with 100 bytes left, 100 / 21 admits 4 entries, so a count of 5
    // does not get here.
    out.m_entries.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t type = 0, entryNameLength = 0;
        uint64_t offset = 0, length = 0;
        std::string_view name;
        if (!r.U16(type) || !r.U16(entryNameLength) || !r.U64(offset) || !r.U64(length)) {
            reason = "asset table truncated at entry " + std::to_string(i);
            return false;
        }
        if (entryNameLength == 0 || entryNameLength > bf::kMaxNameLength) {
            reason = "bad name length " + std::to_string(entryNameLength) + " at entry " + std::to_string(i);
            return false;
        }
        if (!r.Bytes(entryNameLength, name)) {
            reason = "asset table truncated at entry " + std::to_string(i);
            return false;
        }
        if (!ValidName(name)) {
            reason = "bad asset name at entry " + std::to_string(i);
            return false;
        }
        if (!IsKnownAssetType(type)) {
            reason = "unknown asset type " + std::to_string(type) + " for '" + std::string(name) + "'";
            return false;
        }
        // Comparing with the previous name alone is enough, because the entries before it are
        // already in strict order.
        if (!out.m_entries.empty()) {
            const std::string& previous = out.m_entries.back().name;
            if (name == previous) {
                reason = "duplicate asset name '" + std::string(name) + "'";
                return false;
            }
            if (name < std::string_view(previous)) {
                reason = "asset table out of order at '" + std::string(name) + "'";
                return false;
            }
        }
        out.m_entries.push_back(AssetEntry{std::string(name), static_cast<AssetType>(type), offset, length});
    }
    // Data must start right where the table ended; a gap or an overlap is refused.
    if (dataOffset != r.Position()) {
        reason = "data offset " + std::to_string(dataOffset) + " does not follow the table";
        return false;
    }
    const uint64_t dataSize = bytes.size() - r.Position();
    for (AssetEntry& e : out.m_entries) {
        // Written as a subtraction because offset + length could wrap around 64 bits. With 100
        // data bytes, offset 90 and length 20 fail since 20 > 10, while offset 100 with length 0
        // passes as an empty payload.
        if (e.offset > dataSize || e.length > dataSize - e.offset) {
            reason = "payload of '" + e.name + "' lies outside the file";
            return false;
        }
        e.offset += dataOffset;
    }
    return true;
}

const AssetEntry* BundleIndex::Find(std::string_view name) const {
    // lower_bound yields the first name not less than the one sought, which may be a different
    // name or the end, hence the test below.
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), name,
                               [](const AssetEntry& e, std::string_view n) { return std::string_view(e.name) < n; });
    return it != m_entries.end() && it->name == name ? &*it : nullptr;
}

}  // namespace lumo::engine
