// Symbols that draw and measure: the exact pixels a line, a fill and a
// marker paint on a surface context, with and without a display
// transformation; their boundaries; colours and display effects applied
// through property support; set-up refusals; patches fitted into bounds.
#include <cmath>

#include "objects_test_util.h"
#include "platform/gdi.h"
#include "platform/pendrow_drawing.h"

namespace {

// Draws symbols on small in-memory surfaces and compares single pixels, which pins where an edge
// falls to the exact row and column. DrawOn takes a symbol through set-up, drawing and reset,
// while BoundaryOf asks for its outline and reduces that to an envelope. Most surfaces use 72 dots
// per inch, where a point is one pixel, so sizes can be read straight off as pixels. The
// SymbolDrawing fixture also compares the number of live handles before and after a test. Patches,
// which give shapes fitted to bounds, are checked by their points instead.
constexpr DWORD kBackground = 0xFEFFFF;  // as the surface reads: 0x00RRGGBB

// The argument has red in its low byte, as COLORREF does, while a surface pixel reads 0x00RRGGBB.
// So 0x0000FF here is red and is expected as 0xFF0000 when read back.
Ref<IColor> Colour(LONG rgb) {
    Ref<IColor> c = Make<IColor>(CLSID_RgbColor);
    EXPECT_EQ(c->put_RGB(rgb), S_OK);
    return c;
}
// The width is in points; how many pixels it covers depends on the resolution it is drawn at.
Ref<ILineSymbol> Line(LONG rgb, double width) {
    Ref<ILineSymbol> l = Make<ILineSymbol>(CLSID_LineSymbol);
    l->put_Color(Colour(rgb).get());
    l->put_Width(width);
    return l;
}
Ref<IGeometry> Polyline(std::initializer_list<WKSPoint> points) {
    Ref<IPointCollection> line = Make<IPointCollection>(CLSID_Polyline);
    // The list's elements are read-only, so they are copied into a vector that can hand out a
    // plain point array.
    std::vector<WKSPoint> p(points);
    EXPECT_EQ(line->AddWKSPoints(LONG(p.size()), p.data()), S_OK);
    return As<IGeometry>(line.get());
}
Ref<IGeometry> Box(double x0, double y0, double x1, double y1) {
    Ref<IEnvelope> e = Make<IEnvelope>(CLSID_Envelope);
    e->PutCoords(x0, y0, x1, y1);
    return As<IGeometry>(e.get());
}
Ref<IGeometry> At(double x, double y) {
    Ref<IPoint> p = Make<IPoint>(CLSID_Point);
    p->PutCoords(x, y);
    return As<IGeometry>(p.get());
}

// A surface context for one test, released with it.
class Surface {
public:
    // 0xFFFFFE has its red in the low byte and reads back as 0xFEFFFF, which is kBackground. Being
    // one step off white, it lets a pixel painted white be told from one never touched.
    Surface(int width, int height, int dpi) : dc_(kgdi::CreateSurfaceDC(width, height, dpi, 0xFFFFFE)) {}
    ~Surface() { DeleteDC(dc_); }
    LONG handle() const { return kgdi::ToLong(dc_); }
    DWORD At(int x, int y) const { return kgdi::SurfaceOf(dc_)->Pixel(x, y); }

private:
    HDC dc_;
};

// Returns the first failure. After a refused SetupDC there is nothing to reset; after Draw the
// symbol is reset whatever the result, since a symbol left set up would refuse the next SetupDC.
HRESULT DrawOn(IUnknown* symbol, const Surface& s, IGeometry* geometry, IUnknown* transformation = nullptr) {
    Ref<ISymbol> sym = As<ISymbol>(symbol);
    HRESULT hr = sym->SetupDC(s.handle(), As<ICoordinateTransformation>(transformation).get());
    if (FAILED(hr)) return hr;
    hr = sym->Draw(geometry);
    sym->ResetDC();
    return hr;
}

// The polygon's envelope is all that is returned, so callers check the extent of a boundary and
// not its shape. The units are map units with a transformation and device pixels without one.
WKSEnvelope BoundaryOf(IUnknown* symbol, LONG hDC, IGeometry* geometry, IUnknown* transformation = nullptr) {
    Ref<IPolygon> boundary = Make<IPolygon>(CLSID_Polygon);
    EXPECT_EQ(As<ISymbol>(symbol)->QueryBoundary(hDC, As<ICoordinateTransformation>(transformation).get(), geometry,
                                                 boundary.get()),
              S_OK);
    WKSEnvelope e{};
    Ref<IEnvelope> env = Make<IEnvelope>(CLSID_Envelope);
    boundary->QueryEnvelope(env.get());
    env->QueryCoords(&e.XMin, &e.YMin, &e.XMax, &e.YMax);
    return e;
}

class SymbolDrawing : public ::testing::Test {
protected:
    void SetUp() override { live_ = kgdi::LiveHandles(); }
    // Runs after the test body's locals are gone, so the surfaces have already deleted their
    // contexts. A count that differs means that some handle was not released.
    void TearDown() override { EXPECT_EQ(kgdi::LiveHandles(), live_); }

private:
    size_t live_ = 0;
};

// At 72 dots per inch a point is a pixel: a 2-point line along y = 5 from x
// 2 to 18 covers columns 2-17 of rows 4 and 5, flat at both ends.
TEST_F(SymbolDrawing, ALineCoversItsBandFlatAtTheEnds) {
    Surface s(20, 10, 72);
    ASSERT_EQ(DrawOn(Line(0x0000FF, 2).get(), s, Polyline({{2, 5}, {18, 5}}).get()), S_OK);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) {
            bool band = x >= 2 && x < 18 && (y == 4 || y == 5);
            // Every pixel of the surface is checked, so paint spilling beyond the band fails as
            // surely as a gap within it.
            EXPECT_EQ(band ? 0xFF0000u : kBackground, s.At(x, y)) << x << "," << y;
        }
    // Nothing for a width of 0 or below, or no colour.
    Surface t(20, 10, 72);
    Ref<ILineSymbol> hollow = Line(0x0000FF, 0);
    EXPECT_EQ(DrawOn(hollow.get(), t, Polyline({{2, 5}, {18, 5}}).get()), S_OK);
    Ref<IColor> none = Colour(0);
    none->put_NoColor(VARIANT_TRUE);
    // Its width of 3 would paint, so the missing colour is what keeps this line off the surface.
    Ref<ILineSymbol> noColour = Line(0, 3);
    noColour->put_Color(none.get());
    EXPECT_EQ(DrawOn(noColour.get(), t, Polyline({{2, 5}, {18, 5}}).get()), S_OK);
    EXPECT_EQ(kBackground, t.At(10, 5));
}

