// Map areas: identity, the copies a map extent keeps and hands out, the
// streams (version word 1 at every document version; older words read as 1,
// newer refused), unreadable and truncated streams, and the XML forms.
#include <gtest/gtest.h>

#include "../../framework/module_lock_test.h"
#include "fake_object.h"
#include "map_area_fakes.h"
#include "mapservice/requests/map_areas.h"
#include "platform/grivexlib.h"
#include "value_test.h"

namespace grivex {
namespace {

using namespace test;

class MapAreasTest : public MapAreaTestBase {};

// Every area answers these, and none of the version-support interfaces.
void ExpectIdentity(REFCLSID clsid, std::vector<const IID*> own) {
    ComPtr<IUnknown> object = Create<IUnknown>(clsid);
    ASSERT_TRUE(object);
    own.insert(own.end(), {&IID_IMapArea, &IID_IXMLSerialize, &IID_IPersistStream, &IID_IPersist, &IID_IClassID});
    for (const IID* iid : own) {
        ComPtr<IUnknown> itf;
        ASSERT_EQ(S_OK, object->QueryInterface(*iid, itf.out())) << Guid(*iid).ToString().ToUtf8();
        EXPECT_EQ(object.get(), QueryAs<IUnknown>(itf.get()).get());
    }
    for (const IID* iid : {&IID_IXMLVersionSupport, &IID_IDocumentVersionSupport, &IID_IDocumentVersionSupportGEN,
                           &IID_IClone, &IID_ISupportErrorInfo}) {
        ComPtr<IUnknown> itf;
        EXPECT_EQ(E_NOINTERFACE, object->QueryInterface(*iid, itf.out())) << Guid(*iid).ToString().ToUtf8();
    }
    ComPtr<IPersistStream> persist = QueryAs<IPersistStream>(object.get());
    CLSID got = CLSID_NULL;
    EXPECT_EQ(S_OK, persist->GetClassID(&got));
    EXPECT_EQ(clsid, got);
    EXPECT_EQ(E_POINTER, persist->GetClassID(nullptr));
    ULARGE_INTEGER size;
    EXPECT_EQ(E_NOTIMPL, persist->GetSizeMax(&size));
    EXPECT_EQ(S_FALSE, persist->IsDirty());
    EXPECT_EQ(E_POINTER, persist->Load(nullptr));
    EXPECT_EQ(E_POINTER, persist->Save(nullptr, TRUE));
    EXPECT_EQ(E_POINTER, QueryAs<IXMLSerialize>(object.get())->Serialize(nullptr));
    EXPECT_EQ(E_POINTER, QueryAs<IXMLSerialize>(object.get())->Deserialize(nullptr));
}

// The stream is the version word 1 and rows at every document version and
// one past the last; it loads back exactly.
void ExpectVersionOneEverywhere(IUnknown* object, const Bytes& rows, REFCLSID clsid) {
    for (LONG doc = 0; doc <= 6; ++doc) {
        SCOPED_TRACE(doc);
        Bytes saved = Saved(object, doc);
        EXPECT_EQ(I16(1) + rows, saved);
        ComPtr<IUnknown> back = Create<IUnknown>(clsid);
        bool exact = false;
        EXPECT_EQ(S_OK, LoadExactly(back, saved, &exact));
        EXPECT_TRUE(exact);
        EXPECT_EQ(saved, Saved(back, doc));
    }
}

WKSEnvelope HandedOut(IMapArea* area) {
    ComPtr<IEnvelope> extent;
    EXPECT_EQ(S_OK, area->get_Extent(&extent));
    return extent ? CoordsOf(extent) : WKSEnvelope{-1, -1, -1, -1};
}
const WKSEnvelope kNone{-1, -1, -1, -1};

// ---------------------------------------------------------------- MapExtent
TEST_F(MapAreasTest, MapExtentIdentity) { ExpectIdentity(CLSID_MapExtent, {&IID_IMapExtent}); }

TEST_F(MapAreasTest, MapExtentKeepsAndHandsOutCopies) {
    ComPtr<IMapExtent> area = Create<IMapExtent>(CLSID_MapExtent);
    ComPtr<IMapArea> asArea = QueryAs<IMapArea>(area.get());
    ComPtr<IEnvelope> none;
    EXPECT_EQ(S_OK, asArea->get_Extent(&none));
    EXPECT_FALSE(none);
    EXPECT_EQ(E_POINTER, asArea->get_Extent(nullptr));

    ComPtr<IEnvelope> given = Envelope(1, 2, 3, 4);
    EXPECT_EQ(S_OK, area->putref_Extent(given));
    EXPECT_EQ(S_OK, IsDirty(area));
    given->PutCoords(10, 20, 30, 40);
    ComPtr<IEnvelope> first, second;
    EXPECT_EQ(S_OK, asArea->get_Extent(&first));
    EXPECT_EQ(S_OK, asArea->get_Extent(&second));
    EXPECT_NE(first.get(), second.get());
    EXPECT_NE(given.get(), first.get());
    first->PutCoords(0, 0, 9, 9);
    EXPECT_EQ((WKSEnvelope{1, 2, 3, 4}), HandedOut(asArea));

    Saved(area, keloOndrelVersionCurrent);
    EXPECT_EQ(S_FALSE, IsDirty(area));
    EXPECT_EQ(S_OK, area->putref_Extent(nullptr));
    EXPECT_EQ(S_OK, IsDirty(area));
    EXPECT_EQ(kNone, HandedOut(asArea));
}

TEST_F(MapAreasTest, MapExtentStream) {
    ComPtr<IMapExtent> area = Create<IMapExtent>(CLSID_MapExtent);
    ExpectVersionOneEverywhere(area, kNullRecord, CLSID_MapExtent);
    ComPtr<IEnvelope> envelope = Envelope(-5, -6, 7, 8);
    area->putref_Extent(envelope);
    ExpectVersionOneEverywhere(area, Record(envelope), CLSID_MapExtent);

    // Older words read as 1; a newer one is refused and changes nothing.
    ComPtr<IMapArea> asArea = QueryAs<IMapArea>(area.get());
    for (SHORT word : {SHORT(0), SHORT(-1), SHORT(-300)}) {
        ComPtr<IMapExtent> older = Create<IMapExtent>(CLSID_MapExtent);
        bool exact = false;
        EXPECT_EQ(S_OK, LoadExactly(older, I16(word) + Record(Envelope(1, 1, 2, 2)), &exact));
        EXPECT_TRUE(exact);
        EXPECT_EQ((WKSEnvelope{1, 1, 2, 2}), HandedOut(QueryAs<IMapArea>(older.get())));
    }
    area->putref_Extent(envelope);  // dirty
    EXPECT_EQ(E_FAIL, LoadExactly(area, I16(2) + kNullRecord));
    EXPECT_EQ((WKSEnvelope{-5, -6, 7, 8}), HandedOut(asArea));
    EXPECT_EQ(S_OK, IsDirty(area));

    // An unreadable version word gives the read's own code, and changes
    // nothing; a record cut short releases the extent and keeps the flag.
    TestStream empty;
    EXPECT_EQ(STG_E_READFAULT, QueryAs<IPersistStream>(area.get())->Load(empty));
    EXPECT_EQ((WKSEnvelope{-5, -6, 7, 8}), HandedOut(asArea));
    Bytes cut = I16(1) + Record(envelope);
    cut.resize(cut.size() - 3);
    EXPECT_EQ(STG_E_READFAULT, LoadExactly(area, cut));
    EXPECT_EQ(kNone, HandedOut(asArea));
    EXPECT_EQ(S_OK, IsDirty(area));
}

TEST_F(MapAreasTest, MapExtentXml) {
    ComPtr<IMapExtent> area = Create<IMapExtent>(CLSID_MapExtent);
    EXPECT_EQ(Names{}, ElementNames(WriteXml(area)));
    area->putref_Extent(Envelope(1, 2, 3, 4));
    for (const WCHAR* ns : {c_xml_ns_kelo_90, c_xml_ns_kelo_101}) {
        std::u16string xml = WriteXml(area, ns);
        EXPECT_EQ(Names{u"Extent"}, ElementNames(xml));
        ComPtr<IMapArea> back;
        ASSERT_EQ(S_OK, ReadXml(xml, u"MapExtent", back));
        EXPECT_EQ((WKSEnvelope{1, 2, 3, 4}), HandedOut(back));
        EXPECT_EQ(xml, WriteXml(back, ns));
    }
    // The type is in the fixed namespace whatever the document's.
    EXPECT_NE(std::u16string::npos, WriteXml(area, c_xml_ns_kelo_90).find(u"xsi:type=\"ns1:MapExtent\""));

    // Reading releases the held extent first; an element of another kind
    // leaves none; Deserialize does not touch the dirty flag.
    ComPtr<IMapArea> asArea = QueryAs<IMapArea>(area.get());
    EXPECT_EQ(S_OK, DeserializeInto(area, Document(u"MapExtent", u"")));
    EXPECT_EQ(kNone, HandedOut(asArea));
    area->putref_Extent(Envelope(1, 2, 3, 4));
    EXPECT_EQ(S_OK,
              DeserializeInto(area, Document(u"MapExtent", u"<Extent xsi:type=\"typens:Point\"><X>1</X></Extent>")));
    EXPECT_EQ(kNone, HandedOut(asArea));
    EXPECT_EQ(S_OK, IsDirty(area));
    EXPECT_EQ(XML_E_UNKNOWNTYPE,
              DeserializeInto(area, Document(u"MapExtent", u"<Extent xsi:type=\"typens:NoSuchType\"/>")));
}


// ---------------------------------------------------------------- MapServerBookmark
// A bookmark of the host's own that is neither an extent nor a feature
// bookmark.
class PlainBookmark final : public FakeObject<ISpatialBookmark> {
public:
    HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) override {
        if (!name) return E_POINTER;
        *name = SysAllocString(u"Plain");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Name(BSTR) override { return S_OK; }
};

ComPtr<ISpatialBookmark> ExtentBookmark(const WCHAR* name, IEnvelope* extent) {
    ComPtr<IExtentBookmark> b = Create<IExtentBookmark>(CLSID_ExtentBookmark);
    b->put_Extent(extent);
    ComPtr<ISpatialBookmark> spatial = QueryAs<ISpatialBookmark>(b.get());
    spatial->put_Name(BString(name));
    return spatial;
}
ComPtr<ISpatialBookmark> FeatureBookmark(const WCHAR* name, ITable* featureClass, LONG id) {
    ComPtr<IFeatureBookmark> b = Create<IFeatureBookmark>(CLSID_FeatureBookmark);
    b->put_FeatureId(id);
    b->putref_FeatureClass(QueryAs<IFeatureClass>(featureClass).get());
    ComPtr<ISpatialBookmark> spatial = QueryAs<ISpatialBookmark>(b.get());
    spatial->put_Name(BString(name));
    return spatial;
}
std::u16string NameOf(IMapServerBookmark* b) { return TextOf(b, &IMapServerBookmark::get_Name); }
ComPtr<IEnvelope> HeldExtent(IUnknown* area) {
    ComPtr<IEnvelope> extent;
    EXPECT_EQ(S_OK, QueryAs<IMapArea>(area)->get_Extent(&extent));
    return extent;
}

TEST_F(MapAreasTest, BookmarkIdentity) {
    ExpectIdentity(CLSID_MapServerBookmark, {&IID_IMapServerBookmark, &IID_IMapServerBookmarkImpl});
}

// Each kind of bookmark: an extent bookmark gives its extent, a feature
// bookmark its feature's envelope; a shapeless feature keeps the extent,
// and a failure has still taken the name and the bookmark.
TEST_F(MapAreasTest, BookmarkTakesNameAndExtentOfEachKind) {
    MapService service;
    ComPtr<ITable> parcels = service.AddLayer(u"Parcels");
    LONG lot = AddFeature(parcels, Envelope(10, 20, 30, 40));
    LONG bare = AddFeature(parcels, nullptr);

    ComPtr<IMapServerBookmarkImpl> impl = Create<IMapServerBookmarkImpl>(CLSID_MapServerBookmark);
    ComPtr<IMapServerBookmark> bookmark = QueryAs<IMapServerBookmark>(impl.get());
    EXPECT_EQ(E_POINTER, impl->putref_SpatialBookmark(nullptr));
    EXPECT_EQ(S_FALSE, IsDirty(impl));

    EXPECT_EQ(S_OK, impl->putref_SpatialBookmark(ExtentBookmark(u"Harbour", Envelope(1, 2, 3, 4))));
    EXPECT_EQ(u"Harbour", NameOf(bookmark));
    EXPECT_EQ((WKSEnvelope{1, 2, 3, 4}), CoordsOf(HeldExtent(impl)));
    EXPECT_EQ(S_OK, IsDirty(impl));
    // The area hands out the extent it holds, not a copy.
    EXPECT_EQ(HeldExtent(impl).get(), HeldExtent(impl).get());

    Saved(impl, keloOndrelVersionCurrent);
    EXPECT_EQ(S_OK, impl->putref_SpatialBookmark(FeatureBookmark(u"Lot", parcels, lot)));
    EXPECT_EQ(u"Lot", NameOf(bookmark));
    EXPECT_EQ((WKSEnvelope{10, 20, 30, 40}), CoordsOf(HeldExtent(impl)));
    EXPECT_EQ(S_OK, IsDirty(impl));
    EXPECT_EQ(S_OK, impl->putref_SpatialBookmark(FeatureBookmark(u"Bare", parcels, bare)));
    EXPECT_EQ((WKSEnvelope{10, 20, 30, 40}), CoordsOf(HeldExtent(impl)));

    struct Case {
        const char* what;
        ComPtr<ISpatialBookmark> given;
        HRESULT hr;
        std::u16string name;
    };
    Case cases[] = {
        {"plain bookmark", ComPtr<ISpatialBookmark>(), E_INVALIDARG, u"Plain"},
        {"feature bookmark without class", FeatureBookmark(u"No class", nullptr, lot), E_FAIL, u"No class"},
        {"feature not stored", FeatureBookmark(u"Gone", parcels, 99), E_FAIL, u"Gone"},
    };
    cases[0].given.Attach(new PlainBookmark);
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        ComPtr<IMapServerBookmarkImpl> fresh = Create<IMapServerBookmarkImpl>(CLSID_MapServerBookmark);
        ComPtr<IEnvelope> kept = Envelope(10, 20, 30, 40);
        fresh->putref_Extent(kept);
        Saved(fresh, keloOndrelVersionCurrent);  // clean
        EXPECT_EQ(c.hr, fresh->putref_SpatialBookmark(c.given));
        EXPECT_EQ(c.name, NameOf(QueryAs<IMapServerBookmark>(fresh.get())));
        EXPECT_EQ(S_FALSE, IsDirty(fresh));
        EXPECT_EQ(kept.get(), HeldExtent(fresh).get());
        // The bookmark is held all the same: it is what the stream stores
        // first (the host's own bookmark cannot be stored at all).
        TestStream s;
        HRESULT saved = QueryAs<IPersistStream>(fresh.get())->Save(s, FALSE);
        if (c.given.get() == cases[0].given.get()) {
            EXPECT_EQ(E_NOINTERFACE, saved);
        } else {
            EXPECT_EQ(S_OK, saved);
            Bytes record = Record(c.given), got = s.bytes();
            EXPECT_EQ(I16(1) + record, Bytes(got.begin(), got.begin() + 2 + record.size()));
        }
    }
}

TEST_F(MapAreasTest, BookmarkSettersAndStream) {
    ComPtr<IMapServerBookmarkImpl> impl = Create<IMapServerBookmarkImpl>(CLSID_MapServerBookmark);
    ComPtr<IEnvelope> extent = Envelope(5, 6, 7, 8);
    EXPECT_EQ(S_OK, impl->putref_Extent(extent));
    EXPECT_EQ(extent.get(), HeldExtent(impl).get());  // held itself
    EXPECT_EQ(S_OK, IsDirty(impl));
    EXPECT_EQ(S_OK, impl->put_Name(BString(u"North")));
    ExpectVersionOneEverywhere(impl, kNullRecord + Record(extent) + Str(u"North"), CLSID_MapServerBookmark);

    ComPtr<ISpatialBookmark> spatial = ExtentBookmark(u"South", Envelope(0, 0, 1, 1));
    impl->putref_SpatialBookmark(spatial);
    Bytes saved = Saved(impl, keloOndrelVersion90);
    EXPECT_EQ(I16(1) + Record(spatial) + Record(HeldExtent(impl)) + Str(u"South"), saved);
    ComPtr<IMapServerBookmark> back = Create<IMapServerBookmark>(CLSID_MapServerBookmark);
    bool exact = false;
    EXPECT_EQ(S_OK, LoadExactly(back, saved, &exact));
    EXPECT_TRUE(exact);
    EXPECT_EQ(u"South", NameOf(back));
    EXPECT_EQ(saved, Saved(back, keloOndrelVersion90));

    // An unreadable or newer version word is E_FAIL, and changes nothing.
    TestStream empty;
    EXPECT_EQ(E_FAIL, QueryAs<IPersistStream>(back.get())->Load(empty));
    EXPECT_EQ(E_FAIL, LoadExactly(back, I16(2) + kNullRecord + kNullRecord + Str(u"x")));
    EXPECT_EQ(u"South", NameOf(back));
    // A record cut short: the name was reset and stays empty.
    Bytes cut = I16(1) + kNullRecord + Record(Envelope(1, 1, 2, 2));
    EXPECT_EQ(STG_E_READFAULT, LoadExactly(back, cut));
    EXPECT_EQ(u"", NameOf(back));
    EXPECT_EQ((WKSEnvelope{1, 1, 2, 2}), CoordsOf(HeldExtent(back)));
}

TEST_F(MapAreasTest, BookmarkXmlLeavesTheSpatialBookmarkOut) {
    ComPtr<IMapServerBookmarkImpl> impl = Create<IMapServerBookmarkImpl>(CLSID_MapServerBookmark);
    impl->putref_SpatialBookmark(ExtentBookmark(u"Harbour & <Quay>", Envelope(1, 2, 3, 4)));
    EXPECT_EQ((Names{u"Extent", u"Name"}), ElementNames(WriteXml(impl)));
    ComPtr<IMapServerBookmark> back = XmlCopy<IMapServerBookmark>(impl, u"MapServerBookmark");
    EXPECT_EQ(u"Harbour & <Quay>", NameOf(back));
    EXPECT_EQ((WKSEnvelope{1, 2, 3, 4}), CoordsOf(HeldExtent(back)));
    Bytes saved = Saved(back, 5);
    EXPECT_EQ(I16(1) + kNullRecord, Bytes(saved.begin(), saved.begin() + 22));  // no spatial bookmark

    EXPECT_EQ(S_OK, DeserializeInto(impl, Document(u"MapServerBookmark", u"")));
    EXPECT_EQ(u"", NameOf(QueryAs<IMapServerBookmark>(impl.get())));
    EXPECT_FALSE(HeldExtent(impl));
    EXPECT_EQ(I16(1) + kNullRecord + kNullRecord + Str(u""), Saved(impl, 5));
}

// ---------------------------------------------------------------- CenterAndScale
ComPtr<ICenterAndScale> NewCenterAndScale(IPoint* center, double scale) {
    ComPtr<ICenterAndScale> area = Create<ICenterAndScale>(CLSID_CenterAndScale);
    EXPECT_EQ(S_OK, area->putref_Center(center));
    EXPECT_EQ(S_OK, area->put_Scale(scale));
    return area;
}
// The extent the service helper gives for the same centre, scale, image
// and reference.
ComPtr<IEnvelope> HelperExtent(IPoint* center, double scale, LONG width, LONG height, double dpi,
                               ISpatialReference* reference) {
    RECT frame{0, 0, width, height};
    ComPtr<IEnvelope> extent;
    EXPECT_EQ(S_OK, MapServiceHelpers::GetCenterAndScaleExtent(center, scale, &frame, dpi, reference, &extent));
    return extent;
}

TEST_F(MapAreasTest, CenterAndScaleIdentity) {
    ExpectIdentity(CLSID_CenterAndScale, {&IID_ICenterAndScale, &IID_IMapAreaImpl});
}

TEST_F(MapAreasTest, CenterAndScaleInitTakesTheRequestAndTheService) {
    MapService service;
    ComPtr<ICenterAndScale> area = NewCenterAndScale(nullptr, 0);
    ComPtr<IImageDisplay> image = ImageOf(400, 300, 96);
    Saved(area, 5);
    EXPECT_EQ(E_POINTER, Bind(area, nullptr, service.description, image));
    EXPECT_EQ(E_POINTER, Bind(area, service.server, nullptr, image));
    EXPECT_EQ(E_POINTER, Bind(area, service.server, service.description, nullptr));
    // The server is asked for IMapServer, whatever interface it comes as.
    ComPtr<IUnknown> notAServer = Create<IUnknown>(CLSID_Map);
    EXPECT_EQ(E_NOINTERFACE, Bind(area, notAServer, service.description, image));
    ComPtr<IMapDescription> other = Create<IMapDescription>(CLSID_MapDescription);
    other->put_Name(BString(u"Elsewhere"));
    EXPECT_EQ(E_INVALIDARG, Bind(area, service.server, other, image));  // the server's own answer
    ComPtr<FakeMapServer> fake;
    fake.Attach(new FakeMapServer);
    EXPECT_EQ(E_FAIL, Bind(area, static_cast<IMapServer*>(fake.get()), service.description, image));  // no information
    EXPECT_EQ(u"Layers", fake->askedName);
    EXPECT_EQ(S_FALSE, IsDirty(area));
    EXPECT_EQ(I16(1) + kNullRecord + F64(0) + kNullRecord + F64(0) + I32(0) + I32(0) + I32(0) + I32(0) + kNullRecord,
              Saved(area, 5));

    EXPECT_EQ(S_OK, Bind(area, service.server, service.description, image));
    EXPECT_EQ(S_OK, IsDirty(area));
    // Extents of the service, the image's resolution and size (right and
    // bottom of the device rectangle).
    ComPtr<IEnvelope> current = Envelope(100, 100, 300, 200), full = Envelope(0, 0, 1000, 1000);
    EXPECT_EQ(I16(1) + kNullRecord + F64(0) + Record(current) + F64(96) + I32(300) + I32(0) + I32(0) + I32(400) +
                  Record(full),
              Saved(area, 5));
}

// Without a map from the service, the extent is the helper's for the
// centre, scale, image and the request's reference (else the default map
// description's); the centre comes from the service's current extent.
TEST_F(MapAreasTest, CenterAndScaleWithoutAMapUsesTheHelper) {
    MapService service;
    ComPtr<ICenterAndScale> area = NewCenterAndScale(nullptr, 2000);
    ComPtr<IImageDisplay> image = ImageOf(400, 300, 96);
    ComPtr<IMapDescription> request = Create<IMapDescription>(CLSID_MapDescription);
    request->put_Name(BString(u"Layers"));  // no reference of its own
    ASSERT_EQ(S_OK, Bind(area, service.server, request, image));
    ComPtr<IEnvelope> extent;
    ASSERT_EQ(S_OK, ExtentOf(area, extent));
    ComPtr<IPoint> center;
    EXPECT_EQ(S_OK, area->get_Center(&center));
    ASSERT_TRUE(center);
    double x = 0, y = 0;
    center->QueryCoords(&x, &y);
    EXPECT_EQ(200.0, x);
    EXPECT_EQ(150.0, y);
    EXPECT_EQ(CoordsOf(HelperExtent(center, 2000, 400, 300, 96, service.reference)), CoordsOf(extent));

    // Computed once: the same extent until the area is bound again.
    area->put_Scale(4000);
    ComPtr<IEnvelope> again;
    EXPECT_EQ(S_OK, ExtentOf(area, again));
    EXPECT_EQ(extent.get(), again.get());
    ASSERT_EQ(S_OK, Bind(area, service.server, service.description, image));
    EXPECT_EQ(S_OK, ExtentOf(area, again));
    EXPECT_EQ(CoordsOf(HelperExtent(center, 4000, 400, 300, 96, service.reference)), CoordsOf(again));

    // With the service's own map (the stand-in's view) the same extent,
    // unrotated.
    service.Answer(true, false);
    ComPtr<ICenterAndScale> viewed = NewCenterAndScale(center, 4000);
    ASSERT_EQ(S_OK, Bind(viewed, service.server, service.description, image));
    ComPtr<IEnvelope> fitted;
    ASSERT_EQ(S_OK, ExtentOf(viewed, fitted));
    WKSEnvelope a = CoordsOf(fitted), b = CoordsOf(again);
    EXPECT_NEAR(a.XMin, b.XMin, 1e-9);
    EXPECT_NEAR(a.YMax, b.YMax, 1e-9);

    // Without a reference of the request or the service, no unit: E_FAIL.
    ComPtr<IMapServerInfoImpl> bare = Create<IMapServerInfoImpl>(CLSID_MapServerInfo);
    bare->putref_FullExtent(Envelope(0, 0, 10, 10));
    ComPtr<FakeMapServer> fake;
    fake.Attach(new FakeMapServer);
    fake->info = QueryAs<IMapServerInfo>(bare.get());
    ComPtr<ICenterAndScale> lost = NewCenterAndScale(Point(5, 5), 1000);
    ASSERT_EQ(S_OK, Bind(lost, static_cast<IMapServer*>(fake.get()), request, image));
    EXPECT_EQ(E_FAIL, ExtentOf(lost, extent));
    EXPECT_FALSE(extent);
}

// With the service's map, the map's own view transformation is set up in
// the fixed order and its fitted bounds, projected into the map's
// reference, are the extent.
TEST_F(MapAreasTest, CenterAndScaleWithAMapFitsTheMapsView) {
    MapService service;
    ComPtr<FakeMapServer> server;
    server.Attach(new FakeMapServer);
    server->answersObjects = true;
    server->info = QueryAs<IMapServerInfo>(service.info.get());
    ComPtr<FakeMap> map;
    map.Attach(new FakeMap);
    ComPtr<FakeDisplay> display;
    display.Attach(new FakeDisplay);
    ComPtr<RecordingTransformation> recorder;
    recorder.Attach(new RecordingTransformation);
    display->transformation = static_cast<IDisplayTransformation*>(recorder.get());
    map->display = static_cast<IDisplay*>(display.get());
    map->reference = service.reference;
    server->map = static_cast<IMap*>(map.get());
    service.description->put_Rotation(0);

    ComPtr<ICenterAndScale> area = NewCenterAndScale(Point(500, 400), 1000);
    ASSERT_EQ(S_OK, Bind(area, static_cast<IMapServerObjects*>(server.get()), service.description,
                         ImageOf(480, 240, 96)));
    ComPtr<IEnvelope> extent;
    ASSERT_EQ(S_OK, ExtentOf(area, extent));
    const std::vector<std::string> order = {
        "DeviceFrame 0,0,480,240", "Bounds 0,0,1000,1000", "Resolution 96", "Rotation 0",
        "Bounds 400,350,600,450",  "Units 9",              "ScaleRatio 1000", "FittedBounds"};
    EXPECT_EQ(order, recorder->calls);
    // 480 x 240 pixels at 96 dpi and 1:1000: 127 x 63.5 metres.
    WKSEnvelope c = CoordsOf(extent);
    EXPECT_NEAR(500 - 63.5, c.XMin, 1e-9);
    EXPECT_NEAR(400 + 31.75, c.YMax, 1e-9);
    ComPtr<ISpatialReference> reference;
    extent->get_SpatialReference(&reference);
    EXPECT_TRUE(reference);

    // Without a current extent of the service a copy of the full extent is
    // moved to the centre.
    service.info->putref_Extent(nullptr);
    recorder->calls.clear();
    ASSERT_EQ(S_OK, Bind(area, static_cast<IMapServerObjects*>(server.get()), service.description,
                         ImageOf(480, 240, 96)));
    ASSERT_EQ(S_OK, ExtentOf(area, extent));
    ASSERT_GE(recorder->calls.size(), 5u);
    EXPECT_EQ("Bounds 0,-100,1000,900", recorder->calls[4]);

    // No fitted bounds: E_FAIL and the flag stays clear, so the next request
    // computes again.
    ASSERT_EQ(S_OK, Bind(area, static_cast<IMapServerObjects*>(server.get()), service.description,
                         ImageOf(480, 240, 96)));
    recorder->failFittedBounds = true;
    EXPECT_EQ(E_FAIL, ExtentOf(area, extent));
    EXPECT_FALSE(extent);
    recorder->failFittedBounds = false;
    recorder->calls.clear();
    EXPECT_EQ(S_OK, ExtentOf(area, extent));
    EXPECT_EQ("FittedBounds", recorder->calls.back());

    // A display transformation that cannot be made: E_FAIL.
    ASSERT_EQ(S_OK, Bind(area, static_cast<IMapServerObjects*>(server.get()), service.description,
                         ImageOf(480, 240, 96)));
    {
        ClassOverride unavailable(CLSID_DisplayTransformation, nullptr, E_OUTOFMEMORY);
        EXPECT_EQ(E_FAIL, ExtentOf(area, extent));
    }

    // A map without a view, a view without a display, a display without a
    // transformation: E_FAIL.
    for (int broken = 0; broken < 3; ++broken) {
        SCOPED_TRACE(broken);
        map->hasView = broken != 0;
        map->display = broken == 1 ? ComPtr<IDisplay>() : ComPtr<IDisplay>(static_cast<IDisplay*>(display.get()));
        display->transformation = broken == 2 ? ComPtr<IDisplayTransformation>()
                                              : ComPtr<IDisplayTransformation>(recorder.get());
        ASSERT_EQ(S_OK, Bind(area, static_cast<IMapServerObjects*>(server.get()), service.description,
                             ImageOf(480, 240, 96)));
        EXPECT_EQ(E_FAIL, ExtentOf(area, extent));
    }
    map->display.Reset();
    display->transformation.Reset();
    server->map.Reset();
}

// While the flag is clear, each missing input fails, also with an extent
// held; an empty or missing centre fails.
TEST_F(MapAreasTest, CenterAndScaleFailsWithoutItsInputs) {
    MapService service;
    struct Case {
        const char* what;
        Bytes stream;
    };
    ComPtr<IPoint> center = Point(5, 5);
    ComPtr<IEnvelope> extent = Envelope(0, 0, 10, 10), full = Envelope(0, 0, 100, 100);
    auto rows = [&](IUnknown* c, double scale, IUnknown* e, double dpi, LONG bottom, LONG right, IUnknown* f) {
        return I16(1) + Record(c) + F64(scale) + Record(e) + F64(dpi) + I32(bottom) + I32(0) + I32(0) + I32(right) +
               Record(f);
    };
    const Case cases[] = {
        {"no resolution", rows(center, 1000, extent, 0, 10, 10, full)},
        {"no device rectangle", rows(center, 1000, extent, 96, 0, 0, full)},
        {"no scale", rows(center, 0, extent, 96, 10, 10, full)},
        {"no full extent", rows(center, 1000, extent, 96, 10, 10, nullptr)},
        {"no centre and no extent", rows(nullptr, 1000, nullptr, 96, 10, 10, full)},
        {"an empty centre", rows(Create<IPoint>(CLSID_Point), 1000, extent, 96, 10, 10, full)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ComPtr<ICenterAndScale> area = Create<ICenterAndScale>(CLSID_CenterAndScale);
        ASSERT_EQ(S_OK, LoadExactly(area, c.stream));
        ComPtr<IEnvelope> got;
        EXPECT_EQ(E_FAIL, ExtentOf(area, got));
        EXPECT_FALSE(got);
    }
    // Loaded whole, the area computes (without a binding: the helper, which
    // needs a reference, so E_FAIL; a centre from the extent is kept).
    ComPtr<ICenterAndScale> area = Create<ICenterAndScale>(CLSID_CenterAndScale);
    ASSERT_EQ(S_OK, LoadExactly(area, rows(nullptr, 1000, extent, 96, 10, 10, full)));
    ComPtr<IEnvelope> got;
    EXPECT_EQ(E_FAIL, ExtentOf(area, got));
    ComPtr<IPoint> taken;
    area->get_Center(&taken);
    EXPECT_TRUE(taken);
}

TEST_F(MapAreasTest, CenterAndScaleStreamAndXml) {
    MapService service;
    ComPtr<ICenterAndScale> area = NewCenterAndScale(Point(250, 150), 5000);
    ASSERT_EQ(S_OK, Bind(area, service.server, service.description, ImageOf(640, 480, 120)));
    // The rectangle is stored bottom, left, top, right.
    Bytes bound = I16(1) + Record(Point(250, 150)) + F64(5000) + Record(Envelope(100, 100, 300, 200)) + F64(120) +
                  I32(480) + I32(0) + I32(0) + I32(640) + Record(Envelope(0, 0, 1000, 1000));
    ExpectVersionOneEverywhere(area, Bytes(bound.begin() + 2, bound.end()), CLSID_CenterAndScale);
    EXPECT_EQ((Names{u"Center", u"Scale", u"DPI", u"DevBottom", u"DevLeft", u"DevTop", u"DevRight", u"FullExtent"}),
              ElementNames(WriteXml(area)));
    std::u16string xml = WriteXml(area);
    EXPECT_NE(std::u16string::npos, xml.find(u"<DevBottom>480</DevBottom>"));
    ComPtr<ICenterAndScale> copy = XmlCopy<ICenterAndScale>(area, u"CenterAndScale");

    // Once computed, the extent alone.
    ComPtr<IEnvelope> extent;
    ASSERT_EQ(S_OK, ExtentOf(area, extent));
    xml = WriteXml(area);
    EXPECT_EQ((Names{u"Center", u"Scale", u"Extent"}), ElementNames(xml));
    // Read back, that extent is final: handed out without a binding.
    copy = XmlCopy<ICenterAndScale>(area, u"CenterAndScale");
    ComPtr<IEnvelope> final;
    ASSERT_EQ(S_OK, ExtentOf(copy, final));
    EXPECT_EQ(CoordsOf(extent), CoordsOf(final));

    // Nothing after "Extent" is read; without "Extent" the device rectangle
    // keeps what it held; no full extent, no device block.
    ComPtr<ICenterAndScale> read = Create<ICenterAndScale>(CLSID_CenterAndScale);
    ASSERT_EQ(S_OK, LoadExactly(read, bound));
    EXPECT_EQ(S_OK, DeserializeInto(read, Document(u"CenterAndScale",
                                                   u"<Scale>7</Scale><Extent xsi:type=\"typens:Envelope\"><XMin>1</XMin>"
                                                   u"<YMin>1</YMin><XMax>2</XMax><YMax>2</YMax></Extent><DPI>300</DPI>")));
    EXPECT_EQ(I16(1) + kNullRecord + F64(7) + Record(Envelope(1, 1, 2, 2)) + F64(0) + I32(480) + I32(0) + I32(0) +
                  I32(640) + kNullRecord,
              Saved(read, 5));
    EXPECT_EQ(S_OK, DeserializeInto(read, Document(u"CenterAndScale", u"<DevTop>3</DevTop>")));
    EXPECT_EQ(I16(1) + kNullRecord + F64(0) + kNullRecord + F64(0) + I32(480) + I32(0) + I32(3) + I32(640) +
                  kNullRecord,
              Saved(read, 5));
    EXPECT_EQ((Names{u"Scale"}), ElementNames(WriteXml(read)));

    // Load clears the flag: the loaded extent is computed again.
    Bytes before = Saved(read, 5);
    TestStream empty;
    EXPECT_EQ(E_FAIL, QueryAs<IPersistStream>(read.get())->Load(empty));
    EXPECT_EQ(E_FAIL, LoadExactly(read, I16(2) + Bytes(bound.begin() + 2, bound.end())));
    EXPECT_EQ(before, Saved(read, 5));
}

// ---------------------------------------------------------------- CenterAndSize
ComPtr<ICenterAndSize> NewCenterAndSize(IPoint* center, double width, double height, keloUnits units) {
    ComPtr<ICenterAndSize> area = Create<ICenterAndSize>(CLSID_CenterAndSize);
    EXPECT_EQ(S_OK, area->putref_Center(center));
    EXPECT_EQ(S_OK, area->put_Width(width));
    EXPECT_EQ(S_OK, area->put_Height(height));
    EXPECT_EQ(S_OK, area->put_Units(units));
    return area;
}

TEST_F(MapAreasTest, CenterAndSizeIdentity) { ExpectIdentity(CLSID_CenterAndSize, {&IID_ICenterAndSize}); }

TEST_F(MapAreasTest, CenterAndSizeComputesItsEnvelopeOnce) {
    ComPtr<IPoint> center = Point(50, 20);
    struct Case {
        double width, height;
        HRESULT hr;
        WKSEnvelope extent;
    };
    const Case cases[] = {
        {100, 0, S_OK, {0, 20, 100, 20}},   {0, 30, S_OK, {50, 5, 50, 35}}, {10, 4, S_OK, {45, 18, 55, 22}},
        {0, 0, E_FAIL, {}},                 {-1, 10, E_FAIL, {}},           {10, -0.5, E_FAIL, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        ComPtr<ICenterAndSize> area = NewCenterAndSize(center, c.width, c.height, keloUnknownUnits);
        ComPtr<IEnvelope> extent;
        EXPECT_EQ(c.hr, ExtentOf(area, extent));
        if (c.hr == S_OK) {
            EXPECT_EQ(c.extent, CoordsOf(extent));
        }
    }
    // 1 kilometre wide on a metre map is 1000 wide; the envelope takes the
    // centre's reference.
    ComPtr<IPoint> onMap = Point(0, 0);
    ComPtr<ISpatialReference> metres = ReferenceOf(kMetresWkt);
    onMap->putref_SpatialReference(metres);
    ComPtr<ICenterAndSize> area = NewCenterAndSize(onMap, 1, 0.5, keloKilometers);
    ComPtr<IEnvelope> extent;
    ASSERT_EQ(S_OK, ExtentOf(area, extent));
    EXPECT_EQ((WKSEnvelope{-500, -250, 500, 250}), CoordsOf(extent));
    ComPtr<ISpatialReference> held;
    extent->get_SpatialReference(&held);
    EXPECT_EQ(metres.get(), held.get());

    // Lazy: the setters do not change the extent handed out; Load does.
    area->put_Width(3);
    ComPtr<IEnvelope> again;
    EXPECT_EQ(S_OK, ExtentOf(area, again));
    EXPECT_EQ(extent.get(), again.get());
    Bytes saved = Saved(area, 5);
    ASSERT_EQ(S_OK, LoadExactly(area, saved));
    EXPECT_EQ(S_OK, ExtentOf(area, again));
    EXPECT_EQ((WKSEnvelope{-1500, -250, 1500, 250}), CoordsOf(again));

    // An envelope that cannot be made: E_FAIL, and tried again later.
    ComPtr<ICenterAndSize> later = NewCenterAndSize(Point(0, 0), 2, 2, keloMeters);
    {
        ClassOverride unavailable(CLSID_Envelope, nullptr, E_OUTOFMEMORY);
        EXPECT_EQ(E_FAIL, ExtentOf(later, extent));
    }
    EXPECT_EQ(S_OK, ExtentOf(later, extent));

    // No centre: the held extent's centre; neither: E_FAIL; an empty centre: E_FAIL.
    ComPtr<ICenterAndSize> fromExtent = Create<ICenterAndSize>(CLSID_CenterAndSize);
    ASSERT_EQ(S_OK, LoadExactly(fromExtent, I16(1) + Record(Envelope(10, 10, 30, 50)) + kNullRecord + F64(2) + F64(4) +
                                                I32(keloUnknownUnits)));
    EXPECT_EQ(S_OK, ExtentOf(fromExtent, extent));
    EXPECT_EQ((WKSEnvelope{18, 29, 22, 31}), CoordsOf(extent));
    ComPtr<ICenterAndSize> nothing = NewCenterAndSize(nullptr, 1, 1, keloMeters);
    EXPECT_EQ(E_FAIL, ExtentOf(nothing, extent));
    nothing->putref_Center(Create<IPoint>(CLSID_Point));
    EXPECT_EQ(E_FAIL, ExtentOf(nothing, extent));
    EXPECT_FALSE(extent);
}

TEST_F(MapAreasTest, CenterAndSizeStreamAndXml) {
    ComPtr<ICenterAndSize> area = NewCenterAndSize(Point(1, 2), 30, 40, keloFeet);
    ExpectVersionOneEverywhere(area, kNullRecord + Record(Point(1, 2)) + F64(40) + F64(30) + I32(keloFeet),
                               CLSID_CenterAndSize);
    std::u16string xml = WriteXml(area);
    EXPECT_EQ((Names{u"Center", u"Height", u"Width", u"Units"}), ElementNames(xml));
    EXPECT_NE(std::u16string::npos, xml.find(u"<Units>keloFeet</Units>"));
    ComPtr<ICenterAndSize> back = XmlCopy<ICenterAndSize>(area, u"CenterAndSize");
    ComPtr<IEnvelope> extent;
    ASSERT_EQ(S_OK, ExtentOf(area, extent));
    EXPECT_EQ((Names{u"Extent", u"Center", u"Height", u"Width", u"Units"}), ElementNames(WriteXml(area)));

    EXPECT_EQ(S_OK, DeserializeInto(back, Document(u"CenterAndSize", u"<Units>KELOMETERS</Units>")));
    keloUnits units = keloUnknownUnits;
    back->get_Units(&units);
    EXPECT_EQ(keloMeters, units);
    EXPECT_EQ(I16(1) + kNullRecord + kNullRecord + F64(0) + F64(0) + I32(keloMeters), Saved(back, 5));
    EXPECT_EQ(E_XML_UNKNOWN_WORD, DeserializeInto(back, Document(u"CenterAndSize", u"<Units>keloCubits</Units>")));
    Bytes before = Saved(back, 5);
    TestStream empty;
    EXPECT_EQ(E_FAIL, QueryAs<IPersistStream>(back.get())->Load(empty));
    EXPECT_EQ(E_FAIL, LoadExactly(back, I16(2) + kNullRecord + kNullRecord + F64(1) + F64(1) + I32(9)));
    EXPECT_EQ(before, Saved(back, 5));
}

}  // namespace
}  // namespace grivex
