// The feature-database core library's AMF serializer base: its options and
// defaults, the objects it writes (fields, features, spatial references and
// every geometry kind, with and without their flags), read back by the test
// decoder, the writer's answers passed on, and the geometry-type words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "amf3_decoder.h"
#include "com_ref.h"
#include "platform/vlscore.h"
#include "recording_amf_writer.h"

namespace {

// The base with its protected operations and state in reach.
class Serializer final : public AMFSerializerVlsImpl {
public:
    // The tests create serializers as locals or fixture members, so their lifetime is the scope's.
    // No interface is handed out, and the out pointer is cleared as COM callers expect of a failed
    // query.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override {
        if (ppv) *ppv = nullptr;
        return E_NOTIMPL;
    }
    // Nothing is counted: a Release that reached zero and deleted the object would free memory
    // that was not allocated with new.
    ULONG STDMETHODCALLTYPE AddRef() override { return 0; }
    ULONG STDMETHODCALLTYPE Release() override { return 0; }

    using AMFSerializerVlsImpl::StartFeature;
    using AMFSerializerVlsImpl::StartField;
    using AMFSerializerVlsImpl::WriteGeometryInternal;
    using AMFSerializerVlsImpl::WriteSpatialReferenceInternal;
    bool returnGeometry() const { return returnGeometry_; }
    bool returnFields() const { return returnFields_; }
    bool geometryOption() const { return geometryOption_; }
    LONG transferLimit() const { return transferLimit_; }
};

// A function that returns a value cannot use ASSERT, so a failed creation is recorded by EXPECT
// and an empty Ref comes back. Callers use the result without checking it.
template <class I> Ref<I> Make(REFCLSID clsid) {
    Ref<I> p;
    EXPECT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, KCOM_UUIDOF(I), p.out()));
    return p;
}
Ref<IPropertySet> Options(std::initializer_list<std::pair<const char16_t*, Variant>> values) {
    Ref<IPropertySet> options = Make<IPropertySet>(CLSID_PropertySet);
    for (const auto& [key, value] : values) options->SetProperty(BString(key), value);
    return options;
}
// The defaults matter to the output: a code of 0 is written as a null wkid, and an empty text as a
// null wkt.
Ref<ISpatialReference> Reference(LONG code, const char16_t* wkt = u"") {
    Ref<ISpatialReference> reference = Make<ISpatialReference>(CLSID_SpatialReference);
    reference->put_FactoryCode(code);
    reference->put_WKT(BString(wkt));
    return reference;
}
// Points are added in the order given, and an empty list yields a geometry without points, which
// the null test relies on. The returned Ref has its own reference from QueryInterface, so the
// geometry outlives the local list.
Ref<IGeometry> PointList(REFCLSID clsid, std::initializer_list<std::pair<double, double>> points) {
    Ref<IPointList> list = Make<IPointList>(clsid);
    for (const auto& [x, y] : points) list->AddXY(x, y);
    Ref<IGeometry> geometry;
    list->QueryInterface(IID_IGeometry, geometry.out());
    return geometry;
}

// A serializer over a real writer; Decoded reads what was written.
class SerializerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The assertion stops SetUp before Init could be handed a writer that was not created.
        ASSERT_EQ(S_OK, AmfCreateWriter(&writer_));
        ASSERT_EQ(S_OK, s_.Init(writer_.get(), nullptr));
    }
    // Decodes the writer's buffer from its start, so a call covers all values written so far in
    // the test, joined by single blanks. A decoding failure is returned as text, which makes the
    // caller's comparison fail and print the reason.
    std::string Decoded() {
        const BYTE* data = nullptr;
        ULONG size = 0;
        writer_->GetBuffer(&data, &size);
        std::vector<AmfValue> values;
        std::string error;
        if (!DecodeAmf3(data, size, &values, &error)) return "error: " + error;
        std::string out;
        for (size_t i = 0; i < values.size(); ++i) out += (i ? " " : "") + values[i].Describe();
        return out;
    }

    // Members are destroyed in reverse order, so the serializer goes first, while the fixture
    // still holds the writer. Swapping the two declarations would turn that round.
    Ref<IAMFWriter> writer_;
    Serializer s_;
};

