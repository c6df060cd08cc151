// Moving and turning a set of features through a dimension feature, over
// the feature workspace and a recording graphic (whose outline is the
// rectangle about the begin, end and dimension-line points): this class's
// members moved here (fields and outline, measured once), the other
// tables' members handed to the database's feature as a set of their own
// (seen in the workspace's edit log), the caller's set left whole, and the
// old and new outlines added to the database feature's invalid area.
#include <cmath>
#include <string>
#include <vector>

#include "dimension_feature_fixture.h"
#include "platform/invalid_area.h"
#include "recording_dimension_graphic.h"

namespace grivex {
namespace {

using namespace grivex::test;

constexpr double kQuarterTurn = 1.5707963267948966;

class DimensionFeatureEdit : public DimensionFeatureTest {
protected:
    void SetUp() override {
        DimensionFeatureTest::SetUp();
        ASSERT_EQ(S_OK, graphics_.result());
        a_ = NewClass(u"A");
        b_ = NewClass(u"B");
        ComPtr<IFieldsEdit> fields = Create<IFieldsEdit>(CLSID_Fields);
        for (auto [name, type] :
             {std::pair{u"OBJECTID", keloFieldTypeOID}, std::pair{u"SHAPE", keloFieldTypeGeometry}}) {
            ComPtr<IFieldEdit> field = Create<IFieldEdit>(CLSID_Field);
            ASSERT_EQ(S_OK, field->put_Name(BString(name)));
            ASSERT_EQ(S_OK, field->put_Type(type));
            ASSERT_EQ(S_OK, fields->AddField(QueryAs<IField>(field.get()).get()));
        }
        ASSERT_EQ(S_OK, workspace_->CreateFeatureClass(BString(u"Plain"), QueryAs<IFields>(fields.get()).get(),
                                                       reference_.get(), nullptr, nullptr, nullptr, &plain_));
        a1_ = StoredFeature(a_.get(), {0, 0}, {10, 0}, {5, 5});
        a2_ = StoredFeature(a_.get(), {0, 20}, {10, 20}, {5, 25});
        b1_ = StoredFeature(b_.get(), {100, 0}, {110, 0}, {105, 5});
        ASSERT_EQ(S_OK, plain_->CreateFeature(&c1_));
        ComPtr<ISegmentCollection> square = Create<ISegmentCollection>(CLSID_Polygon);
        ComPtr<IEnvelope> e = Create<IEnvelope>(CLSID_Envelope);
        ASSERT_EQ(S_OK, e->PutCoords(200, 0, 201, 1));
        ASSERT_EQ(S_OK, square->SetRectangle(e.get()));
        ASSERT_EQ(S_OK, c1_->putref_Shape(QueryAs<IGeometry>(square.get()).get()));
        ASSERT_EQ(S_OK, c1_->Store());
        set_ = Create<ISet>(CLSID_SetObject);
        for (IFeature* f : {a1_.get(), b1_.get(), c1_.get(), a2_.get()}) ASSERT_EQ(S_OK, set_->Add(f));
        // The area the edit reads is the database feature's own.
        area_ = Create<IInvalidArea>(CLSID_InvalidArea);
        ASSERT_EQ(S_OK, QueryAs<IFeatureDrawSetup>(a1_.get())->putref_InnerInvalidArea(area_.get()));
        ASSERT_EQ(S_OK, EditSetup()->ClearEditLog());
        RecordingGraphicScope::record().Clear();
    }
    void TearDown() override {
        area_.Reset();
        set_.Reset();
        a1_.Reset();
        a2_.Reset();
        b1_.Reset();
        c1_.Reset();
        a_.Reset();
        b_.Reset();
        plain_.Reset();
        RecordingGraphicScope::Reset();
        DimensionFeatureTest::TearDown();
    }
    ComPtr<IFeatureEditSetup> EditSetup() { return QueryAs<IFeatureEditSetup>(workspace_.get()); }
    std::string EditLog() {
        BString log;
        EXPECT_EQ(S_OK, EditSetup()->get_EditLog(&log));
        return String(log.get() ? log.get() : u"").ToUtf8();
    }
    std::vector<IUnknown*> Members() {
        std::vector<IUnknown*> out;
        EXPECT_EQ(S_OK, set_->Reset());
        for (ComPtr<IUnknown> m; set_->Next(&m) == S_OK; m.Reset()) out.push_back(QueryAs<IUnknown>(m.get()).get());
        return out;
    }
    // What was added to the area, as envelopes, in order.
    std::vector<WKSEnvelope> Added() {
        ComPtr<IInvalidAreaLog> log = QueryAs<IInvalidAreaLog>(area_.get());
        LONG n = 0;
        EXPECT_EQ(S_OK, log->get_GeometryCount(&n));
        std::vector<WKSEnvelope> out;
        for (LONG i = 0; i < n; ++i) {
            ComPtr<IGeometry> g;
            ComPtr<IEnvelope> e;
            EXPECT_EQ(S_OK, log->get_Geometry(i, &g));
            if (g) g->get_Envelope(&e);
            out.push_back(e ? CoordsOf(e.get()) : WKSEnvelope{NAN, NAN, NAN, NAN});
        }
        return out;
    }
    static size_t Outlines() {
        const std::string& log = RecordingGraphicScope::record().log;
        size_t n = 0;
        for (size_t at = log.find("outline"); at != std::string::npos; at = log.find("outline", at + 1)) ++n;
        return n;
    }
    static ComPtr<ILine> Vector(double dx, double dy) {
        ComPtr<ILineSegment> line = Create<ILineSegment>(CLSID_Line);
        EXPECT_EQ(S_OK, line->PutCoords(PointAt(0, 0).get(), PointAt(dx, dy).get()));
        return QueryAs<ILine>(line.get());
    }
    static ComPtr<IFeatureEdit> Edit(IFeature* f) { return QueryAs<IFeatureEdit>(f); }
    static void ExpectEnvelope(const WKSEnvelope& want, const WKSEnvelope& got, double tolerance = 0) {
        EXPECT_NEAR(want.XMin, got.XMin, tolerance);
        EXPECT_NEAR(want.YMin, got.YMin, tolerance);
        EXPECT_NEAR(want.XMax, got.XMax, tolerance);
        EXPECT_NEAR(want.YMax, got.YMax, tolerance);
    }
    // Begin, end and dimension-line points of a feature's fields.
    static std::vector<double> Points(IFeature* f) {
        std::vector<double> out;
        for (int slot = kDimFieldBeginX; slot <= kDimFieldDimY; ++slot) out.push_back(Number(f, slot));
        return out;
    }

