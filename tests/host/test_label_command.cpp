// grivex_host label: points of a CSV file labelled through a linked
// annotation class, edits followed by their labels, each annotation
// feature printed and the class drawn; bad input exits 1.
#include "host_command_test.h"

namespace grivex_host_test {
namespace {

using LabelCommandTest = HostCommandTest;

const char* const kSources =
    "x,y,NAME,ZONE\n"
    "100,200,Oak,1\n"
    "300,250,Elm,2\n"
    "900,100,\"Ash, by the mill\",3\n";

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST_F(LabelCommandTest, LabelsTheSourcesAndFollowsTheirEdits) {
    const std::string csv = Put("parcels.csv", kSources).string();
    const std::string png = File("labels.png").string();
    HostRun run = Host({"label", "--class", "ZONE = 1|[NAME]", "--class", "ZONE = 2 OR ZONE = 3|[NAME] Road",
                        "--edit", "1:NAME=Old Oak", "--edit", "2:ZONE=7", csv, png});
    ASSERT_EQ(0, run.exit) << run.err;
    std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(4u, lines.size()) << run.out;
    auto starts = [](const std::string& line, const std::string& head) { return line.compare(0, head.size(), head) == 0; };
    EXPECT_TRUE(starts(lines[0], "1\tFeatureID 1\tAnnotationClassID 0\tStatus 0\t\"Old Oak\"\t")) << lines[0];
    // Zone 7: no label class takes Elm any more.
    EXPECT_TRUE(starts(lines[1], "2\tFeatureID 2\tAnnotationClassID -1\tStatus 0\t\"\"\tnone")) << lines[1];
    EXPECT_TRUE(starts(lines[2], "3\tFeatureID 3\tAnnotationClassID 1\tStatus 0\t\"Ash, by the mill Road\"\t"))
        << lines[2];
    EXPECT_TRUE(starts(lines[3], "image: ")) << lines[3];
    std::string image = ReadAll(png);
    ASSERT_GT(image.size(), 8u);
    EXPECT_EQ("\x89PNG", image.substr(0, 4));
}

TEST_F(LabelCommandTest, RefusesBadInput) {
    const std::string csv = Put("parcels.csv", kSources).string();
    const std::string png = File("out.png").string();
    const std::vector<std::vector<std::string>> bad = {
        {"label", File("missing.csv").string(), png},
        {"label", "--class", "no bar", csv, png},
        {"label", "--edit", "9:NAME=x", csv, png},
        {"label", "--edit", "1:MISSING=x", csv, png},
        {"label", "--edit", "one:NAME=x", csv, png},
        {"label", "--move", "1", csv, png},
        {"label", "--bogus", csv, png},
        {"label", csv},
        {"label", Put("noheader.csv", "a,b,c\n1,2,3\n").string(), png},
        {"label", Put("short.csv", "x,y,NAME\n1,2\n").string(), png},
        {"label", Put("nan.csv", "x,y,NAME\nfar,2,x\n").string(), png},
        {"label", Put("badname.csv", "x,y,NA ME\n1,2,x\n").string(), png},
        {"label", Put("binary.csv", std::string("x,y,N\n1,2,\xff\xfe\n")).string(), png},
    };
    for (const auto& args : bad) {
        HostRun run = Host(args);
        EXPECT_EQ(1, run.exit) << args[1] << "\n" << run.out << run.err;
        EXPECT_FALSE(run.err.empty());
    }
}

}  // namespace
}  // namespace grivex_host_test
