// The value classes: String, BString, Variant, Guid, lists, and the hash.
#include "tessum_test_util.h"

namespace {

TEST(String, Utf8Conversion) {
    // The literals are split because a hex escape takes every hex digit after it: without the
    // break, \x9F would swallow the "e". The last character lies outside the basic plane, so it is
    // two units in UTF-16 and four bytes in UTF-8.
    String s = String::FromUtf8("Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9D\x84\x9E");
    EXPECT_EQ(s.str(), u"Grüße € \U0001D11E");
    EXPECT_EQ(s.ToUtf8(), "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9D\x84\x9E");
    // Broken sequences become the replacement character.
    EXPECT_EQ(String::FromUtf8("a\xFF" "b").str(), u"a\uFFFDb");
    // A surrogate without its partner has no UTF-8 form and becomes EF BF BD, the encoding of
    // U+FFFD. The text around it is kept.
    EXPECT_EQ(String(u"x\xD800y").ToUtf8(), "x\xEF\xBF\xBDy");
    EXPECT_TRUE(String::FromUtf8("").IsEmpty());
}

TEST(String, NullTextIsEmpty) {
    String s(static_cast<const WCHAR*>(nullptr));
    EXPECT_TRUE(s.IsEmpty());
    s = static_cast<const WCHAR*>(nullptr);
    EXPECT_TRUE(s.IsEmpty());
    // A null pointer wins over the length given with it, so no characters are read.
    EXPECT_EQ(String(nullptr, 5).Length(), 0u);
}

TEST(String, CompareNoCase) {
    // Null compares as an empty string, and a text that is the start of the other sorts before it.
    // Case is folded beyond ASCII as well.
    struct Case {
        const char16_t* a;
        const char16_t* b;
        int sign;
    } cases[] = {
        {u"abc", u"ABC", 0},
        {u"\u00C4\u00D6\u00DC", u"\u00E4\u00F6\u00FC", 0},  // Latin-1 letters
        {u"\u03A3\u0391\u03A3", u"\u03C3\u03B1\u03C2", 0},  // final sigma folds as sigma
        {u"\u0416", u"\u0436", 0},                          // Cyrillic
        {u"abc", u"abd", -1},
        {u"abd", u"ABC", 1},
        {u"abc", u"ab", 1},
        {u"ab", u"ABC", -1},
        {u"", nullptr, 0},
        {u"a", nullptr, 1},
    };
    for (const Case& c : cases) {
        int got = String(c.a).CompareNoCase(c.b);
        // Only the sign of the result is promised, so it is reduced to -1, 0 or 1 before
        // comparing.
        EXPECT_EQ((got > 0) - (got < 0), c.sign) << String(c.a).ToUtf8();
        EXPECT_EQ(BString(c.a).CompareNoCase(c.b) == 0, c.sign == 0);
    }
}

TEST(String, FindAndPieces) {
    String s(u"Hello World hello");
    EXPECT_EQ(s.FindNoCase(u"WORLD"), 6);
    // The result is an index into the whole string and not a distance from the start position:
    // searching from 1 passes the first "Hello" and finds the last at 12.
    EXPECT_EQ(s.FindNoCase(u"HELLO", 1), 12);
    EXPECT_EQ(s.FindNoCase(u"world", 7), -1);
    EXPECT_EQ(s.FindNoCase(u"xyz"), -1);
    // A start beyond the end finds nothing, while an empty search text is found right at the start
    // position. Left and Mid likewise cut to what is there instead of failing.
    EXPECT_EQ(s.FindNoCase(u"h", 100), -1);
    EXPECT_EQ(s.FindNoCase(u"", 3), 3);
    EXPECT_EQ(s.Find(u'o'), 4);
    EXPECT_EQ(s.Find(u'o', 5), 7);
    EXPECT_EQ(s.Find(u'q'), -1);
    EXPECT_EQ(s.Left(5), String(u"Hello"));
    EXPECT_EQ(s.Left(100), s);
    EXPECT_EQ(s.Mid(6, 5), String(u"World"));
    EXPECT_EQ(s.Mid(12), String(u"hello"));
    EXPECT_TRUE(s.Mid(100).IsEmpty());

    String u(u"Stra\u00DFe \u00E9\u03C3");
    u.MakeUpper();
    // The sharp s has no single-unit upper-case form in this mapping and stays as it is, so the
    // length never changes. Accented and Greek letters do change.
    EXPECT_EQ(u.str(), u"STRA\u00DFE \u00C9\u03A3");  // one unit stays one unit
    u.MakeLower();
    EXPECT_EQ(u.str(), u"stra\u00DFe \u00E9\u03C3");
}

TEST(String, Format) {
    // A typed null variable is used because a bare nullptr has no character-pointer type to match
    // %s.
    const WCHAR* null = nullptr;
    // Plain strings and characters are UTF-16, while %hs takes UTF-8 and %hc a narrow character.
    // %hd cuts to 16 bits: 70000 - 65536 = 4464. The unknown %q uses up no argument, so the 3
    // still goes to the %d after it.
    struct Case {
        String got;
        const char16_t* want;
    } cases[] = {
        {String::Format(u"%s.%s.%ld", u"Kelo", u"Thing", 1), u"Kelo.Thing.1"},
        {String::Format(u"%d|%i|%u", -5, 42, 4294967295u), u"-5|42|4294967295"},
        {String::Format(u"[%5d][%-5d][%05d][%+d]", 42, 42, 42, 7), u"[   42][42   ][00042][+7]"},
        {String::Format(u"%x %X %08lX %04X %02X", 255, 255, 0xBEEFu, 0xABu, 7u), u"ff FF 0000BEEF 00AB 07"},
        {String::Format(u"%f %.2f %g %e", 1.5, 3.14159, 0.0001, 12345.678),
         u"1.500000 3.14 0.0001 1.234568e+04"},
        {String::Format(u"%c%c %hc", u'\u00E9', u'x', 'y'), u"\u00E9x y"},
        {String::Format(u"100%% %ls %hs", u"wide", "narrow \xE2\x82\xAC"), u"100% wide narrow \u20AC"},
        {String::Format(u"[%6s][%-6s][%.3s]", u"ab", u"ab", u"abcdef"), u"[    ab][ab    ][abc]"},
        {String::Format(u"[%*d][%-*d][%.*s]", 4, 7, 3, 7, 2, u"xyz"), u"[   7][7  ][xy]"},
        {String::Format(u"%s", null), u"(null)"},
        {String::Format(u"%lld %I64d", -9000000000ll, 9000000000ll), u"-9000000000 9000000000"},
        {String::Format(u"%hd", 70000), u"4464"},
        {String::Format(u"%q %d", 3), u"%q 3"},  // unknown conversions stay as written
        {String::Format(u"end %"), u"end %"},
        {String::Format(u"\u20AC%d\u20AC", 1), u"\u20AC1\u20AC"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got.str(), c.want) << c.got.ToUtf8();
    EXPECT_TRUE(String::Format(nullptr).IsEmpty());
}

TEST(BString, Ownership) {
    // A default BString holds a null pointer, not an empty allocation, yet it compares equal to
    // both null and u"". Copying it gives null again.
    BString none;
    EXPECT_EQ(none.get(), nullptr);
    EXPECT_EQ(none.Length(), 0u);
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_EQ(none.Copy(), nullptr);
    EXPECT_TRUE(none == nullptr);
    EXPECT_TRUE(none == u"");

    BString a(u"a\0b", 3);
    BString b(a);
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(b.Length(), 3u);
    // Six bytes are three UTF-16 units, so this compares past the embedded NUL, where a string
    // comparison would stop.
    EXPECT_EQ(std::memcmp(b.get(), u"a\0b", 6), 0);
    b = b;  // self-assignment keeps the text
    EXPECT_EQ(b.Length(), 3u);
    b = u"xy";
    EXPECT_TRUE(b == u"xy");
    EXPECT_TRUE(b != u"xyz");
    // The source points into the text being replaced, so the new text must be copied before the
    // old is freed. From "xy", one unit in, the result is "y".
    b = b.get() + 1;  // from its own text
    EXPECT_TRUE(b == u"y");

    BString moved(std::move(b));
    EXPECT_EQ(b.get(), nullptr);
    EXPECT_TRUE(moved == u"y");

    // & frees what is held, for out-parameters.
    BSTR* slot = &moved;
    EXPECT_EQ(*slot, nullptr);
    *slot = SysAllocString(u"out");
    EXPECT_TRUE(moved == u"out");

    // Detach gives up ownership and leaves null behind. The raw string must be attached again or
    // freed by hand, or it leaks.
    BSTR raw = moved.Detach();
    EXPECT_EQ(moved.get(), nullptr);
    moved.Attach(raw);
    EXPECT_TRUE(moved == u"out");
    moved.Empty();
    EXPECT_EQ(moved.get(), nullptr);
}

TEST(Variant, ValuesAndCopies) {
    // The constructor argument's type picks the variant type, hence the casts to LONG and SHORT. A
    // bool is stored as VARIANT_TRUE or VARIANT_FALSE, not as 1 or 0.
    Variant l(LONG(42)), sh(SHORT(-3)), d(2.5), t(true), f(false), s(u"text");
    EXPECT_EQ(l.vt, VT_I4);
    EXPECT_EQ(l.lVal, 42);
    EXPECT_EQ(sh.vt, VT_I2);
    EXPECT_EQ(sh.iVal, -3);
    EXPECT_EQ(d.vt, VT_R8);
    EXPECT_EQ(d.dblVal, 2.5);
    EXPECT_EQ(t.vt, VT_BOOL);
    EXPECT_EQ(t.boolVal, VARIANT_TRUE);
    EXPECT_EQ(f.boolVal, VARIANT_FALSE);
    ASSERT_EQ(s.vt, VT_BSTR);
    EXPECT_TRUE(BString(s.bstrVal) == u"text");

    Variant copy(s);
    EXPECT_NE(copy.bstrVal, s.bstrVal);  // a copy owns its own text
    // Self-assignment must not free the text before copying it. The next assignment replaces text
    // with a number, so the type has to change along with the value.
    copy = copy;
    EXPECT_TRUE(BString(copy.bstrVal) == u"text");
    copy = l;
    EXPECT_EQ(copy.vt, VT_I4);

    Ref<IObjectStream> stream = NewStream();
    {
        // The variant holds its own reference to the object. The inner block ends its life before
        // the count is taken again, which must then be one lower.
        Variant u(static_cast<IUnknown*>(stream.get()));
        EXPECT_EQ(u.vt, VT_UNKNOWN);
        EXPECT_EQ(u.punkVal, stream.get());
        EXPECT_EQ(stream->AddRef(), 3u);  // ours, the variant's, this one
        stream->Release();
    }
    EXPECT_EQ(stream->AddRef(), 2u);
    stream->Release();

    VARIANT out;
    // The raw VARIANT has no constructor, so it is initialised before anything is moved into it.
    // Detach leaves the source empty, so the text now belongs to out and is freed by VariantClear.
    VariantInit(&out);
    s.Detach(&out);
    EXPECT_EQ(s.vt, VT_EMPTY);
    EXPECT_EQ(out.vt, VT_BSTR);
    VariantClear(&out);

    Variant n(SHORT(12));
    // The conversion is done in place: the SHORT becomes a LONG, then the text "12", which the
    // variant then owns.
    EXPECT_EQ(n.ChangeType(VT_I4), S_OK);
    EXPECT_EQ(n.vt, VT_I4);
    EXPECT_EQ(n.lVal, 12);
    EXPECT_EQ(n.ChangeType(VT_BSTR), S_OK);
    EXPECT_TRUE(BString(n.bstrVal) == u"12");
}

TEST(Guid, TextForms) {
    const GUID g = MakeGuid("{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}");
    EXPECT_EQ(Guid(g).ToString().str(), u"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}");
    GUID back = GUID_NULL;
    // Parsing takes either letter case, with both braces or with neither. ToString gives upper
    // case in braces.
    EXPECT_TRUE(Guid::FromString(u"{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}", &back));
    EXPECT_EQ(back, g);
    back = GUID_NULL;
    EXPECT_TRUE(Guid::FromString(u"0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9", &back));
    EXPECT_EQ(back, g);

    // A brace on one side only, a digit that is not hex, a wrong separator and text after the end
    // are all refused. The whole text must match, not just its beginning.
    const char16_t* bad[] = {
        u"",
        u"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9",
        u"0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}",
        u"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8FG}",
        u"{0A1B2C3D+4E5F-6071-8293-A4B5C6D7E8F9}",
        u"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}x",
    };
    for (const char16_t* text : bad) {
        // It starts with a real value, so the check after the call shows that a failed parse
        // leaves the output alone.
        GUID keep = g;
        EXPECT_FALSE(Guid::FromString(text, &keep)) << String(text).ToUtf8();
        EXPECT_EQ(keep, g);
    }
    EXPECT_FALSE(Guid::FromString(nullptr, &back));
    EXPECT_FALSE(Guid::FromString(u"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}", nullptr));
    EXPECT_EQ(Guid().ToString().str(), u"{00000000-0000-0000-0000-000000000000}");
}

TEST(Lists, StringArrayAndDelimitedList) {
    StringArray a;
    a.Add(u"One");
    a.Add(u"Two");
    EXPECT_EQ(a.FindNoCase(u"two"), 1);
    EXPECT_EQ(a.FindNoCase(u"three"), -1);
    a.RemoveAll();
    EXPECT_EQ(a.Count(), 0u);

    // Each delimiter separates two items, empty ones included, so "a,b,,c" with three commas gives
    // four. Empty or null text is the exception: it gives no items instead of a single empty one.
    struct Case {
        const char16_t* text;
        std::vector<std::u16string> items;
    } cases[] = {
        {u"a,b,,c", {u"a", u"b", u"", u"c"}},
        {u"abc", {u"abc"}},
        {u"a,", {u"a", u""}},
        {u",", {u"", u""}},
        {u"", {}},
        {nullptr, {}},
    };
    for (const Case& c : cases) {
        DelimitedList list(c.text, u',');
        // The count must match before the items are indexed, so a mismatch ends the test here and
        // not with a read past the end.
        ASSERT_EQ(list.Count(), c.items.size());
        for (size_t i = 0; i < c.items.size(); ++i) EXPECT_EQ(list[i].str(), c.items[i]);
    }
}

// FNV-1a (32-bit) over the UTF-16LE bytes: the values are part of what
// hash-keyed containers may rely on between runs.
TEST(HashProc, StableValues) {
    // Null hashes to 0, while an empty text gives the FNV starting value, so the two stay apart
    // here even though other classes treat them as equal.
    EXPECT_EQ(HashProc(nullptr), 0u);
    EXPECT_EQ(HashProc(u""), 0x811C9DC5u);
    // "a" is hashed as the two bytes 61 00. The first step gives 0xE40C292C; the zero byte changes
    // nothing in the XOR, but the multiplication still runs and gives 0x2B24D044.
    EXPECT_EQ(HashProc(u"a"), 0x2B24D044u);
    EXPECT_EQ(HashProc(u"Text"), 0xEC8E8350u);
    EXPECT_EQ(HashProc(u"Grivex"), 0x8C56C702u);
    EXPECT_EQ(HashProc(u"\u00E9\u20AC"), 0x3A92D640u);
}

}  // namespace
