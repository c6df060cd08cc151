// grivex_host label: points of a CSV file labelled through a linked
// annotation class, edits followed by their labels, all annotation moved and
// stored, each annotation feature printed and the class drawn with the
// moved selection; bad input exits 1.
#include <algorithm>
#include <cstdio>

#include "host_command_test.h"
#include "png_test.h"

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

// The shape envelope a printed annotation line ends with (none: false).
bool EnvelopeOfLine(const std::string& line, double box[4]) {
    const size_t tab = line.rfind('\t');
    return tab != std::string::npos &&
           std::sscanf(line.c_str() + tab + 1, "%lf %lf %lf %lf", &box[0], &box[1], &box[2], &box[3]) == 4;
}

// The pixel box of an image's pixels of a kind; empty (x0 > x1) when none is.
struct PixelBox {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    long count = 0;
    bool Contains(const PixelBox& b) const { return x0 <= b.x0 && y0 <= b.y0 && b.x1 <= x1 && b.y1 <= y1; }
};
template <class Kind> PixelBox BoxOf(const DecodedPng& png, Kind kind) {
    PixelBox box;
    for (int y = 0; y < png.height; ++y)
        for (int x = 0; x < png.width; ++x) {
            if (!kind(png.Rgb(x, y))) continue;
            box.x0 = std::min(box.x0, x), box.y0 = std::min(box.y0, y);
            box.x1 = std::max(box.x1, x), box.y1 = std::max(box.y1, y);
            ++box.count;
        }
    return box;
}
// The labels' text is black, drawn smooth: dark in every channel. The
// selection is cyan: no red, full green and blue where it is drawn solid.
bool Text(uint32_t rgb) { return (rgb >> 16) < 0x80 && ((rgb >> 8) & 0xFF) < 0x80 && (rgb & 0xFF) < 0x80; }
bool Selection(uint32_t rgb) { return rgb == 0x00FFFF; }

// Moving all annotation stores it: the printed shapes are the stored ones,
// each shifted by the vector, the texts, classes and statuses as before (a
// label without element is left as it is); the image is fitted to the
// sources and the labels, so moved labels are drawn away from their sources,
// each outlined by its selection.
TEST_F(LabelCommandTest, MovesAndStoresAllAnnotationAndDrawsItsSelection) {
    const std::string csv = Put("near.csv", "x,y,NAME,ZONE\n0,0,Oak,1\n30,10,Elm,2\n20,-5,Ash,1\n").string();
    const double dx = 100, dy = 50;
    // Ash is taken out of the label class: its label keeps no element.
    const std::vector<std::string> options = {"--class", "ZONE < 3|[NAME]", "--edit", "3:ZONE=7"};
    auto run = [&](bool move, const std::string& png) {
        std::vector<std::string> args = {"label"};
        args.insert(args.end(), options.begin(), options.end());
        if (move) args.insert(args.end(), {"--move", "100,50"});
        args.insert(args.end(), {csv, File(png).string()});
        return Host(args);
    };
    const HostRun still = run(false, "still.png"), moved = run(true, "moved.png");
    ASSERT_EQ(0, still.exit) << still.err;
    ASSERT_EQ(0, moved.exit) << moved.err;
    const std::vector<std::string> before = Lines(still.out), after = Lines(moved.out);
    ASSERT_EQ(4u, before.size()) << still.out;
    ASSERT_EQ(4u, after.size()) << moved.out;
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(before[i]);
        double from[4], to[4];
        ASSERT_TRUE(EnvelopeOfLine(before[i], from));
        ASSERT_TRUE(EnvelopeOfLine(after[i], to)) << after[i];
        // To the printed thousandth.
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(from[k] + (k % 2 ? dy : dx), to[k], 1.5e-3) << k;
        EXPECT_EQ(before[i].substr(0, before[i].rfind('\t')), after[i].substr(0, after[i].rfind('\t')));
    }
    EXPECT_EQ("3\tFeatureID 3\tAnnotationClassID -1\tStatus 0\t\"\"\tnone", before[2]);
    EXPECT_EQ(before[2], after[2]);

    DecodedPng image;
    ASSERT_TRUE(DecodePng(FileBytes(File("still.png").string()), &image));
    const PixelBox stillText = BoxOf(image, Text);
    EXPECT_GT(stillText.count, 50);
    EXPECT_EQ(0, BoxOf(image, Selection).count);  // nothing moved, nothing selected
    // Unmoved, the labels sit on their sources: across the image's middle.
    EXPECT_LT(stillText.x0, image.width / 2);
    EXPECT_GT(stillText.x1, image.width / 2);

    ASSERT_TRUE(DecodePng(FileBytes(File("moved.png").string()), &image));
    const PixelBox movedText = BoxOf(image, Text), selection = BoxOf(image, Selection);
    EXPECT_GT(movedText.count, 20);
    EXPECT_GT(selection.count, 20);
    // Up and to the right, away from the sources in the lower left, and
    // outlined by the selection.
    EXPECT_GT(movedText.x0, image.width * 0.6) << movedText.x0 << " of " << image.width;
    EXPECT_LT(movedText.y1, image.height * 0.4) << movedText.y1 << " of " << image.height;
    EXPECT_TRUE(selection.Contains(movedText));
    EXPECT_GT(selection.x0, image.width * 0.55);
}

TEST_F(LabelCommandTest, RefusesABadMoveAndWritesNothing) {
    const std::string csv = Put("parcels.csv", kSources).string();
    const std::string png = File("out.png").string();
    for (const char* move : {"", "1", "1,", ",1", "x,1", "1,2,3", "1;2", "inf,0", "nan,1", "1e999,0", "0x,1"}) {
        SCOPED_TRACE(move);
        HostRun run = Host({"label", "--move", move, csv, png});
        EXPECT_EQ(1, run.exit) << run.out << run.err;
        EXPECT_NE(std::string::npos, run.err.find("label: a move is DX,DY, two numbers")) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_FALSE(fs::exists(png));
    }
    HostRun run = Host({"label", csv, png, "--move"});
    EXPECT_EQ(1, run.exit);
    EXPECT_NE(std::string::npos, run.err.find("label: --move needs a value")) << run.err;
    EXPECT_FALSE(fs::exists(png));
}

}  // namespace
}  // namespace grivex_host_test
