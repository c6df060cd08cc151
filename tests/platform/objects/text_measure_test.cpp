// A text symbol measured with real fonts: its size in points, its set-up on
// a device context, and its boundary at a point, on a baseline and along a
// path, in map units through the display transformation or in device
// pixels.
#include <cmath>

#include "objects_test_util.h"
#include "platform/gdi.h"

namespace {

// DejaVu Sans at 10 points (2048 units per em): the advance of "X", the
// ascender and descender.
constexpr double kAdvanceX = 1403.0 / 2048 * 10;
constexpr double kAscender = 1901.0 / 2048 * 10, kDescender = 483.0 / 2048 * 10;
constexpr double kHeight = kAscender + kDescender;

Ref<ISimpleTextSymbol> Symbol(const char16_t* text = u"X") {
    Ref<ISimpleTextSymbol> s = Make<ISimpleTextSymbol>(CLSID_TextSymbol);
    EXPECT_EQ(s->put_Text(B(text)), S_OK);
    return s;
}
struct Size {
    double width = -1, height = -1;
};
Size Measure(ITextSymbol* s, const char16_t* text) {
    Size size;
    EXPECT_EQ(s->GetTextSize(0, nullptr, B(text), &size.width, &size.height), S_OK);
    return size;
}
void Kerning(ITextSymbol* s, bool on) {
    EXPECT_EQ(As<ITextSymbolFormatting>(s)->put_Kerning(on ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
}

// A transformation whose ConvertDistance is the identity: 72 dots per inch
// and one map unit a pixel.
Ref<ITransformation> Identity() {
    Ref<IDisplayTransformation> t = Make<IDisplayTransformation>(CLSID_DisplayTransformation);
    Ref<IEnvelope> e = Make<IEnvelope>(CLSID_Envelope);
    EXPECT_EQ(e->PutCoords(0, 0, 1000, 1000), S_OK);
    EXPECT_EQ(t->put_VisibleBounds(e.get()), S_OK);
    RECT frame{0, 0, 1000, 1000};
    EXPECT_EQ(t->put_DeviceFrame(&frame), S_OK);
    EXPECT_EQ(t->put_Resolution(72), S_OK);
    return As<ITransformation>(t.get());
}
Ref<IGeometry> PointGeometry(double x, double y) {
    Ref<IPoint> p = Make<IPoint>(CLSID_Point);
    EXPECT_EQ(p->PutCoords(x, y), S_OK);
    return As<IGeometry>(p.get());
}
Ref<IGeometry> LineGeometry(std::vector<WKSPoint> points) {
    Ref<IPointCollection> c = Make<IPointCollection>(CLSID_Polyline);
    EXPECT_EQ(c->AddWKSPoints(LONG(points.size()), points.data()), S_OK);
    return As<IGeometry>(c.get());
}
struct Box {
    double x0, y0, x1, y1;
};
// The boundary's envelope and its number of rings.
Box Bounds(ISymbol* s, IGeometry* g, ITransformation* t, LONG* rings = nullptr, LONG hDC = 0) {
    Ref<IPolygon> outline = Make<IPolygon>(CLSID_Polygon);
    EXPECT_EQ(s->QueryBoundary(hDC, t, g, outline.get()), S_OK);
    if (rings) {
        EXPECT_EQ(outline->get_RingCount(rings), S_OK);
    }
    Ref<IEnvelope> e;
    EXPECT_EQ(As<IGeometry>(outline.get())->get_Envelope(&e), S_OK);
    Box b{};
    EXPECT_EQ(e->QueryCoords(&b.x0, &b.y0, &b.x1, &b.y1), S_OK);
    return b;
}
void ExpectBox(const Box& got, Box want) {
    EXPECT_NEAR(got.x0, want.x0, 1e-9);
    EXPECT_NEAR(got.y0, want.y0, 1e-9);
    EXPECT_NEAR(got.x1, want.x1, 1e-9);
    EXPECT_NEAR(got.y1, want.y1, 1e-9);
}

TEST(TextSymbolMeasure, GetTextSizeInPointsOfRealFaces) {
    Ref<ISimpleTextSymbol> s = Symbol();
    Size x = Measure(s.get(), u"X");
    EXPECT_EQ(x.width, kAdvanceX);
    EXPECT_EQ(x.height, kHeight);

    // Kerning pulls a pair together only when the symbol says so.
    Size a = Measure(s.get(), u"A"), v = Measure(s.get(), u"V"), av = Measure(s.get(), u"AV");
    EXPECT_LT(av.width, a.width + v.width);
    Kerning(s.get(), false);
    EXPECT_EQ(Measure(s.get(), u"AV").width, a.width + v.width);
    // A ligature ("ffi") is narrower than its letters set one by one.
    double letters = 0;
    for (const char16_t* c : {u"o", u"f", u"f", u"i", u"c", u"e"}) letters += Measure(s.get(), c).width;
    EXPECT_LT(Measure(s.get(), u"office").width, letters);
    Kerning(s.get(), true);

    // Right to left: the same glyphs, so the same width either way.
    Size ltr = Measure(s.get(), u"\u05E9\u05DC\u05D5\u05DD");
    EXPECT_EQ(s->put_RightToLeft(VARIANT_TRUE), S_OK);
    EXPECT_DOUBLE_EQ(Measure(s.get(), u"\u05E9\u05DC\u05D5\u05DD").width, ltr.width);

    // Lines break at CR LF (a new symbol's break character -1), or at the
    // break character; leading goes between lines.
    EXPECT_EQ(As<ITextSymbolFormatting>(s.get())->put_Leading(2), S_OK);
    Size two = Measure(s.get(), u"XX\r\nX");
    EXPECT_EQ(two.width, 2 * kAdvanceX);
    EXPECT_EQ(two.height, 2 * kHeight + 2);
    EXPECT_EQ(s->put_BreakCharacter(u'|'), S_OK);
    EXPECT_EQ(Measure(s.get(), u"X|X|X").height, 3 * kHeight + 4);

    // Size, font, spacing.
    Ref<ISimpleTextSymbol> big = Symbol();
    EXPECT_EQ(big->put_Size(20), S_OK);
    EXPECT_EQ(Measure(big.get(), u"X").width, 2 * kAdvanceX);
    Ref<IFont> font = Make<IFont>(CLSID_StdFont);
    EXPECT_EQ(font->put_Name(B(u"DejaVu Sans")), S_OK);
    EXPECT_EQ(font->put_Bold(TRUE), S_OK);
    Ref<ISimpleTextSymbol> bold = Symbol();
    EXPECT_EQ(bold->put_Font(As<IFontDisp>(font.get()).get()), S_OK);
    EXPECT_GT(Measure(bold.get(), u"X").width, kAdvanceX);
    EXPECT_EQ(font->put_Name(B(u"No Such Family")), S_OK);
    EXPECT_EQ(font->put_Bold(FALSE), S_OK);
    EXPECT_EQ(bold->put_Font(As<IFontDisp>(font.get()).get()), S_OK);
    EXPECT_EQ(Measure(bold.get(), u"X").width, kAdvanceX);  // DejaVu Sans
    EXPECT_EQ(As<ITextSymbolFormatting>(bold.get())->put_CharacterSpacing(50), S_OK);
    EXPECT_EQ(Measure(bold.get(), u"XX").width, 2 * kAdvanceX + 5);

    double w = 0;
    EXPECT_EQ(s->GetTextSize(0, nullptr, B(u"x"), &w, nullptr), E_POINTER);
    Size empty = Measure(s.get(), u"");
    EXPECT_EQ(empty.width, 0.0);
    EXPECT_EQ(empty.height, kHeight);
}

TEST(TextSymbolMeasure, SetsUpOnlyOnADeviceContextAndOnlyOnce) {
    Ref<ISymbol> s = As<ISymbol>(Symbol().get());
    HDC dc = GetDC(nullptr);
    const LONG handle = kgdi::ToLong(dc);
    EXPECT_EQ(s->SetupDC(0, nullptr), E_INVALIDARG);
    EXPECT_EQ(s->SetupDC(0x1234, nullptr), E_INVALIDARG);
    EXPECT_EQ(s->SetupDC(handle, Identity().get()), S_OK);
    EXPECT_EQ(s->SetupDC(handle, nullptr), E_FAIL);  // already set up
    EXPECT_EQ(s->ResetDC(), S_OK);
    EXPECT_EQ(s->SetupDC(handle, nullptr), S_OK);
    EXPECT_EQ(s->ResetDC(), S_OK);
    EXPECT_EQ(s->ResetDC(), S_OK);
    EXPECT_EQ(s->Draw(PointGeometry(0, 0).get()), E_FAIL);  // not set up any more
    EXPECT_EQ(ReleaseDC(nullptr, dc), 1);
    // A copy is not set up, whatever its source is.
    Ref<ISymbol> set = As<ISymbol>(Symbol().get());
    HDC other = GetDC(nullptr);
    EXPECT_EQ(set->SetupDC(kgdi::ToLong(other), nullptr), S_OK);
    Ref<IClone> copy;
    ASSERT_EQ(As<IClone>(set.get())->Clone(&copy), S_OK);
    EXPECT_EQ(As<ISymbol>(copy.get())->SetupDC(kgdi::ToLong(other), nullptr), S_OK);
    set->ResetDC();
    As<ISymbol>(copy.get())->ResetDC();
    EXPECT_EQ(ReleaseDC(nullptr, other), 1);
}

TEST(TextSymbolBoundary, AtAPointByAlignment) {
    struct Case {
        LONG horizontal, vertical;
        Box box;  // about the point (10, 20)
    } cases[] = {
        {0, 2, {10, 20 - kDescender, 10 + kAdvanceX, 20 + kAscender}},
        {1, 2, {10 - kAdvanceX / 2, 20 - kDescender, 10 + kAdvanceX / 2, 20 + kAscender}},
        {2, 2, {10 - kAdvanceX, 20 - kDescender, 10, 20 + kAscender}},
        {3, 2, {10, 20 - kDescender, 10 + kAdvanceX, 20 + kAscender}},  // no length to spread over
        {0, 0, {10, 20 - kHeight, 10 + kAdvanceX, 20}},
        {0, 1, {10, 20 - kHeight / 2, 10 + kAdvanceX, 20 + kHeight / 2}},
        {0, 3, {10, 20, 10 + kAdvanceX, 20 + kHeight}},
    };
    Ref<ITransformation> t = Identity();
    for (const Case& c : cases) {
        Ref<ISimpleTextSymbol> s = Symbol();
        s->put_HorizontalAlignment(c.horizontal);
        s->put_VerticalAlignment(c.vertical);
        SCOPED_TRACE(c.horizontal * 10 + c.vertical);
        LONG rings = 0;
        ExpectBox(Bounds(As<ISymbol>(s.get()).get(), PointGeometry(10, 20).get(), t.get(), &rings), c.box);
        EXPECT_EQ(rings, 1);  // "X" stays inside its line's cell
    }

    // Offsets (points) and the angle (about the point).
    Ref<ISimpleTextSymbol> s = Symbol();
    s->put_HorizontalAlignment(0);
    s->put_XOffset(5);
    s->put_YOffset(-1);
    ExpectBox(Bounds(As<ISymbol>(s.get()).get(), PointGeometry(10, 20).get(), t.get()),
              {15, 19 - kDescender, 15 + kAdvanceX, 19 + kAscender});
    s->put_XOffset(0);
    s->put_YOffset(0);
    s->put_Angle(90);
    ExpectBox(Bounds(As<ISymbol>(s.get()).get(), PointGeometry(10, 20).get(), t.get()),
              {10 - kAscender, 20, 10 + kDescender, 20 + kAdvanceX});

    // Two lines: the block, left-aligned per line.
    Ref<ISimpleTextSymbol> lines = Symbol(u"XX\r\nX");
    lines->put_HorizontalAlignment(0);
    lines->put_VerticalAlignment(0);
    LONG rings = 0;
    ExpectBox(Bounds(As<ISymbol>(lines.get()).get(), PointGeometry(0, 0).get(), t.get(), &rings),
              {0, -2 * kHeight, 2 * kAdvanceX, 0});
    EXPECT_EQ(rings, 2);
    // In the boundary mode every glyph's cell is a ring.
    EXPECT_EQ(As<ITextSymbolBoundaryMode>(lines.get())->put_Enabled(VARIANT_TRUE), S_OK);
    Bounds(As<ISymbol>(lines.get()).get(), PointGeometry(0, 0).get(), t.get(), &rings);
    EXPECT_EQ(rings, 3);

    // Ink that leaves its cell adds a ring: an italic "X" leans out.
    Ref<ISimpleTextSymbol> italic = Symbol();
    Ref<IFont> font = Make<IFont>(CLSID_StdFont);
    font->put_Italic(TRUE);
    italic->put_Font(As<IFontDisp>(font.get()).get());
    italic->put_HorizontalAlignment(0);
    Box leaning = Bounds(As<ISymbol>(italic.get()).get(), PointGeometry(0, 0).get(), t.get(), &rings);
    EXPECT_EQ(rings, 2);
    EXPECT_GT(leaning.x1, kAdvanceX);
}

TEST(TextSymbolBoundary, OnAStraightBaselineAndAlongAPath) {
    Ref<ITransformation> t = Identity();
    // A two-point line is a baseline of its length through its middle.
    struct Case {
        LONG horizontal;
        double x0, x1;
    } cases[] = {{0, 0, 2 * kAdvanceX}, {1, 50 - kAdvanceX, 50 + kAdvanceX}, {2, 100 - 2 * kAdvanceX, 100},
                 {3, 0, 100}};
    for (const Case& c : cases) {
        Ref<ISimpleTextSymbol> s = Symbol(u"XX");
        s->put_HorizontalAlignment(c.horizontal);
        SCOPED_TRACE(c.horizontal);
        ExpectBox(Bounds(As<ISymbol>(s.get()).get(), LineGeometry({{0, 0}, {100, 0}}).get(), t.get()),
                  {c.x0, -kDescender, c.x1, kAscender});
    }
    // At the symbol's angle, not the line's: the text element turns it.
    Ref<ISimpleTextSymbol> s = Symbol(u"XX");
    s->put_HorizontalAlignment(1);
    ExpectBox(Bounds(As<ISymbol>(s.get()).get(), LineGeometry({{0, 0}, {0, 100}}).get(), t.get()),
              {-kAdvanceX, 50 - kDescender, kAdvanceX, 50 + kAscender});

    // Along a longer path each glyph's cell follows it: straight, the same
    // as on the baseline; round a corner the second glyph turns upwards.
    Ref<ISimpleTextSymbol> p = Symbol(u"XX");
    p->put_HorizontalAlignment(0);
    LONG rings = 0;
    ExpectBox(Bounds(As<ISymbol>(p.get()).get(), LineGeometry({{0, 0}, {50, 0}, {100, 0}}).get(), t.get(), &rings),
              {0, -kDescender, 2 * kAdvanceX, kAscender});
    EXPECT_EQ(rings, 2);
    Box corner =
        Bounds(As<ISymbol>(p.get()).get(), LineGeometry({{0, 0}, {kAdvanceX, 0}, {kAdvanceX, 100}}).get(), t.get());
    EXPECT_NEAR(corner.x1, kAdvanceX + kDescender, 1e-9);  // not 2 × the advance: turned up the path
    EXPECT_NEAR(corner.y1, kAscender, 1e-9);
}

TEST(TextSymbolBoundary, InDevicePixelsWithoutATransformation) {
    Ref<ISimpleTextSymbol> s = Symbol();
    s->put_HorizontalAlignment(0);
    HDC dc = GetDC(nullptr);
    // 96 dots per inch: 4/3 pixels a point, y downwards.
    ExpectBox(Bounds(As<ISymbol>(s.get()).get(), PointGeometry(0, 0).get(), nullptr, nullptr, kgdi::ToLong(dc)),
              {0, -kAscender * 4 / 3, kAdvanceX * 4 / 3, kDescender * 4 / 3});
    EXPECT_EQ(ReleaseDC(nullptr, dc), 1);
    Ref<IPolygon> outline = Make<IPolygon>(CLSID_Polygon);
    EXPECT_EQ(As<ISymbol>(s.get())->QueryBoundary(0, nullptr, PointGeometry(0, 0).get(), outline.get()),
              E_INVALIDARG);
    // An empty geometry has an empty boundary; nulls are refused.
    EXPECT_EQ(As<ISymbol>(s.get())->QueryBoundary(0, Identity().get(), Make<IGeometry>(CLSID_Point).get(),
                                                   outline.get()),
              S_OK);
    VARIANT_BOOL empty = VARIANT_FALSE;
    As<IGeometry>(outline.get())->get_IsEmpty(&empty);
    EXPECT_EQ(empty, VARIANT_TRUE);
    EXPECT_EQ(As<ISymbol>(s.get())->QueryBoundary(0, nullptr, nullptr, outline.get()), E_POINTER);
    EXPECT_EQ(As<ISymbol>(s.get())->QueryBoundary(0, nullptr, PointGeometry(0, 0).get(), nullptr), E_POINTER);
}

}  // namespace