// A fill paints the area, then its outline along the ring.
TEST_F(SymbolDrawing, AFillPaintsItsAreaThenItsOutline) {
    Surface s(12, 10, 72);
    Ref<IFillSymbol> fill = Make<IFillSymbol>(CLSID_SolidFillSymbol);
    fill->put_Color(Colour(0x00FF00).get());
    // The right and bottom edges are exclusive: a box from 2,2 to 8,6 covers columns 2-7 and rows
    // 2-5, so column 8 and row 6 stay background.
    ASSERT_EQ(DrawOn(fill.get(), s, Box(2, 2, 8, 6).get()), S_OK);
    EXPECT_EQ(0x00FF00u, s.At(2, 2));
    EXPECT_EQ(0x00FF00u, s.At(7, 5));
    EXPECT_EQ(kBackground, s.At(8, 5));
    EXPECT_EQ(kBackground, s.At(7, 6));
    EXPECT_EQ(kBackground, s.At(1, 2));

    // A 2-point outline straddles the edge by one pixel on either side: the left side covers
    // columns 1-2 and the right side 7-8. That is why column 8 is now painted and 9 is not. The
    // colour is blue, with its high byte set in the argument.
    fill->put_Outline(Line(0xFF0000, 2).get());
    Surface o(12, 10, 72);
    ASSERT_EQ(DrawOn(fill.get(), o, Box(2, 2, 8, 6).get()), S_OK);
    EXPECT_EQ(0x0000FFu, o.At(1, 1)) << "the mitred corner";
    EXPECT_EQ(0x0000FFu, o.At(2, 4)) << "the outline inside the edge";
    EXPECT_EQ(0x00FF00u, o.At(4, 4));
    EXPECT_EQ(0x0000FFu, o.At(8, 4));
    EXPECT_EQ(kBackground, o.At(9, 4));
    EXPECT_EQ(kBackground, o.At(0, 0));

    // No colour, no fill: only the outline.
    fill->put_Color(nullptr);
    // A new surface, because pixels painted by the earlier drawing would otherwise still be there.
    Surface n(12, 10, 72);
    ASSERT_EQ(DrawOn(fill.get(), n, Box(2, 2, 8, 6).get()), S_OK);
    EXPECT_EQ(kBackground, n.At(4, 4));
    EXPECT_EQ(0x0000FFu, n.At(2, 4));
}

