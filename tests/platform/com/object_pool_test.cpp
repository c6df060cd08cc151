// The storage of component objects: blocks freed on any thread come back,
// nothing stays counted as live once freed, and blocks of every size keep
// their alignment and their bytes.
#include <algorithm>
#include <set>
#include <thread>
#include <vector>

#include "com_test_util.h"

namespace {

KcomObjectPoolTotals Totals() {
    KcomObjectPoolTotals t{};
    KcomObjectPoolState(&t);
    return t;
}

std::vector<void*> AllocMany(size_t n, size_t bytes, unsigned char fill) {
    std::vector<void*> blocks;
    for (size_t i = 0; i < n; ++i) {
        void* p = KcomObjectAlloc(bytes);
        EXPECT_NE(nullptr, p);
        if (!p) break;
        std::memset(p, fill, bytes);
        blocks.push_back(p);
    }
    return blocks;
}

bool Filled(const std::vector<void*>& blocks, size_t bytes, unsigned char fill) {
    for (void* p : blocks)
        for (size_t i = 0; i < bytes; ++i)
            if (static_cast<unsigned char*>(p)[i] != fill) return false;
    return true;
}

void FreeAll(const std::vector<void*>& blocks) {
    for (void* p : blocks) KcomObjectFree(p);
}

TEST(ObjectPool, BlocksOfEverySizeAreAlignedDistinctAndKeepTheirBytes) {
    const ULONGLONG live = Totals().live;
    // Small, at the size steps, the largest kept size and past it.
    for (size_t bytes : {0, 1, 15, 16, 17, 100, 1023, 1024, 1025, 5000}) {
        SCOPED_TRACE(bytes);
        std::vector<void*> blocks = AllocMany(300, std::max<size_t>(bytes, 1), 0xA5);
        for (void* p : blocks) EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % 16);
        EXPECT_EQ(blocks.size(), std::set<void*>(blocks.begin(), blocks.end()).size());
        EXPECT_TRUE(Filled(blocks, std::max<size_t>(bytes, 1), 0xA5));
        EXPECT_EQ(live + blocks.size(), Totals().live);
        FreeAll(blocks);
        EXPECT_EQ(live, Totals().live);
    }
    KcomObjectFree(nullptr);
    EXPECT_EQ(live, Totals().live);
}

TEST(ObjectPool, FreedBlocksAreKeptNotLiveAndReused) {
    const KcomObjectPoolTotals before = Totals();
    std::vector<void*> first = AllocMany(2000, 72, 1);
    FreeAll(first);
    const KcomObjectPoolTotals after = Totals();
    EXPECT_EQ(before.live, after.live);
    if (!after.pooled) GTEST_SKIP() << "plain heap blocks under the sanitizer";
    EXPECT_GE(after.kept, 2000u);
    // The same thread gets the same blocks back, most recently freed first.
    void* again = KcomObjectAlloc(72);
    EXPECT_EQ(first.back(), again);
    KcomObjectFree(again);
    std::vector<void*> second = AllocMany(2000, 72, 2);
    std::set<void*> old(first.begin(), first.end());
    EXPECT_TRUE(std::all_of(second.begin(), second.end(), [&](void* p) { return old.count(p) == 1; }));
    FreeAll(second);
    EXPECT_EQ(before.live, Totals().live);
}

// Made on one thread, freed on another, made again on a third: the blocks
// travel with the frees, whatever thread ended meanwhile.
TEST(ObjectPool, BlocksFreedOnAnotherThreadComeBack) {
    const ULONGLONG live = Totals().live;
    constexpr size_t kCount = 20000;  // past what one thread keeps for itself
    std::vector<void*> made;
    std::thread maker([&] { made = AllocMany(kCount, 40, 7); });
    maker.join();
    EXPECT_EQ(live + kCount, Totals().live);
    std::thread freer([&] {
        EXPECT_TRUE(Filled(made, 40, 7));
        FreeAll(made);
    });
    freer.join();
    EXPECT_EQ(live, Totals().live);
    std::vector<void*> again;
    std::thread user([&] {
        again = AllocMany(kCount, 40, 9);
        EXPECT_TRUE(Filled(again, 40, 9));
    });
    user.join();
    if (Totals().pooled) {
        std::set<void*> old(made.begin(), made.end());
        size_t reused = size_t(std::count_if(again.begin(), again.end(), [&](void* p) { return old.count(p) == 1; }));
        EXPECT_EQ(kCount, reused) << "the ended threads' blocks went to the shared depot";
    }
    FreeAll(again);
    EXPECT_EQ(live, Totals().live);
}

// Threads handing blocks to each other at once: no block is handed out
// twice, none is lost.
TEST(ObjectPool, ThreadsExchangingBlocksAtOnce) {
    const ULONGLONG live = Totals().live;
    constexpr int kThreads = 4;
    constexpr size_t kRounds = 20, kPerRound = 3000;
    std::vector<std::vector<void*>> handed(kThreads);
    std::vector<std::thread> threads;
    std::atomic<int> bad{0};
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            std::vector<void*> mine;
            for (size_t r = 0; r < kRounds; ++r) {
                std::vector<void*> made = AllocMany(kPerRound, 24 + 16 * (r % 3), (unsigned char)(t + 1));
                if (!Filled(made, 24, (unsigned char)(t + 1))) ++bad;
                // Free every other block here, keep the rest for another thread.
                for (size_t i = 0; i < made.size(); ++i) (i % 2 ? mine.push_back(made[i]) : KcomObjectFree(made[i]));
            }
            handed[t] = std::move(mine);
        });
    for (std::thread& t : threads) t.join();
    std::set<void*> all;
    size_t total = 0;
    for (auto& h : handed) {
        total += h.size();
        all.insert(h.begin(), h.end());
    }
    EXPECT_EQ(total, all.size()) << "a block was handed out twice";
    EXPECT_EQ(0, bad.load());
    EXPECT_EQ(live + total, Totals().live);
    threads.clear();
    for (int t = 0; t < kThreads; ++t) threads.emplace_back([&, t] { FreeAll(handed[(t + 1) % kThreads]); });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(live, Totals().live);
}

}  // namespace
