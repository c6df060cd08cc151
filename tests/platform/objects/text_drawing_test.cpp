// A text symbol draws its layout glyph for glyph on a surface context:
// pixels of its colour or untouched, inside what it measures, the same on
// every drawing.
#include <cmath>
#include <memory>

#include "objects_test_util.h"
#include "platform/gdi.h"
#include "platform/text.h"

namespace {

// Surfaces are filled with this value, so any other pixel counts as ink and a symbol drawn in
// white would go unnoticed. Pixels are read with red in the high byte, while put_RGB takes red in
// the low byte: the 255 given to Symbol comes back as 0xFF0000.
constexpr DWORD kWhite = 0xFFFFFF;

// A white surface context, ended with the test.
struct Surface {
    // Owned by this struct, whose destructor deletes it. The helpers therefore take a Surface by
    // reference, as a copy would delete the same context again.
    HDC dc;
    std::shared_ptr<kgdi::SurfaceContext> pixels;
    // The check is an EXPECT because the ASSERT macros return from the function, which a
    // constructor does not allow.
    Surface(int width, int height, int dpi) : dc(kgdi::CreateSurfaceDC(width, height, dpi, kWhite)) {
        pixels = kgdi::SurfaceOf(dc);
        EXPECT_TRUE(pixels);
    }
    ~Surface() { DeleteDC(dc); }
    LONG Handle() const { return kgdi::ToLong(dc); }
    // The box of the pixels that are not white (xmax, ymax inclusive);
    // empty when none is.
    struct Inked {
        // The start values lie beyond the surfaces' coordinates, so the first inked pixel replaces
        // all four. They mean nothing while count is 0.
        int xmin = 1 << 30, ymin = 1 << 30, xmax = -1, ymax = -1;
        long count = 0;
        bool empty() const { return count == 0; }
    };
    // Scans the whole surface. Two inked pixels at x 3 and 7 of row 5 give xmin 3, xmax 7 and
    // count 2; as xmax is inclusive, the box's right edge is 8.
    Inked Ink() const {
        Inked box;
        for (int y = 0; y < pixels->Height(); ++y)
            for (int x = 0; x < pixels->Width(); ++x)
                if (pixels->Pixel(x, y) != kWhite) {
                    box.xmin = std::min(box.xmin, x);
                    box.xmax = std::max(box.xmax, x);
                    box.ymin = std::min(box.ymin, y);
                    box.ymax = std::max(box.ymax, y);
                    ++box.count;
                }
        return box;
    }
};

Ref<IPoint> At(double x, double y) {
    Ref<IPoint> p = Make<IPoint>(CLSID_Point);
    EXPECT_EQ(S_OK, p->PutCoords(x, y));
    return p;
}
// The default alignments put the left end of the baseline on the point given to Draw.
Ref<ITextSymbol> Symbol(const char16_t* text, double size, LONG rgb, LONG horizontal = 0, LONG vertical = 2) {
    Ref<ITextSymbol> s = Make<ITextSymbol>(CLSID_TextSymbol);
    s->put_Text(B(text));
    s->put_Size(size);
    Ref<IRgbColor> c = Make<IRgbColor>(CLSID_RgbColor);
    c->put_RGB(rgb);
    s->put_Color(c.get());
    s->put_HorizontalAlignment(horizontal);
    s->put_VerticalAlignment(vertical);
    return s;
}
// Draws the symbol at a geometry on the surface, without a transformation:
// the coordinates are pixels.
HRESULT DrawOn(ITextSymbol* s, const Surface& surface, IGeometry* at) {
    Ref<ISymbol> symbol = As<ISymbol>(s);
    HRESULT hr = symbol->SetupDC(surface.Handle(), nullptr);
    // Nothing was set up in this case, so there is nothing to reset.
    if (FAILED(hr)) return hr;
    hr = symbol->Draw(at);
    // Runs even when Draw failed: a symbol still set up refuses the next SetupDC with E_FAIL, and
    // the tests draw one symbol several times. The result returned stays that of Draw.
    symbol->ResetDC();
    return hr;
}
// The measured boundary's envelope in pixels.
WKSEnvelope BoundaryOf(ITextSymbol* s, const Surface& surface, IGeometry* at) {
    Ref<IPolygon> boundary = Make<IPolygon>(CLSID_Polygon);
    // With no transformation the boundary comes in device pixels at the context's resolution, so
    // it compares directly with Ink().
    EXPECT_EQ(S_OK, As<ISymbol>(s)->QueryBoundary(surface.Handle(), nullptr, at, boundary.get()));
    Ref<IEnvelope> e;
    EXPECT_EQ(S_OK, As<IGeometry>(boundary.get())->get_Envelope(&e));
    // Comparisons with NaN are false, so coordinates that were never filled in make ExpectInside
    // fail instead of passing by chance.
    WKSEnvelope b{NAN, NAN, NAN, NAN};
    e->QueryCoords(&b.XMin, &b.YMin, &b.XMax, &b.YMax);
    return b;
}
void ExpectInside(const Surface::Inked& ink, const WKSEnvelope& b) {
    // Needed first: an empty box has xmin 1 << 30 and xmax -1, which would satisfy the four
    // comparisons below without any ink.
    ASSERT_FALSE(ink.empty());
    // One pixel of slack on each side for rounding. A boundary from 40.3 to 90.2 admits ink from
    // pixel 39 up to and including pixel 91.
    EXPECT_GE(ink.xmin, std::floor(b.XMin) - 1);
    EXPECT_LE(ink.xmax + 1, std::ceil(b.XMax) + 1);
    EXPECT_GE(ink.ymin, std::floor(b.YMin) - 1);
    EXPECT_LE(ink.ymax + 1, std::ceil(b.YMax) + 1);
}

TEST(TextDrawing, AFullBlockIsItsColourWithinItsInkBox) {
    // Counted before the inner block, whose end destroys the surface and the symbol, so that the
    // comparison after it shows whether a handle was left behind.
    const size_t handles = kgdi::LiveHandles();
    {
        Surface surface(200, 200, 96);  // 72 points: 96 pixels
        Ref<ITextSymbol> s = Symbol(u"\u2588", 72, 255);
        Ref<IGeometry> at = As<IGeometry>(At(40, 150).get());
        ASSERT_EQ(S_OK, DrawOn(s.get(), surface, at.get()));
        // The layout's ink box in pixels: points × 96/72 from the origin, y down.
        ktext::Style style;
        style.size = 72;
        ktext::Layout layout;
        // Lays out the same text at the same size on its own, which gives an expected box that
        // does not come from the drawing.
        ASSERT_TRUE(ktext::LayOut(u"\u2588", style, &layout));
        const ktext::Box ink = layout.ink;
        const double k = 96.0 / 72.0;
        const double x0 = 40 + ink.xmin * k, x1 = 40 + ink.xmax * k;
        // Layout y grows upwards and device y downwards, so the ink's ymax gives the top edge. An
        // ymax of 54 points would be 72 pixels, with the top at 150 - 72 = 78.
        const double y0 = 150 - ink.ymax * k, y1 = 150 - ink.ymin * k;
        Surface::Inked drawn = surface.Ink();
        ASSERT_FALSE(drawn.empty());
        EXPECT_NEAR(x0, drawn.xmin, 1.0);
        // The last inked pixel is inclusive and the expected edge is not, hence the + 1.
        EXPECT_NEAR(x1, drawn.xmax + 1, 1.0);
        EXPECT_NEAR(y0, drawn.ymin, 1.0);
        EXPECT_NEAR(y1, drawn.ymax + 1, 1.0);
        // Keeps clear of the edges, where rounding decides whether a pixel is painted. With y0 =
        // 60.2 and y1 = 150.7 the rows checked are 62 to 148.
        for (int y = int(std::ceil(y0)) + 1; y < int(y1) - 1; ++y)
            for (int x = int(std::ceil(x0)) + 1; x < int(x1) - 1; ++x) ASSERT_EQ(0xFF0000u, surface.pixels->Pixel(x, y)) << x << "," << y;
        // Every pixel is red or untouched: no antialiasing.
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x) {
                const DWORD p = surface.pixels->Pixel(x, y);
                ASSERT_TRUE(p == kWhite || p == 0xFF0000u) << x << "," << y;
            }
    }
    EXPECT_EQ(handles, kgdi::LiveHandles());
}

