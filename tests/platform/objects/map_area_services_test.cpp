// What the map areas compute with: the envelope's centre, the unit of a
// spatial reference, the display transformation's fitted bounds and the
// service helper's centre-and-scale extent, selection sets and their
// cursors, the map server's optional interfaces, the map's view and
// spatial reference, and the extent and feature bookmarks.
#include <cmath>

#include "data_fixture.h"
#include "objects_test_util.h"
#include "platform/carto.h"
#include "platform/data.h"
#include "platform/arrays.h"
#include "platform/grivexlib.h"

using namespace datafix;

namespace {

Ref<IEnvelope> Env(double xmin, double ymin, double xmax, double ymax) {
    Ref<IEnvelope> e = Make<IEnvelope>(CLSID_Envelope);
    EXPECT_EQ(e->PutCoords(xmin, ymin, xmax, ymax), S_OK);
    return e;
}
Ref<IPoint> Pt(double x, double y) {
    Ref<IPoint> p = Make<IPoint>(CLSID_Point);
    EXPECT_EQ(p->PutCoords(x, y), S_OK);
    return p;
}
Ref<ISpatialReference> Reference(const char16_t* wkt) {
    Ref<ISpatialReference> r = Make<ISpatialReference>(CLSID_SpatialReference);
    EXPECT_EQ(r->put_WKT(B(wkt)), S_OK);
    return r;
}
struct Box {
    double xmin, ymin, xmax, ymax;
};
// A null envelope is recorded as a failure and answered with a box of zeros, so the calling test
// can go on without following a null pointer.
Box BoxOf(IEnvelope* e) {
    Box b{};
    EXPECT_TRUE(e);
    if (e) e->QueryCoords(&b.xmin, &b.ymin, &b.xmax, &b.ymax);
    return b;
}
// Compares within 1e-9, because the expected sides come from inch and metre factors that binary
// fractions do not hold exactly.
void ExpectBox(IEnvelope* e, Box want) {
    Box got = BoxOf(e);
    EXPECT_NEAR(got.xmin, want.xmin, 1e-9);
    EXPECT_NEAR(got.ymin, want.ymin, 1e-9);
    EXPECT_NEAR(got.xmax, want.xmax, 1e-9);
    EXPECT_NEAR(got.ymax, want.ymax, 1e-9);
}

// The text has two units: degrees inside the nested GEOGCS and metres at the level of the PROJCS.
// Tests that use it as a metre reference depend on the lookup taking the outer one.
const char16_t kMetresWkt[] =
    u"PROJCS[\"WGS_1984_UTM_Zone_32N\",GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\","
    u"6378137.0,298.257223563]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]],"
    u"PROJECTION[\"Transverse_Mercator\"],PARAMETER[\"Central_Meridian\",9.0],UNIT[\"Meter\",1.0]]";

TEST(MapAreaServiceSlots, AreTheOnesCallersUse) {
    // Slots are positions in the interface's method table, counted from zero with the three
    // IUnknown methods first. Callers reach a method by its position, so inserting or moving a
    // method ahead of one of these breaks them even if the names stay the same.
    EXPECT_EQ(Slot(&IAreaGeometry::get_Centroid), 4u);
    EXPECT_EQ(Slot(&ITable::Select), 18u);
    EXPECT_EQ(Slot(&IFeatureClass::Select), 22u);
    EXPECT_EQ(Slot(&IFeatureClass::GetFeature), 26u);
    EXPECT_EQ(Slot(&IMap::get_SpatialReference), 5u);
    EXPECT_EQ(Slot(&IMapServerDataAccess::GetDataSource), 3u);
    EXPECT_EQ(Slot(&IDisplayTransformation::get_FittedBounds), 14u);
}

// ---------------------------------------------------------------- envelope centre
TEST(EnvelopeArea, CentreIsANewPointInTheEnvelopesReference) {
    // The centre is ((0 + 10) / 2, (0 + 4) / 2) = (5, 2) and the area 10 x 4 = 40, all exact in a
    // double, so the checks below need no tolerance.
    Ref<IEnvelope> e = Env(0, 0, 10, 4);
    Ref<ISpatialReference> r = Reference(kMetresWkt);
    e->putref_SpatialReference(r.get());
    Ref<IAreaGeometry> area = As<IAreaGeometry>(e.get());
    ASSERT_TRUE(area);
    Ref<IPoint> c;
    ASSERT_EQ(area->get_Centroid(&c), S_OK);
    double x = 0, y = 0;
    EXPECT_EQ(c->QueryCoords(&x, &y), S_OK);
    EXPECT_EQ(x, 5.0);
    EXPECT_EQ(y, 2.0);
    Ref<ISpatialReference> held;
    c->get_SpatialReference(&held);
    // The point holds the envelope's reference object itself, not a copy, so a change made to that
    // object shows through both.
    EXPECT_EQ(held.get(), r.get());
    double a = 0;
    EXPECT_EQ(area->get_Area(&a), S_OK);
    EXPECT_EQ(a, 40.0);
    // The same slot under the curve's name.
    Ref<IPolycurve> curve = As<IPolycurve>(e.get());
    Ref<IPoint> same;
    EXPECT_EQ(curve->get_CenterPoint(&same), S_OK);
    // A second call makes a second point, so a caller may move the one it got without disturbing
    // another caller's.
    EXPECT_NE(same.get(), c.get());

    Ref<IAreaGeometry> empty = As<IAreaGeometry>(Make<IEnvelope>(CLSID_Envelope).get());
    Ref<IPoint> none;
    // S_FALSE is a success code, and a point is handed out with it. A caller that tests only for
    // failure must also ask whether the point is empty before using its coordinates.
    EXPECT_EQ(empty->get_Centroid(&none), S_FALSE);
    ASSERT_TRUE(none);
    VARIANT_BOOL isEmpty = VARIANT_FALSE;
    none->get_IsEmpty(&isEmpty);
    EXPECT_EQ(isEmpty, VARIANT_TRUE);
    EXPECT_EQ(empty->get_Centroid(nullptr), E_POINTER);
    EXPECT_FALSE(As<IAreaGeometry>(Pt(1, 1).get()));
}

// ---------------------------------------------------------------- units
TEST(LookupUnitCode, TakesTheOutermostSystemsUnit) {
    struct Case {
        const char16_t* wkt;
        keloUnits units;
    };
    // The rows fix how the text is read. Names match whatever their case, blanks and round
    // brackets are accepted, and a UNIT inside a quoted name or as the tail of MYUNIT does not
    // count. A degree nested in GEOGCS never stands in for a missing outer unit, and a text cut
    // off inside the name gives the unknown unit instead of a failure.
    const Case cases[] = {
        {kMetresWkt, keloMeters},
        {u"GEOGCS[\"GCS_WGS_1984\",DATUM[\"D\",SPHEROID[\"S\",6378137.0,298.257]],UNIT[\"Degree\",0.0174532925]]",
         keloDecimalDegrees},
        {u"PROJCS[\"x\",GEOGCS[\"g\",UNIT[\"Degree\",0.01745]],UNIT[\"Foot_US\",0.3048006096]]", keloFeet},
        {u"PROJCS[\"x\", UNIT [ \"kilometre\", 1000 ] ]", keloKilometers},
        {u"PROJCS[\"UNIT[\\\"Meter\\\"]\",UNIT[\"Yard\",0.9144]]", keloYards},
        {u"PROJCS(\"x\",UNIT(\"Nautical_Mile\",1852))", keloNauticalMiles},
        {u"PROJCS[\"x\",UNIT[\"Chain\",20.1168]]", keloUnknownUnits},
        {u"PROJCS[\"x\",GEOGCS[\"g\",UNIT[\"Degree\",0.01745]]]", keloUnknownUnits},
        {u"PROJCS[\"x\",MYUNIT[\"Meter\",1.0]]", keloUnknownUnits},
        {u"PROJCS[\"x\",UNIT[\"Meter", keloUnknownUnits},
        {u"", keloUnknownUnits},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(String(c.wkt).ToUtf8());
        EXPECT_EQ(LookupUnitCode(Reference(c.wkt).get()), c.units);
    }
    EXPECT_EQ(LookupUnitCode(nullptr), keloUnknownUnits);
    // The unit is read from the text alone: a factory code without WKT is not looked up, so the
    // answer is the unknown unit.
    Ref<ISpatialReference> codeOnly = Make<ISpatialReference>(CLSID_SpatialReference);
    codeOnly->put_FactoryCode(4326);
    EXPECT_EQ(LookupUnitCode(codeOnly.get()), keloUnknownUnits);
}

// ---------------------------------------------------------------- fitted bounds
Ref<IDisplayTransformation> Transformation(RECT frame, double dpi, keloUnits units, double scale) {
    // Sets everything the fitted bounds need except the bounds, which each test puts in itself. A
    // scale of 0 stands for no scale.
    Ref<IDisplayTransformation> t = Make<IDisplayTransformation>(CLSID_DisplayTransformation);
    EXPECT_EQ(t->put_DeviceFrame(&frame), S_OK);
    EXPECT_EQ(t->put_Resolution(dpi), S_OK);
    EXPECT_EQ(t->put_Units(units), S_OK);
    EXPECT_EQ(t->put_ScaleRatio(scale), S_OK);
    return t;
}

TEST(FittedBounds, ScaleFrameAndResolutionAroundTheBoundsCentre) {
    // 480 x 240 pixels at 96 dpi are 5 x 2.5 inches; at 1:1000 that is
    // 5000 x 2500 inches, 127 x 63.5 metres.
    Ref<IDisplayTransformation> t = Transformation({0, 0, 480, 240}, 96, keloMeters, 1000);
    // The bounds are 20 x 20, far from the frame's 2:1 shape. With a scale set only their centre
    // (100, 50) matters, and the size of 127 x 63.5 comes from the frame.
    Ref<IEnvelope> bounds = Env(90, 40, 110, 60);
    Ref<ISpatialReference> r = Reference(kMetresWkt);
    bounds->putref_SpatialReference(r.get());
    ASSERT_EQ(t->put_Bounds(bounds.get()), S_OK);
    Ref<IEnvelope> fitted;
    ASSERT_EQ(t->get_FittedBounds(&fitted), S_OK);
    ExpectBox(fitted.get(), {100 - 63.5, 50 - 31.75, 100 + 63.5, 50 + 31.75});
    Ref<ISpatialReference> held;
    fitted->get_SpatialReference(&held);
    ASSERT_TRUE(held);
    EXPECT_EQ(LookupUnitCode(held.get()), keloMeters);  // a copy of the bounds' reference

    // Turned by 90 degrees the envelope of the frame swaps its sides.
    EXPECT_EQ(t->put_Rotation(90), S_OK);
    // The turn is about the centre, which stays at (100, 50), while the half sides 63.5 and 31.75
    // change places.
    ASSERT_EQ(t->get_FittedBounds(&fitted), S_OK);
    ExpectBox(fitted.get(), {100 - 31.75, 50 - 63.5, 100 + 31.75, 50 + 63.5});

    // Without a scale, the bounds widened to the frame's aspect.
    Ref<IDisplayTransformation> plain = Transformation({0, 0, 200, 100}, 96, keloUnknownUnits, 0);
    // The frame is 200 x 100, an aspect of 2. A 10 x 10 box is too narrow for it, so its width
    // grows to 20 around x = 5, giving -5 to 15, and the height stays.
    plain->put_Bounds(Env(0, 0, 10, 10).get());
    ASSERT_EQ(plain->get_FittedBounds(&fitted), S_OK);
    ExpectBox(fitted.get(), {-5, 0, 15, 10});
    // Here 40 x 10 is too wide for the aspect of 2, so the height grows instead, to 40 / 2 = 20
    // around y = 5, giving -5 to 15. The bounds are only ever widened, so what they showed stays
    // visible.
    plain->put_Bounds(Env(0, 0, 40, 10).get());
    ASSERT_EQ(plain->get_FittedBounds(&fitted), S_OK);
    ExpectBox(fitted.get(), {0, -5, 40, 15});
}

TEST(FittedBounds, FailsWithoutWhatItNeeds) {
    Ref<IEnvelope> fitted;
    // No bounds are put in, so there is no centre to fit around. The output must stay null on the
    // failure.
    Ref<IDisplayTransformation> noBounds = Transformation({0, 0, 10, 10}, 96, keloMeters, 100);
    EXPECT_EQ(noBounds->get_FittedBounds(&fitted), E_FAIL);
    EXPECT_FALSE(fitted);
    EXPECT_EQ(noBounds->get_FittedBounds(nullptr), E_POINTER);
    struct Case {
        const char* what;
        RECT frame;
        keloUnits units;
        double scale;
        Ref<IEnvelope> bounds;
    };
    // One thing is wrong in each row. The frame from 5 to 5 has no width, and the upside-down one
    // has a height of 0 - 10 = -10. Point bounds fail only because the scale is 0: without a scale
    // the size must come from the bounds, and a point has none.
    Case cases[] = {
        {"empty bounds", {0, 0, 10, 10}, keloMeters, 100, Make<IEnvelope>(CLSID_Envelope)},
        {"no frame width", {5, 0, 5, 10}, keloMeters, 100, Env(0, 0, 1, 1)},
        {"frame upside down", {0, 10, 10, 0}, keloMeters, 100, Env(0, 0, 1, 1)},
        {"scale without units", {0, 0, 10, 10}, keloUnknownUnits, 100, Env(0, 0, 1, 1)},
        {"point bounds without scale", {0, 0, 10, 10}, keloMeters, 0, Env(3, 3, 3, 3)},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ref<IDisplayTransformation> t = Transformation(c.frame, 96, c.units, c.scale);
        t->put_Bounds(c.bounds.get());
        EXPECT_EQ(t->get_FittedBounds(&fitted), E_FAIL);
        EXPECT_FALSE(fitted);
    }
}

// The helper's extent is the fitted bounds for the same centre, scale,
// frame and resolution, in the reference's unit.
TEST(CenterAndScaleExtent, EqualsTheFittedBoundsUnrotated) {
    Ref<ISpatialReference> r = Reference(kMetresWkt);
    RECT frame{0, 0, 480, 240};
    Ref<IEnvelope> extent;
    // 480 pixels at 96 dpi are 5 inches, and 5 x 1000 x 0.0254 = 127 metres, or 63.5 to each side
    // of x = 100. The metre is taken from the reference, as no unit is passed.
    ASSERT_EQ(MapServiceHelpers::GetCenterAndScaleExtent(Pt(100, 50).get(), 1000, &frame, 96, r.get(), &extent), S_OK);
    ExpectBox(extent.get(), {100 - 63.5, 50 - 31.75, 100 + 63.5, 50 + 31.75});
    Ref<ISpatialReference> held;
    extent->get_SpatialReference(&held);
    // The extent holds the very reference passed in, whereas the fitted bounds hold a copy of
    // theirs.
    EXPECT_EQ(held.get(), r.get());

    Ref<IDisplayTransformation> t = Transformation(frame, 96, keloMeters, 1000);
    // Bounds without any size are enough here, because a scale is set and only the centre is read
    // from them.
    t->put_Bounds(Env(100, 50, 100, 50).get());
    Ref<IEnvelope> fitted;
    ASSERT_EQ(t->get_FittedBounds(&fitted), S_OK);
    Box a = BoxOf(extent.get()), b = BoxOf(fitted.get());
    // Exact equality on purpose: the two paths must do the same arithmetic in the same order, so
    // rearranging the formula in one of them can fail here through the last bit alone.
    EXPECT_EQ(a.xmin, b.xmin);
    EXPECT_EQ(a.ymax, b.ymax);

    struct Case {
        const char* what;
        Ref<IPoint> center;
        double scale, dpi;
        Ref<ISpatialReference> reference;
        HRESULT hr;
    };
    // The codes sort the failures. A missing centre is E_POINTER, a value that cannot be used is
    // E_INVALIDARG, and a reference that is missing or names no unit is E_FAIL, since without a
    // unit the scale cannot be turned into map distances.
    Case cases[] = {
        {"null centre", Ref<IPoint>(), 1000, 96, Reference(kMetresWkt), E_POINTER},
        {"empty centre", Make<IPoint>(CLSID_Point), 1000, 96, Reference(kMetresWkt), E_INVALIDARG},
        {"no scale", Pt(1, 1), 0, 96, Reference(kMetresWkt), E_INVALIDARG},
        {"no resolution", Pt(1, 1), 1000, 0, Reference(kMetresWkt), E_INVALIDARG},
        {"no reference", Pt(1, 1), 1000, 96, Ref<ISpatialReference>(), E_FAIL},
        {"no unit", Pt(1, 1), 1000, 96, Reference(u"LOCAL_CS[\"x\"]"), E_FAIL},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MapServiceHelpers::GetCenterAndScaleExtent(c.center.get(), c.scale, &frame, c.dpi,
                                                             c.reference.get(), &extent),
                  c.hr);
        // The variable still held the good extent from above before the first row, so a failing
        // call must not leave an earlier result behind.
        EXPECT_FALSE(extent);
    }
    EXPECT_EQ(MapServiceHelpers::GetCenterAndScaleExtent(Pt(1, 1).get(), 1, nullptr, 96, r.get(), &extent), E_POINTER);
}

