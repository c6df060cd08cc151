// Curves: polylines and polygons of parts, paths, rings, lines and arcs;
// their collections, distance queries, transformations, streams, XML and
// the projection between geographic and web Mercator coordinates.
#include <cmath>

#include "objects_test_util.h"

namespace {

// The helpers here build points, segments and point collections through the COM interfaces and
// read results back as plain WKSPoint values, checking each result code as they go. The tests then
// reach one object through several interfaces with As, for instance adding segments through one
// and counting vertices through another. Shapes are small enough for the expected lengths, centres
// and bytes to be worked out by hand. Transformations, simplification and projection change the
// object in place, so the order of calls within a test matters.
Ref<IPoint> Pt(double x, double y) {
    Ref<IPoint> p = Make<IPoint>(CLSID_Point);
    EXPECT_EQ(p->PutCoords(x, y), S_OK);
    return p;
}
// Starting from NaN makes a coordinate that was never written fail any comparison, since NaN
// equals nothing.
WKSPoint XY(IPoint* p) {
    WKSPoint w{NAN, NAN};
    EXPECT_EQ(p->QueryCoords(&w.X, &w.Y), S_OK);
    return w;
}
Ref<IPointCollection> Curve(REFCLSID clsid, std::vector<WKSPoint> points) {
    Ref<IPointCollection> c = Make<IPointCollection>(clsid);
    EXPECT_EQ(c->AddWKSPoints(LONG(points.size()), points.data()), S_OK);
    return c;
}
// Both ends must lie equally far from the centre to describe a circular arc. Two arcs join them,
// and ccw picks which: from (2,0) to (0,2) about the origin it is a quarter circle one way and
// three quarters the other.
Ref<ISegment> Arc(WKSPoint centre, WKSPoint from, WKSPoint to, bool ccw) {
    Ref<IArcSegment> a = Make<IArcSegment>(CLSID_CircularArc);
    EXPECT_EQ(a->PutCoords(Pt(centre.X, centre.Y).get(), Pt(from.X, from.Y).get(), Pt(to.X, to.Y).get(),
                           ccw ? VARIANT_TRUE : VARIANT_FALSE),
              S_OK);
    return As<ISegment>(a.get());
}
// Returned as ISegment, so that lines and arcs can be passed to AddSegment alike.
Ref<ISegment> LineOf(WKSPoint from, WKSPoint to) {
    Ref<ILineSegment> l = Make<ILineSegment>(CLSID_Line);
    EXPECT_EQ(l->PutCoords(Pt(from.X, from.Y).get(), Pt(to.X, to.Y).get()), S_OK);
    return As<ISegment>(l.get());
}
// Reads the vertices of all parts in one run. An empty geometry gives an empty vector without a
// query, as there is no buffer to pass then.
std::vector<WKSPoint> Vertices(IUnknown* g) {
    Ref<IPointCollection> c = As<IPointCollection>(g);
    LONG n = 0;
    EXPECT_EQ(c->get_PointCount(&n), S_OK);
    std::vector<WKSPoint> out(static_cast<size_t>(n));
    if (n) {
        EXPECT_EQ(c->QueryWKSPoints(0, n, out.data()), S_OK);
    }
    return out;
}
// With ratio set, distance is a fraction of the whole length, so 0.5 is the middle; otherwise it
// is a length along the curve.
WKSPoint PointAt(IUnknown* g, double distance, LONG extension = keloNoExtension, bool ratio = false) {
    Ref<IPoint> p = Make<IPoint>(CLSID_Point);
    EXPECT_EQ(As<ICurve>(g)->QueryPoint(extension, distance, ratio ? VARIANT_TRUE : VARIANT_FALSE, p.get()), S_OK);
    return XY(p.get());
}
LONG Count(IUnknown* g) {
    // Starts at -1 so that a call which writes nothing is not mistaken for a count of zero.
    LONG n = -1;
    EXPECT_EQ(As<ISegmentCollection>(g)->get_SegmentCount(&n), S_OK);
    return n;
}

// The numbers are positions in the method table, counted from zero with IUnknown's three first.
// Slots 11 and 18 are also called by number in tests below, so moving those methods breaks more
// than this test.
TEST(CurveSlots, AreTheOnesCallersUse) {
    EXPECT_EQ(Slot(&IPointCollection::get_PointCount), 3u);
    EXPECT_EQ(Slot(&IPointCollection::get_Point), 4u);
    EXPECT_EQ(Slot(&IPointCollection::AddPoint), 5u);
    EXPECT_EQ(Slot(&IPointCollection::AddPointCollection), 11u);
    EXPECT_EQ(Slot(&IPointCollection::QueryPoint), 15u);
    EXPECT_EQ(Slot(&IPointCollection::AddWKSPoints), 16u);
    EXPECT_EQ(Slot(&IPointCollection::QueryWKSPoints), 19u);
    EXPECT_EQ(Slot(&ISegmentCollection::get_SegmentCount), 3u);
    EXPECT_EQ(Slot(&ISegmentCollection::get_Segment), 4u);
    EXPECT_EQ(Slot(&ISegmentCollection::AddSegment), 5u);
    EXPECT_EQ(Slot(&ISegmentCollection::QuerySegments), 14u);
    EXPECT_EQ(Slot(&ISegmentCollection::SetRectangle), 16u);
    EXPECT_EQ(Slot(&IGeometryCollection::get_Geometry), 4u);
    EXPECT_EQ(Slot(&IGeometryCollection::AddGeometry), 5u);
    EXPECT_EQ(Slot(&IGeometryCollection::AddGeometries), 7u);
    EXPECT_EQ(Slot(&ILineSegment::get_Angle), 31u);
    EXPECT_EQ(Slot(&IPolygon::get_RingCount), 36u);
    EXPECT_EQ(Slot(&IPolygon::QueryRings), 37u);
    EXPECT_EQ(Slot(&IGeometryCopyFlag::put_CopyFlag), 18u);
    EXPECT_EQ(Slot(&IGeometryTopology::Simplify), 5u);
    EXPECT_EQ(Slot(&IPolycurve::get_Centroid), 4u);
    EXPECT_EQ(Slot(&IPolycurve::QueryCentroid), 6u);
}

TEST(Curves, PointsAreCountedAcrossPartsAndHandedOutAsCopies) {
    Ref<IPointCollection> line = Curve(CLSID_Polyline, {{0, 0}, {1, 0}});
    Ref<IGeometryCollection> parts = As<IGeometryCollection>(line.get());
    ASSERT_EQ(parts->AddGeometry(As<IGeometry>(Curve(CLSID_Path, {{5, 5}, {6, 6}, {7, 5}}).get()).get(), nullptr,
                                 nullptr),
              S_OK);
    LONG n = 0;
    EXPECT_EQ(parts->get_GeometryCount(&n), S_OK);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(line->get_PointCount(&n), S_OK);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(Count(line.get()), 3);  // one segment, then two

    // get_Point hands out a copy: moving it leaves the vertex alone.
    Ref<IPoint> third;
    // Indexes run on across parts: the first part holds vertices 0 and 1, so 2 is the first vertex
    // of the second part.
    ASSERT_EQ(line->get_Point(2, &third), S_OK);
    EXPECT_EQ(XY(third.get()).X, 5.0);
    EXPECT_EQ(third->PutCoords(99, 99), S_OK);
    EXPECT_EQ(Vertices(line.get())[2].X, 5.0);
    EXPECT_EQ(line->get_Point(5, &third), E_INVALIDARG);

    // Updates, insertion by index, removal.
    EXPECT_EQ(line->UpdatePoint(0, Pt(-1, 0).get()), S_OK);
    VARIANT before;
    // The position is passed as a VARIANT holding a 32-bit integer. Index 1 puts the new point
    // between the first two vertices, making six in all.
    before.vt = VT_I4;
    before.lVal = 1;
    EXPECT_EQ(line->AddPoint(Pt(0.5, 0.5).get(), &before, nullptr), S_OK);
    std::vector<WKSPoint> v = Vertices(line.get());
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(v[0].X, -1.0);
    EXPECT_EQ(v[1].X, 0.5);
    EXPECT_EQ(line->RemovePoints(1, 1), S_OK);
    // Of the five vertices left only one remains from index 4, so removing two is refused and none
    // is removed.
    EXPECT_EQ(line->RemovePoints(4, 2), E_INVALIDARG);
    EXPECT_EQ(Vertices(line.get()).size(), 5u);

    // A part handed out is a copy too; a part added is copied.
    Ref<IGeometry> path;
    ASSERT_EQ(parts->get_Geometry(1, &path), S_OK);
    EXPECT_TRUE(As<IPath>(path.get()));
    As<IPointCollection>(path.get())->UpdatePoint(0, Pt(50, 50).get());
    EXPECT_EQ(Vertices(line.get())[2].X, 5.0);

    Ref<IPolygon> polygon = Make<IPolygon>(CLSID_Polygon);
    // The temporary vector lives only until the end of this statement, so the polygon has to copy
    // the points during the call.
    As<IPointCollection>(polygon.get())->AddWKSPoints(3, std::vector<WKSPoint>{{0, 0}, {0, 1}, {1, 1}}.data());
    ASSERT_EQ(As<IGeometryCollection>(polygon.get())->get_Geometry(0, &path), S_OK);
    // The part of a polygon is handed out as a ring, where that of a polyline is a path. It counts
    // as a ring although its three points are not closed.
    EXPECT_TRUE(As<IRing>(path.get()));
    EXPECT_EQ(polygon->get_RingCount(&n), S_OK);
    EXPECT_EQ(n, 1);
}

// Slot 11 appends another collection's points to the last part; the
// polyline is also made by its second class identifier.
TEST(Curves, APointCollectionIsAppendedThroughItsSlot) {
    Ref<IPointCollection> line = Make<IPointCollection>(CLSID_PolylineSecondName);
    ASSERT_TRUE(line);
    EXPECT_TRUE(As<IPolyline>(line.get()));
    Ref<IPointCollection> path = Curve(CLSID_Path, {{1, 2}, {3, 4}});
    // The same points are added twice, first by slot number and then by name. Two and two give
    // four vertices, the last again (3,4).
    EXPECT_EQ(CallSlot(line.get(), 11, static_cast<IPointCollection*>(path.get())), S_OK);
    EXPECT_EQ(line->AddPointCollection(path.get()), S_OK);
    std::vector<WKSPoint> v = Vertices(line.get());
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[3].X, 3.0);
    EXPECT_EQ(v[3].Y, 4.0);
    EXPECT_EQ(line->AddPointCollection(nullptr), E_POINTER);
}

