/*
 * Turns the rows of allowed tags into a lookup from tag to attribute set. The map holds an index
 * into a vector of sets, and a query follows it to the set. Map keys are 16-bit strings while the
 * sets hold wide ones, so text is converted unit by unit between them.
 */
#include "utilities/xss_tables.h"

#include <iterator>

namespace grivex::xss {

namespace {

struct TagRow {
    const WCHAR* tag;
    const WCHAR* attributes;  // comma-separated
};
// The allowed tags, in the order the whitelist is built.
constexpr TagRow kTagRows[] = {
    {u"a", u"href,target,style"},
    {u"img", u"src,width,height,alt,border,style"},
    {u"b", u""},
    {u"u", u""},
    {u"strong", u""},
    {u"i", u""},
    {u"em", u""},
    {u"br", u""},
    {u"li", u""},
    {u"ul", u""},
    {u"ol", u""},
    {u"tbody", u""},
    {u"span", u"style"},
    {u"div", u"style,align"},
    {u"font", u"size,color,style,face"},
    {u"table", u"width,height,cellpadding,cellspacing,border,style"},
    {u"tr", u"height,valign,align,style"},
    {u"td", u"height,width,valign,align,colspan,rowspan,nowrap,style"},
};

std::wstring Wide(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }

}  // namespace

// No locale is used: "HREF" becomes "href", but a non-ASCII letter never turns into an ASCII one.
std::wstring AsciiLower(std::wstring text) {
    for (wchar_t& c : text)
        if (c >= L'A' && c <= L'Z') c = wchar_t(c - L'A' + L'a');
    return text;
}

WhitelistTables::WhitelistTables()
    : voidTags{L"img", L"br"},
      neverSelfClosing{L"a", L"b", L"strong", L"i", L"em", L"p", L"li", L"ul", L"ol"},
      urlSchemes{L"http", L"https", L"mailto"},
      urlAttributes{L"src", L"href"},
      removableWhenEmpty{L"a", L"b", L"strong", L"i", L"em"},
      knownEntities{L"amp", L"gt", L"lt", L"quot"} {
    attributes_.reserve(std::size(kTagRows));
    for (const TagRow& row : kTagRows) {
        WordSet allowed;
        DelimitedList items(row.attributes, u',');
        // An empty list leaves an empty set: "b" is allowed, but with no attributes.
        for (size_t i = 0; i < items.Count(); ++i)
            if (!items[i].IsEmpty()) allowed.insert(Wide(items[i].str()));
        // Taken before the push, so it is the new set's own slot: "a" gets 0, "img" 1.
        ULONG index = ULONG(attributes_.size());
        attributes_.push_back(std::move(allowed));
        tags_.Set(row.tag, index);
    }
}

const WordSet* WhitelistTables::AllowedAttributes(const std::wstring& tag) const {
    std::u16string key(tag.begin(), tag.end());
    ULONG index = 0;
    if (!tags_.Lookup(key.c_str(), &index)) return nullptr;
    // The pointer stays valid because the vector does not grow after construction.
    return &attributes_[index];
}

// Only the word is lowered, so the set's own entries must be lower case.
bool WhitelistTables::Contains(const WordSet& set, const std::wstring& word) {
    return set.count(AsciiLower(word)) != 0;
}

namespace {
const WhitelistTables gTables;
}  // namespace

const WhitelistTables& Tables() { return gTables; }

}  // namespace grivex::xss
