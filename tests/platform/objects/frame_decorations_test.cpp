// The areas of the geometry stand-in (the geometry bag, overlay, growth and
// ring orientation) and the display stand-in's frame decorations and frame
// tracker: what they draw on a recording display, their outlines, their
// streams and XML.
#include <cmath>

#include "objects_test_util.h"
#include "platform/frame_decorations.h"

namespace {

Ref<IEnvelope> NewEnvelope(double x0, double y0, double x1, double y1) {
    Ref<IEnvelope> e = Make<IEnvelope>(CLSID_Envelope);
    EXPECT_EQ(S_OK, e->PutCoords(x0, y0, x1, y1));
    return e;
}
Ref<IPoint> Pt(double x, double y) {
    Ref<IPoint> p = Make<IPoint>(CLSID_Point);
    EXPECT_EQ(S_OK, p->PutCoords(x, y));
    return p;
}
// The vertices of all rings come as one flat list, ring after ring, each with its closing point: a
// polygon of two closed four-cornered rings gives ten.
std::vector<WKSPoint> Vertices(IUnknown* g) {
    Ref<IPointCollection> c = As<IPointCollection>(g);
    LONG n = 0;
    EXPECT_EQ(S_OK, c->get_PointCount(&n));
    std::vector<WKSPoint> v(static_cast<size_t>(n));
    // An empty geometry gives an empty list without asking for a range of no points.
    if (n) {
        EXPECT_EQ(S_OK, c->QueryWKSPoints(0, n, v.data()));
    }
    return v;
}
// Equal start and end points stand for a whole circle, as the densifying test uses it. The flag is
// converted because a COM true is -1, not 1.
Ref<ISegment> Arc(WKSPoint centre, WKSPoint from, WKSPoint to, bool ccw) {
    Ref<IArcSegment> a = Make<IArcSegment>(CLSID_CircularArc);
    EXPECT_EQ(S_OK, a->PutCoords(Pt(centre.X, centre.Y).get(), Pt(from.X, from.Y).get(), Pt(to.X, to.Y).get(),
                                 ccw ? VARIANT_TRUE : VARIANT_FALSE));
    return As<ISegment>(a.get());
}
// `fallback` names the type to assume when the document records none. If the read fails, the
// result is whatever the reader left in `out`, so callers check it before use.
template <class I> Ref<I> FromXml(const std::string& xml, const WCHAR* fallback) {
    Ref<I> out;
    EXPECT_EQ(S_OK, ReadXml(xml, out, fallback));
    return out;
}

// Gives a polygon with the extent that NewEnvelope would give as an envelope. Tests mix the two to
// show that both kinds are taken as areas.
Ref<IGeometry> Rect(double x0, double y0, double x1, double y1) {
    Ref<ISegmentCollection> p = Make<ISegmentCollection>(CLSID_Polygon);
    EXPECT_EQ(S_OK, p->SetRectangle(NewEnvelope(x0, y0, x1, y1).get()));
    return As<IGeometry>(p.get());
}
// Points are added in the order given. The caller decides the direction and closes the ring by
// repeating the first point: (4,4), (6,4), (6,6), (4,6), (4,4) is closed and runs anticlockwise.
Ref<IGeometry> PolygonOf(std::vector<WKSPoint> points) {
    Ref<IPointCollection> c = Make<IPointCollection>(CLSID_Polygon);
    EXPECT_EQ(S_OK, c->AddWKSPoints(LONG(points.size()), points.data()));
    return As<IGeometry>(c.get());
}
double AreaOf(IGeometry* g) {
    // A failed call leaves NaN, which is near no number, so the comparison fails too.
    double a = NAN;
    EXPECT_EQ(S_OK, As<IAreaGeometry>(g)->get_Area(&a));
    return a;
}
WKSEnvelope BoxOf(IGeometry* g) {
    Ref<IEnvelope> e;
    EXPECT_EQ(S_OK, g->get_Envelope(&e));
    WKSEnvelope b{NAN, NAN, NAN, NAN};
    e->QueryCoords(&b.XMin, &b.YMin, &b.XMax, &b.YMax);
    return b;
}
// The small tolerance absorbs rounding from overlay, growth and unit conversion.
void ExpectBox(IGeometry* g, double x0, double y0, double x1, double y1) {
    WKSEnvelope b = BoxOf(g);
    EXPECT_NEAR(x0, b.XMin, 1e-9);
    EXPECT_NEAR(y0, b.YMin, 1e-9);
    EXPECT_NEAR(x1, b.XMax, 1e-9);
    EXPECT_NEAR(y1, b.YMax, 1e-9);
}
// The bag holds the very parts it is given, not copies, so transforming the bag later also changes
// the caller's objects.
Ref<IGeometry> Bag(std::initializer_list<IGeometry*> parts) {
    Ref<IGeometryCollection> bag = Make<IGeometryCollection>(CLSID_GeometryBag);
    for (IGeometry* p : parts) EXPECT_EQ(S_OK, bag->AddGeometry(p, nullptr, nullptr));
    return As<IGeometry>(bag.get());
}

// A display that records what it is asked to draw, converting a point into
// `scale` map units.
Ref<IDisplay> RecordingDisplay(double scale = 1.0) {
    Ref<IDisplayTransformation> t = Make<IDisplayTransformation>(CLSID_DisplayTransformation);
    // 1000 * scale map units are shown over 1000 pixels, and at 72 pixels to the inch a pixel is
    // one point. With a scale of 2, one point is therefore 2000 / 1000 = 2 map units.
    EXPECT_EQ(S_OK, t->put_VisibleBounds(NewEnvelope(0, 0, 1000 * scale, 1000 * scale).get()));
    RECT frame{0, 0, 1000, 1000};
    EXPECT_EQ(S_OK, t->put_DeviceFrame(&frame));
    EXPECT_EQ(S_OK, t->put_Resolution(72));
    // The transformation object answers as the display too, so whoever draws on it converts with
    // the bounds set here.
    return As<IDisplay>(t.get());
}
// One recorded drawing. The decorations test expects kind 23 where a fill symbol paints an area
// and 22 where a line symbol draws the border.
struct Call {
    LONG kind;
    Ref<IGeometry> geometry;
    Ref<ISymbol> symbol;
};
// The calls come in the order they were made, which lets a test check what lies over what. The
// text is fetched because GetCall hands it out, but it is not kept.
std::vector<Call> CallsOf(IDisplay* display) {
    Ref<IDisplayRecord> record = As<IDisplayRecord>(display);
    LONG n = 0;
    EXPECT_EQ(S_OK, record->get_CallCount(&n));
    std::vector<Call> calls;
    for (LONG i = 0; i < n; ++i) {
        Call c{};
        BString text;
        EXPECT_EQ(S_OK, record->GetCall(i, &c.kind, &c.geometry, &text, &c.symbol));
        calls.push_back(std::move(c));
    }
    return calls;
}

// ---------------------------------------------------------------- areas
TEST(Areas, IntersectAndUnionOfPolygonsEnvelopesAndBags) {
    Ref<IGeometryTopology> a = As<IGeometryTopology>(Rect(0, 0, 10, 10).get());
    Ref<IGeometry> out;
    // The squares share the part from 5 to 10 in both directions, so the area is 5 * 5 = 25.
    ASSERT_EQ(S_OK, a->Intersect(Rect(5, 5, 20, 20).get(), keloGeometry2Dimension, &out));
    EXPECT_NEAR(25.0, AreaOf(out.get()), 1e-9);
    ExpectBox(out.get(), 5, 5, 10, 10);
    ASSERT_EQ(S_OK, a->Union(As<IGeometry>(NewEnvelope(5, 5, 20, 20).get()).get(), &out));
    // The shared 25 must be counted once, which leaves 300.
    EXPECT_NEAR(100 + 225 - 25, AreaOf(out.get()), 1e-9);
    // A bag is the union of its parts.
    Ref<IGeometry> bag = Bag({Rect(20, 0, 30, 10).get(), As<IGeometry>(NewEnvelope(40, 0, 50, 10).get()).get()});
    // Three squares of 100 that do not touch: the area is 300 and each stays a ring of its own.
    ASSERT_EQ(S_OK, a->Union(bag.get(), &out));
    EXPECT_NEAR(300.0, AreaOf(out.get()), 1e-9);
    LONG rings = 0;
    As<IPolygon>(out.get())->get_RingCount(&rings);
    EXPECT_EQ(3, rings);
    // Disjoint: an empty polygon.
    ASSERT_EQ(S_OK, a->Intersect(Rect(50, 50, 60, 60).get(), keloGeometry2Dimension, &out));
    // Having nothing in common is a success with an empty polygon, so callers have to ask for
    // emptiness and not test for null.
    VARIANT_BOOL empty = VARIANT_FALSE;
    out->get_IsEmpty(&empty);
    EXPECT_EQ(VARIANT_TRUE, empty);

    // Refusals: another dimension, a point, a polyline asked itself.
    EXPECT_EQ(E_INVALIDARG, a->Intersect(Rect(0, 0, 1, 1).get(), 2, &out));
    // `out` still held the empty polygon from before. A refused call clears it, so no stale result
    // can be taken for an answer.
    EXPECT_FALSE(out);
    EXPECT_EQ(E_INVALIDARG, a->Union(As<IGeometry>(Pt(1, 1).get()).get(), &out));
    EXPECT_EQ(E_POINTER, a->Union(Rect(0, 0, 1, 1).get(), nullptr));
    Ref<IPointCollection> line = Make<IPointCollection>(CLSID_Polyline);
    WKSPoint pts[] = {{0, 0}, {1, 1}};
    line->AddWKSPoints(2, pts);
    // The answer tells which side is no area: a bad argument gives E_INVALIDARG, while a polyline
    // asked to do the overlay itself gives E_NOTIMPL.
    EXPECT_EQ(E_NOTIMPL, As<IGeometryTopology>(line.get())->Union(Rect(0, 0, 1, 1).get(), &out));
}

TEST(Areas, AHoleStaysAHoleAndArcsAreDensified) {
    // A frame with a hole (the inner ring anticlockwise) cut by a rectangle.
    Ref<IGeometryCollection> framed = As<IGeometryCollection>(Rect(0, 0, 10, 10).get());
    Ref<IGeometry> hole = PolygonOf({{4, 4}, {6, 4}, {6, 6}, {4, 6}, {4, 4}});
    // Adding a polygon to a polygon adds its ring; running against the outer ring is what makes it
    // a hole.
    ASSERT_EQ(S_OK, framed->AddGeometry(hole.get(), nullptr, nullptr));
    Ref<IGeometry> out;
    ASSERT_EQ(S_OK, As<IGeometryTopology>(framed.get())->Intersect(Rect(0, 0, 5, 10).get(), 4, &out));
    // The cut keeps 5 * 10 = 50 of the frame and half of the 2 by 2 hole. Were the hole filled in,
    // the area would be 50 and not 48.
    EXPECT_NEAR(50 - 2, AreaOf(out.get()), 1e-9);

    Ref<ISegmentCollection> circle = Make<ISegmentCollection>(CLSID_Polygon);
    // Start and end are the same point, so this one segment is the full circle of radius 1.
    Ref<ISegment> arc = Arc({0, 0}, {1, 0}, {1, 0}, true);
    ASSERT_EQ(S_OK, circle->AddSegment(arc.get(), nullptr, nullptr));
    // The rectangle keeps the right half of the circle, pi / 2 or about 1.5708. Chords run inside
    // the curve, so the result falls a little short and needs the wider tolerance.
    ASSERT_EQ(S_OK, As<IGeometryTopology>(circle.get())->Intersect(Rect(0, -2, 2, 2).get(), 4, &out));
    EXPECT_NEAR(std::acos(-1.0) / 2, AreaOf(out.get()), 5e-3);  // chords of 1/1000 of the radius
}

TEST(Areas, BufferGrowsWithMitredCornersAndShrinks) {
    Ref<IGeometryTopology> a = As<IGeometryTopology>(Rect(0, 0, 10, 4).get());
    Ref<IGeometry> out;
    ASSERT_EQ(S_OK, a->Buffer(2, &out));
    ExpectBox(out.get(), -2, -2, 12, 6);
    // Growing by 2 on every side gives 14 by 8, or 112. Rounded corners would give the same box
    // but an area of about 108.6, so the area is what tells them apart.
    EXPECT_NEAR(14 * 8, AreaOf(out.get()), 1e-9);  // square corners, not rounded
    // A negative distance moves every side inwards: 0 to 10 becomes 1 to 9, and 0 to 4 becomes 1
    // to 3.
    ASSERT_EQ(S_OK, a->Buffer(-1, &out));
    ExpectBox(out.get(), 1, 1, 9, 3);
    ASSERT_EQ(S_OK, a->Buffer(0, &out));
    EXPECT_NEAR(40, AreaOf(out.get()), 1e-9);
    EXPECT_EQ(E_INVALIDARG, a->Buffer(NAN, &out));
}

TEST(Areas, ConstructOrientedClosesAndTurnsRings) {
    // An anticlockwise outer ring left open, and a clockwise hole.
    Ref<IGeometryCollection> p = As<IGeometryCollection>(PolygonOf({{0, 0}, {10, 0}, {10, 10}, {0, 10}}).get());
    // Going up, right and then down, this ring runs clockwise, so both rings start out the wrong
    // way round.
    ASSERT_EQ(S_OK, p->AddGeometry(PolygonOf({{2, 2}, {2, 4}, {4, 4}, {4, 2}, {2, 2}}).get(), nullptr, nullptr));
    Ref<IConstructPolygon> construct = As<IConstructPolygon>(p.get());
    ASSERT_TRUE(construct);
    ASSERT_EQ(S_OK, construct->ConstructOriented(VARIANT_TRUE));
    std::vector<WKSPoint> v = Vertices(p.get());
    // The outer ring came with four points and gains a closing one; the hole already had five.
    // Vertices 0 to 4 are thus the outer ring and 5 to 9 the hole.
    ASSERT_EQ(10u, v.size());
    // The outer ring now runs clockwise and is closed; the hole anticlockwise.
    EXPECT_EQ(0.0, v[0].X);
    EXPECT_EQ(0.0, v[0].Y);
    // Turning keeps the starting point and reverses the rest: the second vertex was (10,0) and is
    // now (0,10).
    EXPECT_EQ(0.0, v[1].X);
    EXPECT_EQ(10.0, v[1].Y);
    EXPECT_EQ(v[0].X, v[4].X);
    EXPECT_EQ(v[0].Y, v[4].Y);
    // Vertex 6 is the second of the hole, which was (2,4) before turning.
    EXPECT_EQ(4.0, v[6].X);
    EXPECT_EQ(2.0, v[6].Y);
    // The hole counts against the outer ring: 100 - 4 = 96.
    EXPECT_NEAR(96.0, AreaOf(As<IGeometry>(p.get()).get()), 1e-9);
}

// ---------------------------------------------------------------- the bag
TEST(GeometryBag, EnumeratesWhatItHoldsAndTransformsEveryPart) {
    Ref<IGeometry> r = Rect(0, 0, 2, 1);
    Ref<IGeometry> e = As<IGeometry>(NewEnvelope(5, 5, 6, 8).get());
    Ref<IGeometry> p = As<IGeometry>(Pt(-1, 3).get());
    Ref<IGeometry> bag = Bag({p.get(), r.get(), e.get()});
    Ref<IGeometryEnum> parts = As<IGeometryEnum>(bag.get());
    ASSERT_TRUE(parts);
    LONG n = 0;
    EXPECT_EQ(S_OK, parts->get_Count(&n));
    EXPECT_EQ(3, n);
    IGeometry* held[] = {p.get(), r.get(), e.get()};
    // The second pass shows that Reset goes back to the first part even after the end was reached.
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_EQ(S_OK, parts->Reset());
        for (IGeometry* expected : held) {
            Ref<IGeometry> part;
            ASSERT_EQ(S_OK, parts->Next(&part));
            // COM promises equal pointers for the same object just for IUnknown, so both sides are
            // compared through it.
            EXPECT_EQ(As<IUnknown>(expected).get(), As<IUnknown>(part.get()).get());
        }
        Ref<IGeometry> past;
        EXPECT_EQ(S_FALSE, parts->Next(&past));
        EXPECT_FALSE(past);
    }
    EXPECT_EQ(E_POINTER, parts->Next(nullptr));
    ASSERT_EQ(S_OK, As<ITransform2D>(bag.get())->Move(1, 1));
    // Before the move the three parts reached from (-1,0) to (6,8).
    ExpectBox(bag.get(), 0, 1, 7, 9);
    ExpectBox(r.get(), 1, 1, 3, 2);  // the parts themselves moved
    // Scaled about the bag's centre; an envelope cannot be turned.
    ASSERT_EQ(S_OK, As<ITransform2D>(bag.get())->Scale(nullptr, 2, 2));
    // The centre of the moved bag is (3.5,5). Doubling the half width of 3.5 and the half height
    // of 4 gives 7 and 8 on either side of it.
    ExpectBox(bag.get(), -3.5, -3, 10.5, 13);
    EXPECT_EQ(E_NOTIMPL, As<ITransform2D>(bag.get())->Rotate(nullptr, 1));
}