// ---------------------------------------------------------------- selections
std::vector<LONG> SearchedIds(ISelectionSet* set, IQueryFilter* filter = nullptr) {
    std::vector<LONG> ids;
    Ref<ICursor> cursor;
    EXPECT_EQ(set->Search(filter, VARIANT_TRUE, &cursor), S_OK);
    Ref<IFeatureCursor> features = As<IFeatureCursor>(cursor.get());
    EXPECT_TRUE(features);
    if (!features) return ids;
    Ref<IFeature> feature;
    // The end of the cursor is S_FALSE, which is a success code, so the loop must compare with
    // S_OK; a test for success alone would never stop.
    while (features->NextFeature(&feature) == S_OK) {
        LONG oid = -1;
        feature->get_OID(&oid);
        ids.push_back(oid);
    }
    EXPECT_FALSE(feature);
    return ids;
}

TEST(SelectionSet, EmptyOrFullSelectionsFilledFromAnIdSet) {
    Ref<ITable> table = NewFeatureClass(u"Parcels");
    LONG a = AddFeature(table.get(), Env(0, 0, 1, 1).get());
    LONG b = AddFeature(table.get(), Env(2, 2, 3, 3).get());
    // A feature without a shape is still a row, and it must turn up in the full selection below.
    LONG c = AddFeature(table.get(), nullptr);
    Ref<IFeatureClass> fc = As<IFeatureClass>(table.get());

    Ref<ISelectionSet> all;
    // A null filter with the normal option selects every row, here in the order they were added.
    ASSERT_EQ(fc->Select(nullptr, 1, keloSelectionOptionNormal, nullptr, &all), S_OK);
    EXPECT_EQ(SearchedIds(all.get()), (std::vector<LONG>{a, b, c}));
    Ref<ITable> target;
    EXPECT_EQ(all->get_Target(&target), S_OK);
    EXPECT_TRUE(Same(target.get(), table.get()));

    Ref<ISelectionSet> set;
    // The empty option gives a set that belongs to the table but holds no ids, ready to be filled
    // from elsewhere.
    ASSERT_EQ(table->Select(nullptr, 1, keloSelectionOptionEmpty, nullptr, &set), S_OK);
    LONG count = -1;
    EXPECT_EQ(set->get_Count(&count), S_OK);
    EXPECT_EQ(count, 0);

    // Ids in the order the id set hands them out; one not stored is passed
    // over by the cursor, one held again is not added twice.
    Ref<IFIDSet> ids = Make<IFIDSet>(CLSID_FIDSet);
    for (LONG id : {b, 99, a}) ids->Add(id);
    EXPECT_EQ(GrivexLib::AddFIDsToSelectionSet(ids.get(), set.get()), S_OK);
    EXPECT_EQ(GrivexLib::AddFIDsToSelectionSet(ids.get(), set.get()), S_OK);
    EXPECT_EQ(set->get_Count(&count), S_OK);
    // The set holds b, 99 and a after both fills, so the count is 3 while the search below gives
    // two rows. The count says how many ids are held, not how many rows can be read.
    EXPECT_EQ(count, 3);
    EXPECT_EQ(SearchedIds(set.get()), (std::vector<LONG>{b, a}));
    EXPECT_EQ(GrivexLib::AddFIDsToSelectionSet(nullptr, set.get()), E_POINTER);
    EXPECT_EQ(GrivexLib::AddFIDsToSelectionSet(ids.get(), nullptr), E_POINTER);

    Ref<ISelectionSet> none;
    EXPECT_EQ(fc->Select(nullptr, 1, 2, nullptr, &none), E_INVALIDARG);
    EXPECT_FALSE(none);
    Ref<IQueryFilter> where = Make<IQueryFilter>(CLSID_QueryFilter);
    where->put_WhereClause(B(u"OBJECTID > 1"));
    // A where clause is answered with E_NOTIMPL rather than ignored, as ignoring it would quietly
    // select rows the caller meant to leave out.
    EXPECT_EQ(fc->Select(where.get(), 1, keloSelectionOptionNormal, nullptr, &none), E_NOTIMPL);
    Ref<ICursor> cursor;
    EXPECT_EQ(set->Search(where.get(), VARIANT_TRUE, &cursor), E_NOTIMPL);
    EXPECT_FALSE(cursor);
    EXPECT_EQ(set->Search(nullptr, VARIANT_TRUE, nullptr), E_POINTER);
}

