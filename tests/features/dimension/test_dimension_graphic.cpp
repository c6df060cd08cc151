// The dimension graphic over real shapes and styles: what it measures,
// the outline it hands out (the union of what its symbols bound), what it
// paints on an image (inside that outline), the refusals, the call log and
// the failures it can be told to answer.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "../../framework/module_lock_test.h"
#include "dimension_fakes.h"
#include "features/dimension/dimension_shape.h"
#include "features/dimension/dimension_style.h"
#include "platform/dimension.h"
#include "platform/gdi.h"
#include "raw_slots.h"
#include "value_test.h"

namespace grivex {
namespace {

using namespace grivex::test;

// A quarter turn in radians. As an extension line angle it sets the extension lines square to an
// aligned dimension, and upright for a linear one.
constexpr double kHalfPi = 1.5707963267948966;
constexpr DWORD kWhite = 0xFFFFFF;
// Colours as the symbols take them (0x00BBGGRR) and as pixels read (0x00RRGGBB).
constexpr LONG kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000;
// The byte order differs between the two sets: red is 0x0000FF when given to a symbol and 0xFF0000
// when read from a pixel. Green is the same in both, so a mix-up would show only in red and blue.
constexpr DWORD kRedPixel = 0xFF0000, kGreenPixel = 0x00FF00, kBluePixel = 0x0000FF;

ComPtr<IColor> Rgb(LONG rgb) {
    ComPtr<IColor> c = Create<IColor>(CLSID_RgbColor);
    EXPECT_EQ(S_OK, c->put_RGB(rgb));
    return c;
}
ComPtr<IPoint> PointAt(double x, double y) {
    ComPtr<IPoint> p = Create<IPoint>(CLSID_Point);
    EXPECT_EQ(S_OK, p->PutCoords(x, y));
    return p;
}
// Leaves the text point unset, so the graphic places the text itself at the middle of the
// dimension line. Tests that want the text elsewhere set the point afterwards.
ComPtr<IDimensionShape> Shape(WKSPoint b, WKSPoint e, WKSPoint d, double alpha = kHalfPi) {
    ComPtr<IDimensionShape> s = Create<IDimensionShape>(CLSID_DimensionShape);
    EXPECT_EQ(S_OK, s->putref_BeginDimensionPoint(PointAt(b.X, b.Y)));
    EXPECT_EQ(S_OK, s->putref_EndDimensionPoint(PointAt(e.X, e.Y)));
    EXPECT_EQ(S_OK, s->putref_DimensionLinePoint(PointAt(d.X, d.Y)));
    EXPECT_EQ(S_OK, s->put_ExtensionLineAngle(alpha));
    return s;
}
// A style whose parts are told apart by colour: the dimension line red,
// the extension lines green, the markers blue, the text black (its own).
ComPtr<IDimensionStyle> Style() {
    ComPtr<IDimensionStyle> style = Create<IDimensionStyle>(CLSID_DimensionStyle);
    ComPtr<IDimensionStyleDisplay> d = QueryAs<IDimensionStyleDisplay>(style.get());
    // Only the dimension line gets a width, 2 points. The extension lines keep the symbol's own
    // width of one point, and the outline tests count on half a point to each side of them.
    ComPtr<ILineSymbol> line = Create<ILineSymbol>(CLSID_LineSymbol), extension = Create<ILineSymbol>(CLSID_LineSymbol);
    line->put_Color(Rgb(kRed));
    line->put_Width(2);
    extension->put_Color(Rgb(kGreen));
    EXPECT_EQ(S_OK, d->put_DimensionLineSymbol(line));
    EXPECT_EQ(S_OK, d->put_ExtensionLineSymbol(extension));
    // One arrow symbol serves both ends, so the colour alone cannot tell the begin marker from the
    // end marker. Tests separate them by where the blue pixels lie.
    ComPtr<IMarkerSymbol> arrow = Create<IMarkerSymbol>(CLSID_ArrowMarkerSymbol);
    arrow->put_Color(Rgb(kBlue));
    EXPECT_EQ(S_OK, d->put_BeginMarkerSymbol(arrow));
    EXPECT_EQ(S_OK, d->put_EndMarkerSymbol(arrow));
    return style;
}
ComPtr<IDimensionStyleDisplay> Look(IDimensionStyle* s) { return QueryAs<IDimensionStyleDisplay>(s); }
ComPtr<IDimensionStyleText> Lettering(IDimensionStyle* s) { return QueryAs<IDimensionStyleText>(s); }

// A display with an image of 600 × 400 pixels showing (-25, -25) to
// (125, 75): 4 pixels a map unit, a point 1/3 of a unit.
struct Screen {
    ComPtr<IDisplay> display = Create<IDisplay>(CLSID_Display);
    ComPtr<IDisplayTransformation> transformation;
    Screen() {
        EXPECT_EQ(S_OK, QueryAs<IDisplaySurface>(display.get())->CreateImage(600, 400, 96));
        display->get_DisplayTransformation(&transformation);
        ComPtr<IEnvelope> shown = Create<IEnvelope>(CLSID_Envelope);
        // The bounds have the proportions of the image, 150 by 100 units on 600 by 400 pixels, so
        // both axes get 4 pixels a unit. At 96 dots an inch a point is 96 / 72 pixels, which is
        // 1/3 of a unit.
        shown->PutCoords(-25, -25, 125, 75);
        EXPECT_EQ(S_OK, transformation->put_VisibleBounds(shown));
    }
    // The pointer is handed out without a reference for the caller. The transformation member
    // keeps the object alive, so it may be used only as long as this Screen exists.
    ITransformation* Transformation() const { return QueryAs<ITransformation>(transformation.get()).get(); }
    LONG Dc() const {
        LONG hdc = 0;
        display->get_hDC(&hdc);
        return hdc;
    }
    // Goes by the transformation's present scale and reference scale, so a value taken before
    // either is changed must be asked for again.
    double Points(double points) const {
        double units = 0;
        EXPECT_EQ(S_OK, transformation->ConvertDistance(points, &units));
        return units;
    }
    std::shared_ptr<kgdi::SurfaceContext> Pixels() const { return kgdi::SurfaceOf(kgdi::FromLong(Dc())); }
    // The map point at the centre of pixel (x, y).
    WKSPoint MapOf(int x, int y) const { return {-25 + (x + 0.5) / 4, 75 - (y + 0.5) / 4}; }
    // How many pixels are of a colour within map envelope (all: the whole image).
    long Count(DWORD pixel, WKSEnvelope within = {-1e9, -1e9, 1e9, 1e9}) const {
        auto surface = Pixels();
        long n = 0;
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 600; ++x) {
                // Tests the centre of the pixel, with rows counted from the top: pixel (0, 0)
                // stands for (-24.875, 74.875). A pixel cut by the edge of the envelope counts
                // only if its centre lies inside.
                const WKSPoint m = MapOf(x, y);
                if (surface->Pixel(x, y) == pixel && m.X >= within.XMin && m.X <= within.XMax && m.Y >= within.YMin &&
                    m.Y <= within.YMax)
                    ++n;
            }
        return n;
    }
};

// A dimension feature of a dimension type, as the database's callers hold it.
struct TypedFeature {
    TestDimensionFeature* fake = new TestDimensionFeature;
    IFeature* feature = nullptr;
    explicit TypedFeature(LONG type) {
        // The type must be set before the graphic is prepared, since that is when the graphic
        // reads it to choose between an aligned (0) and a linear (1) dimension.
        fake->type = type;
        feature = fake->AsFeature();
    }
    ~TypedFeature() {
        // Two references are held, the one from creating the fake and the one from AsFeature, and
        // each is given back once. Copying is ruled out because a copy would release them again.
        feature->Release();
        fake->Release();
    }
    TypedFeature(const TypedFeature&) = delete;
    TypedFeature& operator=(const TypedFeature&) = delete;
};

// Gives each test a graphic, a screen to prepare and draw it on, and the call log. The usual order
// is shape and style, then Prepare, and only then length, outline or drawing. At the end the
// fixture checks that no drawing handle was left behind.
class DimensionGraphicTest : public ModuleLockTest {
protected:
    void SetUp() override {
        ModuleLockTest::SetUp();
        // The members are built before SetUp runs, so this count already includes the handles of
        // the fixture's own screen. That screen is still alive when TearDown compares, so the two
        // counts match unless a test leaks.
        handles_ = kgdi::LiveHandles();
    }
    void TearDown() override {
        // The log hears every graphic, not just this fixture's, so its calls, its enabled state
        // and the failures it was told to give must not reach the next test. Clearing also lets go
        // of the objects it keeps.
        log->Clear();
        log->put_Enabled(VARIANT_FALSE);
        // Released before the count, so that handles the graphic may still hold are not taken for
        // a leak.
        graphic = nullptr;
        EXPECT_EQ(handles_, kgdi::LiveHandles());
        ModuleLockTest::TearDown();
    }
    // The graphic given a shape and a style and prepared on the screen.
    HRESULT Prepared(IDimensionShape* shape, IDimensionStyle* style, IFeature* feature = nullptr) {
        // Both are given before Prepare because setting either one undoes a preparation. Only the
        // result of Prepare is returned, so tests can expect a failure there while a refused shape
        // or style is reported at once.
        EXPECT_EQ(S_OK, graphic->putref_DimensionShape(shape));
        EXPECT_EQ(S_OK, graphic->putref_Style(style));
        return graphic->Prepare(screen.Dc(), screen.Transformation(), feature);
    }
    double Length() {
        // A length that was never written stays NaN and so fails any comparison, where 0 might be
        // an expected value.
        double length = NAN;
        EXPECT_EQ(S_OK, graphic->get_Length(&length));
        return length;
    }
    ComPtr<IPolygon> Outline() {
        ComPtr<IGeometry> outline;
        // Needs a successful Prepare before it, and is tied to the fixture's screen. A test that
        // draws on another image asks the graphic for the outline itself.
        EXPECT_EQ(S_OK, graphic->QueryOutline(screen.Dc(), screen.Transformation(), &outline));
        return QueryAs<IPolygon>(outline.get());
    }
    static WKSEnvelope EnvelopeOf(IUnknown* geometry) {
        ComPtr<IEnvelope> e;
        // Stays NaN when the object is not a geometry or gives no envelope, so the comparisons
        // made with the result fail instead of passing on zeros.
        WKSEnvelope w{NAN, NAN, NAN, NAN};
        if (ComPtr<IGeometry> g = QueryAs<IGeometry>(geometry); g && SUCCEEDED(g->get_Envelope(&e)))
            e->QueryCoords(&w.XMin, &w.YMin, &w.XMax, &w.YMax);
        return w;
    }
    static bool Inside(IPolygon* outline, double x, double y, double tolerance = 0) {
        ComPtr<IPoint> p = PointAt(x, y);
        VARIANT_BOOL in = VARIANT_FALSE;
        EXPECT_EQ(S_OK, QueryAs<IRelationalOperator>(outline)->Contains(QueryAs<IGeometry>(p.get()), &in));
        // With no tolerance only true containment counts. With one, a point outside still passes
        // if the boundary is within that distance, which the second question below finds out.
        if (in || tolerance <= 0) return in;
        VARIANT_BOOL near = VARIANT_FALSE;
        QueryAs<IHitTest>(outline)->HitTest(p, tolerance, keloGeometryPartBoundary, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, &near);
        return near;
    }
    // The boundary of a text as the style's text symbol sets it, centred
    // with its bottom at a point.
    WKSEnvelope TextBox(const char16_t* text, WKSPoint at, IDimensionStyle* style) {
        ComPtr<ITextSymbol> own;
        Lettering(style)->get_TextSymbol(&own);
        ComPtr<IClone> copy;
        // Works on a copy, because setting text and alignment on the symbol the style hands out
        // could change the very style under test.
        QueryAs<IClone>(own.get())->Clone(&copy);
        ComPtr<ITextSymbol> t = QueryAs<ITextSymbol>(copy.get());
        t->put_Text(BString(text));
        t->put_HorizontalAlignment(1);
        t->put_VerticalAlignment(3);
        ComPtr<IPolygon> box = Create<IPolygon>(CLSID_Polygon);
        // Measures with the same device and transformation as the graphic, so the box can be
        // compared with the outline to within 1e-9.
        EXPECT_EQ(S_OK, QueryAs<ISymbol>(t.get())->QueryBoundary(screen.Dc(), screen.Transformation(),
                                                                 QueryAs<IGeometry>(PointAt(at.X, at.Y).get()), box));
        return EnvelopeOf(box.get());
    }