TEST(GeometryBag, StreamAndXmlRoundTrip) {
    Ref<IGeometry> bag = Bag({Rect(0, 0, 2, 1).get(), As<IGeometry>(NewEnvelope(5, 5, 6, 8).get()).get()});
    Bytes bytes = Saved(bag.get());
    // Version 1, a count of 2, two object records, then a null reference;
    // a copy holds copies.
    ASSERT_GE(bytes.size(), 6u);
    // The version takes two bytes and the count four, both with the low byte first. The size check
    // above must be fatal, or the range could run past the end.
    EXPECT_EQ(Bytes({1, 0, 2, 0, 0, 0}), Bytes(bytes.begin(), bytes.begin() + 6));
    Ref<IGeometry> back = Loaded<IGeometry>(CLSID_GeometryBag, bytes);
    // Saving the loaded bag again must give the same bytes, which catches anything lost or
    // reordered on the way.
    EXPECT_EQ(bytes, Saved(back.get()));
    ExpectBox(back.get(), 0, 0, 6, 8);

    std::string xml = XmlOf(bag.get());
    EXPECT_NE(std::string::npos, xml.find("GeometryBag"));
    Ref<IGeometry> read = FromXml<IGeometry>(xml, u"GeometryBag");
    ASSERT_TRUE(read);
    EXPECT_EQ(xml, XmlOf(read.get()));
}

