// grivex_host dimension: dimension features of a JSON document stored in
// a new class (length, outline and displays printed), moved or turned as
// one set, drawn into a PNG and carried to a second class by their
// records; bad input refused.
#include <cmath>
#include <cstdlib>

#include "host_command_test.h"
#include "png_test.h"

namespace grivex_host_test {
namespace {

using DimensionCommandTest = HostCommandTest;

// Two features that differ in what they rely on. The first leaves out type, angle and display, so
// it is expected to print displays 0 0 0. The second runs from (0, 0) to (3, 4), a straight
// distance of 5, but its extension angle of pi/2 makes the expected length 3. Its displays 0 3 1
// combine its own extensionLineDisplay 3 with markerDisplay 1 from style 1. Changing a number here
// changes the lengths and displays expected below.
const char* const kDocument =
    "{\"styles\": [{\"name\": \"Plain\", \"color\": \"#000080\"}, {\"name\": \"Ends\", \"markerDisplay\": 1}],\n"
    " \"features\": [{\"style\": 0, \"begin\": [0, 0], \"end\": [8, 0], \"line\": [4, 2]},\n"
    "              {\"style\": 1, \"begin\": [0, 0], \"end\": [3, 4], \"line\": [0, 6], \"type\": 1,\n"
    "               \"extensionAngle\": 1.5707963267948966, \"extensionLineDisplay\": 3}]}\n";

// std::getline drops the newline and gives no extra empty entry for a final one, so the size
// equals the number of lines printed and can be asserted exactly.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST_F(DimensionCommandTest, StoresDrawsAndCarriesTheFeatures) {
    const std::string input = Put("dims.json", kDocument).string();
    // Options come before the two positional paths, the input document and then the PNG to write.
    HostRun run = Host({"dimension", "--records", File("records.bin").string(), input, File("dims.png").string()});
    ASSERT_EQ(0, run.exit) << run.err;
    std::vector<std::string> lines = Lines(run.out);
    // Heading, two features, image, records, second heading, two features: eight lines. This has
    // to be an ASSERT, because the fixed indexes below would run past the end of a shorter vector.
    ASSERT_EQ(8u, lines.size()) << run.out;
    EXPECT_EQ("stored:", lines[0]);
    // A find result of 0 means the line starts with this text. The envelope after SHAPE is left
    // open here, so only the length is pinned.
    EXPECT_EQ(0u, lines[1].find("feature 1: DIMLENGTH 8, SHAPE ")) << lines[1];
    EXPECT_NE(std::string::npos, lines[1].find(", displays 0 0 0")) << lines[1];
    // Linear with vertical extension lines: the horizontal distance.
    EXPECT_EQ(0u, lines[2].find("feature 2: DIMLENGTH 3, SHAPE ")) << lines[2];
    EXPECT_NE(std::string::npos, lines[2].find(", displays 0 3 1")) << lines[2];
    EXPECT_EQ(0u, lines[3].find("image: ")) << lines[3];
    EXPECT_EQ(0u, lines[4].find("records: ")) << lines[4];
    // The second class's features are the first's.
    EXPECT_EQ("imported into a second class:", lines[5]);
    // Whole lines are compared, so length, envelope and displays must all survive the trip through
    // the records, as far as the printed digits show.
    EXPECT_EQ(lines[1], lines[6]);
    EXPECT_EQ(lines[2], lines[7]);
    DecodedPng png;
    ASSERT_TRUE(DecodePng(FileBytes(File("dims.png").string()), &png));
    // Counts pixels that are not pure white. The limit of 100 only tells a drawing from a blank
    // page and does not pin the exact rendering.
    long inked = 0;
    for (int y = 0; y < png.height; ++y)
        for (int x = 0; x < png.width; ++x) inked += png.Rgb(x, y) != 0xFFFFFF;
    EXPECT_GT(inked, 100);
}

// "feature N: DIMLENGTH L, SHAPE X0 Y0 X1 Y1, displays ..." as its length
// and envelope.
struct Printed {
    // NaN marks a value that was not read. EXPECT_NEAR fails on NaN, so a line that does not parse
    // cannot pass as a match, even against another unparsed one.
    double length = NAN;
    double box[4] = {NAN, NAN, NAN, NAN};
};
Printed Parse(const std::string& line) {
    Printed p;
    const size_t length = line.find("DIMLENGTH "), shape = line.find(", SHAPE ");
    if (length == std::string::npos || shape == std::string::npos) return p;
    // 10 is the length of "DIMLENGTH " and, below, 8 that of ", SHAPE ". strtod stops by itself at
    // the comma after the number.
    p.length = std::strtod(line.c_str() + length + 10, nullptr);
    std::istringstream in(line.substr(shape + 8));
    // Fills the box in printed order, X0 Y0 X1 Y1. Once a read fails the stream stays failed, and
    // the elements after it keep their NaN.
    for (double& v : p.box) in >> v;
    return p;
}

// The features edited as one set and stored: printed again after the
// edit, moved by exactly the vector, or turned about (0, 0) with their
// lengths kept; the image is drawn from the edited class.
TEST_F(DimensionCommandTest, MovesAndTurnsTheFeaturesAndStoresThem) {
    const std::string input = Put("dims.json", kDocument).string();
    struct Case {
        const char* what;
        std::vector<std::string> option;
    } cases[] = {{"move", {"--move", "3,-4.5"}}, {"turn", {"--rotate", "90"}}};
    // Both cases write to the same records and PNG paths. The image left by the move is wider than
    // tall, so it would fail the shape check of the turn if the second run did not replace it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args{"dimension"};
        args.insert(args.end(), c.option.begin(), c.option.end());
        args.insert(args.end(), {"--records", File("records.bin").string(), input, File("dims.png").string()});
        HostRun run = Host(args);
        ASSERT_EQ(0, run.exit) << run.err;
        std::vector<std::string> lines = Lines(run.out);
        // The edit adds a heading and two feature lines to the eight of a plain run. Stored
        // features are at 1 and 2, edited ones at 4 and 5, imported ones at 9 and 10.
        ASSERT_EQ(11u, lines.size()) << run.out;
        EXPECT_EQ("stored:", lines[0]);
        EXPECT_EQ("edited:", lines[3]);
        EXPECT_EQ(0u, lines[4].find("feature 1: DIMLENGTH ")) << lines[4];
        EXPECT_EQ(0u, lines[5].find("feature 2: DIMLENGTH ")) << lines[5];
        EXPECT_NE(std::string::npos, lines[5].find(", displays 0 3 1")) << lines[5];
        // The records carry the stored edit to the second class.
        EXPECT_EQ("imported into a second class:", lines[8]);
        EXPECT_EQ(lines[4], lines[9]);
        EXPECT_EQ(lines[5], lines[10]);
        const Printed first = Parse(lines[1]), edited = Parse(lines[4]);
        const double tolerance = 1e-4;  // six significant digits printed
        // Much tighter than the envelope tolerance, since an edit must leave the length alone and
        // both numbers come from text printed the same way.
        EXPECT_NEAR(first.length, edited.length, 1e-9);
        if (c.option[0] == "--move") {
            // Even indexes are x and take 3, odd ones are y and take -4.5: a box 0 0 8 2 would
            // become 3 -4.5 11 -2.5.
            for (int i = 0; i < 4; ++i) EXPECT_NEAR(first.box[i] + (i % 2 ? -4.5 : 3), edited.box[i], tolerance) << i;
            const Printed second = Parse(lines[2]), moved = Parse(lines[5]);
            EXPECT_NEAR(second.length, moved.length, 1e-9);
            for (int i = 0; i < 4; ++i) EXPECT_NEAR(second.box[i] + (i % 2 ? -4.5 : 3), moved.box[i], tolerance) << i;
        } else {
            // (x, y) turned a quarter: (-y, x).
            const double want[4] = {-first.box[3], first.box[0], -first.box[1], first.box[2]};
            // Negating y swaps its minimum and maximum, so the new X0 comes from the old Y1 and
            // the new X1 from the old Y0. A box 0 0 8 2 would become -2 0 0 8.
            for (int i = 0; i < 4; ++i) EXPECT_NEAR(want[i], edited.box[i], tolerance) << i;
        }
        DecodedPng png;
        ASSERT_TRUE(DecodePng(FileBytes(File("dims.png").string()), &png));
        // Fitted to the edited shapes: taller than wide once turned.
        EXPECT_EQ(640, png.width);
        // One check serves both cases: the move must give a height below the width, the turn must
        // not.
        EXPECT_EQ(c.option[0] == "--move", png.height < png.width) << png.height;
    }
}

