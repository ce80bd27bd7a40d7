// The bundle file: its byte layout, the writer's determinism and refusals, and the
// reader's refusal of bytes that do not form a bundle.
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/bundles/AssetBundle.h"
#include "engine/bundles/BundleIndex.h"
#include "engine/bundles/BundleManifest.h"
#include "engine/bundles/BundleWriter.h"
#include "tests/bundles/BundleTestSupport.h"

namespace lumo::engine::test {
namespace {

// Encodes an integer as sizeof(T) bytes, lowest byte first, whatever the byte order of the host.
// Widening to 64 bits first keeps the shifts valid for each width. Le<uint16_t>(1) gives the bytes
// 01 00. The width comes from T, so callers have to name or cast to the exact field type.
template <class T>
std::string Le(T v) {
    std::string s;
    for (size_t i = 0; i < sizeof(T); ++i) s.push_back(static_cast<char>((static_cast<uint64_t>(v) >> (8 * i)) & 0xff));
    return s;
}

// Spells out the smallest useful bundle by hand. The header takes 8 + 2 + 2 + 4 + 8 + 8 = 32
// bytes, the bundle name 1, and the one table entry 2 + 2 + 8 + 8 bytes plus its name, 21. The
// data therefore starts at 54, and with "hi" the file ends at 56. The entry's own offset is 0
// because it counts from the start of the data.
TEST(BundleFile, LayoutIsTheDocumentedOne) {
    BundleWriter writer("b");
    ASSERT_TRUE(writer.Add("a", AssetType::Text, "hi"));
    const std::string expected = std::string("LUMOBNDL") + Le<uint16_t>(1) + Le<uint16_t>(1) + Le<uint32_t>(1) +
                                 Le<uint64_t>(54) + Le<uint64_t>(56) + "b" + Le<uint16_t>(1) + Le<uint16_t>(1) +
                                 Le<uint64_t>(0) + Le<uint64_t>(2) + "a" + "hi";
    EXPECT_EQ(writer.Write(), expected);
}

// The writer sorts entries by name, so the same content gives the same bytes. The order is by byte
// value, not alphabetical: 'M' (0x4D) comes before 'a' (0x61).
TEST(BundleFile, OutputDependsOnContentNotOnOrderOfAdding) {
    BundleWriter first("bundle"), second("bundle");
    first.Add("zeta", AssetType::Bytes, "z");
    first.Add("alpha", AssetType::Text, "a");
    first.Add("Mid", AssetType::Material, R"({"shader":"s"})");
    second.Add("Mid", AssetType::Material, R"({"shader":"s"})");
    second.Add("alpha", AssetType::Text, "a");
    second.Add("zeta", AssetType::Bytes, "z");
    const std::string bytes = first.Write();
    EXPECT_EQ(bytes, second.Write());

    BundleIndex index;
    std::string reason;
    ASSERT_TRUE(BundleIndex::Parse(bytes, index, reason)) << reason;
    std::vector<std::string> names;
    for (const auto& e : index.Entries()) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Mid", "alpha", "zeta"}));  // byte order
}

// Names are limited to 1 to 1024 bytes without a NUL, and each may be used once. The list tries
// 1025, one past the limit, and the end of the test tries 1024 itself.
TEST(BundleFile, WriterRefusesBadNames) {
    struct Case {
        const char* what;
        std::string name;
    };
    const Case cases[] = {
        {"empty", ""},
        {"overlong", std::string(1025, 'n')},
        {"NUL byte", std::string("a\0b", 3)},
        {"repeated", "taken"},
    };
    for (const Case& c : cases) {
        BundleWriter writer("b");
        writer.Add("taken", AssetType::Text, "first");
        std::string reason;
        EXPECT_FALSE(writer.Add(c.name, AssetType::Bytes, "x", &reason)) << c.what;
        EXPECT_FALSE(reason.empty()) << c.what;
        // A refused Add must leave the writer as it was, still holding just the entry "taken".
        EXPECT_EQ(writer.Count(), 1u) << c.what;
    }
    std::string reason;
    // The bundle's own name is checked in Write, not in the constructor. Failure shows as an empty
    // string plus a reason.
    EXPECT_TRUE(BundleWriter("").Write(&reason).empty());
    EXPECT_NE(reason.find("bundle"), std::string::npos);

    // The longest allowed name goes through both ways.
    BundleWriter longest("b");
    ASSERT_TRUE(longest.Add(std::string(1024, 'n'), AssetType::Text, "ok"));
    BundleIndex index;
    EXPECT_TRUE(BundleIndex::Parse(longest.Write(), index, reason)) << reason;
}

// A bundle file written field by field, so that tests can write what the writer refuses.
struct RawEntry {
    uint16_t type = 2;
    std::string name;
    uint64_t offset = 0;
    uint64_t length = 0;
};
// The defaults form a valid bundle: "a" covers the data bytes "xy" and "b" the byte "z". A test
// changes one field and leaves the rest right, so the reader meets only the intended fault.
struct RawBundle {
    std::string magic = "LUMOBNDL";
    uint16_t version = 1;
    std::string bundleName = "b";
    std::vector<RawEntry> entries{{2, "a", 0, 2}, {1, "b", 2, 1}};
    std::string data = "xyz";
    // Left unset, these three are computed from the actual contents, so a longer name or table
    // still gets matching totals. Setting one writes that value even where it contradicts the
    // file.
    std::optional<uint32_t> count;
    std::optional<uint64_t> dataOffset;
    std::optional<uint64_t> fileSize;