// ---------------------------------------------------------------- decorations
TEST(FrameDecorations, NewOnesHoldNoSymbolAndDrawNothing) {
    for (const CLSID* clsid : {&CLSID_SymbolBorder, &CLSID_SymbolBackground}) {
        Ref<IFrameGap> gap = Make<IFrameGap>(*clsid);
        ASSERT_TRUE(gap);
        // The 7s show that the zeros are written by the getters.
        double h = 7, v = 7;
        EXPECT_EQ(S_OK, gap->get_HorizontalGap(&h));
        EXPECT_EQ(S_OK, gap->get_VerticalGap(&v));
        EXPECT_EQ(0.0, h);
        EXPECT_EQ(0.0, v);
    }
    Ref<ILineSymbol> line;
    // Having no symbol is a success with a null result and not an error.
    EXPECT_EQ(S_OK, Make<IFrameDecoration>(CLSID_SymbolBorder)->get_LineSymbol(&line));
    EXPECT_FALSE(line);
    Ref<IFillSymbol> fill;
    EXPECT_EQ(S_OK, Make<ISymbolBackground>(CLSID_SymbolBackground)->get_FillSymbol(&fill));
    EXPECT_FALSE(fill);
    EXPECT_EQ(S_OK, Make<ISymbolBackground>(CLSID_SymbolShadow)->get_FillSymbol(&fill));
    EXPECT_FALSE(fill);

    Ref<IDisplay> d = RecordingDisplay();
    Ref<IGeometry> frame = Rect(0, 0, 10, 10);
    EXPECT_EQ(S_OK, Make<IBorder>(CLSID_SymbolBorder)->Draw(d.get(), frame.get()));
    EXPECT_EQ(S_OK, Make<IBackground>(CLSID_SymbolBackground)->Draw(d.get(), frame.get()));
    EXPECT_EQ(S_OK, Make<IShadow>(CLSID_SymbolShadow)->Draw(d.get(), frame.get()));
    // Drawing without a symbol succeeds and leaves no call on the display, so callers need not
    // check for a symbol first.
    EXPECT_TRUE(CallsOf(d.get()).empty());
}