// Polygons carry a flag for those who copy them: 1 when new, kept as set,
// not copied.
TEST(Curves, PolygonsKeepTheirCopyFlag) {
    Ref<IGeometryCopyFlag> flag = Make<IGeometryCopyFlag>(CLSID_Polygon);
    LONG value = 0;
    EXPECT_EQ(flag->get_CopyFlag(&value), S_OK);
    EXPECT_EQ(value, 1);
    // Slot 18 is put_CopyFlag, as the slot test pins it.
    EXPECT_EQ(CallSlot(flag.get(), 18, LONG(0)), S_OK);
    EXPECT_EQ(flag->get_CopyFlag(&value), S_OK);
    EXPECT_EQ(value, 0);
    Ref<IClone> copy;
    ASSERT_EQ(As<IClone>(flag.get())->Clone(&copy), S_OK);
    EXPECT_EQ(As<IGeometryCopyFlag>(copy.get())->get_CopyFlag(&value), S_OK);
    // The source holds 0 by now, so 1 shows that the clone starts with the value of a new polygon.
    EXPECT_EQ(value, 1);
    EXPECT_FALSE(As<IGeometryCopyFlag>(Make<IUnknown>(CLSID_Polyline).get()));
}

TEST(Curves, SegmentsContinueAPartOrBeginANewOne) {
    Ref<ISegmentCollection> line = Make<ISegmentCollection>(CLSID_Polyline);
    EXPECT_EQ(line->AddSegment(LineOf({0, 0}, {2, 0}).get(), nullptr, nullptr), S_OK);
    // The arc starts at (2,0), where the line ended, so it continues the same part. It ends at
    // (2,2); the next line starts at (9,9) and therefore opens a second part.
    EXPECT_EQ(line->AddSegment(Arc({2, 1}, {2, 0}, {2, 2}, true).get(), nullptr, nullptr), S_OK);
    EXPECT_EQ(line->AddSegment(LineOf({9, 9}, {10, 9}).get(), nullptr, nullptr), S_OK);  // not joined
    LONG parts = 0;
    EXPECT_EQ(As<IGeometryCollection>(line.get())->get_GeometryCount(&parts), S_OK);
    EXPECT_EQ(parts, 2);
    EXPECT_EQ(Count(line.get()), 3);
    // QuerySegments fills raw pointers that each carry a reference, which the loop below gives
    // back.
    ISegment* got[3] = {};
    ASSERT_EQ(line->QuerySegments(0, 3, got), S_OK);
    EXPECT_TRUE(As<ILineSegment>(got[0]));
    EXPECT_TRUE(As<IArcSegment>(got[1]));
    EXPECT_FALSE(As<ILineSegment>(got[1]));
    EXPECT_TRUE(As<ILineSegment>(got[2]));
    for (ISegment* s : got) s->Release();
    // Three segments exist, so two from index 2 would run past the end, and the request is
    // refused.
    EXPECT_EQ(line->QuerySegments(2, 2, got), E_INVALIDARG);

    // A path is one part: a disjoint segment is joined by a straight one.
    Ref<ISegmentCollection> path = Make<ISegmentCollection>(CLSID_Path);
    path->AddSegment(LineOf({0, 0}, {1, 0}).get(), nullptr, nullptr);
    // The gap from (1,0) to (5,0) is filled by a line of its own: two segments added give three,
    // with four vertices.
    path->AddSegment(LineOf({5, 0}, {6, 0}).get(), nullptr, nullptr);
    EXPECT_EQ(Count(path.get()), 3);
    EXPECT_EQ(Vertices(path.get()).size(), 4u);

    // A polygon of an envelope: one clockwise ring, closed.
    Ref<IEnvelope> e = Make<IEnvelope>(CLSID_Envelope);
    e->PutCoords(0, 0, 4, 2);
    Ref<ISegmentCollection> polygon = Make<ISegmentCollection>(CLSID_Polygon);
    ASSERT_EQ(polygon->SetRectangle(e.get()), S_OK);
    std::vector<WKSPoint> ring = Vertices(polygon.get());
    ASSERT_EQ(ring.size(), 5u);
    // The second vertex is (0,2), so the ring goes up the left side first, which is clockwise. The
    // fifth vertex repeats the first, and the area comes out positive for this direction.
    EXPECT_EQ(ring[1].X, 0.0);
    EXPECT_EQ(ring[1].Y, 2.0);
    EXPECT_EQ(ring[4].X, ring[0].X);
    double area = 0;
    EXPECT_EQ(As<IPolycurve>(polygon.get())->get_Area(&area), S_OK);
    EXPECT_EQ(area, 8.0);
    EXPECT_EQ(line->SetRectangle(e.get()), E_NOTIMPL);
}