// The display strokes the rings of an area given to DrawPolyline with the
// line symbol, all round and mitred where each closes, as it strokes a
// polyline; holes included.
TEST_F(SymbolDrawing, TheDisplayStrokesTheRingsOfAnAreaGivenAsALine) {
    Ref<IDisplay> d = Make<IDisplay>(CLSID_Display);
    ASSERT_EQ(As<IDisplaySurface>(d.get())->CreateImage(24, 16, 72), S_OK);
    Ref<IDisplayTransformation> t;
    d->get_DisplayTransformation(&t);
    Ref<IEnvelope> shown = Make<IEnvelope>(CLSID_Envelope);
    shown->PutCoords(0, 0, 24, 16);  // a map unit a pixel and a point, y upwards
    ASSERT_EQ(t->put_VisibleBounds(shown.get()), S_OK);
    LONG hdc = 0;
    d->get_hDC(&hdc);
    std::shared_ptr<kgdi::SurfaceContext> pixels = kgdi::SurfaceOf(kgdi::FromLong(hdc));
    ASSERT_TRUE(pixels);
    // Turns map coordinates into a pixel, the map's y running upwards and the surface's downwards.
    // The point 3.5,12.5 becomes column 3, row 3, the outermost pixel of the box's top-left
    // corner.
    auto at = [&](double x, double y) { return pixels->Pixel(int(x), int(16 - y)); };
    ASSERT_EQ(d->SetSymbol(As<ISymbol>(Line(0x0000FF, 2).get()).get()), S_OK);

    // An envelope: its four sides.
    ASSERT_EQ(d->DrawPolyline(Box(4, 4, 10, 12).get()), S_OK);
    for (WKSPoint p : std::initializer_list<WKSPoint>{{4, 8}, {10, 8}, {7, 12}, {7, 4}, {3.5, 12.5}, {10.5, 3.5}})
        EXPECT_EQ(0xFF0000u, at(p.X, p.Y)) << p.X << "," << p.Y;
    // The middle of the box stays white, so the area is stroked and not filled; the other points
    // lie just outside the band. The display's image starts out white, unlike the Surface
    // contexts.
    for (WKSPoint p : std::initializer_list<WKSPoint>{{7, 8}, {2.5, 8}, {7, 13.5}, {11.5, 8}})
        EXPECT_EQ(0xFFFFFFu, at(p.X, p.Y)) << p.X << "," << p.Y;

    // A polygon with a hole: both rings.
    Ref<IGeometryCollection> rings = Make<IGeometryCollection>(CLSID_Polygon);
    // The outer ring runs clockwise and the hole the other way, and both repeat their first point
    // to close.
    for (const std::vector<WKSPoint>& r : {std::vector<WKSPoint>{{13, 2}, {13, 14}, {23, 14}, {23, 2}, {13, 2}},
                                           std::vector<WKSPoint>{{16, 5}, {20, 5}, {20, 11}, {16, 11}, {16, 5}}}) {
        Ref<IPointCollection> ring = Make<IPointCollection>(CLSID_Ring);
        ASSERT_EQ(ring->SetWKSPoints(LONG(r.size()), const_cast<WKSPoint*>(r.data())), S_OK);
        ASSERT_EQ(rings->AddGeometry(As<IGeometry>(ring.get()).get(), nullptr, nullptr), S_OK);
    }
    ASSERT_EQ(d->DrawPolyline(As<IGeometry>(rings.get()).get()), S_OK);
    for (WKSPoint p : std::initializer_list<WKSPoint>{{13, 8}, {23, 8}, {16, 8}, {20, 8}, {18, 5}, {18, 11}})
        EXPECT_EQ(0xFF0000u, at(p.X, p.Y)) << p.X << "," << p.Y;
    // In turn: inside the hole, then three points between the two rings. None may be painted, as
    // only the rings themselves are stroked.
    for (WKSPoint p : std::initializer_list<WKSPoint>{{18, 8}, {14.5, 8}, {18, 12.5}, {18, 3.5}})
        EXPECT_EQ(0xFFFFFFu, at(p.X, p.Y)) << p.X << "," << p.Y;
}

