// The display library's word helper: words with their tags, and texts
// changed word by word.
#include <gtest/gtest.h>

#include <functional>

#include "platform/multi_word.h"

namespace {

// Checks a helper that finds, counts and edits words separated by white space in texts that may
// hold tags. Word preloads its output with a marker, so a failed lookup also shows whether the
// output was left alone; the edit cases do the same with "-". The first test covers lookups and
// the classing of single characters. The second runs a table of edits, each a callback that
// returns the HRESULT and fills one result.
std::u16string Word(const char16_t* text, LONG i, HRESULT expected = S_OK) {
    String w(u"unchanged");
    EXPECT_EQ(expected, MultiWordHelper::GetTaggedWord(String(text), i, 0, &w));
    return w.str();
}

TEST(MultiWordHelper, WordsAndTheirTags) {
    // Holds a tag around a word, one inside a word and an unclosed one after two spaces. Tags must
    // not split a word and the double space must not add an empty one, so there are three words,
    // while the tagless text keeps both spaces.
    const char16_t* text = u"<b>Main</b> str<i>ee</i>t  <u>north";
    EXPECT_EQ(u"Main street  north", MultiWordHelper::GetTaglessText(String(text)).str());
    EXPECT_EQ(3, MultiWordHelper::CountWords(String(text)));
    EXPECT_EQ(u"<b>Main</b>", Word(text, 0));
    EXPECT_EQ(u"str<i>ee</i>t", Word(text, 1));
    EXPECT_EQ(u"<u>north", Word(text, 2));
    for (LONG bad : {-1, 3}) EXPECT_EQ(u"unchanged", Word(text, bad, E_INVALIDARG));
    // A "<" that opens no tag is text; white space never follows the locale.
    EXPECT_EQ(u"a<b", Word(u"a<b c", 0));
    // U+3000 separates words and U+00A0 does not, so the two words are "a" and "b", no-break
    // space, "c".
    EXPECT_EQ(2, MultiWordHelper::CountWords(String(u"a\u3000b\u00A0c")));
    EXPECT_EQ(0, MultiWordHelper::CountWords(String(u" <b></b> ")));
    String w;
    // Word 0 exists here; the call is refused because of the 1 where Word passes 0.
    EXPECT_EQ(E_INVALIDARG, MultiWordHelper::GetTaggedWord(String(text), 0, 1, &w));
    EXPECT_EQ(E_POINTER, MultiWordHelper::GetTaggedWord(String(text), 0, 0, nullptr));
    for (char16_t u : {u'\t', u'\n', u'\r', u'\v', u'\f', u' ', u'\u1680', u'\u2000', u'\u2006', u'\u2008', u'\u200A',
                       u'\u2028', u'\u2029', u'\u205F', u'\u3000'})
        EXPECT_TRUE(MultiWordHelper::IsWhiteSpace(u)) << int(u);
    for (char16_t u : {u'\0', u'a', u'\u00A0', u'\u2007', u'\u200B', u'\u202F', u'\uFEFF'})
        EXPECT_FALSE(MultiWordHelper::IsWhiteSpace(u)) << int(u);
}

TEST(MultiWordHelper, ChangingWords) {
    auto replace = [](const char16_t* t, const char16_t* w, LONG i, String* r) {
        return MultiWordHelper::ReplaceRawWord(String(t), String(w), i, r);
    };
    auto insert = [](const char16_t* t, const char16_t* w, LONG i, String* r) {
        return MultiWordHelper::InsertRawWord(String(t), String(w), i, r);
    };
    // Replacing needs an existing word, so index 1 fails on "Main" alone. Inserting also takes the
    // word count itself: 2 appends to "Main street" but fails on "Main". Removing the first word
    // takes both spaces after it, which leaves no leading space.
    struct Case {
        const char* what;
        HRESULT hr;
        std::u16string result;
        std::function<HRESULT(String*)> op;
    } cases[] = {
        {"replace", S_OK, u"<b>West</b> street", [&](String* r) { return replace(u"<b>Main</b> street", u"<b>West</b>", 0, r); }},
        {"replace last", S_OK, u"Main road", [&](String* r) { return replace(u"Main street", u"road", 1, r); }},
        {"replace out of range", E_INVALIDARG, u"-", [&](String* r) { return replace(u"Main", u"x", 1, r); }},
        {"insert before", S_OK, u"Old Main street", [&](String* r) { return insert(u"Main street", u"Old", 0, r); }},
        {"insert append", S_OK, u"Main street north", [&](String* r) { return insert(u"Main street", u"north", 2, r); }},
        {"insert into empty", S_OK, u"one", [&](String* r) { return insert(u"", u"one", 0, r); }},
        {"insert out of range", E_INVALIDARG, u"-", [&](String* r) { return insert(u"Main", u"x", 2, r); }},
        {"remove first", S_OK, u"street north",
         [](String* r) { return MultiWordHelper::RemoveWord(String(u"Main  street north"), 0, r); }},
        {"remove middle", S_OK, u"Main north",
         [](String* r) { return MultiWordHelper::RemoveWord(String(u"Main <b>street</b> north"), 1, r); }},
        {"remove last", S_OK, u"Main",
         [](String* r) { return MultiWordHelper::RemoveWord(String(u"Main street"), 1, r); }},
        {"remove out of range", E_INVALIDARG, u"-",
         [](String* r) { return MultiWordHelper::RemoveWord(String(u"Main"), -1, r); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        String result(u"-");
        EXPECT_EQ(c.hr, c.op(&result));
        EXPECT_EQ(c.result, result.str());
    }
}

}  // namespace
