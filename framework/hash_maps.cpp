/*
 * Both maps run on one search: Set looks for the key first and overwrites the value in place, so a
 * key has at most one node, and Lookup and Remove walk the same chain. Nodes with equal hashes are
 * told apart by the predicates below.
 */
#include "framework/hash_maps.h"

#include <string_view>

namespace grivex {

namespace {
auto SameId(ULONG id) {
    return [id](const IdMapNode& n) { return n.key == id; };
}
// Exact comparison of the 16-bit characters up to the terminating zero.
auto SameText(std::u16string_view key) {
    return [key](const StringMapNode& n) { return std::u16string_view(n.key.str()) == key; };
}
// Must run before a view is built from the key: constructing a std::u16string_view from a null
// pointer is undefined.
const WCHAR* TextOf(const WCHAR* key) { return key ? key : u""; }
}  // namespace

int IdMap::Set(ULONG id, ULONG_PTR value) {
    if (IdMapNode** link = Find(id, SameId(id))) {
        (*link)->value = value;
        return 1;
    }
    // The id serves as key and hash: with 17 buckets, id 20 goes to bucket 3, behind a node of id
    // 3.
    Link(new IdMapNode{id, value, nullptr, id});
    return 0;
}

int IdMap::Lookup(ULONG id, ULONG_PTR* out) const {
    const IdMapNode* node = FindConst(id, SameId(id));
    if (!node) return 0;
    if (out) *out = node->value;
    return 1;
}

int IdMap::Remove(ULONG id) {
    IdMapNode** link = Find(id, SameId(id));
    if (!link) return 0;
    Unlink(link);
    return 1;
}

int StringMap::Set(const WCHAR* key, ULONG value) {
    key = TextOf(key);
    ULONG hash = HashProc(key);
    if (StringMapNode** link = Find(hash, SameText(key))) {
        (*link)->value = value;
        return 1;
    }
    Link(new StringMapNode{String(key), value, nullptr, hash});
    return 0;
}

int StringMap::Lookup(const WCHAR* key, ULONG* out) const {
    key = TextOf(key);
    const StringMapNode* node = FindConst(HashProc(key), SameText(key));
    if (!node) return 0;
    if (out) *out = node->value;
    return 1;
}

int StringMap::Remove(const WCHAR* key) {
    key = TextOf(key);
    StringMapNode** link = Find(HashProc(key), SameText(key));
    if (!link) return 0;
    Unlink(link);
    return 1;
}

}  // namespace grivex
