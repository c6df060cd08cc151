// The sanitiser's whitelist tables: the tag lookup with its attribute sets
// and the six word sets.
#include <gtest/gtest.h>

#include "utilities/xss_tables.h"

namespace grivex::xss {
namespace {

// AllowedAttributes answers with a pointer that carries two facts: null means the tag is not
// allowed, while a pointer to an empty set, as for b, means the tag is allowed without attributes.
// The ASSERT before a dereference stops the test at a null.
TEST(XssTablesTest, TagLookupGivesTheAttributeSetOrNothing) {
    const WhitelistTables& t = Tables();
    ASSERT_TRUE(t.AllowedAttributes(L"a"));
    EXPECT_EQ((WordSet{L"href", L"style", L"target"}), *t.AllowedAttributes(L"a"));
    ASSERT_TRUE(t.AllowedAttributes(L"b"));
    EXPECT_TRUE(t.AllowedAttributes(L"b")->empty());
    EXPECT_FALSE(t.AllowedAttributes(L"p"));
    EXPECT_FALSE(t.AllowedAttributes(L"script"));
    // The key is compared as it is: callers lower-case first.
    EXPECT_FALSE(t.AllowedAttributes(L"A"));
    const WordSet* td = t.AllowedAttributes(L"td");
    ASSERT_TRUE(td);
    EXPECT_EQ(8u, td->size());
    EXPECT_TRUE(td->count(L"nowrap"));
    EXPECT_EQ((WordSet{L"border", L"cellpadding", L"cellspacing", L"height", L"style", L"width"}),
              *t.AllowedAttributes(L"table"));
}

// The refused words include near misses: "tbodyx" begins with an allowed tag, "th" is one letter
// from td and tr, and the empty string must not match either.
TEST(XssTablesTest, EighteenTagsAndNoOther) {
    const wchar_t* tags[] = {L"a",  L"img", L"b",  L"u",     L"strong", L"i",   L"em",   L"br",    L"li",
                             L"ul", L"ol",  L"tbody", L"span", L"div",  L"font", L"table", L"tr", L"td"};
    for (const wchar_t* tag : tags) EXPECT_TRUE(Tables().AllowedAttributes(tag));
    for (const wchar_t* tag : {L"p", L"iframe", L"svg", L"style", L"object", L"", L"tbodyx", L"th"})
        EXPECT_FALSE(Tables().AllowedAttributes(tag));
}

// Contains lowers the word but not the set, so the entries themselves have to be lower case to be
// found. The sets are separate from the tag table: p is in neverSelfClosing although it is no
// allowed tag.
TEST(XssTablesTest, SetMembershipLowersTheWordFirst) {
    const WhitelistTables& t = Tables();
    EXPECT_TRUE(WhitelistTables::Contains(t.urlSchemes, L"HTTPS"));
    EXPECT_TRUE(WhitelistTables::Contains(t.urlSchemes, L"MailTo"));
    EXPECT_FALSE(WhitelistTables::Contains(t.urlSchemes, L"ftp"));
    EXPECT_FALSE(WhitelistTables::Contains(t.urlSchemes, L"javascript"));
    EXPECT_TRUE(WhitelistTables::Contains(t.voidTags, L"BR"));
    EXPECT_TRUE(WhitelistTables::Contains(t.neverSelfClosing, L"p"));
    EXPECT_TRUE(WhitelistTables::Contains(t.urlAttributes, L"Src"));
    EXPECT_TRUE(WhitelistTables::Contains(t.knownEntities, L"QUOT"));
    EXPECT_FALSE(WhitelistTables::Contains(t.knownEntities, L"nbsp"));
    // Only ASCII letters are lowered: a Kelvin sign is no "k".
    EXPECT_FALSE(WhitelistTables::Contains(t.urlSchemes, L"\x212Attp"));
}

// The order decides what repair leaves behind. As b comes before i, "<b><i></i></b>" loses its i
// element after the b rule has run and ends as "<b></b>"; em comes after b, so "<em><b></b></em>"
// vanishes whole.
TEST(XssTablesTest, EmptyElementsAreVisitedInSetOrder) {
    std::vector<std::wstring> order(Tables().removableWhenEmpty.begin(), Tables().removableWhenEmpty.end());
    EXPECT_EQ((std::vector<std::wstring>{L"a", L"b", L"em", L"i", L"strong"}), order);
}

}  // namespace
}  // namespace grivex::xss