TEST(TextDrawing, InkStaysInsideTheBoundaryAndRepeatsExactly) {
    struct Case {
        const char* what;
        const char16_t* text;
        double angle;
        LONG horizontal, vertical;
    } cases[] = {
        {"point", u"Hello, gy", 0, 1, 2},
        {"turned", u"Tilted text", 33, 0, 1},
        {"lines", u"First line\r\nsecond, longer line", 0, 2, 0},
        {"turned lines", u"Ab\r\nCdefgh", -120, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Two fresh surfaces, so the second drawing cannot be hidden by the pixels of the first.
        Surface once(300, 300, 96), again(300, 300, 96);
        Ref<ITextSymbol> s = Symbol(c.text, 14, 0x00FF00, c.horizontal, c.vertical);
        s->put_Angle(c.angle);
        Ref<IGeometry> at = As<IGeometry>(At(150, 150).get());
        ASSERT_EQ(S_OK, DrawOn(s.get(), once, at.get()));
        // The same symbol object draws again after its reset; state left over from the first
        // drawing would show as a differing pixel.
        ASSERT_EQ(S_OK, DrawOn(s.get(), again, at.get()));
        ExpectInside(once.Ink(), BoundaryOf(s.get(), once, at.get()));
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 300; ++x) ASSERT_EQ(once.pixels->Pixel(x, y), again.pixels->Pixel(x, y));
    }
    // Along a path.
    Surface surface(300, 300, 96);
    // Three points are needed here: a line of two points is treated as a straight baseline and
    // would not test glyphs placed along a path.
    Ref<IPointCollection> path = Make<IPointCollection>(CLSID_Polyline);
    WKSPoint points[] = {{20, 200}, {120, 120}, {280, 160}};
    ASSERT_EQ(S_OK, path->AddWKSPoints(3, points));
    Ref<ITextSymbol> s = Symbol(u"along the way", 16, 0, 1, 2);
    ASSERT_EQ(S_OK, DrawOn(s.get(), surface, As<IGeometry>(path.get()).get()));
    ExpectInside(surface.Ink(), BoundaryOf(s.get(), surface, As<IGeometry>(path.get()).get()));
}

