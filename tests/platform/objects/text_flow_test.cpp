// A text symbol's text laid out inside areas: breaking, alignment, what
// does not fit, bags and polygons, its margin and the boundary of an area.
#include <cmath>

#include "objects_test_util.h"
#include "platform/frame_decorations.h"

namespace {

// DejaVu Sans at 10 points (2048 units per em).
constexpr double kAscender = 1901.0 / 2048 * 10, kDescender = 483.0 / 2048 * 10;
// The step from one baseline to the next without leading: 2384 / 2048 × 10 = 11.640625 points. It
// holds for a new symbol's font and size, which Symbol leaves as they are.
constexpr double kLine = kAscender + kDescender;

Ref<IEnvelope> Box(double x0, double y0, double x1, double y1) {
    Ref<IEnvelope> e = Make<IEnvelope>(CLSID_Envelope);
    EXPECT_EQ(S_OK, e->PutCoords(x0, y0, x1, y1));
    return e;
}
Ref<IGeometry> BoxGeometry(double x0, double y0, double x1, double y1) { return As<IGeometry>(Box(x0, y0, x1, y1).get()); }
// Points are map units one to one.
Ref<ITransformation> Identity() {
    Ref<IDisplayTransformation> t = Make<IDisplayTransformation>(CLSID_DisplayTransformation);
    EXPECT_EQ(S_OK, t->put_VisibleBounds(Box(0, 0, 1000, 1000).get()));
    // A thousand pixels show a thousand map units at 72 dots per inch, so pixel, point and map
    // unit coincide. Changing one of these settings alone would break the expected positions,
    // which are written in points.
    RECT frame{0, 0, 1000, 1000};
    EXPECT_EQ(S_OK, t->put_DeviceFrame(&frame));
    EXPECT_EQ(S_OK, t->put_Resolution(72));
    return As<ITransformation>(t.get());
}

struct Laid {
    std::u16string text;
    // The left end of the line and its baseline, in map units.
    double x, y;
};
std::vector<Laid> Flow(ITextSymbol* symbol, IGeometry* area, HRESULT expected = S_OK) {
    Ref<ITextSymbolFlow> flow = As<ITextSymbolFlow>(symbol);
    EXPECT_TRUE(flow);
    // If a refused call leaves this alone, the loop below does not run and the result is empty.
    LONG n = -1;
    EXPECT_EQ(expected, flow->QueryFlow(0, Identity().get(), area, &n));
    std::vector<Laid> lines;
    for (LONG i = 0; i < n; ++i) {
        BString text;
        Laid l{};
        EXPECT_EQ(S_OK, flow->GetFlowLine(i, &text, &l.x, &l.y));
        l.text = Text(text);
        lines.push_back(l);
    }
    return lines;
}
double WidthOf(ITextSymbol* symbol, const std::u16string& text) {
    double w = 0, h = 0;
    // Measures without a context or a transformation, so the width is in points, which Identity
    // makes equal to map units.
    EXPECT_EQ(S_OK, symbol->GetTextSize(0, nullptr, BString(text.c_str()), &w, &h));
    return w;
}
// The default margin of 5 takes 10 off the width of an area; tests that need the full width pass
// 0.
Ref<ITextSymbol> Symbol(const char16_t* text, LONG alignment = 0, double margin = 5) {
    Ref<ITextSymbol> s = Make<ITextSymbol>(CLSID_TextSymbol);
    EXPECT_EQ(S_OK, s->put_Text(BString(text)));
    EXPECT_EQ(S_OK, s->put_HorizontalAlignment(alignment));
    EXPECT_EQ(S_OK, As<IMarginProperties>(s.get())->put_Margin(margin));
    return s;
}

TEST(TextFlow, LinesBreakAtBlanksFromTheTopInsideTheMargin) {
    // Single blanks between the words, so that joining the lines with one blank can rebuild the
    // text exactly.
    const std::u16string words = u"the quick brown fox jumps over the lazy dog again and again";
    Ref<ITextSymbol> s = Symbol(words.c_str());
    std::vector<Laid> lines = Flow(s.get(), BoxGeometry(0, 0, 100, 200).get());
    ASSERT_GT(lines.size(), 2u);
    std::u16string joined;
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(5.0, lines[i].x, 1e-9);
        // The first baseline is an ascender below the margin: 195 - 9.282 = 185.718. The second is
        // one line lower, at 174.077.
        EXPECT_NEAR(200 - 5 - kAscender - i * kLine, lines[i].y, 1e-9);
        EXPECT_LE(WidthOf(s.get(), lines[i].text), 90.0 + 1e-9);
        // The blank at a break belongs to neither line.
        EXPECT_NE(u' ', lines[i].text.front());
        EXPECT_NE(u' ', lines[i].text.back());
        if (i + 1 < lines.size()) {
            // The next word would not have fitted.
            const std::u16string next = lines[i + 1].text.substr(0, lines[i + 1].text.find(u' '));
            EXPECT_GT(WidthOf(s.get(), lines[i].text + u" " + next), 90.0);
        }
        joined += (i ? u" " : u"") + lines[i].text;
    }
    // Shows that no word was lost, repeated or moved.
    EXPECT_EQ(words, joined);
}

