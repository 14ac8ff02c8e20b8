// Reuse of freed large blocks: size classes, the cache's bounds, blocks in use never handed
// out twice, and AddressSanitizer still seeing the freed and unused bytes.
#include "common/GlobalBlock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace {

using orv::GlobalBlock;
constexpr size_t kMiB = size_t(1) << 20;

class GlobalBlockCacheTest : public ::testing::Test {
protected:
    void SetUp() override { orv::ReleaseCachedBlocks(); }
    void TearDown() override { orv::ReleaseCachedBlocks(); }
};

TEST_F(GlobalBlockCacheTest, SizeClasses) {
    struct Row {
        size_t size, sizeClass;
    } rows[] = {
        {1, 1},                                      // small blocks are their own size
        {kMiB - 1, kMiB - 1},                        //
        {kMiB, kMiB},                                // the first cached size
        {kMiB + 1, kMiB + kMiB / 8},                 // an eighth of the power of two above
        {3 * kMiB - 1, 3 * kMiB},                    //
        {36'000'054, 36 * kMiB},                     // a 4000 x 3000 24-bit picture
        {72'000'054, 72 * kMiB},                     // 6000 x 4000
        {size_t(1) << 40, size_t(1) << 40},          // exact
        {(size_t(1) << 40) + 1, (size_t(9) << 37)},  //
    };
    for (const Row& r : rows) EXPECT_EQ(orv::BlockSizeClass(r.size), r.sizeClass) << r.size;
}

TEST_F(GlobalBlockCacheTest, FreedBlockServesTheNextRequestOfItsClassOnly) {
    GlobalBlock a = GlobalBlock::Alloc(3 * kMiB, false);
    ASSERT_FALSE(a.IsNull());
    std::memset(a.Data(), 0xAB, a.Size());
    const uint8_t* where = a.Data();
    a.Free();
    EXPECT_EQ(orv::CachedBlockCount(), 1u);
    EXPECT_EQ(orv::CachedBlockBytes(), 3 * kMiB);

    // Another class does not take it.
    GlobalBlock other = GlobalBlock::Alloc(5 * kMiB, false);
    EXPECT_NE(other.Data(), where);
    EXPECT_EQ(orv::CachedBlockCount(), 1u);

    // A request of the same class gets it back, zeroed when asked, with its own size.
    GlobalBlock b = GlobalBlock::Alloc(3 * kMiB - 100, true);
    ASSERT_EQ(b.Data(), where);
    EXPECT_EQ(b.Size(), 3 * kMiB - 100);
    EXPECT_EQ(orv::CachedBlockCount(), 0u);
    for (size_t i = 0; i < b.Size(); i += 4093) ASSERT_EQ(b.Data()[i], 0) << i;
    EXPECT_EQ(b.Data()[b.Size() - 1], 0);

    // Resize and Clone go through the cache as well.
    const uint8_t* bData = b.Data();
    b.Data()[10] = 7;
    ASSERT_TRUE(b.Resize(4 * kMiB));
    EXPECT_EQ(b.Data()[10], 7);
    EXPECT_EQ(orv::CachedBlockCount(), 1u);  // the old block
    GlobalBlock c = GlobalBlock::Alloc(3 * kMiB, false);
    EXPECT_EQ(c.Data(), bData);
}

TEST_F(GlobalBlockCacheTest, BlocksInUseAreNeverHandedOut) {
    GlobalBlock a = GlobalBlock::Alloc(2 * kMiB, false);
    GlobalBlock b = GlobalBlock::Alloc(2 * kMiB, false);
    ASSERT_FALSE(a.IsNull());
    ASSERT_FALSE(b.IsNull());
    EXPECT_NE(a.Data(), b.Data());
    std::memset(a.Data(), 1, a.Size());
    const uint8_t* bData = b.Data();
    b.Free();
    GlobalBlock c = GlobalBlock::Alloc(2 * kMiB, false);  // b's block, not a's
    EXPECT_EQ(c.Data(), bData);
    GlobalBlock d = GlobalBlock::Alloc(2 * kMiB, false);  // nothing left to reuse: a fresh one
    EXPECT_NE(d.Data(), a.Data());
    EXPECT_NE(d.Data(), c.Data());
    std::memset(c.Data(), 2, c.Size());
    std::memset(d.Data(), 3, d.Size());
    EXPECT_EQ(a.Data()[0], 1);
    EXPECT_EQ(a.Data()[a.Size() - 1], 1);

    // A moved block keeps its memory; the emptied one frees nothing.
    const uint8_t* aData = a.Data();
    GlobalBlock moved = std::move(a);
    EXPECT_EQ(moved.Data(), aData);
    EXPECT_EQ(orv::CachedBlockCount(), 0u);
}

