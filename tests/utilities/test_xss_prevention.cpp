// The HTML sanitiser through its interface: the behaviour each pass is
// built for, one table per concern with exact outputs and answers, and, per
// fault the passes are mended for, what the unmended passes would have
// written beside what they write now.
#include <gtest/gtest.h>

#include "../framework/module_lock_test.h"
#include "framework/hash_maps.h"
#include "xss_helpers.h"

namespace grivex::test {
namespace {

class XssPreventionTest : public ModuleLockTest {};

struct Case {
    const char* html;
    const char* cleaned;   // Sanitize without repair
    const char* repaired;  // Sanitize with repair
    bool safe;             // IsSafe
};

void ExpectCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        EXPECT_EQ(c.cleaned, Sanitize(c.html, false)) << c.html;
        EXPECT_EQ(c.repaired, Sanitize(c.html, true)) << c.html;
        EXPECT_EQ(c.safe, IsSafe(c.html)) << c.html;
    }
}

TEST_F(XssPreventionTest, IsAComponentWithOneInterface) {
    IXssPrevention* x = NewXssPrevention();
    ASSERT_TRUE(x);
    IUnknown* unknown = nullptr;
    EXPECT_EQ(S_OK, x->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)));
    unknown->Release();
    void* other = nullptr;
    EXPECT_EQ(E_NOINTERFACE, x->QueryInterface(IID_IPersistStream, &other));
    EXPECT_EQ(nullptr, other);
    EXPECT_EQ(E_POINTER, x->IsSafe(nullptr, nullptr));
    EXPECT_EQ(E_POINTER, x->Sanitize(nullptr, VARIANT_FALSE, nullptr));
    // A null text is the empty text.
    VARIANT_BOOL safe = VARIANT_FALSE;
    EXPECT_EQ(S_OK, x->IsSafe(nullptr, &safe));
    EXPECT_EQ(VARIANT_TRUE, safe);
    BSTR out = nullptr;
    EXPECT_EQ(S_OK, x->Sanitize(nullptr, VARIANT_TRUE, &out));
    ASSERT_TRUE(out);
    EXPECT_EQ(0u, SysStringLen(out));
    SysFreeString(out);
    x->Release();
}

// What each pass is for: tags, counting, attributes, URLs, comments and the
// repairs.
TEST_F(XssPreventionTest, TagsAreLoweredCountedAndClosed) {
    ExpectCases({
        {"<b>x", "<b>x</b>", "<b>x</b>", true},
        {"<B>x</B>", "<b>x</b>", "<b>x</b>", true},
        {"<p>x</p>", "x", "x", false},
        {"a<br>b<br/>c</br>d", "a<br />b<br />cd", "a<br />b<br />cd", true},
        {"<b/>x", "<b>x</b>", "<b>x</b>", true},
        {"<span>x", "<span>x</span>", "<span>x</span>", true},
        {"<span/>x", "<span />x", "<span />x", true},
        {"x</span>y", "xy", "xy", true},
        // The second closing tag takes the count below zero: nothing appended.
        {"<b>x</b></b>", "<b>x</b></b>", "<b>x</b></b>", true},
        // The first verdict on "</b>" (dropped, as b was not open) is what
        // every "</b>" is written as; the count still ends at 0.
        {"</b><b>x</b>", "<b>x", "<b>x", true},
        {"<u><li>x", "<u><li>x</u></li>", "<u><li>x</u></li>", true},
        {"<script>alert(1)</script>", "alert(1)", "alert(1)", false},
        {"<iframe src=x>", "", "", false},
    });
}

TEST_F(XssPreventionTest, AttributesAreFilteredQuotedAndOrderedByName) {
    ExpectCases({
        {"<a onclick=\"x\" id=\"y\">z", "<a>z</a>", "<a>z</a>", false},
        {"<img src='a.png' alt='say \"hi\"'>", "<img alt=\"say &quot;hi&quot;\" src=\"a.png\" />",
         "<img alt=\"say &quot;hi&quot;\" src=\"a.png\" />", true},
        {"<font face=\"a\" size=2 color='red'>t</font>", "<font color=\"red\" face=\"a\" size=\"2\">t</font>",
         "<font color=\"red\" face=\"a\" size=\"2\">t</font>", true},
        // Names sort as written, upper case first; a repeated name keeps
        // its first value.
        {"<div STYLE=\"color:red\" align=left>", "<div style=\"color:red\" align=\"left\"></div>",
         "<div style=\"color:red\" align=\"left\"></div>", true},
        {"<div align=left align=right>", "<div align=\"left\"></div>", "<div align=\"left\"></div>", false},
        // Pairs inside a quoted value are found too.
        {"<img alt=\"x width=5\">", "<img alt=\"x width=5\" width=\"5\" />", "<img alt=\"x width=5\" width=\"5\" />",
         true},
        {"<td nowrap width=5>", "<td width=\"5\"></td>", "<td width=\"5\"></td>", true},
    });
}

