// MapDescription: identity, accessor and dirty-flag rules, the stream at
// every document version (and the legacy versions it still reads), the XML
// form with its namespace cut points, and the map-descriptor registry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "../../framework/module_lock_test.h"
#include "failing_class.h"
#include "fake_object.h"
#include "framework/module.h"
#include "map_descriptor_fakes.h"
#include "mapservice/requests/map_description.h"
#include "test_element.h"
#include "test_stream.h"

namespace grivex {
namespace {

// ---------------------------------------------------------------- helpers
Bytes Cat(std::initializer_list<Bytes> parts) {
    // Joins the parts in argument order. A call may pass its own target as a part, as the save
    // test does when it appends rows, because the result is built in a separate buffer.
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
// Low byte first, whatever the host's order: -1 gives FF FF, which is both the version word of
// document version 0 and a stored VARIANT_TRUE.
Bytes Le16(SHORT v) { return {BYTE(v), BYTE(v >> 8)}; }
// Four bytes, low byte first: 2 gives 02 00 00 00.
Bytes Le32(LONG v) { return {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)}; }
// Copies the bytes as they lie in memory, so unlike the two integer helpers the order here is the
// host's.
Bytes F64(double v) {
    Bytes b(8);
    std::memcpy(b.data(), &v, 8);
    return b;
}
// A String record of an ASCII text.
Bytes TextRecord(const char* text) {
    // The length counts characters, not bytes, and no terminator follows. Each character becomes
    // two bytes with a zero high byte, which holds for ASCII alone: "Ab" gives 02 00 00 00 41 00
    // 62 00.
    Bytes b = Le32(LONG(std::strlen(text)));
    for (const char* c = text; *c; ++c) b.insert(b.end(), {BYTE(*c), 0});
    return b;
}

// A null BSTR has length 0 and so compares as empty text. Tests that expect an empty name
// therefore accept a null string as well as an empty one. The length comes from the BSTR, so
// embedded zeros would be kept.
std::u16string Text(BSTR b) { return std::u16string(b ? b : u"", SysStringLen(b)); }

// Asks the module's own entry point for the class object instead of going through
// CoCreateInstance. The checks in these helpers are EXPECT and not ASSERT because an ASSERT
// returns from the function without a value, which compiles only in functions returning void.
template <class I> ComPtr<I> NewDescription() {
    ComPtr<IClassFactory> factory;
    EXPECT_EQ(S_OK, DllGetClassObject(CLSID_MapDescription, IID_IClassFactory, factory.out()));
    ComPtr<I> out;
    EXPECT_EQ(S_OK, factory->CreateInstance(nullptr, KCOM_UUIDOF(I), out.out()));
    return out;
}
// For classes other than the description and its parts. This goes through CoCreateInstance, so the
// class has to be known to the runtime and not just to the module's entry point.
template <class I> ComPtr<I> New(REFCLSID clsid) {
    ComPtr<I> out;
    EXPECT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, KCOM_UUIDOF(I), out.out()));
    return out;
}

ComPtr<IColor> NewColor(LONG rgb) {
    ComPtr<IColor> color = New<IColor>(CLSID_RgbColor);
    EXPECT_EQ(S_OK, color->put_RGB(rgb));
    return color;
}
ComPtr<IFillSymbol> NewFillSymbol(LONG rgb) {
    ComPtr<IFillSymbol> symbol = New<IFillSymbol>(CLSID_SolidFillSymbol);
    EXPECT_EQ(S_OK, symbol->put_Color(NewColor(rgb)));
    return symbol;
}
// Answers -1 when the symbol hands out no colour, a value none of the tests use as a colour, so a
// missing colour cannot pass for black.
LONG SymbolColor(IFillSymbol* symbol) {
    ComPtr<IColor> color;
    EXPECT_EQ(S_OK, symbol->get_Color(&color));
    LONG rgb = -1;
    if (color) color->get_RGB(&rgb);
    return rgb;
}
ComPtr<ISpatialReference> NewSpatialReference(LONG code, const WCHAR* name) {
    ComPtr<ISpatialReference> sr = New<ISpatialReference>(CLSID_SpatialReference);
    EXPECT_EQ(S_OK, sr->put_FactoryCode(code));
    EXPECT_EQ(S_OK, sr->put_Name(BString(name)));
    return sr;
}
ComPtr<IEnvelope> NewEnvelope(double xmin, double ymin, double xmax, double ymax) {
    ComPtr<IEnvelope> e = New<IEnvelope>(CLSID_Envelope);
    EXPECT_EQ(S_OK, e->PutCoords(xmin, ymin, xmax, ymax));
    return e;
}
WKSEnvelope CoordsOf(IEnvelope* e) {
    WKSEnvelope c{};
    e->QueryCoords(&c.XMin, &c.YMin, &c.XMax, &c.YMax);
    return c;
}
// The test element is asked to answer IID_IMapArea too, so it can stand as a map area. Its number
// stays readable through ITestElement, which is how the XML round trip proves that the content
// came back and not just some area.
ComPtr<IMapArea> NewMapArea(LONG value) {
    ComPtr<ITestElement> element;
    EXPECT_EQ(S_OK, CreateTestElement(value, &element, &IID_IMapArea));
    return QueryAs<IMapArea>(element.get());
}

// Every element a description can hold, none of them a default.
struct Full {
    // Each Full builds its own set of objects. Descriptions filled from the same Full share them,
    // apart from the background symbol, which a description clones when it is set.
    ComPtr<IMapArea> area = NewMapArea(42);
    ComPtr<ILayerDescriptions> layers = NewDescriptionPart<ILayerDescriptions>(CLSID_LayerDescriptions);
    ComPtr<ISpatialReference> sr = NewSpatialReference(4326, u"WGS 84");
    ComPtr<IGraphicElements> graphics = NewGraphics();
    ComPtr<IColor> transparent = NewColor(0x0000FF);
    ComPtr<IColor> selection = NewColor(0x00FF00);
    ComPtr<IFillSymbol> background = NewFillSymbol(0xFF0000);
    ComPtr<IGeoTransformation> geo = NewGeo();
    ComPtr<ITimeReference> timeReference = NewTimeReference();
    ComPtr<ITimeValue> timeValue = NewTimeValue();

    // The same route as NewDescription, for a part whose class is named by the caller. It is
    // static, like the makers below, so that tests can use one part without building the whole
    // set.
    template <class I> static ComPtr<I> NewDescriptionPart(REFCLSID clsid) {
        ComPtr<IClassFactory> factory;
        EXPECT_EQ(S_OK, DllGetClassObject(clsid, IID_IClassFactory, factory.out()));
        ComPtr<I> out;
        EXPECT_EQ(S_OK, factory->CreateInstance(nullptr, KCOM_UUIDOF(I), out.out()));
        return out;
    }
    static ComPtr<IGraphicElements> NewGraphics() {
        ComPtr<IGraphicElements> graphics = New<IGraphicElements>(CLSID_GraphicElements);
        ComPtr<IElement> rectangle = New<IElement>(CLSID_RectangleElement);
        EXPECT_EQ(S_OK, rectangle->put_Geometry(NewEnvelope(1, 2, 3, 4)));
        EXPECT_EQ(S_OK, graphics->Add(rectangle));
        return graphics;
    }
    static ComPtr<IGeoTransformation> NewGeo() {
        ComPtr<IGeoTransformation> geo = New<IGeoTransformation>(CLSID_GeoTransformation);
        EXPECT_EQ(S_OK, geo->put_Name(BString(u"NAD_1927_To_WGS_1984_1")));
        EXPECT_EQ(S_OK, geo->put_FactoryCode(1173));
        return geo;
    }
    static ComPtr<ITimeReference> NewTimeReference() {
        ComPtr<ITimeReference> reference = New<ITimeReference>(CLSID_TimeReference);
        EXPECT_EQ(S_OK, reference->put_TimeZoneID(BString(u"UTC")));
        return reference;
    }
    static ComPtr<ITimeValue> NewTimeValue() {
        ComPtr<ITimeInstant> instant = New<ITimeInstant>(CLSID_TimeInstant);
        EXPECT_EQ(S_OK, instant->put_Time(40000.5));
        // The setter takes an ITimeValue, so the instant is handed back through that interface of
        // the same object.
        return QueryAs<ITimeValue>(instant.get());
    }

    // With timeSettings false the geo-transformation and the time settings stay as the description
    // has them. The load test needs such a source to show that a stream without these rows leaves
    // the target's own values alone.
    void FillInto(IMapDescription3* d, bool timeSettings = true) const {
        EXPECT_EQ(S_OK, d->put_Name(BString(u"World")));
        EXPECT_EQ(S_OK, d->putref_MapArea(area));
        EXPECT_EQ(S_OK, d->putref_LayerDescriptions(layers));
        EXPECT_EQ(S_OK, d->put_Rotation(12.5));
        EXPECT_EQ(S_OK, d->putref_SpatialReference(sr));
        EXPECT_EQ(S_OK, d->putref_CustomGraphics(graphics));
        EXPECT_EQ(S_OK, d->putref_TransparentColor(transparent));
        EXPECT_EQ(S_OK, d->putref_SelectionColor(selection));
        EXPECT_EQ(S_OK, d->putref_BackgroundSymbol(background));
        EXPECT_EQ(S_OK, d->put_HonorLayerReordering(VARIANT_TRUE));
        // The ten setters above mark the description dirty and the ones below do not, so a filled
        // description is dirty either way.
        if (!timeSettings) return;
        ComPtr<IMapServerGeoTransformation> g = QueryAs<IMapServerGeoTransformation>(d);
        EXPECT_EQ(S_OK, g->putref_GeoTransformation(geo));
        ComPtr<IMapTimeDescription2> t = QueryAs<IMapTimeDescription2>(d);
        EXPECT_EQ(S_OK, t->putref_TimeReference(timeReference));
        EXPECT_EQ(S_OK, t->putref_TimeValue(timeValue));
        // Not the default relation, so a lost value shows up in comparisons. It is stored in the
        // stream as 2.
        EXPECT_EQ(S_OK, t->put_TimeRelation(keloTimeRelationAfterStartOverlapsEnd));
    }
};

// What a description holds, for comparisons.
struct Snapshot {
    // Objects are recorded only as held or not held. A test that cares which object it is, or what
    // is in it, has to fetch it and look. The initial values are those of a new description.
    std::u16string name;
    double rotation = 0;
    bool area = false, layers = false, sr = false, graphics = false, transparent = false, selection = false,
         background = false, geo = false, timeReference = false, timeValue = false;
    VARIANT_BOOL honor = VARIANT_FALSE;
    keloTimeRelation relation = keloTimeRelationOverlaps;