TEST_F(GlobalBlockCacheTest, CacheIsBoundedInCountAndBytes) {
    {
        std::vector<GlobalBlock> blocks;
        for (size_t i = 0; i < orv::kMaxCachedBlocks + 3; ++i)
            blocks.push_back(GlobalBlock::Alloc(kMiB + i * kMiB, false));
        for (GlobalBlock& b : blocks) b.Free();  // smallest first
    }
    EXPECT_EQ(orv::CachedBlockCount(), orv::kMaxCachedBlocks);
    // The most recently freed ones stay: the largest.
    GlobalBlock largest = GlobalBlock::Alloc(kMiB + (orv::kMaxCachedBlocks + 2) * kMiB, false);
    EXPECT_EQ(orv::CachedBlockCount(), orv::kMaxCachedBlocks - 1);
    GlobalBlock smallest = GlobalBlock::Alloc(kMiB, false);
    EXPECT_EQ(orv::CachedBlockCount(), orv::kMaxCachedBlocks - 1) << "long dropped: a fresh block";
    largest.Free();
    smallest.Free();

    // The byte bound drops the oldest blocks first; a block beyond it is not kept at all.
    orv::SetCachedBlockLimits(orv::kMaxCachedBlocks, 8 * kMiB);
    EXPECT_EQ(orv::CachedBlockCount(), 0u) << "new limits give the blocks back";
    {
        GlobalBlock a = GlobalBlock::Alloc(3 * kMiB, false), b = GlobalBlock::Alloc(4 * kMiB, false),
                    c = GlobalBlock::Alloc(2 * kMiB, false);
        a.Free();
        b.Free();
        EXPECT_EQ(orv::CachedBlockBytes(), 7 * kMiB);
        c.Free();  // 9 MiB would pass the bound: the 3 MiB block goes
        EXPECT_EQ(orv::CachedBlockBytes(), 6 * kMiB);
        EXPECT_EQ(orv::CachedBlockCount(), 2u);
        GlobalBlock huge = GlobalBlock::Alloc(9 * kMiB, false);
        huge.Free();
        EXPECT_EQ(orv::CachedBlockBytes(), 6 * kMiB);
    }
    orv::SetCachedBlockLimits(0, 8 * kMiB);  // reuse off
    { GlobalBlock d = GlobalBlock::Alloc(2 * kMiB, false); }
    EXPECT_EQ(orv::CachedBlockCount(), 0u);
    orv::SetCachedBlockLimits(orv::kMaxCachedBlocks, orv::kMaxCachedBytes);

    { GlobalBlock e = GlobalBlock::Alloc(2 * kMiB, false); }
    orv::ReleaseCachedBlocks();
    EXPECT_EQ(orv::CachedBlockCount(), 0u);
    EXPECT_EQ(orv::CachedBlockBytes(), 0u);
}

TEST_F(GlobalBlockCacheTest, ThreadsNeverShareABlock) {
    // Each thread stamps its blocks and checks the stamp survives the others' allocations.
    std::atomic<int> faults{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &faults] {
            for (int i = 0; i < 60; ++i) {
                GlobalBlock b = GlobalBlock::Alloc(2 * kMiB + size_t(i % 3) * kMiB, false);
                if (b.IsNull()) continue;
                const uint8_t stamp = uint8_t(t * 50 + i % 50);
                for (size_t k = 0; k < b.Size(); k += 64 * 1024) b.Data()[k] = stamp;
                std::this_thread::yield();
                for (size_t k = 0; k < b.Size(); k += 64 * 1024)
                    if (b.Data()[k] != stamp) ++faults;
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(faults.load(), 0);
    EXPECT_LE(orv::CachedBlockCount(), orv::kMaxCachedBlocks);
}

#if defined(__SANITIZE_ADDRESS__)
TEST_F(GlobalBlockCacheTest, SanitizerSeesCachedBlocksAsFreedAndTheClassTailAsOutside) {
    GlobalBlock a = GlobalBlock::Alloc(kMiB + 10, false);
    ASSERT_FALSE(a.IsNull());
    uint8_t* p = a.Data();
    EXPECT_EQ(__asan_region_is_poisoned(p, a.Size()), nullptr);
    EXPECT_TRUE(__asan_address_is_poisoned(p + a.Size()));  // one past the request
    a.Free();
    EXPECT_TRUE(__asan_address_is_poisoned(p));  // waiting in the cache
    EXPECT_TRUE(__asan_address_is_poisoned(p + kMiB / 2));
    GlobalBlock b = GlobalBlock::Alloc(kMiB + 20, false);
    ASSERT_EQ(b.Data(), p);
    EXPECT_EQ(__asan_region_is_poisoned(p, b.Size()), nullptr);
    EXPECT_TRUE(__asan_address_is_poisoned(p + b.Size()));
}
#endif

}  // namespace
