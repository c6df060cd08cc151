// The dimension feature measured and drawn by the object model's dimension
// graphic: lengths and outlines stored through Store, what the graphic is
// given (its call log), and the pixels a feature paints on an image.
#include <cmath>
#include <map>

#include "dimension_feature_fixture.h"
#include "platform/gdi.h"

namespace grivex {
namespace {

using namespace grivex::test;

class DimensionFeatureMeasured : public DimensionFeatureTest {
protected:
    void SetUp() override {
        DimensionFeatureTest::SetUp();
        log_ = Create<IDimensionGraphicLog>(CLSID_DimensionGraphicLog);
        ASSERT_TRUE(log_);
        log_->Clear();
        log_->put_Enabled(VARIANT_TRUE);
        handles_ = kgdi::LiveHandles();
    }
    void TearDown() override {
        if (log_) {
            log_->put_Enabled(VARIANT_FALSE);
            log_->Clear();
        }
        log_.Reset();
        DimensionFeatureTest::TearDown();
        EXPECT_EQ(handles_, kgdi::LiveHandles());
    }
    // The slots the graphics were called at, in order ("3 6 17 20 4 15 14 9").
    std::string Slots() {
        LONG n = 0;
        log_->get_CallCount(&n);
        std::string out;
        for (LONG i = 0; i < n; ++i) {
            LONG graphic = 0, slot = 0;
            Variant v;
            log_->GetCall(i, &graphic, &slot, &v);
            if (!out.empty()) out += ' ';
            out += std::to_string(slot);
            if (slot == 11 && v.vt == VT_R8) {
                char text[32];
                std::snprintf(text, sizeof text, ":%g", v.dblVal);
                out += text;
            }
        }
        return out;
    }

    // A white image of 400 × 200 pixels at 96 dots per inch, at scale 100
    // (as the class's reference scale), its lower left corner at (x0, y0).
    ComPtr<IDisplay> Image(double x0 = -1.5, double y0 = -1.5) {
        ComPtr<IDisplay> display = Create<IDisplay>(CLSID_Display);
        EXPECT_EQ(S_OK, QueryAs<IDisplaySurface>(display.get())->CreateImage(400, 200, 96));
        ComPtr<IDisplayTransformation> t;
        EXPECT_EQ(S_OK, display->get_DisplayTransformation(&t));
        const double metre = 96 / 0.0254 / 100;  // pixels per metre at 1:100
        ComPtr<IEnvelope> visible = Create<IEnvelope>(CLSID_Envelope);
        EXPECT_EQ(S_OK, visible->PutCoords(x0, y0, x0 + 400 / metre, y0 + 200 / metre));
        EXPECT_EQ(S_OK, t->putref_SpatialReference(reference_.get()));
        EXPECT_EQ(S_OK, t->put_Units(keloMeters));
        EXPECT_EQ(S_OK, t->put_VisibleBounds(visible.get()));
        return display;
    }
    static std::shared_ptr<kgdi::SurfaceContext> Pixels(IDisplay* display) {
        LONG hdc = 0;
        display->get_hDC(&hdc);
        return kgdi::SurfaceOf(kgdi::FromLong(hdc));
    }
    // Pixel (x, y)'s centre in map units, through the display.
    static WKSPoint MapOf(IDisplay* display, int x, int y) {
        ComPtr<IDisplayTransformation> t;
        display->get_DisplayTransformation(&t);
        POINT device{x, y};
        WKSPoint map{};
        t->TransformCoords(&map, &device, 1, keloTransformPosition | keloTransformToMap);
        return map;
    }
    static HRESULT Draw(IFeature* f, IDisplay* display, ISymbol* symbol = nullptr) {
        return QueryAs<IFeatureDraw>(f)->Draw(1, display, symbol, VARIANT_FALSE, nullptr, 0);
    }
    // The inked pixels (not white) of an image, by colour.
    static std::map<DWORD, long> Inks(const kgdi::SurfaceContext& pixels, int x0 = 0, int y0 = 0, int x1 = 400,
                                      int y1 = 200) {
        std::map<DWORD, long> inks;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (DWORD p = pixels.Pixel(x, y); p != 0xFFFFFF) ++inks[p];
        return inks;
    }