    // Reads through every interface that carries state, so the geo-transformation and time
    // settings are covered although IMapDescription3 does not offer them. Each getter must succeed
    // even when the field is empty.
    static Snapshot Of(IMapDescription3* d) {
        Snapshot s;
        BString name;
        EXPECT_EQ(S_OK, d->get_Name(&name));
        s.name = Text(name);
        EXPECT_EQ(S_OK, d->get_Rotation(&s.rotation));
        s.area = Held(&IMapDescription::get_MapArea, d);
        s.layers = Held(&IMapDescription::get_LayerDescriptions, d);
        s.sr = Held(&IMapDescription::get_SpatialReference, d);
        s.graphics = Held(&IMapDescription::get_CustomGraphics, d);
        s.transparent = Held(&IMapDescription::get_TransparentColor, d);
        s.selection = Held(&IMapDescription::get_SelectionColor, d);
        s.background = Held(&IMapDescription2::get_BackgroundSymbol, d);
        ComPtr<IMapTimeDescription2> t = QueryAs<IMapTimeDescription2>(d);
        s.geo = Held(&IMapServerGeoTransformation::get_GeoTransformation,
                     QueryAs<IMapServerGeoTransformation>(d).get());
        s.timeReference = Held(&IMapTimeDescription::get_TimeReference, t.get());
        s.timeValue = Held(&IMapTimeDescription::get_TimeValue, t.get());
        EXPECT_EQ(S_OK, d->get_HonorLayerReordering(&s.honor));
        EXPECT_EQ(S_OK, t->get_TimeRelation(&s.relation));
        return s;
    }
    // The type_identity_t keeps the second parameter out of template deduction, so C comes from
    // the getter alone. For &IMapDescription::get_MapArea and an IMapDescription3 pointer, C is
    // IMapDescription and the pointer converts to its base. Without it the two arguments would
    // deduce different types and the call would not compile.
    template <class C, class I> static bool Held(HRESULT (STDMETHODCALLTYPE C::*get)(I**), std::type_identity_t<C>* on) {
        ComPtr<I> object;
        EXPECT_EQ(S_OK, (on->*get)(&object));
        return bool(object);
    }
};

// S_OK means dirty and S_FALSE means clean. Both are success codes, so tests compare with the
// exact value and do not use SUCCEEDED.
HRESULT IsDirty(IUnknown* d) { return QueryAs<IPersistStream>(d)->IsDirty(); }

// The document version belongs to the stream, and Save picks its layout from there. By default the
// call also clears the dirty flag of the description, so a test that still needs the flag passes
// FALSE.
Bytes SaveAt(IUnknown* d, LONG doc, BOOL clearDirty = TRUE) {
    TestStream stream(doc);
    EXPECT_EQ(S_OK, QueryAs<IPersistStream>(d)->Save(stream, clearDirty));
    return stream.bytes();
}

class MapDescriptionTest : public ModuleLockTest {
protected:
    // The counts are a baseline and not zero, so objects that were alive before the test do not
    // count against it. They are taken before a test or a derived fixture makes its own objects.
    void SetUp() override {
        ModuleLockTest::SetUp();
        ASSERT_EQ(S_OK, elements_.result());
        fakes_ = FakeObjectsAlive();
        testElements_ = TestElementsAlive();
    }
    // The locals of the test body are gone by now, so whatever is alive above the baseline was
    // leaked by a reference somebody kept. A derived fixture must drop its own members before it
    // calls this, since members outlive TearDown.
    void TearDown() override {
        EXPECT_EQ(fakes_, FakeObjectsAlive()) << "fakes left alive";
        EXPECT_EQ(testElements_, TestElementsAlive()) << "test elements left alive";
        ModuleLockTest::TearDown();
    }

private:
    // A member, so the registration is made before SetUp checks its result and lasts until after
    // TearDown.
    TestElementRegistration elements_;
    LONG fakes_ = 0, testElements_ = 0;
};

// ---------------------------------------------------------------- identity and defaults
TEST_F(MapDescriptionTest, AnswersEveryInterfaceOnOneIdentity) {
    // Checks the COM identity rule: from whichever interface one starts, asking for IUnknown must
    // give the same pointer. Comparing the interface pointers themselves would prove nothing, as
    // they may differ on one object.
    ComPtr<IUnknown> d = NewDescription<IUnknown>();
    const IID* answered[] = {&IID_IMapDescription,         &IID_IMapDescription2,        &IID_IMapDescription3,
                             &IID_IXMLSerialize,           &IID_IPersistStream,          &IID_IPersist,
                             &IID_IDocumentVersionSupport, &IID_IMapDescriptorAdmin,     &IID_IMapServerGeoTransformation,
                             &IID_IMapTimeDescription,     &IID_IMapTimeDescription2};
    for (const IID* iid : answered) {
        ComPtr<IUnknown> itf;
        ASSERT_EQ(S_OK, d->QueryInterface(*iid, itf.out())) << Guid(*iid).ToString().ToUtf8();
        EXPECT_EQ(d.get(), QueryAs<IUnknown>(itf.get()).get());
    }
    const IID* refused[] = {&IID_IDocumentVersionSupportGEN, &IID_IXMLVersionSupport, &IID_IClone,
                            &IID_IMapDescriptorSize};
    for (const IID* iid : refused) {
        ComPtr<IUnknown> itf;
        EXPECT_EQ(E_NOINTERFACE, d->QueryInterface(*iid, itf.out()));
    }

    ComPtr<IPersistStream> persist = QueryAs<IPersistStream>(d.get());
    CLSID clsid{};
    EXPECT_EQ(S_OK, persist->GetClassID(&clsid));
    EXPECT_TRUE(clsid == CLSID_MapDescription);
    EXPECT_EQ(E_POINTER, persist->GetClassID(nullptr));
    // Left uninitialised on purpose: GetSizeMax answers E_NOTIMPL and the value is not read.
    ULARGE_INTEGER size;
    EXPECT_EQ(E_NOTIMPL, persist->GetSizeMax(&size));
}

// The empty state matters beyond this test: it is also what Deserialize goes back to before it
// reads, and what Load uses for the honour flag and the time relation when a version does not
// store them.
TEST_F(MapDescriptionTest, NewDescriptionIsEmptyAndClean) {
    ComPtr<IMapDescription3> d = NewDescription<IMapDescription3>();
    Snapshot s = Snapshot::Of(d);
    EXPECT_EQ(u"", s.name);
    EXPECT_EQ(0.0, s.rotation);
    EXPECT_FALSE(s.area || s.layers || s.sr || s.graphics || s.transparent || s.selection || s.background ||
                 s.geo || s.timeReference || s.timeValue);
    EXPECT_EQ(VARIANT_FALSE, s.honor);
    EXPECT_EQ(keloTimeRelationOverlaps, s.relation);
    EXPECT_EQ(S_FALSE, IsDirty(d));
}

TEST_F(MapDescriptionTest, IsStorableFromDocumentVersion90On) {
    ComPtr<IDocumentVersionSupport> support = NewDescription<IDocumentVersionSupport>();
    for (LONG v = 0; v <= 5; ++v) {
        // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a call that leaves the output
        // unwritten fails the comparison at every version.
        VARIANT_BOOL supported = 7;
        EXPECT_EQ(S_OK, support->IsSupportedAtVersion(keloOndrelVersion(v), &supported));
        EXPECT_EQ(v == 0 ? VARIANT_FALSE : VARIANT_TRUE, supported) << v;
    }
    EXPECT_EQ(E_POINTER, support->IsSupportedAtVersion(keloOndrelVersion90, nullptr));

    // Nothing to convert: the out-pointer is left as it was.
    IUnknown* sentinel = reinterpret_cast<IUnknown*>(0x1234);
    // A value other than null, so that leaving the pointer alone can be told from writing null to
    // it. It is only compared, never followed.
    IUnknown* converted = sentinel;
    EXPECT_EQ(S_OK, support->ConvertToSupportedObject(keloOndrelVersionPre90, &converted));
    EXPECT_EQ(sentinel, converted);
    EXPECT_EQ(E_POINTER, support->ConvertToSupportedObject(keloOndrelVersionPre90, nullptr));
}

// ---------------------------------------------------------------- accessors and the dirty flag
TEST_F(MapDescriptionTest, GettersRefuseNullOutPointers) {
    ComPtr<IMapDescription3> d = NewDescription<IMapDescription3>();
    ComPtr<IMapServerGeoTransformation> g = QueryAs<IMapServerGeoTransformation>(d.get());
    ComPtr<IMapTimeDescription2> t = QueryAs<IMapTimeDescription2>(d.get());
    ComPtr<IMapDescriptorAdmin> a = QueryAs<IMapDescriptorAdmin>(d.get());
    // The expected codes are not uniform. A null output gives E_POINTER, except for
    // get_SpatialReference, which gives E_FAIL, and a null descriptor or object to add gives
    // E_INVALIDARG. GetDescriptorElements is given a null view as well and still answers
    // E_POINTER, since the registry is empty and the view does not matter then.
    const struct {
        const char* name;
        std::function<HRESULT()> call;
        HRESULT expected;
    } cases[] = {
        {"get_Name", [&] { return d->get_Name(nullptr); }, E_POINTER},
        {"get_MapArea", [&] { return d->get_MapArea(nullptr); }, E_POINTER},
        {"get_LayerDescriptions", [&] { return d->get_LayerDescriptions(nullptr); }, E_POINTER},
        {"get_Rotation", [&] { return d->get_Rotation(nullptr); }, E_POINTER},
        {"get_SpatialReference", [&] { return d->get_SpatialReference(nullptr); }, E_FAIL},
        {"get_CustomGraphics", [&] { return d->get_CustomGraphics(nullptr); }, E_POINTER},
        {"get_TransparentColor", [&] { return d->get_TransparentColor(nullptr); }, E_POINTER},
        {"get_SelectionColor", [&] { return d->get_SelectionColor(nullptr); }, E_POINTER},
        {"get_BackgroundSymbol", [&] { return d->get_BackgroundSymbol(nullptr); }, E_POINTER},
        {"get_HonorLayerReordering", [&] { return d->get_HonorLayerReordering(nullptr); }, E_POINTER},
        {"get_GeoTransformation", [&] { return g->get_GeoTransformation(nullptr); }, E_POINTER},
        {"get_TimeValue", [&] { return t->get_TimeValue(nullptr); }, E_POINTER},
        {"get_TimeReference", [&] { return t->get_TimeReference(nullptr); }, E_POINTER},
        {"get_TimeRelation", [&] { return t->get_TimeRelation(nullptr); }, E_POINTER},
        {"GetDescriptorElements", [&] { return a->GetDescriptorElements(nullptr, 0, 0, 1, 1, 96, nullptr); },
         E_POINTER},
        {"get_DescriptorObjects", [&] { return a->get_DescriptorObjects(nullptr); }, E_POINTER},
        {"AddDescriptor", [&] { return a->AddDescriptor(nullptr, 0, 0, 0); }, E_INVALIDARG},
        {"AddDescriptorObject", [&] { return a->AddDescriptorObject(nullptr); }, E_INVALIDARG},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, c.call()) << c.name;
}