    std::string Bytes() const {
        std::string table;
        for (const RawEntry& e : entries)
            table += Le(e.type) + Le(static_cast<uint16_t>(e.name.size())) + Le(e.offset) + Le(e.length) + e.name;
        // 32 is the size of the fixed header. By default the data starts at 32 + 1 + 21 + 21 = 75
        // and the file ends at 78.
        const uint64_t start = 32 + bundleName.size() + table.size();
        return magic + Le(version) + Le(static_cast<uint16_t>(bundleName.size())) +
               Le(count.value_or(static_cast<uint32_t>(entries.size()))) + Le(dataOffset.value_or(start)) +
               Le(fileSize.value_or(start + data.size())) + bundleName + table + data;
    }
};

// Each case must fail with its own reason, not just fail, since a check that fires too early would
// hide the one being tested.
TEST(BundleFile, BadBytesFailWithAReason) {
    // If the untouched bundle did not load, the refusals below would prove nothing. The store is
    // emptied right after, so that the count at the end sees only what the bad cases leave.
    ASSERT_NE(AssetBundle::LoadFromMemory(RawBundle().Bytes()), nullptr) << "the base case must be valid";
    AssetStore::Shared().DestroyAll();

    struct Case {
        const char* what;
        std::function<std::string()> bytes;
        const char* reason;
    };
    // Turns an edit of the default bundle into a function that produces its bytes. The inner
    // lambda copies `change`, because the parameter is gone by the time the case runs, and each
    // call starts from a fresh RawBundle.
    auto raw = [](std::function<void(RawBundle&)> change) {
        return [change] {
            RawBundle r;
            change(r);
            return r.Bytes();
        };
    };
    const Case cases[] = {
        {"empty", [] { return std::string(); }, "truncated header"},
        {"header cut short", [] { return RawBundle().Bytes().substr(0, 20); }, "truncated header"},
        {"wrong magic", raw([](RawBundle& r) { r.magic = "LUMOBNDX"; }), "bad magic"},
        {"wrong version", raw([](RawBundle& r) { r.version = 2; }), "unsupported format version 2"},
        {"file cut short", [] { auto b = RawBundle().Bytes(); b.pop_back(); return b; }, "truncated"},
        {"trailing bytes", [] { return RawBundle().Bytes() + "!"; }, "size mismatch"},
        {"empty bundle name", raw([](RawBundle& r) { r.bundleName.clear(); }), "bundle name"},
        {"huge count", raw([](RawBundle& r) { r.count = 0xffffffffu; }), "do not fit"},
        {"count beyond table", raw([](RawBundle& r) { r.count = 3; }), "truncated"},
        {"empty asset name", raw([](RawBundle& r) { r.entries[0].name.clear(); }), "bad name length"},
        {"overlong asset name", raw([](RawBundle& r) { r.entries[0].name = std::string(1025, 'a'); }),
         "bad name length"},
        {"NUL in name", raw([](RawBundle& r) { r.entries[0].name = std::string("a\0", 2); }), "bad asset name"},
        {"unknown type", raw([](RawBundle& r) { r.entries[1].type = 99; }), "unknown asset type 99"},
        {"type zero", raw([](RawBundle& r) { r.entries[1].type = 0; }), "unknown asset type 0"},
        {"duplicate names", raw([](RawBundle& r) { r.entries[1].name = "a"; }), "duplicate asset name 'a'"},
        {"out of order", raw([](RawBundle& r) { r.entries[0].name = "c"; }), "out of order"},
        {"offset past the end", raw([](RawBundle& r) { r.entries[1].offset = 4; }), "outside the file"},
        {"length past the end", raw([](RawBundle& r) { r.entries[1].length = 2; }), "outside the file"},
        {"offset plus length wraps",
         raw([](RawBundle& r) { r.entries[1] = RawEntry{1, "b", 2, UINT64_MAX}; }), "outside the file"},
        {"data offset off the table", raw([](RawBundle& r) { r.dataOffset = 60; }), "does not follow"},
    };
    for (const Case& c : cases) {
        std::string reason;
        EXPECT_EQ(AssetBundle::LoadFromMemory(c.bytes(), &reason), nullptr) << c.what;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.what << ": " << reason;
    }
    // A refused file must not leave a half-built bundle registered in the store.
    EXPECT_EQ(AssetStore::Shared().BundleCount(), 0u);
}

// Adds nothing of its own; it runs the random tests on the BundleTest set-up under a separate
// name.
class BundleFuzz : public BundleTest {};

// Every asset kind, so damaged payloads reach every decoder.
std::string EveryKindBundle() {
    BundleWriter w("every.kind");
    std::vector<uint8_t> pixels(4 * 4 * 4, 0x7f);
    w.Add("pic.png", AssetType::Texture, MakePng(4, 4, pixels));
    w.Add("photo.jpg", AssetType::Texture, MakeJpeg(8, 8, 10, 200, 30));
    w.Add("pic.sprite", AssetType::Sprite, R"({"texture":"pic.png","rect":[1,1,2,2],"pivot":[0.5,0]})");
    w.Add("Main.lua.bytes", AssetType::Bytes, "return 1");
    w.Add("readme", AssetType::Text, "hello");
    w.Add("beep.wav", AssetType::AudioClip, MakeWav());
    w.Add("mat", AssetType::Material, R"({"shader":"Sprite","properties":{"_A":1,"_C":{"color":[1,0,0]}}})");
    w.Add("tree.json", AssetType::ObjectTemplate, R"({"name":"root","children":[]})");
    // The two manifest entries name each other, so the sample also holds a dependency cycle.
    w.Add("AssetBundleManifest", AssetType::Manifest, BundleManifest::Encode({{"a", {"b"}}, {"b", {"a"}}}));
    return w.Write();
}

// Both outcomes are fine here: the damaged bytes may be refused or may still load. If they load,
// each asset is tried and its result ignored, as a failed decode is allowed. Unloading with the
// objects keeps the rounds from piling up in the store.
void LoadEverything(std::string bytes) {
    AssetBundle* bundle = AssetBundle::LoadFromMemory(std::move(bytes));
    if (!bundle) return;
    for (const std::string& name : bundle->AssetNames()) bundle->LoadAsset(name);
    bundle->Unload(true);
}

TEST_F(BundleFuzz, TruncationsAlwaysFail) {
    const std::string good = EveryKindBundle();
    std::mt19937 rng(1234);
    for (int i = 0; i < 300; ++i) {
        // The upper bound is size - 1, so the full file is never drawn and each prefix must fail;
        // a length of 0 can occur. The fixed seed repeats the same draws on a given standard
        // library.
        const size_t keep = std::uniform_int_distribution<size_t>(0, good.size() - 1)(rng);
        std::string reason;
        EXPECT_EQ(AssetBundle::LoadFromMemory(good.substr(0, keep), &reason), nullptr) << keep;
        EXPECT_FALSE(reason.empty());
    }
}

TEST_F(BundleFuzz, BitFlipsNeverCrash) {
    const std::string good = EveryKindBundle();
    std::mt19937 rng(5678);
    std::uniform_int_distribution<size_t> bit(0, good.size() * 8 - 1);
    std::uniform_int_distribution<int> flips(1, 8);
    for (int i = 0; i < 1500; ++i) {
        std::string bad = good;
        for (int f = flips(rng); f > 0; --f) {
            // Bits are numbered through the whole file: bit 19 is in byte 2 at position 3, so the
            // mask is 8. Drawing the same bit twice undoes the flip, which does no harm here.
            const size_t b = bit(rng);
            bad[b / 8] = static_cast<char>(bad[b / 8] ^ (1 << (b % 8)));
        }
        LoadEverything(std::move(bad));
    }
    // Flips confined to the header and table, where every check lives.
    BundleIndex index;
    std::string reason;
    ASSERT_TRUE(BundleIndex::Parse(good, index, reason));
    // The first entry's offset serves as the combined size of header and table. This needs Parse
    // to give offsets from the start of the file, unlike the stored ones, which start at 0; a 0
    // here would wrap the bound around.
    std::uniform_int_distribution<size_t> tableBit(0, index.Entries().front().offset * 8 - 1);
    for (int i = 0; i < 1500; ++i) {
        std::string bad = good;
        const size_t b = tableBit(rng);
        bad[b / 8] = static_cast<char>(bad[b / 8] ^ (1 << (b % 8)));
        LoadEverything(std::move(bad));
    }
    EXPECT_EQ(AssetStore::Shared().BundleCount(), 0u);
}

}  // namespace
}  // namespace lumo::engine::test