// Starts with the defaults, size 8 and style 0, the disc; style 1 is the square and 2 is refused.
TEST_F(SymbolDrawing, AMarkerIsADiscOrASquareAtItsPointAndOffsets) {
    Ref<ISimpleMarkerSymbol> marker = Make<ISimpleMarkerSymbol>(CLSID_SimpleMarkerSymbol);
    double size = 0;
    LONG style = -1;
    marker->get_Size(&size);
    marker->get_Style(&style);
    EXPECT_EQ(size, 8.0);
    EXPECT_EQ(style, 0);
    EXPECT_EQ(marker->put_Style(2), E_INVALIDARG);
    // The style follows the marker interface's twelve slots.
    EXPECT_EQ(Slot(&ISimpleMarkerSymbol::get_Style), 13u);
    EXPECT_EQ(Slot(&ISimpleMarkerSymbol::put_Style), 14u);
    marker->put_Size(10);
    marker->put_Color(Colour(0x0000FF).get());
    Surface s(20, 20, 72);
    // Size 10 about 10,10 spans columns 5-14, so 4 and 15 are background. The centre of pixel 5,5
    // lies about 6.4 from the middle, beyond the radius of 5, which tells the disc from a square.
    ASSERT_EQ(DrawOn(marker.get(), s, At(10, 10).get()), S_OK);
    EXPECT_EQ(0xFF0000u, s.At(10, 10));
    EXPECT_EQ(0xFF0000u, s.At(5, 10)) << "the left edge of the disc";
    EXPECT_EQ(kBackground, s.At(4, 10));
    EXPECT_EQ(kBackground, s.At(15, 10));
    EXPECT_EQ(kBackground, s.At(5, 5)) << "the corner of its square is outside the disc";

    // A square, 3 points right and 4 up (device y runs downwards).
    marker->put_Style(1);
    marker->put_XOffset(3);
    marker->put_YOffset(4);
    Surface q(20, 20, 72);
    // The offsets move the centre to 13,6, so the square covers columns 8-17 and rows 1-10. The
    // four background and edge checks sit on either side of those limits.
    ASSERT_EQ(DrawOn(marker.get(), q, At(10, 10).get()), S_OK);
    EXPECT_EQ(0xFF0000u, q.At(8, 1)) << "its top-left corner";
    EXPECT_EQ(0xFF0000u, q.At(17, 10));
    EXPECT_EQ(kBackground, q.At(18, 10));
    EXPECT_EQ(kBackground, q.At(8, 11));
    EXPECT_EQ(kBackground, q.At(7, 1));
}

// The arrow marker: a filled triangle, its tip at the point (moved by the
// offsets), Length points back along the angle and Width points across.
TEST_F(SymbolDrawing, AnArrowIsATriangleWithItsTipAtThePoint) {
    Ref<IArrowMarkerSymbol> arrow = Make<IArrowMarkerSymbol>(CLSID_ArrowMarkerSymbol);
    Ref<IMarkerSymbol> marker = As<IMarkerSymbol>(arrow.get());
    arrow->put_Length(10);
    arrow->put_Width(8);
    marker->put_Color(Colour(0x0000FF).get());
    Surface s(30, 30, 72);  // a pixel per point
    // The tip is at 20,15 and the base at x 10, reaching from y 11 to 19. At column 18 the
    // triangle is little more than a pixel high, so row 15 is painted and row 12 is not, whereas
    // near the base row 12 is inside.
    ASSERT_EQ(DrawOn(arrow.get(), s, At(20, 15).get()), S_OK);
    EXPECT_EQ(0xFF0000u, s.At(18, 15)) << "by the tip";
    EXPECT_EQ(0xFF0000u, s.At(11, 12)) << "by a corner of the base";
    EXPECT_EQ(kBackground, s.At(21, 15)) << "past the tip";
    EXPECT_EQ(kBackground, s.At(8, 15)) << "behind the base";
    EXPECT_EQ(kBackground, s.At(18, 12)) << "beside the tip";

    // Turned a quarter (up on the device, where y runs downwards), moved 2
    // points right: the base lies 10 pixels below the tip.
    marker->put_Angle(90);
    marker->put_XOffset(2);
    Surface t(30, 30, 72);
    // The X offset is not turned with the angle: the tip goes from 15,10 to 17,10. The base then
    // lies at y 20 from x 13 to 21, which is the envelope expected below.
    ASSERT_EQ(DrawOn(arrow.get(), t, At(15, 10).get()), S_OK);
    EXPECT_EQ(0xFF0000u, t.At(17, 12));
    EXPECT_EQ(0xFF0000u, t.At(14, 19));
    EXPECT_EQ(kBackground, t.At(17, 8));
    EXPECT_EQ(kBackground, t.At(17, 21));
    WKSEnvelope e = BoundaryOf(arrow.get(), t.handle(), At(15, 10).get());
    EXPECT_NEAR(13, e.XMin, 1e-9);
    EXPECT_NEAR(10, e.YMin, 1e-9);
    EXPECT_NEAR(21, e.XMax, 1e-9);
    EXPECT_NEAR(20, e.YMax, 1e-9);

    // No width: nothing to bound.
    arrow->put_Width(0);
    Ref<IPolygon> boundary = Make<IPolygon>(CLSID_Polygon);
    // A symbol with nothing to draw still succeeds and answers with an empty polygon, so callers
    // must test for emptiness and not for an error.
    EXPECT_EQ(S_OK, As<ISymbol>(arrow.get())->QueryBoundary(t.handle(), nullptr, At(15, 10).get(), boundary.get()));
    VARIANT_BOOL empty = VARIANT_FALSE;
    EXPECT_EQ(S_OK, As<IGeometry>(boundary.get())->get_IsEmpty(&empty));
    EXPECT_EQ(VARIANT_TRUE, empty);
}

