/*
 * Collects named payloads in a sorted map and lays them out as header, bundle name, table and
 * data. Add refuses bad assets up front, so Write has only the bundle name left to check. Write
 * goes over the map once for the sizes, which the header needs first, then once each for the table
 * and the data.
 */
#include "engine/bundles/BundleWriter.h"

#include <cstdint>

namespace lumo::engine {
namespace {

namespace bf = bundle_format;

// Emits the lowest byte first, so a 16-bit 0x1234 becomes the bytes 34 12 (hex).
template <class T>
void Put(std::string& out, T value) {
    for (size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// Returns the problem, or an empty string for a valid name. The length limit also ensures that
// name sizes fit the 16-bit fields in Write.
std::string CheckName(std::string_view name) {
    if (name.empty()) return "empty name";
    if (name.size() > bf::kMaxNameLength)
        return "name longer than " + std::to_string(bf::kMaxNameLength) + " bytes";
    if (name.find('\0') != std::string_view::npos) return "name holds a NUL byte";
    return {};
}

}  // namespace

BundleWriter::BundleWriter(std::string bundleName) : m_bundleName(std::move(bundleName)) {}

bool BundleWriter::Add(std::string name, AssetType type, std::string payload, std::string* reason) {
    std::string problem = CheckName(name);
    if (problem.empty() && !IsKnownAssetType(static_cast<uint16_t>(type))) problem = "unknown asset type";
    if (problem.empty() && Contains(name)) problem = "duplicate asset name";
    if (!problem.empty()) {
        if (reason) *reason = problem + " ('" + name + "')";
        return false;
    }
    m_assets.emplace(std::move(name), Pending{type, std::move(payload)});
    return true;
}

std::string BundleWriter::Write(std::string* reason) const {
    if (std::string problem = CheckName(m_bundleName); !problem.empty()) {
        if (reason) *reason = "bundle " + problem;
        return {};
    }
    uint64_t tableSize = 0, dataSize = 0;
    for (const auto& [name, asset] : m_assets) {
        tableSize += bf::kEntryFixedSize + name.size();
        dataSize += asset.payload.size();
    }
    // A bundle "ui" with one asset "a" has its data at 32 + 2 + (20 + 1) = 55.
    const uint64_t dataOffset = bf::kHeaderSize + m_bundleName.size() + tableSize;

    std::string out;
    out.reserve(static_cast<size_t>(dataOffset + dataSize));
    out.append(bf::kMagic);
    Put<uint16_t>(out, bf::kVersion);
    Put<uint16_t>(out, static_cast<uint16_t>(m_bundleName.size()));
    Put<uint32_t>(out, static_cast<uint32_t>(m_assets.size()));
    Put<uint64_t>(out, dataOffset);
    Put<uint64_t>(out, dataOffset + dataSize);
    out.append(m_bundleName);
    // Table offsets count from the start of the data, so the first is 0.
    uint64_t offset = 0;
    for (const auto& [name, asset] : m_assets) {
        Put<uint16_t>(out, static_cast<uint16_t>(asset.type));
        Put<uint16_t>(out, static_cast<uint16_t>(name.size()));
        Put<uint64_t>(out, offset);
        Put<uint64_t>(out, asset.payload.size());
        out.append(name);
        offset += asset.payload.size();
    }
    // Must follow the same map order as the table loop, or the offsets would point at other
    // payloads.
    for (const auto& [name, asset] : m_assets) out.append(asset.payload);
    return out;
}

}  // namespace lumo::engine
