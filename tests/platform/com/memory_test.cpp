// BSTR layout, the process heap, task memory and allocation failure
// injection.
#include <functional>
#include <thread>
#include <vector>

#include "com_test_util.h"

namespace {

UINT PrefixOf(BSTR b) {
    UINT len;
    std::memcpy(&len, reinterpret_cast<const char*>(b) - 4, 4);
    return len;
}

TEST(ComBstr, LayoutIsByteLengthTextAndTerminator) {
    Bstr b(SysAllocString(u"abc"));
    ASSERT_NE(b.get(), nullptr);
    EXPECT_EQ(PrefixOf(b.get()), 6u);
    EXPECT_EQ(b.get()[3], u'\0');
    EXPECT_EQ(SysStringLen(b.get()), 3u);
    EXPECT_EQ(SysStringByteLen(b.get()), 6u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b.get()) % 8, 0u);

    // Embedded NULs count; the terminator follows the given length.
    Bstr withNul(SysAllocStringLen(u"a\0b", 3));
    EXPECT_EQ(SysStringLen(withNul.get()), 3u);
    EXPECT_EQ(withNul.text(), std::u16string(u"a\0b", 3));
    EXPECT_EQ(withNul.get()[3], u'\0');
}

TEST(ComBstr, OddByteLengthKeepsBytesAndTerminates) {
    Bstr b(SysAllocStringByteLen("abc", 3));
    ASSERT_NE(b.get(), nullptr);
    EXPECT_EQ(PrefixOf(b.get()), 3u);
    EXPECT_EQ(SysStringByteLen(b.get()), 3u);
    EXPECT_EQ(SysStringLen(b.get()), 1u);
    const char* bytes = reinterpret_cast<const char*>(b.get());
    EXPECT_EQ(std::string(bytes, 5), std::string("abc\0\0", 5));
}

TEST(ComBstr, NullAndUninitialisedText) {
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysStringByteLen(nullptr), 0u);
    SysFreeString(nullptr);

    Bstr zeros(SysAllocStringLen(nullptr, 4));
    ASSERT_NE(zeros.get(), nullptr);
    EXPECT_EQ(zeros.text(), std::u16string(4, u'\0'));
    Bstr bytes(SysAllocStringByteLen(nullptr, 2));
    EXPECT_EQ(SysStringByteLen(bytes.get()), 2u);
    Bstr empty(SysAllocString(u""));
    ASSERT_NE(empty.get(), nullptr);
    EXPECT_EQ(SysStringLen(empty.get()), 0u);
}

TEST(ComBstr, ReallocateFromItsOwnText) {
    BSTR b = SysAllocString(u"hello world");
    ASSERT_TRUE(SysReAllocString(&b, b + 6));
    EXPECT_EQ(std::u16string(b, SysStringLen(b)), u"world");
    ASSERT_TRUE(SysReAllocStringLen(&b, b + 1, 3));
    EXPECT_EQ(std::u16string(b, SysStringLen(b)), u"orl");
    // No new text: what fits of the old text stays, the rest is zero.
    ASSERT_TRUE(SysReAllocStringLen(&b, nullptr, 5));
    EXPECT_EQ(std::u16string(b, SysStringLen(b)), std::u16string(u"orl\0\0", 5));
    ASSERT_TRUE(SysReAllocString(&b, nullptr));
    EXPECT_EQ(b, nullptr);
    EXPECT_FALSE(SysReAllocString(nullptr, u"x"));
}

ULONGLONG LiveBlocks() {
    KcomObjectPoolTotals t{};
    KcomObjectPoolState(&t);
    return t.live;
}

// Byte i of the n-th test string.
char PatternByte(size_t n, size_t i) {
    return char(0x21 + (n * 7 + i * 13) % 0x5B);
}

BSTR PatternString(size_t n, UINT bytes) {
    std::string text(bytes, '\0');
    for (size_t i = 0; i < bytes; ++i) text[i] = PatternByte(n, i);
    return SysAllocStringByteLen(text.data(), bytes);
}

