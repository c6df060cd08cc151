// The dimension feature's projection and invalid area over the feature
// workspace's classes (which name the projection and hear the areas), and
// the point projection they use.
#include <cmath>
#include <vector>

#include "dimension_feature_fixture.h"
#include "fake_object.h"
#include "recording_dimension_graphic.h"

namespace grivex {
namespace {

using namespace grivex::test;

// An invalid area that keeps copies of the envelopes of what it is given.
class EnvelopeArea final : public FakeObject<IInvalidArea> {
public:
    HRESULT STDMETHODCALLTYPE get_Display(IDisplay** display) override {
        *display = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE putref_Display(IDisplay*) override { return E_NOTIMPL; }
    // Records one entry per call, even for a null geometry or one that gives no envelope. Such a
    // call leaves four NaNs, so the size of added counts the calls, and a comparison with a real
    // coordinate fails.
    HRESULT STDMETHODCALLTYPE Add(IGeometry* geometry) override {
        ComPtr<IEnvelope> e;
        if (geometry) geometry->get_Envelope(&e);
        added.push_back(e ? CoordsOf(e.get()) : WKSEnvelope{NAN, NAN, NAN, NAN});
        return S_OK;
    }
    std::vector<WKSEnvelope> added;
};

// Runs the tests on real feature classes. IClassProjectionSetup, asked of the class, both sets how
// the class answers and tells what it was asked, so a test can check the feature's fields and the
// calls the class received side by side.
class DimensionFeatureProject : public DimensionFeatureTest {
protected:
    void TearDown() override {
        RecordingGraphicScope::Reset();
        DimensionFeatureTest::TearDown();
    }
    static ComPtr<IClassProjectionSetup> Setup(IFeatureClass* fc) { return QueryAs<IClassProjectionSetup>(fc); }
    static LONG Projections(IFeatureClass* fc) {
        // Starts at -1, so a count that was never written cannot pass for zero projections.
        LONG n = -1;
        EXPECT_EQ(S_OK, Setup(fc)->get_ProjectionCount(&n));
        return n;
    }
    // A feature whose fields hold geographic coordinates, with a polygon in
    // 4326 put into its shape field.
    ComPtr<IFeature> GeographicFeature(IFeatureClass* fc) {
        // The fields hold plain numbers in degrees: begin (10, 50), end (11, 50), line point
        // (10.5, 51). Only the shape put back through its field says they are in 4326, and Project
        // takes the source reference from there.
        ComPtr<IFeature> f = StoredFeature(fc, {10, 50}, {11, 50}, {10.5, 51});
        ComPtr<IGeometry> shape;
        EXPECT_EQ(S_OK, f->get_ShapeCopy(&shape));
        EXPECT_EQ(S_OK, shape->putref_SpatialReference(ReferenceOf(4326).get()));
        EXPECT_EQ(S_OK, f->put_Value(kDimFieldShape, Variant(static_cast<IUnknown*>(shape.get()))));
        return f;
    }
    RecordingGraphicScope graphics_;
};

TEST_F(DimensionFeatureProject, TheSameReferenceConvertsNothing) {
    ComPtr<IFeatureClass> fc = NewClass();
    ComPtr<IFeature> f = StoredFeature(fc.get(), {10, 50}, {11, 50}, {10.5, 51});
    ComPtr<IFeatureProject> project = QueryAs<IFeatureProject>(f.get());
    EXPECT_EQ(E_POINTER, project->Project(nullptr));
    EXPECT_EQ(S_OK, project->Project(reference_.get()));
    EXPECT_EQ(10, Number(f.get(), kDimFieldBeginX));
    // The count shows that the class was not even asked, which unchanged coordinates alone would
    // not prove.
    EXPECT_EQ(0, Projections(fc.get()));
    // Still no shape reference of its own: nothing to convert from.
    EXPECT_EQ(S_OK, project->Project(reference_.get()));
    EXPECT_EQ(0, Projections(fc.get()));
}

TEST_F(DimensionFeatureProject, AGeometryInAnotherReferenceIsWhereThePointsComeFrom) {
    ComPtr<IFeatureClass> fc = NewClass();
    ComPtr<IFeature> f = GeographicFeature(fc.get());
    ComPtr<ISpatialReference> mercator = ReferenceOf(3857);
    // Cleared after the feature is built, so that the outline and length found in the log below
    // can only come from Project.
    RecordingGraphicScope::record().Clear();
    ASSERT_EQ(S_OK, QueryAs<IFeatureProject>(f.get())->Project(mercator.get()));
    EXPECT_EQ(1, Projections(fc.get()));
    const double pi = std::acos(-1.0);
    // Spherical Mercator: x is the radius times the longitude in radians, so 10 degrees give about
    // 1113194.908. For y the latitude is halved inside the tangent, which is why 51 degrees appear
    // as 51 * pi / 360.
    EXPECT_NEAR(6378137.0 * 10 * pi / 180, Number(f.get(), kDimFieldBeginX), 1e-6);
    EXPECT_NEAR(6378137.0 * 11 * pi / 180, Number(f.get(), kDimFieldEndX), 1e-6);
    EXPECT_NEAR(6378137.0 * std::log(std::tan(pi / 4 + 51 * pi / 360)), Number(f.get(), kDimFieldDimY), 1e-6);
    // The text point was empty and stays so; the new points were stored.
    EXPECT_TRUE(IsNull(f.get(), kDimFieldTextX));
    EXPECT_NE(std::string::npos, RecordingGraphicScope::record().log.find("prepare outline length"));
    // Begin and end lie on the same latitude one degree apart, so the new length is one degree of
    // x, about 111319.49. The old length in degrees would have been 1.
    EXPECT_NEAR(6378137.0 * pi / 180, Number(f.get(), kDimFieldLength), 1e-6);
    // The points are handed out in the new reference; a second call with
    // it converts nothing.
    ComPtr<IDimensionShape> shape;
    ASSERT_EQ(S_OK, Dim(f.get())->get_DimensionShape(&shape));
    ComPtr<IPoint> begin;
    ASSERT_EQ(S_OK, shape->get_BeginDimensionPoint(&begin));
    ComPtr<ISpatialReference> sr;
    ASSERT_EQ(S_OK, begin->get_SpatialReference(&sr));
    // Compares pointers: the point has to carry the very reference given to Project, not merely an
    // equal one.
    EXPECT_EQ(mercator.get(), sr.get());
    ASSERT_EQ(S_OK, QueryAs<IFeatureProject>(f.get())->Project(mercator.get()));
    EXPECT_EQ(1, Projections(fc.get()));
}

// Two ways for the class to fail: not answering the projection interface gives E_NOINTERFACE, and
// a failing projection passes its own code on. After either one the fields still read 10.
TEST_F(DimensionFeatureProject, AClassThatCannotProjectChangesNothing) {
    ComPtr<IFeatureClass> fc = NewClass();
    ComPtr<IFeature> f = GeographicFeature(fc.get());
    ComPtr<ISpatialReference> mercator = ReferenceOf(3857);
    ASSERT_EQ(S_OK, Setup(fc.get())->put_AnswersGeometryProjection(VARIANT_FALSE));
    EXPECT_EQ(E_NOINTERFACE, QueryAs<IFeatureProject>(f.get())->Project(mercator.get()));
    EXPECT_EQ(10, Number(f.get(), kDimFieldBeginX));
    ASSERT_EQ(S_OK, Setup(fc.get())->put_AnswersGeometryProjection(VARIANT_TRUE));
    ASSERT_EQ(S_OK, Setup(fc.get())->put_ProjectionFailure(E_ABORT));
    EXPECT_EQ(E_ABORT, QueryAs<IFeatureProject>(f.get())->Project(mercator.get()));
    EXPECT_EQ(10, Number(f.get(), kDimFieldBeginX));
    // Both left the references as they were: the points still come from
    // the geographic reference.
    ASSERT_EQ(S_OK, Setup(fc.get())->put_ProjectionFailure(S_OK));
    // If a failed call had already marked the feature as being in Mercator, this one would convert
    // nothing and the begin point would stay at 10.
    ASSERT_EQ(S_OK, QueryAs<IFeatureProject>(f.get())->Project(mercator.get()));
    EXPECT_NEAR(1113194.9079327357, Number(f.get(), kDimFieldBeginX), 1e-6);
}

TEST_F(DimensionFeatureProject, TheClassHearsTheAreaAndThePreviousShapeIsAdded) {
    ComPtr<IFeatureClass> fc = NewClass();
    ComPtr<IFeature> f = NewFeature(fc.get());
    ComPtr<IFeatureDraw> draw = QueryAs<IFeatureDraw>(f.get());
    // The test keeps its own reference to the area until the Release at the end, because it reads
    // added after the feature and the class have been handed the pointer.
    EnvelopeArea* area = new EnvelopeArea;
    // Before any row event there is no previous shape.
    EXPECT_EQ(S_OK, draw->put_InvalidArea(area));
    EXPECT_TRUE(area->added.empty());
    f = StoredFeature(fc.get(), {0, 0}, {10, 0}, {5, 5});
    draw = QueryAs<IFeatureDraw>(f.get());
    EXPECT_EQ(S_OK, draw->put_InvalidArea(area));
    // The one envelope is that of the stored shape: begin (0, 0), end (10, 0) and line point (5,
    // 5) give a right edge of 10 and a top of 5.
    ASSERT_EQ(1u, area->added.size());
    EXPECT_EQ(10, area->added[0].XMax);
    EXPECT_EQ(5, area->added[0].YMax);
    EXPECT_EQ(S_OK, draw->put_InvalidArea(nullptr));
    LONG count = 0;
    ASSERT_EQ(S_OK, Setup(fc.get())->get_InvalidAreaCount(&count));
    // One entry per put_InvalidArea: the new feature's, the stored feature's and the null one. The
    // valid indices are therefore 0 to 2, and the null area counts as a call.
    ASSERT_EQ(3, count);
    ComPtr<IInvalidArea> heard;
    EXPECT_EQ(S_OK, Setup(fc.get())->GetInvalidArea(1, &heard));
    EXPECT_EQ(static_cast<IInvalidArea*>(area), heard.get());
    EXPECT_EQ(S_OK, Setup(fc.get())->GetInvalidArea(2, &heard));
    EXPECT_FALSE(heard);
    EXPECT_EQ(E_INVALIDARG, Setup(fc.get())->GetInvalidArea(3, &heard));
    // The feature's own area is the database feature's, not set here.
    ComPtr<IInvalidArea> own;
    EXPECT_EQ(S_OK, draw->get_InvalidArea(&own));
    EXPECT_FALSE(own);
    ASSERT_EQ(S_OK, Setup(fc.get())->put_AnswersInvalidArea(VARIANT_FALSE));
    // When the class does not answer, the call fails before the previous shape is added: the area
    // still holds its one envelope.
    EXPECT_EQ(E_FAIL, draw->put_InvalidArea(area));
    EXPECT_EQ(1u, area->added.size());
    area->Release();
}

TEST(PointProjection, APointGoesBetweenGeographicAndMercator) {
    ComPtr<IPoint> p = Create<IPoint>(CLSID_Point);
    ASSERT_EQ(S_OK, p->PutCoords(10, 50));
    ASSERT_EQ(S_OK, p->putref_SpatialReference(ReferenceOf(4326).get()));
    ComPtr<IGeometryProjectEx> project = QueryAs<IGeometryProjectEx>(p.get());
    ASSERT_TRUE(project);
    ComPtr<ISpatialReference> mercator = ReferenceOf(3857);
    EXPECT_EQ(E_POINTER, project->ProjectEx(nullptr, 0, nullptr, VARIANT_FALSE, 0, 0, 0));
    // The second argument takes 0 or 1, both used below, and 2 is refused. The point still holds
    // (10, 50) afterwards, as the next conversion shows.
    EXPECT_EQ(E_INVALIDARG, project->ProjectEx(mercator.get(), 2, nullptr, VARIANT_FALSE, 0, 0, 0));
    ASSERT_EQ(S_OK, project->ProjectEx(mercator.get(), 0, nullptr, VARIANT_FALSE, 0, 0, 0));
    WKSPoint w = CoordsOfPoint(p.get());
    EXPECT_NEAR(1113194.9079327357, w.X, 1e-6);
    // The way back uses the other value of the second argument. The tolerance is tighter here
    // because the result is in degrees, not metres.
    ASSERT_EQ(S_OK, project->ProjectEx(ReferenceOf(4326).get(), 1, nullptr, VARIANT_FALSE, 0, 0, 0));
    w = CoordsOfPoint(p.get());
    EXPECT_NEAR(10, w.X, 1e-9);
    EXPECT_NEAR(50, w.Y, 1e-9);
    // Any other pair is refused and changes nothing.
    EXPECT_EQ(E_NOTIMPL, project->ProjectEx(ReferenceOf(27700).get(), 0, nullptr, VARIANT_FALSE, 0, 0, 0));
    EXPECT_NEAR(10, CoordsOfPoint(p.get()).X, 1e-9);
}

}  // namespace
}  // namespace grivex