    // Where the pixels of an image lie against a feature's stored outline:
    // inside it, or within a pixel and a half of its edge.
    class Outline {
    public:
        Outline(IFeature* f, IDisplay* display) : display_(display) {
            ComPtr<IGeometry> shape;
            f->get_Shape(&shape);
            inside_ = QueryAs<IRelationalOperator>(shape.get());
            near_ = QueryAs<IHitTest>(shape.get());
        }
        bool ok() const { return inside_ && near_; }
        bool Inside(int x, int y) const {
            VARIANT_BOOL in = VARIANT_FALSE;
            inside_->Contains(At(x, y).get(), &in);
            return in;
        }
        bool AtEdge(int x, int y) const {
            constexpr double kPixel = 0.0254 / 96 * 100;
            VARIANT_BOOL hit = VARIANT_FALSE;
            near_->HitTest(At(x, y).get(), 1.5 * kPixel, 4, nullptr, nullptr, nullptr, nullptr, nullptr, &hit);
            return hit;
        }

    private:
        ComPtr<IPoint> At(int x, int y) const {
            WKSPoint m = MapOf(display_, x, y);
            return PointAt(m.X, m.Y);
        }
        IDisplay* display_;
        ComPtr<IRelationalOperator> inside_;
        ComPtr<IHitTest> near_;
    };