// The bytes, the length prefix, the NUL after the text and the alignment.
::testing::AssertionResult HoldsPattern(BSTR b, size_t n, UINT bytes) {
    if (!b) return ::testing::AssertionFailure() << "null";
    if (PrefixOf(b) != bytes || SysStringByteLen(b) != bytes || SysStringLen(b) != bytes / 2)
        return ::testing::AssertionFailure() << "length " << PrefixOf(b);
    if (reinterpret_cast<uintptr_t>(b) % 8 != 0) return ::testing::AssertionFailure() << "misaligned";
    const char* p = reinterpret_cast<const char*>(b);
    for (size_t i = 0; i < bytes; ++i)
        if (p[i] != PatternByte(n, i)) return ::testing::AssertionFailure() << "byte " << i;
    if (p[bytes] != 0 || p[bytes + 1] != 0) return ::testing::AssertionFailure() << "no terminator";
    return ::testing::AssertionSuccess();
}

// Short strings come from the object storage, long ones from the heap:
// every byte length from empty to well past the storage's largest block
// keeps its bytes, length and terminator while all are held at once, and
// none stays live once freed.
TEST(ComBstr, EveryLengthAroundTheBlockLimit) {
    constexpr UINT kLongest = 1200;
    const ULONGLONG live = LiveBlocks();
    std::vector<BSTR> held;
    for (UINT bytes = 0; bytes <= kLongest; ++bytes) held.push_back(PatternString(bytes, bytes));
    for (UINT bytes = 0; bytes <= kLongest; ++bytes) EXPECT_TRUE(HoldsPattern(held[bytes], bytes, bytes)) << bytes;
    KcomObjectPoolTotals t{};
    KcomObjectPoolState(&t);
    if (t.pooled) {
        EXPECT_GT(t.live, live) << "short strings come from the object storage";
        EXPECT_LT(t.live, live + held.size()) << "long strings come from the heap";
    } else {
        EXPECT_EQ(live, t.live) << "plain heap strings under the sanitizer";
    }
    // The text routes of the other allocation calls reach the same blocks.
    for (UINT chars : {0u, 1u, 200u, 500u, 508u, 509u, 600u}) {
        std::u16string text(chars, u'q');
        Bstr a(SysAllocStringLen(text.data(), chars));
        Bstr b(SysAllocString(text.c_str()));
        for (BSTR s : {a.get(), b.get()}) {
            ASSERT_NE(s, nullptr) << chars;
            EXPECT_EQ(text, std::u16string(s, SysStringLen(s))) << chars;
            EXPECT_EQ(s[chars], u'\0') << chars;
        }
    }
    for (BSTR b : held) SysFreeString(b);
    EXPECT_EQ(live, LiveBlocks());
}

// Strings made on one thread and freed on another, after the first ended,
// and made again on a third from what the others freed.
TEST(ComBstr, FreedOnAnotherThread) {
    constexpr size_t kCount = 6000;  // past what one thread keeps for itself
    auto bytesOf = [](size_t n) { return UINT(n % 1100); };
    const ULONGLONG live = LiveBlocks();
    std::vector<BSTR> made;
    std::thread maker([&] {
        for (size_t n = 0; n < kCount; ++n) made.push_back(PatternString(n, bytesOf(n)));
    });
    maker.join();
    std::thread freer([&] {
        for (size_t n = 0; n < kCount; ++n) {
            EXPECT_TRUE(HoldsPattern(made[n], n, bytesOf(n))) << n;
            SysFreeString(made[n]);
        }
    });
    freer.join();
    EXPECT_EQ(live, LiveBlocks());
    std::thread user([&] {
        for (size_t n = 0; n < kCount; ++n) made[n] = PatternString(n + 1, bytesOf(n));
        for (size_t n = 0; n < kCount; ++n) EXPECT_TRUE(HoldsPattern(made[n], n + 1, bytesOf(n))) << n;
    });
    user.join();
    for (BSTR b : made) SysFreeString(b);
    EXPECT_EQ(live, LiveBlocks());
}

