// The example host's expression command as a user runs it: a field
// expression over one row whose fields the command line names, the value
// on standard output, refusals and bad arguments on standard error with a
// non-zero exit.
#include "host_command_test.h"

namespace {

using namespace grivex_host_test;

class ExpressionCommandTest : public HostCommandTest {};

TEST_F(ExpressionCommandTest, EvaluatesOverOneRow) {
    struct Case {
        std::vector<std::string> args;
        const char* out;
    };
    const Case cases[] = {
        {{"[Pop] / Sqr([Area])", "Pop=1000", "Area=25"}, "200\n"},
        {{"2 * 3"}, "6\n"},
        {{"[a] + [b] * 2", "a=1", "b=0.25"}, "1.5\n"},
        {{"[Name] == \"Oslo\"", "Name=Oslo"}, "-1\n"},
        {{"[Code] % 7 - Int(-2.5)", "Code=-1"}, "9\n"},
        {{"Atn(1) * 4"}, "3.141592653589793\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"expression"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        HostRun run = Host(args);
        EXPECT_EQ(0, run.exit) << c.args[0] << run.err;
        EXPECT_EQ(c.out, run.out) << c.args[0];
        EXPECT_EQ("", run.err);
    }
}

TEST_F(ExpressionCommandTest, RefusalsAndBadArguments) {
    struct Case {
        std::vector<std::string> args;
        int exit;
        const char* message;
    };
    const Case cases[] = {
        {{"expression"}, 2, "usage"},
        {{"expression", "1", "nonsense"}, 2, "not NAME=VALUE: nonsense"},
        {{"expression", "1", "=3"}, 2, "not NAME=VALUE"},
        {{"expression", "Intensity", "Intensity=3"}, 1, "refused (0x80004005)"},
        {{"expression", "[Pop]\nimport os", "Pop=1"}, 1, "refused"},
        {{"expression", "[Nope]", "Pop=1"}, 1, "refused"},
        {{"expression", "[Pop] +", "Pop=1"}, 1, "not compiled"},
        {{"expression", "[Pop] + 1", "Pop=null"}, 1, "no value"},
        {{"expression", "1 / 0"}, 1, "no value"},
    };
    for (const Case& c : cases) {
        HostRun run = Host(c.args);
        EXPECT_EQ(c.exit, run.exit) << c.message;
        EXPECT_NE(std::string::npos, run.err.find(c.message)) << run.err;
        EXPECT_EQ("", run.out);
    }
}

}  // namespace
