// The tiling scheme and its levels of detail: the two views of the DPI, the
// origin kept as a copy, the scale and resolution conversions, the streams
// of every document version (also held inside another stream) and the XML.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "../../framework/module_lock_test.h"
#include "fake_object.h"
#include "mapservice/results/tile_cache.h"
#include "platform/geometry.h"
#include "value_test.h"

namespace grivex {
namespace {

using namespace grivex::test;

// The linear unit is exactly one metre, so the conversion factor for this reference is simply
// 0.0254 / DPI: at 96 DPI a scale of 1000 becomes a resolution of about 0.264583.
constexpr WCHAR kMetreWkt[] =
    u"PROJCS[\"WGS_1984_Web_Mercator\",GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\","
    u"6378137.0,298.257223563]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]],"
    u"PROJECTION[\"Mercator\"],UNIT[\"Meter\",1.0]]";
// The angular unit is given in radians, so metres per degree follow from the spheroid: 6378137 x
// 0.0174532925199433 is about 111319.4908, the number the conversion test divides by.
constexpr WCHAR kDegreeWkt[] =
    u"GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,298.257223563]],"
    u"PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]";

// A code of 0 means that no factory code is set. Failures are reported with EXPECT because the
// ASSERT macros return without a value and cannot be used in a function that returns one.
ComPtr<ISpatialReference> Reference(const WCHAR* wkt, LONG code = 0) {
    ComPtr<ISpatialReference> reference = Create<ISpatialReference>(CLSID_SpatialReference);
    BString text(wkt);
    EXPECT_EQ(S_OK, reference->put_WKT(text));
    if (code) {
        EXPECT_EQ(S_OK, reference->put_FactoryCode(code));
    }
    return reference;
}
ComPtr<IPoint> Point(double x, double y) {
    ComPtr<IPoint> point = Create<IPoint>(CLSID_Point);
    EXPECT_EQ(S_OK, point->PutCoords(x, y));
    return point;
}
// The coordinates start as NaN, which compares unequal to everything, so a null point or a query
// that writes nothing also fails the caller's comparison instead of passing by chance.
WKSPoint CoordsOfPoint(IPoint* point) {
    WKSPoint c{NAN, NAN};
    EXPECT_TRUE(point);
    if (point) point->QueryCoords(&c.X, &c.Y);
    return c;
}
// A scale or resolution of 0 skips its put, because the level refuses values that are not above
// zero. Such a level keeps its initial 0.0, which is how the tests build one that cannot be
// converted.
ComPtr<ILODInfo> Level(LONG id, double scale, double resolution) {
    ComPtr<ILODInfo> level = Create<ILODInfo>(CLSID_LODInfo);
    EXPECT_EQ(S_OK, level->put_LevelID(id));
    if (scale > 0) {
        EXPECT_EQ(S_OK, level->put_Scale(scale));
    }
    if (resolution > 0) {
        EXPECT_EQ(S_OK, level->put_Resolution(resolution));
    }
    return level;
}
// The list keeps the level objects themselves, not copies: the conversion test still reads new
// resolutions through the pointer it passed in here.
ComPtr<ILODInfos> Levels(std::initializer_list<ComPtr<ILODInfo>> levels) {
    ComPtr<ILODInfos> list = Create<ILODInfos>(CLSID_LODInfos);
    for (const ComPtr<ILODInfo>& level : levels) EXPECT_EQ(S_OK, list->Add(level.get()));
    return list;
}
// Hands out the list's own element, so a put on the result changes the scheme. Without a list the
// result is null, and ScaleOf and ResolutionOf dereference their argument unchecked, so callers
// need a scheme that has levels.
ComPtr<ILODInfo> LevelAt(ITileCacheInfo* info, LONG i) {
    ComPtr<ILODInfos> levels;
    EXPECT_EQ(S_OK, info->get_LODInfos(&levels));
    ComPtr<ILODInfo> level;
    if (levels) {
        EXPECT_EQ(S_OK, levels->get_Element(i, &level));
    }
    return level;
}
// Starting from -1 keeps a get that writes nothing apart from the 0.0 of a new level.
double ScaleOf(ILODInfo* level) {
    double v = -1;
    EXPECT_EQ(S_OK, level->get_Scale(&v));
    return v;
}
double ResolutionOf(ILODInfo* level) {
    double v = -1;
    EXPECT_EQ(S_OK, level->get_Resolution(&v));
    return v;
}
// Takes any interface of the object and asks it for the view with the LONG DPI. The start value -7
// matches no expected DPI, so an output left unwritten shows up.
LONG WholeDpi(IUnknown* info) {
    LONG dpi = -7;
    EXPECT_EQ(S_OK, QueryAs<ITileCacheInfo>(info)->get_DPI(&dpi));
    return dpi;
}
// The counterpart of WholeDpi for the view with the double DPI. Reading both from one object shows
// whether rounding happened on reading or had already been stored.
double PreciseDpi(IUnknown* info) {
    double dpi = -7;
    EXPECT_EQ(S_OK, QueryAs<ITileCacheInfoEx>(info)->get_DPI(&dpi));
    return dpi;
}
ComPtr<ISpatialReference> ReferenceOf(IUnknown* info) {
    ComPtr<ISpatialReference> reference;
    EXPECT_EQ(S_OK, QueryAs<ITileCacheInfo>(info)->get_SpatialReference(&reference));
    return reference;
}
// The result is the scheme's held copy, so moving this point would move the origin of the scheme
// under test.
ComPtr<IPoint> OriginOf(IUnknown* info) {
    ComPtr<IPoint> origin;
    EXPECT_EQ(S_OK, QueryAs<ITileCacheInfo>(info)->get_TileOrigin(&origin));
    return origin;
}

// A filled tiling scheme: origin (-100, 200), 256 x 128 tiles, two levels.
struct Scheme {
    // The fixture keeps its own pointers to the reference and the levels, so tests can check by
    // identity that the scheme still holds these very objects after a load.
    ComPtr<ISpatialReference> reference = Reference(kMetreWkt, 3857);
    // These resolutions deliberately disagree with the scales: at 96 DPI and one metre per unit,
    // 4000 would give about 1.0583, not 1.5. A conversion that runs when it should not is
    // therefore visible.
    ComPtr<ILODInfos> levels = Levels({Level(0, 4000, 1.5), Level(1, 2000, 0.75)});
    ComPtr<ITileCacheInfo> info = Create<ITileCacheInfo>(CLSID_TileCacheInfo);
    Scheme() {
        EXPECT_EQ(S_OK, info->putref_SpatialReference(reference));
        // The point is a temporary and is gone after this statement; that works because the scheme
        // stores a clone of it.
        EXPECT_EQ(S_OK, info->putref_TileOrigin(Point(-100, 200)));
        // Columns and rows differ so that a swap of the two in a getter, a stream or the XML
        // cannot go unnoticed.
        EXPECT_EQ(S_OK, info->put_TileCols(256));
        EXPECT_EQ(S_OK, info->put_TileRows(128));
        EXPECT_EQ(S_OK, info->putref_LODInfos(levels));
    }
    // Queries afresh on each call; both pointers lead to the same object, so a DPI put here is
    // seen through info.
    ComPtr<ITileCacheInfoEx> ex() const { return QueryAs<ITileCacheInfoEx>(info.get()); }
};

// A point that either has no IClone or whose Clone fails with a given code.
class FakePoint : public FakeObject<IPoint, IClone> {
public:
    // With clonable false the second argument has no effect, since the point does not offer IClone
    // and its Clone is not reached through a query.
    FakePoint(bool clonable, HRESULT cloneResult) : clonable_(clonable), cloneResult_(cloneResult) {}
// The variadic parameter lets one macro serve methods with no argument, one or several. Each stub
// answers E_NOTIMPL, so the fake offers nothing but its cloning behaviour.
#define FAKE_NOTIMPL(name, ...) \
    HRESULT STDMETHODCALLTYPE name(__VA_ARGS__) override { return E_NOTIMPL; }
    FAKE_NOTIMPL(get_GeometryType, keloGeometryType*)
    FAKE_NOTIMPL(Reserved4)
    FAKE_NOTIMPL(get_SpatialReference, ISpatialReference**)
    FAKE_NOTIMPL(putref_SpatialReference, ISpatialReference*)
    FAKE_NOTIMPL(get_IsEmpty, VARIANT_BOOL*)
    FAKE_NOTIMPL(SetEmpty)
    FAKE_NOTIMPL(QueryEnvelope, IEnvelope*)
    FAKE_NOTIMPL(get_Envelope, IEnvelope**)
    FAKE_NOTIMPL(Project, ISpatialReference*)
    FAKE_NOTIMPL(SnapToSpatialReference)
    FAKE_NOTIMPL(Reserved13)
    FAKE_NOTIMPL(Reserved14)
    FAKE_NOTIMPL(QueryCoords, double*, double*)
    FAKE_NOTIMPL(PutCoords, double, double)
    FAKE_NOTIMPL(get_X, double*)
    FAKE_NOTIMPL(put_X, double)
    FAKE_NOTIMPL(get_Y, double*)
    FAKE_NOTIMPL(put_Y, double)
    FAKE_NOTIMPL(Assign, IClone*)
    FAKE_NOTIMPL(IsEqual, IClone*, VARIANT_BOOL*)
    FAKE_NOTIMPL(IsIdentical, IClone*, VARIANT_BOOL*)
#undef FAKE_NOTIMPL
    HRESULT STDMETHODCALLTYPE Clone(IClone** clone) override {
        // The output is cleared whatever code follows, so a cloneResult of S_OK stands for a Clone
        // that claims success but delivers no object.
        if (clone) *clone = nullptr;
        return cloneResult_;
    }

protected:
    // Hides IClone alone, and only for a point that is not clonable; every other interface id gets
    // true.
    bool Answers(REFIID riid) override { return clonable_ || riid != IID_IClone; }

private:
    bool clonable_;
    HRESULT cloneResult_;
};

class TileCacheInfoTest : public ModuleLockTest {};

TEST_F(TileCacheInfoTest, NewSchemeAndItsInterfaces) {
    ComPtr<ITileCacheInfo> info = Create<ITileCacheInfo>(CLSID_TileCacheInfo);
    ASSERT_TRUE(info);
    // The interface id is printed on failure, since the loop would otherwise not tell which query
    // was refused.
    for (const IID* iid : {&IID_ITileCacheInfo, &IID_ITileCacheInfoEx, &IID_IXMLSerialize, &IID_IPersistStream,
                           &IID_IPersist, &IID_IDocumentVersionSupport, &IID_IXMLVersionSupport, &IID_IClassID}) {
        ComPtr<IUnknown> itf;
        EXPECT_EQ(S_OK, info->QueryInterface(*iid, itf.out())) << Guid(*iid).ToString().ToUtf8();
    }
    ComPtr<IUnknown> none;
    EXPECT_EQ(E_NOINTERFACE, info->QueryInterface(IID_IDocumentVersionSupportGEN, none.out()));
    EXPECT_EQ(96, WholeDpi(info));
    EXPECT_EQ(96.0, PreciseDpi(info));
    LONG cols = 0, rows = 0;
    EXPECT_EQ(S_OK, info->get_TileCols(&cols));
    EXPECT_EQ(S_OK, info->get_TileRows(&rows));
    EXPECT_EQ(512, cols);
    EXPECT_EQ(512, rows);
    EXPECT_FALSE(ReferenceOf(info));
    EXPECT_FALSE(OriginOf(info));
    ComPtr<ILODInfos> levels;
    EXPECT_EQ(S_OK, info->get_LODInfos(&levels));
    EXPECT_FALSE(levels);
    // Null out-pointers of both views.
    ComPtr<ITileCacheInfoEx> ex = QueryAs<ITileCacheInfoEx>(info.get());
    EXPECT_EQ(E_POINTER, info->get_DPI(static_cast<LONG*>(nullptr)));
    EXPECT_EQ(E_POINTER, ex->get_DPI(static_cast<double*>(nullptr)));
    EXPECT_EQ(E_POINTER, ex->get_TileCols(nullptr));
    EXPECT_EQ(E_POINTER, info->get_SpatialReference(nullptr));
    EXPECT_EQ(E_POINTER, info->get_TileOrigin(nullptr));
    EXPECT_EQ(E_POINTER, info->get_LODInfos(nullptr));
    // The two views share their fields, and the class keeps no dirty flag.
    EXPECT_EQ(S_OK, ex->put_TileCols(-3));
    EXPECT_EQ(S_OK, info->get_TileCols(&cols));
    EXPECT_EQ(-3, cols);
    // In COM, S_OK from IsDirty means changed and S_FALSE means unchanged. The object says changed
    // here and again right after the save below, so a container cannot use the answer to skip
    // saving.
    EXPECT_EQ(S_OK, IsDirty(info));
    TestStream s;
    ASSERT_EQ(S_OK, Save(info, s));
    EXPECT_EQ(S_OK, IsDirty(info));
    ULARGE_INTEGER size;
    EXPECT_EQ(E_NOTIMPL, QueryAs<IPersistStream>(info.get())->GetSizeMax(&size));
}

// Both classes: stored from the 9.2 documents on; ConvertToSupportedObject
// clears its out-pointer and refuses a null one.
TEST_F(TileCacheInfoTest, VersionAnswers) {
    for (const CLSID* clsid : {&CLSID_TileCacheInfo, &CLSID_LODInfo}) {
        ComPtr<IDocumentVersionSupport> support = Create<IDocumentVersionSupport>(*clsid);
        ASSERT_TRUE(support);
        // The loop runs one number past the last document version, and that one is answered as
        // supported too.
        for (LONG v = 0; v <= 6; ++v) {
            // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so an answer that was not
            // written cannot match either expectation.
            VARIANT_BOOL supported = 7;
            EXPECT_EQ(S_OK, support->IsSupportedAtVersion(keloOndrelVersion(v), &supported));
            EXPECT_EQ(v >= 2 ? VARIANT_TRUE : VARIANT_FALSE, supported) << v;
        }
        EXPECT_EQ(E_POINTER, support->IsSupportedAtVersion(keloOndrelVersion92, nullptr));
        // A made-up non-null address proves that the call clears the output. It has to be a raw
        // pointer: a smart pointer would try to release the address.
        IUnknown* converted = reinterpret_cast<IUnknown*>(0x1234);
        EXPECT_EQ(S_OK, support->ConvertToSupportedObject(keloOndrelVersion90, &converted));
        EXPECT_EQ(nullptr, converted);
        EXPECT_EQ(E_POINTER, support->ConvertToSupportedObject(keloOndrelVersion90, nullptr));
        BString ns;
        EXPECT_EQ(S_OK, QueryAs<IXMLVersionSupport>(support.get())->get_MinNamespaceSupported(&ns));
        EXPECT_EQ(std::u16string(c_xml_ns_kelo_92), std::u16string(ns.get()));
    }
}

// The DPI: the whole-number view rounds half away from zero and saturates;
// the precise view keeps what it was given. Puts refuse what is not above
// their limit (NaN too) and change nothing.
TEST_F(TileCacheInfoTest, DpiRoundingAndLimits) {
    Scheme s;
    ComPtr<ITileCacheInfoEx> ex = s.ex();
    struct Case {
        double precise;
        LONG whole;
    };
    // 0.25 is accepted because it is above zero, yet the whole view then reads 0, a number its own
    // put would refuse. 3e9 and infinity exceed the LONG range and stop at 2147483647, while the
    // precise view still returns them unchanged.
    for (Case c : {Case{96.5, 97}, Case{2.5, 3}, Case{2.4999, 2}, Case{0.5, 1}, Case{0.25, 0}, Case{3e9, 2147483647},
                   Case{2147483647.4, 2147483647}, Case{std::numeric_limits<double>::infinity(), 2147483647}}) {
        SCOPED_TRACE(c.precise);
        ASSERT_EQ(S_OK, ex->put_DPI(c.precise));
        EXPECT_EQ(c.whole, WholeDpi(s.info));
        EXPECT_EQ(c.precise, PreciseDpi(s.info));
        // The int32 row of a 9.3 stream and the "DPI" element carry the whole number.
        Bytes saved = Saved(s.info, keloOndrelVersion93);
        // The DPI is the last field of the stream, so the final four bytes are exactly that int32.
        EXPECT_EQ(I32(c.whole), Bytes(saved.end() - 4, saved.end()));
        std::u16string xml = WriteXml(s.info);
        std::string whole = "<DPI>" + std::to_string(c.whole) + "</DPI>";
        EXPECT_NE(std::string::npos, String(xml.c_str()).ToUtf8().find(whole)) << String(xml.c_str()).ToUtf8();
    }
    ASSERT_EQ(S_OK, ex->put_DPI(120.25));
    // NaN fails every ordered comparison, so a check for "not above zero" catches it while a check
    // for "zero or less" would let it through.
    for (double bad : {0.0, -1.0, std::nan("")}) EXPECT_EQ(E_INVALIDARG, ex->put_DPI(bad)) << bad;
    EXPECT_EQ(E_INVALIDARG, s.info->put_DPI(LONG(0)));
    EXPECT_EQ(E_INVALIDARG, s.info->put_DPI(LONG(-5)));
    EXPECT_EQ(120.25, PreciseDpi(s.info));
    // A put through the whole view replaces the precise value as well: the fraction of 120.25 is
    // gone and both views now read 1. This is also the smallest whole number the put takes.
    ASSERT_EQ(S_OK, s.info->put_DPI(LONG(1)));
    EXPECT_EQ(1.0, PreciseDpi(s.info));

    // What only a stream can hold: negative and NaN DPIs round and saturate too.
    for (Case c : {Case{-2.5, -3}, Case{-96.4, -96}, Case{-3e9, -2147483647 - 1}, Case{std::nan(""), 0}}) {
        SCOPED_TRACE(c.precise);
        // The fields in order are the version, a null origin, columns, rows, null levels, a null
        // spatial reference and the f64 DPI that version 3 brings.
        Bytes stream = Cat({I16(3), Record(nullptr), I32(1), I32(1), kNullRecord, kNullRecord, F64(c.precise)});
        ASSERT_EQ(S_OK, LoadExactly(s.info, stream));
        EXPECT_EQ(c.whole, WholeDpi(s.info));
        Bytes saved = Saved(s.info, keloOndrelVersion10);
        EXPECT_EQ(I32(c.whole), Bytes(saved.end() - 4, saved.end()));
    }
}

// The origin is a copy made through the point's IClone; a point that cannot
// be copied is refused and the origin held stays.
TEST_F(TileCacheInfoTest, TileOriginIsACopy) {
    ComPtr<ITileCacheInfo> info = Create<ITileCacheInfo>(CLSID_TileCacheInfo);
    ComPtr<IPoint> point = Point(10, 20);
    ASSERT_EQ(S_OK, info->putref_TileOrigin(point));
    ComPtr<IPoint> held = OriginOf(info);
    EXPECT_NE(point.get(), held.get());
    EXPECT_EQ(held.get(), OriginOf(info).get());  // the held copy itself, each time
    // Moving the caller's point afterwards must leave the origin at (10, 20).
    EXPECT_EQ(S_OK, point->PutCoords(30, 40));
    EXPECT_EQ(10, CoordsOfPoint(OriginOf(info)).X);
    EXPECT_EQ(20, CoordsOfPoint(OriginOf(info)).Y);

    // Null is refused here, although the spatial reference and the levels can both be put to null.
    // An origin once set can therefore not be cleared by a put, only by loading a stream that has
    // none.
    EXPECT_EQ(E_INVALIDARG, info->putref_TileOrigin(nullptr));
    struct Case {
        bool clonable;
        HRESULT cloneResult, expected;
    };
    // No IClone gives E_NOINTERFACE, a failing Clone passes its own code on, and a Clone that
    // succeeds with a null result counts as E_NOINTERFACE again.
    for (Case c : {Case{false, S_OK, E_NOINTERFACE}, Case{true, E_OUTOFMEMORY, E_OUTOFMEMORY},
                   Case{true, S_OK, E_NOINTERFACE}}) {
        FakePoint* fake = new FakePoint(c.clonable, c.cloneResult);
        EXPECT_EQ(c.expected, info->putref_TileOrigin(fake));
        // Only the test's own reference may be left; a higher count would mean the refused point
        // was kept or leaked. The count has to be read before the Release below, which gives that
        // reference up.
        EXPECT_EQ(1u, fake->Refs());
        fake->Release();
        EXPECT_EQ(held.get(), OriginOf(info).get());
    }
}

// The conversions use the map library's factor 0.0254 / (DPI x metres per
// map unit): resolution = scale x factor, scale = resolution / factor.
TEST_F(TileCacheInfoTest, ScalesAndResolutions) {
    Scheme s;
    ComPtr<ILODInfo> first = LevelAt(s.info, 0), second = LevelAt(s.info, 1);
    // The change reaches the scheme because first is the element in its list, not a copy.
    EXPECT_EQ(S_OK, first->put_Scale(1000));
    ASSERT_EQ(S_OK, s.info->SetResolutionsFromScales());
    EXPECT_NEAR(0.26458333333333334, ResolutionOf(first), 1e-15);
    EXPECT_NEAR(2000 * 0.0254 / 96, ResolutionOf(second), 1e-15);
    EXPECT_EQ(S_OK, first->put_Resolution(0.5));
    ASSERT_EQ(S_OK, s.info->SetScalesFromResolutions());
    // 0.5 x 96 / 0.0254 is about 1889.76. The second level still has the resolution computed from
    // 2000, so converting it back must return 2000.
    EXPECT_NEAR(0.5 * 96 / 0.0254, ScaleOf(first), 1e-9);
    EXPECT_NEAR(2000, ScaleOf(second), 1e-9);

    // A degree is 111319.49079327357 metres; the DPI is taken unrounded.
    ASSERT_EQ(S_OK, s.info->putref_SpatialReference(Reference(kDegreeWkt, 4326)));
    ASSERT_EQ(S_OK, s.ex()->put_DPI(96.5));
    EXPECT_EQ(S_OK, first->put_Scale(1000));
    ASSERT_EQ(S_OK, s.info->SetResolutionsFromScales());
    // The expected value is about 2.3645e-6. With the DPI rounded to 97 it would be about
    // 2.3523e-6, far outside the tolerance, so this shows that the precise DPI is used.
    EXPECT_NEAR(1000 * 0.0254 / (96.5 * 111319.49079327357), ResolutionOf(first), 1e-18);

    // Levels of scales 1000 and 0: the first is converted, the second refused.
    ComPtr<ILODInfo> zero = Create<ILODInfo>(CLSID_LODInfo);
    ComPtr<ILODInfo> thousand = Level(5, 1000, 0);
    ASSERT_EQ(S_OK, s.info->putref_SpatialReference(Reference(kMetreWkt)));
    ASSERT_EQ(S_OK, s.info->put_DPI(LONG(96)));
    ASSERT_EQ(S_OK, s.info->putref_LODInfos(Levels({thousand, zero})));
    // The levels are converted in order and nothing is rolled back: an error from this call can
    // leave the earlier levels with new values.
    EXPECT_EQ(E_INVALIDARG, s.info->SetResolutionsFromScales());
    EXPECT_NEAR(0.26458333333333334, ResolutionOf(thousand), 1e-15);
    EXPECT_EQ(0.0, ResolutionOf(zero));
    EXPECT_EQ(E_INVALIDARG, s.info->SetScalesFromResolutions());  // the second has no resolution
}

// Without a factor nothing changes; without levels there is nothing to do.
TEST_F(TileCacheInfoTest, ConversionsWithoutFactorOrLevels) {
    Scheme s;
    ComPtr<ILODInfo> first = LevelAt(s.info, 0);
    // No reference at all, a reference with empty text and a local system in an unfamiliar unit
    // each give no metres per map unit, and all three are answered with E_PENDING.
    for (const WCHAR* wkt : {static_cast<const WCHAR*>(nullptr), u"", u"LOCAL_CS[\"x\",UNIT[\"Furlong\",201.2]]"}) {
        // The temporary reference lives until the end of the full statement, so its raw pointer is
        // still valid while the call runs.
        ASSERT_EQ(S_OK, s.info->putref_SpatialReference(wkt ? Reference(wkt).get() : nullptr));
        EXPECT_EQ(E_PENDING, s.info->SetResolutionsFromScales());
        EXPECT_EQ(E_PENDING, s.ex()->SetScalesFromResolutions());
        EXPECT_EQ(1.5, ResolutionOf(first));
        EXPECT_EQ(4000, ScaleOf(first));
    }
    ASSERT_EQ(S_OK, s.info->putref_LODInfos(nullptr));
    // The factor is looked for before the levels: with neither present the answer is still
    // E_PENDING. Once a metre reference is set, the absent list counts as success.
    EXPECT_EQ(E_PENDING, s.info->SetResolutionsFromScales());
    ASSERT_EQ(S_OK, s.info->putref_SpatialReference(Reference(kMetreWkt)));
    EXPECT_EQ(S_OK, s.info->SetResolutionsFromScales());
    EXPECT_EQ(S_OK, s.info->SetScalesFromResolutions());
}

// The stream at document versions 0 to 5 and one past: the version word of
// the table -1, -1, 2, 2, 2, 3; the spatial reference and the DPI (int32
// below 5, f64 from 5) only behind a version of 2 or more.
TEST_F(TileCacheInfoTest, StreamAtEveryDocumentVersion) {
    Scheme s;
    ASSERT_EQ(S_OK, s.ex()->put_DPI(96.5));
    // The expected bytes are built from the scheme's own copy of the origin, since that copy is
    // what gets saved.
    ComPtr<IPoint> origin = OriginOf(s.info);
    for (LONG doc = 0; doc <= 6; ++doc) {
        SCOPED_TRACE(doc);
        // These four fields have the same order in every version. What varies is the version word
        // before them and whatever follows the levels.
        Bytes common = Cat({Record(origin, doc), I32(256), I32(128), Record(s.levels, doc)});
        Bytes expected;
        if (doc < 2) expected = Cat({I16(-1), common});
        else if (doc < 5) expected = Cat({I16(2), common, Record(s.reference, doc), I32(97)});
        else expected = Cat({I16(3), common, Record(s.reference, doc), F64(96.5)});
        EXPECT_EQ(expected, Saved(s.info, doc));

        // As a held object the record never shifts its holder's stream.
        ComPtr<IUnknown> loaded = HeldRoundTrip(s.info, doc);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(-100, CoordsOfPoint(OriginOf(loaded)).X);
        LONG rows = 0;
        EXPECT_EQ(S_OK, QueryAs<ITileCacheInfo>(loaded.get())->get_TileRows(&rows));
        EXPECT_EQ(128, rows);
        EXPECT_EQ(4000, ScaleOf(LevelAt(QueryAs<ITileCacheInfo>(loaded.get()), 0)));
        EXPECT_EQ(doc >= 2, bool(ReferenceOf(loaded)));
        // Below document version 2 no DPI is written, so the loaded object shows the 96 of a new
        // scheme instead of 96.5. From 5 on the exact value survives.
        EXPECT_EQ(doc < 2 ? 96.0 : doc < 5 ? 97.0 : 96.5, PreciseDpi(loaded));
    }
}

// Streams of versions 1 and -1 end after the levels and keep the spatial
// reference and DPI the object had; a newer version is refused before
// anything changes; every cut stream is refused.
TEST_F(TileCacheInfoTest, OldNewerAndCutStreams) {
    Scheme s;
    ASSERT_EQ(S_OK, s.ex()->put_DPI(150.25));
    for (SHORT version : {SHORT(1), SHORT(-1), SHORT(0)}) {
        SCOPED_TRACE(version);
        bool exact = false;
        // The stream differs from the scheme in origin, tile size and levels, so each check below
        // tells a value that was read from one that was kept.
        Bytes old = Cat({I16(version), Record(Point(7, 8)), I32(1024), I32(1024), kNullRecord});
        ASSERT_EQ(S_OK, LoadExactly(s.info, old, &exact));
        EXPECT_TRUE(exact);
        EXPECT_EQ(7, CoordsOfPoint(OriginOf(s.info)).X);
        LONG cols = 0;
        EXPECT_EQ(S_OK, s.info->get_TileCols(&cols));
        EXPECT_EQ(1024, cols);
        // The same object must still be held, not an equal one: these versions do not touch the
        // field.
        EXPECT_EQ(s.reference.get(), ReferenceOf(s.info).get());
        EXPECT_EQ(150.25, PreciseDpi(s.info));
        ComPtr<ILODInfos> levels;
        EXPECT_EQ(S_OK, s.info->get_LODInfos(&levels));
        EXPECT_FALSE(levels);
    }
    // Version 2 reads the DPI as an int32, version 3 as an f64.
    bool exact = false;
    // In version 2 a null record is read as a value: it clears the spatial reference and the
    // origin the scheme had, whereas a version 1 stream leaves the reference alone because it has
    // no such field.
    ASSERT_EQ(S_OK, LoadExactly(s.info, Cat({I16(2), kNullRecord, I32(1), I32(2), kNullRecord, kNullRecord, I32(300)}),
                                &exact));
    EXPECT_TRUE(exact);
    EXPECT_EQ(300.0, PreciseDpi(s.info));
    EXPECT_FALSE(ReferenceOf(s.info));
    EXPECT_FALSE(OriginOf(s.info));

    Scheme t;
    Bytes whole = Saved(t.info, keloOndrelVersion101);
    Bytes newer = whole;
    // The first byte is the low byte of the version word, so this turns version 3 into 4 and
    // leaves the rest of the stream well formed.
    newer[0] = 4;
    EXPECT_EQ(E_FAIL, LoadExactly(t.info, newer));
    EXPECT_EQ(-100, CoordsOfPoint(OriginOf(t.info)).X);
    // The lambda's result is a temporary that lives until the comparison is done. Equal pointers
    // show that the refused load did not swap the list for another one.
    EXPECT_EQ(t.levels.get(), [&] {
        ComPtr<ILODInfos> l;
        t.info->get_LODInfos(&l);
        return l;
    }().get());
    // Two layouts are cut: one with the reference and DPI at its end, and the older one that stops
    // after the levels.
    ExpectEveryPrefixRefused(CLSID_TileCacheInfo, whole);
    ExpectEveryPrefixRefused(CLSID_TileCacheInfo, Saved(t.info, keloOndrelVersion90));
    EXPECT_EQ(E_POINTER, QueryAs<IPersistStream>(t.info.get())->Load(nullptr));
    EXPECT_EQ(E_POINTER, QueryAs<IPersistStream>(t.info.get())->Save(nullptr, TRUE));
}

// Both DPI elements are written in either namespace: the whole number for readers that know only
// "DPI", and the precise one so that a copy made through XML gets 96.5 back rather than 97.
TEST_F(TileCacheInfoTest, Xml) {
    Scheme s;
    ASSERT_EQ(S_OK, s.ex()->put_DPI(96.5));
    for (const WCHAR* ns : {c_xml_ns_kelo_92, c_xml_ns_kelo_101}) {
        std::u16string xml = WriteXml(s.info, ns);
        EXPECT_EQ((Names{u"SpatialReference", u"TileOrigin", u"TileCols", u"TileRows", u"DPI", u"PreciseDPI",
                         u"LODInfos"}),
                  ElementNames(xml));
        EXPECT_NE(std::u16string::npos, xml.find(u"<DPI>97</DPI>"));
        EXPECT_NE(std::u16string::npos, xml.find(u"<PreciseDPI>96.5</PreciseDPI>"));
        EXPECT_NE(std::u16string::npos, xml.find(u"typens:TileCacheInfo\""));
        ComPtr<ITileCacheInfo> copy = XmlCopy<ITileCacheInfo>(s.info, nullptr, ns);
        ASSERT_TRUE(copy);
        EXPECT_EQ(96.5, PreciseDpi(copy));
        EXPECT_EQ(0.75, ResolutionOf(LevelAt(copy, 1)));
        EXPECT_EQ(200, CoordsOfPoint(OriginOf(copy)).Y);
    }
    // Without objects only the values are written.
    ComPtr<ITileCacheInfo> bare = Create<ITileCacheInfo>(CLSID_TileCacheInfo);
    EXPECT_EQ((Names{u"TileCols", u"TileRows", u"DPI", u"PreciseDPI"}), ElementNames(WriteXml(bare)));

    // "DPI" and "PreciseDPI" alone and together (the precise one read last);
    // what a document leaves out keeps its value.
    struct Case {
        const char16_t* children;
        double dpi;
    };
    // The third case puts "DPI" last in the document and still yields 72.25, so the order of the
    // elements does not decide. The -4 shows that reading, like loading a stream, does not apply
    // the limit of the puts.
    for (Case c : {Case{u"<DPI>120</DPI>", 120.0}, Case{u"<PreciseDPI>72.25</PreciseDPI>", 72.25},
                   Case{u"<PreciseDPI>72.25</PreciseDPI><DPI>120</DPI>", 72.25}, Case{u"", 96.5},
                   Case{u"<DPI>-4</DPI>", -4.0}}) {
        SCOPED_TRACE(String(c.children).ToUtf8());
        // Each case starts from a new copy at 96.5, so the DPI read in one case cannot leak into
        // the next; the empty document relies on that.
        ComPtr<ITileCacheInfo> info = XmlCopy<ITileCacheInfo>(s.info, nullptr);
        ASSERT_EQ(S_OK, DeserializeInto(info, Document(u"TileCacheInfo", c.children)));
        EXPECT_EQ(c.dpi, PreciseDpi(info));
        EXPECT_TRUE(ReferenceOf(info));
        LONG cols = 0;
        EXPECT_EQ(S_OK, info->get_TileCols(&cols));
        EXPECT_EQ(256, cols);
    }
    // Objects read are kept by reference; a failing read is answered.
    ComPtr<ITileCacheInfo> info = Create<ITileCacheInfo>(CLSID_TileCacheInfo);
    // The origin element names no type and is still read as a point. A tile size of -1 is taken as
    // it stands.
    EXPECT_EQ(S_OK, DeserializeInto(info, Document(u"TileCacheInfo", u"<TileOrigin><X>3</X><Y>4</Y></TileOrigin>"
                                                                      u"<TileCols>-1</TileCols>")));
    EXPECT_EQ(4, CoordsOfPoint(OriginOf(info)).Y);
    // The reader's own code comes back, so a caller can tell an unknown type from a badly formed
    // number.
    EXPECT_EQ(XML_E_UNKNOWNTYPE,
              DeserializeInto(info, Document(u"TileCacheInfo", u"<LODInfos xsi:type=\"typens:Nothing\"/>")));
    EXPECT_EQ(XML_E_BADVALUE, DeserializeInto(info, Document(u"TileCacheInfo", u"<DPI>many</DPI>")));
    EXPECT_EQ(E_POINTER, QueryAs<IXMLSerialize>(info.get())->Serialize(nullptr));
    EXPECT_EQ(E_POINTER, QueryAs<IXMLSerialize>(info.get())->Deserialize(nullptr));
}

class LODInfoTest : public ModuleLockTest {};

TEST_F(LODInfoTest, ValuesStreamAndXml) {
    ComPtr<ILODInfo> level = Create<ILODInfo>(CLSID_LODInfo);
    ASSERT_TRUE(level);
    LONG id = 0;
    EXPECT_EQ(S_OK, level->get_LevelID(&id));
    // A new level has the id -1. Ids are not checked: -7 is stored and saved further down.
    EXPECT_EQ(-1, id);
    EXPECT_EQ(0.0, ScaleOf(level));
    EXPECT_EQ(0.0, ResolutionOf(level));
    for (double bad : {0.0, -5.0, std::nan("")}) {
        EXPECT_EQ(E_INVALIDARG, level->put_Scale(bad));
        EXPECT_EQ(E_INVALIDARG, level->put_Resolution(bad));
    }
    // The refused puts left the 0.0 in place, a value that no put could have produced.
    EXPECT_EQ(0.0, ScaleOf(level));
    EXPECT_EQ(E_POINTER, level->get_LevelID(nullptr));
    EXPECT_EQ(E_POINTER, level->get_Scale(nullptr));
    EXPECT_EQ(E_POINTER, level->get_Resolution(nullptr));
    EXPECT_EQ(S_OK, IsDirty(level));

    // Scale is stored before resolution, at every document version.
    ComPtr<ILODInfo> filled = Level(-7, 2500, 0.125);
    // The layout does not depend on the document version: a version word, the id and two doubles,
    // even for versions at which the level says it is not supported.
    for (LONG doc = 0; doc <= 6; ++doc) {
        EXPECT_EQ(Cat({I16(1), I32(-7), F64(2500), F64(0.125)}), Saved(filled, doc)) << doc;
    }
    // A stream's values are taken as they stand.
    bool exact = false;
    // -5 and 0 would be refused by the puts but are loaded without complaint, so code that uses a
    // loaded level cannot count on positive values.
    ASSERT_EQ(S_OK, LoadExactly(level, Cat({I16(1), I32(3), F64(-5), F64(0)}), &exact));
    EXPECT_TRUE(exact);
    EXPECT_EQ(-5.0, ScaleOf(level));
    // The version is checked before any field is stored: the id stays 3 and does not become the 4
    // of this stream.
    EXPECT_EQ(E_FAIL, LoadExactly(level, Cat({I16(2), I32(4), F64(1), F64(1)})));
    EXPECT_EQ(S_OK, level->get_LevelID(&id));
    EXPECT_EQ(3, id);
    ExpectEveryPrefixRefused(CLSID_LODInfo, Saved(filled, keloOndrelVersion101));

    std::u16string xml = WriteXml(filled, c_xml_ns_kelo_92);
    EXPECT_EQ((Names{u"LevelID", u"Scale", u"Resolution"}), ElementNames(xml));
    EXPECT_NE(std::u16string::npos, xml.find(String(c_xml_ns_kelo_92).c_str()));
    ComPtr<ILODInfo> copy = XmlCopy<ILODInfo>(filled, nullptr, c_xml_ns_kelo_92);
    ASSERT_TRUE(copy);
    EXPECT_EQ(0.125, ResolutionOf(copy));
    // Elements that are absent keep their values, so the resolution is still 0.125, and the
    // negative scale is accepted as it is from a stream.
    ASSERT_EQ(S_OK, DeserializeInto(copy, Document(u"LODInfo", u"<Scale>-1</Scale>")));
    EXPECT_EQ(-1.0, ScaleOf(copy));
    EXPECT_EQ(0.125, ResolutionOf(copy));
    EXPECT_EQ(XML_E_BADVALUE, DeserializeInto(copy, Document(u"LODInfo", u"<LevelID>x</LevelID>")));
}

}  // namespace
}  // namespace grivex