TEST(TextFlow, AlignmentBreaksLongWordsAndWhatDoesNotFitIsLeftOut) {
    for (LONG alignment : {0, 1, 2, 3}) {
        Ref<ITextSymbol> s = Symbol(u"ab\r\ncdef", alignment);
        std::vector<Laid> lines = Flow(s.get(), BoxGeometry(10, 0, 110, 100).get());
        ASSERT_EQ(2u, lines.size());
        EXPECT_EQ(u"ab", lines[0].text);
        EXPECT_EQ(u"cdef", lines[1].text);
        for (const Laid& l : lines) {
            const double w = WidthOf(s.get(), l.text);
            const double expected = alignment == 1 ? 60 - w / 2 : alignment == 2 ? 105 - w : 15;
            EXPECT_NEAR(expected, l.x, 1e-9) << alignment;
        }
    }
    // A word wider than the room goes between its glyphs.
    Ref<ITextSymbol> wide = Symbol(u"WWWWWWWWWW", 0, 0);
    std::vector<Laid> lines = Flow(wide.get(), BoxGeometry(0, 0, 30, 1000).get());
    ASSERT_GT(lines.size(), 1u);
    std::u16string joined;
    for (const Laid& l : lines) {
        EXPECT_LE(WidthOf(wide.get(), l.text), 30.0 + 1e-9);
        joined += l.text;
    }
    // The pieces join without a separator: breaking inside a word adds no hyphen and drops no
    // glyph.
    EXPECT_EQ(u"WWWWWWWWWW", joined);
    // Room for two lines: the third is not laid out.
    Ref<ITextSymbol> three = Symbol(u"one\r\ntwo\r\nthree", 0, 0);
    // About 24.3 high, while three lines need about 34.9.
    lines = Flow(three.get(), BoxGeometry(0, 0, 100, 2 * kLine + 1).get());
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(u"two", lines[1].text);
    // Too little room for a glyph's height: nothing.
    EXPECT_TRUE(Flow(three.get(), BoxGeometry(0, 0, 100, 5).get()).empty());
}