TEST(TextDrawing, AKernedPairIsDrawnNarrowerThanItsAdvances) {
    auto width = [](bool kerning) {
        // At 40 points and 96 dots per inch the em is about 53 pixels, so the pair fits well
        // inside 300. Clipped ink would spoil the comparison of widths.
        Surface surface(300, 100, 96);
        Ref<ITextSymbol> s = Symbol(u"AV", 40, 0);
        As<ITextSymbolFormatting>(s.get())->put_Kerning(kerning ? VARIANT_TRUE : VARIANT_FALSE);
        EXPECT_EQ(S_OK, DrawOn(s.get(), surface, As<IGeometry>(At(10, 80).get()).get()));
        Surface::Inked ink = surface.Ink();
        // One less than the number of columns, as xmax is inclusive; both widths are short by the
        // same one.
        return ink.xmax - ink.xmin;
    };
    EXPECT_LT(width(true), width(false));
}

TEST(TextDrawing, TheDirectionFlagTurnsUpsideDownTextUpright) {
    // An upper half block about its centre: above the centre when upright.
    auto inkCentre = [](double angle, bool flag) {
        Surface surface(200, 200, 96);
        // Centred both ways on the point, so a half turn carries the ink from above the point to
        // below it and does not shift the text's cell.
        Ref<ITextSymbol> s = Symbol(u"\u2580", 40, 0, 1, 1);
        s->put_Angle(angle);
        As<ITextDirectionFlag>(s.get())->put_Flag(flag ? VARIANT_TRUE : VARIANT_FALSE);
        EXPECT_EQ(S_OK, DrawOn(s.get(), surface, As<IGeometry>(At(100, 100).get()).get()));
        Surface::Inked ink = surface.Ink();
        return std::make_pair((ink.xmin + ink.xmax) / 2.0, (ink.ymin + ink.ymax) / 2.0);
    };
    // Device y grows downwards, so a smaller y is higher up.
    auto above = [&](double angle, bool flag) { return inkCentre(angle, flag).second < 100; };
    EXPECT_TRUE(above(0, false));
    EXPECT_TRUE(above(0, true));
    EXPECT_FALSE(above(180, false));
    EXPECT_TRUE(above(180, true));
    // -170 is the same direction as 190, so the flag must also work for negative angles and for
    // text that is not exactly upside down.
    EXPECT_TRUE(above(-170, true));
    // 90 and 270 themselves are not turned: the flag changes nothing there.
    EXPECT_EQ(inkCentre(270, false), inkCentre(270, true));
    EXPECT_EQ(inkCentre(90, false), inkCentre(90, true));
}