// Reallocation moves a string between the storage and the heap in both
// directions, keeping what it is asked to keep.
TEST(ComBstr, ReallocationAcrossTheBlockLimit) {
    const ULONGLONG live = LiveBlocks();
    const std::u16string shortText = u"short text";
    std::u16string longText(1000, u'L');
    for (size_t i = 0; i < longText.size(); ++i) longText[i] = char16_t(u'A' + i % 26);
    auto textOf = [](BSTR b) { return std::u16string(b, SysStringLen(b)); };

    BSTR b = SysAllocString(shortText.c_str());
    // Grown past the limit with no new text: the old text, then zeros.
    ASSERT_TRUE(SysReAllocStringLen(&b, nullptr, 900));
    EXPECT_EQ(shortText + std::u16string(900 - shortText.size(), u'\0'), textOf(b));
    EXPECT_EQ(b[900], u'\0');
    // Shrunk below it again: what fits of the old text.
    ASSERT_TRUE(SysReAllocStringLen(&b, nullptr, 5));
    EXPECT_EQ(u"short", textOf(b));
    EXPECT_EQ(b[5], u'\0');
    // Long text given, then the string's own tail (copied before the old
    // block goes).
    ASSERT_TRUE(SysReAllocString(&b, longText.c_str()));
    EXPECT_EQ(longText, textOf(b));
    ASSERT_TRUE(SysReAllocString(&b, b + 990));
    EXPECT_EQ(longText.substr(990), textOf(b));
    ASSERT_TRUE(SysReAllocStringLen(&b, longText.data(), 700));
    EXPECT_EQ(longText.substr(0, 700), textOf(b));
    ASSERT_TRUE(SysReAllocStringLen(&b, b + 690, 10));
    EXPECT_EQ(longText.substr(690, 10), textOf(b));
    EXPECT_EQ(b[10], u'\0');
    SysFreeString(b);
    EXPECT_EQ(live, LiveBlocks());
}

// Lengths no string can have fail cleanly and leave the old string.
TEST(ComBstr, ImpossibleLengthsFail) {
    EXPECT_EQ(SysAllocStringByteLen(nullptr, 0xFFFFFFFFu), nullptr);
    EXPECT_EQ(SysAllocStringByteLen(nullptr, 0xFFFFFFF1u), nullptr);
    EXPECT_EQ(SysAllocStringLen(nullptr, 0x80000000u), nullptr);
    EXPECT_EQ(SysAllocStringLen(nullptr, 0xFFFFFFFFu), nullptr);
    BSTR b = SysAllocString(u"kept");
    EXPECT_FALSE(SysReAllocStringLen(&b, nullptr, 0xFFFFFFFFu));
    EXPECT_EQ(std::u16string(u"kept"), std::u16string(b, SysStringLen(b)));
    SysFreeString(b);
}

TEST(ComHeap, SizesZeroingAndReallocation) {
    HANDLE heap = GetProcessHeap();
    ASSERT_NE(heap, nullptr);
    auto* p = static_cast<BYTE*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 10));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(HeapSize(heap, 0, p), 10u);
    EXPECT_EQ(std::vector<BYTE>(p, p + 10), std::vector<BYTE>(10, 0));
    std::memset(p, 0xAB, 10);

    auto* q = static_cast<BYTE*>(HeapReAlloc(heap, HEAP_ZERO_MEMORY, p, 20));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(HeapSize(heap, 0, q), 20u);
    EXPECT_EQ(std::vector<BYTE>(q, q + 10), std::vector<BYTE>(10, 0xAB));
    EXPECT_EQ(std::vector<BYTE>(q + 10, q + 20), std::vector<BYTE>(10, 0));

    // In place only: shrinking keeps the block, growing fails and keeps it.
    EXPECT_EQ(HeapReAlloc(heap, HEAP_REALLOC_IN_PLACE_ONLY, q, 5), q);
    EXPECT_EQ(HeapSize(heap, 0, q), 5u);
    EXPECT_EQ(HeapReAlloc(heap, HEAP_REALLOC_IN_PLACE_ONLY, q, 50), nullptr);
    EXPECT_EQ(HeapSize(heap, 0, q), 5u);
    EXPECT_EQ(q[4], 0xAB);

    EXPECT_EQ(HeapReAlloc(heap, 0, nullptr, 8), nullptr);
    EXPECT_TRUE(HeapFree(heap, 0, q));
    EXPECT_TRUE(HeapFree(heap, 0, nullptr));
    EXPECT_EQ(HeapAlloc(nullptr, 0, 8), nullptr);
}

TEST(ComTaskMemory, ReallocNullAllocatesAndZeroFrees) {
    void* p = CoTaskMemRealloc(nullptr, 16);
    ASSERT_NE(p, nullptr);
    std::memset(p, 1, 16);
    p = CoTaskMemRealloc(p, 32);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(static_cast<BYTE*>(p)[15], 1);
    EXPECT_EQ(CoTaskMemRealloc(p, 0), nullptr);  // freed
    CoTaskMemFree(nullptr);
    void* zero = CoTaskMemAlloc(0);
    EXPECT_NE(zero, nullptr);
    CoTaskMemFree(zero);
}

