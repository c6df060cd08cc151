// The draw command of the example host: an element document drawn into a
// PNG image of the size asked; bad sizes and documents refused with exit 1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_command_test.h"

namespace {

using namespace grivex_host_test;

// Runs the example host's draw command on small documents and judges it by exit code, messages and
// the file it leaves behind. Each test writes its input with Put, calls Host with the options
// first and the input and output paths last, then looks at the output path. PngSize reads only the
// header, so the pixels themselves are never decoded. The text "Main street" matters: the word
// test counts on its two words, and the refusal test cuts this same string short.
const char kElementXml[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TextElement "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:k=\"urn:kelo:tolvar:schemas:current\" "
    "xsi:type=\"k:TextElement\"><Text>Main street</Text>"
    "<Symbol xsi:type=\"k:TextSymbol\"><Size>12</Size><Angle>10</Angle></Symbol>"
    "<TextGeometry xsi:type=\"k:Point\"><X>5</X><Y>5</Y></TextGeometry></TextElement>\n";

// The width and height of a PNG file's header (0 when it is none).
std::pair<unsigned, unsigned> PngSize(const std::string& png) {
    // The length test comes first because the reads below index up to byte 23: 8 bytes of
    // signature, 4 of chunk length, 4 of chunk type, then width at 16 and height at 20.
    if (png.size() < 24 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || png.compare(12, 4, "IHDR") != 0) return {0, 0};
    auto be = [&](size_t at) {
        // PNG stores integers with the high byte first. Each char goes through uint8_t before it
        // is widened, since a signed char would spread its sign bit: the width 160 is stored as 00
        // 00 00 A0, and A0 would turn into 0xFFFFFFA0.
        return unsigned(uint8_t(png[at])) << 24 | unsigned(uint8_t(png[at + 1])) << 16 |
               unsigned(uint8_t(png[at + 2])) << 8 | unsigned(uint8_t(png[at + 3]));
    };
    return {be(16), be(20)};
}

using DrawCommandTest = HostCommandTest;

TEST_F(DrawCommandTest, WritesAPngOfTheSizeAsked) {
    fs::path in = Put("element.xml", kElementXml);
    HostRun run = Host({"draw", "--width", "160", "--height", "48", "--dpi", "120", in.string(), File("a.png").string()});
    ASSERT_EQ(0, run.exit) << run.err;
    const std::string png = ReadAll(File("a.png"));
    // The size is in pixels and is not scaled by the dpi: 160 by 48 comes back unchanged at 120.
    EXPECT_EQ(std::make_pair(160u, 48u), PngSize(png));
    // Drawing again gives the same file.
    run = Host({"draw", "--width", "160", "--height", "48", "--dpi", "120", in.string(), File("b.png").string()});
    ASSERT_EQ(0, run.exit) << run.err;
    EXPECT_EQ(png, ReadAll(File("b.png")));
}

// With --words the text element is split on the display it is drawn on
// and the command says how many words it drew; an element that is no text
// element is refused before anything is written.
TEST_F(DrawCommandTest, DrawsATextElementSplitIntoWords) {
    fs::path in = Put("element.xml", kElementXml);
    HostRun whole = Host({"draw", "--width", "160", "--height", "48", in.string(), File("whole.png").string()});
    ASSERT_EQ(0, whole.exit) << whole.err;
    HostRun split =
        Host({"draw", "--width", "160", "--height", "48", "--words", in.string(), File("split.png").string()});
    ASSERT_EQ(0, split.exit) << split.err;
    // "Main" and "street" make the two words.
    EXPECT_NE(std::string::npos, split.out.find(", 2 words")) << split.out;
    EXPECT_EQ(std::string::npos, whole.out.find("words")) << whole.out;
    EXPECT_EQ(std::make_pair(160u, 48u), PngSize(ReadAll(File("split.png"))));

    // A well-formed element with a valid size, so that --words is the only reason left to refuse
    // it.
    fs::path rectangle = Put("rectangle.xml",
                             "<RectangleElement xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                             "xmlns:k=\"urn:kelo:tolvar:schemas:current\" xsi:type=\"k:RectangleElement\">"
                             "<Geometry xsi:type=\"k:Envelope\"><XMin>0</XMin><YMin>0</YMin><XMax>4</XMax>"
                             "<YMax>4</YMax></Geometry></RectangleElement>");
    HostRun refused =
        Host({"draw", "--width", "10", "--height", "10", "--words", rectangle.string(), File("r.png").string()});
    EXPECT_EQ(1, refused.exit);
    EXPECT_NE(std::string::npos, refused.err.find("--words needs a text element")) << refused.err;
    EXPECT_FALSE(fs::exists(File("r.png")));
}

TEST_F(DrawCommandTest, RefusesBadSizesAndDocuments) {
    fs::path in = Put("element.xml", kElementXml);
    // One fault per row, the rest being valid: zero, too large, not a number, a fraction, a
    // missing height, then three bad resolutions. Each row needs at least an option and its value,
    // because the failure message below reads sizes[1].
    const std::vector<std::vector<std::string>> bad = {
        {"--width", "0", "--height", "10"},      {"--width", "16385", "--height", "10"},
        {"--width", "ten", "--height", "10"},    {"--width", "10.5", "--height", "10"},
        {"--width", "10"},                        {"--width", "10", "--height", "10", "--dpi", "0"},
        {"--width", "10", "--height", "10", "--dpi", "-96"}, {"--width", "10", "--height", "10", "--dpi", "0.5"},
    };
    for (const auto& sizes : bad) {
        std::vector<std::string> args = {"draw"};
        args.insert(args.end(), sizes.begin(), sizes.end());
        args.push_back(in.string());
        args.push_back(File("out.png").string());
        HostRun run = Host(args);
        EXPECT_EQ(1, run.exit) << sizes[1];
        // All rows share this output path, so a file left by one of them would fail the later rows
        // too.
        EXPECT_FALSE(fs::exists(File("out.png")));
    }
    // No XML at all, well-formed XML whose root is not an element to draw, and the element cut off
    // at 120 characters, inside its opening tag.
    const std::vector<std::string> documents = {
        "not a document",
        "<MapDescription xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xmlns:k=\"urn:kelo:tolvar:schemas:current\" xsi:type=\"k:MapDescription\"/>",
        std::string(kElementXml).substr(0, 120),
    };
    for (const std::string& document : documents) {
        fs::path doc = Put("doc.xml", document);
        HostRun run = Host({"draw", "--width", "10", "--height", "10", doc.string(), File("out.png").string()});
        EXPECT_EQ(1, run.exit) << document;
        EXPECT_FALSE(run.err.empty());
        EXPECT_FALSE(fs::exists(File("out.png")));
    }
    HostRun missing = Host({"draw", "--width", "10", "--height", "10", File("none.xml").string(), File("out.png").string()});
    EXPECT_EQ(1, missing.exit);
}

}  // namespace
