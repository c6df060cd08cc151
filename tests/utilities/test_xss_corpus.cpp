// Public attack vectors through both operations, read back by a browser's
// parser: nothing Sanitize writes, and nothing IsSafe accepts, holds an
// element, attribute, address or style outside the whitelist, also when
// more markup follows it.
#include <gtest/gtest.h>

#include "../framework/module_lock_test.h"
#include "browser_check.h"
#include "xss_helpers.h"

namespace grivex::test {
namespace {

class XssCorpusTest : public ModuleLockTest {};

TEST_F(XssCorpusTest, OutputsAndAcceptedInputsHoldOnlyTheWhitelist) {
    std::string error;
    std::vector<Vector> vectors = LoadXssVectors(&error);
    ASSERT_FALSE(vectors.empty()) << error;

    IXssPrevention* x = NewXssPrevention();
    ASSERT_TRUE(x);
    std::vector<Fragment> fragments;
    size_t accepted = 0;
    for (size_t i = 0; i < vectors.size(); ++i) {
        std::string label = "#" + std::to_string(i) + " " + vectors[i].title;
        for (VARIANT_BOOL repair : {VARIANT_FALSE, VARIANT_TRUE}) {
            SanitizeOutcome o = SanitizeUnits(x, vectors[i].payload, repair);
            ASSERT_EQ(S_OK, o.hr) << label;
            fragments.push_back({label + (repair ? " [repaired]" : " [cleaned]"), o.text});
        }
        if (IsSafeUnits(x, vectors[i].payload)) {
            ++accepted;
            fragments.push_back({label + " [accepted as safe]", vectors[i].payload});
        }
    }
    x->Release();

    BrowserVerdict verdict = CheckWithBrowserParser(fragments, "corpus");
    EXPECT_EQ(0, verdict.exitCode) << verdict.report;
    // Some of the corpus is harmless prose; most of it is not.
    EXPECT_LT(accepted, vectors.size() / 2);
}

// The browser check itself finds each kind of problem it looks for, and
// passes harmless markup.
TEST_F(XssCorpusTest, TheBrowserCheckFindsWhatItLooksFor) {
    const char* harmful[] = {
        "<script>x</script>",
        "<svg><b>x</b></svg>",
        "<p>x</p>",
        "<div onclick=\"x\">y</div>",
        "<a id=\"x\">y</a>",
        "<a href=\"javascript:x\">y</a>",
        "<a href=\"java&#x09;script:x\">y</a>",
        "<img src=\"data:image/png,x\">",
        "<span style=\"x:expression(1)\">y</span>",
        "<span style=\"x:e\\78pression(1)\">y</span>",
        "<span style=\"background:url( 'vbscript:x')\">y</span>",
        "<a href=\"x",  // harmful once more markup follows
    };
    std::vector<Fragment> fragments;
    for (const char* html : harmful) fragments.push_back({html, U16(html)});
    BrowserVerdict verdict = CheckWithBrowserParser(fragments, "harmful");
    EXPECT_EQ(1, verdict.exitCode) << verdict.report;
    for (const char* html : harmful)
        EXPECT_NE(std::string::npos, verdict.report.find(std::string(html) + " (followed)")) << html << verdict.report;

    const char* harmless[] = {
        "<b>x</b>", "<a href=\"http://x/\" target=\"_blank\">y</a>", "<a href=\"mailto:a@b\">y</a>",
        "<a href=\"page.html#top\">y</a>", "<img src=\"a.png\" alt=\"x\" />", "&lt;script&gt;",
        "<!-- <script>x</script> -->", "<span style=\"color:red;background:url(http://x/a.png)\">y</span>",
        "<table><tr><td nowrap>x</td></tr></table>",
    };
    fragments.clear();
    for (const char* html : harmless) fragments.push_back({html, U16(html)});
    verdict = CheckWithBrowserParser(fragments, "harmless");
    EXPECT_EQ(0, verdict.exitCode) << verdict.report;
}

}  // namespace
}  // namespace grivex::test