    ComPtr<IDimensionGraphicLog> log_;
    size_t handles_ = 0;
};

TEST_F(DimensionFeatureMeasured, AlignedAndLinearLengthsAndTheOutlineWithItsText) {
    ComPtr<IFeatureClass> fc = NewClass();
    ComPtr<IFeature> f = StoredFeature(fc.get(), {0, 0}, {100, 0}, {50, 20});
    EXPECT_DOUBLE_EQ(100, Number(f.get(), kDimFieldLength));
    // The shape's measure: the graphic's steps (4: the class centring its
    // transformation on the shape), then the length.
    EXPECT_EQ("3 6 17 20 4 15 14 9", Slots());
    WKSEnvelope with = ShapeEnvelope(f.get());
    EXPECT_LT(with.XMin, 0);
    EXPECT_GT(with.XMax, 100);
    EXPECT_GT(with.YMax, 20);
    // The same dimension without its text ("100.00" above the line) is
    // lower.
    ComPtr<IDimensionStyle> plain;
    ASSERT_EQ(S_OK, QueryAs<IDimensionStylesImpl>(StylesOf(fc.get()).get())->GetStyleReference(0, &plain));
    ASSERT_EQ(S_OK, QueryAs<IDimensionStyleText>(plain.get())->put_TextFlag1(VARIANT_FALSE));
    ComPtr<IFeature> bare = StoredFeature(fc.get(), {0, 0}, {100, 0}, {50, 20});
    WKSEnvelope without = ShapeEnvelope(bare.get());
    EXPECT_LT(without.YMax + 0.1, with.YMax);
    EXPECT_DOUBLE_EQ(with.XMin, without.XMin);

    // (0, 0) to (30, 40): 50 aligned; 30 linear with upright extension lines.
    ComPtr<IFeature> aligned = StoredFeature(fc.get(), {0, 0}, {30, 40}, {-8, 6});
    EXPECT_NEAR(50, Number(aligned.get(), kDimFieldLength), 1e-9);
    ComPtr<IFeature> linear = NewFeature(fc.get());
    ASSERT_EQ(S_OK, Dim(linear.get())->put_StyleID(0));
    ASSERT_EQ(S_OK, Dim(linear.get())->put_DimensionType(1));
    ComPtr<IDimensionShape> shape = ShapeOf({0, 0}, {30, 40}, {0, 50});
    ASSERT_EQ(S_OK, shape->put_ExtensionLineAngle(1.5707963267948966));
    ASSERT_EQ(S_OK, Dim(linear.get())->putref_DimensionShape(shape.get()));
    ASSERT_EQ(S_OK, linear->Store());
    EXPECT_NEAR(30, Number(linear.get(), kDimFieldLength), 1e-9);
}

TEST_F(DimensionFeatureMeasured, TheGraphicIsGivenTheStoredLengthsAsThePartSays) {
    ComPtr<IFeatureClass> fc = NewClass();
    ComPtr<IFeature> f = StoredFeature(fc.get(), {0, 0}, {100, 0}, {50, 20}, 1);
    SetField(f.get(), kDimFieldLength, Variant(12.5));
    log_->Clear();
    ASSERT_EQ(S_OK, QueryAs<IRowEvents>(f.get())->OnInitialize());
    EXPECT_EQ("3 13 11:12.5 6 17 20 4 15 14 9", Slots());
    SetField(f.get(), kDimFieldLength, Variant(0.0));
    log_->Clear();
    ASSERT_EQ(S_OK, QueryAs<IRowEvents>(f.get())->OnInitialize());
    EXPECT_EQ("3 6 17 20 4 15 14 9", Slots());
    // A style gone missing: the graphic is not asked to measure.
    ASSERT_EQ(S_OK, StylesOf(fc.get())->DeleteStyle(1));
    log_->Clear();
    EXPECT_EQ(S_OK, Dim(f.get())->putref_DimensionShape(ShapeOf({0, 0}, {300, 0}, {5, 5}).get()));
    EXPECT_EQ("", Slots());
    EXPECT_EQ(100, Number(f.get(), kDimFieldLength));
}

TEST_F(DimensionFeatureMeasured, ThePixelsAreTheStylesAndInsideTheOutline) {
    ComPtr<IFeatureClass> fc = NewClass();
    ComPtr<IFeature> f = StoredFeature(fc.get(), {0, 0}, {8, 0}, {4, 2});
    ComPtr<IDisplay> display = Image();
    ASSERT_EQ(S_OK, Draw(f.get(), display.get()));
    auto pixels = Pixels(display.get());
    ASSERT_TRUE(pixels);
    // Everything in the style's colour (0x000080 as RGB 0x800000).
    std::map<DWORD, long> inks = Inks(*pixels);
    ASSERT_EQ(1u, inks.size());
    EXPECT_EQ(0x800000u, inks.begin()->first);
    EXPECT_GT(inks.begin()->second, 200);
    // Every inked pixel lies within a pixel of the stored outline.
    Outline outline(f.get(), display.get());
    ASSERT_TRUE(outline.ok());
    long outside = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 400; ++x) {
            if (pixels->Pixel(x, y) == 0xFFFFFF) continue;
            outside += !outline.Inside(x, y) && !outline.AtEdge(x, y);
        }
    EXPECT_EQ(0, outside);
}

TEST_F(DimensionFeatureMeasured, DisplaysLeaveOutTheirParts) {
    ComPtr<IFeatureClass> fc = NewClass();
    // The dimension line's row, left of the text, and a box about the end
    // arrow (the line's end at (8, 2)).
    const double metre = 96 / 0.0254 / 100;
    const int lineRow = int(std::lround(200 - (2 + 1.5) * metre));
    const int leftFrom = int((0.5 + 1.5) * metre), leftTo = int((2.5 + 1.5) * metre);
    const int endX = int((8 + 1.5) * metre);
    struct Case {
        const char* what;
        int slot;
        LONG value;
        bool line, endArrow;
    } cases[] = {
        {"all", -1, 0, true, true},
        {"no dimension line", kDimFieldDimDisplay, 3, false, true},
        {"begin arrow only", kDimFieldMarkerDisplay, 1, true, false},
    };
    long withArrow = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ComPtr<IFeature> f = StoredFeature(fc.get(), {0, 0}, {8, 0}, {4, 2});
        if (c.slot >= 0) {
            SetField(f.get(), c.slot, Variant(c.value));
            ASSERT_EQ(S_OK, f->Store());
        }
        ComPtr<IDisplay> display = Image();
        ASSERT_EQ(S_OK, Draw(f.get(), display.get()));
        auto pixels = Pixels(display.get());
        ASSERT_TRUE(pixels);
        long line = 0;
        for (int x = leftFrom; x < leftTo; ++x)
            for (int y = lineRow - 2; y <= lineRow + 2; ++y) line += pixels->Pixel(x, y) != 0xFFFFFF;
        EXPECT_EQ(c.line, line > (leftTo - leftFrom) / 2) << line;
        // Above and below the line near its end: the arrow's wings only.
        long arrow = 0;
        for (int x = endX - 12; x < endX - 2; ++x)
            for (int y = lineRow - 6; y <= lineRow + 6; ++y)
                if (std::abs(y - lineRow) > 1) arrow += pixels->Pixel(x, y) != 0xFFFFFF;
        if (c.slot < 0) withArrow = arrow;
        if (c.endArrow)
            EXPECT_GT(arrow, 4);
        else
            EXPECT_EQ(0, arrow) << withArrow;
    }
}