TEST(FrameDecorations, EachDrawsWhatItsOutlineIsThroughTheDisplay) {
    // Two map units per point.
    Ref<IDisplay> d = RecordingDisplay(2.0);
    Ref<IGeometry> frame = Rect(0, 0, 100, 50);

    Ref<IBorder> border = Make<IBorder>(CLSID_SymbolBorder);
    Ref<ILineSymbol> line = Make<ILineSymbol>(CLSID_LineSymbol);
    // Widths, gaps and offsets are in points. At two map units per point this line is 4 units
    // wide, and the border's gaps of 3 and 1 become 6 and 2 units.
    line->put_Width(2);
    ASSERT_EQ(S_OK, As<IFrameDecoration>(border.get())->put_LineSymbol(line.get()));
    As<IFrameGap>(border.get())->put_HorizontalGap(3);
    As<IFrameGap>(border.get())->put_VerticalGap(1);

    Ref<IBackground> background = Make<IBackground>(CLSID_SymbolBackground);
    Ref<IFillSymbol> fill = Make<IFillSymbol>(CLSID_SolidFillSymbol);
    ASSERT_EQ(S_OK, As<ISymbolBackground>(background.get())->put_FillSymbol(fill.get()));
    As<IFrameGap>(background.get())->put_HorizontalGap(2);
    As<IFrameGap>(background.get())->put_VerticalGap(2);

    Ref<IShadow> shadow = Make<IShadow>(CLSID_SymbolShadow);
    ASSERT_EQ(S_OK, As<ISymbolBackground>(shadow.get())->put_FillSymbol(fill.get()));
    // Unlike a gap, an offset shifts the frame without growing it: (4,-3) points move it by (8,-6)
    // map units.
    shadow->put_HorizontalOffset(4);
    shadow->put_VerticalOffset(-3);

    // The record keeps the order of these three calls, so calls[0] is the shadow, calls[1] the
    // background and calls[2] the border.
    ASSERT_EQ(S_OK, shadow->Draw(d.get(), frame.get()));
    ASSERT_EQ(S_OK, background->Draw(d.get(), frame.get()));
    ASSERT_EQ(S_OK, border->Draw(d.get(), As<IGeometry>(NewEnvelope(0, 0, 100, 50).get()).get()));
    std::vector<Call> calls = CallsOf(d.get());
    ASSERT_EQ(3u, calls.size());
    EXPECT_EQ(23, calls[0].kind);
    ExpectBox(calls[0].geometry.get(), 8, -6, 108, 44);
    EXPECT_EQ(23, calls[1].kind);
    // A gap of 2 points is 4 map units on each side: 0 to 100 becomes -4 to 104.
    ExpectBox(calls[1].geometry.get(), -4, -4, 104, 54);
    EXPECT_EQ(22, calls[2].kind);
    // This is the path the line follows, the frame grown by the gaps alone; half of the line's
    // width falls outside it.
    ExpectBox(calls[2].geometry.get(), -6, -2, 106, 52);
    EXPECT_NEAR(112 * 54, AreaOf(calls[2].geometry.get()), 1e-6);  // mitred: a rectangle
    EXPECT_TRUE(As<IFillSymbol>(calls[0].symbol.get()));
    EXPECT_TRUE(As<ILineSymbol>(calls[2].symbol.get()));

    // Outlines: the painted areas; the border's reaches half its line width
    // (1 point) further.
    Ref<IPolygon> outline;
    ASSERT_EQ(S_OK, shadow->GetOutline(d.get(), frame.get(), &outline));
    ExpectBox(As<IGeometry>(outline.get()).get(), 8, -6, 108, 44);
    ASSERT_EQ(S_OK, background->GetOutline(d.get(), frame.get(), &outline));
    ExpectBox(As<IGeometry>(outline.get()).get(), -4, -4, 104, 54);
    ASSERT_EQ(S_OK, border->GetOutline(d.get(), frame.get(), &outline));
    // The drawn path lies at -6 and -2. Half the line's width, 2 map units, takes the outline on
    // to -8 and -4.
    ExpectBox(As<IGeometry>(outline.get()).get(), -8, -4, 108, 54);

    // A bag frame is the union of its parts; a point is no area.
    ASSERT_EQ(S_OK, background->GetOutline(d.get(), Bag({Rect(0, 0, 1, 1).get(), Rect(10, 0, 11, 1).get()}).get(),
                                           &outline));
    // Grown by 4 units, the squares reach from -4 to 5 and from 6 to 15. They stay one unit apart,
    // so the union keeps two rings.
    LONG rings = 0;
    outline->get_RingCount(&rings);
    EXPECT_EQ(2, rings);
    EXPECT_EQ(E_INVALIDARG, border->GetOutline(d.get(), As<IGeometry>(Pt(0, 0).get()).get(), &outline));
    // The two rings of the previous answer are cleared by the refused call.
    EXPECT_FALSE(outline);
    EXPECT_EQ(E_POINTER, border->Draw(nullptr, frame.get()));
    EXPECT_EQ(E_POINTER, shadow->GetOutline(d.get(), nullptr, &outline));
    EXPECT_EQ(E_POINTER, background->GetOutline(d.get(), frame.get(), nullptr));
}

