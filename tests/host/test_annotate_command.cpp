// The annotate command of the example host: a text element document stored
// as an annotation feature (blob header and size, shape printed), drawn by
// its class into a PNG image, its custom-feature records written and
// imported into a second class; bad options and documents refused with
// exit 1 and no image written.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host_command_test.h"
#include "png_test.h"

namespace {

using namespace grivex_host_test;

// A red text of 12 points at (5, 5).
const char kElementXml[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TextElement "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:k=\"urn:kelo:tolvar:schemas:current\" "
    "xsi:type=\"k:TextElement\"><Text>Main street</Text>"
    "<Symbol xsi:type=\"k:TextSymbol\"><Color xsi:type=\"k:RgbColor\"><Red>255</Red><Green>0</Green><Blue>0</Blue>"
    "</Color><Size>12</Size></Symbol>"
    "<TextGeometry xsi:type=\"k:Point\"><X>5</X><Y>5</Y></TextGeometry></TextElement>\n";

using AnnotateCommandTest = HostCommandTest;

// The line of the output that starts with prefix (empty when none does).
std::string LineOf(const std::string& out, const std::string& prefix) {
    // Goes from line start to line start, so a prefix in the middle of a line does not match. A
    // last line without a newline ends at out.size(), and the step past it ends the loop.
    for (size_t at = 0; at < out.size();) {
        size_t end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        if (out.compare(at, prefix.size(), prefix) == 0) return out.substr(at, end - at);
        at = end + 1;
    }
    return {};
}

// How many pixels of the image are of the colour (0xRRGGBB), and how many
// are neither it nor white.
std::pair<long, long> Inked(const std::string& path, uint32_t rgb) {
    DecodedPng png;
    EXPECT_TRUE(DecodePng(FileBytes(path), &png));
    long of = 0, other = 0;
    for (int y = 0; y < png.height; ++y)
        for (int x = 0; x < png.width; ++x) {
            const uint32_t p = png.Rgb(x, y);
            // White is taken as background and left out of both counts. The match is exact, so a
            // pixel blended between the text colour and white counts as other.
            if (p != 0xFFFFFF) ++(p == rgb ? of : other);
        }
    return {of, other};
}

// Runs the same element through each storage form and checks the printed blob line, the shape and
// the image. The cases share one output name and one expected image.
TEST_F(AnnotateCommandTest, StoresTheElementAndDrawsItWithItsClass) {
    const fs::path in = Put("element.xml", kElementXml);
    struct Case {
        const char* what;
        std::vector<std::string> options;
        const char* blob;  // the start of the blob line
        // Only sets the height expected below; the command gets its scale from options, so a case
        // must give both alike.
        double scale = 1000;
    };
    const Case cases[] = {
        {"an element without a symbol id", {}, "blob: header 1 (object record), "},
        {"an element of symbol 3", {"--symbol-id", "3"}, "blob: header -1 (compact form), "},
        {"a class of version 0", {"--version", "0", "--symbol-id", "3"}, "blob: no header (class version 0), "},
        {"a release that takes the edit", {"--release", "2.1"}, "blob: header 1 (object record), "},
        {"another reference scale", {"--reference-scale", "500"}, "blob: header 1 (object record), ", 500},
    };
    // The image of the first case, which the later ones must equal byte for byte.
    std::string first;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"annotate"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(in.string());
        args.push_back(File("a.png").string());
        const HostRun run = Host(args);
        ASSERT_EQ(0, run.exit) << run.err;
        // Finding at position 0 means the line starts with the expected text. When the line is
        // missing LineOf gives an empty string, find gives npos, and the check fails.
        EXPECT_EQ(0u, LineOf(run.out, "blob: ").find(c.blob)) << run.out;
        // The shape is the text's outline at the reference scale, in metres
        // about the point: 12 points at 1:1000 are about 4.2 metres.
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        ASSERT_EQ(4, std::sscanf(LineOf(run.out, "shape envelope: ").c_str(), "shape envelope: %lf %lf %lf %lf", &x0,
                                 &y0, &x1, &y1))
            << run.out;
        // The text must reach to both sides of the point's x of 5, and be wider than it is tall.
        EXPECT_LT(x0, 5);
        EXPECT_GT(x1, 5);
        EXPECT_GT(x1 - x0, y1 - y0);
        // The bounds shrink with the scale: 12 points are 12/72 inch, about 4.23 mm, so at 1:500
        // the height is about 2.1 metres, between the limits 2.0 and 2.75.
        EXPECT_GT(y1 - y0, 4.0 * c.scale / 1000);
        EXPECT_LT(y1 - y0, 5.5 * c.scale / 1000);
        EXPECT_EQ(0u, LineOf(run.out, "image: ").find("image: " + File("a.png").string() + ", 400x")) << run.out;
        // No pixel may be other than red or white, so smoothed edges in the drawing would fail
        // this test.
        const auto [red, other] = Inked(File("a.png").string(), 0xFF0000);
        EXPECT_GT(red, 100);
        EXPECT_EQ(0, other);
        // Drawn from the compact form or by the element: the same image.
        const std::string png = ReadAll(File("a.png"));
        // The case at 1:500 is compared too, so a change of reference scale must leave the image
        // as it is.
        if (first.empty()) first = png;
        EXPECT_EQ(first, png);
        // Removed so that the next case cannot pass on the image of this one.
        fs::remove(File("a.png"));
    }
}

// Checks the records file byte by byte for both forms, then the line the command prints about the
// import.
TEST_F(AnnotateCommandTest, WritesTheRecordsAndImportsThemIntoASecondClass) {
    const fs::path in = Put("element.xml", kElementXml);
    struct Case {
        const char* what;
        std::vector<std::string> options;
        std::string tag;
    };
    // The tags are 1 and -1 as 32-bit little-endian numbers, the header values the blob line
    // prints for these forms. Their lengths are given because a plain literal would end at its
    // first zero byte. Symbol id 0 counts as an id and selects the compact form.
    const Case cases[] = {{"an object record", {}, std::string("\x01\0\0\0", 4)},
                          {"the compact form", {"--symbol-id", "0"}, std::string("\xFF\xFF\xFF\xFF", 4)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"annotate", "--records", File("records.bin").string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(in.string());
        args.push_back(File("a.png").string());
        const HostRun run = Host(args);
        ASSERT_EQ(0, run.exit) << run.err;
        const std::string records = ReadAll(File("records.bin"));
        // The header (length 16, the class identifier), then one record:
        // its length, the form's tag and the element.
        ASSERT_GT(records.size(), 36u);
        // The layout is 8 bytes of header length, 16 of class identifier, 8 of record length, then
        // the record from offset 32. The size check above keeps these reads inside the string.
        EXPECT_EQ(std::string("\x10\0\0\0\0\0\0\0", 8), records.substr(0, 8));
        EXPECT_EQ(std::string("\x89\x95\x42\x24\x11\xD7\xD2\x11\x9F\x41\x00\xC0\x4F\x6B\xC6\xA5", 16),
                  records.substr(8, 16));
        unsigned long long length = 0;
        // Builds the little-endian length from its top byte down: 2C 01 and six zero bytes give
        // 300. The cast to uint8_t matters where char is signed, as a byte from 0x80 up would
        // otherwise set all the higher bits.
        for (int i = 7; i >= 0; --i) length = length << 8 | uint8_t(records[24 + i]);
        // The record must run to the end of the file, so a length of 300 needs a file of 332 bytes
        // and nothing may follow.
        EXPECT_EQ(records.size() - 32, length);
        EXPECT_EQ(c.tag, records.substr(32, 4));
        // The line is cut before ", blob", so what the command prints after that is not compared.
        EXPECT_EQ("records: " + File("records.bin").string() + ", " + std::to_string(records.size()) +
                      " bytes; imported into a second class: \"Main street\"",
                  LineOf(run.out, "records: ").substr(0, LineOf(run.out, "records: ").find(", blob")))
            << run.out;
    }
}

// Each case must exit with 1, name its reason on standard error and leave no output image.
TEST_F(AnnotateCommandTest, RefusesBadOptionsDocumentsAndEdits) {
    const fs::path in = Put("element.xml", kElementXml);
    // A well-formed document that loads as an object of the wrong kind, unlike the garbage below,
    // which does not load at all.
    const fs::path point = Put("point.xml",
                               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Point "
                               "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                               "xmlns:k=\"urn:kelo:tolvar:schemas:current\" xsi:type=\"k:Point\"><X>1</X><Y>2</Y></Point>\n");
    const fs::path garbage = Put("garbage.bin", std::string("\x01\x02\x03", 3));
    const std::string out = File("out.png").string();
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    // The numbers sit at the edges: 2147483648 is one above the largest signed 32-bit value, and
    // 1e400 is beyond the range of a double. The empty --records value reaches the program as an
    // argument because Host quotes each one.
    const Case cases[] = {
        {{"--version", "1", in.string(), out}, "the class version is 0 or 2"},
        {{"--version"}, "--version needs a value"},
        {{"--release", "2", in.string(), out}, "a release is MAJOR.MINOR"},
        {{"--release", "a.b", in.string(), out}, "a release is MAJOR.MINOR"},
        {{"--release", "-1.0", in.string(), out}, "a release is MAJOR.MINOR"},
        {{"--release", "2.+1", in.string(), out}, "a release is MAJOR.MINOR"},
        {{"--symbol-id", "-3", in.string(), out}, "a symbol id is a whole number from 0"},
        {{"--symbol-id", "x", in.string(), out}, "a symbol id is a whole number from 0"},
        {{"--symbol-id", "2147483648", in.string(), out}, "a symbol id is a whole number from 0"},
        {{"--reference-scale", "0", in.string(), out}, "the reference scale is a number above 0"},
        {{"--reference-scale", "nan", in.string(), out}, "the reference scale is a number above 0"},
        {{"--reference-scale", "1e400", in.string(), out}, "the reference scale is a number above 0"},
        {{"--records", "", in.string(), out}, "--records needs a file"},
        {{"--records", "-", in.string(), out}, "OUTPUT.png and --records name files"},
        {{in.string(), "-"}, "OUTPUT.png and --records name files"},
        {{"--colour", "red", in.string(), out}, "unknown option --colour"},
        {{in.string()}, "an input and an output file are needed"},
        {{in.string(), out, "third"}, "an input and an output file are needed"},
        {{File("missing.xml").string(), out}, "cannot read"},
        {{point.string(), out}, "holds no text element"},
        {{garbage.string(), out}, "annotate: cannot load the object record"},
        // A workspace of release 1 cannot take the edit: the class says why.
        {{"--release", "1.0", in.string(), out}, "not supported in earlier versions"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        std::vector<std::string> args = {"annotate"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const HostRun run = Host(args);
        EXPECT_EQ(1, run.exit);
        EXPECT_NE(std::string::npos, run.err.find(c.says)) << run.err;
        // The cases share this path, so an image left by one would fail the later ones as well.
        EXPECT_FALSE(fs::exists(File("out.png")));
    }
}

}  // namespace