TEST(TextDrawing, UnderlinesTransparencyAndFailures) {
    Surface plain(200, 100, 96), underlined(200, 100, 96);
    Ref<ITextSymbol> s = Symbol(u"un", 30, 0);
    ASSERT_EQ(S_OK, DrawOn(s.get(), plain, As<IGeometry>(At(10, 60).get()).get()));
    Ref<IFont> font = Make<IFont>(CLSID_StdFont);
    font->put_Underline(TRUE);
    CY size;
    // CY counts ten-thousandths, so 300000 is 30.
    size.int64 = 300000;  // 30 points: the symbol's size stays
    font->put_Size(size);
    s->put_Font(As<IFontDisp>(font.get()).get());
    ASSERT_EQ(S_OK, DrawOn(s.get(), underlined, As<IGeometry>(At(10, 60).get()).get()));
    // Neither letter of "un" descends below the baseline, so lower ink can only be the underline.
    EXPECT_GT(underlined.Ink().ymax, plain.Ink().ymax);  // below the baseline
    EXPECT_GT(underlined.Ink().count, plain.Ink().count);

    // A colour of transparency 0 paints nothing.
    Surface clear(100, 100, 96);
    Ref<IRgbColor> c = Make<IRgbColor>(CLSID_RgbColor);
    c->put_Transparency(0);
    // The symbol still has the underlined font, so this covers the line as well as the glyphs.
    s->put_Color(c.get());
    ASSERT_EQ(S_OK, DrawOn(s.get(), clear, As<IGeometry>(At(10, 60).get()).get()));
    EXPECT_TRUE(clear.Ink().empty());

    // The last DrawOn ended with ResetDC, which is why the first Draw below must fail.
    Ref<ISymbol> symbol = As<ISymbol>(s.get());
    EXPECT_EQ(E_FAIL, symbol->Draw(As<IGeometry>(At(0, 0).get()).get()));  // not set up
    ASSERT_EQ(S_OK, symbol->SetupDC(clear.Handle(), nullptr));
    EXPECT_EQ(E_POINTER, symbol->Draw(nullptr));
    EXPECT_EQ(S_OK, symbol->Draw(As<IGeometry>(Make<IPoint>(CLSID_Point).get()).get()));  // empty: nothing
    // Ends the set-up made by hand above while the surface's context still exists.
    EXPECT_EQ(S_OK, symbol->ResetDC());
}