// The flag follows the call and not a change of value: null over null and VARIANT_FALSE over
// VARIANT_FALSE still mark the description dirty. The geo-transformation, the time settings and
// the registry leave the flag alone, although the first two are stored in streams. A caller who
// changes only those cannot rely on IsDirty.
TEST_F(MapDescriptionTest, DescriptionSettersMarkDirtyOthersDoNot) {
    ComPtr<IColor> color = NewColor(1);
    ComPtr<IMapDescriptor> descriptor(new FakeDescriptor(1, 1));
    descriptor->Release();  // the ComPtr's reference is the only one
    using Setter = std::function<HRESULT(IMapDescription3*)>;
    const struct {
        const char* name;
        Setter set;
        bool dirties;
    } cases[] = {
        {"put_Name", [](IMapDescription3* d) { return d->put_Name(nullptr); }, true},
        {"putref_MapArea", [](IMapDescription3* d) { return d->putref_MapArea(nullptr); }, true},
        {"putref_LayerDescriptions", [](IMapDescription3* d) { return d->putref_LayerDescriptions(nullptr); }, true},
        {"put_Rotation", [](IMapDescription3* d) { return d->put_Rotation(-1e308); }, true},
        {"putref_SpatialReference", [](IMapDescription3* d) { return d->putref_SpatialReference(nullptr); }, true},
        {"putref_CustomGraphics", [](IMapDescription3* d) { return d->putref_CustomGraphics(nullptr); }, true},
        {"putref_TransparentColor", [&](IMapDescription3* d) { return d->putref_TransparentColor(color); }, true},
        {"putref_SelectionColor", [](IMapDescription3* d) { return d->putref_SelectionColor(nullptr); }, true},
        {"putref_BackgroundSymbol", [](IMapDescription3* d) { return d->putref_BackgroundSymbol(nullptr); }, true},
        {"put_HonorLayerReordering",
         [](IMapDescription3* d) { return d->put_HonorLayerReordering(VARIANT_FALSE); }, true},
        {"putref_GeoTransformation",
         [](IMapDescription3* d) {
             return QueryAs<IMapServerGeoTransformation>(d)->putref_GeoTransformation(Full::NewGeo());
         },
         false},
        {"putref_TimeValue",
         [](IMapDescription3* d) { return QueryAs<IMapTimeDescription>(d)->putref_TimeValue(Full::NewTimeValue()); },
         false},
        {"putref_TimeReference",
         [](IMapDescription3* d) {
             return QueryAs<IMapTimeDescription>(d)->putref_TimeReference(Full::NewTimeReference());
         },
         false},
        {"put_TimeRelation",
         [](IMapDescription3* d) { return QueryAs<IMapTimeDescription2>(d)->put_TimeRelation(keloTimeRelation(7)); },
         false},
        {"AddDescriptor",
         [&](IMapDescription3* d) { return QueryAs<IMapDescriptorAdmin>(d)->AddDescriptor(descriptor, 1, 2, 3); },
         false},
        {"AddDescriptorObject",
         [&](IMapDescription3* d) { return QueryAs<IMapDescriptorAdmin>(d)->AddDescriptorObject(color); }, false},
        {"putref_DescriptorContext",
         [&](IMapDescription3* d) { return QueryAs<IMapDescriptorAdmin>(d)->putref_DescriptorContext(color); },
         false},
    };
    // A new description for each row, so that the flag starts clean and one setter cannot hide the
    // effect of another. Every call must also succeed, including the time relation 7, for which
    // there is no XML word.
    for (const auto& c : cases) {
        ComPtr<IMapDescription3> d = NewDescription<IMapDescription3>();
        EXPECT_EQ(S_OK, c.set(d)) << c.name;
        EXPECT_EQ(c.dirties ? S_OK : S_FALSE, IsDirty(d)) << c.name;
    }
}

TEST_F(MapDescriptionTest, ObjectGettersHandOutTheHeldObject) {
    ComPtr<IMapDescription3> d = NewDescription<IMapDescription3>();
    ComPtr<IColor> color = NewColor(0x123456);
    ASSERT_EQ(S_OK, d->putref_SelectionColor(color));
    // AddRef followed by Release leaves the count unchanged and returns it. The description
    // already holds its reference here, so setting the same colour again has to come back to this
    // same number.
    ULONG before = (color->AddRef(), color->Release());
    // The same object again: one reference still, and the flag set again.
    QueryAs<IPersistStream>(d.get())->Save(TestStream(), TRUE);
    // The flag must be clean before the colour is set again, otherwise the check below would only
    // see the flag of the first call.
    ASSERT_EQ(S_FALSE, IsDirty(d));
    ASSERT_EQ(S_OK, d->putref_SelectionColor(color));
    EXPECT_EQ(before, (color->AddRef(), color->Release()));
    EXPECT_EQ(S_OK, IsDirty(d));

    ComPtr<IColor> got;
    ASSERT_EQ(S_OK, d->get_SelectionColor(&got));
    EXPECT_EQ(color.get(), got.get());

    // The name comes back as a new copy.
    ASSERT_EQ(S_OK, d->put_Name(BString(u"Map 1")));
    // Two calls give equal text in different strings. Each caller owns the one it gets, and
    // freeing or changing it cannot reach the description.
    BString a, b;
    ASSERT_EQ(S_OK, d->get_Name(&a));
    ASSERT_EQ(S_OK, d->get_Name(&b));
    EXPECT_EQ(u"Map 1", Text(a));
    EXPECT_NE(a.get(), b.get());
}

// Unlike the other objects, which are held and handed out by reference, the background symbol is
// copied on the way in and again on the way out. The test changes the caller's symbol and then a
// handed-out one, and after each the description must still answer the first colour, 0x0000FF.
TEST_F(MapDescriptionTest, BackgroundSymbolIsAPrivateCloneHandedOutAsClones) {
    ComPtr<IMapDescription3> d = NewDescription<IMapDescription3>();
    ComPtr<IFillSymbol> given = NewFillSymbol(0x0000FF);
    ASSERT_EQ(S_OK, d->putref_BackgroundSymbol(given));
    // Changing the caller's symbol afterwards does not change the description.
    ASSERT_EQ(S_OK, given->put_Color(NewColor(0x00FF00)));

    ComPtr<IFillSymbol> first, second;
    ASSERT_EQ(S_OK, d->get_BackgroundSymbol(&first));
    ASSERT_EQ(S_OK, d->get_BackgroundSymbol(&second));
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.get(), second.get());
    EXPECT_NE(given.get(), first.get());
    EXPECT_EQ(0x0000FF, SymbolColor(first));
    // Changing a handed-out copy does not change the description either.
    ASSERT_EQ(S_OK, first->put_Color(NewColor(0x00FF00)));
    ComPtr<IFillSymbol> third;
    ASSERT_EQ(S_OK, d->get_BackgroundSymbol(&third));
    EXPECT_EQ(0x0000FF, SymbolColor(third));

    // A symbol that cannot be cloned leaves the field empty.
    class Uncloneable final : public FakeObject<IFillSymbol> {
        // A fill symbol that adds no interface for cloning. Its colour and outline calls all
        // refuse, so there is nothing to copy by hand either.
        HRESULT STDMETHODCALLTYPE get_Color(IColor**) override { return E_NOTIMPL; }
        HRESULT STDMETHODCALLTYPE put_Color(IColor*) override { return E_NOTIMPL; }
        HRESULT STDMETHODCALLTYPE get_Outline(ILineSymbol**) override { return E_NOTIMPL; }
        HRESULT STDMETHODCALLTYPE put_Outline(ILineSymbol*) override { return E_NOTIMPL; }
    };
    ComPtr<IFillSymbol> uncloneable(new Uncloneable);
    // A new fake starts with one reference and the ComPtr adds its own. Giving the first one back
    // leaves the ComPtr as the sole owner, a pattern used for every fake in these tests.
    uncloneable->Release();
    ASSERT_EQ(S_OK, d->putref_BackgroundSymbol(uncloneable));
    // Starts away from null, so the getter has to write the null itself. Setting the uncloneable
    // symbol has removed the earlier background as well, and the call still answered S_OK.
    IFillSymbol* out = reinterpret_cast<IFillSymbol*>(0x1234);
    EXPECT_EQ(S_OK, d->get_BackgroundSymbol(&out));
    EXPECT_EQ(nullptr, out);
    // One reference, the test's own: the description kept nothing of the symbol it could not
    // clone.
    EXPECT_EQ(1u, static_cast<FakeObject<IFillSymbol>*>(uncloneable.get())->Refs());
}

// ---------------------------------------------------------------- stream
// A description with a name, a rotation and no objects (the honour flag and
// time relation set, so that their rows show).
ComPtr<IMapDescription3> SmallDescription() {
    // Small enough to write out its stream by hand. Every object field is empty, so each object
    // row in the stream is a null record.
    ComPtr<IMapDescription3> d = NewDescription<IMapDescription3>();
    EXPECT_EQ(S_OK, d->put_Name(BString(u"Ab")));
    EXPECT_EQ(S_OK, d->put_Rotation(1.5));
    EXPECT_EQ(S_OK, d->put_HonorLayerReordering(VARIANT_TRUE));
    EXPECT_EQ(S_OK, QueryAs<IMapTimeDescription2>(d.get())->put_TimeRelation(keloTimeRelationAfterStartOverlapsEnd));
    return d;
}

struct SaveCase {
    // One row for each document version: the version word Save writes there, and the rows that
    // follow the part common to all versions. The legacy words 1, 2 and 7 are missing because Save
    // no longer writes them.
    LONG document;
    SHORT version;
    int trailingNullRecords;  // after the transparent colour: selection, background, geo, time x 2
    // True only where the version word is 10, the first here to store these two values.
    bool honourAndRelation;
};
// Document version 6 lies one past the table's end.
const SaveCase kSaveCases[] = {{0, -1, 0, false}, {1, 3, 1, false}, {2, 4, 2, false}, {3, 5, 3, false},
                               {4, 8, 5, false},  {5, 10, 5, true}, {6, 10, 5, true}};

TEST_F(MapDescriptionTest, SaveWritesTheVersionAndRowsOfEachDocumentVersion) {
    for (const SaveCase& c : kSaveCases) {
        SCOPED_TRACE(c.document);
        ComPtr<IMapDescription3> d = SmallDescription();
        // The rows every version shares: version word, name, map area, layer descriptions,
        // rotation, spatial reference, custom graphics and transparent colour. Later versions only
        // append to them. At document version 3, for example, the word is 5 and three null records
        // follow, for selection colour, background symbol and geo-transformation.
        Bytes expected = Cat({Le16(c.version), TextRecord("Ab"), kNullRecord, kNullRecord, F64(1.5), kNullRecord,
                              kNullRecord, kNullRecord});
        for (int i = 0; i < c.trailingNullRecords; ++i) expected = Cat({expected, kNullRecord});
        // The honour flag is stored as a 16-bit VARIANT_TRUE, hence -1, and the time relation
        // after it as a 32-bit number.
        if (c.honourAndRelation) expected = Cat({expected, Le16(-1), Le32(2)});
        EXPECT_EQ(expected, SaveAt(d, c.document));
        EXPECT_EQ(S_FALSE, IsDirty(d));
    }
}

// What Save writes, Load reads back to the last byte, with every field the
// version holds; at document version 0 too, whose version word -1 says the
// class cannot be stored there.
TEST_F(MapDescriptionTest, WhatSaveWritesLoadReadsToTheLastByte) {
    // One filled description per case, because a save clears its flag and the loaded copy must
    // start empty: a field found in the copy can then only have come from the stream.
    Full full;
    for (const SaveCase& c : kSaveCases) {
        SCOPED_TRACE(c.document);
        ComPtr<IMapDescription3> d = NewDescription<IMapDescription3>();
        full.FillInto(d);
        TestStream stream(c.document);
        ASSERT_EQ(S_OK, QueryAs<IPersistStream>(d.get())->Save(stream, TRUE));
        stream.Rewind();
        ComPtr<IMapDescription3> back = NewDescription<IMapDescription3>();
        ASSERT_EQ(S_OK, QueryAs<IPersistStream>(back.get())->Load(stream));
        // Being exactly at the end matters as much as success. A load that stops early or late
        // would put a surrounding reader out of step with its own data.
        EXPECT_EQ(stream.Size(), stream.Position());

        Snapshot s = Snapshot::Of(back);
        EXPECT_EQ(u"World", s.name);
        EXPECT_EQ(12.5, s.rotation);
        EXPECT_TRUE(s.area && s.layers && s.sr && s.graphics && s.transparent);
        // Each document version adds rows to the one before: 1 the selection colour, 2 the
        // background symbol, 3 the geo-transformation, 4 the two time objects, 5 the honour flag
        // and the time relation. Values not stored read as the defaults, although the saved
        // description held others.
        EXPECT_EQ(c.version != -1, s.selection);
        EXPECT_EQ(c.document >= 2, s.background);
        EXPECT_EQ(c.document >= 3, s.geo);
        EXPECT_EQ(c.document >= 4, s.timeReference && s.timeValue);
        EXPECT_EQ(c.document >= 5 ? VARIANT_TRUE : VARIANT_FALSE, s.honor);
        EXPECT_EQ(c.document >= 5 ? keloTimeRelationAfterStartOverlapsEnd : keloTimeRelationOverlaps, s.relation);
        EXPECT_EQ(S_FALSE, IsDirty(back));
    }
}

