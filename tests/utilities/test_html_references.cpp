// The decodings behind the sanitiser's checks (character references as a
// browser reads an attribute value, percent escapes, CSS) and the small text
// passes, each as a table.
#include <gtest/gtest.h>

#include "utilities/html_references.h"
#include "utilities/xss_passes.h"

namespace grivex::xss {
namespace {

struct Row {
    Text in;
    Text out;
};

TEST(HtmlReferencesTest, DecodesAsABrowserReadsAnAttributeValue) {
    const Row rows[] = {
        {L"&amp;", L"&"},
        {L"&amp", L"&"},                // a legacy name decodes without ";" ...
        {L"a&amp b", L"a& b"},
        {L"&ampx", L"&ampx"},           // ... unless a letter, a digit or "=" follows
        {L"&amp=", L"&amp="},
        {L"&amp;x", L"&x"},
        {L"&notin;", L"\x2209"},        // the longest name wins
        {L"&notit;", L"&notit;"},
        {L"&not;", L"\xAC"},
        {L"&unknown;", L"&unknown;"},
        {L"&Afr;", L"\xD835\xDD04"},    // above U+FFFF: two units
        {L"&fjlig;", L"fj"},            // two characters
        {L"&colon;&Tab;&NewLine;", L":\t\n"},
        {L"&#106;&#106&#0000000106;", L"jjj"},
        {L"&#x6a;&#X6A;&#x6A", L"jjj"},
        {L"&#;&#x;&#xg;", L"&#;&#x;&#xg;"},
        {L"&#0;&#xD800;&#xDFFF;&#x110000;", L"\xFFFD\xFFFD\xFFFD\xFFFD"},
        {L"&#99999999999999999999999;&#xFFFFFFFFFFFFFFFF;", L"\xFFFD\xFFFD"},
        {L"&#x10FFFF;&#128512;", L"\xDBFF\xDFFF\xD83D\xDE00"},
        {L"&&amp;;", L"&&;"},
        {L"&#38;#106;", L"&#106;"},     // one pass: what a reference gives is not read again
        {Text(L"\xD800&#x41;\0", 8), Text(L"\xD800" L"A") + L'\0'},
    };
    for (const Row& r : rows) EXPECT_EQ(r.out, DecodeReferences(r.in)) << std::string(r.in.begin(), r.in.end());
}

TEST(HtmlReferencesTest, PercentEscapes) {
    const Row rows[] = {
        {L"%6A%6a;x", L"jjx"}, {L"%6", L"%6"}, {L"%zz%", L"%zz%"}, {L"%3A%2f%25", L":/%"}, {L"%C3%A9", L"\xC3\xA9"},
    };
    for (const Row& r : rows) EXPECT_EQ(r.out, DecodePercentEscapes(r.in));
}

TEST(HtmlReferencesTest, StylesThatCanRunCode) {
    const wchar_t* dangerous[] = {
        L"width:expression(alert(1))",
        L"x:EXPRESSION (1)",
        L"x:exp/**/ression(1)",
        L"x:\\65xpression(1)",
        L"x:\\000065 xpression(1)",
        L"x:&#101;xpression(1)",
        L"behavior:url(x.htc)",
        L"behaviour :url(x)",
        L"-moz-binding:url(x.xml#y)",
        L"background:url(javascript:alert(1))",
        L"background:url( 'data:text/html,x' )",
        L"background:URL(\"vbscript:x\")",
        L"background:url(&#x6A;avascript:x)",
        L"background:url(\\6a avascript:x)",
        L"list-style:url(ftp://x/a.png)",
        L"@import 'x.css'",
        L"@\\69mport x",
        // "/*" inside a quoted text or an unquoted address is no comment.
        L"a:'/*';b:expression(1);c:'*/'",
        L"a:url(/*);b:expression(1);c:url(*/)",
        L"x:url(java\\\nscript:1)",
    };
    for (const wchar_t* s : dangerous) EXPECT_TRUE(IsDangerousStyle(s)) << std::string(s, s + wcslen(s));
    const wchar_t* ordinary[] = {
        L"",
        L"color:red",
        L"color:#f00;font-weight:bold;width:100px;height:50%",
        L"background:url(http://x/a.png)",
        L"background:url('HTTPS://x/a.png') no-repeat",
        L"background:url(a.png)",
        L"background:url(//x/a.png)",
        L"font-family:'Expression Sans'",
        L"/* a comment */color:blue",
    };
    for (const wchar_t* s : ordinary) EXPECT_FALSE(IsDangerousStyle(s)) << std::string(s, s + wcslen(s));
}

TEST(HtmlReferencesTest, EntityAndQuotePasses) {
    const Row entities[] = {
        {L"&amp;&lt;&gt;&quot;&AMP;", L"&amp;&lt;&gt;&quot;&AMP;"},
        {L"&nbsp;", L"&amp;nbsp;"},
        {L"&amp", L"&amp;amp"},
        {L"a&b&c;", L"a&amp;b&amp;c;"},
        {L"&&", L"&amp;&amp;"},
        {L"&lt\n;", L"&amp;lt\n;"},
    };
    for (const Row& r : entities) EXPECT_EQ(r.out, EntityPass(r.in));
    // In a value, quotes of the runs the walk finds lose their ";"; a quote
    // after a "<" is left for the value's own escaping.
    EXPECT_EQ(L"a&quotb<c\"d>e&quot", QuotesInValue(L"a\"b<c\"d>e\""));
    EXPECT_EQ(L"x\n&quot", QuotesInValue(L"x\n\""));
    // In a fragment, only quotes outside tags and comments change.
    EXPECT_EQ(L"&quot<a href=\"x\">&quot</a><!--\"-->&quot", QuotesInText(L"\"<a href=\"x\">\"</a><!--\"-->\""));
}

}  // namespace
}  // namespace grivex::xss