TEST(GeometryTypeWords, EveryValueOfTheTable) {
    const std::pair<int, const char16_t*> words[] = {
        {0, u"keloGeometryNull"},         {1, u"keloGeometryPoint"},        {2, u"keloGeometryMultipoint"},
        {3, u"keloGeometryPolyline"},     {4, u"keloGeometryPolygon"},      {5, u"keloGeometryEnvelope"},
        {6, u"keloGeometryPath"},         {7, u"keloGeometryAny"},          {9, u"keloGeometryMultiPatch"},
        {11, u"keloGeometryRing"},        {13, u"keloGeometryLine"},        {14, u"keloGeometryCircularArc"},
        {15, u"keloGeometryBezier3Curve"}, {16, u"keloGeometryEllipticArc"}, {17, u"keloGeometryBag"},
        {18, u"keloGeometryTriangleStrip"}, {19, u"keloGeometryTriangleFan"}, {20, u"keloGeometryRay"},
        {21, u"keloGeometrySphere"},      {22, u"keloGeometryTriangles"},
    };
    for (const auto& [value, word] : words)
        EXPECT_EQ(std::u16string(word), ConvertGeometryTypeToXMLString(keloGeometryType(value))) << value;
    // 8, 10 and 12 are gaps inside the table, and -1 and 23 lie just outside its ends. They give a
    // null pointer, not an empty string, so a caller must test before using the word.
    for (int none : {-1, 8, 10, 12, 23})
        EXPECT_EQ(nullptr, ConvertGeometryTypeToXMLString(keloGeometryType(none))) << none;
}

TEST(SerializerInit, OptionsAndTheirDefaults) {
    Ref<IAMFWriter> writer;
    ASSERT_EQ(S_OK, AmfCreateWriter(&writer));
    Serializer s;
    EXPECT_EQ(E_POINTER, s.Init(nullptr, nullptr));
    // An empty property set leaves the defaults in place: both return options on, the geometry
    // option off and a transfer limit of -1.
    EXPECT_EQ(S_OK, s.Init(writer.get(), Options({}).get()));
    EXPECT_TRUE(s.returnGeometry());
    EXPECT_TRUE(s.returnFields());
    EXPECT_FALSE(s.geometryOption());
    EXPECT_EQ(-1, s.transferLimit());

    // The values are of mixed kinds on purpose: LONG 0 must convert to false and the text "25" to
    // the number 25.
    EXPECT_EQ(S_OK, s.Init(writer.get(), Options({{u"returngeometry", Variant(false)},  // names without regard to case
                                                  {u"ReturnFields", Variant(LONG(0))},
                                                  {u"TransferLimit", Variant(u"25")},
                                                  {u"GeometrySpatialReference", Variant(true)}})
                                          .get()));
    EXPECT_FALSE(s.returnGeometry());
    EXPECT_FALSE(s.returnFields());
    EXPECT_TRUE(s.geometryOption());
    EXPECT_EQ(25, s.transferLimit());

    // An option that does not convert fails and keeps the values set before.
    EXPECT_EQ(E_INVALIDARG, s.Init(writer.get(), Options({{u"TransferLimit", Variant(u"lots")}}).get()));
    EXPECT_EQ(25, s.transferLimit());
    // The failing set does not name ReturnGeometry. Had Init gone back to the defaults before it
    // failed, this would be true again.
    EXPECT_FALSE(s.returnGeometry());
}

TEST_F(SerializerTest, FieldAndFeatureTraitsOnceThenByReference) {
    // -1 means that the traits have not been written yet. The Start calls take the variable by
    // reference and store the index there, so the same variable has to be passed for later objects
    // of the same kind.
    LONG fieldTraits = -1, featureTraits = -1;
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(S_OK, s_.StartField(fieldTraits));
        // StartField announces four members and leaves their values to the caller. The numbers 0
        // to 3 therefore land in name, alias, type and length, and show the order of the members
        // in the decoded text.
        for (int v = 0; v < 4; ++v) ASSERT_EQ(S_OK, writer_->WriteInteger(v));
        ASSERT_EQ(S_OK, writer_->EndObject());
    }
    ASSERT_EQ(S_OK, s_.StartFeature(featureTraits));
    ASSERT_EQ(S_OK, writer_->WriteNull());
    ASSERT_EQ(S_OK, writer_->WriteNull());
    ASSERT_EQ(S_OK, writer_->EndObject());
    // The indexes come from one table of the writer. The second field reused entry 0, so the
    // feature's traits got 1; had the field traits been written twice, the feature would have got
    // 2.
    EXPECT_EQ(0, fieldTraits);
    EXPECT_EQ(1, featureTraits);
    EXPECT_EQ("com.kelo.vls.Field{name=0,alias=1,type=2,length=3} com.kelo.vls.Field{name=0,alias=1,type=2,length=3} "
              "com.kelo.vls.Feature{attributes=null,geometry=null}",
              Decoded());
}