    RecordingGraphicScope graphics_;
    ComPtr<IFeatureClass> a_, b_, plain_;
    ComPtr<IFeature> a1_, a2_, b1_, c1_;
    ComPtr<ISet> set_;
    ComPtr<IInvalidArea> area_;
};

TEST_F(DimensionFeatureEdit, AMoveMovesThisClassHereAndHandsTheRestOnInASetOfTheirOwn) {
    const std::vector<IUnknown*> before = Members();
    ASSERT_EQ(S_OK, Edit(a1_.get())->MoveSet(set_.get(), Vector(3, 4).get()));
    // This class's members: every point moved by the vector, the outline
    // measured once each at the new place (B's member once by its own).
    EXPECT_EQ((std::vector<double>{3, 4, 13, 4, 8, 9}), Points(a1_.get()));
    EXPECT_EQ((std::vector<double>{3, 24, 13, 24, 8, 29}), Points(a2_.get()));
    ExpectEnvelope({3, 4, 13, 9}, ShapeEnvelope(a1_.get()));
    ExpectEnvelope({3, 24, 13, 29}, ShapeEnvelope(a2_.get()));
    EXPECT_EQ(3u, Outlines());
    // The others went to the database's feature as a set of their own:
    // class B's member to its own dimension feature (which moved it and
    // handed its inner feature nothing), the plain feature's shape moved.
    EXPECT_EQ("SnapGeometry A:1 (3,4)\nSnapGeometry A:1 (13,4)\nSnapGeometry A:1 (8,9)\n"
              "SnapGeometry A:2 (3,24)\nSnapGeometry A:2 (13,24)\nSnapGeometry A:2 (8,29)\n"
              "MoveSet A:1 {B:1 Plain:1} (3,4)\n"
              "SnapGeometry B:1 (103,4)\nSnapGeometry B:1 (113,4)\nSnapGeometry B:1 (108,9)\n"
              "MoveSet B:1 {} (3,4)\n",
              EditLog());
    EXPECT_EQ((std::vector<double>{103, 4, 113, 4, 108, 9}), Points(b1_.get()));
    ExpectEnvelope({103, 4, 113, 9}, ShapeEnvelope(b1_.get()));
    ExpectEnvelope({203, 4, 204, 5}, ShapeEnvelope(c1_.get()));
    // Old and new outlines of this class's members, in turn.
    const std::vector<WKSEnvelope> added = Added();
    ASSERT_EQ(4u, added.size());
    ExpectEnvelope({0, 0, 10, 5}, added[0]);
    ExpectEnvelope({3, 4, 13, 9}, added[1]);
    ExpectEnvelope({0, 20, 10, 25}, added[2]);
    ExpectEnvelope({3, 24, 13, 29}, added[3]);
    // The caller's set is whole, in its order.
    EXPECT_EQ(before, Members());
}

TEST_F(DimensionFeatureEdit, ATurnTurnsThisClassAboutTheSnappedOrigin) {
    const std::vector<IUnknown*> before = Members();
    ASSERT_EQ(S_OK, Edit(a1_.get())->RotateSet(set_.get(), PointAt(0, 0).get(), kQuarterTurn));
    const std::vector<double> a1 = Points(a1_.get()), a2 = Points(a2_.get());
    const std::vector<double> wantA1{0, 0, 0, 10, -5, 5}, wantA2{-20, 0, -20, 10, -25, 5};
    for (size_t i = 0; i < a1.size(); ++i) {
        EXPECT_NEAR(wantA1[i], a1[i], 1e-9) << i;
        EXPECT_NEAR(wantA2[i], a2[i], 1e-9) << i;
    }
    ExpectEnvelope({-5, 0, 0, 10}, ShapeEnvelope(a1_.get()), 1e-9);
    ExpectEnvelope({-25, 0, -20, 10}, ShapeEnvelope(a2_.get()), 1e-9);
    EXPECT_EQ(3u, Outlines());
    // The origin is given over to snapping first; the inner turn gets the
    // other tables' members only.
    const std::string log = EditLog();
    EXPECT_EQ(0u, log.find("SnapGeometry A:1 (0,0)\n")) << log;
    EXPECT_NE(std::string::npos, log.find("\nRotateSet A:1 {B:1 Plain:1} (0,0) 1.5708\n")) << log;
    EXPECT_NE(std::string::npos, log.find("\nRotateSet B:1 {} (0,0) 1.5708\n")) << log;
    EXPECT_EQ(std::string::npos, log.find("{A:")) << log;
    ExpectEnvelope({-1, 200, 0, 201}, ShapeEnvelope(c1_.get()), 1e-9);
    EXPECT_NEAR(0, Number(b1_.get(), kDimFieldBeginX), 1e-9);
    EXPECT_NEAR(100, Number(b1_.get(), kDimFieldBeginY), 1e-9);
    const std::vector<WKSEnvelope> added = Added();
    ASSERT_EQ(4u, added.size());
    ExpectEnvelope({0, 0, 10, 5}, added[0]);
    ExpectEnvelope({-5, 0, 0, 10}, added[1], 1e-9);
    EXPECT_EQ(before, Members());
}

// The origin moved by snapping is where the turn goes about.
TEST_F(DimensionFeatureEdit, ASnappedOriginIsWhatTheTurnGoesAbout) {
    set_->RemoveAll();
    ASSERT_EQ(S_OK, set_->Add(a1_.get()));
    ASSERT_EQ(S_OK, EditSetup()->put_SnapOffset(10, 0));
    ComPtr<IPoint> origin = PointAt(0, 0);
    ASSERT_EQ(S_OK, Edit(a1_.get())->RotateSet(set_.get(), origin.get(), kQuarterTurn));
    EXPECT_EQ(10, CoordsOfPoint(origin.get()).X);
    EXPECT_EQ(0, CoordsOfPoint(origin.get()).Y);
    // Begin (0, 0) turned about (10, 0) is (10, -10); its field is written
    // snapped too, 10 further on.
    EXPECT_NEAR(20, Number(a1_.get(), kDimFieldBeginX), 1e-9);
    EXPECT_NEAR(-10, Number(a1_.get(), kDimFieldBeginY), 1e-9);
}

TEST_F(DimensionFeatureEdit, NullArgumentsAreRefusedAndNothingMoves) {
    const std::vector<double> points = Points(a1_.get());
    EXPECT_EQ(E_POINTER, Edit(a1_.get())->MoveSet(nullptr, Vector(1, 1).get()));
    EXPECT_EQ(E_POINTER, Edit(a1_.get())->MoveSet(set_.get(), nullptr));
    EXPECT_EQ(E_POINTER, Edit(a1_.get())->RotateSet(nullptr, PointAt(0, 0).get(), 1));
    EXPECT_EQ(points, Points(a1_.get()));
    EXPECT_EQ("", EditLog());
    EXPECT_TRUE(Added().empty());
}

// Members the edit cannot move are passed over; a member without a table
// ends the edit.
TEST_F(DimensionFeatureEdit, MembersThatCannotMoveArePassedOver) {
    // A member lacking a begin point has a shape that cannot be written
    // back: it stays where it is, the others move. A member that is no row
    // is neither moved nor handed on.
    set_->RemoveAll();
    SetNull(a2_.get(), kDimFieldBeginX);
    ComPtr<IPoint> stranger = PointAt(7, 7);
    ASSERT_EQ(S_OK, set_->Add(a1_.get()));
    ASSERT_EQ(S_OK, set_->Add(a2_.get()));
    ASSERT_EQ(S_OK, set_->Add(stranger.get()));
    ASSERT_EQ(S_OK, EditSetup()->ClearEditLog());
    ASSERT_EQ(S_OK, Edit(a1_.get())->MoveSet(set_.get(), Vector(1, 0).get()));
    EXPECT_EQ(1, Number(a1_.get(), kDimFieldBeginX));
    EXPECT_TRUE(IsNull(a2_.get(), kDimFieldBeginX));
    EXPECT_EQ(10, Number(a2_.get(), kDimFieldEndX));
    EXPECT_NE(std::string::npos, EditLog().find("MoveSet A:1 {} (1,0)\n")) << EditLog();

    // A vector that is no line moves no dimension and adds nothing.
    QueryAs<IInvalidAreaLog>(area_.get())->Clear();
    set_->RemoveAll();
    ASSERT_EQ(S_OK, set_->Add(a1_.get()));
    ASSERT_EQ(S_OK, Edit(a1_.get())->MoveSet(set_.get(), PointAt(5, 5).get()));
    EXPECT_EQ(1, Number(a1_.get(), kDimFieldBeginX));
    EXPECT_TRUE(Added().empty());

    // A feature of no table: E_FAIL, nothing moved, nothing handed on.
    ComPtr<IFeature> loose = Create<IFeature>(CLSID_Feature);
    set_->RemoveAll();
    ASSERT_EQ(S_OK, set_->Add(loose.get()));
    ASSERT_EQ(S_OK, set_->Add(a1_.get()));
    ASSERT_EQ(S_OK, EditSetup()->ClearEditLog());
    EXPECT_EQ(E_FAIL, Edit(a1_.get())->MoveSet(set_.get(), Vector(1, 0).get()));
    EXPECT_EQ(E_FAIL, Edit(a1_.get())->RotateSet(set_.get(), PointAt(0, 0).get(), 1));
    EXPECT_EQ(1, Number(a1_.get(), kDimFieldBeginX));
    EXPECT_EQ("SnapGeometry A:1 (0,0)\n", EditLog());
}

// The database feature's failure is answered after this class's members
// have moved.
TEST_F(DimensionFeatureEdit, TheInnerEditsFailureIsAnswered) {
    ASSERT_EQ(S_OK, EditSetup()->put_Failure(BString(u"MoveSet"), E_ACCESSDENIED));
    EXPECT_EQ(E_ACCESSDENIED, Edit(a1_.get())->MoveSet(set_.get(), Vector(3, 4).get()));
    EXPECT_EQ(3, Number(a1_.get(), kDimFieldBeginX));
    EXPECT_EQ(100, Number(b1_.get(), kDimFieldBeginX));
    ASSERT_EQ(S_OK, EditSetup()->put_Failure(BString(u"MoveSet"), S_OK));
    ASSERT_EQ(S_OK, EditSetup()->put_Failure(BString(u"SnapGeometry"), E_ABORT));
    EXPECT_EQ(E_ABORT, Edit(a1_.get())->RotateSet(set_.get(), PointAt(0, 0).get(), 1));
    EXPECT_EQ(3, Number(a1_.get(), kDimFieldBeginX));
}

}  // namespace
}  // namespace grivex
