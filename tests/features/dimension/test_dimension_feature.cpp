// The dimension feature over the feature workspace, measured by a
// recording graphic: its interfaces over the database's feature, the shape
// in the fields, the NULL getters, the display overrides and the style id,
// what the graphic is given, and the row events that store SHAPE and
// DIMLENGTH.
#include <cmath>

#include "dimension_feature_fixture.h"
#include "raw_slots.h"
#include "recording_dimension_graphic.h"

namespace grivex {
namespace {

using namespace grivex::test;

// A shape whose text point cannot be had; the rest is the shape's inside.
class NoTextPointShape final : public FakeObject<IDimensionShape> {
public:
    // The shape passed in at the one place this is built comes from a temporary pointer, so the
    // member has to hold a reference of its own for the forwarding to work afterwards.
    explicit NoTextPointShape(IDimensionShape* inside) : inside_(inside) {}
    HRESULT STDMETHODCALLTYPE putref_BeginDimensionPoint(IPoint* p) override { return inside_->putref_BeginDimensionPoint(p); }
    HRESULT STDMETHODCALLTYPE get_BeginDimensionPoint(IPoint** p) override { return inside_->get_BeginDimensionPoint(p); }
    HRESULT STDMETHODCALLTYPE putref_EndDimensionPoint(IPoint* p) override { return inside_->putref_EndDimensionPoint(p); }
    HRESULT STDMETHODCALLTYPE get_EndDimensionPoint(IPoint** p) override { return inside_->get_EndDimensionPoint(p); }
    HRESULT STDMETHODCALLTYPE get_DimensionLinePoint(IPoint** p) override { return inside_->get_DimensionLinePoint(p); }
    HRESULT STDMETHODCALLTYPE putref_DimensionLinePoint(IPoint* p) override { return inside_->putref_DimensionLinePoint(p); }
    // Success together with a null pointer, which is neither an error code nor an empty point. A
    // reader that looks at the HRESULT alone would go on to use the null.
    HRESULT STDMETHODCALLTYPE get_TextPoint(IPoint** p) override {
        *p = nullptr;
        return S_OK;
    }
    // Refused rather than forwarded, so a text point cannot be put into the inner shape and then
    // hidden by the getter above.
    HRESULT STDMETHODCALLTYPE putref_TextPoint(IPoint*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ExtensionLineAngle(double* a) override { return inside_->get_ExtensionLineAngle(a); }
    HRESULT STDMETHODCALLTYPE put_ExtensionLineAngle(double a) override { return inside_->put_ExtensionLineAngle(a); }
    HRESULT STDMETHODCALLTYPE get_TextAngle(double* a) override { return inside_->get_TextAngle(a); }
    HRESULT STDMETHODCALLTYPE put_TextAngle(double a) override { return inside_->put_TextAngle(a); }

private:
    ComPtr<IDimensionShape> inside_;
};

// Puts the recording graphic in place of the real one for each test, so that a test can read from
// a log which calls the feature made and in what order.
class DimensionFeatureFields : public DimensionFeatureTest {
protected:
    // The graphic scope is a member and so is already constructed when the base set-up runs. Its
    // result is checked here because an ASSERT in SetUp keeps the test body from running without
    // the recording graphic.
    void SetUp() override {
        DimensionFeatureTest::SetUp();
        ASSERT_EQ(S_OK, graphics_.result());
    }
    // The reverse of the set-up order: the recording is dropped while the base fixture is still
    // standing.
    void TearDown() override {
        RecordingGraphicScope::Reset();
        DimensionFeatureTest::TearDown();
    }
    // A reference to the live log, so tests can clear it as well as read it. Entries are words
    // ended by a space, in call order, which is why the expected strings end in one too.
    static std::string& Log() { return RecordingGraphicScope::record().log; }
    RecordingGraphicScope graphics_;
};

TEST_F(DimensionFeatureFields, InterfacesAreAnsweredInOrderAndTheRestByTheDatabasesFeature) {
    ComPtr<IFeatureClass> fc = NewClass();
    ComPtr<IFeature> f = NewFeature(fc.get());
    // COM identity: asking any interface of one object for IUnknown must give the same pointer, so
    // this value is the yardstick for the inner feature's interfaces below.
    ComPtr<IUnknown> identity = QueryAs<IUnknown>(f.get());
    // One subobject each for the edit and feature families.
    void* edit = nullptr;
    // Raw pointers, because the addresses themselves are compared. Each successful QueryInterface
    // hands over a reference, which has to be released by hand.
    void* rowEdit = nullptr;
    ASSERT_EQ(S_OK, f->QueryInterface(IID_IFeatureEdit, &edit));
    ASSERT_EQ(S_OK, f->QueryInterface(IID_IRowEdit, &rowEdit));
    EXPECT_EQ(edit, rowEdit);
    static_cast<IUnknown*>(edit)->Release();
    static_cast<IUnknown*>(rowEdit)->Release();
    // These are bases of IFeature in a single line of inheritance, so the address must equal the
    // feature pointer itself and not merely belong to the same object.
    for (REFIID riid : {IID_IObject, IID_IRow, IID_IRowBuffer}) {
        void* p = nullptr;
        ASSERT_EQ(S_OK, f->QueryInterface(riid, &p));
        EXPECT_EQ(static_cast<void*>(f.get()), p);
        static_cast<IUnknown*>(p)->Release();
    }
    for (REFIID riid : {IID_IDimensionFeature, IID_IFeatureDraw, IID_IRowEvents, IID_IFeatureBuffer,
                        IID_IFeatureProject, IID_IClassID}) {
        // The pointer received is really of the interface asked for. Holding it as IUnknown works
        // since every COM interface starts with those three methods, and release is the only one
        // used.
        ComPtr<IUnknown> p;
        EXPECT_EQ(S_OK, f->QueryInterface(riid, p.out()));
    }
    // The database feature's own interfaces answer as the dimension's; an
    // error source is not named, so ISupportErrorInfo is its (none).
    ComPtr<IFieldsInfo> info = QueryAs<IFieldsInfo>(f.get());
    ASSERT_TRUE(info);
    // The interface comes from the database's feature, yet its IUnknown must be the dimension's.
    // If the inner object answered with its own, callers would see two objects where there is one.
    EXPECT_EQ(identity.get(), QueryAs<IUnknown>(info.get()).get());
    ComPtr<IUnknown> none;
    EXPECT_EQ(E_NOINTERFACE, f->QueryInterface(IID_ISupportErrorInfo, none.out()));
    CLSID clsid{};
    EXPECT_EQ(S_OK, QueryAs<IClassID>(f.get())->get_CLSID(&clsid));
    EXPECT_EQ(CLSID_DimensionFeature, clsid);

    // Slots: IFeatureBuffer 6 is the shape getter, IFeatureEdit 7 and 8
    // refuse, 5 and 6 are the set edits.
    ComPtr<IFeatureBuffer> buffer = QueryAs<IFeatureBuffer>(f.get());
    ComPtr<IGeometry> shape;
    // Calls by position in the vtable, counted from 0 with IUnknown at 0 to 2, so a method moved
    // in the interface declaration fails here even though calls by name would still compile. The
    // cast gives the call a plain pointer type.
    EXPECT_EQ(S_OK, CallSlot(buffer.get(), 6, static_cast<IGeometry**>(&shape)));
    ComPtr<IFeatureEdit> fe = QueryAs<IFeatureEdit>(f.get());
    EXPECT_EQ(E_FAIL, CallSlot(fe.get(), 7));
    EXPECT_EQ(E_FAIL, CallSlot(fe.get(), 8));
    // The nulls are cast because the argument types of a slot call come from what is passed; a
    // bare nullptr would not carry the interface pointer type.
    EXPECT_EQ(E_POINTER, CallSlot(fe.get(), 5, static_cast<ISet*>(nullptr), static_cast<IUnknown*>(nullptr)));
}

TEST_F(DimensionFeatureFields, AShapeGoesIntoTheFieldsAndComesBackNew) {
    ComPtr<IFeatureClass> fc = NewClass();
    ComPtr<IFeature> f = NewFeature(fc.get());
    ComPtr<IDimensionFeature> d = Dim(f.get());
    // A new row has a NULL style id, and without a style nothing is measured. Leaving this out
    // would keep the length and the outline checked below NULL.
    ASSERT_EQ(S_OK, d->put_StyleID(0));
    ComPtr<IDimensionShape> shape = ShapeOf({1, 2}, {3, 4}, {5, 6});
    ASSERT_EQ(S_OK, shape->putref_TextPoint(PointAt(7, 8).get()));
    ASSERT_EQ(S_OK, shape->put_ExtensionLineAngle(0.25));
    ASSERT_EQ(S_OK, shape->put_TextAngle(-0.5));
    ASSERT_EQ(S_OK, d->putref_DimensionShape(shape.get()));
    // Begin, end, line point and text point, X before Y. The loop counts up from the begin X slot,
    // so it holds only while these eight fields stay next to each other in this order.
    const double expected[] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(expected[i], Number(f.get(), kDimFieldBeginX + i)) << i;
    EXPECT_EQ(0.25, Number(f.get(), kDimFieldExtAngle));
    EXPECT_EQ(-0.5, Number(f.get(), kDimFieldTextAngle));
    // Stored at once: measured, outlined.
    EXPECT_NEAR(std::hypot(2, 2), Number(f.get(), kDimFieldLength), 1e-12);
    // The left edge is the begin point's X and the top is the line point's Y of 6. The text point
    // at Y 8 does not widen the outline.
    WKSEnvelope box = ShapeEnvelope(f.get());
    EXPECT_EQ(1, box.XMin);
    EXPECT_EQ(6, box.YMax);

    ComPtr<IDimensionShape> back;
    ASSERT_EQ(S_OK, d->get_DimensionShape(&back));
    // The getter builds a new shape from the fields instead of keeping the one it was given.
    EXPECT_NE(shape.get(), back.get());
    ComPtr<IPoint> p;
    ASSERT_EQ(S_OK, back->get_TextPoint(&p));
    EXPECT_EQ(7, CoordsOfPoint(p.get()).X);
    ComPtr<ISpatialReference> sr;
    ASSERT_EQ(S_OK, QueryAs<IGeometry>(p.get())->get_SpatialReference(&sr));
    // The fixture may run with or without a spatial reference. The point must have one exactly
    // when the fixture does.
    EXPECT_EQ(reference_.get() != nullptr, sr.get() != nullptr);
    double angle = 0;
    EXPECT_EQ(S_OK, back->get_ExtensionLineAngle(&angle));
    EXPECT_EQ(0.25, angle);
    // A change of the shape handed out does not reach the feature.
    ASSERT_EQ(S_OK, p->PutCoords(70, 80));
    EXPECT_EQ(7, Number(f.get(), kDimFieldTextX));

    // NULL angles read as a quarter turn and 0; a NULL coordinate leaves
    // its point empty.
    SetNull(f.get(), kDimFieldExtAngle);
    SetNull(f.get(), kDimFieldTextAngle);
    // The X field still holds 7 here: one NULL coordinate is enough to make the whole point empty.
    SetNull(f.get(), kDimFieldTextY);
    back.Reset();
    ASSERT_EQ(S_OK, d->get_DimensionShape(&back));
    EXPECT_EQ(S_OK, back->get_ExtensionLineAngle(&angle));
    // Compared exactly, as the default is the double nearest to half of pi and passes through no
    // arithmetic on the way.
    EXPECT_EQ(1.5707963267948966, angle);
    EXPECT_EQ(S_OK, back->get_TextAngle(&angle));
    EXPECT_EQ(0.0, angle);
    p.Reset();
    ASSERT_EQ(S_OK, back->get_TextPoint(&p));
    VARIANT_BOOL empty = VARIANT_FALSE;
    EXPECT_EQ(S_OK, p->get_IsEmpty(&empty));
    EXPECT_EQ(VARIANT_TRUE, empty);
}

// Covers the two ways a shape can be short of a point. Begin, end and line point are required; the
// text point is optional and its absence is stored as NULLs.
TEST_F(DimensionFeatureFields, AnIncompleteShapeWritesNothingAndAMissingTextPointIsEmpty) {
    ComPtr<IFeatureClass> fc = NewClass();
    ComPtr<IFeature> f = StoredFeature(fc.get(), {0, 0}, {10, 0}, {5, 5});
    ComPtr<IDimensionFeature> d = Dim(f.get());
    EXPECT_EQ(E_POINTER, d->putref_DimensionShape(nullptr));
    struct Case {
        const char* what;
        // A pointer to the setter lets one loop break each of the three required points in turn,
        // leaving the other two good.
        HRESULT (STDMETHODCALLTYPE IDimensionShape::*put)(IPoint*);
        bool empty;  // else none at all
    } cases[] = {
        {"empty begin", &IDimensionShape::putref_BeginDimensionPoint, true},
        {"no begin", &IDimensionShape::putref_BeginDimensionPoint, false},
        {"empty end", &IDimensionShape::putref_EndDimensionPoint, true},
        {"no end", &IDimensionShape::putref_EndDimensionPoint, false},
        {"empty line point", &IDimensionShape::putref_DimensionLinePoint, true},
        {"no line point", &IDimensionShape::putref_DimensionLinePoint, false},
    };
    for (const Case& c : cases) {
        // Far from the stored points on purpose: a partial write would turn the begin X of 0 into
        // 100 or the end X of 10 into 200, and the checks below would show it.
        ComPtr<IDimensionShape> shape = ShapeOf({100, 100}, {200, 100}, {150, 150});
        ComPtr<IPoint> empty = EmptyPoint();
        // The shape refuses a null begin or end: such a shape comes only
        // from elsewhere.
        if ((shape.get()->*c.put)(c.empty ? empty.get() : nullptr) != S_OK) continue;
        EXPECT_EQ(E_INVALIDARG, d->putref_DimensionShape(shape.get())) << c.what;
        EXPECT_EQ(0, Number(f.get(), kDimFieldBeginX)) << c.what;
        EXPECT_EQ(10, Number(f.get(), kDimFieldEndX)) << c.what;
    }
    // A shape that hands out no text point: both coordinates NULL, the
    // rest written and stored.
    SetField(f.get(), kDimFieldTextX, Variant(1.0));
    SetField(f.get(), kDimFieldTextY, Variant(1.0));
    ComPtr<IDimensionShape> withoutText;
    // Attach takes over the reference the new object starts with. A normal assignment would add
    // another and the object would never be freed.
    withoutText.Attach(new NoTextPointShape(ShapeOf({100, 100}, {200, 100}, {150, 150}).get()));
    ASSERT_EQ(S_OK, d->putref_DimensionShape(withoutText.get()));
    EXPECT_TRUE(IsNull(f.get(), kDimFieldTextX));
    EXPECT_TRUE(IsNull(f.get(), kDimFieldTextY));
    EXPECT_EQ(100, Number(f.get(), kDimFieldLength));
    // An empty text point likewise.
    ComPtr<IDimensionShape> shape = ShapeOf({0, 0}, {30, 40}, {0, 10});
    ASSERT_EQ(S_OK, shape->putref_TextPoint(EmptyPoint().get()));
    ASSERT_EQ(S_OK, d->putref_DimensionShape(shape.get()));
    EXPECT_TRUE(IsNull(f.get(), kDimFieldTextX));
    // Begin (0, 0) to end (30, 40) is a 3-4-5 triangle, so the length is exactly 50.
    EXPECT_EQ(50, Number(f.get(), kDimFieldLength));
}

// A NULL field answers S_FALSE, which still passes a SUCCEEDED test, so callers must compare with
// S_OK before using the value. The style id and the type are exceptions: they write -1 and 0.
TEST_F(DimensionFeatureFields, NullFieldsLeaveTheOutsUnwritten) {
    ComPtr<IFeatureClass> fc = NewClass();
    ComPtr<IFeature> f = NewFeature(fc.get());
    ComPtr<IDimensionFeature> d = Dim(f.get());
    LONG id = 7;
    EXPECT_EQ(S_FALSE, d->get_StyleID(&id));
    EXPECT_EQ(-1, id);
    // A value no field holds, shared by both length getters; finding 42 afterwards proves that
    // neither wrote to it.
    double length = 42;
    EXPECT_EQ(S_FALSE, d->get_DimensionLength(&length));
    EXPECT_EQ(S_FALSE, d->get_CustomLength(&length));
    EXPECT_EQ(42, length);
    // Neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a write of either would be noticed.
    VARIANT_BOOL use = 5;
    EXPECT_EQ(S_FALSE, d->get_UseCustomLength(&use));
    EXPECT_EQ(5, use);
    LONG type = 9;
    EXPECT_EQ(S_OK, d->get_DimensionType(&type));
    EXPECT_EQ(0, type);
    // A display with neither a value nor a style (id -1).
    LONG display = 9;
    // A display getter looks in its own field first and then in the style. Here both are missing,
    // so it is a failure and not the S_FALSE of the plain NULL fields.
    EXPECT_EQ(E_FAIL, d->get_DimensionLineDisplay(&display));

    EXPECT_EQ(E_POINTER, d->get_StyleID(nullptr));
    EXPECT_EQ(E_POINTER, d->get_DimensionLength(nullptr));
    EXPECT_EQ(E_POINTER, d->get_CustomLength(nullptr));
    EXPECT_EQ(E_POINTER, d->get_UseCustomLength(nullptr));
    EXPECT_EQ(E_POINTER, d->get_DimensionType(nullptr));
    EXPECT_EQ(E_POINTER, d->get_DimensionShape(nullptr));
    EXPECT_EQ(E_POINTER, d->get_MarkerDisplay(nullptr));

    // Values come back with their own types; no put stores the shape.
    EXPECT_EQ(S_OK, d->put_CustomLength(12.5));
    EXPECT_EQ(S_OK, d->put_UseCustomLength(VARIANT_TRUE));
    EXPECT_EQ(S_OK, d->put_DimensionType(1));
    EXPECT_EQ(S_OK, d->get_CustomLength(&length));
    EXPECT_EQ(12.5, length);
    EXPECT_EQ(S_OK, d->get_UseCustomLength(&use));
    EXPECT_EQ(VARIANT_TRUE, use);
    EXPECT_EQ(S_OK, d->get_DimensionType(&type));
    EXPECT_EQ(1, type);
    // An empty log means that the graphic was not touched: these three puts change their field and
    // leave measuring to a later store.
    EXPECT_EQ("", Log());
    EXPECT_TRUE(IsNull(f.get(), kDimFieldShape));
}

// A NULL override means "as the style says". The put compares with the style and writes NULL on a
// match, so such a feature goes on following its style if that is changed.
TEST_F(DimensionFeatureFields, DisplayOverridesHoldOnlyWhatDiffersFromTheStyle) {
    ComPtr<IFeatureClass> fc = NewClass();
    ComPtr<IFeature> f = StoredFeature(fc.get(), {0, 0}, {10, 0}, {5, 5}, 1);
    ComPtr<IDimensionFeature> d = Dim(f.get());
    struct Pair {
        int slot;
        HRESULT (STDMETHODCALLTYPE IDimensionFeature::*put)(LONG);
        HRESULT (STDMETHODCALLTYPE IDimensionFeature::*get)(LONG*);
        LONG styleValue;  // of style 1
    } pairs[] = {
        {kDimFieldDimDisplay, &IDimensionFeature::put_DimensionLineDisplay, &IDimensionFeature::get_DimensionLineDisplay, 1},
        {kDimFieldExtDisplay, &IDimensionFeature::put_ExtensionLineDisplay, &IDimensionFeature::get_ExtensionLineDisplay, 2},
        {kDimFieldMarkerDisplay, &IDimensionFeature::put_MarkerDisplay, &IDimensionFeature::get_MarkerDisplay, 1},
    };
    for (const Pair& p : pairs) {
        // A marker value outside those used here, so the first getter call is seen to write the
        // style's value although the field is NULL.
        LONG v = -9;
        EXPECT_EQ(S_OK, (d.get()->*p.get)(&v));
        EXPECT_EQ(p.styleValue, v);
        EXPECT_EQ(S_OK, (d.get()->*p.put)(p.styleValue));
        EXPECT_TRUE(IsNull(f.get(), p.slot));
        // 3 differs from the values style 1 has for these displays (1, 2 and 1), so each pair has
        // to store it.
        EXPECT_EQ(S_OK, (d.get()->*p.put)(3));
        EXPECT_EQ(3, Number(f.get(), p.slot));
        EXPECT_EQ(S_OK, (d.get()->*p.get)(&v));
        EXPECT_EQ(3, v);
        // Back to the style's value: NULL again.
        EXPECT_EQ(S_OK, (d.get()->*p.put)(p.styleValue));
        EXPECT_TRUE(IsNull(f.get(), p.slot));
    }
    // A style id naming no style: the field takes any value, the getter of
    // a NULL one fails.
    SetField(f.get(), kDimFieldStyleId, Variant(LONG(9)));
    EXPECT_EQ(S_OK, d->put_MarkerDisplay(0));
    EXPECT_EQ(0, Number(f.get(), kDimFieldMarkerDisplay));
    LONG v = -9;
    EXPECT_EQ(E_FAIL, d->get_DimensionLineDisplay(&v));
    // The failing getter leaves the caller's variable as it was.
    EXPECT_EQ(-9, v);
}

// Overrides are differences from one particular style and mean nothing against another, so
// changing the style drops them. The id is checked before anything is cleared.
TEST_F(DimensionFeatureFields, AStyleIdClearsTheOverridesAndAnUnknownOneChangesNothing) {
    ComPtr<IFeatureClass> fc = NewClass();
    ComPtr<IFeature> f = StoredFeature(fc.get(), {0, 0}, {10, 0}, {5, 5}, 1);
    ComPtr<IDimensionFeature> d = Dim(f.get());
    // 3 is not style 1's value for any display, so these three fields really hold overrides before
    // the style changes.
    ASSERT_EQ(S_OK, d->put_DimensionLineDisplay(3));
    ASSERT_EQ(S_OK, d->put_ExtensionLineDisplay(3));
    ASSERT_EQ(S_OK, d->put_MarkerDisplay(3));
    // The refusal must come before the first write: both the old id and an override are looked at
    // to show that no half of the change was made.
    EXPECT_EQ(E_INVALIDARG, d->put_StyleID(5));
    EXPECT_EQ(1, Number(f.get(), kDimFieldStyleId));
    EXPECT_EQ(3, Number(f.get(), kDimFieldExtDisplay));
    EXPECT_EQ(S_OK, d->put_StyleID(0));
    EXPECT_EQ(0, Number(f.get(), kDimFieldStyleId));
    for (int slot : {kDimFieldDimDisplay, kDimFieldExtDisplay, kDimFieldMarkerDisplay})
        EXPECT_TRUE(IsNull(f.get(), slot)) << slot;
    LONG id = -1;
    EXPECT_EQ(S_OK, d->get_StyleID(&id));
    EXPECT_EQ(0, id);
}

TEST_F(DimensionFeatureFields, StoringMeasuresTheFeatureWithItsStyleAndLength) {
    ComPtr<IFeatureClass> fc = NewClass();
    ComPtr<IFeature> f = StoredFeature(fc.get(), {0, 0}, {30, 40}, {0, 10}, 1);
    // The stored style itself (no overrides), the units and transformation
    // of the class, then the measurement on the screen's context.
    EXPECT_EQ("shape style units:9 transformation prepare outline length ", Log());
    ComPtr<IDimensionStyle> stored;
    ASSERT_EQ(S_OK, QueryAs<IDimensionStylesImpl>(StylesOf(fc.get()).get())->GetStyleReference(1, &stored));
    ASSERT_EQ(1u, RecordingGraphicScope::record().styles.size());
    // Pointer equality, not equal contents: without overrides the graphic is given the stored
    // style object and no copy is made.
    EXPECT_EQ(stored.get(), RecordingGraphicScope::record().styles[0]);
    EXPECT_EQ(50, Number(f.get(), kDimFieldLength));
    WKSEnvelope box = ShapeEnvelope(f.get());
    EXPECT_EQ(0, box.XMin);
    EXPECT_EQ(30, box.XMax);
    EXPECT_EQ(40, box.YMax);

    // Lengths: the stored one (not 0), the custom one when asked for, none
    // for a NULL custom length; NULL use means the measured length.
    struct Case {
        const char* what;
        // Use is a 16-bit boolean field: -1 is true, 0 is false.
        Variant use, length, custom;
        const char* expected;
    };
    Variant none;
    none.vt = VT_NULL;
    // A true use takes the custom length and nothing else: with a NULL custom one, the stored 12.5
    // is not a fallback. A false use ignores the custom 3, and a stored 0 counts as no length.
    // With use NULL, the stored 12.5 wins over the custom 7.
    const Case cases[] = {
        {"stored length", Variant(SHORT(0)), Variant(12.5), none, "use custom:12.5 "},
        {"stored 0", Variant(SHORT(0)), Variant(0.0), Variant(3.0), ""},
        {"stored NULL", Variant(SHORT(0)), none, Variant(3.0), ""},
        {"custom", Variant(SHORT(-1)), Variant(12.5), Variant(7.0), "use custom:7 "},
        {"custom NULL", Variant(SHORT(-1)), Variant(12.5), none, ""},
        {"use NULL", none, Variant(12.5), Variant(7.0), "use custom:12.5 "},
    };
    for (const Case& c : cases) {
        SetField(f.get(), kDimFieldUseCustomLength, c.use);
        SetField(f.get(), kDimFieldLength, c.length);
        SetField(f.get(), kDimFieldCustomLength, c.custom);
        // Cleared after the fields are set, so the log holds just what OnInitialize does with
        // them.
        Log().clear();
        ASSERT_EQ(S_OK, QueryAs<IRowEvents>(f.get())->OnInitialize()) << c.what;
        EXPECT_EQ(std::string("shape ") + c.expected + "style units:9 transformation prepare outline length ", Log())
            << c.what;
    }
    // One graphic per feature, kept.
    EXPECT_EQ(1, RecordingGraphicScope::record().created);
}

// An override belongs to one feature. Writing it into the stored style would change each dimension
// that uses that style, so the graphic gets a changed copy.
TEST_F(DimensionFeatureFields, OverridesGiveTheGraphicACopyOfTheStyle) {
    ComPtr<IFeatureClass> fc = NewClass();
    ComPtr<IFeature> f = StoredFeature(fc.get(), {0, 0}, {10, 0}, {5, 5}, 1);
    ComPtr<IDimensionFeature> d = Dim(f.get());
    ASSERT_EQ(S_OK, d->put_MarkerDisplay(3));
    // Drops what the first store recorded, which was the stored style itself, so that styles[0] is
    // the one given by OnInitialize.
    RecordingGraphicScope::record().Clear();
    ASSERT_EQ(S_OK, QueryAs<IRowEvents>(f.get())->OnInitialize());
    ASSERT_EQ(1u, RecordingGraphicScope::record().styles.size());
    // A borrowed pointer, not a reference of this test, used while the feature is still held.
    IDimensionStyle* given = RecordingGraphicScope::record().styles[0];
    ComPtr<IDimensionStyle> stored;
    ASSERT_EQ(S_OK, QueryAs<IDimensionStylesImpl>(StylesOf(fc.get()).get())->GetStyleReference(1, &stored));
    EXPECT_NE(stored.get(), given);
    LONG v = 0;
    EXPECT_EQ(S_OK, QueryAs<IDimensionStyleDisplay>(given)->get_MarkerDisplay(&v));
    EXPECT_EQ(3, v);
    // Not overridden, so the copy must carry style 1's own value, 2. The stored style's marker
    // display, read last, must still be 1.
    EXPECT_EQ(S_OK, QueryAs<IDimensionStyleDisplay>(given)->get_ExtensionLineDisplay(&v));
    EXPECT_EQ(2, v);
    EXPECT_EQ(S_OK, QueryAs<IDimensionStyleDisplay>(stored.get())->get_MarkerDisplay(&v));
    EXPECT_EQ(1, v);
}

// Two outcomes to keep apart: missing values let the row be stored without shape or length, while
// a style id that names nothing makes the store fail.
TEST_F(DimensionFeatureFields, NewFeaturesNeedTheirValuesAndAKnownStyle) {
    ComPtr<IFeatureClass> fc = NewClass();
    // Any of the points' coordinates or the style id NULL: nothing stored,
    // the row is.
    for (int slot : {kDimFieldBeginX, kDimFieldBeginY, kDimFieldEndX, kDimFieldEndY, kDimFieldDimX, kDimFieldDimY,
                     kDimFieldStyleId}) {
        ComPtr<IFeature> f = NewFeature(fc.get());
        // Fills the six required coordinates with any non-NULL number, here the slot's own. The
        // text point stays NULL, which is no obstacle to measuring.
        for (int s = kDimFieldBeginX; s <= kDimFieldDimY; ++s) SetField(f.get(), s, Variant(double(s)));
        SetField(f.get(), kDimFieldStyleId, Variant(LONG(0)));
        SetNull(f.get(), slot);
        Log().clear();
        EXPECT_EQ(S_OK, f->Store()) << slot;
        EXPECT_EQ("", Log()) << slot;
        EXPECT_TRUE(IsNull(f.get(), kDimFieldShape));
        EXPECT_TRUE(IsNull(f.get(), kDimFieldLength));
    }
    // An unknown style: the store is refused after the attempt.
    Log().clear();
    // The last argument is the result expected of the store. Style 8 does not exist, and the empty
    // log shows that the graphic was never reached.
    ComPtr<IFeature> f = StoredFeature(fc.get(), {0, 0}, {10, 0}, {5, 5}, 8, E_FAIL);
    EXPECT_EQ("", Log());
    LONG oid = 0;
    ASSERT_EQ(S_OK, f->get_OID(&oid));
    ComPtr<IFeature> fetched;
    // The feature object still tells its id, but no row can be fetched by it: the refused store
    // has left nothing behind.
    EXPECT_EQ(E_FAIL, fc->GetFeature(oid, &fetched));
}

TEST_F(DimensionFeatureFields, AStyleGoneMissingStoresNothingForNewPoints) {
    ComPtr<IFeatureClass> fc = NewClass();
    ComPtr<IFeature> f = StoredFeature(fc.get(), {0, 0}, {10, 0}, {5, 5}, 1);
    ComPtr<IDimensionFeature> d = Dim(f.get());
    // Kept to compare with later, as the outline must survive the failed lookup of the style.
    WKSEnvelope before = ShapeEnvelope(f.get());
    ASSERT_EQ(S_OK, StylesOf(fc.get())->DeleteStyle(1));
    Log().clear();
    // The graphic still holds the old points: nothing it measures is
    // stored for the new ones.
    EXPECT_EQ(S_OK, d->putref_DimensionShape(ShapeOf({0, 0}, {300, 400}, {0, 100}).get()));
    EXPECT_EQ("", Log());
    EXPECT_EQ(300, Number(f.get(), kDimFieldEndX));
    EXPECT_EQ(10, Number(f.get(), kDimFieldLength));
    WKSEnvelope after = ShapeEnvelope(f.get());
    EXPECT_EQ(before.XMax, after.XMax);
    // A new row with that style is refused.
    EXPECT_EQ(E_FAIL, QueryAs<IRowEvents>(f.get())->OnNew());
}

TEST_F(DimensionFeatureFields, FailuresOfTheGraphicAreAnsweredAndShapesOnlyPolygons) {
    ComPtr<IFeatureClass> fc = NewClass();
    ComPtr<IFeature> f = StoredFeature(fc.get(), {0, 0}, {10, 0}, {5, 5});
    ComPtr<IDimensionFeature> d = Dim(f.get());
    // An uncommon error code, so that finding it again shows the graphic's own failure being
    // passed on and not replaced by a general one.
    RecordingGraphicScope::record().failPrepare = E_ABORT;
    EXPECT_EQ(E_ABORT, d->putref_DimensionShape(ShapeOf({0, 0}, {20, 0}, {5, 5}).get()));
    // Still the old length and not the 20 of the new points, as prepare failed before anything was
    // measured.
    EXPECT_EQ(10, Number(f.get(), kDimFieldLength));
    RecordingGraphicScope::record().failPrepare = S_OK;
    RecordingGraphicScope::record().failStyle = E_ACCESSDENIED;
    // Prepare was set back to success first, so this failure can come only from giving the style.
    EXPECT_EQ(E_ACCESSDENIED, d->putref_DimensionShape(ShapeOf({0, 0}, {20, 0}, {5, 5}).get()));
    RecordingGraphicScope::record().failStyle = S_OK;

    // putref_Shape takes polygons only; others are passed over.
    ComPtr<IGeometry> line = Create<IGeometry>(CLSID_Polyline);
    WKSEnvelope box = ShapeEnvelope(f.get());
    // Passing over is silent: S_OK for the polyline and for null, so a caller learns only from the
    // shape itself that nothing was changed.
    EXPECT_EQ(S_OK, f->putref_Shape(line.get()));
    EXPECT_EQ(S_OK, f->putref_Shape(nullptr));
    EXPECT_EQ(box.XMax, ShapeEnvelope(f.get()).XMax);
    ComPtr<ISegmentCollection> square = Create<ISegmentCollection>(CLSID_Polygon);
    ComPtr<IEnvelope> e = Create<IEnvelope>(CLSID_Envelope);
    ASSERT_EQ(S_OK, e->PutCoords(-1, -1, 1, 1));
    ASSERT_EQ(S_OK, square->SetRectangle(e.get()));
    // Through the feature buffer this time, whose shape setter must follow the same rule. The
    // square ends at X 1, well short of the old outline's 10, so the change is plain to see.
    EXPECT_EQ(S_OK, QueryAs<IFeatureBuffer>(f.get())->putref_Shape(QueryAs<IGeometry>(square.get()).get()));
    EXPECT_EQ(1, ShapeEnvelope(f.get()).XMax);
}

TEST_F(DimensionFeatureFields, AClassWithoutStylesOrReferenceCannotBind) {
    // Without VERSION the extension reads nothing: no transformation, so
    // the feature cannot bind.
    ComPtr<IPropertySet> empty = Create<IPropertySet>(CLSID_PropertySet);
    ComPtr<IFeatureClass> fc = NewClass(u"Bare", empty.get());
    ComPtr<IFeature> f = NewFeature(fc.get());
    ComPtr<IDimensionFeature> d = Dim(f.get());
    LONG id = 0;
    // A failure, not the S_FALSE of a NULL style id: the feature has to bind to its class before
    // it looks at any field, so getters and puts alike stop here.
    EXPECT_EQ(E_FAIL, d->get_StyleID(&id));
    EXPECT_EQ(E_FAIL, d->put_StyleID(0));
    ComPtr<IDimensionShape> shape;
    EXPECT_EQ(E_FAIL, d->get_DimensionShape(&shape));
    EXPECT_FALSE(shape);
    // A bound feature with a NULL style id stores its row without measuring. One that cannot bind
    // is not stored at all.
    EXPECT_EQ(E_FAIL, f->Store());
}

}  // namespace
}  // namespace grivex