TEST_F(XssPreventionTest, UrlValuesAreDecodedBeforeTheSchemeTest) {
    ExpectCases({
        {"<a href=\"javascript:alert(1)\" target=\"_blank\">x", "<a href=\"#:alert(1)\" target=\"_blank\">x</a>",
         "<a href=\"#:alert(1)\" target=\"_blank\">x</a>", false},
        {"<a href=\"&#106;avascript:alert(1)\">x</a>", "<a href=\"#:alert(1)\">x</a>", "<a href=\"#:alert(1)\">x</a>",
         false},
        {"<a href=\"&#x6A;avascript:x\">y", "<a href=\"#:x\">y</a>", "<a href=\"#:x\">y</a>", false},
        {"<a href=\"&#X6a;avascript:x\">y", "<a href=\"#:x\">y</a>", "<a href=\"#:x\">y</a>", false},
        {"<a href=\"%6Aavascript:x\">y", "<a href=\"#:x\">y</a>", "<a href=\"#:x\">y</a>", false},
        {"<a href=\"javascript&#58;x\">y", "<a href=\"#:x\">y</a>", "<a href=\"#:x\">y</a>", false},
        {"<a href=\"javascript&colon;x\">y", "<a href=\"#:x\">y</a>", "<a href=\"#:x\">y</a>", false},
        {"<a href=\"javascript%3Ax\">y", "<a href=\"#:x\">y</a>", "<a href=\"#:x\">y</a>", false},
        {"<img src=\"vbscript:x\">", "<img src=\"#:x\" />", "<img src=\"#:x\" />", false},
        {"<img src=\"data:image/png;base64,AAAA\">", "<img src=\"#:image/png;base64,AAAA\" />",
         "<img src=\"#:image/png;base64,AAAA\" />", false},
        {"<a href=\"HTTPS://x/\">y", "<a href=\"HTTPS://x/\">y</a>", "<a href=\"HTTPS://x/\">y</a>", true},
        {"<a href=\"mailto:a@b\">y", "<a href=\"mailto:a@b\">y</a>", "<a href=\"mailto:a@b\">y</a>", true},
        {"<a href=\"page.html#top\">y", "<a href=\"page.html#top\">y</a>", "<a href=\"page.html#top\">y</a>", true},
        // An "&" of the value is written as "&amp;"; known entities stay.
        {"<a href=\"http://x/?a=1&amp;b=2&c\">y", "<a href=\"http://x/?a=1&amp;b=2&amp;c\">y</a>",
         "<a href=\"http://x/?a=1&amp;b=2&amp;c\">y</a>", false},
        {"<a href=\"javascript:x\" style=\"color:red\">y",
         "<a href=\"#:x\" style=\"color:red\">y</a>", "<a href=\"#:x\" style=\"color:red\">y</a>", false},
    });
}

TEST_F(XssPreventionTest, CommentsKeepTheirDelimitersWithTheirTextEscaped) {
    ExpectCases({
        {"<!-- a < b -->", "<!-- a &lt; b -->", "<!-- a &lt; b -->", true},
        {"x<!--\"&\"-->y", "x<!--&quot;&amp;&quot;-->y", "x<!--&quot;&amp;&quot;-->y", true},
        {"<!----><!--a--b-->", "<!----><!--a--b-->", "<!----><!--a--b-->", true},
        // Changed by a mend: a never-closed comment used to stay as written
        // ("<!-- never closed") and IsSafe said true; its "<" is now text.
        // Bracket repair closes it at its line end; the filter then drops
        // what is left.
        {"<!-- never closed", "&lt;!-- never closed", "", false},
    });
}

