// The database's feature drawing its shape on a display with the symbol
// given, by the display call of the shape's kind, and the hook that sets
// its own invalid area when a custom feature answers IFeatureDraw for it.
#include <cmath>

#include "data_fixture.h"
#include "objects_test_util.h"
#include "platform/data.h"
#include "platform/gdi.h"
#include "platform/invalid_area.h"
#include "workspace_fakes.h"

using namespace datafix;

namespace {

Ref<IPoint> Point(double x, double y) {
    Ref<IPoint> p = Make<IPoint>(CLSID_Point);
    EXPECT_EQ(S_OK, p->PutCoords(x, y));
    return p;
}
// The polygon is made from an envelope, so its box is exactly the four numbers given and can be
// compared without tolerance.
Ref<IGeometry> Rectangle(double x0, double y0, double x1, double y1) {
    Ref<IEnvelope> e = Make<IEnvelope>(CLSID_Envelope);
    EXPECT_EQ(S_OK, e->PutCoords(x0, y0, x1, y1));
    Ref<ISegmentCollection> polygon = Make<ISegmentCollection>(CLSID_Polygon);
    EXPECT_EQ(S_OK, polygon->SetRectangle(e.get()));
    return As<IGeometry>(polygon.get());
}
Ref<IGeometry> Line(double x0, double y0, double x1, double y1) {
    Ref<IPointCollection> line = Make<IPointCollection>(CLSID_Polyline);
    EXPECT_EQ(S_OK, line->AddPoint(Point(x0, y0).get(), nullptr, nullptr));
    EXPECT_EQ(S_OK, line->AddPoint(Point(x1, y1).get(), nullptr, nullptr));
    return As<IGeometry>(line.get());
}
// The colour value keeps red in its lowest byte, so 0x0000FF is red and 0xFF0000 is blue.
Ref<ISymbol> RedFill() {
    Ref<IColor> red = Make<IColor>(CLSID_RgbColor);
    EXPECT_EQ(S_OK, red->put_RGB(0x0000FF));
    Ref<IFillSymbol> fill = Make<IFillSymbol>(CLSID_SolidFillSymbol);
    EXPECT_EQ(S_OK, fill->put_Color(red.get()));
    return As<ISymbol>(fill.get());
}
WKSEnvelope Box(IGeometry* g) {
    Ref<IEnvelope> e;
    // NaN is equal to nothing, itself included. If a shape is missing or has no envelope, the
    // comparisons fail instead of matching two untouched boxes.
    WKSEnvelope w{NAN, NAN, NAN, NAN};
    if (g && SUCCEEDED(g->get_Envelope(&e)) && e) e->QueryCoords(&w.XMin, &w.YMin, &w.XMax, &w.YMax);
    return w;
}

// The fixture makes two feature classes with the same fields in one workspace. They differ only in
// the class id given for their features, so a test can run over both a plain feature and a wrapped
// one.
class DatabaseFeatureDraw : public ::testing::Test {
protected:
    void SetUp() override {
        // The fakes must be in place before the workspace creates anything, so setup stops here if
        // they are not.
        ASSERT_TRUE(fakes_.ok());
        workspace_ = New<IFeatureWorkspace>(CLSID_FeatureWorkspace);
        Ref<IFields> fields = NewFields({{u"OBJECTID", keloFieldTypeOID}, {u"Shape", keloFieldTypeGeometry}});
        ASSERT_EQ(S_OK, workspace_->CreateFeatureClass(BString(u"Plain"), fields.get(), nullptr, nullptr, nullptr,
                                                       nullptr, &plain_));
        ASSERT_EQ(S_OK, workspace_->CreateFeatureClass(BString(u"Wrapped"), fields.get(), nullptr, nullptr, nullptr,
                                                       &CLSID_WrappingFeature, &wrapped_));
    }
    // Passing a null shape gives a feature that never had one set. The checks in here don't stop
    // the test, so the feature is tested before it is used.
    Ref<IFeature> With(IFeatureClass* fc, IGeometry* shape) {
        Ref<IFeature> f;
        EXPECT_EQ(S_OK, fc->CreateFeature(&f));
        if (f && shape) {
            EXPECT_EQ(S_OK, f->putref_Shape(shape));
        }
        return f;
    }

