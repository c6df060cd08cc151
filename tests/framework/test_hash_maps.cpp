/*
 * Checks the two chained hash maps, IdMap with numeric keys and StringMap with text keys, both by
 * their answers and by walking their bucket arrays. A key goes to the bucket given by its hash
 * modulo the bucket count, 17 here, and each chain is kept in ascending order of hash. Set returns
 * 0 for an insertion and 1 for a replacement, while Lookup and Remove return 1 when the key was
 * found and 0 otherwise. The chain helpers read the nodes directly, so the tests depend on the
 * node layout and on the order inside a chain.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "framework/hash_maps.h"
#include "framework/unknown.h"
#include "module_lock_test.h"

namespace grivex {
namespace {

using HashMapTest = ModuleLockTest;

// Lists the keys of one bucket from the head on, so that a test can compare order as well as
// content.
std::vector<ULONG> IdChain(const IdMap& m, ULONG bucket) {
    std::vector<ULONG> ids;
    for (const IdMapNode* n = m.buckets[bucket]; n; n = n->next) ids.push_back(n->key);
    return ids;
}
std::vector<std::u16string> TextChain(const StringMap& m, ULONG bucket) {
    std::vector<std::u16string> keys;
    for (const StringMapNode* n = m.buckets[bucket]; n; n = n->next) keys.push_back(n->key.str());
    return keys;
}
// Looks at the bucket heads and not at count, so a pointer left behind after a removal is noticed
// even when count says 0.
template <class Map> bool AllBucketsEmpty(const Map& m) {
    for (ULONG b = 0; b < m.bucketCount; ++b)
        if (m.buckets[b]) return false;
    return true;
}

// Two different texts with the same HashProc, found by brute force.
std::pair<std::u16string, std::u16string> EqualHashTexts() {
    std::unordered_map<ULONG, std::u16string> seen;
    // Finding a repeat needs far fewer tries than the limit if the hash spreads well: among 32-bit
    // values one is expected after some 80,000 texts.
    for (unsigned i = 0; i < 4000000; ++i) {
        std::u16string s = u"k";
        // Writes i in base 36 with the lowest digit first, so 36 becomes "k01" and 37 becomes
        // "k11". The last digit written is not zero, hence different numbers give different texts.
        for (unsigned v = i; v; v /= 36) s += char16_t(v % 36 < 10 ? u'0' + v % 36 : u'a' + v % 36 - 10);
        // On a repeated hash emplace keeps the earlier entry, so it->second is the older text and
        // s the newer.
        auto [it, fresh] = seen.emplace(HashProc(s.c_str()), s);
        if (!fresh) return {it->second, s};
    }
    // The empty pair means that nothing was found; the caller checks for it before using the
    // texts.
    return {};
}

TEST_F(HashMapTest, NewMapsHaveTheirBucketsEmpty) {
    IdMap ids(17);
    StringMap texts(17);
    EXPECT_EQ(ids.bucketCount, 17u);
    EXPECT_EQ(ids.count, 0);
    EXPECT_TRUE(AllBucketsEmpty(ids));
    EXPECT_EQ(texts.bucketCount, 17u);
    EXPECT_EQ(texts.count, 0);
    EXPECT_TRUE(AllBucketsEmpty(texts));
}

TEST_F(HashMapTest, IdsOfOneBucketAreChainedInAscendingOrderWhateverTheInsertionOrder) {
    // 0x80000000 + 9 is 1 modulo 17 too, and the largest as an unsigned id.
    std::vector<ULONG> order{0x80000009u, 35, 1, 18};
    // next_permutation stops after the last order in sorting sequence, so only a sorted start
    // makes the loop run through all 24 orders.
    std::sort(order.begin(), order.end());
    do {
        IdMap m(17);
        for (ULONG id : order) EXPECT_EQ(m.Set(id, id * 10), 0);
        EXPECT_EQ(m.count, 4);
        // The comparison has to be unsigned: read as a signed number, 0x80000009 would be negative
        // and come first.
        EXPECT_EQ(IdChain(m, 1), (std::vector<ULONG>{1, 18, 35, 0x80000009u}));
        for (ULONG b = 0; b < 17; ++b) {
            if (b != 1) {
                EXPECT_EQ(m.buckets[b], nullptr);
            }
        }
        // An id serves as its own hash, which is why sorting by hash sorts the ids too.
        for (const IdMapNode* n = m.buckets[1]; n; n = n->next) EXPECT_EQ(n->hash, n->key);
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(HashMapTest, IdSetReplacesOrInserts) {
    IdMap m(17);
    EXPECT_EQ(m.Set(5, 50), 0);
    // 22 is 5 + 17, so both ids share bucket 5 and the later replacement must find its node by
    // key, not just by bucket.
    EXPECT_EQ(m.Set(22, 220), 0);
    EXPECT_EQ(m.count, 2);
    EXPECT_EQ(m.Set(22, 221), 1);
    EXPECT_EQ(m.count, 2);
    ULONG_PTR value = 0;
    EXPECT_EQ(m.Lookup(22, &value), 1);
    EXPECT_EQ(value, 221u);
    EXPECT_EQ(m.Lookup(5, &value), 1);
    EXPECT_EQ(value, 50u);
    // Neither miss may touch the output. 39 is 22 + 17 and walks the chain of bucket 5; 6 meets an
    // empty bucket.
    value = 77;
    EXPECT_EQ(m.Lookup(39, &value), 0);  // same bucket, absent
    EXPECT_EQ(m.Lookup(6, &value), 0);
    EXPECT_EQ(value, 77u);
}

TEST_F(HashMapTest, IdRemoveUnlinksFromAnyPlaceOfTheChain) {
    struct Case {
        ULONG removed;
        std::vector<ULONG> left;
    };
    // The chain is 1, 18, 35, so the three cases take out its head, its middle and its tail, each
    // needing a different link to be repaired.
    for (const Case& c : {Case{1, {18, 35}}, Case{18, {1, 35}}, Case{35, {1, 18}}}) {
        SCOPED_TRACE(c.removed);
        IdMap m(17);
        for (ULONG id : {35u, 1u, 18u}) m.Set(id, id);
        EXPECT_EQ(m.Remove(c.removed), 1);
        EXPECT_EQ(m.count, 2);
        EXPECT_EQ(IdChain(m, 1), c.left);
        EXPECT_EQ(m.Remove(c.removed), 0);
        // 52 is 3 * 17 + 1, so the search runs along the same chain without finding it.
        EXPECT_EQ(m.Remove(52), 0);
        EXPECT_EQ(m.count, 2);
    }
}

TEST_F(HashMapTest, IterationGoesBucketByBucketAndAlongEachChain) {
    IdMap m(17);
    for (ULONG id : {40u, 17u, 1u, 16u, 0u, 18u, 34u}) m.Set(id, id);
    std::vector<ULONG> seen;
    m.ForEach([&](const IdMapNode& n) { seen.push_back(n.key); });
    // Modulo 17, bucket 0 holds 0, 17 and 34, bucket 1 holds 1 and 18, 40 falls into bucket 6 and
    // 16 into bucket 16.
    EXPECT_EQ(seen, (std::vector<ULONG>{0, 17, 34, 1, 18, 40, 16}));
}

TEST_F(HashMapTest, RemoveAllEmptiesTheBucketsAndTheMapStaysUsable) {
    IdMap ids(17);
    StringMap texts(17);
    for (ULONG i = 0; i < 60; ++i) {
        ids.Set(i * 7, i);
        // Lengths repeat every 5 steps and letters every 26, so a text would recur only after 130;
        // the 60 keys are distinct.
        texts.Set(std::u16string(1 + i % 5, char16_t(u'a' + i % 26)).c_str(), i);
    }
    ids.RemoveAll();
    texts.RemoveAll();
    EXPECT_EQ(ids.count, 0);
    EXPECT_EQ(texts.count, 0);
    EXPECT_TRUE(AllBucketsEmpty(ids));
    EXPECT_TRUE(AllBucketsEmpty(texts));
    // Both keys were in the maps before, 7 from i = 1 and "a" from i = 0. An answer of 0, an
    // insertion, shows that the old nodes are really gone.
    EXPECT_EQ(ids.Set(7, 1), 0);
    EXPECT_EQ(texts.Set(u"a", 1), 0);
    EXPECT_EQ(ids.count, 1);
    EXPECT_EQ(texts.count, 1);
}

TEST_F(HashMapTest, StringKeysAreExactAndCaseSensitive) {
    StringMap m(17);
    EXPECT_EQ(m.Set(u"Style", 1), 0);
    EXPECT_EQ(m.Set(u"style", 2), 0);
    EXPECT_EQ(m.Set(u"STYLE", 3), 0);
    // A trailing space makes a key of its own, as keys are not trimmed.
    EXPECT_EQ(m.Set(u"Style ", 4), 0);
    EXPECT_EQ(m.count, 4);
    EXPECT_EQ(m.Set(u"style", 20), 1);
    EXPECT_EQ(m.count, 4);
    ULONG v = 0;
    EXPECT_EQ(m.Lookup(u"Style", &v), 1);
    EXPECT_EQ(v, 1u);
    EXPECT_EQ(m.Lookup(u"style", &v), 1);
    EXPECT_EQ(v, 20u);
    v = 99;
    EXPECT_EQ(m.Lookup(u"sTyle", &v), 0);
    EXPECT_EQ(v, 99u);
    EXPECT_EQ(m.Remove(u"STYLE"), 1);
    EXPECT_EQ(m.Remove(u"STYLE"), 0);
    EXPECT_EQ(m.count, 3);
}

TEST_F(HashMapTest, StringChainsAreSortedByHashAndHoldTheKeysOfTheirBucket) {
    StringMap m(17);
    std::map<ULONG, std::vector<std::u16string>> expected;
    for (int i = 0; i < 120; ++i) {
        // Letter and digit together make the names unique: 0 gives "nameA0", 26 gives "nameA1" and
        // 119 gives "nameP4".
        std::u16string key = u"name" + std::u16string(1, char16_t(u'A' + i % 26)) + char16_t(u'0' + i / 26);
        ASSERT_EQ(m.Set(key.c_str(), ULONG(i)), 0);
        expected[HashProc(key.c_str()) % 17].push_back(key);
    }
    EXPECT_EQ(m.count, 120);
    for (ULONG b = 0; b < 17; ++b) {
        SCOPED_TRACE(b);
        std::vector<std::u16string> chain = TextChain(m, b);
        std::vector<std::u16string> want = expected[b];
        // There is no rule for ties, so the comparison holds for names whose hashes differ. Equal
        // hashes are covered by the next test.
        std::sort(want.begin(), want.end(),
                  [](const auto& x, const auto& y) { return HashProc(x.c_str()) < HashProc(y.c_str()); });
        EXPECT_EQ(chain, want);
        for (const StringMapNode* n = m.buckets[b]; n; n = n->next) EXPECT_EQ(n->hash, HashProc(n->key));
    }
}

TEST_F(HashMapTest, TextsOfEqualHashAreToldApartAndTheNewerGoesInFront) {
    auto [first, second] = EqualHashTexts();
    ASSERT_FALSE(first.empty());
    ASSERT_NE(first, second);
    ASSERT_EQ(HashProc(first.c_str()), HashProc(second.c_str()));
    ULONG bucket = HashProc(first.c_str()) % 17;

    StringMap m(17);
    EXPECT_EQ(m.Set(first.c_str(), 1), 0);
    EXPECT_EQ(m.Set(second.c_str(), 2), 0);
    EXPECT_EQ(TextChain(m, bucket), (std::vector<std::u16string>{second, first}));
    // The first text now lies behind the second under the same hash. Set has to compare texts and
    // walk on, or it would overwrite the wrong node or insert a duplicate.
    EXPECT_EQ(m.Set(first.c_str(), 11), 1);
    EXPECT_EQ(m.count, 2);
    ULONG v = 0;
    EXPECT_EQ(m.Lookup(first.c_str(), &v), 1);
    EXPECT_EQ(v, 11u);
    EXPECT_EQ(m.Lookup(second.c_str(), &v), 1);
    EXPECT_EQ(v, 2u);
    // Removes the front node; the other text of that hash must stay reachable.
    EXPECT_EQ(m.Remove(second.c_str()), 1);
    EXPECT_EQ(TextChain(m, bucket), (std::vector<std::u16string>{first}));
    EXPECT_EQ(m.Lookup(second.c_str(), &v), 0);
    EXPECT_EQ(m.Lookup(first.c_str(), &v), 1);
}

TEST_F(HashMapTest, ANullTextKeyIsTheEmptyText) {
    StringMap m(17);
    EXPECT_EQ(m.Set(nullptr, 5), 0);
    ULONG v = 0;
    EXPECT_EQ(m.Lookup(u"", &v), 1);
    EXPECT_EQ(v, 5u);
    // Answers 1, a replacement, so null and "" are one key and not two.
    EXPECT_EQ(m.Set(u"", 6), 1);
    EXPECT_EQ(m.Remove(nullptr), 1);
    EXPECT_EQ(m.count, 0);
}

TEST_F(HashMapTest, TheMapKeepsItsOwnCopyOfAKey) {
    StringMap m(17);
    std::u16string key = u"Dimension";
    m.Set(key.c_str(), 3);
    // Changes the caller's buffer after the insertion. A map holding only the pointer would now
    // see "Ximension".
    key[0] = u'X';
    ULONG v = 0;
    EXPECT_EQ(m.Lookup(u"Dimension", &v), 1);
    EXPECT_EQ(v, 3u);
}

}  // namespace
}  // namespace grivex