TEST(SelectionSet, SearchProjectsCopiesIntoTheFiltersReference) {
    Ref<ITable> table = NewFeatureClass(u"Roads");
    Ref<IEnvelope> shape = Env(0, 0, 5, 5);
    LONG oid = AddFeature(table.get(), shape.get());
    Ref<ISelectionSet> set;
    ASSERT_EQ(table->Select(nullptr, 1, keloSelectionOptionNormal, nullptr, &set), S_OK);

    Ref<IQueryFilter> filter = Make<IQueryFilter>(CLSID_QueryFilter);
    Ref<ISpatialReference> r = Reference(kMetresWkt);
    // The stored shape has no reference yet. The filter names the shape field and the reference
    // its geometry should come out in.
    filter->put_OutputSpatialReference(B(u"Shape"), r.get());
    Ref<ICursor> cursor;
    ASSERT_EQ(set->Search(filter.get(), VARIANT_TRUE, &cursor), S_OK);
    Ref<IFeature> feature;
    ASSERT_EQ(As<IFeatureCursor>(cursor.get())->NextFeature(&feature), S_OK);
    Ref<IGeometry> projected;
    feature->get_Shape(&projected);
    ASSERT_TRUE(projected);
    // The cursor must hand out another object than the stored shape, because setting the reference
    // on the stored one would change the table's data for later readers.
    EXPECT_FALSE(Same(projected.get(), shape.get()));
    Ref<ISpatialReference> held;
    projected->get_SpatialReference(&held);
    EXPECT_EQ(held.get(), r.get());
    shape->get_SpatialReference(&held);
    EXPECT_FALSE(held);  // the stored shape is not changed

    // Into another reference the stand-in cannot project: the row fails.
    shape->putref_SpatialReference(Reference(u"GEOGCS[\"g\",UNIT[\"Degree\",0.01745]]").get());
    // The search itself succeeds and the failure comes from NextFeature, as a row is projected
    // only when it is fetched. The table holds the shape object itself, which is why the new
    // reference set on it above takes effect here.
    ASSERT_EQ(set->Search(filter.get(), VARIANT_TRUE, &cursor), S_OK);
    EXPECT_EQ(As<IFeatureCursor>(cursor.get())->NextFeature(&feature), E_NOTIMPL);
    (void)oid;

    // A plain table's cursor gives rows only.
    Ref<ITable> plain = NewTable(u"Owners", {{u"OBJECTID", keloFieldTypeOID}});
    AddRow(plain.get(), {Variant()});
    ASSERT_EQ(plain->Select(nullptr, 1, keloSelectionOptionNormal, nullptr, &set), S_OK);
    ASSERT_EQ(set->Search(nullptr, VARIANT_FALSE, &cursor), S_OK);
    // Callers that may be given a plain table must check this query for null before they ask for
    // features.
    EXPECT_FALSE(As<IFeatureCursor>(cursor.get()));
    Ref<IRow> row;
    EXPECT_EQ(cursor->NextRow(&row), S_OK);
    // After the last row the cursor answers S_FALSE and sets the output to null, so the row read
    // before is not left in it.
    EXPECT_EQ(cursor->NextRow(&row), S_FALSE);
    EXPECT_FALSE(row);
}