// A holder that stores a description in a version 0 document reads its own
// later records where it wrote them.
TEST_F(MapDescriptionTest, HolderStaysInStepAtDocumentVersion0) {
    Full full;
    ComPtr<IMapDescription3> d = NewDescription<IMapDescription3>();
    full.FillInto(d);
    TestStream stream(keloOndrelVersionPre90);
    // Object, marker, object, marker. If loading the first description took one byte too many or
    // too few, the marker after it would read wrong, and the second description would be looked
    // for in the wrong place.
    stream.Object(d).Long(0x0BADF00D).Object(d).Long(0x600DF00D);
    stream.Rewind();
    for (LONG marker : {0x0BADF00D, 0x600DF00D}) {
        ComPtr<IMapDescription3> back;
        ASSERT_EQ(S_OK, LoadObject(&back, stream));
        ASSERT_TRUE(back);
        LONG read = 0;
        ASSERT_EQ(S_OK, TsStreamRead(stream.get(), &read));
        EXPECT_EQ(marker, read);
    }
    EXPECT_EQ(stream.Size(), stream.Position());
}

// Save passes its clearDirty argument on to the objects it stores, here the layer descriptions.
// With FALSE both flags stay set, and with TRUE both are cleared once the whole save has
// succeeded.
TEST_F(MapDescriptionTest, SaveHandsClearDirtyOnAndKeepsTheFlagOnFailure) {
    ComPtr<IMapDescription3> d = NewDescription<IMapDescription3>();
    ComPtr<ILayerDescriptions> layers = Full::NewDescriptionPart<ILayerDescriptions>(CLSID_LayerDescriptions);
    ComPtr<ITestElement> layer;
    ASSERT_EQ(S_OK, CreateTestElement(1, &layer, &IID_ILayerDescription));
    // Adding a layer is what makes the layer descriptions dirty. Without it their flag would be
    // clean from the start and the checks below would show nothing.
    ASSERT_EQ(S_OK, layers->Add(QueryAs<ILayerDescription>(layer.get())));
    ASSERT_EQ(S_OK, d->putref_LayerDescriptions(layers));
    ASSERT_EQ(S_OK, IsDirty(layers));

    SaveAt(d, keloOndrelVersion101, FALSE);
    EXPECT_EQ(S_OK, IsDirty(d));
    EXPECT_EQ(S_OK, IsDirty(layers));

    // Every write that fails ends the save with its error and leaves the
    // flag set.
    for (LONG n = 1;; ++n) {
        ASSERT_LT(n, 100);
        TestStream stream;
        TsTestFailStreamWriteAfter(n);
        HRESULT hr = QueryAs<IPersistStream>(d.get())->Save(stream, TRUE);
        // Switched off at once, so that the failure cannot hit any other stream if the loop is
        // left here.
        TsTestFailStreamWriteAfter(0);
        if (SUCCEEDED(hr)) break;
        EXPECT_EQ(STG_E_MEDIUMFULL, hr) << n;
        EXPECT_EQ(S_OK, IsDirty(d)) << n;
    }
    EXPECT_EQ(S_FALSE, IsDirty(d));
    EXPECT_EQ(S_FALSE, IsDirty(layers));
}

