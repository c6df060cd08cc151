// The sanitiser's whitelist: the allowed tags with the attributes each may
// carry, and six small word sets. Built with the library's other file-scope
// objects when it is loaded, only read afterwards (from any thread), and
// destroyed when it is unloaded.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "framework/hash_maps.h"

namespace grivex::xss {

// The sanitiser's texts: one UTF-16 unit in each wchar_t (see text_walk.h).
using WordSet = std::set<std::wstring>;

class WhitelistTables {
public:
    WhitelistTables();

    // The attribute set of a tag (already lower-cased; the lookup itself is
    // case-sensitive), or null when the tag is not allowed.
    const WordSet* AllowedAttributes(const std::wstring& tag) const;

    // Set membership: the word is lower-cased (ASCII letters only) first.
    static bool Contains(const WordSet& set, const std::wstring& word);

    WordSet voidTags;          // written self-closed, never counted
    WordSet neverSelfClosing;  // the slash is dropped, always counted
    WordSet urlSchemes;
    WordSet urlAttributes;
    WordSet removableWhenEmpty;  // visited in set order
    WordSet knownEntities;

private:
    StringMap tags_{17};  // tag -> index into attributes_
    std::vector<WordSet> attributes_;
};

const WhitelistTables& Tables();

// ASCII letters lowered, everything else kept.
std::wstring AsciiLower(std::wstring text);

}  // namespace grivex::xss