    // Members are destroyed in reverse order, so the fakes, declared first, outlive the workspace
    // and the classes made with them.
    WorkspaceFakes fakes_;
    Ref<IFeatureWorkspace> workspace_;
    Ref<IFeatureClass> plain_, wrapped_;
};

// Each shape goes to the display once, by the call of its kind, after the
// symbol given is set; the phase, flag and the last two arguments change
// nothing.
TEST_F(DatabaseFeatureDraw, TheShapeGoesToTheDisplayByItsKindWithTheSymbolGiven) {
    struct Case {
        const char* what;
        Ref<IGeometry> shape;
        LONG kind;
    } cases[] = {
        {"polygon", Rectangle(1, 2, 5, 6), 23},
        {"envelope", [] {
             Ref<IEnvelope> e = Make<IEnvelope>(CLSID_Envelope);
             EXPECT_EQ(S_OK, e->PutCoords(1, 2, 5, 6));
             return As<IGeometry>(e.get());
         }(),
         23},
        {"polyline", Line(1, 2, 5, 6), 22},
        {"point", As<IGeometry>(Point(1, 2).get()), 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ref<IFeature> f = With(plain_.get(), c.shape.get());
        // Each case gets a new display, so its record starts empty and a count of 1 belongs to
        // this Draw alone.
        Ref<IDisplay> display = Make<IDisplay>(CLSID_Display);
        Ref<IDisplayRecord> record = As<IDisplayRecord>(display.get());
        Ref<ISymbol> red = RedFill();
        ASSERT_EQ(S_OK, As<IFeatureDraw>(f.get())->Draw(7, display.get(), red.get(), VARIANT_TRUE, nullptr, 3));
        LONG count = 0;
        ASSERT_EQ(S_OK, record->get_CallCount(&count));
        // This has to be an ASSERT, since call 0 is read next and must exist.
        ASSERT_EQ(1, count);
        LONG kind = 0;
        Ref<IGeometry> drawn;
        BString text;
        Ref<ISymbol> with;
        ASSERT_EQ(S_OK, record->GetCall(0, &kind, &drawn, &text, &with));
        EXPECT_EQ(c.kind, kind);
        // The drawn shape is compared by its box, which allows the display to be handed a
        // different object from the one stored.
        const WKSEnvelope want = Box(c.shape.get()), got = Box(drawn.get());
        EXPECT_EQ(want.XMin, got.XMin);
        EXPECT_EQ(want.YMin, got.YMin);
        EXPECT_EQ(want.XMax, got.XMax);
        EXPECT_EQ(want.YMax, got.YMax);
        Ref<IColor> colour;
        ASSERT_TRUE(As<IFillSymbol>(with.get()));
        ASSERT_EQ(S_OK, As<IFillSymbol>(with.get())->get_Color(&colour));
        LONG rgb = -1;
        EXPECT_EQ(S_OK, colour->get_RGB(&rgb));
        // The symbol is looked at as recorded with the call, which shows it was set before the
        // shape was drawn and not after.
        EXPECT_EQ(0x0000FF, rgb);
    }
}

TEST_F(DatabaseFeatureDraw, NoShapeDrawsNothingAndNoDisplayIsRefused) {
    Ref<IFeature> empty = With(plain_.get(), nullptr);
    Ref<IDisplay> display = Make<IDisplay>(CLSID_Display);
    EXPECT_EQ(S_OK, As<IFeatureDraw>(empty.get())->Draw(1, display.get(), RedFill().get(), VARIANT_FALSE, nullptr, 0));
    // Starting from -1 makes sure that the 0 was really written by the record.
    LONG count = -1;
    ASSERT_EQ(S_OK, As<IDisplayRecord>(display.get())->get_CallCount(&count));
    EXPECT_EQ(0, count);
    Ref<IFeature> shaped = With(plain_.get(), Rectangle(0, 0, 1, 1).get());
    // The missing display is refused for the feature without a shape as well, so that check can't
    // depend on there being something to draw.
    for (IFeature* f : {empty.get(), shaped.get()})
        EXPECT_EQ(E_POINTER, As<IFeatureDraw>(f)->Draw(1, nullptr, RedFill().get(), VARIANT_FALSE, nullptr, 0));
}

// On a display with an image, a polygon is filled in the symbol's colour
// where it lies and nowhere else; a point gets its marker.
TEST_F(DatabaseFeatureDraw, ShapesArePaintedOnTheImage) {
    Ref<IFeature> f = With(plain_.get(), Rectangle(20, 20, 60, 40).get());
    Ref<IFeature> p = With(plain_.get(), As<IGeometry>(Point(80, 80).get()).get());
    Ref<IDisplay> display = Make<IDisplay>(CLSID_Display);
    // The image is 100 pixels square and the visible bounds below are 100 units square, so one map
    // unit is one pixel.
    ASSERT_EQ(S_OK, As<IDisplaySurface>(display.get())->CreateImage(100, 100, 96));
    Ref<IDisplayTransformation> t;
    ASSERT_EQ(S_OK, display->get_DisplayTransformation(&t));
    Ref<IEnvelope> bounds = Make<IEnvelope>(CLSID_Envelope);
    ASSERT_EQ(S_OK, bounds->PutCoords(0, 0, 100, 100));
    ASSERT_EQ(S_OK, t->put_VisibleBounds(bounds.get()));
    ASSERT_EQ(S_OK, As<IFeatureDraw>(f.get())->Draw(1, display.get(), RedFill().get(), VARIANT_FALSE, nullptr, 0));
    Ref<IMarkerSymbol> marker = Make<IMarkerSymbol>(CLSID_SimpleMarkerSymbol);
    Ref<IColor> blue = Make<IColor>(CLSID_RgbColor);
    ASSERT_EQ(S_OK, blue->put_RGB(0xFF0000));
    ASSERT_EQ(S_OK, marker->put_Color(blue.get()));
    ASSERT_EQ(S_OK, marker->put_Size(8));
    ASSERT_EQ(S_OK, As<IFeatureDraw>(p.get())->Draw(1, display.get(), As<ISymbol>(marker.get()).get(), VARIANT_FALSE,
                                                     nullptr, 0));
    LONG dc = 0;
    ASSERT_EQ(S_OK, display->get_hDC(&dc));
    // The display gives its device context as a LONG. It is turned back into a handle to reach the
    // surface, whose pixels can then be read directly.
    std::shared_ptr<kgdi::SurfaceContext> surface = kgdi::SurfaceOf(kgdi::FromLong(dc));
    ASSERT_TRUE(surface);
    // Map y goes up, rows go down: the rectangle covers rows 60 to 80.
    for (int y = 0; y < 100; y += 3)
        for (int x = 0; x < 100; x += 3) {
            // The sampled area stays clear of the edges at x 20 and 60 and rows 60 and 80, because
            // exactly which edge pixels get filled is not fixed by this test.
            const bool inside = x > 21 && x < 59 && y > 61 && y < 79;
            // The corner with x from 70 and rows up to 30 is left out, as the marker lies there.
            // Pixels in neither group are not checked.
            const bool outside = (x < 19 || x > 61 || y < 59 || y > 81) && (x < 70 || y > 30);
            // The mask drops the top byte. Pixels hold red in the high byte of the three, the
            // reverse of the colour objects, so the symbol's 0x0000FF is expected as 0xFF0000.
            const uint32_t rgb = surface->Pixel(x, y) & 0xFFFFFF;
            if (inside) {
                EXPECT_EQ(0xFF0000u, rgb) << x << "," << y;
            } else if (outside) {
                EXPECT_EQ(0xFFFFFFu, rgb) << x << "," << y;
            }
        }
    // Map point (80, 80) falls on column 80 and row 100 - 80 = 20, the centre of the marker. Its
    // blue, put as 0xFF0000, reads 0x0000FF here.
    EXPECT_EQ(0x0000FFu, surface->Pixel(80, 20) & 0xFFFFFF);
}

// A custom feature answering IFeatureDraw itself: the database feature's
// own invalid area is set through the hook its query falls through to.
TEST_F(DatabaseFeatureDraw, TheHookSetsTheInnerFeaturesOwnInvalidArea) {
    EXPECT_EQ(3u, Slot(&IFeatureDrawSetup::putref_InnerInvalidArea));
    // Both classes must behave alike, so code that uses the hook need not know which kind of
    // feature it has.
    for (IFeatureClass* fc : {plain_.get(), wrapped_.get()}) {
        Ref<IFeature> f = With(fc, nullptr);
        Ref<IFeatureDrawSetup> setup = As<IFeatureDrawSetup>(f.get());
        ASSERT_TRUE(setup);
        Ref<IInvalidArea> area = Make<IInvalidArea>(CLSID_InvalidArea);
        ASSERT_EQ(S_OK, setup->putref_InnerInvalidArea(area.get()));
        Ref<IInvalidArea> kept;
        ASSERT_EQ(S_OK, As<IFeatureDraw>(f.get())->get_InvalidArea(&kept));
        // Both sides are brought to IUnknown first, since in COM only that pointer identifies an
        // object; other interface pointers of the same object may differ.
        EXPECT_EQ(As<IUnknown>(area.get()).get(), As<IUnknown>(kept.get()).get());
        // Null is a valid argument and clears the area, after which the getter still succeeds and
        // gives null.
        ASSERT_EQ(S_OK, setup->putref_InnerInvalidArea(nullptr));
        ASSERT_EQ(S_OK, As<IFeatureDraw>(f.get())->get_InvalidArea(&kept));
        EXPECT_FALSE(kept);
    }
}

}  // namespace