// Through a display transformation: map coordinates go to the device (y
// downwards) and points through ConvertDistance; the boundary is in map
// units.
TEST_F(SymbolDrawing, ThroughATransformationMapUnitsBecomePixels) {
    Ref<IDisplayTransformation> t = Make<IDisplayTransformation>(CLSID_DeviceTransformation);
    ASSERT_TRUE(t);
    EXPECT_TRUE(As<IUnknown>(t.get()));
    Ref<IUnknown> suite;
    EXPECT_EQ(t->QueryInterface(IID_IDisplayTransformationSuite, suite.out()), S_OK);
    // 100 by 50 map units on a frame of 200 by 100 pixels gives two pixels per map unit.
    Ref<IEnvelope> bounds = As<IEnvelope>(Box(0, 0, 100, 50).get());
    RECT frame{0, 0, 200, 100};
    t->put_VisibleBounds(bounds.get());
    t->put_Bounds(bounds.get());
    t->put_DeviceFrame(&frame);
    t->put_Resolution(144);  // a point: 1 map unit, 2 pixels

    Surface s(200, 100, 96);
    // Map y 40 is 10 units below the top, so device row 20. One point is two pixels here, hence
    // rows 19 and 20, and x from 10 to 90 becomes columns 20-179. The width follows the
    // transformation's 144 dots per inch and not the 96 of the surface.
    ASSERT_EQ(DrawOn(Line(0x0000FF, 1).get(), s, Polyline({{10, 40}, {90, 40}}).get(), t.get()), S_OK);
    EXPECT_EQ(0xFF0000u, s.At(20, 19));
    EXPECT_EQ(0xFF0000u, s.At(20, 20));
    EXPECT_EQ(kBackground, s.At(20, 18));
    EXPECT_EQ(kBackground, s.At(20, 21));
    EXPECT_EQ(kBackground, s.At(19, 20));
    EXPECT_EQ(0xFF0000u, s.At(179, 20));
    EXPECT_EQ(kBackground, s.At(180, 20));

    WKSEnvelope e = BoundaryOf(Line(0, 1).get(), s.handle(), Polyline({{10, 40}, {90, 40}}).get(), t.get());
    EXPECT_DOUBLE_EQ(e.XMin, 10);
    EXPECT_DOUBLE_EQ(e.XMax, 90);
    // The same one-point line is one map unit wide, half on each side of y 40.
    EXPECT_DOUBLE_EQ(e.YMin, 39.5);
    EXPECT_DOUBLE_EQ(e.YMax, 40.5);
}

// Boundaries without a transformation are in device pixels of the context.
TEST_F(SymbolDrawing, BoundariesInDevicePixels) {
    // The screen's context serves for measuring only and is handed back at the end; without that
    // the fixture's handle count would not match.
    HDC screen = GetDC(nullptr);
    LONG dc = kgdi::ToLong(screen);
    struct Case {
        const char* what;
        Ref<IUnknown> symbol;
        Ref<IGeometry> geometry;
        WKSEnvelope expected;
    };
    Ref<IFillSymbol> fill = Make<IFillSymbol>(CLSID_SolidFillSymbol);
    fill->put_Outline(Line(0, 3).get());  // 4 pixels at 96 dots per inch
    Ref<IMarkerSymbol> marker = Make<IMarkerSymbol>(CLSID_SimpleMarkerSymbol);
    marker->put_Size(20);
    marker->put_YOffset(3);
    // At 96 dots per inch a point is 4/3 pixel. The 1.5-point line is 2 pixels wide, one on each
    // side, and is not lengthened at its ends. The 20-point marker reaches 40/3 from its centre,
    // and its offset of 3 points up takes 4 from both y values.
    const Case cases[] = {
        {"a line", As<IUnknown>(Line(0, 1.5).get()), Polyline({{0, 0}, {10, 0}}), {0, -1, 10, 1}},
        {"a fill with its outline", As<IUnknown>(fill.get()), Box(0, 0, 20, 10), {-2, -2, 22, 12}},
        {"a marker", As<IUnknown>(marker.get()), At(0, 0), {-40.0 / 3, -40.0 / 3 - 4, 40.0 / 3, 40.0 / 3 - 4}},
    };
    for (const Case& c : cases) {
        WKSEnvelope e = BoundaryOf(c.symbol.get(), dc, c.geometry.get());
        EXPECT_NEAR(c.expected.XMin, e.XMin, 1e-9) << c.what;
        EXPECT_NEAR(c.expected.YMin, e.YMin, 1e-9) << c.what;
        EXPECT_NEAR(c.expected.XMax, e.XMax, 1e-9) << c.what;
        EXPECT_NEAR(c.expected.YMax, e.YMax, 1e-9) << c.what;
    }
    // A handle that is no device context, and null arguments.
    Ref<IPolygon> boundary = Make<IPolygon>(CLSID_Polygon);
    EXPECT_EQ(As<ISymbol>(marker.get())->QueryBoundary(12345, nullptr, At(0, 0).get(), boundary.get()), E_INVALIDARG);
    EXPECT_EQ(As<ISymbol>(marker.get())->QueryBoundary(dc, nullptr, nullptr, boundary.get()), E_POINTER);
    EXPECT_EQ(As<ISymbol>(marker.get())->QueryBoundary(dc, nullptr, At(0, 0).get(), nullptr), E_POINTER);
    ReleaseDC(nullptr, screen);
}

