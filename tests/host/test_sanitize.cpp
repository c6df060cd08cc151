// The example host's sanitize command as a user runs it: one fragment from a
// file or standard input, cleaned, repaired or checked; a JSON array of them
// in batch form; bad arguments and bad input refused with a message and a
// non-zero exit.
#include "host_command_test.h"

namespace {

using namespace grivex_host_test;

class SanitizeCommandTest : public HostCommandTest {};

TEST_F(SanitizeCommandTest, CleansRepairsAndChecksOneFragment) {
    fs::path in = Put("in.html", "<B onclick=\"x()\">Caf\xC3\xA9</B> <a href=\"javascript:alert(1)\">y</a> b>z");
    HostRun run = Host({"sanitize", in.string(), File("out.html").string()});
    EXPECT_EQ(0, run.exit) << run.err;
    EXPECT_EQ("<b>Caf\xC3\xA9</b> <a href=\"#:alert(1)\">y</a> b>z", ReadAll(File("out.html")));

    run = Host({"sanitize", "--repair", in.string(), "-"});
    EXPECT_EQ(0, run.exit) << run.err;
    // The run from the previous ">" gets the "<": " b" is no tag name.
    EXPECT_EQ("<b>Caf\xC3\xA9</b> <a href=\"#:alert(1)\">y</a>z", run.out);

    run = Host({"sanitize", "--check", in.string(), "-"});
    EXPECT_EQ(0, run.exit) << run.err;
    EXPECT_EQ("unsafe\n", run.out);
    std::string safe = "<b>fine</b>";
    run = Host({"sanitize", "--check", "-", "-"}, &safe);
    EXPECT_EQ("safe\n", run.out);
}

TEST_F(SanitizeCommandTest, BatchAnswersOneEntryPerFragment) {
    fs::path in = Put("in.json", "[\"<b>x\", \"<script>y</script>\", \"b>z &\", \"\\u00e9<br>\"]");
    HostRun run = Host({"sanitize", "--batch", in.string(), "-"});
    EXPECT_EQ(0, run.exit) << run.err;
    EXPECT_EQ("[\"<b>x</b>\",\"y\",\"b>z &\",\"\xC3\xA9<br />\"]\n", run.out);
    run = Host({"sanitize", "--batch", "--repair", in.string(), "-"});
    EXPECT_EQ("[\"<b>x</b>\",\"y\",\"<b>z &amp;</b>\",\"\xC3\xA9<br />\"]\n", run.out);
    run = Host({"sanitize", "--batch", "--check", in.string(), File("answers.json").string()});
    EXPECT_EQ(0, run.exit) << run.err;
    EXPECT_EQ("[true,false,true,true]\n", ReadAll(File("answers.json")));
    std::string empty = "[]";
    EXPECT_EQ("[]\n", Host({"sanitize", "--batch", "-", "-"}, &empty).out);
}

TEST_F(SanitizeCommandTest, RefusesBadArgumentsAndInput) {
    fs::path html = Put("in.html", "<b>x");
    struct Case {
        std::vector<std::string> args;
        std::string input;  // the file in.json holds it
        int exit;
        const char* message;
    };
    const Case cases[] = {
        {{"sanitize", html.string()}, "", 2, "usage"},
        {{"sanitize", "--check", "--repair", html.string(), "-"}, "", 2, "usage"},
        {{"sanitize", "--fast", html.string(), "-"}, "", 2, "unknown option --fast"},
        {{"sanitize", File("missing.html").string(), "-"}, "", 1, "cannot read"},
        {{"sanitize", html.string(), File("no/such/dir/out").string()}, "", 1, "cannot write"},
        {{"sanitize", "--batch", File("in.json").string(), "-"}, "{\"a\": 1}", 1, "is not a JSON array"},
        {{"sanitize", "--batch", File("in.json").string(), "-"}, "[\"x\", 2]", 1, "entry 1"},
        {{"sanitize", "--batch", File("in.json").string(), "-"}, "[\"x\"", 1, "is not a JSON array"},
    };
    for (const Case& c : cases) {
        Put("in.json", c.input);
        HostRun run = Host(c.args);
        EXPECT_EQ(c.exit, run.exit) << c.message;
        EXPECT_NE(std::string::npos, run.err.find(c.message)) << run.err;
        EXPECT_EQ("", run.out) << c.message;
    }
}

}  // namespace