// ---------------------------------------------------------------- map and map server
Ref<IFeatureLayer> NewLayer(const char16_t* name, ITable* featureClass) {
    Ref<IFeatureLayer> layer = Make<IFeatureLayer>(CLSID_FeatureLayer);
    layer->put_Name(B(name));
    layer->putref_FeatureClass(As<IFeatureClass>(featureClass).get());
    return layer;
}

TEST(MapServerAccess, ObjectsAndDataAccessOnlyWhenTurnedOn) {
    Ref<ITable> parcels = NewFeatureClass(u"Parcels");
    Ref<ITable> owners = NewTable(u"Owners", {{u"OBJECTID", keloFieldTypeOID}});
    Ref<IMap> map = Make<IMap>(CLSID_Map);
    map->put_Name(B(u"Layers"));
    Ref<IMapSetup> contents = As<IMapSetup>(map.get());
    // The layer is added before the table, and its id is 0. Ids count the layers first and then
    // the standalone tables, which gives the table id 1.
    contents->AddLayer(As<ILayer>(NewLayer(u"Parcels", parcels.get()).get()).get());
    Ref<IStandaloneTable> table = Make<IStandaloneTable>(CLSID_StandaloneTable);
    table->putref_Table(owners.get());
    contents->AddStandaloneTable(table.get());
    Ref<IMapServerSetup> server = Make<IMapServerSetup>(CLSID_MapServer);
    server->AddMap(map.get(), nullptr);

    // With both switches off, the server answers neither interface. Callers have to treat a failed
    // query as an ordinary case.
    EXPECT_FALSE(As<IMapServerObjects>(server.get()));
    EXPECT_FALSE(As<IMapServerDataAccess>(server.get()));
    Ref<IMapServerAccessSetup> access = As<IMapServerAccessSetup>(server.get());
    access->put_AnswersObjects(VARIANT_TRUE);
    Ref<IMapServerObjects> objects = As<IMapServerObjects>(server.get());
    ASSERT_TRUE(objects);
    EXPECT_FALSE(As<IMapServerDataAccess>(server.get()));
    Ref<IUnknown> found;
    EXPECT_EQ(objects->get_Map(B(u"Layers"), &found), S_OK);
    EXPECT_TRUE(Same(found.get(), map.get()));
    // Map names are compared with regard to case, and a miss also clears the result of the call
    // before.
    EXPECT_EQ(objects->get_Map(B(u"layers"), &found), E_INVALIDARG);
    EXPECT_FALSE(found);
    EXPECT_EQ(objects->get_Layer(B(u"Layers"), 0, &found), S_OK);
    EXPECT_TRUE(As<IFeatureLayer>(found.get()));
    EXPECT_EQ(objects->get_Layer(B(u"Layers"), 1, &found), S_OK);
    EXPECT_TRUE(As<IStandaloneTable>(found.get()));
    EXPECT_EQ(objects->get_Layer(B(u"Layers"), 2, &found), E_INVALIDARG);
    EXPECT_EQ(objects->get_Layer(B(u"Layers"), -1, &found), E_INVALIDARG);

    // The two switches are independent: turning objects off and data access on swaps which of the
    // interfaces a query gets.
    access->put_AnswersObjects(VARIANT_FALSE);
    access->put_AnswersDataAccess(VARIANT_TRUE);
    EXPECT_FALSE(As<IMapServerObjects>(server.get()));
    Ref<IMapServerDataAccess> data = As<IMapServerDataAccess>(server.get());
    ASSERT_TRUE(data);
    // The ids are those of get_Layer, but the answer is the data behind the entry: the feature
    // class of layer 0 and the table behind the standalone table 1.
    EXPECT_EQ(data->GetDataSource(B(u"Layers"), 0, &found), S_OK);
    EXPECT_TRUE(Same(found.get(), parcels.get()));
    EXPECT_EQ(data->GetDataSource(B(u"Layers"), 1, &found), S_OK);
    EXPECT_TRUE(Same(found.get(), owners.get()));
    EXPECT_EQ(data->GetDataSource(B(u"Other"), 0, &found), E_INVALIDARG);
    // Layers come before tables, so this one takes id 1, which a moment ago was the owners table.
    // Ids are positions and do not outlast a change to the map's contents.
    contents->AddLayer(As<ILayer>(Make<IFeatureLayer>(CLSID_FeatureLayer).get()).get());  // id 1: no data
    // E_FAIL tells an id that exists but has no data from a map name that is not found, which is
    // E_INVALIDARG.
    EXPECT_EQ(data->GetDataSource(B(u"Layers"), 1, &found), E_FAIL);
    EXPECT_FALSE(found);
}

