// The slabs components come from: neighbours in memory, reuse, slabs given back,
// and several threads at once.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Slabs.h"

namespace lumo::engine {
namespace {

// The integer form lets the tests subtract addresses of separate blocks and take remainders, which
// pointers do not allow.
uintptr_t Address(void* p) { return reinterpret_cast<uintptr_t>(p); }

TEST(Slabs, BlocksMadeInARowLieSideBySideAligned) {
    // 200 and 208 are one class (blocks of 208 bytes); 80 another.
    std::vector<void*> wide, narrow;
    // Wide and narrow requests alternate, so wide blocks can only be neighbours if each class
    // takes its blocks from slabs of its own.
    for (int i = 0; i < 100; ++i) {
        wide.push_back(slabs::Allocate(i % 2 ? 200 : 208));
        narrow.push_back(slabs::Allocate(72));
    }
    auto adjacent = [](const std::vector<void*>& blocks, uintptr_t stride) {
        int together = 0;
        // A pair counts only if the address rises by exactly one stride. The subtraction is
        // unsigned, so a falling address wraps to a huge value and does not count. 100 blocks make
        // 99 pairs, and 97 leaves room for two breaks.
        for (size_t i = 1; i < blocks.size(); ++i) together += Address(blocks[i]) - Address(blocks[i - 1]) == stride;
        return together;
    };
    // A slab boundary may break the row once or twice; nothing else may.
    EXPECT_GE(adjacent(wide, 208), 97);
    EXPECT_GE(adjacent(narrow, 80), 97);
    for (void* p : wide) EXPECT_EQ(Address(p) % 16, 0u);
    // Free is told the size again, so the odd/even rule of the allocation loop has to be repeated
    // here.
    for (size_t i = 0; i < wide.size(); ++i) slabs::Free(wide[i], i % 2 ? 200 : 208);
    for (void* p : narrow) slabs::Free(p, 72);
}

TEST(Slabs, FreedBlocksAreReusedAndEmptySlabsGoBackButOne) {
    constexpr size_t kSize = 1008;  // a class of its own in this test binary
    const size_t before = slabs::SlabCount(kSize);
    std::vector<void*> blocks;
    for (int i = 0; i < 300; ++i) {  // about five slabs of 64 KiB
        blocks.push_back(slabs::Allocate(kSize));
        std::memset(blocks.back(), i & 0xff, kSize);
    }
    // 300 blocks of 1008 bytes are 302400 bytes, more than four slabs of 65536 hold, so five are
    // needed. One of them may be an empty slab already counted in before.
    EXPECT_GE(slabs::SlabCount(kSize), before + 4);
    void* freed = blocks[123];
    slabs::Free(freed, kSize);
    void* again = slabs::Allocate(kSize);
    EXPECT_EQ(again, freed);
    blocks[123] = again;
    std::memset(again, 123, kSize);
    for (int i = 0; i < 300; ++i) {
        auto* bytes = static_cast<unsigned char*>(blocks[i]);
        EXPECT_TRUE(std::all_of(bytes, bytes + kSize, [i](unsigned char b) { return b == (i & 0xff); })) << i;
    }
    for (void* p : blocks) slabs::Free(p, kSize);
    // One empty slab stays with the class, so the count ends at 1 even when it began at 0.
    EXPECT_EQ(slabs::SlabCount(kSize), std::max<size_t>(before, 1));
}

TEST(Slabs, LargeBlocksComeFromTheHeap) {
    void* p = slabs::Allocate(slabs::kLargest + 1);
    std::memset(p, 7, slabs::kLargest + 1);
    EXPECT_EQ(slabs::SlabCount(slabs::kLargest + 1), 0u);
    slabs::Free(p, slabs::kLargest + 1);
}

TEST(Slabs, SeveralThreadsAtOnce) {
    constexpr size_t kSize = 48;
    std::vector<std::thread> threads;
    // Each thread writes only its own element, and the vector is read after the joins, so no lock
    // is needed.
    std::vector<int> bad(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &bad] {
            std::vector<uint64_t*> mine;
            for (int round = 0; round < 20; ++round) {
                for (int i = 0; i < 500; ++i) {
                    auto* p = static_cast<uint64_t*>(slabs::Allocate(kSize));
                    // The first and last of the block's six words carry thread and index, for
                    // example 0x200000005 for thread 2, index 5. A block handed out twice would
                    // show a foreign tag.
                    p[0] = p[5] = static_cast<uint64_t>(t) << 32 | static_cast<uint64_t>(i);
                    mine.push_back(p);
                }
                for (size_t i = 0; i < mine.size(); ++i)
                    if (mine[i][0] != (static_cast<uint64_t>(t) << 32 | i) || mine[i][5] != mine[i][0]) ++bad[t];
                for (uint64_t* p : mine) slabs::Free(p, kSize);
                mine.clear();
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(bad, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace lumo::engine
