// FeatureExtent: defaults and setters, the extent of a layer's features
// through either interface of the map server (union, widening, ratio, the
// default scale of a single point), laziness, every way the computation can
// fail, and the stream and XML forms.
#include <gtest/gtest.h>

#include "map_area_fakes.h"
#include "mapservice/requests/feature_extent.h"
#include "platform/grivexlib.h"
#include "value_test.h"

namespace grivex {
namespace {

using namespace test;

class FeatureExtentTest : public MapAreaTestBase {};

ComPtr<IFeatureExtent> NewArea(const WCHAR* map, LONG layer, IFIDSet* ids) {
    ComPtr<IFeatureExtent> area = Create<IFeatureExtent>(CLSID_FeatureExtent);
    EXPECT_EQ(S_OK, area->put_MapName(BString(map)));
    EXPECT_EQ(S_OK, area->put_LayerID(layer));
    EXPECT_EQ(S_OK, area->putref_FeatureIDs(ids));
    return area;
}

// A service with one layer of four features: two envelopes, a point and
// one without a shape.
struct Parcels : MapService {
    ComPtr<ITable> parcels = AddLayer(u"Parcels");
    LONG a = AddFeature(parcels, Envelope(0, 0, 10, 10));
    LONG b = AddFeature(parcels, Envelope(20, 5, 30, 15));
    LONG point = AddFeature(parcels, Point(100, 200));
    LONG bare = AddFeature(parcels, nullptr);
    LONG flat = AddFeature(parcels, Envelope(40, 50, 50, 50));
};

TEST_F(FeatureExtentTest, DefaultsAndSetters) {
    ComPtr<IFeatureExtent> area = Create<IFeatureExtent>(CLSID_FeatureExtent);
    ComPtr<IUnknown> identity = QueryAs<IUnknown>(area.get());
    for (const IID* iid : {&IID_IMapArea, &IID_IFeatureExtent, &IID_IMapAreaImpl, &IID_IXMLSerialize,
                           &IID_IPersistStream, &IID_IPersist}) {
        ComPtr<IUnknown> itf;
        EXPECT_EQ(S_OK, area->QueryInterface(*iid, itf.out()));
        EXPECT_EQ(identity.get(), QueryAs<IUnknown>(itf.get()).get());
    }
    for (const IID* iid : {&IID_IDocumentVersionSupport, &IID_IDocumentVersionSupportGEN, &IID_IXMLVersionSupport}) {
        ComPtr<IUnknown> itf;
        EXPECT_EQ(E_NOINTERFACE, area->QueryInterface(*iid, itf.out()));
    }
    LONG layer = -9;
    double ratio = 0, scale = -1;
    EXPECT_EQ(S_OK, area->get_LayerID(&layer));
    EXPECT_EQ(S_OK, area->get_ExpandRatio(&ratio));
    EXPECT_EQ(S_OK, area->get_DefaultScale(&scale));
    EXPECT_EQ(0, layer);
    EXPECT_EQ(1.0, ratio);
    EXPECT_EQ(0.0, scale);
    EXPECT_EQ(u"", TextOf(area.get(), &IFeatureExtent::get_MapName));
    ComPtr<IFIDSet> ids;
    EXPECT_EQ(S_OK, area->get_FeatureIDs(&ids));
    EXPECT_FALSE(ids);
    EXPECT_EQ(E_POINTER, area->get_ExpandRatio(nullptr));
    EXPECT_EQ(S_FALSE, IsDirty(area));
    ComPtr<IEnvelope> extent;
    EXPECT_EQ(E_FAIL, ExtentOf(area, extent));  // not bound

    EXPECT_EQ(E_INVALIDARG, area->put_ExpandRatio(0.0));
    EXPECT_EQ(E_INVALIDARG, area->put_ExpandRatio(-2.0));
    EXPECT_EQ(S_FALSE, IsDirty(area));
    EXPECT_EQ(S_OK, area->put_ExpandRatio(1.5));
    EXPECT_EQ(S_OK, area->put_LayerID(-7));  // not checked
    EXPECT_EQ(S_OK, IsDirty(area));
    area->get_ExpandRatio(&ratio);
    EXPECT_EQ(1.5, ratio);
    ComPtr<IFIDSet> given = Ids({1, 2});
    EXPECT_EQ(S_OK, area->putref_FeatureIDs(given));
    EXPECT_EQ(S_OK, area->get_FeatureIDs(&ids));
    EXPECT_EQ(given.get(), ids.get());
}

// Through the map server's objects and through its data access alike: the
// union of the features' envelopes, expanded by the ratio about its centre.
TEST_F(FeatureExtentTest, UnionOfTheFeaturesThroughEitherServerInterface) {
    Parcels service;
    for (int way = 0; way < 2; ++way) {
        SCOPED_TRACE(way == 0 ? "objects" : "data access");
        service.Answer(way == 0, way == 1);
        ComPtr<IFeatureExtent> area = NewArea(u"Layers", 0, Ids({service.a, service.b, service.bare}));
        ASSERT_EQ(S_OK, Bind(area, service.server, service.description, ImageOf(400, 300, 96)));
        ComPtr<IEnvelope> extent;
        ASSERT_EQ(S_OK, ExtentOf(area, extent));
        EXPECT_EQ((WKSEnvelope{0, 0, 30, 15}), CoordsOf(extent));
        // The shapes come in the request's reference.
        ComPtr<ISpatialReference> reference;
        extent->get_SpatialReference(&reference);
        EXPECT_EQ(LONG(keloMeters), LONG(LookupUnitCode(reference)));

        ComPtr<IFeatureExtent> wider = NewArea(u"Layers", 0, Ids({service.a, service.b}));
        wider->put_ExpandRatio(2.0);
        ASSERT_EQ(S_OK, Bind(wider, service.server, service.description, ImageOf(400, 300, 96)));
        ASSERT_EQ(S_OK, ExtentOf(wider, extent));
        EXPECT_EQ((WKSEnvelope{-15, -7.5, 45, 22.5}), CoordsOf(extent));
    }
    // A server that answers neither: E_FAIL.
    service.Answer(false, false);
    ComPtr<IFeatureExtent> area = NewArea(u"Layers", 0, Ids({service.a}));
    ASSERT_EQ(S_OK, Bind(area, service.server, service.description, ImageOf(400, 300, 96)));
    ComPtr<IEnvelope> extent;
    EXPECT_EQ(E_FAIL, ExtentOf(area, extent));
}

// A flat union is widened by half its other side each way; a single point
// becomes a centre-and-scale extent at the default scale, or stays the
// point's envelope without one.
TEST_F(FeatureExtentTest, DegenerateExtentsAndTheDefaultScale) {
    Parcels service;
    service.Answer(true, false);
    ComPtr<IImageDisplay> image = ImageOf(400, 300, 96);
    ComPtr<IFeatureExtent> flat = NewArea(u"Layers", 0, Ids({service.flat}));
    ASSERT_EQ(S_OK, Bind(flat, service.server, service.description, image));
    ComPtr<IEnvelope> extent;
    ASSERT_EQ(S_OK, ExtentOf(flat, extent));
    EXPECT_EQ((WKSEnvelope{40, 45, 50, 55}), CoordsOf(extent));

    ComPtr<IFeatureExtent> point = NewArea(u"Layers", 0, Ids({service.point}));
    ASSERT_EQ(S_OK, Bind(point, service.server, service.description, image));
    ASSERT_EQ(S_OK, ExtentOf(point, extent));
    EXPECT_EQ((WKSEnvelope{100, 200, 100, 200}), CoordsOf(extent));

    point->put_DefaultScale(2500);
    ASSERT_EQ(S_OK, Bind(point, service.server, service.description, image));
    ASSERT_EQ(S_OK, ExtentOf(point, extent));
    RECT frame{0, 0, 400, 300};
    ComPtr<IEnvelope> expected;
    ASSERT_EQ(S_OK, MapServiceHelpers::GetCenterAndScaleExtent(Point(100, 200), 2500, &frame, 96, service.reference,
                                                               &expected));
    EXPECT_EQ(CoordsOf(expected), CoordsOf(extent));

    // Bound without an image display, the centre-and-scale area cannot be
    // bound: no extent, and S_OK.
    ASSERT_EQ(S_OK, Bind(point, service.server, service.description, nullptr));
    EXPECT_EQ(S_OK, ExtentOf(point, extent));
    EXPECT_FALSE(extent);
}

// Ids that match nothing give S_OK and no extent, and are not looked for
// again; a successful extent stays until the area is bound again.
TEST_F(FeatureExtentTest, LazyAlsoWhenNothingMatches) {
    Parcels service;
    service.Answer(true, false);
    ComPtr<FakeMapServer> counting;
    counting.Attach(new FakeMapServer);
    counting->answersObjects = true;
    ComPtr<IUnknown> layer;
    QueryAs<IMapServerObjects>(service.server.get())->get_Layer(BString(u"Layers"), 0, &layer);
    counting->layer = layer;

    ComPtr<IFeatureExtent> area = NewArea(u"Layers", 0, Ids({77, 78}));
    ASSERT_EQ(S_OK, Bind(area, static_cast<IMapServer*>(counting.get()), service.description, nullptr));
    ComPtr<IEnvelope> extent;
    EXPECT_EQ(S_OK, ExtentOf(area, extent));
    EXPECT_FALSE(extent);
    EXPECT_EQ(S_OK, ExtentOf(area, extent));
    EXPECT_FALSE(extent);
    EXPECT_EQ(1, counting->layerCalls);

    ComPtr<IFeatureExtent> found = NewArea(u"Layers", 0, Ids({service.a}));
    ASSERT_EQ(S_OK, Bind(found, service.server, service.description, nullptr));
    ASSERT_EQ(S_OK, ExtentOf(found, extent));
    found->put_ExpandRatio(3.0);
    ComPtr<IEnvelope> again;
    ASSERT_EQ(S_OK, ExtentOf(found, again));
    EXPECT_EQ(extent.get(), again.get());
    EXPECT_EQ((WKSEnvelope{0, 0, 10, 10}), CoordsOf(again));
    ASSERT_EQ(S_OK, Bind(found, service.server, service.description, nullptr));
    ASSERT_EQ(S_OK, ExtentOf(found, again));
    EXPECT_EQ((WKSEnvelope{-10, -10, 20, 20}), CoordsOf(again));
}

// What the computation needs, missing: E_FAIL, the flag clear, and a later
// call tries again.
TEST_F(FeatureExtentTest, FailuresLeaveTheFlagClear) {
    Parcels service;
    service.Answer(true, false);
    ComPtr<IEnvelope> extent;
    struct Case {
        const char* what;
        const WCHAR* map;
        LONG layer;
        bool ids;
    };
    for (const Case& c : {Case{"empty map name", u"", 0, true}, Case{"negative layer id", u"Layers", -1, true},
                          Case{"no feature ids", u"Layers", 0, false}, Case{"no such map", u"Other", 0, true},
                          Case{"no such layer", u"Layers", 5, true}}) {
        SCOPED_TRACE(c.what);
        ComPtr<IFeatureExtent> area = NewArea(c.map, c.layer, c.ids ? Ids({service.a}).get() : nullptr);
        ASSERT_EQ(S_OK, Bind(area, service.server, service.description, nullptr));
        EXPECT_EQ(E_FAIL, ExtentOf(area, extent));
        EXPECT_FALSE(extent);
    }

    ComPtr<FakeMapServer> fake;
    fake.Attach(new FakeMapServer);
    ComPtr<IFeatureExtent> area = NewArea(u"Layers", 0, Ids({service.a}));
    ASSERT_EQ(S_OK, Bind(area, static_cast<IMapServer*>(fake.get()), service.description, nullptr));
    fake->answersObjects = true;
    fake->layerResult = E_INVALIDARG;
    EXPECT_EQ(E_FAIL, ExtentOf(area, extent));  // the layer cannot be had
    fake->layerResult = S_OK;
    EXPECT_EQ(E_FAIL, ExtentOf(area, extent));  // a null layer
    fake->layer = Create<IUnknown>(CLSID_StandaloneTable);
    EXPECT_EQ(E_FAIL, ExtentOf(area, extent));  // not a feature layer
    fake->layer = Create<IUnknown>(CLSID_FeatureLayer);
    EXPECT_EQ(E_FAIL, ExtentOf(area, extent));  // a feature layer without a class
    fake->answersObjects = false;
    fake->answersDataAccess = true;
    EXPECT_EQ(E_FAIL, ExtentOf(area, extent));  // no data source
    fake->dataSource = Create<IUnknown>(CLSID_Table);
    EXPECT_EQ(E_FAIL, ExtentOf(area, extent));  // a table, not a feature class
    fake->dataSource = QueryAs<IUnknown>(service.parcels.get());
    EXPECT_EQ(S_OK, ExtentOf(area, extent));  // tried again, and found
    EXPECT_EQ((WKSEnvelope{0, 0, 10, 10}), CoordsOf(extent));
    EXPECT_EQ(7, fake->layerCalls + fake->dataSourceCalls);
    fake->layer.Reset();
    fake->dataSource.Reset();
}

// The filter of the search is set up for the shape field, its output
// reference first; a filter that cannot be made is a failure.
TEST_F(FeatureExtentTest, SearchFilterOfTheShapeField) {
    Parcels service;
    service.Answer(true, false);
    ComPtr<IFeatureExtent> area = NewArea(u"Layers", 0, Ids({service.a}));
    ASSERT_EQ(S_OK, Bind(area, service.server, service.description, nullptr));
    ComPtr<IEnvelope> extent;
    {
        ComPtr<RecordingQueryFilter> filter;
        filter.Attach(new RecordingQueryFilter);
        ClassOverride made(CLSID_QueryFilter, static_cast<IQueryFilter*>(filter.get()));
        ASSERT_EQ(S_OK, ExtentOf(area, extent));
        EXPECT_EQ((std::vector<std::string>{"OutputSpatialReference Shape set", "SubFields Shape"}), filter->calls);
    }
    ASSERT_EQ(S_OK, Bind(area, service.server, service.description, nullptr));
    {
        ClassOverride unavailable(CLSID_QueryFilter, nullptr, E_OUTOFMEMORY);
        EXPECT_EQ(E_FAIL, ExtentOf(area, extent));
        EXPECT_FALSE(extent);
    }
    EXPECT_EQ(S_OK, ExtentOf(area, extent));  // tried again
}

// Bound without a map description: the features come as they are stored.
TEST_F(FeatureExtentTest, WithoutAMapDescriptionSearchesAllTheSame) {
    Parcels service;
    service.Answer(false, true);
    ComPtr<IFeatureExtent> area = NewArea(u"Layers", 0, Ids({service.b}));
    ASSERT_EQ(S_OK, Bind(area, service.server, nullptr, nullptr));
    ComPtr<IEnvelope> extent;
    ASSERT_EQ(S_OK, ExtentOf(area, extent));
    EXPECT_EQ((WKSEnvelope{20, 5, 30, 15}), CoordsOf(extent));
    ComPtr<ISpatialReference> reference;
    extent->get_SpatialReference(&reference);
    EXPECT_FALSE(reference);
}

TEST_F(FeatureExtentTest, StreamAndXml) {
    ComPtr<IFeatureExtent> area = NewArea(u"Layers", 3, Ids({4, 2, 9}));
    area->put_ExpandRatio(1.25);
    area->put_DefaultScale(5000);
    ComPtr<IFIDSet> ids;
    area->get_FeatureIDs(&ids);
    Bytes rows = Str(u"Layers") + I32(3) + Record(ids) + kNullRecord + F64(1.25) + F64(5000);
    for (LONG doc = 0; doc <= 6; ++doc) EXPECT_EQ(I16(1) + rows, Saved(area, doc)) << doc;
    ComPtr<IFeatureExtent> back = Create<IFeatureExtent>(CLSID_FeatureExtent);
    bool exact = false;
    EXPECT_EQ(S_OK, LoadExactly(back, I16(1) + rows, &exact));
    EXPECT_TRUE(exact);
    EXPECT_EQ(I16(1) + rows, Saved(back, 5));

    // Load resets first (the layer id to -1), then reads; an unreadable or
    // newer version word is E_FAIL and changes nothing.
    EXPECT_EQ(STG_E_READFAULT, LoadExactly(back, I16(1) + Str(u"Cut")));
    LONG layer = 0;
    back->get_LayerID(&layer);
    EXPECT_EQ(-1, layer);
    EXPECT_EQ(u"Cut", TextOf(back.get(), &IFeatureExtent::get_MapName));
    TestStream empty;
    EXPECT_EQ(E_FAIL, QueryAs<IPersistStream>(back.get())->Load(empty));
    EXPECT_EQ(E_FAIL, LoadExactly(back, I16(2) + rows));
    EXPECT_EQ(u"Cut", TextOf(back.get(), &IFeatureExtent::get_MapName));

    std::u16string xml = WriteXml(area);
    EXPECT_EQ((Names{u"MapName", u"LayerID", u"FeatureIDs", u"ExpandRatio", u"DefaultScale"}), ElementNames(xml));
    EXPECT_NE(std::u16string::npos, xml.find(u"<FeatureIDs xsi:type=\"ns1:ArrayOfInt\">")) << String(xml.c_str()).ToUtf8();
    ComPtr<IFeatureExtent> read = XmlCopy<IFeatureExtent>(area, u"FeatureExtent");
    EXPECT_EQ(I16(1) + rows, Saved(read, 5));

    // Reading takes a ratio that the setter refuses, and resets what is absent.
    EXPECT_EQ(S_OK, DeserializeInto(read, Document(u"FeatureExtent", u"<ExpandRatio>0</ExpandRatio>")));
    double ratio = -1;
    read->get_ExpandRatio(&ratio);
    EXPECT_EQ(0.0, ratio);
    EXPECT_EQ(I16(1) + Str(u"") + I32(-1) + kNullRecord + kNullRecord + F64(0) + F64(0), Saved(read, 5));

    // A computed extent is written and read, but is computed again after
    // reading.
    Parcels service;
    service.Answer(true, false);
    ComPtr<IFeatureExtent> bound = NewArea(u"Layers", 0, Ids({service.a}));
    Bind(bound, service.server, service.description, nullptr);
    ComPtr<IEnvelope> extent;
    ASSERT_EQ(S_OK, ExtentOf(bound, extent));
    EXPECT_EQ((Names{u"MapName", u"LayerID", u"FeatureIDs", u"Extent", u"ExpandRatio", u"DefaultScale"}),
              ElementNames(WriteXml(bound)));
    ASSERT_EQ(S_OK, ReadXml(WriteXml(bound), u"FeatureExtent", read));
    EXPECT_EQ(E_FAIL, ExtentOf(read, extent));  // to be computed, and not bound
}

}  // namespace
}  // namespace grivex