// Every allocator the injection reaches: the set count fails exactly the
// n-th allocation, and the ones after it work again.
TEST(ComFailureInjection, NthAllocationFailsThenNormal) {
    HANDLE heap = GetProcessHeap();
    struct Allocator {
        const char* name;
        std::function<void*(int)> allocate;
        std::function<void(void*)> release;
    };
    void* blocks[5] = {};  // what HeapReAlloc grows
    auto heapFree = [&](void* p) { HeapFree(heap, 0, p); };
    auto bstrFree = [](void* p) { SysFreeString(static_cast<BSTR>(p)); };
    std::vector<Allocator> allocators = {
        {"HeapAlloc", [&](int) { return HeapAlloc(heap, 0, 8); }, heapFree},
        {"HeapReAlloc",
         [&](int i) {
             void* p = HeapReAlloc(heap, 0, blocks[i], 64);
             if (p) blocks[i] = nullptr;
             return p;
         },
         heapFree},
        {"CoTaskMemAlloc", [](int) { return CoTaskMemAlloc(8); }, CoTaskMemFree},
        {"CoTaskMemRealloc", [](int) { return CoTaskMemRealloc(nullptr, 8); }, CoTaskMemFree},
        {"SysAllocString", [](int) -> void* { return SysAllocString(u"x"); }, bstrFree},
        {"SysAllocStringLen", [](int) -> void* { return SysAllocStringLen(u"xy", 2); }, bstrFree},
        {"SysAllocStringByteLen", [](int) -> void* { return SysAllocStringByteLen("xyz", 3); }, bstrFree},
        {"SysAllocStringLen, long", [](int) -> void* { return SysAllocStringLen(nullptr, 2000); }, bstrFree},
    };
    for (const Allocator& a : allocators) {
        SCOPED_TRACE(a.name);
        for (void*& b : blocks) b = HeapAlloc(heap, 0, 4);
        ASSERT_EQ(KcomTestFailAllocationAfter(3), 0);
        std::vector<void*> results;
        for (int i = 0; i < 5; ++i) results.push_back(a.allocate(i));
        EXPECT_EQ(KcomTestFailAllocationAfter(0), 0);  // the failure used up the setting
        for (size_t i = 0; i < results.size(); ++i) {
            EXPECT_EQ(results[i] == nullptr, i == 2) << "allocation " << i;
            a.release(results[i]);
        }
        for (void* b : blocks) HeapFree(heap, 0, b);
    }

    // The third allocation from now is the one that fails.
    KcomTestFailAllocationAfter(3);
    void* first = CoTaskMemAlloc(1);
    void* second = CoTaskMemAlloc(1);
    EXPECT_EQ(KcomTestFailAllocationAfter(3), 1);
    void* third = CoTaskMemAlloc(1);
    void* fourth = CoTaskMemAlloc(1);
    void* fifth = CoTaskMemAlloc(1);
    EXPECT_NE(first, nullptr);
    EXPECT_NE(second, nullptr);
    EXPECT_NE(third, nullptr);
    EXPECT_NE(fourth, nullptr);
    EXPECT_EQ(fifth, nullptr);
    for (void* p : {first, second, third, fourth}) CoTaskMemFree(p);
    EXPECT_EQ(KcomTestFailAllocationAfter(0), 0);
}

TEST(ComFailureInjection, ReallocationFailureKeepsTheBlock) {
    HANDLE heap = GetProcessHeap();
    auto* p = static_cast<BYTE*>(HeapAlloc(heap, 0, 4));
    ASSERT_NE(p, nullptr);
    std::memcpy(p, "abcd", 4);
    KcomTestFailAllocationAfter(1);
    EXPECT_EQ(HeapReAlloc(heap, 0, p, 1000), nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(p), 4), "abcd");
    EXPECT_EQ(HeapSize(heap, 0, p), 4u);
    BSTR b = SysAllocString(u"keep");
    KcomTestFailAllocationAfter(1);
    EXPECT_FALSE(SysReAllocString(&b, u"other"));
    EXPECT_EQ(std::u16string(b, SysStringLen(b)), u"keep");
    SysFreeString(b);
    HeapFree(heap, 0, p);
}

}  // namespace
