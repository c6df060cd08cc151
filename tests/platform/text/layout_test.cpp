// The text layout library: which face a request gets, the measures of the
// DejaVu faces (pinned: they are what every text symbol's bounds stand on),
// kerning, ligatures, right-to-left runs, lines and the spacings.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "platform/text.h"

namespace {

using ktext::Layout;
using ktext::Style;

Layout Laid(std::u16string_view text, const Style& style = Style{}) {
    Layout layout;
    EXPECT_TRUE(ktext::LayOut(text, style, &layout));
    return layout;
}

std::string FileName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// DejaVu Sans at 10 points: 2048 units per em, ascender 1901, descender
// 483, the advance of "X" 1403 units.
constexpr double kAscender = 1901.0 / 2048 * 10, kDescender = 483.0 / 2048 * 10;
constexpr double kAdvanceX = 1403.0 / 2048 * 10;

TEST(TextFaces, NamesResolveAmongTheSixDejaVuFacesOnly) {
    struct Case {
        const char16_t* family;
        int weight;
        bool italic;
        const char* file;
        double shear;
    } cases[] = {
        {u"DejaVu Sans", 400, false, "DejaVuSans.ttf", 0.0},
        {u"DejaVu Sans", 700, false, "DejaVuSans-Bold.ttf", 0.0},
        {u"dejavu serif", 400, false, "DejaVuSerif.ttf", 0.0},
        {u"DejaVu Serif", 800, false, "DejaVuSerif-Bold.ttf", 0.0},
        {u"DejaVu Sans Mono", 400, false, "DejaVuSansMono.ttf", 0.0},
        {u"DejaVu Sans Mono", 600, false, "DejaVuSansMono-Bold.ttf", 0.0},
        // No other font of the machine, whatever it has installed.
        {u"Arial", 400, false, "DejaVuSans.ttf", 0.0},
        {u"Liberation Serif", 700, false, "DejaVuSans-Bold.ttf", 0.0},
        {u"", 400, false, "DejaVuSans.ttf", 0.0},
        // No italic face: the upright one, sheared.
        {u"DejaVu Serif", 400, true, "DejaVuSerif.ttf", 0.2},
        {u"Times", 700, true, "DejaVuSans-Bold.ttf", 0.2},
    };
    for (const Case& c : cases) {
        ktext::Face face;
        ASSERT_TRUE(ktext::ResolveFace(c.family, c.weight, c.italic, &face));
        EXPECT_EQ(FileName(face.file), c.file) << std::string(c.family, c.family + std::char_traits<char16_t>::length(c.family));
        EXPECT_EQ(face.shear, c.shear);
    }
}

TEST(TextLayout, OneLetterMeasuresItsAdvanceAndTheFontsHeight) {
    Layout x = Laid(u"X");
    EXPECT_EQ(x.ascender, kAscender);
    EXPECT_EQ(x.descender, kDescender);
    EXPECT_EQ(x.lineHeight, kAscender + kDescender);
    EXPECT_EQ(x.width, kAdvanceX);
    EXPECT_EQ(x.height, kAscender + kDescender);
    ASSERT_EQ(x.lines.size(), 1u);
    ASSERT_EQ(x.lines[0].glyphs.size(), 1u);
    const ktext::Glyph& g = x.lines[0].glyphs[0];
    EXPECT_EQ(g.x, 0.0);
    EXPECT_EQ(g.y, 0.0);
    EXPECT_EQ(g.cell.xmin, 0.0);
    EXPECT_EQ(g.cell.xmax, kAdvanceX);
    EXPECT_EQ(g.cell.ymin, -kDescender);
    EXPECT_EQ(g.cell.ymax, kAscender);
    // The outline of "X" sits on the baseline and rises to the cap height
    // (1493 units), inside its advance.
    EXPECT_FALSE(g.ink.empty);
    EXPECT_EQ(g.ink.ymin, 0.0);
    EXPECT_EQ(g.ink.ymax, 1493.0 / 2048 * 10);
    EXPECT_GT(g.ink.xmin, 0.0);
    EXPECT_LT(g.ink.xmax, kAdvanceX);

    // Sizes scale everything; an italic made from the upright face leans
    // its ink to the right but keeps the advance.
    Style big;
    big.size = 20;
    EXPECT_EQ(Laid(u"X", big).width, 2 * kAdvanceX);
    Style italic;
    italic.italic = true;
    Layout leaning = Laid(u"X", italic);
    EXPECT_EQ(leaning.width, kAdvanceX);
    const double lean = leaning.lines[0].glyphs[0].ink.xmax - g.ink.xmax;
    EXPECT_GT(lean, 0.1 * g.ink.ymax);
    EXPECT_LE(lean, 0.2 * g.ink.ymax);
    EXPECT_EQ(leaning.lines[0].glyphs[0].ink.xmin, g.ink.xmin);  // the foot stays
}

TEST(TextLayout, KerningPullsAPairTogetherOnlyWhenAsked) {
    Style plain;
    plain.kerning = false;
    Layout a = Laid(u"A"), v = Laid(u"V"), kerned = Laid(u"AV"), unkerned = Laid(u"AV", plain);
    EXPECT_EQ(unkerned.width, a.width + v.width);
    EXPECT_LT(kerned.width, a.width + v.width);
    EXPECT_EQ(kerned.lines[0].glyphs[1].x, kerned.lines[0].glyphs[0].advance);
}

TEST(TextLayout, LigaturesMakeOneGlyphOfSeveralCharacters) {
    Layout fi = Laid(u"fi");
    ASSERT_EQ(fi.lines[0].glyphs.size(), 1u);
    EXPECT_EQ(fi.lines[0].glyphs[0].cluster, 0u);
    EXPECT_NE(fi.lines[0].glyphs[0].id, Laid(u"f").lines[0].glyphs[0].id);
    // "office": o, ffi, c, e; clusters name the first character of each.
    Layout office = Laid(u"office");
    ASSERT_EQ(office.lines[0].glyphs.size(), 4u);
    EXPECT_EQ(office.lines[0].glyphs[2].cluster, 4u);
}

TEST(TextLayout, RightToLeftRunsArePlacedInVisualOrder) {
    // Hebrew "shin lamed", then a blank and "ab": in a left-to-right
    // paragraph the Hebrew run comes first, its letters reversed.
    const char16_t* text = u"\u05E9\u05DC ab";
    Layout ltr = Laid(text);
    const auto& g = ltr.lines[0].glyphs;
    ASSERT_EQ(g.size(), 5u);
    EXPECT_EQ(g[0].cluster, 1u);
    EXPECT_EQ(g[1].cluster, 0u);
    EXPECT_TRUE(g[0].rightToLeft);
    EXPECT_EQ(g[2].cluster, 2u);
    EXPECT_EQ(g[4].cluster, 4u);
    EXPECT_FALSE(g[4].rightToLeft);
    for (size_t i = 1; i < g.size(); ++i) EXPECT_GT(g[i].x, g[i - 1].x);

    // A right-to-left paragraph puts "ab" on the left and the Hebrew run
    // on the right of it; the width is the same.
    Style rtl;
    rtl.rightToLeft = true;
    Layout r = Laid(text, rtl);
    const auto& h = r.lines[0].glyphs;
    ASSERT_EQ(h.size(), 5u);
    EXPECT_EQ(h[0].cluster, 3u);
    EXPECT_EQ(h[1].cluster, 4u);
    EXPECT_EQ(h[4].cluster, 0u);
    EXPECT_DOUBLE_EQ(r.width, ltr.width);
}

TEST(TextLines, CountAndSplitFollowTheBreakCharacter) {
    struct Case {
        std::u16string text;
        int32_t breakCharacter;
        int lines;
    } cases[] = {
        {u"", -1, 1},
        {u"a\r\nb", -1, 2},
        {u"a\rb\nc\r\n", -1, 2},  // only CR directly followed by LF
        {u"ab\r", -1, 1},         // a CR in the last place does not count
        {u"a|b|c", u'|', 3},
        {u"a|b", 0x1007C, 2},  // the low 16 bits
        {u"a\r\nb", u'|', 1},
        {std::u16string(u"a\0b", 3), 0, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ktext::CountTextLines(c.text, c.breakCharacter), c.lines);
        EXPECT_EQ(ktext::SplitTextLines(c.text, c.breakCharacter).size(), size_t(c.lines));
    }
    auto parts = ktext::SplitTextLines(u"ab\r\n\r\nc", -1);
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0], std::make_pair(size_t(0), size_t(2)));
    EXPECT_EQ(parts[1], std::make_pair(size_t(4), size_t(0)));
    EXPECT_EQ(parts[2], std::make_pair(size_t(6), size_t(1)));
}