// Walks through the states of a symbol: drawing needs a SetupDC, a second SetupDC is refused until
// ResetDC, and resetting twice does no harm.
TEST_F(SymbolDrawing, SetUpRules) {
    Ref<ISymbol> line = As<ISymbol>(Line(0, 1).get());
    Surface s(4, 4, 96);
    EXPECT_EQ(line->Draw(Polyline({{0, 0}, {1, 1}}).get()), E_FAIL) << "not set up";
    // A handle that is no context is refused without leaving the symbol set up, as the next call
    // with a real one succeeds.
    EXPECT_EQ(line->SetupDC(999999, nullptr), E_INVALIDARG);
    EXPECT_EQ(line->SetupDC(s.handle(), nullptr), S_OK);
    EXPECT_EQ(line->SetupDC(s.handle(), nullptr), E_FAIL);
    EXPECT_EQ(line->Draw(nullptr), E_POINTER);
    EXPECT_EQ(line->ResetDC(), S_OK);
    EXPECT_EQ(line->ResetDC(), S_OK);
    // The screen's context takes drawings and shows nothing.
    HDC screen = GetDC(nullptr);
    EXPECT_EQ(line->SetupDC(kgdi::ToLong(screen), nullptr), S_OK);
    EXPECT_EQ(line->Draw(Polyline({{0, 0}, {1, 1}}).get()), S_OK);
    line->ResetDC();
    ReleaseDC(nullptr, screen);
}

// Colours and display effects go in through property support; effects are
// how the colours are painted from then on.
TEST_F(SymbolDrawing, PropertySupportTakesColoursAndEffects) {
    Ref<IFillSymbol> fill = Make<IFillSymbol>(CLSID_SolidFillSymbol);
    fill->put_Color(Colour(0x0000FF).get());
    Ref<IPropertySupport> support = As<IPropertySupport>(fill.get());
    ASSERT_TRUE(support);
    Ref<IDisplayEffects> effects = Make<IDisplayEffects>(CLSID_DisplayEffects);
    VARIANT_BOOL applies = VARIANT_FALSE;
    // The answer goes by the kind of object offered, not its value; an envelope is no property of
    // a symbol, so it gets false and Apply refuses it.
    EXPECT_EQ(support->Applies(Colour(1).get(), &applies), S_OK);
    EXPECT_EQ(applies, VARIANT_TRUE);
    EXPECT_EQ(support->CanApply(effects.get(), &applies), S_OK);
    EXPECT_EQ(applies, VARIANT_TRUE);
    EXPECT_EQ(support->Applies(Box(0, 0, 1, 1).get(), &applies), S_OK);
    EXPECT_EQ(applies, VARIANT_FALSE);
    EXPECT_EQ(support->Apply(Box(0, 0, 1, 1).get(), nullptr), E_INVALIDARG);
    EXPECT_EQ(support->Apply(nullptr, nullptr), E_POINTER);

    Ref<IUnknown> old;
    // Hands back the colour being replaced: red comes out as green goes in. The argument may be
    // null when the old value is not wanted, as in the loop below.
    EXPECT_EQ(support->Apply(Colour(0x00FF00).get(), &old), S_OK);
    LONG rgb = -1;
    As<IColor>(old.get())->get_RGB(&rgb);
    EXPECT_EQ(rgb, 0x0000FF);
    Ref<IUnknown> current;
    // The colour passed in merely tells which kind of property is asked for. Its own value, black,
    // plays no part, and the answer is the green just applied.
    EXPECT_EQ(support->get_Current(Colour(0).get(), &current), S_OK);
    As<IColor>(current.get())->get_RGB(&rgb);
    EXPECT_EQ(rgb, 0x00FF00);

    // Half transparent green over the background; then brightness up to white.
    struct Case {
        SHORT transparency, brightness, contrast;
        DWORD expected;  // 0x00RRGGBB
    };
    // Half transparency mixes green with the background: red is 254 / 2 = 127, or 0x7F, while
    // green stays full. Contrast of -100 ends in middle grey, and full transparency leaves the
    // background as it was.
    const Case cases[] = {
        {0, 0, 0, 0x00FF00},   {50, 0, 0, 0x7FFF7F},  {0, 100, 0, 0xFFFFFF},
        {0, -100, 0, 0x000000}, {0, 0, -100, 0x808080}, {100, 0, 0, kBackground},
    };
    for (const Case& c : cases) {
        // All three values are set for every case, so none carries over from the case before.
        effects->put_Transparency(c.transparency);
        effects->put_Brightness(c.brightness);
        effects->put_Contrast(c.contrast);
        ASSERT_EQ(support->Apply(effects.get(), nullptr), S_OK);
        Surface s(4, 4, 72);
        ASSERT_EQ(DrawOn(fill.get(), s, Box(0, 0, 4, 4).get()), S_OK);
        DWORD got = s.At(1, 1);
        // Channels are compared one by one with a tolerance of 1, since a blend such as 255 / 2
        // can round either way.
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(int((c.expected >> shift) & 0xFF), int((got >> shift) & 0xFF), 1)
                << c.transparency << " " << c.brightness << " " << c.contrast;
    }
    Ref<IUnknown> now;
    EXPECT_EQ(support->get_Current(effects.get(), &now), S_OK);
    SHORT t = 0;
    As<IDisplayEffects>(now.get())->get_Transparency(&t);
    // The last case left the transparency at 100, and that is what the symbol now reports.
    EXPECT_EQ(t, 100);
}

