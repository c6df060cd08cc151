// The dimension shape: its points and angles, the five 2-D transformations
// over its points, and its stream (byte-exact, refused versions, prefixes,
// copies through the clone support).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "../../framework/module_lock_test.h"
#include "dimension_fakes.h"
#include "features/dimension/dimension_shape.h"
#include "value_test.h"

namespace grivex {
namespace {

using namespace grivex::test;

// Serves as the extension-line angle expected of a new shape and as the quarter turn in the
// rotation case, where it takes (x, y) to (-y, x).
constexpr double kHalfPi = 1.5707963267948966;

class DimensionShapeTest : public ModuleLockTest {};

// A failed PutCoords is recorded by the EXPECT and the point is still returned, so calls can be
// nested inside other expressions.
ComPtr<IPoint> PointAt(double x, double y) {
    ComPtr<IPoint> point = Create<IPoint>(CLSID_Point);
    EXPECT_EQ(S_OK, point->PutCoords(x, y));
    return point;
}
ComPtr<IPoint> EmptyPoint() { return Create<IPoint>(CLSID_Point); }

struct XY {
    double x, y;
    // The comparison is exact, with no tolerance. A NaN is unequal even to itself, so the
    // coordinates of a missing point match no expected value.
    bool operator==(const XY&) const = default;
};
// gtest finds this by argument-dependent lookup and uses it to show both coordinates when a
// comparison of XY values fails.
void PrintTo(const XY& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }
// Starts from NaN rather than zero, so that a null point cannot be mistaken for a point at (0, 0).
XY CoordsOfPoint(IPoint* point) {
    XY p{NAN, NAN};
    if (point) point->QueryCoords(&p.x, &p.y);
    return p;
}
// Rounds to nine decimals to drop the noise of sine and cosine: turning (1, 0) by kHalfPi gives an
// x of about 6e-17, which becomes 0. A result of -0.0 still compares equal to 0.
XY Near(XY p) { return {std::round(p.x * 1e9) / 1e9, std::round(p.y * 1e9) / 1e9}; }

// A shape with its four points at the given places (text point empty when
// textEmpty).
ComPtr<IDimensionShape> ShapeAt(bool textEmpty = false) {
    // The four places differ from each other, so a mix-up of two points shows in the results. The
    // angles 0.25 and -0.5 have exact binary forms and differ from a new shape's angles, so they
    // can be compared without tolerance and a reset would be noticed.
    ComPtr<IDimensionShape> shape = Create<IDimensionShape>(CLSID_DimensionShape);
    EXPECT_EQ(S_OK, shape->putref_BeginDimensionPoint(PointAt(1, 0)));
    EXPECT_EQ(S_OK, shape->putref_EndDimensionPoint(PointAt(3, 0)));
    EXPECT_EQ(S_OK, shape->putref_DimensionLinePoint(PointAt(2, 1)));
    EXPECT_EQ(S_OK, shape->putref_TextPoint(textEmpty ? EmptyPoint() : PointAt(2, 2)));
    EXPECT_EQ(S_OK, shape->put_ExtensionLineAngle(0.25));
    EXPECT_EQ(S_OK, shape->put_TextAngle(-0.5));
    return shape;
}

struct Points {
    XY begin, end, line, text;
};
Points PointsOf(IDimensionShape* shape) {
    // The getters' results are not checked here. A point the shape does not hold leaves its
    // pointer null and comes out as NaN coordinates, so a test that expects a missing point must
    // ask the getter itself.
    ComPtr<IPoint> b, e, l, t;
    shape->get_BeginDimensionPoint(&b);
    shape->get_EndDimensionPoint(&e);
    shape->get_DimensionLinePoint(&l);
    shape->get_TextPoint(&t);
    return {Near(CoordsOfPoint(b)), Near(CoordsOfPoint(e)), Near(CoordsOfPoint(l)), Near(CoordsOfPoint(t))};
}
void ExpectAngles(IDimensionShape* shape, double extension, double text) {
    // The angles are compared for exact equality, because the shape has to hand back the value it
    // was given or loaded, not a computed one.
    double a = 0, b = 0;
    EXPECT_EQ(S_OK, shape->get_ExtensionLineAngle(&a));
    EXPECT_EQ(S_OK, shape->get_TextAngle(&b));
    EXPECT_EQ(extension, a);
    EXPECT_EQ(text, b);
}

// ---------------------------------------------------------------- identity
TEST_F(DimensionShapeTest, InterfacesAndDirtyFlag) {
    ComPtr<IUnknown> shape = Create<IUnknown>(CLSID_DimensionShape);
    for (const IID* iid : {&IID_IDimensionShape, &IID_ITransform2D, &IID_IPersistStream, &IID_IPersist, &IID_IClone,
                           &IID_IClassID}) {
        ComPtr<IUnknown> p;
        EXPECT_EQ(S_OK, shape->QueryInterface(*iid, p.out())) << Guid(*iid).ToString().ToUtf8();
    }
    ComPtr<IUnknown> none;
    // The refused interface shows that QueryInterface answers by IID and does not simply accept
    // whatever it is asked for.
    EXPECT_EQ(E_NOINTERFACE, shape->QueryInterface(IID_ISupportErrorInfo, none.out()));
    CLSID clsid{};
    EXPECT_EQ(S_OK, QueryAs<IPersistStream>(shape.get())->GetClassID(&clsid));
    EXPECT_EQ(CLSID_DimensionShape, clsid);
    // No operation marks a shape changed, not even a new point.
    EXPECT_EQ(S_OK, QueryAs<IDimensionShape>(shape.get())->putref_TextPoint(PointAt(5, 5)));
    EXPECT_EQ(S_FALSE, IsDirty(shape.get()));
    ULARGE_INTEGER size{};
    EXPECT_EQ(E_NOTIMPL, QueryAs<IPersistStream>(shape.get())->GetSizeMax(&size));
}

// ---------------------------------------------------------------- points and angles
TEST_F(DimensionShapeTest, PointsAreHeldThemselves) {
    ComPtr<IDimensionShape> shape = Create<IDimensionShape>(CLSID_DimensionShape);
    using Put = HRESULT (STDMETHODCALLTYPE IDimensionShape::*)(IPoint*);
    using Get = HRESULT (STDMETHODCALLTYPE IDimensionShape::*)(IPoint**);
    // Member function pointers let one loop run the same checks over the four properties.
    // nullAccepted marks the one difference: the dimension-line point may be taken away, the other
    // three may not.
    struct Case {
        const char* name;
        Put put;
        Get get;
        bool nullAccepted;
    } cases[] = {
        {"begin", &IDimensionShape::putref_BeginDimensionPoint, &IDimensionShape::get_BeginDimensionPoint, false},
        {"end", &IDimensionShape::putref_EndDimensionPoint, &IDimensionShape::get_EndDimensionPoint, false},
        {"line", &IDimensionShape::putref_DimensionLinePoint, &IDimensionShape::get_DimensionLinePoint, true},
        {"text", &IDimensionShape::putref_TextPoint, &IDimensionShape::get_TextPoint, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<IPoint> initial;
        EXPECT_EQ(S_OK, (shape.get()->*c.get)(&initial));
        // ASSERT rather than EXPECT, because the next check calls through this pointer.
        ASSERT_TRUE(initial);  // a new shape holds a new empty point
        VARIANT_BOOL empty = VARIANT_FALSE;
        EXPECT_EQ(S_OK, initial->get_IsEmpty(&empty));
        EXPECT_EQ(VARIANT_TRUE, empty);

        ComPtr<IPoint> point = PointAt(7, 8);
        EXPECT_EQ(S_OK, (shape.get()->*c.put)(point));
        EXPECT_EQ(S_OK, (shape.get()->*c.put)(point));  // the point held: nothing changes
        ComPtr<IPoint> held;
        EXPECT_EQ(S_OK, (shape.get()->*c.get)(&held));
        // Comparing addresses, not coordinates, proves that the shape holds the caller's own
        // object. A later change to that point is therefore a change to the shape.
        EXPECT_EQ(point.get(), held.get());
        EXPECT_EQ(E_POINTER, (shape.get()->*c.get)(nullptr));

        if (c.nullAccepted) {
            EXPECT_EQ(S_OK, (shape.get()->*c.put)(nullptr));
            EXPECT_EQ(S_OK, (shape.get()->*c.get)(&held));
            EXPECT_FALSE(held);
        } else {
            // A refused null must leave the earlier point in place, so the getter is asked again
            // after the failure.
            EXPECT_EQ(E_POINTER, (shape.get()->*c.put)(nullptr));
            EXPECT_EQ(S_OK, (shape.get()->*c.get)(&held));
            EXPECT_EQ(point.get(), held.get());
        }
    }
}

TEST_F(DimensionShapeTest, AnglesTakeAnyValue) {
    ComPtr<IDimensionShape> shape = Create<IDimensionShape>(CLSID_DimensionShape);
    // A new shape starts with its extension lines at a quarter turn and its text at zero.
    ExpectAngles(shape, kHalfPi, 0.0);
    // Neither value is brought into the range of one turn: -123.5 and 1e300 come back exactly as
    // they were put.
    EXPECT_EQ(S_OK, shape->put_ExtensionLineAngle(-123.5));
    EXPECT_EQ(S_OK, shape->put_TextAngle(1e300));
    ExpectAngles(shape, -123.5, 1e300);
    EXPECT_EQ(E_POINTER, shape->get_ExtensionLineAngle(nullptr));
    EXPECT_EQ(E_POINTER, shape->get_TextAngle(nullptr));
}

// ---------------------------------------------------------------- transformations
TEST_F(DimensionShapeTest, TransformationsMoveEveryPointAndKeepTheAngles) {
    ComPtr<IPoint> origin = PointAt(0, 0);
    // The captureless lambdas convert to plain function pointers, so each row carries its own
    // call; Move has no use for the origin and ignores it. Expected points follow from ShapeAt.
    // Scaling by 2 and 3 about (0, 0) takes the line point (2, 1) to (4, 3), and the quarter turn
    // takes it to (-1, 2).
    struct Case {
        const char* name;
        HRESULT (*apply)(ITransform2D*, IPoint*);
        Points expected;
    } cases[] = {
        {"move", [](ITransform2D* t, IPoint*) { return t->Move(10, -1); }, {{11, -1}, {13, -1}, {12, 0}, {12, 1}}},
        {"scale", [](ITransform2D* t, IPoint* o) { return t->Scale(o, 2, 3); }, {{2, 0}, {6, 0}, {4, 3}, {4, 6}}},
        {"rotate", [](ITransform2D* t, IPoint* o) { return t->Rotate(o, kHalfPi); },
         {{0, 1}, {0, 3}, {-1, 2}, {-2, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh shape, since the transformations change the points in place and
        // would otherwise add up.
        ComPtr<IDimensionShape> shape = ShapeAt();
        EXPECT_EQ(S_OK, c.apply(QueryAs<ITransform2D>(shape.get()).get(), origin));
        Points p = PointsOf(shape);
        EXPECT_EQ(c.expected.begin, p.begin);
        EXPECT_EQ(c.expected.end, p.end);
        EXPECT_EQ(c.expected.line, p.line);
        EXPECT_EQ(c.expected.text, p.text);
        // The angles stay at 0.25 and -0.5 even after the rotation; the shape turns its points,
        // not its stored angles.
        ExpectAngles(shape, 0.25, -0.5);
    }
}

TEST_F(DimensionShapeTest, TransformationsReachThePointsInOrderAndSkipWhatIsNotThere) {
    struct Case {
        const char* name;
        bool textEmpty;
        bool lineMissing;
        // The points write to one shared log, so the string pins both which points were reached
        // and their order. Each entry ends with a space, the last one included.
        const char* log;
    } cases[] = {
        {"all four", false, false, "begin.Rotate end.Rotate line.Rotate text.Rotate "},
        {"empty text point", true, false, "begin.Rotate end.Rotate line.Rotate "},
        {"no dimension-line point", false, true, "begin.Rotate end.Rotate text.Rotate "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string log;
        ComPtr<IDimensionShape> shape = Create<IDimensionShape>(CLSID_DimensionShape);
        ComPtr<IPoint> begin, end, line, text;
        // Attach takes over the reference that the new object is born with; adding another one
        // would keep the fake alive after the test.
        begin.Attach(new RecordingPoint("begin", &log));
        end.Attach(new RecordingPoint("end", &log));
        line.Attach(new RecordingPoint("line", &log));
        text.Attach(new RecordingPoint("text", &log, c.textEmpty));
        shape->putref_BeginDimensionPoint(begin);
        shape->putref_EndDimensionPoint(end);
        // Null is accepted for this point alone, which is how a shape comes to be without one. The
        // text point can be empty but cannot be put as null.
        shape->putref_DimensionLinePoint(c.lineMissing ? nullptr : line.get());
        shape->putref_TextPoint(text);
        EXPECT_EQ(S_OK, QueryAs<ITransform2D>(shape.get())->Rotate(PointAt(0, 0), 1.0));
        EXPECT_EQ(c.log, log);
    }
}

TEST_F(DimensionShapeTest, AFailingPointEndsTheTransformationWithItsCode) {
    std::string log;
    ComPtr<IDimensionShape> shape = Create<IDimensionShape>(CLSID_DimensionShape);
    ComPtr<IPoint> begin, end, line;
    begin.Attach(new RecordingPoint("begin", &log));
    // This point answers E_ACCESSDENIED, and the shape must pass that code on unchanged.
    end.Attach(new RecordingPoint("end", &log, false, E_ACCESSDENIED));
    line.Attach(new RecordingPoint("line", &log));
    shape->putref_BeginDimensionPoint(begin);
    shape->putref_EndDimensionPoint(end);
    shape->putref_DimensionLinePoint(line);
    EXPECT_EQ(E_ACCESSDENIED, QueryAs<ITransform2D>(shape.get())->Move(1, 1));
    // The line point is missing from the log because the loop stops at the first failure. The
    // begin point has already been moved by then, and no call moves it back.
    EXPECT_EQ("begin.Move end.Move ", log);
}

TEST_F(DimensionShapeTest, NullOriginOrTransformationMovesNothing) {
    std::string log;
    ComPtr<IDimensionShape> shape = Create<IDimensionShape>(CLSID_DimensionShape);
    ComPtr<IPoint> begin;
    // A recording point is held so that the empty log at the end means something: the null
    // argument has to be refused before the first point is touched.
    begin.Attach(new RecordingPoint("begin", &log));
    shape->putref_BeginDimensionPoint(begin);
    ComPtr<ITransform2D> transform = QueryAs<ITransform2D>(shape.get());
    EXPECT_EQ(E_POINTER, transform->Scale(nullptr, 2, 2));
    EXPECT_EQ(E_POINTER, transform->Rotate(nullptr, 1));
    EXPECT_EQ(E_POINTER, transform->Transform(keloTransformForward, nullptr));
    EXPECT_EQ("", log);
}

// ---------------------------------------------------------------- stream
Bytes NewShapeBytes() {
    // All four records are alike here, so these bytes say nothing about the order of the points;
    // the test of a full shape settles that.
    ComPtr<IPoint> empty = EmptyPoint();
    return Cat({I16(1), Record(empty), Record(empty), Record(empty), Record(empty), F64(kHalfPi), F64(0.0)});
}

TEST_F(DimensionShapeTest, NewShapeStreamIsTheVersionFourPointRecordsAndTwoAngles) {
    ComPtr<IDimensionShape> shape = Create<IDimensionShape>(CLSID_DimensionShape);
    Bytes bytes = Saved(shape.get(), keloOndrelVersionCurrent);
    EXPECT_EQ(NewShapeBytes(), bytes);
    // The version is a 16-bit 1 stored low byte first. The tests for newer versions rely on this
    // when they change byte 0.
    EXPECT_EQ((Bytes{0x01, 0x00}), Bytes(bytes.begin(), bytes.begin() + 2));

    // Loading goes into a filled shape on purpose. Its angles of 0.25 and -0.5 and its text point
    // at (2, 2) must give way to the stored values, which a new shape could not show.
    ComPtr<IDimensionShape> loaded = ShapeAt();
    bool exact = false;
    EXPECT_EQ(S_OK, LoadExactly(loaded.get(), bytes, &exact));
    EXPECT_TRUE(exact);
    ExpectAngles(loaded, kHalfPi, 0.0);
    ComPtr<IPoint> text;
    loaded->get_TextPoint(&text);
    VARIANT_BOOL empty = VARIANT_FALSE;
    text->get_IsEmpty(&empty);
    EXPECT_EQ(VARIANT_TRUE, empty);
}

TEST_F(DimensionShapeTest, StreamOfAFullShapeInFieldOrder) {
    ComPtr<IDimensionShape> shape = ShapeAt();
    // A shape without a dimension-line point stores the null record there.
    shape->putref_DimensionLinePoint(nullptr);
    // The text point comes before the dimension-line point in the stream, unlike the order in
    // which transformations visit them. Changing this order would make stored shapes load with the
    // two swapped.
    Bytes expected = Cat({I16(1), Record(PointAt(1, 0)), Record(PointAt(3, 0)), Record(PointAt(2, 2)), kNullRecord,
                          F64(0.25), F64(-0.5)});
    EXPECT_EQ(expected, Saved(shape.get(), keloOndrelVersionCurrent));
    ComPtr<IDimensionShape> copy = Create<IDimensionShape>(CLSID_DimensionShape);
    EXPECT_EQ(S_OK, LoadExactly(copy.get(), expected));
    EXPECT_EQ(expected, Saved(copy.get(), keloOndrelVersionCurrent));
    // Every document version stores the same layout.
    EXPECT_EQ(expected, Saved(shape.get(), keloOndrelVersion90));
}

TEST_F(DimensionShapeTest, NewerVersionIsRefusedAndChangesNothing) {
    ComPtr<IDimensionShape> shape = ShapeAt();
    Bytes before = Saved(shape.get(), keloOndrelVersionCurrent);
    // Only the version differs, from 1 to 2; the rest is a valid stream. The refusal can thus come
    // from nothing but the version check, which must run before a field is replaced.
    Bytes newer = before;
    newer[0] = 2;
    EXPECT_EQ(E_FAIL, LoadExactly(shape.get(), newer));
    EXPECT_EQ(before, Saved(shape.get(), keloOndrelVersionCurrent));
    EXPECT_EQ(E_POINTER, QueryAs<IPersistStream>(shape.get())->Load(nullptr));
    EXPECT_EQ(E_POINTER, QueryAs<IPersistStream>(shape.get())->Save(nullptr, FALSE));
}

TEST_F(DimensionShapeTest, CutStreamsFailAndKeepWhatWasRead) {
    Bytes whole = Saved(ShapeAt().get(), keloOndrelVersionCurrent);
    ExpectEveryPrefixRefused(CLSID_DimensionShape, whole);
    // Cut inside the text point's record: begin and end are the stored
    // ones, the text point is empty-handed, the rest as it was.
    Bytes head = Cat({I16(1), Record(PointAt(5, 5)), Record(PointAt(6, 6)), Bytes(10, 0)});
    ComPtr<IDimensionShape> shape = ShapeAt();
    EXPECT_TRUE(FAILED(LoadExactly(shape.get(), head)));
    Points p = PointsOf(shape);
    EXPECT_EQ((XY{5, 5}), p.begin);
    EXPECT_EQ((XY{6, 6}), p.end);
    ComPtr<IPoint> text;
    // PointsOf would turn a missing point into NaN coordinates, so the getter is asked directly.
    // It succeeds and hands out null, a state that putref_TextPoint would refuse to create.
    EXPECT_EQ(S_OK, shape->get_TextPoint(&text));
    EXPECT_FALSE(text);
    // The line point and the angles are stored after the text point, so the load failed before
    // reaching them and they keep ShapeAt's values.
    EXPECT_EQ((XY{2, 1}), p.line);
    ExpectAngles(shape, 0.25, -0.5);
}

TEST_F(DimensionShapeTest, CloneAssignAndEquality) {
    ComPtr<IDimensionShape> shape = ShapeAt();
    ComPtr<IClone> clone = QueryAs<IClone>(shape.get());
    ComPtr<IClone> copy;
    // ASSERT, because the rest of the test works through the copy.
    ASSERT_EQ(S_OK, clone->Clone(&copy));
    VARIANT_BOOL equal = VARIANT_FALSE;
    EXPECT_EQ(S_OK, clone->IsEqual(copy, &equal));
    EXPECT_EQ(VARIANT_TRUE, equal);
    // The copy holds copies of the points.
    ComPtr<IPoint> mine, theirs;
    shape->get_BeginDimensionPoint(&mine);
    QueryAs<IDimensionShape>(copy.get())->get_BeginDimensionPoint(&theirs);
    EXPECT_NE(mine.get(), theirs.get());
    // Moving the original's begin point must make the two unequal. If the clone shared its points,
    // both would move together and still compare equal.
    EXPECT_EQ(S_OK, mine->PutCoords(100, 100));
    EXPECT_EQ(S_OK, clone->IsEqual(copy, &equal));
    EXPECT_EQ(VARIANT_FALSE, equal);

    // Assign from a shape loaded from the copy's stream.
    ComPtr<IDimensionShape> target = Create<IDimensionShape>(CLSID_DimensionShape);
    EXPECT_EQ(S_OK, QueryAs<IClone>(target.get())->Assign(copy));
    EXPECT_EQ(S_OK, QueryAs<IClone>(target.get())->IsEqual(copy, &equal));
    EXPECT_EQ(VARIANT_TRUE, equal);
    // Another class is refused.
    ComPtr<IClone> style = Create<IClone>(CLSID_DimensionStyle);
    // The source is a valid clonable object, but of another class, so Assign has to look at the
    // class and not just at the interface.
    EXPECT_EQ(E_FAIL, QueryAs<IClone>(target.get())->Assign(style));
    VARIANT_BOOL identical = VARIANT_FALSE;
    EXPECT_EQ(S_OK, clone->IsIdentical(clone, &identical));
    EXPECT_EQ(VARIANT_TRUE, identical);
    // The copy is a different object, and the answer is carried by the return code S_FALSE; the
    // out value is not looked at here.
    EXPECT_EQ(S_FALSE, clone->IsIdentical(copy, &identical));
}

TEST_F(DimensionShapeTest, HeldShapeDoesNotShiftItsHoldersStream) {
    // The temporary shape lives until the end of the full expression, so the raw pointer from
    // get() is good for the whole call but must not be kept beyond it.
    ComPtr<IUnknown> loaded = HeldRoundTrip(ShapeAt().get(), keloOndrelVersionCurrent);
    ASSERT_TRUE(loaded);
    // Compares against a newly built shape, so that both the content and the layout have to
    // survive being stored inside a holder.
    EXPECT_EQ(Saved(ShapeAt().get(), keloOndrelVersionCurrent), Saved(loaded.get(), keloOndrelVersionCurrent));
}

}  // namespace
}  // namespace grivex