TEST(TextLayout, LinesStackByTheFontsHeightPlusLeading) {
    Style s;
    s.leading = 3;
    Layout l = Laid(u"XX\r\nX\r\n", s);
    ASSERT_EQ(l.lines.size(), 3u);
    const double h = kAscender + kDescender;
    EXPECT_EQ(l.lines[0].baseline, 0.0);
    EXPECT_FALSE(std::signbit(l.lines[0].baseline));
    EXPECT_EQ(l.lines[1].baseline, -(h + 3));
    EXPECT_EQ(l.lines[2].baseline, -2 * (h + 3));
    EXPECT_EQ(l.lines[2].width, 0.0);  // the empty last line still counts
    EXPECT_EQ(l.lines[2].cell.ymin, -2 * (h + 3) - kDescender);
    EXPECT_EQ(l.width, 2 * kAdvanceX);
    EXPECT_EQ(l.height, 3 * h + 2 * 3);
    EXPECT_EQ(l.lines[1].glyphs[0].cluster, 4u);

    Layout empty = Laid(u"");
    EXPECT_EQ(empty.width, 0.0);
    EXPECT_EQ(empty.height, h);
}

TEST(TextLayout, SpacingsArePercentagesOfSizeAdvanceAndBlank) {
    Style s;
    s.kerning = false;
    const double plain = Laid(u"XXX", s).width, blank = Laid(u" ", s).width;
    EXPECT_EQ(plain, 3 * kAdvanceX);

    Style spaced = s;
    spaced.characterSpacing = 10;  // a point after each character but the last
    EXPECT_DOUBLE_EQ(Laid(u"XXX", spaced).width, plain + 2 * 1.0);
    Style tight = s;
    tight.characterSpacing = -10;
    EXPECT_DOUBLE_EQ(Laid(u"XXX", tight).width, plain - 2 * 1.0);

    Style wide = s;
    wide.characterWidth = 200;
    Layout w = Laid(u"X", wide), n = Laid(u"X", s);
    EXPECT_EQ(w.width, 2 * kAdvanceX);
    EXPECT_DOUBLE_EQ(w.lines[0].glyphs[0].ink.xmax, 2 * n.lines[0].glyphs[0].ink.xmax);
    EXPECT_EQ(w.height, n.height);

    Style words = s;
    words.wordSpacing = 300;
    EXPECT_DOUBLE_EQ(Laid(u"X X", words).width, 2 * kAdvanceX + 3 * blank);
    EXPECT_DOUBLE_EQ(Laid(u"XX", words).width, 2 * kAdvanceX);
}

TEST(TextLayout, TwoThreadsLayOutAtOnce) {
    Layout expected = Laid(u"Main street \u05E9\u05DC");
    std::vector<Layout> results(4);
    std::vector<std::thread> threads;
    for (Layout& r : results)
        threads.emplace_back([&r] {
            for (int i = 0; i < 20; ++i) ktext::LayOut(u"Main street \u05E9\u05DC", Style{}, &r);
        });
    for (std::thread& t : threads) t.join();
    for (const Layout& r : results) EXPECT_EQ(r.width, expected.width);
}

TEST(TextFaces, ADirectoryWithoutFontsAddsNothing) {
    EXPECT_FALSE(ktext::AddFontDirectory("/nonexistent/fonts"));
    EXPECT_FALSE(ktext::AddFontDirectory(nullptr));
    ktext::Face face;
    ASSERT_TRUE(ktext::ResolveFace(u"DejaVu Sans", 400, false, &face));
    EXPECT_EQ(FileName(face.file), "DejaVuSans.ttf");
}

}  // namespace