TEST_F(SerializerTest, SpatialReferences) {
    LONG traits = -1;
    ASSERT_EQ(S_OK, s_.WriteSpatialReferenceInternal(AMFSerializerVlsImpl::gSRName, nullptr, traits));
    EXPECT_EQ(-1, traits);  // a null reference writes no traits
    // The same traits variable serves both references. They differ in which member is null, not in
    // their member names, so one set of traits fits both.
    ASSERT_EQ(S_OK, s_.WriteSpatialReferenceInternal(AMFSerializerVlsImpl::gSRName, Reference(4326).get(), traits));
    ASSERT_EQ(S_OK, s_.WriteSpatialReferenceInternal(AMFSerializerVlsImpl::gSRName,
                                                     Reference(0, u"LOCAL_CS[\"x\"]").get(), traits));
    // The quotes inside the WKT appear bare because the decoder's description does not escape
    // them.
    EXPECT_EQ("null com.kelo.vls.SpatialReference{wkid=4326,wkt=null} "
              "com.kelo.vls.SpatialReference{wkid=null,wkt=\"LOCAL_CS[\"x\"]\"}",
              Decoded());
}

// Every kind the base writes, without and with its flags; a second
// geometry of a kind and flags refers to the traits of the first.
TEST_F(SerializerTest, GeometryKinds) {
    Ref<IPoint> point = Make<IPoint>(CLSID_Point);
    point->PutCoords(1, 2);
    Ref<IEnvelope> envelope = Make<IEnvelope>(CLSID_Envelope);
    envelope->PutCoords(0, 0, 3, 4);
    struct Case {
        Ref<IGeometry> geometry;
        const char* decoded;
    };
    // Taking IUnknown lets one helper serve both the point and the envelope. The Ref it returns
    // keeps the geometry alive in the case list.
    auto geometry = [](IUnknown* object) {
        Ref<IGeometry> g;
        object->QueryInterface(IID_IGeometry, g.out());
        return g;
    };
    std::vector<Case> cases;
    cases.push_back({geometry(point.get()), "com.kelo.vls.geometry.Point{x=1d,y=2d}"});
    cases.push_back({geometry(envelope.get()), "com.kelo.vls.geometry.Envelope{xmin=0d,ymin=0d,xmax=3d,ymax=4d}"});
    cases.push_back({PointList(CLSID_Multipoint, {{1, 1}}), "com.kelo.vls.geometry.Multipoint{points=[[1d,1d]]}"});
    cases.push_back({PointList(CLSID_Polyline, {{0, 0}, {2, 1}}),
                     "com.kelo.vls.geometry.Polyline{points=[[0d,0d],[2d,1d]]}"});
    cases.push_back({PointList(CLSID_Polygon, {{0, 0}, {1, 0}, {0, 1}}),
                     "com.kelo.vls.geometry.Polygon{points=[[0d,0d],[1d,0d],[0d,1d]]}"});
    cases.push_back({PointList(CLSID_MultiPatch, {{5, 5}}), "com.kelo.vls.geometry.MultiPatch{points=[[5d,5d]]}"});
    // Each kind gets a new writer and serializer, so its first geometry has to write its traits in
    // full. With a shared pair, an earlier case could already have done so.
    for (const Case& c : cases) {
        Ref<IAMFWriter> writer;
        ASSERT_EQ(S_OK, AmfCreateWriter(&writer));
        Serializer s;
        ASSERT_EQ(S_OK, s.Init(writer.get(), nullptr));
        ASSERT_EQ(S_OK, s.WriteGeometryInternal(c.geometry.get(), false, false));
        ASSERT_EQ(S_OK, s.WriteGeometryInternal(c.geometry.get(), false, false));
        const BYTE* data = nullptr;
        ULONG size = 0;
        writer->GetBuffer(&data, &size);
        std::vector<AmfValue> values;
        ASSERT_TRUE(DecodeAmf3(data, size, &values, nullptr));
        ASSERT_EQ(2u, values.size());
        EXPECT_EQ(c.decoded, values[0].Describe());
        EXPECT_EQ(c.decoded, values[1].Describe());
        // The description leaves out how traits were sent, so the two flags are checked apart from
        // the text: in full the first time, by reference the second.
        EXPECT_FALSE(values[0].traitsByReference);
        EXPECT_TRUE(values[1].traitsByReference);
    }

    // With the type first and the geometry's own reference last.
    point->putref_SpatialReference(Reference(3857).get());
    ASSERT_EQ(S_OK, s_.WriteGeometryInternal(geometry(point.get()).get(), true, true));
    // The point still has its spatial reference, so the flags alone decide what is written. This
    // geometry has two members instead of four and cannot reuse the traits of the one before it.
    ASSERT_EQ(S_OK, s_.WriteGeometryInternal(geometry(point.get()).get(), false, false));
    EXPECT_EQ("com.kelo.vls.geometry.Point{geometryType=\"keloGeometryPoint\",x=1d,y=2d,"
              "spatialReference=com.kelo.vls.SpatialReference{wkid=3857,wkt=null}} "
              "com.kelo.vls.geometry.Point{x=1d,y=2d}",
              Decoded());
}