TEST(Curves, DistancesRunAlongLinesAndArcs) {
    // A quarter circle of radius 2 about the origin, counter-clockwise.
    Ref<ISegment> arc = Arc({0, 0}, {2, 0}, {0, 2}, true);
    double length = 0;
    EXPECT_EQ(arc->get_Length(&length), S_OK);
    // Radius times angle: 2 times a quarter turn of pi/2 is pi.
    EXPECT_DOUBLE_EQ(length, M_PI);
    // Half of the quarter turn is 45 degrees, which at radius 2 is the point (sqrt 2, sqrt 2).
    WKSPoint half = PointAt(arc.get(), 0.5, keloNoExtension, true);
    EXPECT_NEAR(half.X, std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(half.Y, std::sqrt(2.0), 1e-12);
    Ref<ILineSegment> tangent = Make<ILineSegment>(CLSID_Line);
    ASSERT_EQ(arc->QueryTangent(keloNoExtension, 0, VARIANT_FALSE, 3, tangent.get()), S_OK);
    double angle = 0;
    EXPECT_EQ(tangent->get_Angle(&angle), S_OK);
    EXPECT_NEAR(angle, M_PI / 2, 1e-12);  // straight up at its start
    // A failing call is turned into 0, so the value left in length from the arc cannot be compared
    // by mistake.
    EXPECT_DOUBLE_EQ(As<ICurve>(tangent.get())->get_Length(&length) == S_OK ? length : 0, 3.0);
    // Clockwise the other way round: three quarters.
    EXPECT_EQ(Arc({0, 0}, {2, 0}, {0, 2}, false)->get_Length(&length), S_OK);
    EXPECT_DOUBLE_EQ(length, 3 * M_PI);
    // The envelope of a half circle reaches its top.
    Ref<IEnvelope> box;
    // Both ends lie at Y 0 and only the arc between them passes (0,1), so a box built from the
    // vertices alone would give 0 here.
    ASSERT_EQ(Arc({0, 0}, {1, 0}, {-1, 0}, true)->get_Envelope(&box), S_OK);
    double y1 = 0;
    EXPECT_EQ(box->get_YMax(&y1), S_OK);
    EXPECT_NEAR(y1, 1.0, 1e-6);

    // Along a polyline across its vertex; beyond the ends held, or extended
    // along the tangents.
    Ref<IPointCollection> line = Curve(CLSID_Polyline, {{0, 0}, {3, 0}, {3, 4}});
    // The polyline is 3 + 4 = 7 long. Distance 5 uses up the first segment and goes 2 up the
    // second.
    WKSPoint p = PointAt(line.get(), 5);
    EXPECT_EQ(p.X, 3.0);
    EXPECT_EQ(p.Y, 2.0);
    EXPECT_EQ(PointAt(line.get(), -2).X, 0.0);
    // With the extension, -2 goes back along the first segment's direction; without it the point
    // stays at the start. Likewise 9 is 2 beyond the end, giving Y 4 when held and 6 when
    // extended.
    EXPECT_EQ(PointAt(line.get(), -2, keloExtendTangentAtFrom).X, -2.0);
    EXPECT_EQ(PointAt(line.get(), 9).Y, 4.0);
    EXPECT_EQ(PointAt(line.get(), 9, keloExtendTangents).Y, 6.0);

    // The centre point (area interface, slot 4 and slot 6) of a curve is
    // halfway along it; of a polygon, its centre of area.
    Ref<IPoint> centre;
    ASSERT_EQ(As<IPolycurve>(line.get())->get_CenterPoint(&centre), S_OK);
    // Halfway along a length of 7 is 3.5: the first 3 reach the corner and 0.5 is left going up.
    EXPECT_EQ(XY(centre.get()).X, 3.0);
    EXPECT_EQ(XY(centre.get()).Y, 0.5);
    Ref<IPointCollection> triangle = Curve(CLSID_Polygon, {{0, 0}, {0, 3}, {3, 0}, {0, 0}});
    Ref<IPoint> filled = Make<IPoint>(CLSID_Point);
    ASSERT_EQ(As<IPolycurve>(triangle.get())->QueryCentroid(filled.get()), S_OK);
    // The centre of area of a triangle is the mean of its corners, here (0 + 0 + 3) / 3 = 1 on
    // both axes.
    EXPECT_DOUBLE_EQ(XY(filled.get()).X, 1.0);
    EXPECT_DOUBLE_EQ(XY(filled.get()).Y, 1.0);
    ASSERT_EQ(As<IPolycurve>(LineOf({0, 0}, {4, 2}).get())->get_CenterPoint(&centre), S_OK);
    EXPECT_EQ(XY(centre.get()).X, 2.0);
    Ref<IPolycurve> emptyLine = Make<IPolycurve>(CLSID_Polyline);
    // An empty curve has no centre. The result is S_FALSE, which still counts as success, and the
    // caller's point is emptied, so the (1,1) from the triangle does not linger in it.
    EXPECT_EQ(emptyLine->QueryCentroid(filled.get()), S_FALSE);
    VARIANT_BOOL empty = VARIANT_FALSE;
    filled->get_IsEmpty(&empty);
    EXPECT_EQ(empty, VARIANT_TRUE);
}

TEST(Curves, TransformationsKeepArcsWhereTheShapeSurvives) {
    // Each use needs a fresh line, because the transformations change the geometry itself.
    auto arcLine = [] {
        Ref<ISegmentCollection> s = Make<ISegmentCollection>(CLSID_Polyline);
        s->AddSegment(Arc({0, 0}, {1, 0}, {0, 1}, true).get(), nullptr, nullptr);
        return s;
    };
    auto hasArcs = [](IUnknown* g) {
        VARIANT_BOOL arcs = VARIANT_FALSE;
        EXPECT_EQ(As<ICurveDensify>(g)->get_HasArcs(&arcs), S_OK);
        return arcs == VARIANT_TRUE;
    };
    Ref<ISegmentCollection> moved = arcLine();
    Ref<ITransform2D> t = As<ITransform2D>(moved.get());
    // Following the arc's end (0,1): the move gives (10,1), half a turn about (10,0) gives
    // (10,-1), and doubling from the same point gives (10,-2). All three steps keep a circle a
    // circle, so the arc stays an arc.
    EXPECT_EQ(t->Move(10, 0), S_OK);
    EXPECT_EQ(t->Rotate(Pt(10, 0).get(), M_PI), S_OK);
    EXPECT_EQ(t->Scale(Pt(10, 0).get(), 2, 2), S_OK);
    EXPECT_TRUE(hasArcs(moved.get()));
    double length = 0;
    As<ICurve>(moved.get())->get_Length(&length);
    EXPECT_NEAR(length, M_PI, 1e-12);  // radius 2, a quarter
    WKSPoint end = Vertices(moved.get())[1];
    EXPECT_NEAR(end.X, 10.0, 1e-12);
    EXPECT_NEAR(end.Y, -2.0, 1e-12);

    // Unequal factors: the arc becomes straight segments close to it.
    Ref<ISegmentCollection> stretched = arcLine();
    EXPECT_EQ(As<ITransform2D>(stretched.get())->Scale(nullptr, 2, 1), S_OK);
    EXPECT_FALSE(hasArcs(stretched.get()));
    EXPECT_GT(Count(stretched.get()), 10);
    // The null origin acted as (0,0): doubling X turns the unit circle into the ellipse x*x/4 +
    // y*y = 1, and each vertex must lie on it.
    for (const WKSPoint& p : Vertices(stretched.get())) EXPECT_NEAR(p.X * p.X / 4 + p.Y * p.Y, 1.0, 1e-3);

    Ref<ISegmentCollection> dense = arcLine();
    EXPECT_EQ(As<ICurveDensify>(dense.get())->Densify(0, 0.01), S_OK);
    EXPECT_FALSE(hasArcs(dense.get()));
    // The upper bound keeps the arc from being cut much finer than the tolerance asks for.
    EXPECT_LT(Count(dense.get()), 20);

    // MoveVector moves by a line's vector.
    Ref<IPointCollection> line = Curve(CLSID_Polyline, {{0, 0}, {1, 1}});
    // Only the difference between the line's ends counts, not where it lies: (4-1, -1-1) is
    // (3,-2), which takes (1,1) to (4,-1).
    EXPECT_EQ(As<ITransform2D>(line.get())->MoveVector(As<ILineSegment>(LineOf({1, 1}, {4, -1}).get()).get()), S_OK);
    EXPECT_EQ(Vertices(line.get())[1].X, 4.0);
    EXPECT_EQ(Vertices(line.get())[1].Y, -1.0);
}

TEST(Curves, SimplifyDropsRepeatsAndClosesRings) {
    Ref<IPointCollection> line = Curve(CLSID_Polyline, {{0, 0}, {0, 0}, {1, 0}, {1, 0}});
    ASSERT_EQ(As<IGeometryTopology>(line.get())->Simplify(), S_OK);
    // Each pair of equal neighbours becomes one vertex, so four become two.
    EXPECT_EQ(Vertices(line.get()).size(), 2u);
    Ref<IPointCollection> ring = Curve(CLSID_Polygon, {{0, 0}, {0, 1}, {1, 1}});
    VARIANT_BOOL closed = VARIANT_TRUE;
    EXPECT_EQ(As<ICurve>(ring.get())->get_IsClosed(&closed), S_OK);
    EXPECT_EQ(closed, VARIANT_FALSE);
    ASSERT_EQ(As<IGeometryTopology>(ring.get())->Simplify(), S_OK);
    // The ring was left open at three vertices; Simplify adds the first one again at the end.
    EXPECT_EQ(Vertices(ring.get()).size(), 4u);
    EXPECT_EQ(As<ICurve>(ring.get())->get_IsClosed(&closed), S_OK);
    EXPECT_EQ(closed, VARIANT_TRUE);
    // A part left with one vertex goes; so the geometry becomes empty.
    Ref<IPointCollection> dot = Curve(CLSID_Polyline, {{2, 2}, {2, 2}});
    As<IGeometryTopology>(dot.get())->Simplify();
    VARIANT_BOOL empty = VARIANT_FALSE;
    As<IGeometry>(dot.get())->get_IsEmpty(&empty);
    EXPECT_EQ(empty, VARIANT_TRUE);
}

TEST(Curves, StreamAndXmlKeepPartsAndArcs) {
    Ref<ISegmentCollection> line = Make<ISegmentCollection>(CLSID_Polyline);
    line->AddSegment(LineOf({0, 0}, {1, 0}).get(), nullptr, nullptr);
    line->AddSegment(Arc({1, 1}, {1, 0}, {2, 1}, true).get(), nullptr, nullptr);
    line->AddSegment(LineOf({5, 5}, {6, 5}).get(), nullptr, nullptr);
    // After the version, a flag and the number of parts, each part writes its vertex count, its
    // vertices and then one kind per segment. Kind 0 is a line and has no more data; kind 1 is an
    // arc, followed by its centre and a true flag for counter-clockwise. The first part has three
    // vertices and so two kinds, the second has two vertices and one.
    EXPECT_EQ(Saved(line.get()),
              Concat({kVersion1, kFalse16, I32(2),
                      I32(3), F64(0), F64(0), F64(1), F64(0), F64(2), F64(1), I16(0), I16(1), F64(1), F64(1), kTrue16,
                      I32(2), F64(5), F64(5), F64(6), F64(5), I16(0), kNullRecord}));
    std::string xml = XmlOf(line.get());
    // In the text an arc stands before its end vertex as @ with its centre and a sign, + for
    // counter-clockwise, and a bar separates the parts.
    EXPECT_NE(xml.find("<Points>0,0 1,0 @1,1,+ 2,1 | 5,5 6,5</Points>"), std::string::npos) << xml;
    Ref<IGeometry> read;
    ASSERT_EQ(ReadXml(xml, read), S_OK);
    EXPECT_TRUE(Equal(read.get(), line.get()));

    // Segments write their two points (and an arc its centre between).
    std::string arc = XmlOf(Arc({0, 0}, {1, 0}, {0, 1}, false).get());
    EXPECT_NE(arc.find("<Points>1,0 @0,0,- 0,1</Points>"), std::string::npos) << arc;
    // A single segment has a fixed number of points, so neither a count nor a kind is written.
    EXPECT_EQ(Saved(LineOf({1, 2}, {3, 4}).get()),
              Concat({kVersion1, kFalse16, F64(1), F64(2), F64(3), F64(4), kNullRecord}));

    // Texts that are not curves, and cut or corrupt streams, are refused.
    for (const char* bad : {"1,x", "0,0 @1,1 2,2", "0,0 @1,1,+", "| 0,0", "0,0 |"}) {
        std::string doc = "<Polyline xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' "
                          "xsi:type='typens:Polyline' xmlns:typens='" +
                          String(c_xml_ns_kelo).ToUtf8() + "'><Points>" + bad + "</Points></Polyline>";
        EXPECT_NE(ReadXml(doc, read), S_OK) << bad;
    }
    Bytes bytes = Saved(line.get());
    Bytes badKind = bytes;
    // The offset skips the version and the flag (2 bytes each), the part count and vertex count (4
    // each) and three vertices of two 8-byte doubles (48). The kinds written above are 0 and 1, so
    // 7 is refused as corrupt.
    badKind[2 + 2 + 4 + 4 + 48] = 7;  // the first segment's kind
    Ref<IGeometry> loaded = Make<IGeometry>(CLSID_Polyline);
    EXPECT_EQ(LoadBytes(loaded.get(), badKind), TS_E_STREAMCORRUPT);
    Bytes hugeCount = bytes;
    // The bytes are little-endian and make 0x7FFFFFFF, the largest positive LONG. A test for
    // negative counts would let it through; the load fails because the stream ends long before
    // that many vertices.
    hugeCount[8] = 0xFF;  // the first part's vertex count
    hugeCount[9] = 0xFF;
    hugeCount[10] = 0xFF;
    hugeCount[11] = 0x7F;
    EXPECT_EQ(LoadBytes(loaded.get(), hugeCount), STG_E_READFAULT);
    // Both failed loads must leave the target as it was, equal to a new, empty polyline.
    EXPECT_TRUE(Equal(loaded.get(), Make<IGeometry>(CLSID_Polyline).get()));  // nothing taken
}

TEST(Projection, GeographicAndWebMercatorConvertBothWays) {
    // Each call makes a new object, so the projection has to recognise systems by their code, not
    // by their pointer.
    auto reference = [](LONG code) {
        Ref<ISpatialReference> r = Make<ISpatialReference>(CLSID_SpatialReference);
        r->put_FactoryCode(code);
        return r;
    };
    // Longitude 180 maps to half the width of the web Mercator square and -90 to minus a quarter
    // of the width. This latitude is the square's upper edge, so its Y equals the X of 180
    // degrees.
    Ref<IPointCollection> line = Curve(CLSID_Polyline, {{180, 0}, {-90, 85.0511287798066}});
    Ref<IGeometry> g = As<IGeometry>(line.get());
    g->putref_SpatialReference(reference(4326).get());
    ASSERT_EQ(g->Project(reference(3857).get()), S_OK);
    std::vector<WKSPoint> m = Vertices(line.get());
    EXPECT_NEAR(m[0].X, 20037508.342789244, 1e-6);
    EXPECT_NEAR(m[0].Y, 0.0, 1e-9);
    EXPECT_NEAR(m[1].X, -10018754.171394622, 1e-6);
    EXPECT_NEAR(m[1].Y, 20037508.342789244, 1e-3);
    Ref<ISpatialReference> now;
    g->get_SpatialReference(&now);
    LONG code = 0;
    now->get_FactoryCode(&code);
    // Project also replaces the geometry's reference. The way back below depends on it, since the
    // coordinates are read in the system the geometry now names.
    EXPECT_EQ(code, 3857);
    ASSERT_EQ(g->Project(reference(4326).get()), S_OK);
    std::vector<WKSPoint> back = Vertices(line.get());
    EXPECT_NEAR(back[1].X, -90.0, 1e-9);
    EXPECT_NEAR(back[1].Y, 85.0511287798066, 1e-9);

    // Points and envelopes too; other systems are not projected.
    Ref<IPoint> p = Pt(0, 45);
    p->putref_SpatialReference(reference(4326).get());
    ASSERT_EQ(p->Project(reference(3857).get()), S_OK);
    EXPECT_NEAR(XY(p.get()).Y, 5621521.486192066, 1e-6);
    // An unsupported target is refused before anything changes: the point keeps the Y it had.
    EXPECT_EQ(p->Project(reference(2193).get()), E_NOTIMPL);
    EXPECT_NEAR(XY(p.get()).Y, 5621521.486192066, 1e-6);
}

}  // namespace