TEST(Display, DrawsIntoItsImageThroughItsTransformation) {
    const size_t handles = kgdi::LiveHandles();
    {
        Ref<IDisplay> d = Make<IDisplay>(CLSID_Display);
        Ref<IDisplaySurface> surface = As<IDisplaySurface>(d.get());
        ASSERT_TRUE(surface);
        // Starts at a value other than 0, so the 0 expected below must have been written by the
        // call.
        LONG hdc = -1;
        EXPECT_EQ(S_OK, d->get_hDC(&hdc));
        EXPECT_EQ(0, hdc);
        // Each row spoils one argument and keeps the other two usable, so a refusal points to that
        // argument. Both 16385 pixels and 0.4 dots per inch are refused.
        struct Bad {
            LONG w, h;
            double dpi;
        } bad[] = {{0, 10, 96}, {10, -1, 96}, {16385, 10, 96}, {10, 10, 0}, {10, 10, 0.4}, {10, 10, NAN}};
        for (const Bad& b : bad) EXPECT_EQ(E_INVALIDARG, surface->CreateImage(b.w, b.h, b.dpi));
        EXPECT_EQ(E_INVALIDARG, surface->DrawInto(12345));
        // At 72 dots per inch a point is a pixel, so the 20 point block below has an em of 20
        // pixels.
        ASSERT_EQ(S_OK, surface->CreateImage(200, 100, 72));
        ASSERT_EQ(S_OK, d->get_hDC(&hdc));
        std::shared_ptr<kgdi::SurfaceContext> pixels = kgdi::SurfaceOf(kgdi::FromLong(hdc));
        ASSERT_TRUE(pixels);
        EXPECT_EQ(kWhite, pixels->Pixel(0, 0));
        Ref<IDisplayTransformation> t;
        d->get_DisplayTransformation(&t);
        // Creating the image must also have set the transformation's frame and resolution; the
        // test has set neither itself.
        RECT frame{};
        t->get_DeviceFrame(&frame);
        EXPECT_EQ(200, frame.right);
        EXPECT_EQ(100, frame.bottom);
        double dpi = 0;
        t->get_Resolution(&dpi);
        EXPECT_EQ(72.0, dpi);
        Ref<IEnvelope> visible = Make<IEnvelope>(CLSID_Envelope);
        // Has the proportions of the 200 by 100 frame, so both axes get the same scale. Map y
        // grows upwards: (1000, 500) falls on column 100 and row 100 - 50 = 50.
        visible->PutCoords(0, 0, 2000, 1000);  // ten map units a pixel
        t->put_VisibleBounds(visible.get());

        Ref<ITextSymbol> s = Symbol(u"x", 20, 255);
        ASSERT_EQ(S_OK, d->SetSymbol(As<ISymbol>(s.get()).get()));
        // A point given to DrawPolyline draws nothing.
        ASSERT_EQ(S_OK, d->DrawPolyline(As<IGeometry>(At(1000, 500).get()).get()));
        // The very pixel that DrawText paints next, so a polyline call that drew the symbol would
        // be caught here.
        EXPECT_EQ(kWhite, pixels->Pixel(105, 45));
        ASSERT_EQ(S_OK, d->DrawText(As<IGeometry>(At(1000, 500).get()).get(), B(u"\u2588")));
        // The block at map point (1000, 500), pixel (100, 50), left on its baseline.
        EXPECT_EQ(0xFF0000u, pixels->Pixel(105, 45));
        BString own;
        s->get_Text(&own);
        EXPECT_EQ("x", Utf8(own));  // the text was lent for the call
        // Without a symbol nothing is drawn (but the call is recorded).
        ASSERT_EQ(S_OK, d->SetSymbol(nullptr));
        ASSERT_EQ(S_OK, d->DrawText(As<IGeometry>(At(1600, 500).get()).get(), B(u"\u2588")));
        // Map x 1600 is column 160; the pixel is again five to the right of the point and five
        // above the baseline, where a block would have been painted.
        EXPECT_EQ(kWhite, pixels->Pixel(165, 45));
        LONG calls = 0;
        As<IDisplayRecord>(d.get())->get_CallCount(&calls);
        // One DrawPolyline and two DrawText calls; setting a symbol is not counted.
        EXPECT_EQ(3, calls);
        // Drawing into a context of the caller's leaves it to the caller.
        HDC mine = kgdi::CreateSurfaceDC(50, 40, 96, kWhite);
        ASSERT_EQ(S_OK, surface->DrawInto(kgdi::ToLong(mine)));
        t->get_DeviceFrame(&frame);
        EXPECT_EQ(40, frame.bottom);
        // Passing 0 detaches the display, after which get_hDC gives 0 as it did before an image
        // existed.
        ASSERT_EQ(S_OK, surface->DrawInto(0));
        EXPECT_EQ(S_OK, d->get_hDC(&hdc));
        EXPECT_EQ(0, hdc);
        EXPECT_TRUE(kgdi::SurfaceOf(mine));
        // The test made this context and must delete it before the handles are compared.
        DeleteDC(mine);
    }
    EXPECT_EQ(handles, kgdi::LiveHandles());
}

}  // namespace
