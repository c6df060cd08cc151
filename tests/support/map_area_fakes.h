// What the map areas are bound to, for their tests: a map service built
// from the object-model stand-ins (a map server serving one map with its
// service information, feature layers over in-memory feature classes), and
// fakes where a test must see the calls an area makes or make one fail: a
// map server whose interfaces and answers a test chooses and counts, a map
// with a view and display of its own, and a display transformation that
// records, in order, what it is told before passing it on to a real one.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../framework/module_lock_test.h"
#include "fake_object.h"
#include "framework/unknown.h"
#include "grivex/grivex.h"
#include "platform/carto.h"
#include "platform/arrays.h"
#include "platform/display.h"
#include "value_test.h"

namespace grivex::test {

// The fixture of the map-area tests: every test leaves the module lock count
// as it found it and releases every fake it made, and everything the areas
// made of them.
class MapAreaTestBase : public ModuleLockTest {
protected:
    void SetUp() override {
        ModuleLockTest::SetUp();
        fakes_ = FakeObjectsAlive();
    }
    void TearDown() override {
        EXPECT_EQ(fakes_, FakeObjectsAlive()) << "fakes left alive";
        ModuleLockTest::TearDown();
    }

private:
    LONG fakes_ = 0;
};

// ---------------------------------------------------------------- recording transformation
class RecordingTransformation final : public FakeObject<IDisplayTransformation> {
public:
    RecordingTransformation() { inner_ = Create<IDisplayTransformation>(CLSID_DisplayTransformation); }

    std::vector<std::string> calls;
    bool failFittedBounds = false;