    ComPtr<IDimensionGraphicLog> log = Create<IDimensionGraphicLog>(CLSID_DimensionGraphicLog);
    ComPtr<IDimensionGraphic> graphic = Create<IDimensionGraphic>(CLSID_DimensionGraphic);
    Screen screen;

private:
    size_t handles_ = 0;
};

TEST_F(DimensionGraphicTest, MeasuresBetweenWhereTheExtensionLinesMeetTheDimensionLine) {
    // Aligned rows give the straight distance: (30, 40) is 50 long. Oblique extension lines are
    // still parallel, so they cut off the same 50. Linear rows measure across the extension lines:
    // upright ones leave the x difference, 30, and level ones the y difference, 40. Begin on end
    // is allowed when linear and gives 0.
    struct Case {
        const char* what;
        WKSPoint b, e, d;
        LONG type;
        double alpha, length;
    } cases[] = {
        {"aligned along x", {0, 0}, {100, 0}, {50, 20}, 0, kHalfPi, 100},
        {"aligned, slanting", {0, 0}, {30, 40}, {0, 10}, 0, kHalfPi, 50},
        {"aligned, oblique extension lines", {0, 0}, {30, 40}, {-8, 6}, 0, kHalfPi / 2, 50},
        {"linear, vertical extension lines", {0, 0}, {30, 40}, {10, 60}, 1, kHalfPi, 30},
        {"linear, level extension lines", {0, 0}, {30, 40}, {50, 0}, 1, 0, 40},
        {"linear, one place", {5, 5}, {5, 5}, {5, 20}, 1, kHalfPi, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TypedFeature feature(c.type);
        ASSERT_EQ(S_OK, Prepared(Shape(c.b, c.e, c.d, c.alpha), Style(), feature.feature));
        EXPECT_NEAR(Length(), c.length, 1e-9);
    }
}

TEST_F(DimensionGraphicTest, WithoutAFeatureTheDimensionIsAligned) {
    // The same points measured as linear give 30 in the table above, so 50 shows that a null
    // feature is taken as type 0.
    ASSERT_EQ(S_OK, Prepared(Shape({0, 0}, {30, 40}, {10, 60}), Style()));
    EXPECT_NEAR(Length(), 50, 1e-9);
}

TEST_F(DimensionGraphicTest, WhatCannotBeLaidOutFailsAndLeavesNothingPrepared) {
    ComPtr<IPoint> empty = Create<IPoint>(CLSID_Point);
    struct Case {
        const char* what;
        ComPtr<IDimensionShape> shape;
        LONG type;
        HRESULT hr;
    } cases[] = {
        {"aligned, begin on end", Shape({4, 4}, {4, 4}, {4, 9}), 0, E_FAIL},
        {"aligned, extension lines along the dimension", Shape({0, 0}, {10, 0}, {5, 5}, 0), 0, E_FAIL},
        {"aligned, extension lines back along it", Shape({0, 0}, {10, 0}, {5, 5}, 2 * kHalfPi), 0, E_FAIL},
        {"no dimension-line point", Shape({0, 0}, {10, 0}, {5, 5}), 0, E_FAIL},
        {"empty begin point", Shape({0, 0}, {10, 0}, {5, 5}), 1, E_FAIL},
        {"angle not a number", Shape({0, 0}, {10, 0}, {5, 5}, NAN), 1, E_FAIL},
    };
    // Two rows are spoilt by index here, since the helper builds only complete shapes: row 3 loses
    // its dimension-line point and row 4 gets an empty begin point. Reordering the table means
    // changing these indices too.
    cases[3].shape->putref_DimensionLinePoint(nullptr);
    cases[4].shape->putref_BeginDimensionPoint(empty);
    // A good preparation first: a failed one undoes it.
    ASSERT_EQ(S_OK, Prepared(Shape({0, 0}, {10, 0}, {5, 5}), Style()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Prepared afresh for each row. Without it the failures below could be left over from the
        // row before instead of being caused by this one.
        ASSERT_EQ(S_OK, Prepared(Shape({0, 0}, {10, 0}, {5, 5}), Style()));
        TypedFeature feature(c.type);
        EXPECT_EQ(c.hr, Prepared(c.shape.get(), Style(), feature.feature));
        double length = -1;
        EXPECT_EQ(E_FAIL, graphic->get_Length(&length));
        ComPtr<IGeometry> outline;
        EXPECT_EQ(E_FAIL, graphic->QueryOutline(screen.Dc(), screen.Transformation(), &outline));
        EXPECT_FALSE(outline);
        EXPECT_EQ(E_FAIL, graphic->Draw(screen.Dc(), screen.Transformation()));
    }
    // The refused Draw calls must not have painted a part before failing. The fixture's screen has
    // no other drawing on it in this test.
    EXPECT_EQ(0, screen.Count(kRedPixel) + screen.Count(kGreenPixel) + screen.Count(kBluePixel));

    // Nothing given, nothing to measure with.
    ComPtr<IDimensionGraphic> fresh = Create<IDimensionGraphic>(CLSID_DimensionGraphic);
    // Prepare needs both a shape and a style: it fails with neither, and again below with the
    // shape alone.
    EXPECT_EQ(E_FAIL, fresh->Prepare(screen.Dc(), screen.Transformation(), nullptr));
    EXPECT_EQ(S_OK, fresh->putref_DimensionShape(Shape({0, 0}, {10, 0}, {5, 5})));
    EXPECT_EQ(E_FAIL, fresh->Prepare(screen.Dc(), screen.Transformation(), nullptr));
    EXPECT_EQ(S_OK, fresh->putref_Style(Style()));
    // The null arguments are refused without losing what is held: the Prepare further down
    // succeeds with the shape and style given before.
    EXPECT_EQ(E_POINTER, fresh->Prepare(screen.Dc(), nullptr, nullptr));
    EXPECT_EQ(E_POINTER, fresh->putref_DimensionShape(nullptr));
    EXPECT_EQ(E_POINTER, fresh->putref_Style(nullptr));
    // A transformation that cannot convert points.
    ComPtr<ITransformation> plain = Create<ITransformation>(CLSID_EnvelopeTransformation);
    EXPECT_EQ(E_NOINTERFACE, fresh->Prepare(screen.Dc(), plain, nullptr));
    EXPECT_EQ(S_OK, fresh->Prepare(screen.Dc(), screen.Transformation(), nullptr));
    // A new shape, style or length undoes the preparation.
    double length = 0;
    EXPECT_EQ(S_OK, fresh->get_Length(&length));
    EXPECT_EQ(E_POINTER, fresh->get_Length(nullptr));
    // Even a custom length that is not in use undoes the preparation, because UseCustomLength was
    // never set on this graphic.
    EXPECT_EQ(S_OK, fresh->put_CustomLength(3));
    EXPECT_EQ(E_FAIL, fresh->get_Length(&length));
    EXPECT_EQ(E_INVALIDARG, fresh->put_CustomLength(INFINITY));
    // The graphic is unprepared by now, yet the answer is E_POINTER and not E_FAIL: the null
    // argument is checked first.
    EXPECT_EQ(E_POINTER, fresh->QueryOutline(screen.Dc(), screen.Transformation(), nullptr));
}

TEST_F(DimensionGraphicTest, SlotsAndValuesItKeeps) {
    // Callers reach these methods by their place in the interface's table, so the numbers are part
    // of the contract. The first three places belong to IUnknown.
    EXPECT_EQ(Slot(&IDimensionGraphic::get_CustomLength), 10u);
    EXPECT_EQ(Slot(&IDimensionGraphic::get_UseCustomLength), 12u);
    EXPECT_EQ(Slot(&IDimensionGraphic::QueryOutline), 14u);
    EXPECT_EQ(Slot(&IDimensionGraphic::Prepare), 15u);
    EXPECT_EQ(Slot(&IDimensionGraphic::get_ReferenceScaleUnits), 16u);
    EXPECT_EQ(Slot(&IDimensionGraphic::get_ReferenceScaleTransformation), 19u);
    EXPECT_EQ(Slot(&IDimensionGraphic::putref_ReferenceScaleTransformation), 20u);
    // These two places answer E_NOTIMPL. They must stay in the table all the same, or the methods
    // after them would move down and callers would reach the wrong one.
    EXPECT_EQ(E_NOTIMPL, CallSlot(graphic.get(), 8));
    EXPECT_EQ(E_NOTIMPL, CallSlot(graphic.get(), 18));
    ComPtr<IDimensionShape> shape = Shape({0, 0}, {1, 0}, {0, 1});
    ComPtr<IDimensionStyle> style = Style();
    ASSERT_EQ(S_OK, graphic->putref_DimensionShape(shape));
    ASSERT_EQ(S_OK, graphic->putref_Style(style));
    ASSERT_EQ(S_OK, graphic->put_CustomLength(12.5));
    ASSERT_EQ(S_OK, graphic->put_UseCustomLength(VARIANT_TRUE));
    ASSERT_EQ(S_OK, graphic->put_ReferenceScaleUnits(9));
    ASSERT_EQ(S_OK, graphic->putref_ReferenceScaleTransformation(screen.Transformation()));
    ComPtr<IDimensionShape> shapeBack;
    ComPtr<IDimensionStyle> styleBack;
    ComPtr<ITransformation> transformationBack;
    double length = 0;
    VARIANT_BOOL use = VARIANT_FALSE;
    LONG units = 0;
    EXPECT_EQ(S_OK, graphic->get_DimensionShape(&shapeBack));
    EXPECT_EQ(S_OK, graphic->get_Style(&styleBack));
    EXPECT_EQ(S_OK, graphic->get_CustomLength(&length));
    EXPECT_EQ(S_OK, graphic->get_UseCustomLength(&use));
    EXPECT_EQ(S_OK, graphic->get_ReferenceScaleUnits(&units));
    EXPECT_EQ(S_OK, graphic->get_ReferenceScaleTransformation(&transformationBack));
    // The getters hand back the objects that were given, not copies, so a caller that changes the
    // shape it gets changes the one the graphic holds.
    EXPECT_EQ(shapeBack.get(), shape.get());
    EXPECT_EQ(styleBack.get(), style.get());
    EXPECT_EQ(length, 12.5);
    EXPECT_EQ(use, VARIANT_TRUE);
    EXPECT_EQ(units, 9);
    // Compared through IUnknown, since COM promises one fixed pointer for an object only for that
    // interface.
    EXPECT_EQ(QueryAs<IUnknown>(transformationBack.get()).get(), QueryAs<IUnknown>(screen.Transformation()).get());
    EXPECT_EQ(E_POINTER, graphic->get_CustomLength(nullptr));
    EXPECT_EQ(E_POINTER, graphic->get_Style(nullptr));
}

TEST_F(DimensionGraphicTest, TheOutlineCoversTheLinesTheArrowsAndTheText) {
    ComPtr<IDimensionStyle> style = Style();
    ASSERT_EQ(S_OK, Prepared(Shape({0, 0}, {100, 0}, {50, 20}), style));
    EXPECT_NEAR(Length(), 100, 1e-9);
    ComPtr<IPolygon> outline = Outline();
    ASSERT_TRUE(outline);
    // The lines (a point wide, two for the dimension line), the arrows
    // behind their tips, and the text above the middle of the line.
    const double pt = screen.Points(1);
    // Probes along both extension lines, along the dimension line on each side of the text, and
    // just behind both arrow tips.
    for (WKSPoint p : {WKSPoint{0, 0.5}, {0, 10}, {0, 19.5}, {100, 10}, {100, 19.5}, {25, 20}, {75, 20},
                       {1 + 3 * pt, 20}, {99 - 3 * pt, 20}})
        EXPECT_TRUE(Inside(outline, p.X, p.Y)) << p.X << "," << p.Y;
    // Points just off the parts: between the extension lines, beside one, above the dimension line
    // clear of the text, and outside the two tips. They catch an outline that is merely a box
    // around everything.
    for (WKSPoint p : {WKSPoint{50, 10}, {0.5 + pt, 10}, {25, 20 + 2 * pt}, {-1, 20}, {101, 20}})
        EXPECT_FALSE(Inside(outline, p.X, p.Y)) << p.X << "," << p.Y;
    // The style's own two decimals turn the length of 100 into this text. The box stands with its
    // bottom centre on the middle of the dimension line.
    const WKSEnvelope text = TextBox(u"100.00", {50, 20}, style.get());
    const WKSPoint middle{(text.XMin + text.XMax) / 2, (text.YMin + text.YMax) / 2};
    EXPECT_TRUE(Inside(outline, middle.X, middle.Y));
    EXPECT_GT(text.YMax, 20 + 5 * pt);
    const WKSEnvelope all = EnvelopeOf(outline.get());
    EXPECT_NEAR(all.YMax, text.YMax, 1e-9);
    // The sides are set by the extension lines at x = 0 and x = 100, one point wide, so half a
    // point, 1/6 of a unit, sticks out. They end flat at the measured points, hence a lower edge
    // of exactly 0.
    EXPECT_NEAR(all.XMin, -pt / 2, 1e-9);
    EXPECT_NEAR(all.XMax, 100 + pt / 2, 1e-9);
    EXPECT_NEAR(all.YMin, 0, 1e-9);
    // The outline is in the shape's spatial reference.
    ComPtr<ISpatialReference> reference = Create<ISpatialReference>(CLSID_SpatialReference), held;
    ComPtr<IDimensionShape> shape = Shape({0, 0}, {100, 0}, {50, 20});
    ComPtr<IPoint> begin;
    shape->get_BeginDimensionPoint(&begin);
    // Only the begin point is given a reference, so this is where the outline has to take its own
    // from.
    begin->putref_SpatialReference(reference);
    ASSERT_EQ(S_OK, Prepared(shape, style));
    Outline()->get_SpatialReference(&held);
    EXPECT_EQ(held.get(), reference.get());
}

// The text: the length (or the custom length) with the style's decimals,
// before and after texts, set by the style's text symbol: a short
// dimension whose text is wider than its lines has the text's width.
TEST_F(DimensionGraphicTest, TheTextIsTheLengthWithItsDecimalsAndTexts) {
    struct Case {
        const char* what;
        LONG decimals;
        const char16_t *before, *after;
        bool custom;
        const char16_t* text;
    } cases[] = {
        {"two decimals", 2, u"", u"", false, u"1.00"},
        {"none", 0, u"", u"", false, u"1"},
        {"five, with texts", 5, u"L = ", u" m", false, u"L = 1.00000 m"},
        {"custom length", 1, u"", u"", true, u"12.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ComPtr<IDimensionStyle> style = Style();
        ComPtr<IDimensionStyleText> t = Lettering(style.get());
        ASSERT_EQ(S_OK, t->put_TextOption2(c.decimals));
        ASSERT_EQ(S_OK, t->put_TextString2(BString(c.before)));
        ASSERT_EQ(S_OK, t->put_TextString3(BString(c.after)));
        // Set in every row, though only the last one uses it. The other rows thus show that a
        // custom length is ignored until UseCustomLength is on.
        ASSERT_EQ(S_OK, graphic->put_CustomLength(12.5));
        ASSERT_EQ(S_OK, graphic->put_UseCustomLength(c.custom ? VARIANT_TRUE : VARIANT_FALSE));
        // Takes the arrows away: on a line only one unit long they could reach past the text and
        // set the width of the outline.
        ASSERT_EQ(S_OK, Look(style.get())->put_MarkerDisplay(3));
        ASSERT_EQ(S_OK, Prepared(Shape({0, 0}, {1, 0}, {0.5, 3}), style));
        EXPECT_NEAR(Length(), 1, 1e-9);  // the measured length, whatever the text says
        // The line lies at y = 3 with its middle at 0.5, so the text stands there. Being wider
        // than the dimension, it sets three sides of the outline, and a wrong digit or missing
        // text would move them.
        const WKSEnvelope all = EnvelopeOf(Outline().get()), text = TextBox(c.text, {0.5, 3}, style.get());
        EXPECT_NEAR(all.XMin, text.XMin, 1e-9);
        EXPECT_NEAR(all.XMax, text.XMax, 1e-9);
        EXPECT_NEAR(all.YMax, text.YMax, 1e-9);
    }
    // At the text point when the shape has one; none without TextFlag1.
    ComPtr<IDimensionStyle> style = Style();
    ComPtr<IDimensionShape> shape = Shape({0, 0}, {4, 0}, {2, 3});
    ASSERT_EQ(S_OK, shape->putref_TextPoint(PointAt(60, 40)));
    // The last row of the table left the custom length in use on this same graphic. Without this
    // the text would read 12.50 instead of 4.00.
    ASSERT_EQ(S_OK, graphic->put_UseCustomLength(VARIANT_FALSE));
    ASSERT_EQ(S_OK, Prepared(shape, style));
    const WKSEnvelope away = TextBox(u"4.00", {60, 40}, style.get());
    EXPECT_NEAR(EnvelopeOf(Outline().get()).YMax, away.YMax, 1e-9);
    EXPECT_NEAR(EnvelopeOf(Outline().get()).XMax, away.XMax, 1e-9);
    ASSERT_EQ(S_OK, Lettering(style.get())->put_TextFlag1(VARIANT_FALSE));
    ASSERT_EQ(S_OK, Prepared(shape, style));
    // With the text gone the outline ends at the extension line at x = 4 plus half its width,
    // about 4.17. The text point at x = 60 no longer counts.
    EXPECT_LT(EnvelopeOf(Outline().get()).XMax, 5);
}

// The text follows the dimension line, turned by the text angle, but never
// reads upside down: it stays above a line drawn from right to left.
TEST_F(DimensionGraphicTest, TheTextTurnsWithTheLineButStaysUpright) {
    ComPtr<IDimensionStyle> style = Style();
    const double pt = screen.Points(1);
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "right to left" : "left to right");
        // Both shapes describe the same line at y = 20, run in opposite directions. Text that
        // simply followed the direction would be turned by half a turn and hang below the line in
        // the second run.
        ASSERT_EQ(S_OK, Prepared(reversed ? Shape({100, 0}, {0, 0}, {50, 20}) : Shape({0, 0}, {100, 0}, {50, 20}), style));
        ComPtr<IPolygon> outline = Outline();
        // Four points up is within the height of the text, and four points down is well clear of
        // the dimension line's own half width of one point.
        EXPECT_TRUE(Inside(outline, 50, 20 + 4 * pt));
        EXPECT_FALSE(Inside(outline, 50, 20 - 4 * pt));
    }
    // A vertical line: the text reads upwards along it.
    ASSERT_EQ(S_OK, Prepared(Shape({0, 0}, {0, 60}, {10, 30}), style));
    WKSEnvelope up = EnvelopeOf(Outline().get());
    EXPECT_GT(up.YMax - up.YMin, 59);
    // The extension lines come from x = 0 to the line at x = 10, so the right side is where text
    // on the wrong side would show.
    EXPECT_LT(up.XMax - 10, 5 * pt);
    EXPECT_LT(up.XMin, 10 - 5 * pt);  // the text lies to the line's left, its bottom on it
    // A text angle of a quarter turn on a level line stands the text up.
    ComPtr<IDimensionShape> turned = Shape({0, 0}, {100, 0}, {50, 20});
    // The text angle is added to that of the line: 0 plus a quarter turn makes the width of the
    // text its height, so the outline rises higher than with lying text.
    turned->put_TextAngle(kHalfPi);
    ASSERT_EQ(S_OK, Prepared(turned, style));
    const WKSEnvelope standing = EnvelopeOf(Outline().get());
    ASSERT_EQ(S_OK, Prepared(Shape({0, 0}, {100, 0}, {50, 20}), style));
    const WKSEnvelope lying = EnvelopeOf(Outline().get());
    EXPECT_GT(standing.YMax, lying.YMax + 3 * pt);
}

// Extension lines run from DisplayLength2 off the measured points to
// DisplayLength1 past the dimension line, in points at the display's scale.
TEST_F(DimensionGraphicTest, ExtensionLinesKeepTheirGapAndOvershootInPoints) {
    ComPtr<IDimensionStyle> style = Style();
    ComPtr<IDimensionStyleDisplay> d = Look(style.get());
    ASSERT_EQ(S_OK, d->put_DisplayLength1(6));
    ASSERT_EQ(S_OK, d->put_DisplayLength2(9));
    // Dimension line, markers and text are switched off, so the envelope below is that of the
    // extension lines alone.
    ASSERT_EQ(S_OK, d->put_DimensionLineDisplay(3));
    ASSERT_EQ(S_OK, d->put_MarkerDisplay(3));
    ASSERT_EQ(S_OK, Lettering(style.get())->put_TextFlag1(VARIANT_FALSE));
    for (double referenceScale : {0.0, 2000.0}) {
        SCOPED_TRACE(referenceScale);
        ASSERT_EQ(S_OK, screen.transformation->put_ScaleRatio(1000));
        ASSERT_EQ(S_OK, screen.transformation->put_ReferenceScale(referenceScale));
        // Asked for inside the loop, because the reference scale just set may change how much map
        // a point covers.
        const double pt = screen.Points(1);
        // Below the dimension line too: the lines run from the points down to it.
        ASSERT_EQ(S_OK, Prepared(Shape({0, 30}, {100, 30}, {50, 0}), style));
        const WKSEnvelope e = EnvelopeOf(Outline().get());
        // The measured points are at y = 30 and the dimension line at 0, so the lines run
        // downwards: the gap of 9 points comes off the top, and the overshoot of 6 goes below 0. A
        // fixed upward direction would get both signs wrong.
        EXPECT_NEAR(e.YMax, 30 - 9 * pt, 1e-9);
        EXPECT_NEAR(e.YMin, -6 * pt, 1e-9);
        EXPECT_NEAR(e.XMin, -pt / 2, 1e-9);
    }
    ASSERT_EQ(S_OK, screen.transformation->put_ReferenceScale(0));
    // A gap longer than the line and its overshoot leaves no line at all.
    ASSERT_EQ(S_OK, d->put_DisplayLength2(1000));
    // Having nothing to show is not a failure: Prepare succeeds and the outline is an empty
    // polygon. The lines must be left out, not drawn backwards from a start beyond their end.
    ASSERT_EQ(S_OK, Prepared(Shape({0, 30}, {100, 30}, {50, 0}), style));
    VARIANT_BOOL empty = VARIANT_FALSE;
    Outline()->get_IsEmpty(&empty);
    EXPECT_TRUE(empty);
}

// What the three selectors leave of the parts: 0 both, 1 the begin side,
// 2 the end side, 3 none (the dimension line by halves).
TEST_F(DimensionGraphicTest, SelectorsKeepBothSidesOneSideOrNone) {
    // The middle rows give the three selectors values that are not all alike, so one read in place
    // of another shows. With 1, 2, 3 the line keeps its begin half, the extension its end side,
    // and no marker is left. In the last row values outside 0 to 3 act as 0.
    struct Case {
        LONG line, extension, marker;
        bool lineBegin, lineEnd, extensionBegin, extensionEnd, markerBegin, markerEnd;
    } cases[] = {
        {0, 0, 0, true, true, true, true, true, true},
        {1, 2, 3, true, false, false, true, false, false},
        {2, 1, 1, false, true, true, false, true, false},
        {3, 3, 2, false, false, false, false, false, true},
        {7, -1, 9, true, true, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.line << " " << c.extension << " " << c.marker);
        ComPtr<IDimensionStyle> style = Style();
        ComPtr<IDimensionStyleDisplay> d = Look(style.get());
        d->put_DimensionLineDisplay(c.line);
        d->put_ExtensionLineDisplay(c.extension);
        d->put_MarkerDisplay(c.marker);
        ComPtr<IDimensionShape> shape = Shape({0, 0}, {100, 0}, {50, 20});
        shape->putref_TextPoint(PointAt(50, 60));  // out of the way
        ASSERT_EQ(S_OK, Prepared(shape, style));
        ComPtr<IPolygon> outline = Outline();
        // One probe on each side of the middle at x = 50, where the dimension line is divided into
        // its halves.
        EXPECT_EQ(c.lineBegin, Inside(outline, 30, 20));
        EXPECT_EQ(c.lineEnd, Inside(outline, 70, 20));
        EXPECT_EQ(c.extensionBegin, Inside(outline, 0, 10));
        EXPECT_EQ(c.extensionEnd, Inside(outline, 100, 10));
        // An arrow reaches a point's width beyond the line behind its tip.
        const double pt = screen.Points(1);
        // The probe is 1.5 points above the line, beyond its half width of one point, so that only
        // an arrow can cover it. Five points behind the tip the arrow is wide enough.
        EXPECT_EQ(c.markerBegin, Inside(outline, 5 * pt, 20 + 1.5 * pt));
        EXPECT_EQ(c.markerEnd, Inside(outline, 100 - 5 * pt, 20 + 1.5 * pt));
    }
}

// Drawn on an image: each part in its symbol's colour, nothing outside the
// outline (but for the pixels its edges cut), the same on every drawing.
TEST_F(DimensionGraphicTest, PaintsEachPartInItsColourInsideTheOutline) {
    struct Case {
        const char* what;
        LONG line, marker;
        bool red, blueBegin, blueEnd;
    } cases[] = {
        {"everything", 0, 0, true, true, true},
        {"no dimension line", 3, 0, false, true, true},
        {"one arrow", 0, 1, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new image for each row, since the colours are counted over the whole image and earlier
        // drawings would be counted too.
        Screen image;
        ComPtr<IDimensionStyle> style = Style();
        Look(style.get())->put_DimensionLineDisplay(c.line);
        Look(style.get())->put_MarkerDisplay(c.marker);
        ASSERT_EQ(S_OK, graphic->putref_DimensionShape(Shape({0, 0}, {100, 0}, {50, 20})));
        ASSERT_EQ(S_OK, graphic->putref_Style(style));
        ASSERT_EQ(S_OK, graphic->Prepare(image.Dc(), image.Transformation(), nullptr));
        ASSERT_EQ(S_OK, graphic->Draw(image.Dc(), image.Transformation()));
        EXPECT_EQ(c.red, image.Count(kRedPixel) > 0);
        EXPECT_GT(image.Count(kGreenPixel), 0);
        // The boxes surround the two ends of the dimension line at (0, 20) and (100, 20), which is
        // how the arrows, equal in colour, are told apart.
        EXPECT_EQ(c.blueBegin, image.Count(kBluePixel, {-5, 10, 10, 30}) > 0);
        EXPECT_EQ(c.blueEnd, image.Count(kBluePixel, {90, 10, 105, 30}) > 0);
        EXPECT_GT(image.Count(0x000000), 0);  // the text
        ComPtr<IGeometry> outline;
        ASSERT_EQ(S_OK, graphic->QueryOutline(image.Dc(), image.Transformation(), &outline));
        ComPtr<IPolygon> area = QueryAs<IPolygon>(outline.get());
        auto pixels = image.Pixels();
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 600; ++x) {
                // White is the unpainted background. Each pixel of another colour counts as
                // painted and has to be accounted for by the outline.
                if (pixels->Pixel(x, y) == kWhite) continue;
                const WKSPoint m = image.MapOf(x, y);
                // A pixel is painted when an edge cuts it, even if its centre lies outside. The
                // tolerance allows for this: 1.5 pixels at 4 pixels a unit, or 0.375 units.
                ASSERT_TRUE(Inside(area, m.X, m.Y, 1.5 / 4)) << x << "," << y;
            }
        // Again on a second image: the same pixels.
        Screen again;
        // Draws without preparing again. The second image has the same size and bounds as the
        // first, so one preparation serves both and the pixels can be compared exactly.
        ASSERT_EQ(S_OK, graphic->Draw(again.Dc(), again.Transformation()));
        auto other = again.Pixels();
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 600; ++x) ASSERT_EQ(pixels->Pixel(x, y), other->Pixel(x, y)) << x << "," << y;
    }
}

TEST_F(DimensionGraphicTest, TheLogKeepsWhatEachGraphicWasGiven) {
    ComPtr<IDimensionShape> shape = Shape({0, 0}, {10, 0}, {5, 5});
    ComPtr<IDimensionStyle> style = Style();
    // Disabled, nothing is kept.
    ASSERT_EQ(S_OK, graphic->putref_DimensionShape(shape));
    LONG count = -1;
    ASSERT_EQ(S_OK, log->get_CallCount(&count));
    EXPECT_EQ(count, 0);
    ASSERT_EQ(S_OK, log->put_Enabled(VARIANT_TRUE));
    // A second graphic writes to the same log, which is why each call carries the number of its
    // graphic.
    ComPtr<IDimensionGraphic> second = Create<IDimensionGraphic>(CLSID_DimensionGraphic);
    TypedFeature feature(1);
    ASSERT_EQ(S_OK, graphic->putref_DimensionShape(shape));
    ASSERT_EQ(S_OK, graphic->putref_Style(style));
    ASSERT_EQ(S_OK, graphic->put_UseCustomLength(VARIANT_TRUE));
    ASSERT_EQ(S_OK, graphic->put_CustomLength(12.5));
    ASSERT_EQ(S_OK, graphic->put_ReferenceScaleUnits(9));
    ASSERT_EQ(S_OK, graphic->putref_ReferenceScaleTransformation(screen.Transformation()));
    ASSERT_EQ(S_OK, graphic->Prepare(screen.Dc(), screen.Transformation(), feature.feature));
    double length = 0;
    ASSERT_EQ(S_OK, graphic->get_Length(&length));
    ASSERT_EQ(S_OK, second->putref_Style(style));
    ASSERT_EQ(S_OK, log->get_CallCount(&count));
    // Eight calls on the first graphic and one on the second. The shape given before the log was
    // enabled is not among them.
    ASSERT_EQ(count, 9);
    LONG number = 0, slot = 0, firstNumber = 0;
    std::string slots;
    for (LONG i = 0; i < count; ++i) {
        Variant value;
        ASSERT_EQ(S_OK, log->GetCall(i, &number, &slot, &value));
        if (i == 0) firstNumber = number;
        // A call becomes its slot and its value, with a mark after the slot if another graphic
        // made it. Thus 6'=object is the style given to the second graphic.
        slots += std::to_string(slot) + (number == firstNumber ? "" : "'") + "=";
        switch (value.vt) {
        case VT_EMPTY: slots += "-"; break;
        // Four characters are enough for the only number logged as a double: 12.500000 is cut to
        // 12.5.
        case VT_R8: slots += std::to_string(value.dblVal).substr(0, 4); break;
        case VT_BOOL: slots += value.boolVal ? "true" : "false"; break;
        case VT_I4: slots += std::to_string(value.lVal); break;
        case VT_UNKNOWN: slots += "object"; break;
        default: slots += "?"; break;
        }
        slots += " ";
    }
    // The calls stand in the order they were made. get_Length is logged as well, under slot 9, and
    // has no value because it was given nothing.
    EXPECT_EQ(slots, "3=object 6=object 13=true 11=12.5 17=9 20=object 15=object 9=- 6'=object ");
    // Slot 3 and 15 keep what they were given; slot 6 a copy of the style.
    auto given = [&](LONG index) {
        Variant value;
        EXPECT_EQ(S_OK, log->GetCall(index, &number, &slot, &value));
        // Goes to IUnknown so that the pointers can be compared as object identity. A value that
        // is not an object gives null and fails the comparisons.
        return QueryAs<IUnknown>(value.vt == VT_UNKNOWN ? value.punkVal : nullptr);
    };
    EXPECT_EQ(given(0).get(), QueryAs<IUnknown>(shape.get()).get());
    EXPECT_EQ(given(6).get(), QueryAs<IUnknown>(feature.feature).get());
    ComPtr<IUnknown> copy = given(1);
    ASSERT_TRUE(copy);
    // A different object with equal content, so the record keeps the style as it was at the call
    // even if the caller changes its own style later.
    EXPECT_NE(copy.get(), QueryAs<IUnknown>(style.get()).get());
    VARIANT_BOOL equal = VARIANT_FALSE;
    ASSERT_EQ(S_OK, QueryAs<IClone>(style.get())->IsEqual(QueryAs<IClone>(copy.get()), &equal));
    EXPECT_EQ(equal, VARIANT_TRUE);
    // The first index past the nine calls and the first one before them.
    for (LONG bad : {9, -1}) {
        Variant value;
        EXPECT_EQ(E_INVALIDARG, log->GetCall(bad, &number, &slot, &value));
    }
    Variant value;
    EXPECT_EQ(E_POINTER, log->GetCall(0, nullptr, &slot, &value));
    // Disabling keeps the calls; Clear lets them go.
    ASSERT_EQ(S_OK, log->put_Enabled(VARIANT_FALSE));
    ASSERT_EQ(S_OK, graphic->put_ReferenceScaleUnits(3));
    ASSERT_EQ(S_OK, log->get_CallCount(&count));
    // The setter called after disabling was not logged, and the nine earlier calls are still
    // there.
    EXPECT_EQ(count, 9);
    ASSERT_EQ(S_OK, log->Clear());
    ASSERT_EQ(S_OK, log->get_CallCount(&count));
    EXPECT_EQ(count, 0);
}

TEST_F(DimensionGraphicTest, SlotsSixAndFifteenFailWhenTold) {
    ComPtr<IDimensionStyle> style = Style(), other = Style();
    ASSERT_EQ(S_OK, Prepared(Shape({0, 0}, {10, 0}, {5, 5}), style));
    // Only slots 6 and 15 can be told to fail, so any other number is refused.
    EXPECT_EQ(E_INVALIDARG, log->FailSlot(7, E_FAIL));
    ASSERT_EQ(S_OK, log->FailSlot(6, E_ACCESSDENIED));
    // The refusal comes before anything changes: the graphic keeps the old style and, as the
    // length below shows, its preparation too.
    EXPECT_EQ(E_ACCESSDENIED, graphic->putref_Style(other));
    ComPtr<IDimensionStyle> held;
    ASSERT_EQ(S_OK, graphic->get_Style(&held));
    EXPECT_EQ(held.get(), style.get());
    double length = 0;
    EXPECT_EQ(S_OK, graphic->get_Length(&length));  // still prepared
    ASSERT_EQ(S_OK, log->FailSlot(15, E_UNEXPECTED));
    EXPECT_EQ(E_UNEXPECTED, graphic->Prepare(screen.Dc(), screen.Transformation(), nullptr));
    // Unlike the refused style, a failing Prepare does undo the earlier preparation, just as a
    // real layout failure would.
    EXPECT_EQ(E_FAIL, graphic->get_Length(&length));
    // Giving S_OK takes the failure away for this slot. The one for slot 6 stays in force.
    ASSERT_EQ(S_OK, log->FailSlot(15, S_OK));
    EXPECT_EQ(S_OK, graphic->Prepare(screen.Dc(), screen.Transformation(), nullptr));
    // Clear drops the told failures along with the calls, so the style refused before is now
    // accepted.
    ASSERT_EQ(S_OK, log->Clear());
    EXPECT_EQ(S_OK, graphic->putref_Style(other));
}

}  // namespace
}  // namespace grivex
