// The faults the sanitiser's passes are mended for. Each row gives an input,
// what the passes taken literally write or answer (worked out by hand from
// their description: a pair's text replaced everywhere, the tag walk's own
// view of a tag, no escaping, sequential decoding) and what they write now.
#include <gtest/gtest.h>

#include "../framework/module_lock_test.h"
#include "xss_helpers.h"

namespace grivex::test {
namespace {

class XssMendsTest : public ModuleLockTest {};

enum Mode { kCheck, kClean, kRepair };

struct Mend {
    const char* fault;
    const char* html;
    Mode mode;
    const char* literal;  // the unmended answer ("true"/"false" in check mode)
    const char* sound;    // ours
};

std::string Answer(const Mend& m) {
    if (m.mode == kCheck) return IsSafe(m.html) ? "true" : "false";
    return Sanitize(m.html, m.mode == kRepair);
}

const Mend kMends[] = {
    // Each pair used to replace every occurrence of its text, so dropped
    // pieces joined into new tags and new texts were escaped again.
    {"re-joined fragments", "<q><scr<q>ipt>alert(1)</script>", kClean, "<script>alert(1)", "ipt>alert(1)"},
    {"comment escaped twice", "<!--&--><!--&amp;-->", kClean, "<!--&amp;amp;--><!--&amp;amp;-->",
     "<!--&amp;--><!--&amp;amp;-->"},
    {"entity escaped twice", "& &", kRepair, "&amp;amp; &amp;", "&amp; &amp;"},
    // The check read only what its patterns recognised.
    {"attributes on a later line", "<a\nhref=\"javascript:alert(1)\">x</a>", kCheck, "true", "false"},
    {"blank before =", "<a href =\"javascript:alert(1)\">x</a>", kCheck, "true", "false"},
    {"> inside a value", "<a target=\"x>\" href=javascript:alert(1)>x</a>", kCheck, "true", "false"},
    {"< in a text the walk takes for a tag", "a < b <img src=x onerror=alert(1)>", kCheck, "true", "false"},
    {"repeated name, first value unexamined", "<a href=javascript:alert(1) href=\"http://x/\">x</a>", kCheck,
     "true", "false"},
    // An opener no ">" closes was passed on for what follows to complete.
    {"unterminated opener", "<img src=x onerror=alert(1)", kClean, "<img src=x onerror=alert(1)",
     "&lt;img src=x onerror=alert(1)"},
    {"unterminated opener", "<img src=x onerror=alert(1)", kCheck, "true", "false"},
    {"never-closed comment", "<!-- x", kClean, "<!-- x", "&lt;!-- x"},
    // Brackets in values; the repair's quote pass inside tags.
    {"brackets in a value", "<a href=\"&quot;&gt;&lt;img src=x onerror=alert(1)&gt;\">", kClean,
     "<a href=\"&quot><img src=x onerror=alert(1)>\"></a>", "<a href=\"&quot&gt;&lt;img src=x onerror=alert(1)&gt;\"></a>"},
    {"quote pass inside a tag", "<a href=\"http://x/&gt;\">y</a><img alt=\" onmouseover=alert(1) \">", kRepair,
     "<a href=\"http://x/>&quot>y</a><img alt=\" onmouseover=alert(1) \" />",
     "<a href=\"http://x/&gt;\">y</a><img alt=\" onmouseover=alert(1) \" />"},
    // Styles were never looked at.
    {"style", "<span style=\"width:expression(alert(1))\">x</span>", kClean,
     "<span style=\"width:expression(alert(1))\">x</span>", "<span>x</span>"},
    {"style", "<span style=\"width:expression(alert(1))\">x</span>", kCheck, "true", "false"},
    {"style", "<div style=\"background:url(&#x6A;avascript:alert(1))\">x</div>", kClean,
     "<div style=\"background:url(&#x6A;avascript:alert(1))\">x</div>", "<div>x</div>"},
    // Decoding: NUL, names followed by "=", percent escapes, upper-case hex.
    // (the literal answer holds a NUL where "\\0" stands)
    {"reference to 0", "<img src=\"x&#0;y\">", kClean, "<img src=\"x\\0y\" />", "<img src=\"x\xEF\xBF\xBDy\" />"},
    {"name followed by =", "<a href=\"http://x/?a=1&copy=2\">y</a>", kClean, "<a href=\"http://x/?a=1\xC2\xA9=2\">y</a>",
     "<a href=\"http://x/?a=1&amp;copy=2\">y</a>"},
    {"percent escapes kept", "<a href=\"http://x/a%2Fb%3Fc%C3%A9\">y</a>", kClean,
     "<a href=\"http://x/a/b?c\xC3\x83\xC2\xA9\">y</a>", "<a href=\"http://x/a%2Fb%3Fc%C3%A9\">y</a>"},
    {"upper-case hexadecimal", "<a href=\"javascript&#X3A;alert(1)\">y</a>", kCheck, "true", "false"},
};

TEST_F(XssMendsTest, EachFaultBesideItsMend) {
    for (const Mend& m : kMends) {
        EXPECT_EQ(m.sound, Answer(m)) << m.fault << ": " << m.html;
        EXPECT_NE(std::string(m.literal), m.sound) << m.fault;
    }
}

// Long runs the patterns' backtracking could not finish (Boost gave up with
// an exception that left the method) are read to the end.
TEST_F(XssMendsTest, RunsThatDefeatedThePatternsAreReadToTheEnd) {
    std::string lt(100000, '<');
    std::string lts;
    for (int i = 0; i < 10000; ++i) lts += "<!--";
    EXPECT_TRUE(IsSafe(lt));
    std::string escaped;
    for (int i = 0; i < 100000; ++i) escaped += "&lt;";
    EXPECT_EQ(escaped, Sanitize(lt, false));
    EXPECT_FALSE(IsSafe(lts));
    std::string cleaned = Sanitize(lts, false);
    EXPECT_EQ(lts.size() + 3 * 10000, cleaned.size());  // every "<" written as "&lt;"
    EXPECT_EQ("", Sanitize(lts, true));
}

}  // namespace
}  // namespace grivex::test