TEST(Map, HasASpatialReferenceAndAViewOfItsOwn) {
    Ref<IMap> map = Make<IMap>(CLSID_Map);
    Ref<ISpatialReference> r;
    EXPECT_EQ(map->get_SpatialReference(&r), S_OK);
    // A new map has no reference, and asking for it still succeeds, so callers must check the
    // pointer and not just the result.
    EXPECT_FALSE(r);
    Ref<ISpatialReference> given = Reference(kMetresWkt);
    EXPECT_EQ(map->putref_SpatialReference(given.get()), S_OK);
    EXPECT_EQ(map->get_SpatialReference(&r), S_OK);
    EXPECT_EQ(r.get(), given.get());

    Ref<IMapView> view = As<IMapView>(map.get());
    ASSERT_TRUE(view);
    Ref<IDisplay> display, again;
    ASSERT_EQ(view->get_Display(&display), S_OK);
    ASSERT_EQ(view->get_Display(&again), S_OK);
    // Both calls must give one display. If each made a new one, settings put on its transformation
    // would be lost to the next caller.
    EXPECT_EQ(display.get(), again.get());
    Ref<IDisplayTransformation> t;
    EXPECT_EQ(display->get_DisplayTransformation(&t), S_OK);
    EXPECT_TRUE(t);
}

