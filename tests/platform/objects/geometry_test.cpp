// The envelope, point and spatial reference: their operations, slots,
// streams and XML.
#include <cmath>

#include "objects_test_util.h"

namespace {

// The four sides in the order PutCoords takes them and QueryCoords gives them. The defaulted
// comparison is exact on doubles, so the expected values in these tests are whole numbers and
// halves, which binary holds without rounding; a NaN side would compare unequal even to itself.
struct Coords {
    double xmin, ymin, xmax, ymax;
    bool operator==(const Coords&) const = default;
};
// Fits only an envelope that has coordinates: an empty one answers S_FALSE, which fails the
// expectation here. Emptiness is therefore tested through get_IsEmpty or a direct QueryCoords
// call.
Coords Of(IEnvelope* e) {
    Coords c{};
    EXPECT_EQ(e->QueryCoords(&c.xmin, &c.ymin, &c.xmax, &c.ymax), S_OK);
    return c;
}
// Lets a failed comparison print the sides instead of raw bytes. The test library finds it by
// argument lookup, so it must stay in the same namespace as Coords.
std::ostream& operator<<(std::ostream& o, const Coords& c) {
    return o << "(" << c.xmin << ", " << c.ymin << ", " << c.xmax << ", " << c.ymax << ")";
}
// The sides pass through PutCoords, which orders them. The check is EXPECT and not ASSERT because
// a fatal assertion can stand only in a function returning void.
Ref<IEnvelope> NewEnvelope(Coords c) {
    Ref<IEnvelope> e = Make<IEnvelope>(CLSID_Envelope);
    EXPECT_EQ(e->PutCoords(c.xmin, c.ymin, c.xmax, c.ymax), S_OK);
    return e;
}
Ref<IPoint> NewPoint(double x, double y) {
    Ref<IPoint> p = Make<IPoint>(CLSID_Point);
    EXPECT_EQ(p->PutCoords(x, y), S_OK);
    return p;
}
Ref<ISpatialReference> NewReference(LONG code, const char16_t* name, const char16_t* wkt = u"") {
    Ref<ISpatialReference> r = Make<ISpatialReference>(CLSID_SpatialReference);
    EXPECT_EQ(r->put_FactoryCode(code), S_OK);
    EXPECT_EQ(r->put_Name(B(name)), S_OK);
    EXPECT_EQ(r->put_WKT(B(wkt)), S_OK);
    return r;
}

// A slot is the zero-based place of a method in the interface's function table. The three IUnknown
// methods take 0 to 2, so the first method of IGeometry is 3. Inserting, removing or reordering a
// virtual method shifts the ones after it, and a caller built on the old layout would then call
// the wrong function.
TEST(GeometrySlots, AreTheOnesCallersUse) {
    EXPECT_EQ(Slot(&IGeometry::get_GeometryType), 3u);
    EXPECT_EQ(Slot(&IGeometry::get_SpatialReference), 5u);
    EXPECT_EQ(Slot(&IGeometry::putref_SpatialReference), 6u);
    EXPECT_EQ(Slot(&IGeometry::QueryEnvelope), 9u);
    EXPECT_EQ(Slot(&IGeometry::get_Envelope), 10u);
    EXPECT_EQ(Slot(&IGeometry::SnapToSpatialReference), 12u);
    EXPECT_EQ(Slot(&IEnvelope::get_Width), 15u);
    EXPECT_EQ(Slot(&IEnvelope::get_Height), 17u);
    EXPECT_EQ(Slot(&IEnvelope::PutCoords), 57u);
    EXPECT_EQ(Slot(&IEnvelope::QueryCoords), 58u);
    EXPECT_EQ(Slot(&IEnvelope::PutWKSCoords), 56u);
    EXPECT_EQ(Slot(&IEnvelope::CenterAtPoint), 59u);
    EXPECT_EQ(Slot(&IPoint::QueryCoords), 15u);
    EXPECT_EQ(Slot(&ITransform2D::Scale), 5u);
}

TEST(Envelope, IsEmptyUntilGivenCoordinates) {
    Ref<IEnvelope> e = Make<IEnvelope>(CLSID_Envelope);
    // Starts as the opposite of the expected answer, so a getter that returned S_OK without
    // writing would be caught.
    VARIANT_BOOL empty = VARIANT_FALSE;
    EXPECT_EQ(e->get_IsEmpty(&empty), S_OK);
    EXPECT_EQ(empty, VARIANT_TRUE);
    double v = 0, x0, y0, x1, y1;
    // S_FALSE counts as success for SUCCEEDED, so a caller that tests only that goes on with NaN
    // as the side.
    EXPECT_EQ(e->get_XMin(&v), S_FALSE);
    EXPECT_TRUE(std::isnan(v));
    // An empty envelope has a width of zero although its sides are NaN. The variable still holds
    // the NaN from the call before, so the zero proves that the getter wrote it.
    EXPECT_EQ(e->get_Width(&v), S_FALSE);
    EXPECT_EQ(v, 0.0);
    EXPECT_EQ(e->QueryCoords(&x0, &y0, &x1, &y1), S_FALSE);
    keloGeometryType type = keloGeometryNull;
    EXPECT_EQ(e->get_GeometryType(&type), S_OK);
    EXPECT_EQ(type, keloGeometryEnvelope);

    // Each axis is ordered by itself: x 3 and 1 become 1 and 3, y 4 and 2 become 2 and 4.
    EXPECT_EQ(e->PutCoords(3, 4, 1, 2), S_OK);  // ordered when put
    EXPECT_EQ(Of(e.get()), (Coords{1, 2, 3, 4}));
    EXPECT_EQ(e->get_Width(&v), S_OK);
    EXPECT_EQ(v, 2.0);
    EXPECT_EQ(e->get_Height(&v), S_OK);
    EXPECT_EQ(v, 2.0);
    EXPECT_EQ(e->SetEmpty(), S_OK);
    EXPECT_EQ(e->get_IsEmpty(&empty), S_OK);
    EXPECT_EQ(empty, VARIANT_TRUE);
    // The envelope is empty again here, so this also fixes the precedence: a null output pointer
    // is answered with E_POINTER before emptiness gives S_FALSE.
    EXPECT_EQ(e->QueryCoords(nullptr, &y0, &x1, &y1), E_POINTER);
    EXPECT_EQ(e->get_IsEmpty(nullptr), E_POINTER);
}

TEST(Envelope, SingleCoordinatesAreKeptAsGivenInAnyOrder) {
    // A holder sets the four sides one after the other, XMin first.
    Ref<IEnvelope> e = Make<IEnvelope>(CLSID_Envelope);
    // Ordering at this point would compare 5 with an XMax that has not been given yet and could
    // move it to the wrong side. That is why the single setters, unlike PutCoords, must not sort.
    EXPECT_EQ(e->put_XMin(5), S_OK);
    EXPECT_EQ(e->put_XMax(7), S_OK);
    EXPECT_EQ(e->put_YMin(-2), S_OK);
    EXPECT_EQ(e->put_YMax(-1), S_OK);
    EXPECT_EQ(Of(e.get()), (Coords{5, -2, 7, -1}));
    // The minimum side stays and the maximum moves: XMax becomes 5 + 4 = 9, and the height below
    // makes YMax -2 + 0.5 = -1.5.
    EXPECT_EQ(e->put_Width(4), S_OK);
    EXPECT_EQ(e->put_Height(0.5), S_OK);
    EXPECT_EQ(Of(e.get()), (Coords{5, -2, 9, -1.5}));
    // A negative width is refused and not turned into swapped sides, and the refusal leaves all
    // four sides as they were.
    EXPECT_EQ(e->put_Width(-1), E_INVALIDARG);
    EXPECT_EQ(Of(e.get()), (Coords{5, -2, 9, -1.5}));
}

TEST(Envelope, UnionCenterAtAndExpand) {
    Ref<IEnvelope> e = NewEnvelope({0, 0, 2, 2});
    // Takes the smaller minimum and the larger maximum on each axis: x from min(0, 1) to max(2,
    // 5), y from min(0, -1) to max(2, 1).
    EXPECT_EQ(e->Union(NewEnvelope({1, -1, 5, 1}).get()), S_OK);
    EXPECT_EQ(Of(e.get()), (Coords{0, -1, 5, 2}));
    EXPECT_EQ(e->Union(Make<IEnvelope>(CLSID_Envelope).get()), S_OK);  // an empty one adds nothing
    EXPECT_EQ(Of(e.get()), (Coords{0, -1, 5, 2}));
    Ref<IEnvelope> none = Make<IEnvelope>(CLSID_Envelope);
    EXPECT_EQ(none->Union(e.get()), S_OK);  // an empty one takes the other
    EXPECT_EQ(Of(none.get()), (Coords{0, -1, 5, 2}));
    EXPECT_EQ(e->Union(nullptr), E_POINTER);

    // The size is kept and only the position changes: the box is 5 by 3, so it reaches 2.5 to
    // either side of x = 10 and 1.5 to either side of y = 10.
    EXPECT_EQ(e->CenterAt(NewPoint(10, 10).get()), S_OK);
    EXPECT_EQ(Of(e.get()), (Coords{7.5, 8.5, 12.5, 11.5}));
    // An empty point gives no centre to move to, so the envelope stays where it is and the call
    // still counts as a success.
    EXPECT_EQ(e->CenterAt(Make<IPoint>(CLSID_Point).get()), S_FALSE);
    EXPECT_EQ(Of(e.get()), (Coords{7.5, 8.5, 12.5, 11.5}));

    Ref<IEnvelope> f = NewEnvelope({0, 0, 4, 2});
    // Without the ratio flag the amounts are added at both ends of an axis, so the width grows by
    // twice the first argument, from 4 to 6, and the height from 2 to 3.
    EXPECT_EQ(f->Expand(1, 0.5, VARIANT_FALSE), S_OK);
    EXPECT_EQ(Of(f.get()), (Coords{-1, -0.5, 5, 2.5}));
    // The width 6 times 0.5 is 3 about x = 2, giving 0.5 to 3.5; the height 3 times 2 is 6 about y
    // = 1, giving -2 to 4.
    EXPECT_EQ(f->Expand(0.5, 2, VARIANT_TRUE), S_OK);  // as a ratio, about the centre
    EXPECT_EQ(Of(f.get()), (Coords{0.5, -2, 3.5, 4}));
    EXPECT_EQ(Make<IEnvelope>(CLSID_Envelope)->Expand(1, 1, VARIANT_FALSE), S_FALSE);

    // Slot 56 takes one WKSEnvelope, ordered as PutCoords orders; slot 59
    // centres as CenterAt does.
    Ref<IEnvelope> g = Make<IEnvelope>(CLSID_Envelope);
    // Both axes are given the wrong way round, so the result below shows that x 4 and -2 as well
    // as y 3 and 1 were swapped.
    WKSEnvelope coords{4, 3, -2, 1};
    EXPECT_EQ(g->PutWKSCoords(&coords), S_OK);
    EXPECT_EQ(Of(g.get()), (Coords{-2, 1, 4, 3}));
    EXPECT_EQ(g->PutWKSCoords(nullptr), E_POINTER);
    EXPECT_EQ(g->CenterAtPoint(NewPoint(0, 0).get()), S_OK);
    EXPECT_EQ(Of(g.get()), (Coords{-3, -1, 3, 1}));
    EXPECT_EQ(g->CenterAtPoint(nullptr), E_POINTER);
}

TEST(Envelope, EnvelopesOfGeometriesCarryTheirReference) {
    Ref<ISpatialReference> wgs = NewReference(4326, u"WGS 1984");
    Ref<IPoint> p = NewPoint(3, 4);
    // The reference is shared and not copied: further down, the envelope made from the point must
    // hand back this very object, which the pointer comparison checks.
    ASSERT_EQ(p->putref_SpatialReference(wgs.get()), S_OK);
    Ref<IEnvelope> e;
    ASSERT_EQ(p->get_Envelope(&e), S_OK);
    EXPECT_EQ(Of(e.get()), (Coords{3, 4, 3, 4}));
    Ref<ISpatialReference> got;
    ASSERT_EQ(e->get_SpatialReference(&got), S_OK);
    EXPECT_EQ(got.get(), wgs.get());

    // QueryEnvelope fills an envelope the caller already owns. It starts with coordinates so that
    // the test can tell an overwrite from an untouched target: an empty point must empty it, and
    // still answers S_OK.
    Ref<IEnvelope> target = NewEnvelope({9, 9, 10, 10});
    ASSERT_EQ(Make<IPoint>(CLSID_Point)->QueryEnvelope(target.get()), S_OK);
    VARIANT_BOOL empty = VARIANT_FALSE;
    EXPECT_EQ(target->get_IsEmpty(&empty), S_OK);
    EXPECT_EQ(empty, VARIANT_TRUE);
    EXPECT_EQ(p->QueryEnvelope(nullptr), E_POINTER);
}

TEST(Geometry, ProjectOnlyTakesOrKeepsItsSystem) {
    Ref<IEnvelope> e = NewEnvelope({0, 0, 1, 1});
    // The first two share the factory code 4326 and differ in name, the third has another code.
    // Project accepts the second and refuses the third, so a differing name alone does not make
    // another system.
    Ref<ISpatialReference> a = NewReference(4326, u"a"), same = NewReference(4326, u"other name"),
                           b = NewReference(2193, u"b");
    EXPECT_EQ(e->Project(a.get()), S_OK);  // none held: taken
    EXPECT_EQ(e->Project(same.get()), S_OK);
    // Null is accepted and does not clear the reference; the check further down still finds the
    // first one.
    EXPECT_EQ(e->Project(nullptr), S_OK);
    EXPECT_EQ(e->Project(b.get()), E_NOTIMPL);
    Ref<ISpatialReference> got;
    ASSERT_EQ(e->get_SpatialReference(&got), S_OK);
    // The equal reference projected second did not replace the one held, although both calls
    // succeeded.
    EXPECT_EQ(got.get(), a.get());
    EXPECT_EQ(Of(e.get()), (Coords{0, 0, 1, 1}));
    EXPECT_EQ(e->SnapToSpatialReference(), S_OK);
}

TEST(Point, CoordinatesAndTransformations) {
    Ref<IPoint> p = Make<IPoint>(CLSID_Point);
    double x = 0, y = 0;
    EXPECT_EQ(p->QueryCoords(&x, &y), S_FALSE);
    // One coordinate is enough to end emptiness; the one not given then reads as 0.
    EXPECT_EQ(p->put_Y(2), S_OK);
    EXPECT_EQ(p->QueryCoords(&x, &y), S_OK);
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(y, 2.0);

    // Another interface on the same point, so each change made through it shows in the QueryCoords
    // calls on the first pointer.
    Ref<ITransform2D> t = As<ITransform2D>(p.get());
    ASSERT_TRUE(t);
    EXPECT_EQ(t->Move(1, 1), S_OK);
    // The move took the point from (0, 2) to (1, 3). Scaling works on the distance from the origin
    // given: x is 1 + (1 - 1) * 3 = 1, y is 0 + (3 - 0) * 2 = 6.
    EXPECT_EQ(t->Scale(NewPoint(1, 0).get(), 3, 2), S_OK);
    EXPECT_EQ(p->QueryCoords(&x, &y), S_OK);
    EXPECT_EQ(x, 1.0);
    EXPECT_EQ(y, 6.0);
    // The angle is in radians, counter-clockwise. The offset (0, 6) from the origin turns into
    // (-6, 0), which lands on (-5, 0). The cosine of this rounded angle is not exactly zero, hence
    // the tolerance.
    EXPECT_EQ(t->Rotate(NewPoint(1, 0).get(), M_PI / 2), S_OK);
    EXPECT_EQ(p->QueryCoords(&x, &y), S_OK);
    EXPECT_NEAR(x, -5.0, 1e-12);
    EXPECT_NEAR(y, 0.0, 1e-12);
    // An empty origin is an error here, whereas CenterAt on an envelope answers S_FALSE to an
    // empty point.
    EXPECT_EQ(t->Scale(Make<IPoint>(CLSID_Point).get(), 2, 2), E_INVALIDARG);
    EXPECT_EQ(t->MoveVector(nullptr), E_POINTER);
    EXPECT_EQ(t->Transform(0, nullptr), E_POINTER);
}

TEST(Envelope, TransformsByItsCorners) {
    Ref<IEnvelope> e = NewEnvelope({0, 0, 2, 1});
    Ref<ITransform2D> t = As<ITransform2D>(e.get());
    ASSERT_TRUE(t);
    // The centre is (1, 0.5). The side at 0 goes to 1 + (-1) * -2 = 3 and the side at 2 to 1 + 1 *
    // -2 = -1, so they must be swapped to keep the minimum below the maximum.
    EXPECT_EQ(t->Scale(nullptr, -2, 1), S_OK);  // about its centre; flipped sides are ordered
    EXPECT_EQ(Of(e.get()), (Coords{-1, 0, 3, 1}));
    // Four sides parallel to the axes cannot in general hold a turned box, so the call is refused
    // and the sides stay.
    EXPECT_EQ(t->Rotate(nullptr, 1.0), E_NOTIMPL);
    EXPECT_EQ(Of(e.get()), (Coords{-1, 0, 3, 1}));
}

// ---------------------------------------------------------------- persistence
TEST(GeometryStreams, PinnedBytes) {
    Ref<ISpatialReference> r = NewReference(4326, u"WGS", u"GEOGCS[]");
    // The layout is the version, the factory code, then the name and the WKT as text records.
    // Saved files depend on it, so a change in order or width breaks reading them.
    Bytes reference = Concat({kVersion1, I32(4326), TextRecord(u"WGS"), TextRecord(u"GEOGCS[]")});
    EXPECT_EQ(Saved(r.get()), reference);

    Ref<IEnvelope> e = NewEnvelope({1, 2, 3, 4});
    // After the version come the empty flag, the four sides in PutCoords order and the reference,
    // for which a null record stands when none is held.
    EXPECT_EQ(Saved(e.get()), Concat({kVersion1, kFalse16, F64(1), F64(2), F64(3), F64(4), kNullRecord}));
    ASSERT_EQ(e->putref_SpatialReference(r.get()), S_OK);
    // The nested record carries the class id and then exactly the bytes the reference writes when
    // saved alone.
    EXPECT_EQ(Saved(e.get()), Concat({kVersion1, kFalse16, F64(1), F64(2), F64(3), F64(4),
                                      Record(CLSID_SpatialReference, reference)}));
    // The sides go out as zeros, not as the NaN the getters give, and they are not left out: only
    // the flag tells this envelope from one at the origin.
    EXPECT_EQ(Saved(Make<IEnvelope>(CLSID_Envelope).get()),
              Concat({kVersion1, kTrue16, F64(0), F64(0), F64(0), F64(0), kNullRecord}));
    EXPECT_EQ(Saved(NewPoint(-1, 0.5).get()), Concat({kVersion1, kFalse16, F64(-1), F64(0.5), kNullRecord}));
    // Every document version writes the same stream.
    EXPECT_EQ(Saved(e.get(), keloOndrelVersion90), Saved(e.get()));
}

TEST(GeometryStreams, LoadReadsAllOrChangesNothing) {
    Ref<IEnvelope> e = NewEnvelope({1, 2, 3, 4});
    Ref<ISpatialReference> r = NewReference(0, u"local");
    ASSERT_EQ(e->putref_SpatialReference(r.get()), S_OK);
    Bytes full = Saved(e.get());
    // Cuts the stream at every length from zero to one byte short, so the end falls in each field
    // in turn, the nested reference included. Each cut must fail and leave the target's old sides,
    // which requires reading everything before storing anything.
    for (size_t n = 0; n < full.size(); ++n) {
        Ref<IEnvelope> target = NewEnvelope({7, 7, 8, 8});
        EXPECT_TRUE(FAILED(LoadBytes(target.get(), Bytes(full.begin(), full.begin() + long(n))))) << n;
        EXPECT_EQ(Of(target.get()), (Coords{7, 7, 8, 8})) << n;
    }
    Bytes newer = full;
    // The first byte belongs to the version, so this claims a later version than the 1 written,
    // which must be refused and not read as far as it happens to match.
    newer[0] = 2;
    EXPECT_EQ(LoadBytes(Make<IEnvelope>(CLSID_Envelope).get(), newer), E_FAIL);
    uint64_t consumed = 0;
    Ref<IEnvelope> back = Make<IEnvelope>(CLSID_Envelope);
    EXPECT_EQ(LoadBytes(back.get(), full, &consumed), S_OK);
    // Exactly the object's own bytes must be taken, or whatever follows it in a shared stream
    // would be read from the wrong place.
    EXPECT_EQ(consumed, full.size());
    EXPECT_EQ(Of(back.get()), (Coords{1, 2, 3, 4}));
    EXPECT_TRUE(Equal(back.get(), e.get()));
}

TEST(GeometryXml, PinnedElements) {
    Ref<IEnvelope> e = NewEnvelope({1, 2, 3.5, 4});
    ASSERT_EQ(e->putref_SpatialReference(NewReference(4326, u"WGS").get()), S_OK);
    std::string xml = XmlOf(e.get());
    std::string ns = String(c_xml_ns_kelo).ToUtf8();
    EXPECT_NE(xml.find("xsi:type=\"ns1:Envelope\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("xmlns:ns1=\"" + ns + "\""), std::string::npos) << xml;
    // One long search string pins the order of the elements, the indentation and the number format
    // together: whole numbers carry no decimal point, and 3.5 is written in full.
    EXPECT_NE(xml.find("<XMin>1</XMin>\n  <YMin>2</YMin>\n  <XMax>3.5</XMax>\n  <YMax>4</YMax>\n  <SpatialReference "
                       "xsi:type=\"ns1:SpatialReference\">\n    <WKID>4326</WKID>\n    <Name>WGS</Name>\n  "
                       "</SpatialReference>"),
              std::string::npos)
        << xml;
    // An empty envelope writes no coordinates and reads back empty.
    std::string empty = XmlOf(Make<IEnvelope>(CLSID_Envelope).get());
    EXPECT_EQ(empty.find("XMin"), std::string::npos) << empty;
    Ref<IEnvelope> back;
    ASSERT_EQ(ReadXml(empty, back), S_OK);
    VARIANT_BOOL isEmpty = VARIANT_FALSE;
    EXPECT_EQ(back->get_IsEmpty(&isEmpty), S_OK);
    EXPECT_EQ(isEmpty, VARIANT_TRUE);
}

TEST(GeometryXml, ReadsTheRecordedTypesAndRefusesBadValues) {
    Ref<IEnvelope> e = NewEnvelope({1, 2, 3, 4});
    ASSERT_EQ(e->putref_SpatialReference(NewReference(4326, u"WGS", u"W").get()), S_OK);
    Ref<IEnvelope> back;
    // Another type name is passed in, yet the envelope comes back, because the type recorded in
    // the document decides.
    ASSERT_EQ(ReadXml(XmlOf(e.get()), back, u"Point"), S_OK);
    EXPECT_TRUE(Equal(back.get(), e.get()));
    EXPECT_EQ(XmlOf(back.get()), XmlOf(e.get()));

    std::string bad = XmlOf(e.get());
    // The count 14 is the length of the element searched for. If the writer's format changed and
    // the search found nothing, replace would throw instead of leaving the document valid.
    bad.replace(bad.find("<XMin>1</XMin>"), 14, "<XMin>one</XMin>");
    Ref<IXMLSerializeData> reader;
    ASSERT_EQ(XmlCreateReader(String::FromUtf8(bad).c_str(), &reader), S_OK);
    // Deserialize is called on an object that already has coordinates, to show that a value that
    // cannot be parsed leaves them alone.
    Ref<IEnvelope> target = NewEnvelope({7, 7, 8, 8});
    EXPECT_EQ(As<IXMLSerialize>(target.get())->Deserialize(reader.get()), XML_E_BADVALUE);
    EXPECT_EQ(Of(target.get()), (Coords{7, 7, 8, 8}));
}

}  // namespace