// Bad edit arguments are refused before anything is made or printed.
TEST_F(DimensionCommandTest, RefusesBadEditArgumentsWithTheUsage) {
    const std::string good = Put("good.json", kDocument).string(), out = File("out.png").string();
    // Covers missing, extra and non-numeric coordinates, values that are not finite, text after a
    // number, an empty value and an option with no value at all.
    const std::vector<std::string> bad[] = {
        {"--move", "1"},    {"--move", "1,"},   {"--move", ",2"},    {"--move", "1,2,3"}, {"--move", "a,b"},
        {"--move", "nan,0"}, {"--move", "1,inf"}, {"--move"},          {"--rotate", "x"},   {"--rotate", "90deg"},
        {"--rotate", "inf"}, {"--rotate", ""},    {"--rotate"},
    };
    for (const std::vector<std::string>& option : bad) {
        std::vector<std::string> args{"dimension"};
        args.insert(args.end(), option.begin(), option.end());
        // An option without a value must stay the last argument. With the paths appended, the
        // document's path would stand where the value belongs and a different case would be
        // tested.
        if (option.size() == 2) args.insert(args.end(), {good, out});
        HostRun run = Host(args);
        const std::string what = option[0] + (option.size() > 1 ? " '" + option[1] + "'" : "");
        EXPECT_EQ(1, run.exit) << what;
        // Empty output and the absent PNG together show that the refusal came before any work. All
        // cases share the path, so a PNG made by one would also fail those after it.
        EXPECT_EQ("", run.out) << what;
        EXPECT_NE(std::string::npos, run.err.find("usage: grivex_host dimension")) << what << ": " << run.err;
        EXPECT_FALSE(fs::exists(out)) << what;
    }
}

TEST_F(DimensionCommandTest, RefusesBadInput) {
    const std::string out = File("out.png").string();
    const std::string good = Put("good.json", kDocument).string();
    struct Case {
        const char* what;
        std::vector<std::string> args;
    };
    // Each case has one fault, and the option cases at the end use the good document so that only
    // the option can be the cause. The Put calls run while the array is built, before the first
    // command, so each bad document needs its own file name.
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
        // Only the exit code and the presence of a message are checked, so the wording of these
        // errors may change freely.
        EXPECT_EQ(1, run.exit) << c.what;
        EXPECT_FALSE(run.err.empty()) << c.what;
    }
}

}  // namespace
}  // namespace grivex_host_test