// ---------------------------------------------------------------- bookmarks
TEST(Bookmarks, ExtentBookmarkKeepsACopyAndPersists) {
    Ref<IExtentBookmark> bookmark = Make<IExtentBookmark>(CLSID_ExtentBookmark);
    Ref<IEnvelope> given = Env(1, 2, 3, 4);
    EXPECT_EQ(bookmark->put_Extent(given.get()), S_OK);
    // Changes the caller's envelope after it was handed over; the box checked below must still be
    // 1, 2, 3, 4.
    given->PutCoords(0, 0, 9, 9);
    Ref<IEnvelope> held, again;
    EXPECT_EQ(bookmark->get_Extent(&held), S_OK);
    EXPECT_EQ(bookmark->get_Extent(&again), S_OK);
    // Copies are made on the way out as well, so changing an envelope that was read does not move
    // the bookmark.
    EXPECT_NE(held.get(), again.get());
    ExpectBox(held.get(), {1, 2, 3, 4});
    As<ISpatialBookmark>(bookmark.get())->put_Name(B(u"Harbour"));

    Bytes stream = Saved(bookmark.get());
    Bytes envelope = Saved(held.get());
    // The stream is the version, the name and then the envelope as a record with its class id. The
    // order is part of the stored format, and changing it would make saved bookmarks unreadable.
    EXPECT_EQ(stream, Concat({kVersion1, TextRecord(u"Harbour"), Record(CLSID_Envelope, envelope)}));
    Ref<IExtentBookmark> back = Loaded<IExtentBookmark>(CLSID_ExtentBookmark, stream);
    back->get_Extent(&held);
    ExpectBox(held.get(), {1, 2, 3, 4});
    BString name;
    As<ISpatialBookmark>(back.get())->get_Name(&name);
    EXPECT_EQ(Utf8(name), "Harbour");
    EXPECT_TRUE(Equal(bookmark.get(), CloneOf(bookmark.get()).get()));
    // A stream marked version 2 is refused at once with E_FAIL, not read as far as it goes.
    EXPECT_EQ(LoadBytes(back.get(), Concat({I16(2), TextRecord(u"x"), kNullRecord})), E_FAIL);
    EXPECT_FALSE(As<IFeatureBookmark>(bookmark.get()));
}

