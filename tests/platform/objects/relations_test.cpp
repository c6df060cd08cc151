// How geometries relate to a location: a polygon's containment of a point
// and its boundary hit test, and the geometry bag.
#include <cmath>

#include "objects_test_util.h"

namespace {

// Builds points and polygons through the COM classes and asks how they lie to each other: whether
// a polygon contains a point, and how far a point is from its nearest ring. The geometry bag is
// then tested as an ordered collection that shares its parts with the caller. Output flags often
// start at the opposite of the expected answer, so a call that returns S_OK without writing them
// fails the check.
Ref<IPoint> Pt(double x, double y) {
    Ref<IPoint> p = Make<IPoint>(CLSID_Point);
    EXPECT_EQ(p->PutCoords(x, y), S_OK);
    return p;
}
// A polygon of the rings given (each closed by the polygon).
Ref<IPolygon> PolygonOf(std::vector<std::vector<WKSPoint>> rings) {
    Ref<IGeometryCollection> polygon = Make<IGeometryCollection>(CLSID_Polygon);
    for (auto& ring : rings) {
        Ref<IPointCollection> r = Make<IPointCollection>(CLSID_Ring);
        EXPECT_EQ(S_OK, r->AddWKSPoints(LONG(ring.size()), ring.data()));
        EXPECT_EQ(S_OK, polygon->AddGeometry(As<IGeometry>(r.get()).get(), nullptr, nullptr));
    }
    // Runs after the last ring is added, so that it works on the whole polygon and not on a part
    // of it.
    As<IGeometryTopology>(polygon.get())->Simplify();
    return As<IPolygon>(polygon.get());
}

TEST(PolygonRelations, ContainsPointsInsideItsRingsButNotInItsHoles) {
    // A square from 0 to 10 with a smaller one from 4 to 6 inside it. Both are listed clockwise,
    // so the inner ring has to act as a hole without being given in the opposite direction.
    Ref<IPolygon> square = PolygonOf({{{0, 0}, {0, 10}, {10, 10}, {10, 0}}, {{4, 4}, {4, 6}, {6, 6}, {6, 4}}});
    Ref<IRelationalOperator> relation = As<IRelationalOperator>(square.get());
    ASSERT_TRUE(relation);
    struct Case {
        // The boundary does not count as inside: (0,5) lies on an edge and (10,10) on a corner,
        // and both are expected outside. (5,5) is the middle of the hole.
        double x, y;
        bool inside;
    } cases[] = {{1, 1, true}, {9, 5, true}, {5, 5, false}, {11, 5, false}, {0, 5, false}, {10, 10, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        VARIANT_BOOL inside = c.inside ? VARIANT_FALSE : VARIANT_TRUE;
        EXPECT_EQ(S_OK, relation->Contains(As<IGeometry>(Pt(c.x, c.y).get()).get(), &inside));
        EXPECT_EQ(c.inside ? VARIANT_TRUE : VARIANT_FALSE, inside);
    }
    VARIANT_BOOL inside = VARIANT_TRUE;
    EXPECT_EQ(E_POINTER, relation->Contains(nullptr, &inside));
    EXPECT_EQ(E_POINTER, relation->Contains(As<IGeometry>(Pt(1, 1).get()).get(), nullptr));
    // Only the containment of a point is answered; a polygon as the argument gives E_NOTIMPL and a
    // false flag.
    EXPECT_EQ(E_NOTIMPL, relation->Contains(As<IGeometry>(square.get()).get(), &inside));
    EXPECT_EQ(VARIANT_FALSE, inside);
    // An empty polygon or point contains and is contained by nothing.
    EXPECT_EQ(S_OK, As<IRelationalOperator>(Make<IPolygon>(CLSID_Polygon).get())
                        ->Contains(As<IGeometry>(Pt(1, 1).get()).get(), &inside));
    EXPECT_EQ(VARIANT_FALSE, inside);
    // A new point has no coordinates yet and counts as empty, so the answer is false and not an
    // error.
    EXPECT_EQ(S_OK, relation->Contains(As<IGeometry>(Make<IPoint>(CLSID_Point).get()).get(), &inside));
    EXPECT_EQ(VARIANT_FALSE, inside);
}

TEST(PolygonRelations, HitTestsMeasureTheDistanceToTheNearestRing) {
    Ref<IPolygon> square = PolygonOf({{{0, 0}, {0, 10}, {10, 10}, {10, 0}}, {{4, 4}, {4, 6}, {6, 6}, {6, 4}}});
    Ref<IHitTest> test = As<IHitTest>(square.get());
    ASSERT_TRUE(test);
    struct Case {
        // The distance is to the nearest ring, from either side. (12,5) is 2 from the edge x = 10,
        // so a radius of 2 just hits and 1.9 misses. (5,5) is 1 from each side of ring 1. (2,5) is
        // 2 from both x = 0 and x = 4, too far for a radius of 1.
        double x, y, radius;
        bool hit;
        double distance;
        LONG ring;
    } cases[] = {
        {12, 5, 2, true, 2, 0},    // outside, on the radius
        {12, 5, 1.9, false, 0, 0}, // beyond it
        {5, 5, 1, true, 1, 1},     // in the hole, near its ring
        {1, 5, 1, true, 1, 0},     // inside, near the outer ring
        {2, 5, 1, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " r " << c.radius);
        // The counter runs on across calls, so the test compares its growth and not its value: one
        // hit test must add exactly one.
        const LONG before = KgeomTestHitTestCount();
        Ref<IPoint> at = Make<IPoint>(CLSID_Point);
        double distance = -1;
        LONG ring = -1, segment = -1;
        VARIANT_BOOL right = 0, hit = c.hit ? VARIANT_FALSE : VARIANT_TRUE;
        EXPECT_EQ(S_OK, test->HitTest(Pt(c.x, c.y).get(), c.radius, keloGeometryPartBoundary, at.get(), &distance,
                                      &ring, &segment, &right, &hit));
        EXPECT_EQ(c.hit ? VARIANT_TRUE : VARIANT_FALSE, hit);
        EXPECT_EQ(1, KgeomTestHitTestCount() - before);
        if (c.hit) {
            EXPECT_NEAR(c.distance, distance, 1e-12);
            EXPECT_EQ(c.ring, ring);
            // NAN makes the comparison below fail if the hit point was never filled in.
            double x = NAN, y = NAN;
            at->QueryCoords(&x, &y);
            // Checks how far the hit point is and not where it is, because (5,5) has four equally
            // near points on the hole's ring and any of them is right.
            EXPECT_NEAR(c.distance, std::hypot(x - c.x, y - c.y), 1e-12);
        } else {
            EXPECT_EQ(-1.0, distance);  // outs untouched on a miss
        }
    }
    // The outs are optional; the query point and flag are not.
    VARIANT_BOOL hit = VARIANT_FALSE;
    // (10,5) lies on the edge itself, so even a radius of 0 hits, at distance 0.
    EXPECT_EQ(S_OK, test->HitTest(Pt(10, 5).get(), 0, keloGeometryPartBoundary, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, &hit));
    EXPECT_EQ(VARIANT_TRUE, hit);
    EXPECT_EQ(E_POINTER, test->HitTest(nullptr, 1, keloGeometryPartBoundary, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, &hit));
    EXPECT_EQ(E_POINTER, test->HitTest(Pt(1, 1).get(), 1, keloGeometryPartBoundary, nullptr, nullptr, nullptr,
                                       nullptr, nullptr, nullptr));
    // Asks for a part other than the boundary, which is answered with E_NOTIMPL.
    EXPECT_EQ(E_NOTIMPL, test->HitTest(Pt(1, 1).get(), 1, 1, nullptr, nullptr, nullptr, nullptr, nullptr, &hit));
    // Without rings there is nothing to hit, however large the radius; the call still succeeds.
    EXPECT_EQ(S_OK, As<IHitTest>(Make<IPolygon>(CLSID_Polygon).get())
                        ->HitTest(Pt(1, 1).get(), 1e9, keloGeometryPartBoundary, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, &hit));
    EXPECT_EQ(VARIANT_FALSE, hit);
}

TEST(GeometryBag, HoldsGeometriesInOrderByReference) {
    Ref<IGeometryCollection> bag = Make<IGeometryCollection>(CLSID_GeometryBag);
    Ref<IGeometry> g = As<IGeometry>(bag.get());
    keloGeometryType type = keloGeometryNull;
    EXPECT_EQ(S_OK, g->get_GeometryType(&type));
    EXPECT_EQ(keloGeometryBag, type);
    VARIANT_BOOL empty = VARIANT_FALSE;
    EXPECT_EQ(S_OK, g->get_IsEmpty(&empty));
    EXPECT_EQ(VARIANT_TRUE, empty);

    Ref<IPoint> a = Pt(1, 2), b = Pt(-3, 8), c = Pt(5, 5);
    EXPECT_EQ(S_OK, bag->AddGeometry(As<IGeometry>(a.get()).get(), nullptr, nullptr));
    VARIANT before;
    VariantInit(&before);
    // The second argument is the index to insert before. Index 0 puts b ahead of a, giving b, a.
    before.vt = VT_I4;
    before.lVal = 0;
    EXPECT_EQ(S_OK, bag->AddGeometry(As<IGeometry>(b.get()).get(), &before, nullptr));
    VARIANT missing;
    VariantInit(&missing);
    // VT_ERROR is how COM callers pass an optional argument they leave out. It has to act like a
    // null pointer, so c is appended and the order becomes b, a, c.
    missing.vt = VT_ERROR;
    EXPECT_EQ(S_OK, bag->AddGeometry(As<IGeometry>(c.get()).get(), &missing, &missing));
    LONG count = 0;
    EXPECT_EQ(S_OK, bag->get_GeometryCount(&count));
    ASSERT_EQ(3, count);
    IPoint* order[] = {b.get(), a.get(), c.get()};
    for (LONG i = 0; i < 3; ++i) {
        Ref<IGeometry> part;
        ASSERT_EQ(S_OK, bag->get_Geometry(i, &part));
        // Compares IUnknown pointers, as COM promises one such pointer per object while other
        // interfaces may have different addresses. Equal pointers show that the bag holds the
        // caller's point and not a copy.
        EXPECT_EQ(As<IUnknown>(part.get()).get(), As<IUnknown>(order[i]).get());
    }
    Ref<IEnvelope> box = Make<IEnvelope>(CLSID_Envelope);
    EXPECT_EQ(S_OK, g->QueryEnvelope(box.get()));
    double x0, y0, x1, y1;
    EXPECT_EQ(S_OK, box->QueryCoords(&x0, &y0, &x1, &y1));
    // The box over (1,2), (-3,8) and (5,5): each limit comes from whichever part reaches furthest,
    // so x starts at b and y at a.
    EXPECT_EQ(-3.0, x0);
    EXPECT_EQ(2.0, y0);
    EXPECT_EQ(5.0, x1);
    EXPECT_EQ(8.0, y1);

    Ref<IGeometry> part;
    EXPECT_EQ(E_INVALIDARG, bag->get_Geometry(3, &part));
    EXPECT_EQ(E_POINTER, bag->get_Geometry(0, nullptr));
    EXPECT_EQ(E_POINTER, bag->AddGeometry(nullptr, nullptr, nullptr));
    // With three parts, 4 lies beyond the append position and is refused.
    before.lVal = 4;
    EXPECT_EQ(E_INVALIDARG, bag->AddGeometry(As<IGeometry>(a.get()).get(), &before, nullptr));
    // Before the count itself appends.
    before.lVal = 3;
    // The bag already holds this point; a second entry for the same object is allowed.
    EXPECT_EQ(S_OK, bag->AddGeometry(As<IGeometry>(a.get()).get(), &before, nullptr));
    EXPECT_EQ(S_OK, bag->get_GeometryCount(&count));
    EXPECT_EQ(4, count);
    Ref<IGeometry> last;
    ASSERT_EQ(S_OK, bag->get_Geometry(3, &last));
    EXPECT_EQ(As<IUnknown>(last.get()).get(), As<IUnknown>(a.get()).get());
    // Parts taken out; a range outside the parts changes nothing.
    EXPECT_EQ(E_INVALIDARG, bag->RemoveGeometries(3, 2));
    EXPECT_EQ(E_INVALIDARG, bag->RemoveGeometries(-1, 1));
    // Takes a start and a number of parts: a and c go, b and the second a stay. The refused range
    // above started at the last part but ran past the end, and removed nothing.
    EXPECT_EQ(S_OK, bag->RemoveGeometries(1, 2));
    EXPECT_EQ(S_OK, bag->get_GeometryCount(&count));
    EXPECT_EQ(2, count);
    // Emptying through the geometry interface must also empty the collection, since both are views
    // of one object.
    EXPECT_EQ(S_OK, g->SetEmpty());
    EXPECT_EQ(S_OK, bag->get_GeometryCount(&count));
    EXPECT_EQ(0, count);
}

}  // namespace
