// Multi-part text: splitting an element into one part per word, the words
// of the parts in visual order, editing parts with their words, and joining
// them again.
#include "element_fixture.h"
#include "platform/multi_word.h"

namespace grivex::test {
namespace {

using TextElementMultiPart = ElementTest;

ComPtr<IMultiPartTextElement> Multi(IUnknown* e) { return QueryAs<IMultiPartTextElement>(e); }

// The text, the anchor point and the direction are set before ConvertToMultiPart, because the
// parts are made from what the element holds at that call. Checks use EXPECT, not ASSERT: a fatal
// assertion needs a void function, so after a failure the element is still returned.
ComPtr<ITextElement> Split(const char16_t* text, bool rightToLeft = false, IDisplay* display = nullptr) {
    ComPtr<ITextElement> e = NewElement();
    EXPECT_EQ(S_OK, e->put_Text(BString(text)));
    EXPECT_EQ(S_OK, QueryAs<IElement>(e.get())->put_Geometry(PointGeometry(100, 100).get()));
    if (rightToLeft) {
        ComPtr<ITextSymbol> s = SymbolOf(e.get());
        EXPECT_EQ(S_OK, s->put_RightToLeft(VARIANT_TRUE));
    }
    // Holds a reference for the length of the call, whether the display came from the caller or
    // was made here.
    ComPtr<IDisplay> own = display ? ComPtr<IDisplay>(display) : IdentityDisplay();
    EXPECT_EQ(S_OK, Multi(e.get())->ConvertToMultiPart(own.get()));
    return e;
}

// A single-part element reports -1 with S_OK, so -1 is a valid answer here. A failing call leaves
// n at 0 and marks the test as failed.
LONG PartCount(IUnknown* e) {
    LONG n = 0;
    EXPECT_EQ(S_OK, Multi(e)->get_PartCount(&n));
    return n;
}

std::u16string PartText(IUnknown* e, LONG i) {
    ComPtr<IElement> part;
    EXPECT_EQ(S_OK, Multi(e)->QueryPart(i, &part));
    // QueryPart can succeed and still hand out null, so the missing part becomes a readable
    // mismatch in the comparison, not a null dereference.
    if (!part) return u"(none)";
    return TextOf(QueryAs<ITextElement>(part.get()).get(), &ITextElement::get_Text);
}

std::vector<std::u16string> PartTexts(IUnknown* e) {
    std::vector<std::u16string> out;
    // A count of -1 ends the loop before its first pass, giving an empty list for a single-part
    // element.
    for (LONG i = 0; i < PartCount(e); ++i) out.push_back(PartText(e, i));
    return out;
}

// The parts' paths, as the member holds them.
std::vector<std::vector<WKSPoint>> Paths(IUnknown* e) {
    std::vector<std::vector<WKSPoint>> out;
    // Reads the element's own geometry and not the parts from QueryPart, so a test can compare the
    // two. A geometry that is not a collection gives an empty list without failing the test here.
    ComPtr<IGeometryCollection> parts = QueryAs<IGeometryCollection>(GeometryOf(e).get());
    LONG n = 0;
    if (!parts || FAILED(parts->get_GeometryCount(&n))) return out;
    for (LONG i = 0; i < n; ++i) {
        ComPtr<IGeometry> g;
        parts->get_Geometry(i, &g);
        out.push_back(Vertices(g.get()));
    }
    return out;
}

TEST_F(TextElementMultiPart, ASinglePartElement) {
    ComPtr<ITextElement> e = NewElement();
    e->put_Text(BString(u"one two"));
    QueryAs<IElement>(e.get())->put_Geometry(PointGeometry(0, 0).get());
    ComPtr<IMultiPartTextElement> m = Multi(e.get());
    // Starts at the opposite of the expected value, so a call that returns S_OK without writing is
    // caught.
    VARIANT_BOOL multi = VARIANT_TRUE;
    EXPECT_EQ(S_OK, m->get_IsMultiPart(&multi));
    EXPECT_EQ(VARIANT_FALSE, multi);
    EXPECT_EQ(-1, PartCount(e.get()));
    ComPtr<IElement> part;
    // Without parts, QueryPart returns S_OK and null; on a multi-part element an index out of
    // range gives E_FAIL.
    EXPECT_EQ(S_OK, m->QueryPart(0, &part));
    EXPECT_FALSE(part);
    EXPECT_EQ(E_FAIL, m->ReplacePart(0, BString(u"x"), nullptr));
    EXPECT_EQ(E_FAIL, m->InsertPart(0, BString(u"x"), LineGeometry({{0, 0}, {1, 0}}).get()));
    EXPECT_EQ(S_OK, m->DeletePart(0));  // no multi-part text path: nothing to do
    EXPECT_EQ(E_FAIL, m->ConvertToSinglePart());
    EXPECT_EQ(S_OK, m->SyncPartsWithWords(IdentityDisplay().get()));
    // The null display is refused even though this element has no parts to sync. The code differs
    // from ConvertToMultiPart, which answers null with E_POINTER.
    EXPECT_EQ(E_INVALIDARG, m->SyncPartsWithWords(nullptr));
    EXPECT_EQ(E_POINTER, m->ConvertToMultiPart(nullptr));
    EXPECT_EQ(E_POINTER, m->get_PartCount(nullptr));
    EXPECT_EQ(E_POINTER, m->get_IsMultiPart(nullptr));
    EXPECT_EQ(E_POINTER, m->QueryPart(0, nullptr));
    // None of the calls above, refused or accepted, may have touched the text.
    EXPECT_EQ(u"one two", TextOf(e.get(), &ITextElement::get_Text));
}

TEST_F(TextElementMultiPart, OnePartPerWordLeftToRight) {
    ComPtr<ITextElement> e = Split(u"one two three");
    VARIANT_BOOL multi = VARIANT_FALSE;
    Multi(e.get())->get_IsMultiPart(&multi);
    EXPECT_EQ(VARIANT_TRUE, multi);
    EXPECT_EQ((std::vector<std::u16string>{u"one", u"two", u"three"}), PartTexts(e.get()));
    // Each part runs along the baseline under its word, left to right.
    auto paths = Paths(e.get());
    ASSERT_EQ(3u, paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
        ASSERT_EQ(2u, paths[i].size());
        EXPECT_LT(paths[i][0].X, paths[i][1].X);
        EXPECT_EQ(paths[i][0].Y, paths[i][1].Y);
        // The comparison is strict: the blank between two words belongs to neither path, so a gap
        // must remain. The first part has no left neighbour.
        if (i) {
            EXPECT_LT(paths[i - 1][1].X, paths[i][0].X);
        }
    }
    // A part is a text element of its own on a polyline of its path.
    ComPtr<IElement> part;
    ASSERT_EQ(S_OK, Multi(e.get())->QueryPart(1, &part));
    ComPtr<IGeometry> g = GeometryOf(part.get());
    EXPECT_TRUE(QueryAs<IPolyline>(g.get()));
    EXPECT_EQ(paths[1].size(), Vertices(g.get()).size());
    // The element's bounds are its words' on their parts.
    WKSEnvelope bounds = BoundsOf(e.get(), IdentityDisplay().get());
    // The box must enclose the words from the first start to the last end, yet be less than 10
    // units wider than that span, so a box that is merely large enough fails.
    EXPECT_LE(bounds.XMin, paths[0][0].X);
    EXPECT_GE(bounds.XMax, paths[2][1].X);
    EXPECT_LT(bounds.XMax - bounds.XMin, paths[2][1].X - paths[0][0].X + 10);
    ComPtr<IElement> none;
    EXPECT_EQ(E_FAIL, Multi(e.get())->QueryPart(3, &none));
    EXPECT_EQ(E_FAIL, Multi(e.get())->QueryPart(-1, &none));
}

// Parts are numbered from the left as displayed, while the text is stored in reading order. In
// "mixed", the two Hebrew words swap places between abc and xyz, but the letters inside each part
// keep their stored order. A right-to-left paragraph also reverses the order around abc. Words are
// cut at blanks, so one that changes direction midway stays a single part.
TEST_F(TextElementMultiPart, WordsInVisualOrder) {
    struct Case {
        const char* what;
        const char16_t* text;
        bool rightToLeft;
        std::vector<std::u16string> parts;
    } cases[] = {
        {"right-to-left words, right-to-left paragraph", u"\u05D0\u05D1 \u05D2\u05D3", true,
         {u"\u05D2\u05D3", u"\u05D0\u05D1"}},
        {"right-to-left words, left-to-right paragraph", u"\u05D0\u05D1 \u05D2\u05D3", false,
         {u"\u05D2\u05D3", u"\u05D0\u05D1"}},
        {"mixed", u"abc \u05D0\u05D1 \u05D2\u05D3 xyz", false, {u"abc", u"\u05D2\u05D3", u"\u05D0\u05D1", u"xyz"}},
        {"mixed, right-to-left paragraph", u"\u05D0\u05D1 abc \u05D2\u05D3", true,
         {u"\u05D2\u05D3", u"abc", u"\u05D0\u05D1"}},
        {"a word cut across runs", u"ab\u05D0\u05D1 cd", false, {u"ab\u05D0\u05D1", u"cd"}},
        {"a surrogate pair", u"\u05D0 \xD802\xDC00", true, {u"\xD802\xDC00", u"\u05D0"}},
        {"an unpaired high surrogate", u"a\xD800 \u05D0", false, {u"a\xD800", u"\u05D0"}},
        {"tags stay with their word", u"<b>abc</b> \u05D0\u05D1", true, {u"\u05D0\u05D1", u"<b>abc</b>"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ComPtr<ITextElement> e = Split(c.text, c.rightToLeft);
        EXPECT_EQ(c.parts, PartTexts(e.get()));
    }
}

TEST_F(TextElementMultiPart, EditingPartsWithTheirWords) {
    ComPtr<ITextElement> e = Split(u"one two three");
    ComPtr<IMultiPartTextElement> m = Multi(e.get());
    ComPtr<IGeometry> path = LineGeometry({{0, 0}, {5, 0}});
    // A blank word changes only the path.
    ASSERT_EQ(S_OK, m->ReplacePart(1, BString(u"  "), path.get()));
    EXPECT_EQ(u"one two three", TextOf(e.get(), &ITextElement::get_Text));
    // The end at exactly 5 shows that the given path is stored as it is, not fitted to the length
    // of "two".
    EXPECT_EQ(5.0, Paths(e.get())[1].back().X);
    // The reverse case: a null path is accepted when there is a word to replace.
    ASSERT_EQ(S_OK, m->ReplacePart(2, BString(u"four"), nullptr));
    EXPECT_EQ(u"one two four", TextOf(e.get(), &ITextElement::get_Text));
    // Inserting at the count appends a part and a word; below the count it
    // replaces the part and inserts the word.
    ASSERT_EQ(S_OK, m->InsertPart(3, BString(u"five"), path.get()));
    EXPECT_EQ(4, PartCount(e.get()));
    EXPECT_EQ(u"one two four five", TextOf(e.get(), &ITextElement::get_Text));
    // From here the counts differ: the text gains a fifth word while the parts stay at four, so a
    // maintainer must not assume one word for each part.
    ASSERT_EQ(S_OK, m->InsertPart(0, BString(u"zero"), path.get()));
    EXPECT_EQ(4, PartCount(e.get()));
    EXPECT_EQ(u"zero one two four five", TextOf(e.get(), &ITextElement::get_Text));
    // A blank word to insert changes nothing.
    EXPECT_EQ(E_INVALIDARG, m->InsertPart(1, BString(u" "), path.get()));
    EXPECT_EQ(4, PartCount(e.get()));
    // Takes away part 0 and the first word, "zero", leaving three parts and four words.
    ASSERT_EQ(S_OK, m->DeletePart(0));
    EXPECT_EQ(3, PartCount(e.get()));
    EXPECT_EQ(u"one two four five", TextOf(e.get(), &ITextElement::get_Text));
    // The calls run while the array is filled, in the order written, and the loop only compares
    // their results. With three parts, replace and delete accept 0 to 2, and insert accepts 0 to
    // 3, which is why its bad index is 4.
    struct Bad {
        const char* what;
        HRESULT hr;
    } bad[] = {
        {"replace -1", m->ReplacePart(-1, BString(u"x"), nullptr)},
        {"replace at count", m->ReplacePart(3, BString(u"x"), nullptr)},
        {"insert past count", m->InsertPart(4, BString(u"x"), path.get())},
        {"insert -1", m->InsertPart(-1, BString(u"x"), path.get())},
        {"delete at count", m->DeletePart(3)},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        EXPECT_EQ(E_INVALIDARG, b.hr);
    }
    // The refused calls must leave the number of parts alone.
    EXPECT_EQ(3, PartCount(e.get()));
}

TEST_F(TextElementMultiPart, ALockedElementChangesNothing) {
    ComPtr<ITextElement> e = Split(u"one two");
    // Locked after the split, since a locked element refuses ConvertToMultiPart too. The indexes
    // below are all in range, so E_FAIL comes from the lock and not from the arguments.
    QueryAs<IElement>(e.get())->put_Locked(VARIANT_TRUE);
    ComPtr<IMultiPartTextElement> m = Multi(e.get());
    ComPtr<IGeometry> path = LineGeometry({{0, 0}, {5, 0}});
    EXPECT_EQ(E_FAIL, m->ReplacePart(0, BString(u"x"), path.get()));
    EXPECT_EQ(E_FAIL, m->InsertPart(2, BString(u"x"), path.get()));
    EXPECT_EQ(E_FAIL, m->DeletePart(0));
    EXPECT_EQ(E_FAIL, m->ConvertToSinglePart());
    EXPECT_EQ(E_FAIL, m->ConvertToMultiPart(IdentityDisplay().get()));
    EXPECT_EQ(2, PartCount(e.get()));
    EXPECT_EQ(u"one two", TextOf(e.get(), &ITextElement::get_Text));
    // Parts are still handed out, as elements of their own.
    EXPECT_EQ((std::vector<std::u16string>{u"one", u"two"}), PartTexts(e.get()));
}

TEST_F(TextElementMultiPart, JoiningAndFollowingTheWords) {
    // Kept for the whole test, as put_Text takes no display of its own although the new word
    // lengths have to be measured.
    ComPtr<IDisplay> display = IdentityDisplay();
    ComPtr<ITextElement> e = Split(u"one two", false, display.get());
    auto before = Paths(e.get());
    ASSERT_EQ(2u, before.size());
    // A new text on an activated element: each part keeps its start and
    // takes its word's length.
    ASSERT_EQ(S_OK, e->put_Text(BString(u"one twoooooo")));
    auto after = Paths(e.get());
    ASSERT_EQ(2u, after.size());
    // The second part grows to the right from an unchanged start, and "one", whose word is the
    // same, keeps its old end.
    EXPECT_EQ(before[1][0].X, after[1][0].X);
    EXPECT_GT(after[1][1].X, before[1][1].X);
    EXPECT_EQ(before[0][1].X, after[0][1].X);

    ASSERT_EQ(S_OK, Multi(e.get())->ConvertToSinglePart());
    VARIANT_BOOL multi = VARIANT_TRUE;
    Multi(e.get())->get_IsMultiPart(&multi);
    EXPECT_EQ(VARIANT_FALSE, multi);
    std::vector<WKSPoint> joined = Vertices(GeometryOf(e.get()).get());
    // Two parts of two vertices each give four, joined in part order: index 0 is the start of the
    // first path and index 3 the end of the last.
    ASSERT_EQ(4u, joined.size());
    EXPECT_EQ(after[0][0].X, joined[0].X);
    EXPECT_EQ(after[1][1].X, joined[3].X);
}

TEST_F(TextElementMultiPart, ItsStreamAndCompactFormKeepTheParts) {
    ComPtr<ITextElement> e = Split(u"one two");
    for (LONG doc = 0; doc <= 5; ++doc) {
        SCOPED_TRACE(doc);
        // A new element for each round, so the parts can come only from the stream; no display is
        // given and nothing is split again.
        ComPtr<ITextElement> back = NewElement();
        ASSERT_EQ(S_OK, LoadExactly(back.get(), Saved(e.get(), doc)));
        EXPECT_EQ((std::vector<std::u16string>{u"one", u"two"}), PartTexts(back.get()));
    }
    TestStream s;
    ASSERT_EQ(S_OK, QueryAs<ISymbolCollectionElement>(e.get())->SaveCompact(s));
    // Writing leaves the position at the end, so loading without this would find nothing to read.
    s.Rewind();
    ComPtr<ITextElement> back = NewElement();
    ASSERT_EQ(S_OK, QueryAs<ISymbolCollectionElement>(back.get())->LoadCompact(s, nullptr, nullptr));
    // For the compact form the number of parts is checked, not their words.
    EXPECT_EQ(2, PartCount(back.get()));
}

}  // namespace
}  // namespace grivex::test