TEST_F(DimensionFeatureMeasured, ALineSymbolRecoloursEverythingAndTheStyleKeepsItsColours) {
    ComPtr<IFeatureClass> fc = NewClass();
    ComPtr<IFeature> f = StoredFeature(fc.get(), {0, 0}, {8, 0}, {4, 2});
    ComPtr<IDisplay> display = Image();
    ASSERT_EQ(S_OK, Draw(f.get(), display.get(), QueryAs<ISymbol>(LineOf(0x0000FF, 1).get()).get()));
    std::map<DWORD, long> inks = Inks(*Pixels(display.get()));
    ASSERT_EQ(1u, inks.size());
    EXPECT_EQ(0xFF0000u, inks.begin()->first);
    // The next drawing without a symbol has the style's own colour again.
    ComPtr<IDisplay> again = Image();
    ASSERT_EQ(S_OK, Draw(f.get(), again.get()));
    inks = Inks(*Pixels(again.get()));
    ASSERT_EQ(1u, inks.size());
    EXPECT_EQ(0x800000u, inks.begin()->first);
}

// A feature whose style is gone is drawn by the database's feature: its
// stored outline filled in red, whatever symbol is given, and nothing of
// the dimension graphic.
TEST_F(DimensionFeatureMeasured, AFeatureWhoseStyleIsGoneIsItsOutlineFilledInRed) {
    ComPtr<IFeatureClass> fc = NewClass();
    ComPtr<IFeature> f = StoredFeature(fc.get(), {0, 0}, {8, 0}, {4, 2}, 1);
    ASSERT_EQ(S_OK, StylesOf(fc.get())->DeleteStyle(1));
    ComPtr<IDisplay> display = Image();
    log_->Clear();
    ASSERT_EQ(S_OK, Draw(f.get(), display.get(), QueryAs<ISymbol>(LineOf(0xFF0000, 1).get()).get()));
    EXPECT_EQ("", Slots());
    auto pixels = Pixels(display.get());
    ASSERT_TRUE(pixels);
    std::map<DWORD, long> inks = Inks(*pixels);
    ASSERT_EQ(1u, inks.size());
    EXPECT_EQ(0xFF0000u, inks.begin()->first);
    // Red exactly where the outline is: every pixel inside it (but for
    // those within a pixel and a half of its edge) and none outside.
    Outline outline(f.get(), display.get());
    ASSERT_TRUE(outline.ok());
    long outside = 0, unpainted = 0, within = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 400; ++x) {
            if (outline.AtEdge(x, y)) continue;
            const bool in = outline.Inside(x, y), red = pixels->Pixel(x, y) == 0xFF0000;
            within += in;
            unpainted += in && !red;
            outside += !in && red;
        }
    EXPECT_GT(within, 100);
    EXPECT_EQ(0, unpainted);
    EXPECT_EQ(0, outside);
}

TEST_F(DimensionFeatureMeasured, AFailedPreparationLeavesTheReferenceScaleAsItWas) {
    ComPtr<IFeatureClass> fc = NewClass();
    ComPtr<IFeature> f = StoredFeature(fc.get(), {0, 0}, {8, 0}, {4, 2});
    ComPtr<IDisplay> display = Image();
    ComPtr<IDisplayTransformation> t;
    ASSERT_EQ(S_OK, display->get_DisplayTransformation(&t));
    ASSERT_EQ(S_OK, t->put_ReferenceScale(2500));
    ASSERT_EQ(S_OK, log_->FailSlot(15, E_ABORT));
    EXPECT_EQ(E_ABORT, Draw(f.get(), display.get()));
    double scale = 0;
    EXPECT_EQ(S_OK, t->get_ReferenceScale(&scale));
    EXPECT_EQ(2500, scale);
    EXPECT_TRUE(Inks(*Pixels(display.get())).empty());
    ASSERT_EQ(S_OK, log_->FailSlot(15, S_OK));
}

}  // namespace
}  // namespace grivex