TEST(FrameDecorations, StreamsXmlAndCopies) {
    Ref<IBorder> border = Make<IBorder>(CLSID_SymbolBorder);
    Ref<ILineSymbol> line = Make<ILineSymbol>(CLSID_LineSymbol);
    As<IFrameDecoration>(border.get())->put_LineSymbol(line.get());
    As<IFrameGap>(border.get())->put_HorizontalGap(1.5);
    As<IFrameGap>(border.get())->put_VerticalGap(-2);
    Bytes bytes = Saved(border.get());
    Bytes tail = Concat({F64(1.5), F64(-2)});
    EXPECT_EQ(Bytes({1, 0}), Bytes(bytes.begin(), bytes.begin() + 2));
    // The gaps are the last thing written, two doubles of eight bytes each, the horizontal one
    // first. Counting from the end avoids depending on the length of the symbol's record.
    EXPECT_EQ(tail, Bytes(bytes.end() - 16, bytes.end()));
    Ref<IBorder> back = Loaded<IBorder>(CLSID_SymbolBorder, bytes);
    EXPECT_EQ(bytes, Saved(back.get()));

    Ref<IShadow> shadow = Make<IShadow>(CLSID_SymbolShadow);
    shadow->put_HorizontalOffset(4);
    shadow->put_VerticalOffset(-3);
    // Version 1, a null fill symbol record, the offsets.
    Bytes shadowBytes = Saved(shadow.get());
    EXPECT_EQ(Concat({F64(4), F64(-3)}), Bytes(shadowBytes.end() - 16, shadowBytes.end()));
    EXPECT_EQ(shadowBytes, Saved(Loaded<IShadow>(CLSID_SymbolShadow, shadowBytes).get()));

    Ref<IBackground> background = Make<IBackground>(CLSID_SymbolBackground);
    // The three differ in what they hold: the border a symbol and gaps, the shadow offsets but no
    // symbol, the background nothing but defaults. The casts give the list one element type.
    for (IUnknown* object : {static_cast<IUnknown*>(border.get()), static_cast<IUnknown*>(shadow.get()),
                             static_cast<IUnknown*>(background.get())}) {
        std::string xml = XmlOf(object);
        // The fallback is Border for all three, yet the shadow and the background come back as
        // themselves, so a type recorded in the document goes before the fallback.
        Ref<IUnknown> read = FromXml<IUnknown>(xml, u"Border");
        ASSERT_TRUE(read);
        EXPECT_EQ(xml, XmlOf(read.get()));
        Ref<IClone> copy;
        ASSERT_EQ(S_OK, As<IClone>(object)->Clone(&copy));
        // Comparing the saved bytes covers everything that is persisted, without asking for each
        // property.
        EXPECT_EQ(Saved(object), Saved(copy.get()));
    }
    EXPECT_NE(std::string::npos, XmlOf(border.get()).find("<HorizontalGap>1.5</HorizontalGap>"));
}