TEST(Bookmarks, FeatureBookmarkStoresItsIdButNotItsClass) {
    Ref<IFeatureBookmark> bookmark = Make<IFeatureBookmark>(CLSID_FeatureBookmark);
    LONG id = 0;
    EXPECT_EQ(bookmark->get_FeatureId(&id), S_OK);
    // -1 means that no feature is set. The variable starts at 0, so the getter has to write it.
    EXPECT_EQ(id, -1);
    Ref<ITable> parcels = NewFeatureClass(u"Parcels");
    bookmark->put_FeatureId(7);
    bookmark->putref_FeatureClass(As<IFeatureClass>(parcels.get()).get());
    As<ISpatialBookmark>(bookmark.get())->put_Name(B(u"Lot 7"));
    Bytes stream = Saved(bookmark.get());
    // The stream ends with the id, and nothing marks that a class was set. After loading, the
    // class is null and must be set again before the id can be resolved to a feature.
    EXPECT_EQ(stream, Concat({kVersion1, TextRecord(u"Lot 7"), I32(7)}));
    Ref<IFeatureBookmark> back = Loaded<IFeatureBookmark>(CLSID_FeatureBookmark, stream);
    EXPECT_EQ(back->get_FeatureId(&id), S_OK);
    EXPECT_EQ(id, 7);
    Ref<IFeatureClass> fc;
    EXPECT_EQ(back->get_FeatureClass(&fc), S_OK);
    EXPECT_FALSE(fc);
    EXPECT_FALSE(As<IExtentBookmark>(bookmark.get()));
}

}  // namespace