    HRESULT STDMETHODCALLTYPE get_SpatialReference(ISpatialReference** r) override { return inner_->get_SpatialReference(r); }
    HRESULT STDMETHODCALLTYPE putref_SpatialReference(ISpatialReference* r) override {
        return inner_->putref_SpatialReference(r);
    }
    HRESULT STDMETHODCALLTYPE get_Transformation(IDisplayTransformation** t) override {
        if (!t) return E_POINTER;
        *t = this;
        AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE putref_Transformation(IDisplayTransformation*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE TransformCoords(WKSPoint*, POINT*, LONG, LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved8() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved9() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Bounds(IEnvelope** b) override { return inner_->get_Bounds(b); }
    HRESULT STDMETHODCALLTYPE put_Bounds(IEnvelope* b) override {
        WKSEnvelope c = b ? CoordsOf(b) : WKSEnvelope{};
        Record("Bounds " + Num(c.XMin) + "," + Num(c.YMin) + "," + Num(c.XMax) + "," + Num(c.YMax));
        return inner_->put_Bounds(b);
    }
    HRESULT STDMETHODCALLTYPE get_VisibleBounds(IEnvelope** b) override { return inner_->get_VisibleBounds(b); }
    HRESULT STDMETHODCALLTYPE put_VisibleBounds(IEnvelope* b) override { return inner_->put_VisibleBounds(b); }
    HRESULT STDMETHODCALLTYPE get_FittedBounds(IEnvelope** b) override {
        Record("FittedBounds");
        if (failFittedBounds) {
            if (b) *b = nullptr;
            return E_FAIL;
        }
        return inner_->get_FittedBounds(b);
    }
    HRESULT STDMETHODCALLTYPE Reserved15() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_DeviceFrame(RECT* f) override { return inner_->get_DeviceFrame(f); }
    HRESULT STDMETHODCALLTYPE put_DeviceFrame(RECT* f) override {
        if (f) Record("DeviceFrame " + Num(f->left) + "," + Num(f->top) + "," + Num(f->right) + "," + Num(f->bottom));
        return inner_->put_DeviceFrame(f);
    }
    HRESULT STDMETHODCALLTYPE get_ScaleRatio(double* s) override { return inner_->get_ScaleRatio(s); }
    HRESULT STDMETHODCALLTYPE put_ScaleRatio(double s) override {
        Record("ScaleRatio " + Num(s));
        return inner_->put_ScaleRatio(s);
    }
    HRESULT STDMETHODCALLTYPE get_Resolution(double* d) override { return inner_->get_Resolution(d); }
    HRESULT STDMETHODCALLTYPE put_Resolution(double d) override {
        Record("Resolution " + Num(d));
        return inner_->put_Resolution(d);
    }
    HRESULT STDMETHODCALLTYPE get_Rotation(double* d) override { return inner_->get_Rotation(d); }
    HRESULT STDMETHODCALLTYPE put_Rotation(double d) override {
        Record("Rotation " + Num(d));
        return inner_->put_Rotation(d);
    }
    HRESULT STDMETHODCALLTYPE Reserved24() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Units(keloUnits* u) override { return inner_->get_Units(u); }
    HRESULT STDMETHODCALLTYPE put_Units(keloUnits u) override {
        Record("Units " + Num(u));
        return inner_->put_Units(u);
    }
#define GRIVEX_FAKE_RESERVED(n) \
    HRESULT STDMETHODCALLTYPE Reserved##n() override { return E_NOTIMPL; }
    GRIVEX_FAKE_RESERVED(27)
    HRESULT STDMETHODCALLTYPE put_Scale(double s) override { return put_ScaleRatio(s); }
    HRESULT STDMETHODCALLTYPE get_ReferenceScale(double* d) override { return inner_->get_ReferenceScale(d); }
    HRESULT STDMETHODCALLTYPE put_ReferenceScale(double d) override { return inner_->put_ReferenceScale(d); }
    HRESULT STDMETHODCALLTYPE putref_MapSpatialReference(ISpatialReference* r) override {
        return putref_SpatialReference(r);
    }
    GRIVEX_FAKE_RESERVED(32) GRIVEX_FAKE_RESERVED(33)
    HRESULT STDMETHODCALLTYPE put_SuspendUpdate(VARIANT_BOOL s) override { return inner_->put_SuspendUpdate(s); }
    GRIVEX_FAKE_RESERVED(35) GRIVEX_FAKE_RESERVED(36) GRIVEX_FAKE_RESERVED(37) GRIVEX_FAKE_RESERVED(38)
    GRIVEX_FAKE_RESERVED(39)
    HRESULT STDMETHODCALLTYPE ConvertDistance(double, double*) override { return E_NOTIMPL; }

private:
    void Record(std::string call) { calls.push_back(std::move(call)); }
    template <class T> static std::string Num(T v) {
        std::string s = std::to_string(v);
        if (s.find('.') != std::string::npos) {
            while (s.back() == '0') s.pop_back();
            if (s.back() == '.') s.pop_back();
        }
        return s;
    }
    ComPtr<IDisplayTransformation> inner_;
};

// ---------------------------------------------------------------- display and map
class FakeDisplay final : public FakeObject<IDisplay> {
public:
    ComPtr<IDisplayTransformation> transformation;  // null: the display has none

    HRESULT STDMETHODCALLTYPE get_DisplayTransformation(IDisplayTransformation** t) override {
        return transformation.CopyTo(t);
    }
    GRIVEX_FAKE_RESERVED(4) GRIVEX_FAKE_RESERVED(5) GRIVEX_FAKE_RESERVED(6) GRIVEX_FAKE_RESERVED(7)
    GRIVEX_FAKE_RESERVED(8) GRIVEX_FAKE_RESERVED(9) GRIVEX_FAKE_RESERVED(10) GRIVEX_FAKE_RESERVED(11)
    GRIVEX_FAKE_RESERVED(12) GRIVEX_FAKE_RESERVED(13) GRIVEX_FAKE_RESERVED(14) GRIVEX_FAKE_RESERVED(15)
    HRESULT STDMETHODCALLTYPE get_hDC(LONG* dc) override { return dc ? (*dc = 0, S_OK) : E_POINTER; }
    GRIVEX_FAKE_RESERVED(17) GRIVEX_FAKE_RESERVED(18) GRIVEX_FAKE_RESERVED(19) GRIVEX_FAKE_RESERVED(20)
    HRESULT STDMETHODCALLTYPE DrawPoint(IGeometry*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DrawPolyline(IGeometry*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DrawPolygon(IGeometry*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DrawText(IGeometry*, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetSymbol(ISymbol*) override { return E_NOTIMPL; }
};
#undef GRIVEX_FAKE_RESERVED

// A map whose view has the display given (null: none); it answers IMapView
// only while hasView.
class FakeMap final : public FakeObject<IMap, IMapView> {
public:
    bool hasView = true;
    ComPtr<IDisplay> display;
    ComPtr<ISpatialReference> reference;

    HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) override { return name ? (*name = nullptr, S_OK) : E_POINTER; }
    HRESULT STDMETHODCALLTYPE put_Name(BSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE get_SpatialReference(ISpatialReference** r) override { return reference.CopyTo(r); }
    HRESULT STDMETHODCALLTYPE putref_SpatialReference(ISpatialReference* r) override {
        reference = r;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Display(IDisplay** d) override { return display.CopyTo(d); }

protected:
    bool Answers(REFIID riid) override { return riid != IID_IMapView || hasView; }
};

// ---------------------------------------------------------------- map server
// A map server that answers what a test chooses: its service information
// (or a failure), the map, the layer and the data source of any name and
// id, and each of the optional interfaces only while it is turned on. It
// counts the calls it gets.
class FakeMapServer final : public FakeObject<IMapServer, IMapServerObjects, IMapServerDataAccess> {
public:
    bool answersServer = true, answersObjects = false, answersDataAccess = false;
    HRESULT serverInfoResult = S_OK;
    ComPtr<IMapServerInfo> info;
    ComPtr<IUnknown> map, layer, dataSource;
    HRESULT layerResult = S_OK;
    int serverInfoCalls = 0, layerCalls = 0, dataSourceCalls = 0;
    std::u16string askedName;

    HRESULT STDMETHODCALLTYPE get_MapCount(LONG* count) override { return count ? (*count = 1, S_OK) : E_POINTER; }
    HRESULT STDMETHODCALLTYPE get_MapName(LONG, BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_DefaultMapName(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetServerInfo(BSTR name, IMapServerInfo** out) override {
        ++serverInfoCalls;
        askedName = name ? name : u"";
        if (!out) return E_POINTER;
        *out = nullptr;
        if (FAILED(serverInfoResult)) return serverInfoResult;
        return info.CopyTo(out);
    }
    HRESULT STDMETHODCALLTYPE get_Map(BSTR, IUnknown** out) override { return map.CopyTo(out); }
    HRESULT STDMETHODCALLTYPE get_Layer(BSTR, LONG, IUnknown** out) override {
        ++layerCalls;
        if (!out) return E_POINTER;
        *out = nullptr;
        return FAILED(layerResult) ? layerResult : layer.CopyTo(out);
    }
    HRESULT STDMETHODCALLTYPE GetDataSource(BSTR, LONG, IUnknown** out) override {
        ++dataSourceCalls;
        return dataSource.CopyTo(out);
    }

protected:
    bool Answers(REFIID riid) override {
        if (riid == IID_IMapServer) return answersServer;
        if (riid == IID_IMapServerObjects) return answersObjects;
        if (riid == IID_IMapServerDataAccess) return answersDataAccess;
        return true;
    }
};

// ---------------------------------------------------------------- objects made by class
// A class object that hands out the one object it was given (or fails with
// the code given), registered for a class identifier for as long as it
// lives: the runtime looks the latest registration up first, so what an
// area creates by class is then this object.
class ClassOverride {
public:
    ClassOverride(REFCLSID clsid, IUnknown* object, HRESULT failure = S_OK) {
        ComPtr<Factory> factory;
        factory.Attach(new Factory);
        factory->object = object;
        factory->failure = failure;
        EXPECT_EQ(S_OK, CoRegisterClassObject(clsid, static_cast<IClassFactory*>(factory.get()), CLSCTX_INPROC_SERVER,
                                              REGCLS_MULTIPLEUSE, &cookie_));
    }
    ~ClassOverride() { CoRevokeClassObject(cookie_); }
    ClassOverride(const ClassOverride&) = delete;
    ClassOverride& operator=(const ClassOverride&) = delete;

private:
    class Factory final : public FakeObject<IClassFactory> {
    public:
        ComPtr<IUnknown> object;
        HRESULT failure = S_OK;
        HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown*, REFIID riid, void** ppv) override {
            if (!ppv) return E_POINTER;
            *ppv = nullptr;
            if (FAILED(failure)) return failure;
            return object ? object->QueryInterface(riid, ppv) : E_FAIL;
        }
        HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
    };
    DWORD cookie_ = 0;
};

// A query filter that records how it is set up; it asks for no rows by a
// where clause and keeps the one output spatial reference it is given.
class RecordingQueryFilter final : public FakeObject<IQueryFilter> {
public:
    std::vector<std::string> calls;

    HRESULT STDMETHODCALLTYPE get_SubFields(BSTR* fields) override { return GetText(subFields_, fields); }
    HRESULT STDMETHODCALLTYPE put_SubFields(BSTR fields) override {
        subFields_ = String(fields ? fields : u"");
        calls.push_back("SubFields " + subFields_.ToUtf8());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE AddField(BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_WhereClause(BSTR* clause) override { return GetText(String(), clause); }
    HRESULT STDMETHODCALLTYPE put_WhereClause(BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_OutputSpatialReference(BSTR field, ISpatialReference** reference) override {
        if (!reference) return E_POINTER;
        *reference = nullptr;
        return String(field ? field : u"") == field_ ? reference_.CopyTo(reference) : S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_OutputSpatialReference(BSTR field, ISpatialReference* reference) override {
        field_ = String(field ? field : u"");
        reference_ = reference;
        calls.push_back("OutputSpatialReference " + field_.ToUtf8() + (reference ? " set" : " none"));
        return S_OK;
    }

private:
    static HRESULT GetText(const String& text, BSTR* out) {
        if (!out) return E_POINTER;
        *out = SysAllocString(text.c_str());
        return S_OK;
    }
    String subFields_, field_;
    ComPtr<ISpatialReference> reference_;
};

// Binds a computing area to a request, and asks it for its extent.
inline HRESULT Bind(IUnknown* area, IUnknown* server, IMapDescription* description, IImageDisplay* display) {
    return QueryAs<IMapAreaImpl>(area)->Init(server, description, display);
}
inline HRESULT ExtentOf(IUnknown* area, ComPtr<IEnvelope>& extent) {
    return QueryAs<IMapArea>(area)->get_Extent(&extent);
}

// ---------------------------------------------------------------- a service of stand-ins
inline ComPtr<IPoint> Point(double x, double y) {
    ComPtr<IPoint> p = Create<IPoint>(CLSID_Point);
    EXPECT_EQ(S_OK, p->PutCoords(x, y));
    return p;
}
inline ComPtr<ISpatialReference> ReferenceOf(const WCHAR* wkt) {
    ComPtr<ISpatialReference> r = Create<ISpatialReference>(CLSID_SpatialReference);
    EXPECT_EQ(S_OK, r->put_WKT(BString(wkt)));
    return r;
}
inline const WCHAR kMetresWkt[] = u"PROJCS[\"Test_Metres\",GEOGCS[\"g\",UNIT[\"Degree\",0.0174532925]],UNIT[\"Meter\",1.0]]";

// One map "Layers" of a map server: its service information (full extent
// 0,0 to 1000,1000, current extent 100,100 to 300,200, metres, a default
// map description in a metre reference), and feature layers over feature
// classes with the fields OBJECTID and Shape, added by AddLayer. The server
// answers the optional interfaces the test turns on.
struct MapService {
    ComPtr<IMapServerSetup> server = Create<IMapServerSetup>(CLSID_MapServer);
    ComPtr<IMap> map = Create<IMap>(CLSID_Map);
    ComPtr<IMapServerInfoImpl> info = Create<IMapServerInfoImpl>(CLSID_MapServerInfo);
    ComPtr<IMapDescription> description = Create<IMapDescription>(CLSID_MapDescription);
    ComPtr<ISpatialReference> reference = ReferenceOf(kMetresWkt);

    MapService() {
        BString name(u"Layers");
        EXPECT_EQ(S_OK, map->put_Name(name));
        EXPECT_EQ(S_OK, description->put_Name(name));
        EXPECT_EQ(S_OK, description->putref_SpatialReference(reference));
        EXPECT_EQ(S_OK, info->putref_FullExtent(Envelope(0, 0, 1000, 1000)));
        EXPECT_EQ(S_OK, info->putref_Extent(Envelope(100, 100, 300, 200)));
        EXPECT_EQ(S_OK, info->put_Units(keloMeters));
        EXPECT_EQ(S_OK, info->putref_DefaultMapDescription(description));
        EXPECT_EQ(S_OK, server->AddMap(map, QueryAs<IMapServerInfo>(info.get())));
    }
    void Answer(bool objects, bool dataAccess) {
        ComPtr<IMapServerAccessSetup> access = QueryAs<IMapServerAccessSetup>(server.get());
        access->put_AnswersObjects(objects ? VARIANT_TRUE : VARIANT_FALSE);
        access->put_AnswersDataAccess(dataAccess ? VARIANT_TRUE : VARIANT_FALSE);
    }
    // A feature layer over a new feature class; the class, as ITable.
    ComPtr<ITable> AddLayer(const WCHAR* name) {
        ComPtr<ITableSetup> setup = Create<ITableSetup>(CLSID_FeatureClass);
        setup->put_Name(BString(name));
        ComPtr<IFieldsEdit> fields = Create<IFieldsEdit>(CLSID_Fields);
        for (auto [field, type] : {std::pair{u"OBJECTID", keloFieldTypeOID}, std::pair{u"Shape", keloFieldTypeGeometry}}) {
            ComPtr<IFieldEdit> f = Create<IFieldEdit>(CLSID_Field);
            f->put_Name(BString(field));
            f->put_Type(type);
            fields->AddField(QueryAs<IField>(f.get()));
        }
        setup->putref_Fields(QueryAs<IFields>(fields.get()));
        ComPtr<IFeatureLayer> layer = Create<IFeatureLayer>(CLSID_FeatureLayer);
        layer->put_Name(BString(name));
        layer->putref_FeatureClass(QueryAs<IFeatureClass>(setup.get()));
        QueryAs<IMapSetup>(map.get())->AddLayer(QueryAs<ILayer>(layer.get()));
        return QueryAs<ITable>(setup.get());
    }
};

// A stored feature of a class of MapService::AddLayer (shape null: none);
// its object id.
inline LONG AddFeature(ITable* featureClass, IUnknown* shape) {
    ComPtr<IRow> row;
    EXPECT_EQ(S_OK, featureClass->CreateRow(&row));
    if (shape) {
        EXPECT_EQ(S_OK, row->put_Value(1, Variant(shape)));
    }
    EXPECT_EQ(S_OK, row->Store());
    LONG oid = -1;
    row->get_OID(&oid);
    return oid;
}
inline ComPtr<IFIDSet> Ids(std::initializer_list<LONG> ids) {
    ComPtr<IFIDSet> set = Create<IFIDSet>(CLSID_FIDSet);
    for (LONG id : ids) set->Add(id);
    return set;
}
inline ComPtr<IImageDisplay> ImageOf(LONG width, LONG height, double dpi) {
    ComPtr<IImageDisplay> display = Create<IImageDisplay>(CLSID_ImageDisplay);
    display->put_ImageWidth(width);
    display->put_ImageHeight(height);
    display->put_ImageDPI(dpi);
    return display;
}

}  // namespace grivex::test