// Streams of the versions the class no longer writes, built by hand.
TEST_F(MapDescriptionTest, LoadsLegacyVersions) {
    // Built row by row because Save has no way to produce these versions. The colour serves as
    // both transparent and selection colour, and only whether a field is held is checked.
    ComPtr<IColor> color = NewColor(0x00AA00);
    ComPtr<ISpatialReference> sr = NewSpatialReference(3857, u"Web Mercator");
    struct Case {
        SHORT version;
        std::function<void(TestStream&)> rest;  // after the transparent colour
        bool selection;
    };
    const Case cases[] = {
        // Version 1: an extra object after the spatial reference, no selection colour.
        {1, [](TestStream&) {}, false},
        // Version 2: the same, with the selection colour.
        {2, [&](TestStream& s) { s.Object(color); }, true},
        // Version 7: twenty bytes after the time value, read and dropped.
        {7,
         [&](TestStream& s) {
             // Five records, as in version 8: the selection colour, then nulls for background,
             // geo-transformation and the two time objects. The numbers after them take 8 + 4 + 8
             // = 20 bytes, and the position check below proves that the load steps over them.
             s.Object(color).Object(nullptr).Object(nullptr).Object(nullptr).Object(nullptr);
             s.Double(1.0).Long(-5).Double(2.0);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        TestStream stream;
        stream.Short(c.version).Text(u"Old").Object(nullptr).Object(nullptr).Double(-30.0).Object(sr);
        // The extra object stands between the spatial reference and the custom graphics in
        // versions 1 and 2. Read at the wrong place, every record after it would be shifted by
        // one.
        if (c.version <= 2) stream.Object(nullptr);
        stream.Object(nullptr).Object(color);
        c.rest(stream);
        stream.Rewind();

        ComPtr<IMapDescription3> d = NewDescription<IMapDescription3>();
        // Set beforehand to show that Load puts the flag back to VARIANT_FALSE when the version
        // does not store it. It also makes the description dirty, so the clean flag at the end is
        // the work of Load.
        ASSERT_EQ(S_OK, d->put_HonorLayerReordering(VARIANT_TRUE));
        ASSERT_EQ(S_OK, QueryAs<IPersistStream>(d.get())->Load(stream));
        EXPECT_EQ(stream.Size(), stream.Position());
        Snapshot s = Snapshot::Of(d);
        EXPECT_EQ(u"Old", s.name);
        EXPECT_EQ(-30.0, s.rotation);
        EXPECT_TRUE(s.sr && s.transparent);
        EXPECT_EQ(c.selection, s.selection);
        EXPECT_EQ(VARIANT_FALSE, s.honor);
        EXPECT_EQ(S_FALSE, IsDirty(d));
    }
}

// Rows a version does not hold keep what the object held for the
// geo-transformation and time settings, and take defaults for the rest.
TEST_F(MapDescriptionTest, LoadKeepsGeoAndTimeSettingsTheVersionLacks) {
    // Loading into a description that already holds values. Fields a version lacks fall into two
    // groups: geo-transformation and time objects survive, the honour flag and the time relation
    // are reset. Deserialize differs here, as it resets everything.
    Full full;
    ComPtr<IMapDescription3> source = NewDescription<IMapDescription3>();
    full.FillInto(source, false);
    Bytes version4 = SaveAt(source, keloOndrelVersion92);
    // The version word is the first two bytes of the stream. The check makes sure the case really
    // is version 4, which ends with the background symbol.
    ASSERT_EQ(Le16(4), Bytes(version4.begin(), version4.begin() + 2));

    ComPtr<IMapDescription3> d = NewDescription<IMapDescription3>();
    full.FillInto(d);
    TestStream stream;
    stream.Raw(version4).Rewind();
    ASSERT_EQ(S_OK, QueryAs<IPersistStream>(d.get())->Load(stream));
    Snapshot s = Snapshot::Of(d);
    EXPECT_TRUE(s.background);
    EXPECT_TRUE(s.geo && s.timeReference && s.timeValue);
    EXPECT_EQ(VARIANT_FALSE, s.honor);
    EXPECT_EQ(keloTimeRelationOverlaps, s.relation);

    // Version 5 holds the geo-transformation: a null record replaces it.
    ComPtr<IMapDescription3> empty = NewDescription<IMapDescription3>();
    // A version 5 stream of an empty description has a geo-transformation row with a null record
    // in it. A stored null counts as a value and clears the field, while the time objects, for
    // which version 5 has no row, are kept once more.
    TestStream v5;
    v5.Raw(SaveAt(empty, keloOndrelVersion93)).Rewind();
    ASSERT_EQ(S_OK, QueryAs<IPersistStream>(d.get())->Load(v5));
    s = Snapshot::Of(d);
    EXPECT_FALSE(s.geo);
    EXPECT_TRUE(s.timeReference && s.timeValue);
}

// A refused version must leave the target as it was, so the test loads into a description with
// known values and a set flag. A stream that breaks off later only has to fail, and nothing is
// promised about the target then.
TEST_F(MapDescriptionTest, LoadRefusesNewerVersionsAndBadStreams) {
    ComPtr<IMapDescription3> d = SmallDescription();
    ComPtr<IPersistStream> persist = QueryAs<IPersistStream>(d.get());
    EXPECT_EQ(E_POINTER, persist->Load(nullptr));
    EXPECT_EQ(E_POINTER, persist->Save(nullptr, TRUE));

    // A version above 10: nothing changed.
    TestStream newer;
    newer.Raw(SaveAt(NewDescription<IMapDescription3>(), keloOndrelVersion101));
    Bytes bytes = newer.bytes();
    // The low byte of the version word, turned from 10 to 11. All else in the stream remains well
    // formed, so the version is the only reason to refuse it.
    bytes[0] = 11;
    TestStream eleven;
    eleven.Raw(bytes).Rewind();
    EXPECT_EQ(E_FAIL, persist->Load(eleven));
    Snapshot s = Snapshot::Of(d);
    EXPECT_EQ(u"Ab", s.name);
    EXPECT_EQ(1.5, s.rotation);
    EXPECT_EQ(S_OK, IsDirty(d));

    // Every cut of a full stream fails with an error, never a crash or leak.
    Full full;
    ComPtr<IMapDescription3> source = NewDescription<IMapDescription3>();
    full.FillInto(source);
    Bytes whole = SaveAt(source, keloOndrelVersion101);
    // Cuts after every byte, from the empty stream to one byte short of the whole, so the end
    // falls inside each record and between them. Leaks are caught when TearDown compares the
    // counts of living objects.
    for (size_t n = 0; n < whole.size(); ++n) {
        TestStream cut;
        cut.Raw(Bytes(whole.begin(), whole.begin() + n)).Rewind();
        ComPtr<IMapDescription3> target = NewDescription<IMapDescription3>();
        EXPECT_TRUE(FAILED(QueryAs<IPersistStream>(target.get())->Load(cut))) << n;
    }
}

// Two descriptions equal but for the registry must give the same bytes and the same XML.
// Descriptors, descriptor objects and context therefore last only as long as the object and have
// to be registered again after a load.
TEST_F(MapDescriptionTest, RegistryIsNotPersisted) {
    ComPtr<IMapDescription3> plain = SmallDescription();
    ComPtr<IMapDescription3> withRegistry = SmallDescription();
    ComPtr<IMapDescriptorAdmin> admin = QueryAs<IMapDescriptorAdmin>(withRegistry.get());
    ComPtr<IMapDescriptor> descriptor(new FakeDescriptor(1, 1));
    descriptor->Release();
    ASSERT_EQ(S_OK, admin->AddDescriptor(descriptor, 1, 1, 1));
    ASSERT_EQ(S_OK, admin->AddDescriptorObject(descriptor));
    ASSERT_EQ(S_OK, admin->putref_DescriptorContext(descriptor));
    EXPECT_EQ(SaveAt(plain, keloOndrelVersion101), SaveAt(withRegistry, keloOndrelVersion101));
    BString a, b;
    EXPECT_EQ(S_OK, XmlWriteObject(plain, nullptr, c_xml_ns_kelo_101, &a));
    EXPECT_EQ(S_OK, XmlWriteObject(withRegistry, nullptr, c_xml_ns_kelo_101, &b));
    EXPECT_EQ(Text(a), Text(b));
}

// ---------------------------------------------------------------- XML
// The names of the elements a description writes into a document.
std::vector<std::u16string> ElementNames(IUnknown* d, const WCHAR* ns) {
    // Writes the description, then reads the text back with a reader and lists the names in
    // document order. Only the description's own elements appear, not those nested in them. The
    // namespace given to the writer decides which elements are written.
    ComPtr<IXMLSerializeData> writer;
    EXPECT_EQ(S_OK, XmlCreateWriter(ns, &writer));
    EXPECT_EQ(S_OK, QueryAs<IXMLSerialize>(d)->Serialize(writer));
    BString xml;
    EXPECT_EQ(S_OK, XmlWriterGetText(writer, nullptr, &xml));
    ComPtr<IXMLSerializeData> reader;
    EXPECT_EQ(S_OK, XmlCreateReader(xml, &reader));
    std::vector<std::u16string> names;
    LONG count = 0;
    // When the text could not be parsed there is no reader. The list then stays empty and the
    // comparison in the test fails instead of the helper crashing.
    if (reader) reader->get_Count(&count);
    for (LONG i = 0; i < count; ++i) {
        BString name;
        EXPECT_EQ(S_OK, reader->get_Name(i, &name));
        names.push_back(Text(name));
    }
    return names;
}

// In the order of writing, which counts: the shorter namespaces are checked as the first n of
// these names. The first 8 end with SelectionColor, the first 12 with TimeValue, and all 14 add
// the honour flag and the time relation.
const std::vector<std::u16string> kAllElements = {
    u"Name",           u"MapArea",         u"LayerDescriptions", u"Rotation",       u"SpatialReference",
    u"CustomGraphics", u"TransparentColor", u"SelectionColor",   u"BackgroundSymbol", u"GeoTransformation",
    u"TimeReference",  u"TimeValue",       u"HonorLayerReordering", u"TimeRelation"};
std::vector<std::u16string> FirstElements(size_t n) { return {kAllElements.begin(), kAllElements.begin() + n}; }

// The set of elements does not grow steadily with the namespace: 9.0 has 8, 9.2 and 9.3 have all
// 14, 10 has only 12, and 10.1 has 14 again. A rule of the form "from this version on" would be
// wrong here. The upper-case spelling of the 9.0 name must be recognised like the plain one.
TEST_F(MapDescriptionTest, WritesTheElementsOfEachNamespace) {
    Full full;
    ComPtr<IMapDescription3> d = NewDescription<IMapDescription3>();
    full.FillInto(d);
    const struct {
        const WCHAR* ns;
        std::vector<std::u16string> expected;
    } cases[] = {
        {c_xml_ns_kelo_90, FirstElements(8)},
        {u"URN:KELO:TOLVAR:SCHEMAS:9.0", FirstElements(8)},
        {c_xml_ns_kelo_92, kAllElements},
        {c_xml_ns_kelo_93, kAllElements},
        {c_xml_ns_kelo_10, FirstElements(12)},
        {c_xml_ns_kelo_101, kAllElements},
        {c_xml_ns_kelo, kAllElements},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, ElementNames(d, c.ns)) << String(c.ns).ToUtf8();

    // A new description: the name, the rotation and the time relation.
    ComPtr<IMapDescription3> empty = NewDescription<IMapDescription3>();
    // Empty objects and a false honour flag are left out of the document, while the name, the
    // rotation and the time relation are written even at their defaults.
    EXPECT_EQ((std::vector<std::u16string>{u"Name", u"Rotation", u"TimeRelation"}),
              ElementNames(empty, c_xml_ns_kelo_101));
    BString xml;
    ASSERT_EQ(S_OK, XmlWriteObject(empty, nullptr, c_xml_ns_kelo_101, &xml));
    EXPECT_NE(std::u16string::npos, Text(xml).find(u"<TimeRelation>keloTimeRelationOverlaps</TimeRelation>"));
    EXPECT_NE(std::u16string::npos, Text(xml).find(u"xsi:type=\"typens:MapDescription\""));
}

// A relation without a word can be set and written, but not read back: it comes out as an empty
// element, and an empty word is an error on reading. Known words are matched without regard to
// case.
TEST_F(MapDescriptionTest, UnknownTimeRelationWritesAnEmptyWordAndReadsAsAnError) {
    ComPtr<IMapDescription3> d = NewDescription<IMapDescription3>();
    ASSERT_EQ(S_OK, QueryAs<IMapTimeDescription2>(d.get())->put_TimeRelation(keloTimeRelation(7)));
    BString xml;
    ASSERT_EQ(S_OK, XmlWriteObject(d, nullptr, c_xml_ns_kelo_101, &xml));
    EXPECT_NE(std::u16string::npos, Text(xml).find(u"<TimeRelation/>"));

    const struct {
        const char16_t* word;
        HRESULT expected;
        keloTimeRelation relation;
    } cases[] = {
        {u"keloTimeRelationOverlapsStartWithinEnd", S_OK, keloTimeRelationOverlapsStartWithinEnd},
        {u"KELOTIMERELATIONAFTERSTARTOVERLAPSEND", S_OK, keloTimeRelationAfterStartOverlapsEnd},
        {u"keloTimeRelationBefore", E_XML_UNKNOWN_WORD, keloTimeRelationOverlaps},
        {u"", E_XML_UNKNOWN_WORD, keloTimeRelationOverlaps},
    };
    for (const auto& c : cases) {
        std::u16string doc = u"<MapDescription><Name>Kept</Name><TimeRelation>" + std::u16string(c.word) +
                             u"</TimeRelation></MapDescription>";
        ComPtr<IXMLSerializeData> reader;
        ASSERT_EQ(S_OK, XmlCreateReader(doc.c_str(), &reader));
        ComPtr<IMapDescription3> target = NewDescription<IMapDescription3>();
        // Set before reading. The failing rows still expect keloTimeRelationOverlaps, so
        // Deserialize has gone back to the default before it meets the bad word. The name, which
        // stands earlier in the document, is kept in spite of the error.
        ASSERT_EQ(S_OK, QueryAs<IMapTimeDescription2>(target.get())->put_TimeRelation(keloTimeRelation(1)));
        EXPECT_EQ(c.expected, QueryAs<IXMLSerialize>(target.get())->Deserialize(reader)) << String(c.word).ToUtf8();
        Snapshot s = Snapshot::Of(target);
        EXPECT_EQ(u"Kept", s.name);
        EXPECT_EQ(c.relation, s.relation);
    }
}

TEST_F(MapDescriptionTest, RoundTripsThroughTheXmlReaderAndWriter) {
    Full full;
    ComPtr<IMapDescription3> d = NewDescription<IMapDescription3>();
    full.FillInto(d);
    BString first;
    ASSERT_EQ(S_OK, XmlWriteObject(d, nullptr, c_xml_ns_kelo_101, &first));
    // The fill symbol writes its XML itself: no wrapper around it.
    EXPECT_EQ(std::u16string::npos, Text(first).find(u"XMLObjectWrapper"));
    EXPECT_NE(std::u16string::npos, Text(first).find(u"<BackgroundSymbol xsi:type=\"ns1:SolidFillSymbol\">"));

    ComPtr<IMapDescription3> back;
    // Written under the 10.1 namespace and read with the current one, so the reader must take a
    // document whose own namespace is not the one it is asked with.
    ASSERT_EQ(S_OK, XmlReadObject(first, c_xml_ns_kelo, u"MapDescription", IID_IMapDescription3, back.out()));
    ASSERT_TRUE(back);
    Snapshot s = Snapshot::Of(back);
    EXPECT_EQ(u"World", s.name);
    EXPECT_EQ(12.5, s.rotation);
    EXPECT_TRUE(s.area && s.layers && s.sr && s.graphics && s.transparent && s.selection && s.background &&
                s.geo && s.timeReference && s.timeValue);
    EXPECT_EQ(VARIANT_TRUE, s.honor);
    EXPECT_EQ(keloTimeRelationAfterStartOverlapsEnd, s.relation);
    ComPtr<IFillSymbol> symbol;
    ASSERT_EQ(S_OK, back->get_BackgroundSymbol(&symbol));
    ASSERT_TRUE(symbol);
    EXPECT_EQ(0xFF0000, SymbolColor(symbol));
    ComPtr<IMapArea> area;
    ASSERT_EQ(S_OK, back->get_MapArea(&area));
    // Held or not held is too weak for the map area, so its number is read: 42, as put in by Full.
    LONG value = 0;
    EXPECT_EQ(S_OK, QueryAs<ITestElement>(area.get())->get_Value(&value));
    EXPECT_EQ(42, value);
    // Reading leaves the flag as it was (a new object: clean).
    EXPECT_EQ(S_FALSE, IsDirty(back));

    BString second;
    // The second text catches what the snapshot cannot see. Had the content of a spatial
    // reference, a graphic or a time object changed on the way, the two documents would differ.
    ASSERT_EQ(S_OK, XmlWriteObject(back, nullptr, c_xml_ns_kelo_101, &second));
    EXPECT_EQ(Text(first), Text(second));
}

// Everything the document does not name returns to its default, the geo-transformation and time
// objects included, whereas a stream load keeps those. The dirty flag is not touched: set before
// and set after here, clean and still clean in the round trip.
TEST_F(MapDescriptionTest, DeserializeStartsFromDefaultsAndKeepsTheDirtyFlag) {
    Full full;
    ComPtr<IMapDescription3> d = NewDescription<IMapDescription3>();
    full.FillInto(d);
    ASSERT_EQ(S_OK, IsDirty(d));
    ComPtr<IXMLSerializeData> reader;
    ASSERT_EQ(S_OK, XmlCreateReader(u"<MapDescription><Name>Only</Name></MapDescription>", &reader));
    ASSERT_EQ(S_OK, QueryAs<IXMLSerialize>(d.get())->Deserialize(reader));
    Snapshot s = Snapshot::Of(d);
    EXPECT_EQ(u"Only", s.name);
    EXPECT_EQ(0.0, s.rotation);
    EXPECT_FALSE(s.area || s.layers || s.sr || s.graphics || s.transparent || s.selection || s.background ||
                 s.geo || s.timeReference || s.timeValue);
    EXPECT_EQ(VARIANT_FALSE, s.honor);
    EXPECT_EQ(keloTimeRelationOverlaps, s.relation);
    EXPECT_EQ(S_OK, IsDirty(d));

    // A member of the wrong kind is left empty, without an error.
    const char16_t* wrong =
        u"<MapDescription xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        u"xmlns:t=\"urn:kelo:tolvar:schemas:current\">"
        u"<SpatialReference xsi:type=\"t:RgbColor\"><Red>1</Red><Green>2</Green><Blue>3</Blue></SpatialReference>"
        u"<TransparentColor xsi:type=\"t:RgbColor\"><Red>1</Red><Green>2</Green><Blue>3</Blue></TransparentColor>"
        u"</MapDescription>";
    // The same colour stands under both names. It does not fit as a spatial reference, so that
    // field stays empty while reading goes on, and it is accepted as the transparent colour that
    // follows.
    ASSERT_EQ(S_OK, XmlCreateReader(wrong, &reader));
    ASSERT_EQ(S_OK, QueryAs<IXMLSerialize>(d.get())->Deserialize(reader));
    s = Snapshot::Of(d);
    EXPECT_FALSE(s.sr);
    EXPECT_TRUE(s.transparent);

    EXPECT_EQ(E_POINTER, QueryAs<IXMLSerialize>(d.get())->Deserialize(nullptr));
    EXPECT_EQ(E_POINTER, QueryAs<IXMLSerialize>(d.get())->Serialize(nullptr));
}

// A map area of the host's own that has no XML form.
class UnserializableArea final : public FakeObject<IMapArea> {
public:
    // Clears the output before it refuses, so a caller that ignores the result does not go on with
    // a stray pointer.
    HRESULT STDMETHODCALLTYPE get_Extent(IEnvelope** extent) override {
        if (extent) *extent = nullptr;
        return E_NOTIMPL;
    }
};

// An object that cannot be written stops the whole Serialize with that object's error. It is not
// skipped, so a caller must throw away the unfinished document.
TEST_F(MapDescriptionTest, SerializeEndsWithAFailingObject) {
    ComPtr<IMapDescription3> d = NewDescription<IMapDescription3>();
    ComPtr<IMapArea> area(new UnserializableArea);
    area->Release();
    ASSERT_EQ(S_OK, d->putref_MapArea(area));
    ComPtr<IXMLSerializeData> writer;
    ASSERT_EQ(S_OK, XmlCreateWriter(c_xml_ns_kelo_101, &writer));
    EXPECT_EQ(XML_E_NOTSERIALIZABLE, QueryAs<IXMLSerialize>(d.get())->Serialize(writer));
}

// ---------------------------------------------------------------- descriptor registry
ComPtr<IDisplayTransformation> ViewTransformationOf(IUnknown* view) {
    // The transformation of the view's own display, as opposed to the page display that
    // GetDescriptorElements passes to the descriptors. Tests read its device frame to see whether
    // a call has touched the view.
    ComPtr<IDisplay> display;
    EXPECT_EQ(S_OK, QueryAs<IMapView>(view)->get_Display(&display));
    ComPtr<IDisplayTransformation> transformation;
    EXPECT_EQ(S_OK, display->get_DisplayTransformation(&transformation));
    return transformation;
}

// The members of a set, in its order.
std::vector<ComPtr<IUnknown>> Members(ISet* set) {
    // A set keeps its reading position, so it is moved back to the start first. That makes
    // repeated calls on one set give the same list.
    std::vector<ComPtr<IUnknown>> members;
    EXPECT_EQ(S_OK, set->Reset());
    ComPtr<IUnknown> member;
    while (set->Next(&member) == S_OK) members.push_back(member);
    return members;
}

void ExpectEnvelope(const WKSEnvelope& expected, const WKSEnvelope& actual) {
    // The tolerance is needed because positions are worked out in inches from pixels, and a value
    // such as 100 / 96 has no exact double.
    EXPECT_NEAR(expected.XMin, actual.XMin, 1e-9);
    EXPECT_NEAR(expected.YMin, actual.YMin, 1e-9);
    EXPECT_NEAR(expected.XMax, actual.XMax, 1e-9);
    EXPECT_NEAR(expected.YMax, actual.YMax, 1e-9);
}

// Adds one description, the registry interface on it and a real map view. The tests register fake
// descriptors, let the registry build their elements and look at what the fakes recorded.
class DescriptorRegistryTest : public MapDescriptionTest {
protected:
    void SetUp() override {
        MapDescriptionTest::SetUp();
        d = NewDescription<IMapDescription3>();
        admin = QueryAs<IMapDescriptorAdmin>(d.get());
        view = New<IUnknown>(CLSID_MapView);
    }
    // The members would otherwise live until the fixture is destroyed, and the base class would
    // report the fakes as leaked. Resetting a member that a test has already emptied does no harm.
    void TearDown() override {
        admin.Reset();
        d.Reset();
        view.Reset();
        held_.clear();
        MapDescriptionTest::TearDown();
    }

    // A fake descriptor the test and the registry share (the test keeps one
    // reference).
    FakeDescriptor* Add(double w, double h, LONG x, LONG y, LONG anchor) {
        // The fake starts with one reference, held_ adds a second, Release drops the first and
        // AddDescriptor adds the registry's, which leaves two. The plain pointer returned stays
        // valid as long as held_ or the registry keeps the fake.
        FakeDescriptor* f = new FakeDescriptor(w, h);
        held_.emplace_back(static_cast<IMapDescriptor*>(f));
        f->Release();
        EXPECT_EQ(S_OK, admin->AddDescriptor(f, x, y, anchor));
        return f;
    }
    ComPtr<IElement> NewRectangle(VARIANT_BOOL autoTransform) {
        ComPtr<IElement> e = New<IElement>(CLSID_RectangleElement);
        EXPECT_EQ(S_OK, QueryAs<IElementProperties>(e.get())->put_AutoTransform(autoTransform));
        return e;
    }
    // The device is 400 by 300 pixels with its origin at 0, 0. At 96 dots an inch the page is
    // therefore 400 / 96 by 300 / 96 inches.
    HRESULT Build(ComPtr<ISet>& set, double dpi = 96) {
        return admin->GetDescriptorElements(view, 0, 0, 400, 300, dpi, &set);
    }

    // Two interfaces of one object. Both must be reset before the description goes and gives up
    // what its registry holds.
    ComPtr<IMapDescription3> d;
    ComPtr<IMapDescriptorAdmin> admin;
    ComPtr<IUnknown> view;
    std::vector<ComPtr<IMapDescriptor>> held_;
};

// The size of 72 by 36 points is 1 by 0.5 inch. Pixel 100, 200 on a device 300 high lies at x =
// 100 / 96 and y = (300 - 200) / 96 inches, as page y runs upwards. Anchor 4 centres the frame
// there, so half the size is taken off each way: 0.5 and 0.25.
TEST_F(DescriptorRegistryTest, BuildsTheWorkedExample) {
    FakeDescriptor* f = Add(72, 36, 100, 200, 4);
    ComPtr<IElement> rectangle = NewRectangle(VARIANT_TRUE);
    // The descriptor draws a rectangle filling the frame it is given.
    ASSERT_EQ(S_OK, rectangle->put_Geometry(NewEnvelope(100.0 / 96 - 0.5, 100.0 / 96 - 0.25, 100.0 / 96 + 0.5,
                                                        100.0 / 96 + 0.25)));
    f->AddElement(rectangle);
    // A recording element beside the real one, because the state of the flag during the
    // transformation cannot be seen from the result.
    ComPtr<FakeElement> recorder(new FakeElement(VARIANT_TRUE));
    recorder->Release();
    f->AddElement(recorder.get());

    ComPtr<ISet> set;
    ASSERT_EQ(S_OK, Build(set));
    ASSERT_TRUE(set);

    // The order counts: a descriptor learns its view before it is asked for its size, and the size
    // is needed to work out the frame that GetElements receives.
    EXPECT_EQ((std::vector<std::string>{"SetView", "GetSize", "GetElements"}), f->calls);
    EXPECT_EQ(view.get(), f->view);
    ExpectEnvelope({100.0 / 96 - 0.5, 100.0 / 96 - 0.25, 100.0 / 96 + 0.5, 100.0 / 96 + 0.25}, f->frame);

    // The page display the elements were built for: inches over the device.
    ComPtr<IDisplayTransformation> page = QueryAs<IDisplayTransformation>(f->display);
    ASSERT_TRUE(page);
    double dpi = 0;
    EXPECT_EQ(S_OK, page->get_Resolution(&dpi));
    EXPECT_EQ(96.0, dpi);
    RECT frame{};
    EXPECT_EQ(S_OK, page->get_DeviceFrame(&frame));
    // RECT has no comparison operator, so its edges are compared as a list. That also prints all
    // four when the test fails.
    EXPECT_EQ((std::vector<LONG>{0, 0, 400, 300}), (std::vector<LONG>{frame.left, frame.top, frame.right, frame.bottom}));
    keloUnits units = keloUnknownUnits;
    EXPECT_EQ(S_OK, page->get_Units(&units));
    EXPECT_EQ(keloInches, units);
    ComPtr<IEnvelope> bounds;
    ASSERT_EQ(S_OK, page->get_Bounds(&bounds));
    ExpectEnvelope({0, 0, 400.0 / 96, 300.0 / 96}, CoordsOf(bounds));

    // The view's own display was set to the device rectangle.
    ComPtr<IDisplayTransformation> own = ViewTransformationOf(view);
    EXPECT_EQ(S_OK, own->get_DeviceFrame(&frame));
    EXPECT_EQ((std::vector<LONG>{0, 0, 400, 300}), (std::vector<LONG>{frame.left, frame.top, frame.right, frame.bottom}));

    // The elements, in device space, with their flag given back.
    std::vector<ComPtr<IUnknown>> members = Members(set);
    // Both elements, in the order the descriptor gave them. They are the same objects and not
    // copies, which the comparison of their IUnknown pointers shows.
    ASSERT_EQ(2u, members.size());
    EXPECT_EQ(QueryAs<IUnknown>(rectangle.get()).get(), members[0].get());
    EXPECT_EQ(QueryAs<IUnknown>(static_cast<IElement*>(recorder.get())).get(), members[1].get());
    ComPtr<IGeometry> geometry;
    ASSERT_EQ(S_OK, rectangle->get_Geometry(&geometry));
    // Each page coordinate times 96: (100 / 96 - 0.5) * 96 = 52 and (100 / 96 + 0.5) * 96 = 148,
    // with 76 and 124 for y. The y values still run upwards; turned over they would be 176 and
    // 224.
    ExpectEnvelope({52, 76, 148, 124}, CoordsOf(QueryAs<IEnvelope>(geometry.get())));
    VARIANT_BOOL autoTransform = VARIANT_FALSE;
    EXPECT_EQ(S_OK, QueryAs<IElementProperties>(rectangle.get())->get_AutoTransform(&autoTransform));
    EXPECT_EQ(VARIANT_TRUE, autoTransform);
    // One entry, so the element was transformed once, and its AutoTransform flag was off at that
    // moment. The flag it had before is put back afterwards.
    EXPECT_EQ((std::vector<VARIANT_BOOL>{VARIANT_FALSE}), recorder->flagAtTransform);
    EXPECT_EQ(VARIANT_TRUE, recorder->autoTransform);
}

// Anchors 0 to 8 form a grid of three columns and three rows. The column, anchor % 3, moves the
// frame left by none, half or all of its width. The row, anchor / 3, moves it down by all, half or
// none of its height. Any other number moves nothing, like anchor 6, whose point is the lower left
// corner.
TEST_F(DescriptorRegistryTest, AnchorsPlaceTheFrame) {
    const double w = 72, h = 36;
    // anchor, dx, dy in points
    const struct {
        LONG anchor;
        double dx, dy;
    } cases[] = {{0, 0, -h},         {1, -w / 2, -h},     {2, -w, -h},     {3, 0, -h / 2},
                 {4, -w / 2, -h / 2}, {5, -w, -h / 2},     {6, 0, 0},       {7, -w / 2, 0},
                 {8, -w, 0},          {9, 0, 0},           {-1, 0, 0},      {LONG(0x80000000), 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.anchor);
        ASSERT_EQ(S_OK, admin->ClearDescriptors());
        FakeDescriptor* f = Add(w, h, 100, 200, c.anchor);
        ComPtr<ISet> set;
        ASSERT_EQ(S_OK, Build(set));
        // Points divided by 72 are inches. For anchor 5, dx is -72 and dy is -18, so the frame
        // starts 1 inch left of the point and 0.25 inch below it.
        const double x = 100.0 / 96 + c.dx / 72, y = 100.0 / 96 + c.dy / 72;
        ExpectEnvelope({x, y, x + 1, y + 0.5}, f->frame);
    }
}

// The result holds the elements of all descriptors, first by the order of registration and then by
// the order each descriptor gives. An empty registry still yields a set, so a caller need not
// check for null after success.
TEST_F(DescriptorRegistryTest, CollectsTheElementsOfEveryDescriptorInOrder) {
    ComPtr<ISet> set;
    ASSERT_EQ(S_OK, Build(set));
    EXPECT_TRUE(Members(set).empty());
    // With nothing to build the view is not used: any view, or none, gives
    // the empty set.
    ComPtr<IUnknown> notAView = New<IUnknown>(CLSID_RgbColor);
    for (IUnknown* other : {static_cast<IUnknown*>(nullptr), notAView.get()}) {
        ComPtr<ISet> empty;
        ASSERT_EQ(S_OK, admin->GetDescriptorElements(other, 0, 0, 400, 300, 96, &empty));
        ASSERT_TRUE(empty);
        EXPECT_TRUE(Members(empty).empty());
    }

    std::vector<ComPtr<IElement>> elements;
    for (int i = 0; i < 3; ++i) elements.push_back(NewRectangle(VARIANT_FALSE));
    FakeDescriptor* first = Add(10, 10, 0, 0, 0);
    first->AddElement(elements[0]);
    first->AddElement(elements[1]);
    // GetElements succeeds here but hands out no enumerator. That counts as having no elements,
    // and the descriptors after it are still built.
    Add(10, 10, 0, 0, 0)->nullEnumerator = true;  // draws nothing
    Add(10, 10, 0, 0, 0)->AddElement(elements[2]);
    ASSERT_EQ(S_OK, Build(set));
    std::vector<ComPtr<IUnknown>> members = Members(set);
    ASSERT_EQ(3u, members.size());
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(QueryAs<IUnknown>(elements[i].get()).get(), members[i].get());
    // These rectangles came with the flag off. Giving the flag back means restoring the value it
    // had, not switching it on.
    for (const ComPtr<IElement>& e : elements) {
        VARIANT_BOOL autoTransform = VARIANT_TRUE;
        QueryAs<IElementProperties>(e.get())->get_AutoTransform(&autoTransform);
        EXPECT_EQ(VARIANT_FALSE, autoTransform);
    }
}

// With no descriptor nothing is looked at: whatever the view and the
// resolution, the answer is an empty set.
TEST_F(DescriptorRegistryTest, AnEmptyRegistryChecksNothing) {
    ComPtr<IUnknown> notAView = New<IUnknown>(CLSID_RgbColor);
    // With one descriptor registered the first three resolutions would be refused with
    // E_INVALIDARG. Here the empty registry is noticed first.
    for (double dpi : {0.0, -96.0, std::numeric_limits<double>::quiet_NaN(), 96.0})
        for (IUnknown* v : {static_cast<IUnknown*>(nullptr), notAView.get(), view.get()}) {
            SCOPED_TRACE(testing::Message() << dpi);
            ComPtr<ISet> set;
            ASSERT_EQ(S_OK, admin->GetDescriptorElements(v, 0, 0, 400, 300, dpi, &set));
            ASSERT_TRUE(set);
            EXPECT_TRUE(Members(set).empty());
        }
    // Filled with ones so that the zeros must come from the getter. A frame of zeros is that of a
    // view no build has touched, so even the calls given the real view left it alone.
    RECT frame{1, 1, 1, 1};
    ViewTransformationOf(view)->get_DeviceFrame(&frame);
    EXPECT_EQ((std::vector<LONG>{0, 0, 0, 0}), (std::vector<LONG>{frame.left, frame.top, frame.right, frame.bottom}));
}

// Each descriptor is built on the display the view has when its turn comes:
// the SetView of the one before may have given the view another display.
TEST_F(DescriptorRegistryTest, TakesTheViewsDisplayAnewForEachDescriptor) {
    // The two real views only supply a display each. The fake view hands out the first, and
    // changes to the second while the first descriptor is being told its view.
    ComPtr<IUnknown> first = New<IUnknown>(CLSID_MapView), second = New<IUnknown>(CLSID_MapView);
    ComPtr<IDisplay> firstDisplay, secondDisplay;
    ASSERT_EQ(S_OK, QueryAs<IMapView>(first.get())->get_Display(&firstDisplay));
    ASSERT_EQ(S_OK, QueryAs<IMapView>(second.get())->get_Display(&secondDisplay));
    ComPtr<FakeView> changing(new FakeView(firstDisplay.get()));
    changing->Release();
    Add(10, 10, 0, 0, 0)->onSetView = [&] { changing->SetDisplay(secondDisplay.get()); };
    Add(10, 10, 0, 0, 0);
    ComPtr<ISet> set;
    ASSERT_EQ(S_OK, admin->GetDescriptorElements(static_cast<IMapView*>(changing.get()), 0, 0, 400, 300, 120, &set));
    // Both displays must carry the device rectangle and the resolution. The first shows that the
    // display is taken before SetView runs, the second that it is fetched again for the next
    // descriptor. A resolution of 120 sets this build apart from the usual 96.
    for (IUnknown* v : {first.get(), second.get()}) {
        ComPtr<IDisplayTransformation> t = ViewTransformationOf(v);
        RECT frame{};
        EXPECT_EQ(S_OK, t->get_DeviceFrame(&frame));
        EXPECT_EQ((std::vector<LONG>{0, 0, 400, 300}),
                  (std::vector<LONG>{frame.left, frame.top, frame.right, frame.bottom}));
        double dpi = 0;
        EXPECT_EQ(S_OK, t->get_Resolution(&dpi));
        EXPECT_EQ(120.0, dpi);
    }
    // A display taken away part way fails the call, handing out no set.
    ASSERT_EQ(S_OK, admin->ClearDescriptors());
    // The first descriptor is built as usual, but its SetView leaves the view without a display
    // for the second. The elements already collected are then dropped along with the set.
    Add(10, 10, 0, 0, 0)->onSetView = [&] { changing->SetDisplay(nullptr); };
    Add(10, 10, 0, 0, 0);
    changing->SetDisplay(firstDisplay.get());
    ISet* none = reinterpret_cast<ISet*>(0x1234);
    EXPECT_EQ(E_FAIL, admin->GetDescriptorElements(static_cast<IMapView*>(changing.get()), 0, 0, 400, 300, 96, &none));
    EXPECT_EQ(nullptr, none);
}

// ClearDescriptors gives back the blocks of all three lists: the next
// descriptor takes a fresh one for each, so failing any of those three
// allocations fails it (and leaves the registry empty).
TEST_F(DescriptorRegistryTest, ClearingGivesBackTheBlocksOfTheThreeLists) {
    for (LONG failing = 1; failing <= 3; ++failing) {
        SCOPED_TRACE(failing);
        // Forty go well beyond the eight that fit the first block of the descriptor and position
        // lists, so clearing has grown lists to give back.
        for (int i = 0; i < 40; ++i) Add(10, 10, i, i, 0);
        ASSERT_EQ(S_OK, admin->ClearDescriptors());
        ComPtr<IMapDescriptor> late(new FakeDescriptor(10, 10));
        late->Release();
        // Each turn makes one of the three allocations fail. Had ClearDescriptors kept a block for
        // reuse, that list would need no memory and AddDescriptor would succeed for one of these
        // numbers.
        KcomTestFailAllocationAfter(failing);
        HRESULT hr = admin->AddDescriptor(late.get(), 0, 0, 0);
        KcomTestFailAllocationAfter(0);
        EXPECT_EQ(E_OUTOFMEMORY, hr);
        // Only the test's reference remains, so the failed call gave back any reference it had
        // taken.
        EXPECT_EQ(1u, static_cast<FakeDescriptor*>(late.get())->Refs());
        ComPtr<ISet> set;
        ASSERT_EQ(S_OK, Build(set));
        EXPECT_TRUE(Members(set).empty());
    }
}

// A descriptor that empties the registry while it is being built from does
// not pull the lists from under the building: the registry as it stood is
// built.
TEST_F(DescriptorRegistryTest, BuildsTheRegistryAsItStoodWhenADescriptorChangesIt) {
    FakeDescriptor* first = Add(10, 10, 0, 0, 0);
    // Clears the registry from inside the build, in the first call the building makes on the first
    // descriptor, while both descriptors still have to give their elements.
    first->onSetView = [this] { admin->ClearDescriptors(); };
    first->AddElement(NewRectangle(VARIANT_TRUE));
    FakeDescriptor* second = Add(10, 10, 0, 0, 0);
    second->AddElement(NewRectangle(VARIANT_TRUE));
    // From here on clearing the registry would destroy both fakes, unless the build holds
    // references of its own. The two plain pointers must not be used after the build below.
    held_.clear();  // the registry's references are the only ones
    ComPtr<ISet> set;
    ASSERT_EQ(S_OK, Build(set));
    EXPECT_EQ(2u, Members(set).size());
    // The second build sees the cleared registry. The change made during the first one was thus
    // only kept from that build, and not lost.
    ASSERT_EQ(S_OK, Build(set));
    EXPECT_TRUE(Members(set).empty());
}

// Whatever cannot be built is refused before anything is called or made.
TEST_F(DescriptorRegistryTest, RefusesWhatItCannotBuildWithoutTouchingAnything) {
    // The sound descriptor is registered ahead of the faulty one. If each were checked only when
    // its turn came, this one would already have been called, and the empty lists of calls below
    // show that all checks come before the first call.
    FakeDescriptor* good = Add(72, 36, 10, 10, 0);
    good->AddElement(NewRectangle(VARIANT_TRUE));
    ComPtr<IUnknown> notAView = New<IUnknown>(CLSID_RgbColor);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        IUnknown* view;
        double dpi;
        bool hideSize, hideElements;
        HRESULT expected;
    } cases[] = {
        {"zero resolution", view.get(), 0, false, false, E_INVALIDARG},
        {"negative resolution", view.get(), -96, false, false, E_INVALIDARG},
        {"no resolution", view.get(), nan, false, false, E_INVALIDARG},
        {"null view", nullptr, 96, false, false, E_NOINTERFACE},
        {"not a view", notAView.get(), 96, false, false, E_NOINTERFACE},
        {"descriptor without size", view.get(), 96, true, false, E_NOINTERFACE},
        {"descriptor without elements", view.get(), 96, false, true, E_NOINTERFACE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDescriptor* second = Add(72, 36, 20, 20, 1);
        // The fake then refuses the interface in question, so the row fails on what the descriptor
        // offers and not on an error from one of its methods.
        second->hideSize = c.hideSize;
        second->hideElements = c.hideElements;
        ISet* set = reinterpret_cast<ISet*>(0x1234);
        EXPECT_EQ(c.expected, admin->GetDescriptorElements(c.view, 0, 0, 400, 300, c.dpi, &set));
        // The output is cleared even when a call is refused this early, so a caller may release
        // whatever it finds there.
        EXPECT_EQ(nullptr, set);
        EXPECT_TRUE(good->calls.empty());
        EXPECT_TRUE(second->calls.empty());
        RECT frame{1, 1, 1, 1};
        ViewTransformationOf(view)->get_DeviceFrame(&frame);
        EXPECT_EQ((std::vector<LONG>{0, 0, 0, 0}),
                  (std::vector<LONG>{frame.left, frame.top, frame.right, frame.bottom}));
        ASSERT_EQ(S_OK, admin->ClearDescriptors());
        // Puts back the sound descriptor alone for the next row. It is the same fake each time, so
        // a call made in any row would show in all later ones.
        ASSERT_EQ(S_OK, admin->AddDescriptor(good, 10, 10, 0));
    }
}

// These errors arise after the checks, when part of the work is done. Each must reach the caller
// as a failure without a set, and an element whose flag was switched off must have it back. An
// exception from an element does not leave the call but becomes E_FAIL.
TEST_F(DescriptorRegistryTest, FailuresWhileBuildingHandOutNoSet) {
    ComPtr<FakeElement> noTransform(new FakeElement(VARIANT_TRUE));
    noTransform->Release();
    noTransform->hideTransform = true;
    ComPtr<FakeElement> throwing(new FakeElement(VARIANT_TRUE));
    throwing->Release();
    throwing->throwOnTransform = true;

    const struct {
        const char* name;
        std::function<void(FakeDescriptor*)> setUp;
        HRESULT expected;
        FakeElement* element;  // and the flag it must end with
        VARIANT_BOOL flag;
    } cases[] = {
        {"GetElements fails", [](FakeDescriptor* f) { f->elementsResult = E_UNEXPECTED; }, E_UNEXPECTED, nullptr,
         VARIANT_FALSE},
        {"element without ITransform2D", [&](FakeDescriptor* f) { f->AddElement(noTransform.get()); }, E_NOINTERFACE,
         noTransform.get(), VARIANT_TRUE},
        {"transformation throws", [&](FakeDescriptor* f) { f->AddElement(throwing.get()); }, E_FAIL,
         throwing.get(), VARIANT_TRUE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(S_OK, admin->ClearDescriptors());
        // A descriptor that builds without trouble goes first, so there is already an element in
        // the set when the second one fails.
        Add(10, 10, 0, 0, 0)->AddElement(NewRectangle(VARIANT_TRUE));
        c.setUp(Add(10, 10, 0, 0, 0));
        ISet* set = reinterpret_cast<ISet*>(0x1234);
        EXPECT_EQ(c.expected, admin->GetDescriptorElements(view, 0, 0, 400, 300, 96, &set));
        EXPECT_EQ(nullptr, set);
        if (c.element) {
            EXPECT_EQ(c.flag, c.element->autoTransform);
        }
    }
    // The flag had been switched off before the element threw. The VARIANT_TRUE seen above was
    // therefore restored on the way out, not merely left untouched.
    EXPECT_EQ((std::vector<VARIANT_BOOL>{VARIANT_FALSE}), throwing->flagAtTransform);
}

// Any object made along the way can fail to be made (the stand-ins make
// some of the same classes themselves): the call then answers a failure,
// hands out no set and releases everything it made.
TEST_F(DescriptorRegistryTest, CreationFailuresHandOutNoSetAndReleaseEverything) {
    // One element with the flag on and one with it off, in two descriptors, so that failures can
    // fall before, between and after them.
    Add(72, 36, 100, 200, 4)->AddElement(NewRectangle(VARIANT_TRUE));
    Add(72, 36, 10, 20, 8)->AddElement(NewRectangle(VARIANT_FALSE));
    ASSERT_EQ(S_OK, admin->AddDescriptorObject(view));
    const CLSID* classes[] = {&CLSID_SetObject, &CLSID_DisplayTransformation, &CLSID_Envelope,
                              &CLSID_EnvelopeTransformation};
    for (const CLSID* clsid : classes) {
        SCOPED_TRACE(Guid(*clsid).ToString().ToUtf8());
        LONG failures = 0;
        // The number of objects of the class that may still be made grows by one each turn, so the
        // failure moves on through the call until nothing fails. The loop then goes on to the next
        // class.
        for (LONG allowed = 0;; ++allowed) {
            ASSERT_LT(allowed, 100);
            ScopedFailingClass failing(*clsid, allowed);
            ASSERT_EQ(S_OK, failing.result());
            // Taken anew on each turn, after the failing class is in place, so that its own
            // objects do not count as leaks of the call.
            LONG locks = ModuleLockCount.load(), fakes = FakeObjectsAlive();
            ISet* set = reinterpret_cast<ISet*>(0x1234);
            HRESULT hr = admin->GetDescriptorElements(view, 0, 0, 400, 300, 96, &set);
            if (SUCCEEDED(hr)) {
                ASSERT_TRUE(set);
                // The set came back in a plain pointer, so the test has to release it itself.
                set->Release();
                break;
            }
            ++failures;
            EXPECT_EQ(nullptr, set) << allowed;
            EXPECT_EQ(locks, ModuleLockCount.load()) << allowed;
            EXPECT_EQ(fakes, FakeObjectsAlive()) << allowed;
        }
        // Without a single failure the class would not be used in building at all, and the loop
        // would have tested nothing.
        EXPECT_GT(failures, 0);
    }
    ScopedFailingClass noSet(CLSID_SetObject, 0);
    ISet* set = reinterpret_cast<ISet*>(0x1234);
    EXPECT_EQ(E_OUTOFMEMORY, admin->get_DescriptorObjects(&set));
    EXPECT_EQ(nullptr, set);
}

// The registry keeps three separate things: descriptors with their positions, loose objects and
// one context. Clearing one must not disturb the others, which the test follows through the
// reference counts of the fakes.
TEST_F(DescriptorRegistryTest, KeepsDescriptorsObjectsAndContextApart) {
    FakeDescriptor* f = Add(10, 10, 0, 0, 0);
    EXPECT_EQ(2u, f->Refs());
    std::vector<ComPtr<IUnknown>> objects;
    for (int i = 0; i < 3; ++i) {
        objects.push_back(New<IUnknown>(CLSID_RgbColor));
        ASSERT_EQ(S_OK, admin->AddDescriptorObject(objects.back()));
    }
    ComPtr<IMapDescriptor> context(new FakeDescriptor(1, 1));
    context->Release();
    auto* contextFake = static_cast<FakeDescriptor*>(context.get());
    ASSERT_EQ(S_OK, admin->putref_DescriptorContext(context));
    // Setting the same context again leaves the count at two, the test's reference and the
    // registry's. The new reference has to be taken before the old one is dropped, or in a case
    // without another owner the object would be gone.
    ASSERT_EQ(S_OK, admin->putref_DescriptorContext(context));
    EXPECT_EQ(2u, contextFake->Refs());

    // The objects come back in the order they were added, in a new set each time.
    ComPtr<ISet> a, b;
    ASSERT_EQ(S_OK, admin->get_DescriptorObjects(&a));
    ASSERT_EQ(S_OK, admin->get_DescriptorObjects(&b));
    EXPECT_NE(a.get(), b.get());
    std::vector<ComPtr<IUnknown>> members = Members(a);
    ASSERT_EQ(3u, members.size());
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(objects[i].get(), members[i].get());

    // Clearing the descriptors leaves the objects and the context.
    ASSERT_EQ(S_OK, admin->ClearDescriptors());
    EXPECT_EQ(1u, f->Refs());
    ComPtr<ISet> set;
    ASSERT_EQ(S_OK, admin->GetDescriptorElements(view, 0, 0, 400, 300, 96, &set));
    EXPECT_TRUE(Members(set).empty());
    EXPECT_TRUE(f->calls.empty());
    ASSERT_EQ(S_OK, admin->get_DescriptorObjects(&a));
    EXPECT_EQ(3u, Members(a).size());
    EXPECT_EQ(2u, contextFake->Refs());

    // Clearing the objects leaves the descriptors.
    FakeDescriptor* g = Add(10, 10, 0, 0, 0);
    ASSERT_EQ(S_OK, admin->ClearDescriptorObjects());
    ASSERT_EQ(S_OK, admin->get_DescriptorObjects(&a));
    EXPECT_TRUE(Members(a).empty());
    ASSERT_EQ(S_OK, admin->GetDescriptorElements(view, 0, 0, 400, 300, 96, &set));
    // Counted on a descriptor added after the first clearing, so exactly one build has reached it:
    // the lists still work once they have been emptied.
    EXPECT_EQ(1, std::count(g->calls.begin(), g->calls.end(), "GetElements"));

    ASSERT_EQ(S_OK, admin->putref_DescriptorContext(nullptr));
    EXPECT_EQ(1u, contextFake->Refs());
    // Set again so that the registry still holds something when the description goes. The checks
    // at the end need a context and a descriptor to be released.
    ASSERT_EQ(S_OK, admin->putref_DescriptorContext(context));
    EXPECT_EQ(S_FALSE, IsDirty(d));
    // The description's end releases what its registry holds.
    d.Reset();
    admin.Reset();
    EXPECT_EQ(1u, contextFake->Refs());
    EXPECT_EQ(1u, g->Refs());
}

// A descriptor and its position are kept in separate lists matched by index, so an add that fails
// half way must take back what it has done. Otherwise every later descriptor would be built at its
// neighbour's place.
TEST_F(DescriptorRegistryTest, AddDescriptorKeepsTheListsParallelWhenMemoryRunsOut) {
    // Eight descriptors fill the first block of the descriptor and position
    // lists; the ninth needs new ones.
    std::vector<FakeDescriptor*> fakes;
    for (LONG i = 0; i < 8; ++i) fakes.push_back(Add(72, 36, 10 * i, 20 * i, i));
    // Made by hand, since Add expects the registration to succeed.
    FakeDescriptor* extra = new FakeDescriptor(72, 36);
    held_.emplace_back(static_cast<IMapDescriptor*>(extra));
    extra->Release();
    // First one and then the other of the two lists fails to grow. In both cases the registry's
    // reference to the extra descriptor must be gone.
    for (LONG n : {1, 2}) {
        KcomTestFailAllocationAfter(n);
        EXPECT_EQ(E_OUTOFMEMORY, admin->AddDescriptor(extra, 0, 0, 0)) << n;
        KcomTestFailAllocationAfter(0);
        EXPECT_EQ(1u, extra->Refs()) << n;
    }
    ComPtr<ISet> set;
    ASSERT_EQ(S_OK, Build(set));
    EXPECT_TRUE(extra->calls.empty());
    for (LONG i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        // The anchor rule of the grid, in points. For i = 5 the column is 2 and the row is 1, so
        // dx = -72 and dy = -18, which gives x = 50 / 96 - 1 and y = 200 / 96 - 0.25. As every
        // descriptor has a place and an anchor of its own, a list out of step would show at once.
        double dx = -72.0 * (i % 3) / 2, dy = -36.0 * (2 - i / 3) / 2;
        const double x = 10.0 * i / 96 + dx / 72, y = (300.0 - 20 * i) / 96 + dy / 72;
        ExpectEnvelope({x, y, x + 1, y + 0.5}, fakes[i]->frame);
    }
}

}  // namespace
}  // namespace grivex