// Takes the built-in line and area shapes first, then a shape of the caller's own with and without
// its proportions kept, and last the refusals.
TEST(Patches, FitTheirShapesIntoBounds) {
    auto points = [](IGeometry* g) {
        std::vector<WKSPoint> p;
        Ref<IPointCollection> c = As<IPointCollection>(g);
        LONG n = 0;
        c->get_PointCount(&n);
        p.resize(size_t(n));
        // An empty shape has no first point to ask for, so the query is skipped and an empty
        // vector returned.
        if (n) c->QueryWKSPoints(0, n, p.data());
        return p;
    };
    Ref<IPatch> line = Make<IPatch>(CLSID_LinePatch);
    Ref<IPatch> area = Make<IPatch>(CLSID_AreaPatch);
    Ref<IEnvelope> bounds = As<IEnvelope>(Box(0, 0, 10, 4).get());
    Ref<IGeometry> fitted;
    ASSERT_EQ(line->QueryGeometry(bounds.get(), &fitted), S_OK);
    keloGeometryType type = keloGeometryNull;
    fitted->get_GeometryType(&type);
    EXPECT_EQ(type, keloGeometryPolyline);
    // The default line crosses the bounds at half their height: y 2 of 4, from the left edge to
    // the right.
    std::vector<WKSPoint> p = points(fitted.get());
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].X, 0);
    EXPECT_EQ(p[0].Y, 2);
    EXPECT_EQ(p[1].X, 10);
    EXPECT_EQ(p[1].Y, 2);

    ASSERT_EQ(area->QueryGeometry(bounds.get(), &fitted), S_OK);
    fitted->get_GeometryType(&type);
    EXPECT_EQ(type, keloGeometryPolygon);
    Ref<IEnvelope> extent;
    fitted->get_Envelope(&extent);
    double x0, y0, x1, y1;
    extent->QueryCoords(&x0, &y0, &x1, &y1);
    EXPECT_EQ(x0, 0);
    EXPECT_EQ(y1, 4);
    EXPECT_EQ(x1, 10);

    // A shape of its own: scaled onto the bounds, centred and in proportion
    // unless told otherwise.
    ASSERT_EQ(line->put_Geometry(Polyline({{0, 0}, {1, 1}, {2, 0}}).get()), S_OK);
    // The shape is 2 by 1 and the bounds 10 by 4, so the factors are 5 across and 4 up. The
    // smaller, 4, is used for both, giving 8 by 4 and a margin of 1 on the left and right: x of 1,
    // 5 and 9.
    ASSERT_EQ(line->QueryGeometry(bounds.get(), &fitted), S_OK);
    p = points(fitted.get());
    ASSERT_EQ(p.size(), 3u);
    EXPECT_DOUBLE_EQ(p[0].X, 1);
    EXPECT_DOUBLE_EQ(p[0].Y, 0);
    EXPECT_DOUBLE_EQ(p[1].X, 5);
    EXPECT_DOUBLE_EQ(p[1].Y, 4);
    EXPECT_DOUBLE_EQ(p[2].X, 9);
    line->put_PreserveAspectRatio(VARIANT_FALSE);
    // Without the proportions each axis takes its own factor, so the width is stretched by 5 and
    // fills 0 to 10.
    ASSERT_EQ(line->QueryGeometry(bounds.get(), &fitted), S_OK);
    p = points(fitted.get());
    EXPECT_DOUBLE_EQ(p[0].X, 0);
    EXPECT_DOUBLE_EQ(p[2].X, 10);
    // The shape held is a copy.
    Ref<IGeometry> held;
    EXPECT_EQ(line->get_Geometry(&held), S_OK);
    EXPECT_EQ(points(held.get()).size(), 3u);

    // Null bounds count as a bad argument, not a bad pointer, and the result of the earlier query
    // is cleared. A new envelope with no coordinates is refused alike.
    EXPECT_EQ(line->QueryGeometry(nullptr, &fitted), E_INVALIDARG);
    EXPECT_FALSE(fitted);
    EXPECT_EQ(line->QueryGeometry(Make<IEnvelope>(CLSID_Envelope).get(), &fitted), E_INVALIDARG);
    EXPECT_EQ(line->QueryGeometry(bounds.get(), nullptr), E_POINTER);
}

}  // namespace