TEST_F(XssPreventionTest, RepairClosesBracketsRemovesEmptyElementsAndEscapesText) {
    ExpectCases({
        {"a & b &lt; c &foo; d \"q\"", "a & b &lt; c &foo; d \"q\"", "a &amp; b &lt; c &amp;foo; d &quotq&quot", true},
        {"b>bold", "b>bold", "<b>bold</b>", true},
        {"x>y", "x>y", "y", true},
        {"<b\nx", "&lt;b\nx", "<b>\nx</b>", false},
        {"abc<", "abc&lt;", "abc", true},
        {">x\n>y", ">x\n>y", "x\ny", true},
        {"<b></b><a href=\"x\"></a>k", "<b></b><a href=\"x\"></a>k", "k", true},
        // The b rule runs before the i rule, so the b element stays, empty.
        {"<b><i></i></b>", "<b><i></i></b>", "<b></b>", true},
        // ... while an em element emptied by the b rule goes too.
        {"<em><b></b></em>", "<em><b></b></em>", "", true},
    });
}

TEST_F(XssPreventionTest, RepairIsOnlyMinusOne) {
    IXssPrevention* x = NewXssPrevention();
    ASSERT_TRUE(x);
    for (VARIANT_BOOL repair : {VARIANT_BOOL(1), VARIANT_BOOL(0), VARIANT_BOOL(2)}) {
        SanitizeOutcome o = SanitizeUnits(x, u"b>x &", repair);
        EXPECT_EQ(S_OK, o.hr);
        EXPECT_EQ(u"b>x &", o.text) << repair;
    }
    EXPECT_EQ(u"<b>x &amp;</b>", SanitizeUnits(x, u"b>x &", VARIANT_TRUE).text);
    x->Release();
}

// Closing tags of what is left open are appended in the order of the
// 17-bucket counter, and each call starts with an empty one.
TEST_F(XssPreventionTest, ClosingTagsFollowTheCounterOrder) {
    const char16_t* tags[] = {u"span", u"b", u"i", u"u", u"div", u"font", u"table", u"tr", u"td", u"ul"};
    StringMap counter(17);
    std::string html, closing;
    for (const char16_t* tag : tags) {
        counter.Set(tag, 1);
        html += "<" + U8(tag) + ">";
    }
    counter.ForEach([&](const StringMapNode& n) { closing += "</" + n.key.ToUtf8() + ">"; });
    EXPECT_EQ(html + "x" + closing, Sanitize(html + "x", false));

    IXssPrevention* x = NewXssPrevention();
    ASSERT_TRUE(x);
    EXPECT_EQ(u"<b><b>x</b></b>", SanitizeUnits(x, u"<b><b>x", VARIANT_FALSE).text);
    EXPECT_EQ(u"x", SanitizeUnits(x, u"x</b>", VARIANT_FALSE).text);
    x->Release();
}

// Every unit of the text counts, a NUL or a lone surrogate included.
TEST_F(XssPreventionTest, TheWholeTextIsRead) {
    IXssPrevention* x = NewXssPrevention();
    ASSERT_TRUE(x);
    std::u16string withNul = std::u16string(u"<b>x") + u'\0' + u"<script>y";
    EXPECT_EQ(std::u16string(u"<b>x") + u'\0' + u"y</b>", SanitizeUnits(x, withNul, VARIANT_FALSE).text);
    EXPECT_FALSE(IsSafeUnits(x, withNul));
    std::u16string surrogates = u"\xD800<b>\xDC00\xDBFF\xDFFF";
    EXPECT_EQ(u"\xD800<b>\xDC00\xDBFF\xDFFF</b>", SanitizeUnits(x, surrogates, VARIANT_FALSE).text);
    EXPECT_TRUE(IsSafeUnits(x, surrogates));
    // A decoded reference above U+FFFF is a pair; none decodes to NUL.
    EXPECT_EQ(u"<img alt=\"&#128512;\" src=\"x\xD83D\xDE00\xFFFD\" />",
              SanitizeUnits(x, u"<img src=\"x&#x1F600;&#0;\" alt=\"&#128512;\">", VARIANT_FALSE).text);
    x->Release();
}

TEST_F(XssPreventionTest, NoMemoryGivesNoResult) {
    IXssPrevention* x = NewXssPrevention();
    ASSERT_TRUE(x);
    BString in(u"<b>x</b>");
    BSTR out = reinterpret_cast<BSTR>(0x1);
    // The result's own allocation is the one that fails.
    KcomTestFailAllocationAfter(1);
    EXPECT_EQ(E_OUTOFMEMORY, x->Sanitize(in, VARIANT_FALSE, &out));
    KcomTestFailAllocationAfter(0);
    EXPECT_EQ(nullptr, out);
    x->Release();
}

}  // namespace
}  // namespace grivex::test
