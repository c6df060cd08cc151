// Two small chained hash maps embedded by value in the objects that look
// things up by key: IdMap (32-bit id -> pointer-sized value) and StringMap
// (text -> 32-bit value). The owner gives the bucket count (17 throughout
// the library); the maps never grow or rehash. Each chain is kept in
// ascending order of the node hash, so a lookup stops at the first node with
// a greater hash. The maps do not own what their values point to.
#pragma once

#include <cstddef>

#include "platform/tessum.h"

namespace grivex {

struct IdMapNode {
    ULONG key;
    ULONG_PTR value;
    IdMapNode* next;
    ULONG hash;  // the id itself
};

struct StringMapNode {
    String key;  // the node's own copy
    ULONG value;
    StringMapNode* next;
    ULONG hash;  // HashProc of the key
};

namespace detail {

// The fields and chain walk both maps share: bucketCount, count, buckets.
template <class Node> class HashChains {
public:
    explicit HashChains(ULONG buckets)
        : bucketCount(buckets ? buckets : 1), count(0), buckets(new Node*[bucketCount]()) {}
    HashChains(const HashChains&) = delete;
    HashChains& operator=(const HashChains&) = delete;
    ~HashChains() {
        RemoveAll();
        delete[] buckets;
    }

    // Frees every node; the buckets stay, empty.
    void RemoveAll() {
        for (ULONG b = 0; b < bucketCount; ++b) {
            for (Node* n = buckets[b]; n;) {
                Node* next = n->next;
                delete n;
                n = next;
            }
            buckets[b] = nullptr;
        }
        count = 0;
    }

    // Visits the nodes bucket by bucket from 0 upwards, each chain from its
    // head.
    template <class F> void ForEach(F&& visit) const {
        for (ULONG b = 0; b < bucketCount; ++b)
            for (const Node* n = buckets[b]; n; n = n->next) visit(*n);
    }

    ULONG bucketCount;
    LONG count;
    Node** buckets;

protected:
    // The link (bucket head or a node's next) holding the node of hash h that
    // same() accepts, or null when there is none.
    template <class Same> Node** Find(ULONG h, Same&& same) {
        for (Node** link = First(h); *link && (*link)->hash == h; link = &(*link)->next)
            if (same(**link)) return link;
        return nullptr;
    }
    // The node of hash h that same() accepts, or null; for lookups in maps
    // that are shared read-only.
    template <class Same> const Node* FindConst(ULONG h, Same&& same) const {
        Node** link = const_cast<HashChains*>(this)->Find(h, same);
        return link ? *link : nullptr;
    }
    // Links a new node in front of the first node whose hash is not below
    // its own.
    void Link(Node* node) {
        Node** link = First(node->hash);
        node->next = *link;
        *link = node;
        ++count;
    }
    void Unlink(Node** link) {
        Node* node = *link;
        *link = node->next;
        delete node;
        --count;
    }

private:
    Node** First(ULONG h) {
        Node** link = &buckets[h % bucketCount];
        while (*link && (*link)->hash < h) link = &(*link)->next;
        return link;
    }
};

}  // namespace detail

class IdMap : public detail::HashChains<IdMapNode> {
public:
    explicit IdMap(ULONG buckets) : HashChains(buckets) {}

    // Replaces the value of id and answers 1, or adds it and answers 0.
    // Throws std::bad_alloc, linking nothing, when no node can be had.
    int Set(ULONG id, ULONG_PTR value);
    // Writes the value of id and answers 1, or answers 0 leaving out alone.
    int Lookup(ULONG id, ULONG_PTR* out) const;
    // Frees the node of id and answers 1, or answers 0.
    int Remove(ULONG id);
};

class StringMap : public detail::HashChains<StringMapNode> {
public:
    explicit StringMap(ULONG buckets) : HashChains(buckets) {}

    // Keys are compared exactly (case matters); a null key is the empty
    // text.
    int Set(const WCHAR* key, ULONG value);
    int Lookup(const WCHAR* key, ULONG* out) const;
    int Remove(const WCHAR* key);
};

}  // namespace grivex