namespace {

// The display library draws a symbol into a rectangle as its kind asks,
// and gives a symbol layer effects.
TEST_F(SymbolDrawing, DrawSymbolPlacesEachKindInTheRectangle) {
    // The right and bottom edges are exclusive, so the rectangle holds columns 2-9 and rows 2-7,
    // and its centre is 6,5.
    RECT rect{2, 2, 10, 8};
    Surface fill(12, 10, 72), line(12, 10, 72), marker(12, 10, 72);
    Ref<IFillSymbol> f = Make<IFillSymbol>(CLSID_SolidFillSymbol);
    f->put_Color(Colour(0x0000FF).get());
    Ref<IMarkerSymbol> m = Make<IMarkerSymbol>(CLSID_SimpleMarkerSymbol);
    m->put_Size(2);
    m->put_Color(Colour(0x0000FF).get());
    auto dc = [](const Surface& s) { return kgdi::FromLong(s.handle()); };
    EXPECT_EQ(DrawSymbol(f.get(), dc(fill), rect, 0, nullptr), S_OK);
    EXPECT_EQ(DrawSymbol(Line(0x0000FF, 2).get(), dc(line), rect, 0, nullptr), S_OK);
    // A marker of size 2 centred at 6,5 covers columns 5-6 and rows 4-5; it keeps its own size and
    // is not stretched to the rectangle.
    EXPECT_EQ(DrawSymbol(m.get(), dc(marker), rect, 0, nullptr), S_OK);
    EXPECT_EQ(0xFF0000u, fill.At(2, 2));
    EXPECT_EQ(0xFF0000u, fill.At(9, 7));
    EXPECT_EQ(kBackground, fill.At(10, 7));
    // Across the middle (y 5): rows 4 and 5.
    EXPECT_EQ(0xFF0000u, line.At(2, 4));
    EXPECT_EQ(0xFF0000u, line.At(9, 5));
    EXPECT_EQ(kBackground, line.At(9, 6));
    EXPECT_EQ(kBackground, line.At(1, 5));
    // At the centre (6, 5).
    EXPECT_EQ(0xFF0000u, marker.At(5, 4));
    EXPECT_EQ(0xFF0000u, marker.At(6, 5));
    EXPECT_EQ(kBackground, marker.At(7, 5));

    EXPECT_EQ(DrawSymbol(nullptr, dc(fill), rect, 0, nullptr), E_POINTER);
    // A colour is a valid object but no symbol, so it fails on the missing interface and not as a
    // null.
    EXPECT_EQ(DrawSymbol(Colour(0).get(), dc(fill), rect, 0, nullptr), E_NOINTERFACE);
    { HalftonePalette palette(dc(fill)); }

    Ref<IPropertySupport> support = As<IPropertySupport>(f.get());
    EXPECT_EQ(ApplyEffects(support.get(), 50, 0, 0), S_OK);
    Surface half(12, 10, 72);
    EXPECT_EQ(DrawSymbol(f.get(), dc(half), rect, 0, nullptr), S_OK);
    // The low byte is blue, which the red fill lacks. What is left there is half of the
    // background's 255, about 0x7F.
    EXPECT_NEAR(0x7F, int(half.At(4, 4) & 0xFF), 1);
    EXPECT_EQ(ApplyEffects(nullptr, 50, 0, 0), E_POINTER);
}

}  // namespace
