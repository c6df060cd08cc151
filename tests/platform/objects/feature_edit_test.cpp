// The set-wise edits of the database's feature: moving and turning a set
// (custom features handed to their own class, other shapes changed),
// checking a set and rolling it back, giving a geometry over to snapping,
// splitting by the class, projection and the shape's change mark; the log
// and hooks of the workspace; the helper class that makes edit sets.
#include <cmath>

#include "data_fixture.h"
#include "objects_test_util.h"
#include "platform/data.h"
#include "workspace_fakes.h"

using namespace datafix;

namespace {

// Field positions in the order Create lists them, so kCount is 2 and can be passed as the index to
// put_Value and get_Value. Reordering the fields there means reordering these.
enum : LONG { kOid, kShape, kCount };

// Each test starts with a workspace holding two feature classes: parcels_, whose features are of
// the default kind, and wrapped_, whose features are custom ones made by CLSID_WrappingFeature.
// fakes_ is declared first so that it is destroyed last, after the references to the workspace and
// its classes have been released.
class FeatureEdits : public ::testing::Test {
protected:
    // A fatal failure here makes the test framework skip the test body, so no test runs against a
    // workspace that was never made.
    void SetUp() override {
        ASSERT_TRUE(fakes_.ok());
        NewWorkspace();
    }
    // A new workspace with the two classes.
    void NewWorkspace() {
        workspace_ = New<IFeatureWorkspace>(CLSID_FeatureWorkspace);
        // The setup interface is asked of the workspace object itself, so the log, the failures
        // and the snap offset set through it belong to this workspace. A second call to
        // NewWorkspace leaves all of them behind.
        setup_ = As<IFeatureEditSetup>(workspace_.get());
        ASSERT_TRUE(setup_);
        parcels_ = Create(u"Parcels", nullptr);
        wrapped_ = Create(u"Wrapped", &CLSID_WrappingFeature);
    }

    // A null `feature` gives the class ordinary features; otherwise it is the class id its
    // features are made with. Helpers that return a value check with EXPECT, because ASSERT can
    // only return from a void function.
    Ref<IFeatureClass> Create(const char16_t* name, const GUID* feature) {
        Ref<IFeatureClass> fc;
        Ref<IFields> fields =
            NewFields({{u"OBJECTID", keloFieldTypeOID}, {u"Shape", keloFieldTypeGeometry}, {u"Count", keloFieldTypeInteger}});
        EXPECT_EQ(S_OK, workspace_->CreateFeatureClass(BString(name), fields.get(), nullptr, nullptr, nullptr, feature,
                                                       &fc));
        return fc;
    }
    static Ref<IPoint> Point(double x, double y) {
        Ref<IPoint> p = Make<IPoint>(CLSID_Point);
        EXPECT_EQ(S_OK, p->PutCoords(x, y));
        return p;
    }
    // A stored feature at (x, y).
    static Ref<IFeature> At(IFeatureClass* fc, double x, double y) {
        Ref<IFeature> f;
        EXPECT_EQ(S_OK, fc->CreateFeature(&f));
        // The check above does not stop the helper, so a feature that could not be made is
        // returned as null before it is used.
        if (!f) return f;
        EXPECT_EQ(S_OK, f->putref_Shape(Geometry(Point(x, y).get()).get()));
        // Storing gives the row its saved position and leaves the change mark clear, so a mark
        // seen later comes from the edit under test.
        EXPECT_EQ(S_OK, f->Store());
        return f;
    }
    static Ref<IGeometry> Geometry(IUnknown* p) { return As<IGeometry>(p); }
    static std::pair<double, double> Where(IFeature* f) {
        Ref<IGeometry> shape;
        EXPECT_EQ(S_OK, f->get_Shape(&shape));
        // NaN is equal to nothing, so a feature without a point shape fails whatever position it
        // is compared with.
        double x = NAN, y = NAN;
        if (Ref<IPoint> p = As<IPoint>(shape.get())) p->QueryCoords(&x, &y);
        // Rounding to nine decimals lets turned points be compared exactly: a quarter turn of
        // (1,0) gives an x of about 6e-17, which becomes 0.
        return {std::round(x * 1e9) / 1e9, std::round(y * 1e9) / 1e9};
    }
    static bool ShapeChanged(IUnknown* f) {
        VARIANT_BOOL changed = VARIANT_FALSE;
        // The argument has to be a feature: a plain table row does not answer this interface, and
        // the call would then go through a null reference.
        EXPECT_EQ(S_OK, As<IShapeChangedInfo>(f)->get_ShapeChanged(&changed));
        return changed != VARIANT_FALSE;
    }
    // The helper's class makes the set. The order of the members matters to the tests, because the
    // expected log texts list them in the order they were added.
    static Ref<ISet> SetOf(std::initializer_list<IUnknown*> members) {
        Ref<ISet> set = Make<ISet>(CLSID_RowEditHelper);
        for (IUnknown* m : members) EXPECT_EQ(S_OK, set->Add(m));
        return set;
    }
    static Ref<IUnknown> Vector(double dx, double dy) {
        Ref<ILineSegment> line = Make<ILineSegment>(CLSID_Line);
        // The line starts at (1,1) and not at the origin, so an edit that took its end point for
        // the distance would be found out: Vector(10, 5) ends at (11,6) but must move a shape by
        // (10,5).
        EXPECT_EQ(S_OK, line->PutCoords(Point(1, 1).get(), Point(1 + dx, 1 + dy).get()));
        return As<IUnknown>(line.get());
    }
    std::string Log() {
        BString log;
        EXPECT_EQ(S_OK, setup_->get_EditLog(&log));
        std::string text = Utf8(log);
        // Clearing after reading makes each call return what was logged since the previous one.
        // Tests also call it and drop the result, to get rid of the entries their preparations
        // made.
        setup_->ClearEditLog();
        return text;
    }
    // Makes the named call answer with hr. The failure is tied to the name, and tests lift it
    // again by passing S_OK for the same name.
    void Fail(const char16_t* call, HRESULT hr) { ASSERT_EQ(S_OK, setup_->put_Failure(BString(call), hr)); }