TEST(FrameDecorations, FallbackTypesReadTheDecorations) {
    // `type` is the fallback name handed to the reader, and `clsid` the class that must come out
    // of it.
    const struct {
        const WCHAR* type;
        const CLSID* clsid;
    } cases[] = {{u"Border", &CLSID_SymbolBorder}, {u"Background", &CLSID_SymbolBackground},
                 {u"Shadow", &CLSID_SymbolShadow}};
    for (const auto& c : cases) {
        // A document that records no type is read as the fallback's class.
        std::string xml = XmlOf(Make<IUnknown>(*c.clsid).get());
        Ref<IPersistStream> read = FromXml<IPersistStream>(xml, c.type);
        ASSERT_TRUE(read);
        CLSID clsid{};
        read->GetClassID(&clsid);
        EXPECT_EQ(*c.clsid, clsid);
    }
}

TEST(PolygonTracker, KeepsWhatItIsGiven) {
    Ref<IEnvelopeTracker> tracker = Make<IEnvelopeTracker>(CLSID_PolygonTracker);
    ASSERT_TRUE(tracker);
    Ref<IGeometry> frame = Rect(0, 0, 1, 1);
    EXPECT_EQ(S_OK, tracker->put_Geometry(frame.get()));
    EXPECT_EQ(S_OK, tracker->put_FirstOption(VARIANT_TRUE));
    Ref<IGeometry> held;
    EXPECT_EQ(S_OK, tracker->get_Geometry(&held));
    // The tracker hands back the object it was given and not a copy.
    EXPECT_EQ(frame.get(), held.get());
    // 7 is no boolean of COM's, so the FALSE below was written by the getter. It also shows that
    // setting the first option leaves the second alone.
    VARIANT_BOOL first = 0, second = 7;
    tracker->get_FirstOption(&first);
    tracker->get_SecondOption(&second);
    EXPECT_EQ(VARIANT_TRUE, first);
    EXPECT_EQ(VARIANT_FALSE, second);
}

}  // namespace
