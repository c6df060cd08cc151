// grivex_host dimension: dimension features of a JSON document stored in
// a new class (length, outline and displays printed), drawn into a PNG and
// carried to a second class by their records; bad input refused.
#include "host_command_test.h"
#include "png_test.h"

namespace grivex_host_test {
namespace {

using DimensionCommandTest = HostCommandTest;

const char* const kDocument =
    "{\"styles\": [{\"name\": \"Plain\", \"color\": \"#000080\"}, {\"name\": \"Ends\", \"markerDisplay\": 1}],\n"
    " \"features\": [{\"style\": 0, \"begin\": [0, 0], \"end\": [8, 0], \"line\": [4, 2]},\n"
    "              {\"style\": 1, \"begin\": [0, 0], \"end\": [3, 4], \"line\": [0, 6], \"type\": 1,\n"
    "               \"extensionAngle\": 1.5707963267948966, \"extensionLineDisplay\": 3}]}\n";

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST_F(DimensionCommandTest, StoresDrawsAndCarriesTheFeatures) {
    const std::string input = Put("dims.json", kDocument).string();
    HostRun run = Host({"dimension", "--records", File("records.bin").string(), input, File("dims.png").string()});
    ASSERT_EQ(0, run.exit) << run.err;
    std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(8u, lines.size()) << run.out;
    EXPECT_EQ("stored:", lines[0]);
    EXPECT_EQ(0u, lines[1].find("feature 1: DIMLENGTH 8, SHAPE ")) << lines[1];
    EXPECT_NE(std::string::npos, lines[1].find(", displays 0 0 0")) << lines[1];
    // Linear with vertical extension lines: the horizontal distance.
    EXPECT_EQ(0u, lines[2].find("feature 2: DIMLENGTH 3, SHAPE ")) << lines[2];
    EXPECT_NE(std::string::npos, lines[2].find(", displays 0 3 1")) << lines[2];
    EXPECT_EQ(0u, lines[3].find("image: ")) << lines[3];
    EXPECT_EQ(0u, lines[4].find("records: ")) << lines[4];
    // The second class's features are the first's.
    EXPECT_EQ("imported into a second class:", lines[5]);
    EXPECT_EQ(lines[1], lines[6]);
    EXPECT_EQ(lines[2], lines[7]);
    DecodedPng png;
    ASSERT_TRUE(DecodePng(FileBytes(File("dims.png").string()), &png));
    long inked = 0;
    for (int y = 0; y < png.height; ++y)
        for (int x = 0; x < png.width; ++x) inked += png.Rgb(x, y) != 0xFFFFFF;
    EXPECT_GT(inked, 100);
}

TEST_F(DimensionCommandTest, RefusesBadInput) {
    const std::string out = File("out.png").string();
    const std::string good = Put("good.json", kDocument).string();
    struct Case {
        const char* what;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"no files", {"dimension"}},
        {"missing file", {"dimension", File("missing.json").string(), out}},
        {"not JSON", {"dimension", Put("a.json", "{styles").string(), out}},
        {"no styles", {"dimension", Put("b.json", "{\"features\": []}").string(), out}},
        {"unknown style", {"dimension",
                           Put("c.json", "{\"styles\": [{\"name\": \"A\"}], \"features\": [{\"style\": 4, "
                                         "\"begin\": [0, 0], \"end\": [1, 0], \"line\": [0, 1]}]}")
                               .string(),
                           out}},
        {"point of one number", {"dimension",
                                 Put("d.json", "{\"styles\": [{\"name\": \"A\"}], \"features\": [{\"style\": 0, "
                                               "\"begin\": [0], \"end\": [1, 0], \"line\": [0, 1]}]}")
                                     .string(),
                                 out}},
        {"bad colour", {"dimension",
                        Put("e.json", "{\"styles\": [{\"name\": \"A\", \"color\": \"red\"}], \"features\": "
                                      "[{\"style\": 0, \"begin\": [0, 0], \"end\": [1, 0], \"line\": [0, 1]}]}")
                            .string(),
                        out}},
        {"no end", {"dimension",
                    Put("f.json", "{\"styles\": [{\"name\": \"A\"}], \"features\": [{\"style\": 0, "
                                  "\"begin\": [0, 0], \"line\": [0, 1]}]}")
                        .string(),
                    out}},
        {"srid", {"dimension", "--srid", "27700", good, out}},
        {"scale", {"dimension", "--reference-scale", "-1", good, out}},
        {"move", {"dimension", "--move", "1", good, out}},
        {"option", {"dimension", "--size", "2", good, out}},
    };
    for (const Case& c : cases) {
        HostRun run = Host(c.args);
        EXPECT_EQ(1, run.exit) << c.what;
        EXPECT_FALSE(run.err.empty()) << c.what;
    }
}

}  // namespace
}  // namespace grivex_host_test