    WorkspaceFakes fakes_;
    Ref<IFeatureWorkspace> workspace_;
    Ref<IFeatureEditSetup> setup_;
    Ref<IFeatureClass> parcels_, wrapped_;
};

// Slots count from 0 and the first three are IUnknown's, so 3 is the first method an interface
// adds itself. Callers that go by number would reach another method if one were inserted or moved.
TEST_F(FeatureEdits, SlotsAreTheOnesCallersUse) {
    EXPECT_EQ(Slot(&IFeatureEditSupport::SnapGeometry), 4u);
    EXPECT_EQ(Slot(&IFeatureEditSupport::CheckSet), 11u);
    EXPECT_EQ(Slot(&ISetEditRollback::Rollback), 13u);
    EXPECT_EQ(Slot(&IFeatureSplitSet::SplitMoveSet), 5u);
    EXPECT_EQ(Slot(&IFeatureSplitSet::SplitRotateSet), 6u);
    EXPECT_EQ(Slot(&IShapeChangedInfo::get_ShapeChanged), 3u);
    EXPECT_EQ(Slot(&IInvalidArea::putref_Display), 4u);
}

// A set mixing the feature's own class, plain features of another class and
// custom features: the custom ones go, as one set, to the first one's own
// edit (whose inner feature moves them as its own); every shape changes
// once; nothing is stored and the caller's set stays as it was.
TEST_F(FeatureEdits, MoveAndRotateHandCustomClassesTheirMembersAndChangeTheOtherShapes) {
    // p1 and w1 are the places expected afterwards. Moving by (10,5) takes (1,0) to (11,5) and
    // (3,2) to (13,7); a quarter turn about the origin takes (x,y) to (-y,x), so (1,0) goes to
    // (0,1) and (3,2) to (-2,3).
    struct Case {
        const char* name;
        bool rotate;
        std::pair<double, double> p1, w1;
        const char* log;
    } cases[] = {
        {"move", false, {11, 5}, {13, 7},
         "MoveSet Parcels:1 {Parcels:1 Wrapped:1 Parcels:2 Wrapped:2} (10,5)\n"
         "MoveSet Wrapped:1 {Wrapped:1 Wrapped:2} (10,5)\n"},
        {"rotate", true, {0, 1}, {-2, 3},
         "RotateSet Parcels:1 {Parcels:1 Wrapped:1 Parcels:2 Wrapped:2} (0,0) 1.5708\n"
         "RotateSet Wrapped:1 {Wrapped:1 Wrapped:2} (0,0) 1.5708\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Object ids start at 1 again in a new workspace, which is why both cases can expect
        // Parcels:1 and Wrapped:1 in their logs.
        NewWorkspace();
        Ref<IFeature> p1 = At(parcels_.get(), 1, 0), p2 = At(parcels_.get(), 2, 0);
        Ref<IFeature> w1 = At(wrapped_.get(), 3, 2), w2 = At(wrapped_.get(), 4, 2);
        // The two classes alternate, so the custom features have to be gathered from both sides of
        // p2 to reach their class in a single call.
        Ref<ISet> set = SetOf({p1.get(), w1.get(), p2.get(), w2.get()});
        Log();
        Ref<IRowEdit> edit = As<IRowEdit>(p1.get());
        if (c.rotate) {
            ASSERT_EQ(S_OK, edit->RotateSet(set.get(), Point(0, 0).get(), M_PI / 2));
        } else {
            ASSERT_EQ(S_OK, edit->MoveSet(set.get(), Vector(10, 5).get()));
        }
        EXPECT_EQ(c.log, Log());
        EXPECT_EQ(c.p1, Where(p1.get()));
        // Had both the outer call and the hand-over moved w1, it would stand at (23,12) and not at
        // (13,7).
        EXPECT_EQ(c.w1, Where(w1.get()));
        for (IFeature* f : {p1.get(), p2.get(), w1.get(), w2.get()}) EXPECT_TRUE(ShapeChanged(f));
        LONG count = 0;
        EXPECT_EQ(S_OK, set->get_Count(&count));
        EXPECT_EQ(4, count);
        Ref<IFeature> stored;
        // Fetching the feature again gives the row as stored, apart from the edited p1. It is
        // still at (1,0) and unmarked, so the edit changed the object in memory and not the table.
        ASSERT_EQ(S_OK, parcels_->GetFeature(1, &stored));
        EXPECT_EQ((std::pair<double, double>{1, 0}), Where(stored.get()));
        EXPECT_FALSE(ShapeChanged(stored.get()));
    }
}

TEST_F(FeatureEdits, SetEditsRefuseNullArgumentsAndAnswerTheirHooks) {
    Ref<IFeature> p1 = At(parcels_.get(), 1, 0);
    Ref<IFeature> w1 = At(wrapped_.get(), 3, 2);
    Ref<IRowEdit> edit = As<IRowEdit>(p1.get());
    Ref<ISet> set = SetOf({p1.get(), w1.get()});
    Ref<IUnknown> vector = Vector(1, 1);
    EXPECT_EQ(E_POINTER, edit->MoveSet(nullptr, vector.get()));
    EXPECT_EQ(E_POINTER, edit->MoveSet(set.get(), nullptr));
    EXPECT_EQ(E_POINTER, edit->RotateSet(nullptr, Point(0, 0).get(), 1));
    Log();

    // A failing hand-over is the answer; the shapes changed before it stay.
    Fail(u"MoveSet", E_ABORT);
    EXPECT_EQ(E_ABORT, edit->MoveSet(set.get(), vector.get()));
    // The failure answers the call made on p1 itself: its line is logged, no line for Wrapped:1
    // follows, and p1 is still at (1,0) where a finished move would have put it at (2,1).
    EXPECT_EQ("MoveSet Parcels:1 {Parcels:1 Wrapped:1} (1,1)\n", Log());
    EXPECT_EQ((std::pair<double, double>{1, 0}), Where(p1.get()));
    Fail(u"MoveSet", S_OK);
    Fail(u"RotateSet", E_ABORT);
    EXPECT_EQ(E_ABORT, edit->RotateSet(set.get(), Point(0, 0).get(), 1));
    Fail(u"RotateSet", S_OK);

    // A vector that is no line cannot move a shape.
    EXPECT_EQ(E_INVALIDARG, edit->MoveSet(set.get(), Geometry(Point(1, 1).get()).get()));
}

// CheckSet keeps what the members hold; Rollback gives it back, marks
// included, and passes over a member that is gone. A failing check gives
// the flag set up and keeps nothing.
TEST_F(FeatureEdits, CheckedSetsRollBackToWhatTheyHeld) {
    Ref<IFeature> p1 = At(parcels_.get(), 1, 0);
    Ref<IFeature> w1 = At(wrapped_.get(), 3, 2);
    Ref<IFeature> w2 = At(wrapped_.get(), 4, 2);
    // Both interfaces are taken from p1, the feature the check is made on, since what the check
    // keeps is given back through that same feature.
    Ref<IFeatureEditSupport> support = As<IFeatureEditSupport>(p1.get());
    Ref<ISetEditRollback> rollback = As<ISetEditRollback>(p1.get());
    ASSERT_TRUE(support && rollback);
    Ref<ISet> set = SetOf({p1.get(), w1.get(), w2.get()});
    SHORT flag = 0;
    EXPECT_EQ(E_POINTER, support->CheckSet(set.get(), nullptr));
    EXPECT_EQ(E_POINTER, support->CheckSet(nullptr, &flag));
    Log();
    ASSERT_EQ(S_OK, support->CheckSet(set.get(), &flag));
    // The flag was 0 before the call, so -1 was written by it. No flag has been set up yet, and
    // this is what a successful check then gives.
    EXPECT_EQ(-1, flag);
    ASSERT_EQ(S_OK, As<IRowEdit>(p1.get())->MoveSet(set.get(), Vector(10, 0).get()));
    // A field other than the shape is changed too, to show that a rollback restores the row's
    // values and not just its position.
    ASSERT_EQ(S_OK, w1->put_Value(kCount, Variant(LONG(7))));
    w2.reset();  // gone before the rollback
    ASSERT_EQ(S_OK, rollback->Rollback());
    EXPECT_EQ((std::pair<double, double>{1, 0}), Where(p1.get()));
    EXPECT_EQ((std::pair<double, double>{3, 2}), Where(w1.get()));
    EXPECT_FALSE(ShapeChanged(p1.get()));
    Variant count;
    EXPECT_EQ(S_OK, w1->get_Value(kCount, &count));
    // Count was never written before the check, so the value given back is null and not 0.
    EXPECT_EQ(VT_NULL, count.vt);
    EXPECT_EQ(
        "CheckSet Parcels:1 {Parcels:1 Wrapped:1 Wrapped:2}\n"
        "MoveSet Parcels:1 {Parcels:1 Wrapped:1 Wrapped:2} (10,0)\n"
        "MoveSet Wrapped:1 {Wrapped:1 Wrapped:2} (10,0)\n"
        "Rollback Parcels:1\n",
        Log());

    // Rolled back once, nothing is kept any more.
    ASSERT_EQ(S_OK, p1->putref_Shape(Geometry(Point(5, 5).get()).get()));
    // A second rollback still succeeds but has nothing to give back. If the first had left its
    // copies in place, p1 would return to (1,0).
    ASSERT_EQ(S_OK, rollback->Rollback());
    EXPECT_EQ((std::pair<double, double>{5, 5}), Where(p1.get()));

    struct Case {
        SHORT given;
    } flags[] = {{0}, {1}};
    for (const Case& c : flags) {
        SCOPED_TRACE(c.given);
        // This check succeeds and keeps p1 as it stands, so that the failing one below has
        // something to discard. In the first pass that is (5,5); were it still kept, the rollback
        // would undo the move to (6,6).
        ASSERT_EQ(S_OK, support->CheckSet(set.get(), &flag));
        ASSERT_EQ(S_OK, setup_->put_CheckFlag(c.given));
        Fail(u"CheckSet", E_FAIL);
        // 99 is neither of the flags set up nor the -1 of a successful check, so a flag left
        // unwritten would show.
        flag = 99;
        EXPECT_EQ(E_FAIL, support->CheckSet(set.get(), &flag));
        EXPECT_EQ(c.given, flag);
        Fail(u"CheckSet", S_OK);
        ASSERT_EQ(S_OK, p1->putref_Shape(Geometry(Point(6, 6).get()).get()));
        ASSERT_EQ(S_OK, rollback->Rollback());
        EXPECT_EQ((std::pair<double, double>{6, 6}), Where(p1.get()));
    }
    // The failure is answered even though nothing is kept at this point.
    Fail(u"Rollback", E_ABORT);
    EXPECT_EQ(E_ABORT, rollback->Rollback());
}

TEST_F(FeatureEdits, SnappingMovesTheGeometryByTheOffsetSetUp) {
    Ref<IFeature> p1 = At(parcels_.get(), 1, 0);
    Ref<IFeatureEditSupport> support = As<IFeatureEditSupport>(p1.get());
    Ref<IPoint> point = Point(1, 1);
    Log();
    // No offset has been set up yet, so the point stays put; the next log line still shows it at
    // (1,1). The geometry passed is another interface of the same point, so any move is visible
    // through `point`.
    EXPECT_EQ(S_OK, support->SnapGeometry(Geometry(point.get()).get()));
    EXPECT_EQ(S_OK, setup_->put_SnapOffset(2, -3));
    EXPECT_EQ(S_OK, support->SnapGeometry(Geometry(point.get()).get()));
    // The offset (2,-3) is added to (1,1), giving (3,-2). The log line of that call shows (1,1),
    // so it is written before the move.
    double x = 0, y = 0;
    point->QueryCoords(&x, &y);
    EXPECT_EQ(3, x);
    EXPECT_EQ(-2, y);
    // A null geometry is accepted, and the log shows it as a question mark.
    EXPECT_EQ(S_OK, support->SnapGeometry(nullptr));
    Fail(u"SnapGeometry", E_ABORT);
    EXPECT_EQ(E_ABORT, support->SnapGeometry(Geometry(point.get()).get()));
    point->QueryCoords(&x, &y);
    // The refused call left the point alone; with the offset applied again x would be 5. It is
    // logged all the same.
    EXPECT_EQ(3, x);
    EXPECT_EQ("SnapGeometry Parcels:1 (1,1)\nSnapGeometry Parcels:1 (1,1)\nSnapGeometry Parcels:1 (?)\n"
              "SnapGeometry Parcels:1 (3,-2)\n",
              Log());
}

TEST_F(FeatureEdits, FeatureClassesSplitSetsAndTablesDoNot) {
    Ref<IFeature> p1 = At(parcels_.get(), 1, 0);
    // The split edits are asked of the feature class and not of a feature, so their log lines name
    // Parcels without an object id.
    Ref<IFeatureSplitSet> split = As<IFeatureSplitSet>(parcels_.get());
    ASSERT_TRUE(split);
    Ref<ISet> set = SetOf({p1.get()});
    Log();
    EXPECT_EQ(S_OK, split->SplitMoveSet(set.get(), Vector(1, 2).get()));
    EXPECT_EQ(S_OK, split->SplitRotateSet(set.get(), Point(1, 0).get(), 0.5));
    // A refused null leaves no line in the log, whereas the failure set up below does, which is
    // why three lines are expected for four calls.
    EXPECT_EQ(E_POINTER, split->SplitMoveSet(nullptr, nullptr));
    Fail(u"SplitRotateSet", E_ACCESSDENIED);
    EXPECT_EQ(E_ACCESSDENIED, split->SplitRotateSet(set.get(), Point(1, 0).get(), 0.5));
    EXPECT_EQ("SplitMoveSet Parcels {Parcels:1} (1,2)\nSplitRotateSet Parcels {Parcels:1} (1,0) 0.5\n"
              "SplitRotateSet Parcels {Parcels:1} (1,0) 0.5\n",
              Log());
    // Outside a workspace: nothing logged, nothing refused.
    Ref<ITable> plain = NewFeatureClass(u"Plain");
    EXPECT_EQ(S_OK, As<IFeatureSplitSet>(plain.get())->SplitMoveSet(set.get(), nullptr));
    Ref<ITable> table = NewTable(u"Rows", {{u"OID", keloFieldTypeOID}});
    EXPECT_FALSE(As<IFeatureSplitSet>(table.get()));
    // Only features tell whether their shape changed.
    Ref<IRow> row = AddRow(table.get(), {});
    EXPECT_FALSE(As<IShapeChangedInfo>(row.get()));
}

TEST_F(FeatureEdits, ProjectionProjectsTheShapeAndMarksIt) {
    // The codes are the well-known EPSG ones: 4326 for longitude and latitude in degrees, 3857 for
    // Web Mercator in metres.
    Ref<ISpatialReference> geographic = Make<ISpatialReference>(CLSID_SpatialReference);
    Ref<ISpatialReference> mercator = Make<ISpatialReference>(CLSID_SpatialReference);
    geographic->put_FactoryCode(4326);
    mercator->put_FactoryCode(3857);
    Ref<IFeature> f;
    ASSERT_EQ(S_OK, parcels_->CreateFeature(&f));
    Ref<IFeatureProject> project = As<IFeatureProject>(f.get());
    ASSERT_TRUE(project);
    EXPECT_EQ(S_OK, project->Project(mercator.get()));  // no shape: nothing to do
    Ref<IGeometry> shape = Geometry(Point(180, 0).get());
    // The geometry has to carry its own reference, since Project is given just the target.
    shape->putref_SpatialReference(geographic.get());
    ASSERT_EQ(S_OK, f->putref_Shape(shape.get()));
    ASSERT_EQ(S_OK, f->Store());
    EXPECT_FALSE(ShapeChanged(f.get()));
    EXPECT_EQ(E_POINTER, project->Project(nullptr));
    ASSERT_EQ(S_OK, project->Project(mercator.get()));
    EXPECT_TRUE(ShapeChanged(f.get()));
    std::pair<double, double> projected = Where(f.get());
    // Half the equator of a sphere of radius 6378137 metres: 180 degrees is pi radians, so x is
    // about 20037508.34 and y stays 0.
    EXPECT_NEAR(M_PI * 6378137.0, projected.first, 1e-6);
    EXPECT_NEAR(0, projected.second, 1e-6);
    double x = 0, y = 0;
    As<IPoint>(shape.get())->QueryCoords(&x, &y);
    EXPECT_EQ(180, x);  // the geometry given is not changed: a copy was projected
    Fail(u"Project", E_ABORT);
    EXPECT_EQ(E_ABORT, project->Project(geographic.get()));
    // Three lines for four calls: the one without a shape and the failing one are logged, the one
    // with a null reference is not.
    EXPECT_EQ("Project Parcels:1\nProject Parcels:1\nProject Parcels:1\n", Log());
}

TEST(RowEditHelper, MakesAnEmptySetOfTheSetClass) {
    Ref<IUnknown> made;
    ASSERT_EQ(S_OK, TsCreateInstance(CLSID_RowEditHelper, nullptr, CLSCTX_ALL, IID_ISetData, made.out()));
    Ref<ISet> set = As<ISet>(made.get());
    ASSERT_TRUE(set);
    EXPECT_EQ(static_cast<void*>(made.get()), static_cast<void*>(set.get()));  // one table for both names
    // Starting from -1 shows that the 0 was written by the call.
    LONG count = -1;
    EXPECT_EQ(S_OK, set->get_Count(&count));
    EXPECT_EQ(0, count);
    Ref<IPoint> member = Make<IPoint>(CLSID_Point);
    EXPECT_EQ(S_OK, set->Add(member.get()));
    Ref<IUnknown> next;
    EXPECT_EQ(S_OK, set->Next(&next));
    EXPECT_TRUE(Same(next.get(), member.get()));
    GUID clsid{};
    EXPECT_EQ(S_OK, As<IPersist>(set.get())->GetClassID(&clsid));
    // The object reports the set's class id and not the one it was created by, so a reader of the
    // id cannot tell how it was made.
    EXPECT_EQ(CLSID_SetObject, clsid);
}

}  // namespace