TEST(TextFlow, ABagFillsItsPartsInOrderAndAPolygonClips) {
    Ref<IGeometryCollection> bag = Make<IGeometryCollection>(CLSID_GeometryBag);
    // Room for one line only: the height is about 12.6 and a second line would need about 23.3.
    ASSERT_EQ(S_OK, bag->AddGeometry(BoxGeometry(0, 0, 100, kLine + 1).get(), nullptr, nullptr));
    ASSERT_EQ(S_OK, bag->AddGeometry(BoxGeometry(200, 0, 300, 100).get(), nullptr, nullptr));
    Ref<ITextSymbol> s = Symbol(u"first\r\nsecond\r\nthird", 0, 0);
    std::vector<Laid> lines = Flow(s.get(), As<IGeometry>(bag.get()).get());
    ASSERT_EQ(3u, lines.size());
    EXPECT_NEAR(0, lines[0].x, 1e-9);
    // The second line moves to the next part of the bag and starts again from that part's top, not
    // from where the first line ended.
    EXPECT_NEAR(200, lines[1].x, 1e-9);
    EXPECT_NEAR(100 - kAscender, lines[1].y, 1e-9);
    EXPECT_NEAR(100 - kAscender - kLine, lines[2].y, 1e-9);

    // A triangle standing on its base: the first lines have less room.
    Ref<IPointCollection> triangle = Make<IPointCollection>(CLSID_Polygon);
    // The first point is repeated to close the ring.
    WKSPoint p[] = {{0, 0}, {50, 100}, {100, 0}, {0, 0}};
    ASSERT_EQ(S_OK, triangle->AddWKSPoints(4, p));
    Ref<ITextSymbol> words = Symbol(u"aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa", 0, 0);
    lines = Flow(words.get(), As<IGeometry>(triangle.get()).get());
    ASSERT_GT(lines.size(), 2u);
    for (const Laid& l : lines) {
        // Its band's bottom edge is the widest room the line may take.
        const double under = l.y - kDescender;
        // The triangle is 100 - y wide at height y. For a band whose bottom is at 60, half is 20
        // and the line must lie between 30 and 70.
        const double half = (100 - under) / 2;
        EXPECT_GE(l.x, 50 - 50 * (100 - under) / 100 - 1e-6);
        EXPECT_LE(l.x + WidthOf(words.get(), l.text), 50 + half + 1e-6);
    }
    // The room grows downwards, so the last line holds more than the first. The text needs enough
    // words for that to show.
    EXPECT_LT(WidthOf(words.get(), lines[0].text), WidthOf(words.get(), lines.back().text));

    Ref<IPoint> point = Make<IPoint>(CLSID_Point);
    point->PutCoords(1, 1);
    // A point has no inside to fill, so it is refused and no lines are reported.
    EXPECT_TRUE(Flow(s.get(), As<IGeometry>(point.get()).get(), E_INVALIDARG).empty());
}

TEST(TextFlow, TheMarginIsNotStoredButCopiesCarryItAndAnAreaIsItsOwnBoundary) {
    Ref<ITextSymbol> s = Symbol(u"text", 0, 7.5);
    Bytes before = Saved(s.get());
    As<IMarginProperties>(s.get())->put_Margin(0);
    // The margin went from 7.5 to 0 and the saved bytes are the same, so it is not part of the
    // stored form.
    EXPECT_EQ(before, Saved(s.get()));
    // Set back before cloning, so the copy has a margin to carry that differs from the 0 the
    // variable below starts with.
    As<IMarginProperties>(s.get())->put_Margin(7.5);
    Ref<IUnknown> copy = CloneOf(s.get());
    double margin = 0;
    EXPECT_EQ(S_OK, As<IMarginProperties>(copy.get())->get_Margin(&margin));
    EXPECT_EQ(7.5, margin);
    EXPECT_EQ(E_POINTER, As<IMarginProperties>(s.get())->get_Margin(nullptr));

    Ref<IPolygon> boundary = Make<IPolygon>(CLSID_Polygon);
    Ref<IGeometryCollection> bag = Make<IGeometryCollection>(CLSID_GeometryBag);
    bag->AddGeometry(BoxGeometry(0, 0, 10, 10).get(), nullptr, nullptr);
    // Overlaps the first box between x 5 and 10, so merging them differs from adding them up.
    bag->AddGeometry(BoxGeometry(5, 0, 20, 10).get(), nullptr, nullptr);
    ASSERT_EQ(S_OK, As<ISymbol>(s.get())->QueryBoundary(0, Identity().get(), As<IGeometry>(bag.get()).get(),
                                                         boundary.get()));
    double area = 0;
    As<IAreaGeometry>(boundary.get())->get_Area(&area);
    // The union is 20 by 10. The boxes counted separately would give 100 + 150 = 250, and neither
    // the text nor the symbol's margin of 7.5 changes the outline.
    EXPECT_NEAR(200.0, area, 1e-9);
    LONG rings = 0;
    boundary->get_RingCount(&rings);
    // One ring shows that the edges inside the overlap are gone.
    EXPECT_EQ(1, rings);
}

}  // namespace