TEST_F(SerializerTest, NullAndEmptyGeometriesAreNull) {
    Ref<IPoint> empty = Make<IPoint>(CLSID_Point);
    Ref<IGeometry> emptyGeometry;
    empty->QueryInterface(IID_IGeometry, emptyGeometry.out());
    // Both flags are on here, yet a single null is expected: neither the type nor the reference is
    // written for a missing geometry.
    ASSERT_EQ(S_OK, s_.WriteGeometryInternal(nullptr, true, true));
    // This point never had PutCoords called, and that is what makes it empty. A point put at 0, 0
    // would have coordinates to write.
    ASSERT_EQ(S_OK, s_.WriteGeometryInternal(emptyGeometry.get(), false, false));
    ASSERT_EQ(S_OK, s_.WriteGeometryInternal(PointList(CLSID_Polyline, {}).get(), false, false));
    EXPECT_EQ("null null null", Decoded());
}

// Any writer answer other than S_OK ends the work and is returned.
TEST(SerializerAnswers, WriterAnswersPassOn) {
    Ref<IPoint> point = Make<IPoint>(CLSID_Point);
    point->PutCoords(1, 2);
    Ref<IGeometry> geometry;
    point->QueryInterface(IID_IGeometry, geometry.out());
    // A point without flags takes at least six writer calls, and each round makes a later one of
    // them answer with something other than S_OK.
    for (size_t n = 1; n <= 6; ++n) {
        RecordingAmfWriter* writer = new RecordingAmfWriter;
        writer->failFrom = n;
        Serializer s;
        ASSERT_EQ(S_OK, s.Init(writer, nullptr));
        // S_FALSE counts as success for the SUCCEEDED and FAILED macros. The serializer has to
        // compare with S_OK itself, or it would carry on after this answer.
        EXPECT_EQ(S_FALSE, s.WriteGeometryInternal(geometry.get(), false, false)) << n;
        // With n = 3 the first two calls are recorded and the third is refused. A larger count
        // would mean that the serializer went on writing.
        EXPECT_EQ(n - 1, writer->calls.size());
        // The recording writer is a counted object made with new, so the test gives up its
        // reference through Release and does not delete it.
        writer->Release();
    }
    Serializer s;
    LONG traits = -1;
    EXPECT_EQ(E_UNEXPECTED, s.StartField(traits));  // no writer yet
    EXPECT_EQ(E_NOTIMPL, s.WriteRow(nullptr, nullptr));
    EXPECT_EQ(E_NOTIMPL, s.WriteRecordSet(nullptr, nullptr));
    EXPECT_EQ(E_NOTIMPL, s.WriteAMF0MessageVersion(3));
    // The made-up address is never followed. It starts as something other than null so that the
    // last check proves GetErrorObject clears it even though it fails.
    IUnknown* error = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(E_NOTIMPL, s.GetErrorObject(&error));
    EXPECT_EQ(nullptr, error);
}

}  // namespace
