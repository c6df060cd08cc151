/*
 * Pins down when BaseArray takes, grows, shrinks, copies and gives back its heap block, reading
 * its public fields and asking the heap for real block sizes. Items carry an int in their first
 * bytes, so the same helpers serve items of 4, 8 and 16 bytes. Failures are forced by calling
 * KcomTestFailAllocationAfter right before the step under test. A refused growth or shrink keeps
 * the old block, a refused Reset leaves no block at all, and a full block the array does not own
 * makes Insert throw instead of answering false.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <new>
#include <vector>

#include "framework/base_array.h"
#include "framework/unknown.h"
#include "module_lock_test.h"

namespace grivex {
namespace {

class BaseArrayTest : public ModuleLockTest {
protected:
    // The forced failure is switched off first, so one that a test armed but did not use up cannot
    // reach the next test.
    void TearDown() override {
        KcomTestFailAllocationAfter(0);
        ModuleLockTest::TearDown();
    }
};

struct Entry16 {
    void* p;
    DWORD a;
    LONG b;
};
static_assert(sizeof(Entry16) == 16);

// Items of a given size whose value tells their position.
template <class T> T Item(int i) {
    // Zeroing first leaves the bytes past the int defined, as memcpy fills only the first four. T
    // must be trivially copyable and no smaller than an int; a void* made this way is just a
    // number and must not be dereferenced.
    T t{};
    std::memcpy(&t, &i, sizeof(int));
    return t;
}
template <class T> int ValueOf(const T& t) {
    int i = 0;
    std::memcpy(&i, &t, sizeof(int));
    return i;
}
template <class T> std::vector<int> Values(const BaseArray<T>& a) {
    std::vector<int> v;
    for (LONG i = 0; i < a.count; ++i) v.push_back(ValueOf(a.data[i]));
    return v;
}
// The range is half open: from 0 to 8 appends 0 through 7. ASSERT_TRUE leaves only this helper on
// failure, so the calling test goes on with a shorter array.
template <class T> void AppendValues(BaseArray<T>& a, int from, int to) {
    for (int i = from; i < to; ++i) ASSERT_TRUE(a.Insert(Item<T>(i), -1));
}

// A counting interface for ReleaseAll.
struct Counted : IUnknown {
    // Starts with the one reference that ReleaseAll is expected to take. Release only counts and
    // deletes nothing, so these objects can live on the stack; a second Release would wrap the
    // count and fail the check for 0.
    ULONG refs = 1;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
};

// Gives a an outside block it does not own (the suite's libraries may hand
// over such arrays); the array's own block goes back to the heap first.
template <class T, size_t N> void UseForeignBlock(BaseArray<T>& a, std::array<T, N>& block, LONG count) {
    // Must run while data still points at the array's own block, or that block would leak. The
    // outside block has to outlive the array, so the tests declare it first.
    if (a.ownsBuffer && a.data) HeapFree(a.heap, 0, a.data);
    a.data = block.data();
    a.capacity = LONG(N);
    a.count = count;
    a.ownsBuffer = false;
}

TEST_F(BaseArrayTest, NewArrayTakesA64ByteBlockFromTheProcessHeap) {
    BaseArray<void*> p;
    BaseArray<LONG> l;
    BaseArray<Entry16> e;
    EXPECT_EQ(p.heap, GetProcessHeap());
    EXPECT_TRUE(p.ownsBuffer);
    EXPECT_EQ(p.count, 0);
    EXPECT_EQ(p.capacity, 8);
    EXPECT_EQ(l.capacity, 16);
    EXPECT_EQ(e.capacity, 4);
    EXPECT_EQ(HeapSize(p.heap, 0, p.data), 64u);
    EXPECT_EQ(HeapSize(l.heap, 0, l.data), 64u);
}

TEST_F(BaseArrayTest, ConstructionThrowsWhenTheHeapRefuses) {
    KcomTestFailAllocationAfter(1);
    EXPECT_THROW(BaseArray<void*>(), std::bad_alloc);
}

// Notes the capacity whenever an append changes it, beginning with that of a new array. EXPECT is
// used throughout because gtest's ASSERT macros need a function that returns void.
template <class T> std::vector<LONG> GrowthSequence(int appends) {
    BaseArray<T> a;
    std::vector<LONG> caps{a.capacity};
    for (int i = 0; i < appends; ++i) {
        EXPECT_TRUE(a.Insert(Item<T>(i), -1));
        if (a.capacity != caps.back()) caps.push_back(a.capacity);
    }
    EXPECT_EQ(Values(a).size(), size_t(appends));
    for (int i = 0; i < appends; ++i) EXPECT_EQ(ValueOf(a.data[i]), i);
    return caps;
}

TEST_F(BaseArrayTest, FullArrayGrowsByHalfItsCapacity) {
    // (3 x capacity + 3) / 2 items; the ninth pointer makes 13, the
    // fourteenth 21.
    EXPECT_EQ(GrowthSequence<void*>(60), (std::vector<LONG>{8, 13, 21, 33, 51, 78}));
    EXPECT_EQ(GrowthSequence<LONG>(60), (std::vector<LONG>{16, 25, 39, 60}));
    EXPECT_EQ(GrowthSequence<Entry16>(20), (std::vector<LONG>{4, 7, 12, 19, 30}));
}

TEST_F(BaseArrayTest, GrowthNeverGoesBelow64Bytes) {
    // An empty block (as a foreign array may come) grows straight to 64.
    EXPECT_EQ(detail::BaseArrayGrowBytes(0, 8), 64);
    // (3 + 3) / 2 = 3 items of 16 bytes are 48 bytes, which is raised to 64.
    EXPECT_EQ(detail::BaseArrayGrowBytes(1, 16), 64);
    EXPECT_EQ(detail::BaseArrayGrowBytes(8, 8), 104);
}

TEST_F(BaseArrayTest, InsertPutsTheItemBeforeIndex) {
    BaseArray<LONG> a;
    AppendValues(a, 1, 4);
    EXPECT_TRUE(a.Insert(0, 0));
    EXPECT_EQ(Values(a), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_TRUE(a.Insert(9, a.count));
    EXPECT_EQ(Values(a), (std::vector<int>{0, 1, 2, 3, 9}));
    EXPECT_TRUE(a.Insert(5, 2));
    EXPECT_EQ(Values(a), (std::vector<int>{0, 1, 5, 2, 3, 9}));
}

TEST_F(BaseArrayTest, InsertIntoAFullArrayKeepsOrderAcrossTheNewBlock) {
    BaseArray<void*> a;
    AppendValues(a, 0, 8);
    EXPECT_TRUE(a.Insert(Item<void*>(100), 3));
    EXPECT_EQ(a.capacity, 13);
    EXPECT_EQ(Values(a), (std::vector<int>{0, 1, 2, 100, 3, 4, 5, 6, 7}));
    EXPECT_EQ(HeapSize(a.heap, 0, a.data), 104u);
}

TEST_F(BaseArrayTest, InsertPastTheEndIsRefused) {
    BaseArray<LONG> a;
    EXPECT_FALSE(a.Insert(7, 1));
    EXPECT_EQ(a.count, 0);
    AppendValues(a, 0, 3);
    EXPECT_FALSE(a.Insert(7, 4));
    EXPECT_FALSE(a.Insert(7, 0x7FFFFFFF));
    EXPECT_EQ(Values(a), (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(a.Insert(7, -5));  // any negative index appends
    EXPECT_EQ(Values(a), (std::vector<int>{0, 1, 2, 7}));
}

TEST_F(BaseArrayTest, RefusedGrowthAnswersFalseAndKeepsTheItems) {
    BaseArray<void*> a;
    AppendValues(a, 0, 8);
    void* block = a.data;
    KcomTestFailAllocationAfter(1);
    EXPECT_FALSE(a.Insert(Item<void*>(8), -1));
    // Same address and capacity: the old block is not given up before a new one is there, so the
    // caller can go on with the eight items.
    EXPECT_EQ(a.data, block);
    EXPECT_EQ(a.capacity, 8);
    EXPECT_EQ(Values(a), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(BaseArrayTest, GrowthPastThe32BitRangeIsRefusedBeforeAnyAllocation) {
    // 32-bit arithmetic would wrap these sizes into small blocks.
    EXPECT_EQ(detail::BaseArrayGrowBytes(0x10000000, 8), -1);
    // 3 x 0x55555554 + 3 is 0xFFFFFFFF, which still fits in 32 unsigned bits; only the step from
    // 0x7FFFFFFF items to bytes leaves the range.
    EXPECT_EQ(detail::BaseArrayGrowBytes(0x55555554, 4), -1);
    EXPECT_EQ(detail::BaseArrayReserveBytes(0x10000000, 8), -1);
    EXPECT_EQ(detail::BaseArrayReserveBytes(0x7FFFFFFF, 16), -1);
    EXPECT_GT(detail::BaseArrayReserveBytes(0x0FFFFF00, 8), 0);

    // A full array claiming 2^28 pointers cannot grow: the answer is false
    // and the array is left alone (its real block is never touched).
    BaseArray<void*> a;
    void* block = a.data;
    a.count = a.capacity = 0x10000000;
    EXPECT_FALSE(a.Insert(nullptr, -1));
    EXPECT_EQ(a.data, block);
    EXPECT_EQ(a.count, 0x10000000);
    // The fields describe the real block of eight pointers again before the destructor sees them.
    a.count = 0;
    a.capacity = 8;
}

// Expected capacities after Reset(n) for items of 8, 4 and 16 bytes. The byte size goes to the
// next multiple above n items, in steps of 64 up to 1024 bytes and of 1024 beyond: 128 pointers
// are 1024 bytes and get 1088, or 136 items, while 129 are 1032 bytes and get 2048, or 256.
struct ResetCase {
    LONG n;
    LONG pointerCapacity;
    LONG intCapacity;
    LONG entryCapacity;
};

TEST_F(BaseArrayTest, ResetGivesRoomForOneMoreInWholeSteps) {
    const ResetCase cases[] = {
        {0, 8, 16, 4},          {7, 8, 16, 8},        {8, 16, 16, 12},       {15, 16, 16, 16},
        {128, 136, 144, 192},   {129, 256, 144, 192}, {256, 384, 272, 320},  {257, 384, 512, 320},
        {1000, 1024, 1024, 1024},
    };
    for (const ResetCase& c : cases) {
        SCOPED_TRACE(c.n);
        BaseArray<void*> p;
        BaseArray<LONG> l;
        BaseArray<Entry16> e;
        AppendValues(p, 0, 3);
        ASSERT_TRUE(p.Reset(c.n));
        ASSERT_TRUE(l.Reset(c.n));
        ASSERT_TRUE(e.Reset(c.n));
        EXPECT_EQ(p.count, 0);
        EXPECT_EQ(p.capacity, c.pointerCapacity);
        EXPECT_EQ(l.capacity, c.intCapacity);
        EXPECT_EQ(e.capacity, c.entryCapacity);
        EXPECT_EQ(HeapSize(p.heap, 0, p.data), SIZE_T(c.pointerCapacity) * 8);
    }
}

TEST_F(BaseArrayTest, ResetRefusesNegativeAndOversizedCounts) {
    for (LONG n : {-1, LONG(0x80000000u), 0x10000000, 0x7FFFFFFF}) {
        SCOPED_TRACE(n);
        BaseArray<void*> a;
        AppendValues(a, 0, 3);
        // The array has already given up its items and its block when it refuses, so false here
        // means empty, not unchanged. 0x10000000 pointers are 2^31 bytes, one more than a LONG
        // holds.
        EXPECT_FALSE(a.Reset(n));
        EXPECT_EQ(a.count, 0);
        EXPECT_EQ(a.capacity, 0);
        EXPECT_EQ(a.data, nullptr);
        EXPECT_TRUE(a.ownsBuffer);
        // Still usable: the next item takes a fresh 64-byte block.
        EXPECT_TRUE(a.Insert(Item<void*>(1), -1));
        EXPECT_EQ(a.capacity, 8);
    }
}

TEST_F(BaseArrayTest, ResetWhenTheHeapRefusesLeavesTheArrayEmptyWithoutABlock) {
    BaseArray<LONG> a;
    AppendValues(a, 0, 3);
    KcomTestFailAllocationAfter(1);
    // Ten LONGs would fit in the 64 bytes the array already has, yet Reset gives that block back
    // and asks for a new one; when this fails there is no old block to keep.
    EXPECT_FALSE(a.Reset(10));
    EXPECT_EQ(a.count, 0);
    EXPECT_EQ(a.capacity, 0);
    EXPECT_EQ(a.data, nullptr);
}

TEST_F(BaseArrayTest, AssignWhenTheHeapRefusesLeavesTheArrayEmptyWithoutABlock) {
    Counted c;
    BaseArray<IUnknown*> a;
    a.Insert(&c, -1);
    a.ReleaseAll();
    KcomTestFailAllocationAfter(1);
    EXPECT_FALSE(a.Insert(&c, -1));
    EXPECT_EQ(a.count, 0);
    EXPECT_EQ(a.capacity, 0);
    EXPECT_EQ(a.data, nullptr);
    EXPECT_EQ(c.refs, 0u);
}

TEST_F(BaseArrayTest, RemoveShrinksOnlyABlockThatStandsMostlyEmpty) {
    BaseArray<void*> a;
    // Reset(129) is the way to a capacity of 256, since appending alone would go from 78 to 118
    // and miss it.
    ASSERT_TRUE(a.Reset(129));
    AppendValues(a, 0, 200);
    ASSERT_EQ(a.capacity, 256);

    // 199 + 128 is not below 256: the block stays.
    void* block = a.data;
    EXPECT_TRUE(a.Remove(1, 199));
    EXPECT_EQ(a.data, block);
    EXPECT_EQ(a.capacity, 256);
    EXPECT_TRUE(a.Insert(Item<void*>(199), -1));

    // 100 left: a new block of 832 bytes.
    EXPECT_TRUE(a.Remove(100, 0));
    // 100 + 128 is below 256, so the block is replaced. 100 pointers are 800 bytes, rounded to the
    // next multiple of 64 as in Reset: 832 bytes, or 104 items.
    EXPECT_EQ(a.count, 100);
    EXPECT_EQ(a.capacity, 104);
    EXPECT_EQ(HeapSize(a.heap, 0, a.data), 832u);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(ValueOf(a.data[i]), 100 + i);
}

TEST_F(BaseArrayTest, RemovingOneAtATimeShrinksFirstAt127Items) {
    BaseArray<void*> a;
    ASSERT_TRUE(a.Reset(129));
    AppendValues(a, 0, 200);
    LONG firstShrinkAt = -1;
    while (a.count > 0 && firstShrinkAt < 0) {
        ASSERT_TRUE(a.Remove(1, -1));
        if (a.capacity != 256) firstShrinkAt = a.count;
    }
    // With 128 left, 128 + 128 equals 256 and the block stays; with 127 the sum is 255. The new
    // block is 127 x 8 = 1016 bytes, rounded to 1024.
    EXPECT_EQ(firstShrinkAt, 127);
    EXPECT_EQ(a.capacity, 128);
    EXPECT_EQ(HeapSize(a.heap, 0, a.data), 1024u);
    for (int i = 0; i < 127; ++i) ASSERT_EQ(ValueOf(a.data[i]), i);
}

TEST_F(BaseArrayTest, RemoveTakesTheLastItemsForANegativeOrLateIndex) {
    BaseArray<LONG> a;
    AppendValues(a, 0, 6);
    EXPECT_TRUE(a.Remove(1, -1));
    EXPECT_EQ(Values(a), (std::vector<int>{0, 1, 2, 3, 4}));
    // Three items from index 4 would run past the count of 5, so the start moves back to 5 - 3 =
    // 2.
    EXPECT_TRUE(a.Remove(3, a.count - 1));
    EXPECT_EQ(Values(a), (std::vector<int>{0, 1}));
    EXPECT_TRUE(a.Remove(1, 0));
    EXPECT_EQ(Values(a), (std::vector<int>{1}));
    // An index at or past the end moves back as well.
    struct Late {
        LONG n, index;
        std::vector<int> left;
    };
    for (const Late& c : {Late{1, 4, {0, 1, 2}}, Late{2, 100, {0, 1}}, Late{4, 4, {}}, Late{1, 0x7FFFFFFF, {0, 1, 2}},
                          Late{0, 9, {0, 1, 2, 3}}}) {
        SCOPED_TRACE(testing::Message() << c.n << " at " << c.index);
        BaseArray<LONG> b;
        AppendValues(b, 0, 4);
        EXPECT_TRUE(b.Remove(c.n, c.index));
        EXPECT_EQ(Values(b), c.left);
    }
}

TEST_F(BaseArrayTest, RemoveOutsideTheArrayIsRefused) {
    struct Bad {
        LONG n;
        LONG index;
    };
    // More items than the array has, or a negative number, is refused whatever the index, even a
    // late one that would otherwise move back. For 0x7FFFFFFF at 3, index plus number would
    // overflow a LONG.
    for (Bad b : {Bad{5, 0}, Bad{5, 9}, Bad{-1, 0}, Bad{LONG(0x80000000u), 0}, Bad{0x7FFFFFFF, 3}}) {
        SCOPED_TRACE(testing::Message() << b.n << " at " << b.index);
        BaseArray<LONG> a;
        AppendValues(a, 0, 4);
        EXPECT_FALSE(a.Remove(b.n, b.index));
        EXPECT_EQ(Values(a), (std::vector<int>{0, 1, 2, 3}));
    }
    BaseArray<LONG> empty;
    EXPECT_FALSE(empty.Remove(1, -1));
    EXPECT_FALSE(empty.Remove(1, 0));
    EXPECT_TRUE(empty.Remove(0, 0));
    EXPECT_EQ(empty.count, 0);
}

TEST_F(BaseArrayTest, RefusedShrinkKeepsTheRemovalAndTheOldBlock) {
    BaseArray<void*> a;
    ASSERT_TRUE(a.Reset(129));
    AppendValues(a, 0, 200);
    void* block = a.data;
    KcomTestFailAllocationAfter(1);
    // False does not mean that nothing happened: the items are gone, and only the move to a
    // smaller block failed. A caller that repeats the call would remove another 100.
    EXPECT_FALSE(a.Remove(100, 0));
    EXPECT_EQ(a.count, 100);
    EXPECT_EQ(a.capacity, 256);
    EXPECT_EQ(a.data, block);
    EXPECT_EQ(ValueOf(a.data[0]), 100);
}

TEST_F(BaseArrayTest, ClearGivesBackTheBlock) {
    BaseArray<LONG> a;
    AppendValues(a, 0, 300);
    a.Clear();
    EXPECT_EQ(0, a.count);
    EXPECT_EQ(0, a.capacity);
    EXPECT_EQ(nullptr, a.data);
    EXPECT_TRUE(a.ownsBuffer);
    a.Clear();  // nothing left to give back
    EXPECT_EQ(nullptr, a.data);
    ASSERT_TRUE(a.Insert(7));
    EXPECT_EQ(64u, HeapSize(a.heap, 0, a.data));
    EXPECT_EQ(Values(a), (std::vector<int>{7}));
}

TEST_F(BaseArrayTest, ReleaseAllReleasesEveryInterfaceAndDropsTheBlock) {
    Counted one, two;
    BaseArray<IUnknown*> a;
    // A null entry must be passed over, not released.
    a.Insert(nullptr, -1);
    a.Insert(&one, -1);
    a.Insert(&two, -1);
    a.ReleaseAll();
    EXPECT_EQ(one.refs, 0u);
    EXPECT_EQ(two.refs, 0u);
    EXPECT_EQ(a.count, 0);
    EXPECT_EQ(a.capacity, 0);
    EXPECT_EQ(a.data, nullptr);
    EXPECT_TRUE(a.ownsBuffer);
    // Without a block there is nothing more to do.
    a.ReleaseAll();
    EXPECT_EQ(a.data, nullptr);

    EXPECT_TRUE(a.Insert(&one, -1));
    EXPECT_EQ(a.capacity, 8);
    EXPECT_EQ(HeapSize(a.heap, 0, a.data), 64u);
    EXPECT_EQ(one.refs, 0u);  // the array adds no references
}

TEST_F(BaseArrayTest, CopyTakesABlockOfExactlyTheCapacity) {
    BaseArray<void*> a;
    AppendValues(a, 0, 9);
    // 3 + 128 is not below 13, so the block stays and capacity differs from count; the copy can
    // then show which of the two sizes its block.
    ASSERT_TRUE(a.Remove(6, 3));
    ASSERT_EQ(a.count, 3);
    ASSERT_EQ(a.capacity, 13);
    BaseArray<void*> copy(a);
    EXPECT_EQ(copy.count, 3);
    EXPECT_EQ(copy.capacity, 13);
    EXPECT_NE(copy.data, a.data);
    EXPECT_TRUE(copy.ownsBuffer);
    EXPECT_EQ(HeapSize(copy.heap, 0, copy.data), 104u);
    EXPECT_EQ(Values(copy), (std::vector<int>{0, 1, 2}));

    // An array without a block is copied as one without a block, not given the 64 bytes a new
    // array starts with.
    BaseArray<IUnknown*> empty;
    empty.ReleaseAll();
    BaseArray<IUnknown*> emptyCopy(empty);
    EXPECT_EQ(emptyCopy.data, nullptr);
    EXPECT_EQ(emptyCopy.capacity, 0);
}

TEST_F(BaseArrayTest, CopyThrowsWhenTheHeapRefuses) {
    BaseArray<LONG> a;
    AppendValues(a, 0, 3);
    KcomTestFailAllocationAfter(1);
    // Braces are needed: with parentheses the statement would declare a new array named a instead
    // of copying.
    EXPECT_THROW(BaseArray<LONG>{a}, std::bad_alloc);
}

TEST_F(BaseArrayTest, AFullBlockItDoesNotOwnIsNeverGrown) {
    std::array<LONG, 4> block{10, 11, 12, 13};
    BaseArray<LONG> a;
    UseForeignBlock(a, block, 4);
    try {
        a.Insert(14, -1);
        ADD_FAILURE() << "no throw";
    } catch (const char* message) {
        // The throw is a plain string, not a std::exception, so it needs its own catch; another
        // type would escape and fail the test.
        EXPECT_STREQ(message, "You do not own the buffer!");
    }
    EXPECT_EQ(Values(a), (std::vector<int>{10, 11, 12, 13}));
    EXPECT_EQ(a.data, block.data());

    // Removal works in place and never frees or replaces the block.
    EXPECT_TRUE(a.Remove(2, 0));
    EXPECT_EQ(a.data, block.data());
    EXPECT_EQ(Values(a), (std::vector<int>{12, 13}));
    // With room left it is filled.
    EXPECT_TRUE(a.Insert(20, 0));
    EXPECT_EQ(Values(a), (std::vector<int>{20, 12, 13}));
    // Reset drops it without freeing it and takes a block of its own.
    EXPECT_TRUE(a.Reset(2));
    EXPECT_TRUE(a.ownsBuffer);
    EXPECT_NE(a.data, block.data());
    EXPECT_EQ(block[0], 20);
}

TEST_F(BaseArrayTest, AFirstItemForAForeignArrayWithoutRoomThrows) {
    std::array<LONG, 1> block{};
    BaseArray<LONG> a;
    UseForeignBlock(a, block, 0);
    // Count and capacity of 0 lead to a different message than a full foreign block does, though
    // both end in a throw.
    a.capacity = 0;
    try {
        a.Insert(1, -1);
        ADD_FAILURE() << "no throw";
    } catch (const char* message) {
        EXPECT_STREQ(message, "Reserved is less than elements");
    }
    EXPECT_EQ(a.count, 0);
    // The array gives the block back untouched when it goes.
}

}  // namespace
}  // namespace grivex
