// What the display stand-in gives the drawing and editing of features: the
// invalid area with its readable log, the tracker's geometry on a display,
// the colours' null flag by its second slots, the solid fill under its
// colour-fill name, and text glyphs filled by the text symbol's fill symbol.
#include "objects_test_util.h"
#include "platform/gdi.h"
#include "platform/invalid_area.h"

namespace {

Ref<IGeometry> PointAt(double x, double y) {
    Ref<IPoint> p = Make<IPoint>(CLSID_Point);
    EXPECT_EQ(S_OK, p->PutCoords(x, y));
    return As<IGeometry>(p.get());
}
Ref<IColor> Colour(LONG rgb) {
    Ref<IColor> c = Make<IColor>(CLSID_RgbColor);
    EXPECT_EQ(S_OK, c->put_RGB(rgb));
    return c;
}

TEST(FeatureDrawingSlots, AreTheOnesCallersUse) {
    EXPECT_EQ(Slot(&IInvalidArea::get_Display), 3u);
    EXPECT_EQ(Slot(&IInvalidArea::putref_Display), 4u);
    EXPECT_EQ(Slot(&IInvalidArea::Add), 5u);
    EXPECT_EQ(Slot(&IEnvelopeTracker::QueryDisplayGeometry), 6u);
    EXPECT_EQ(Slot(&IColor::put_NullColor), 13u);
    EXPECT_EQ(Slot(&IColor::get_NullColor), 14u);
    EXPECT_EQ(Slot(&IFillSymbolColor::put_Outline), 6u);
}

TEST(InvalidArea, KeepsItsDisplayAndCopiesOfWhatIsAdded) {
    Ref<IInvalidArea> area = Make<IInvalidArea>(CLSID_InvalidArea);
    Ref<IInvalidAreaLog> log = As<IInvalidAreaLog>(area.get());
    ASSERT_TRUE(log);
    Ref<IDisplay> display;
    EXPECT_EQ(S_OK, area->get_Display(&display));
    EXPECT_FALSE(display);
    Ref<IDisplay> given = Make<IDisplay>(CLSID_Display);
    EXPECT_EQ(S_OK, CallSlot(area.get(), 4, static_cast<IDisplay*>(given.get())));
    EXPECT_EQ(S_OK, area->get_Display(&display));
    EXPECT_EQ(display.get(), given.get());

    Ref<IGeometry> point = PointAt(1, 2);
    EXPECT_EQ(S_OK, area->Add(point.get()));
    EXPECT_EQ(E_POINTER, area->Add(nullptr));
    As<IPoint>(point.get())->PutCoords(9, 9);  // the area keeps what it was given
    LONG n = 0;
    EXPECT_EQ(S_OK, log->get_GeometryCount(&n));
    EXPECT_EQ(1, n);
    Ref<IGeometry> kept;
    EXPECT_EQ(S_OK, log->get_Geometry(0, &kept));
    double x = 0, y = 0;
    As<IPoint>(kept.get())->QueryCoords(&x, &y);
    EXPECT_EQ(1, x);
    EXPECT_EQ(2, y);
    EXPECT_EQ(E_INVALIDARG, log->get_Geometry(1, &kept));
    EXPECT_FALSE(kept);
    EXPECT_EQ(S_OK, log->Clear());
    EXPECT_EQ(S_OK, log->get_GeometryCount(&n));
    EXPECT_EQ(0, n);
}

TEST(EnvelopeTracker, HandsOutACopyOfItsGeometryOnADisplay) {
    Ref<IEnvelopeTracker> tracker = Make<IEnvelopeTracker>(CLSID_EnvelopeTracker);
    Ref<IDisplay> display = Make<IDisplay>(CLSID_Display);
    Ref<IGeometry> out = PointAt(0, 0);
    EXPECT_EQ(S_FALSE, tracker->QueryDisplayGeometry(display.get(), &out));
    EXPECT_FALSE(out);
    Ref<IGeometry> held = PointAt(3, 4);
    tracker->put_Geometry(held.get());
    EXPECT_EQ(S_OK, CallSlot(tracker.get(), 6, static_cast<IDisplay*>(display.get()), static_cast<IGeometry**>(&out)));
    ASSERT_TRUE(out);
    EXPECT_NE(out.get(), held.get());
    double x = 0, y = 0;
    As<IPoint>(out.get())->QueryCoords(&x, &y);
    EXPECT_EQ(3, x);
    EXPECT_EQ(E_POINTER, tracker->QueryDisplayGeometry(display.get(), nullptr));
}

TEST(Colours, TheNullFlagIsTheNoColourFlagBySecondSlots) {
    Ref<IColor> c = Colour(0x123456);
    VARIANT_BOOL none = VARIANT_TRUE;
    EXPECT_EQ(S_OK, c->get_NullColor(&none));
    EXPECT_EQ(VARIANT_FALSE, none);
    EXPECT_EQ(S_OK, CallSlot(c.get(), 13, VARIANT_BOOL(VARIANT_TRUE)));
    EXPECT_EQ(S_OK, c->get_NoColor(&none));
    EXPECT_EQ(VARIANT_TRUE, none);
    EXPECT_EQ(S_OK, c->put_NoColor(VARIANT_FALSE));
    EXPECT_EQ(S_OK, CallSlot(c.get(), 14, &none));
    EXPECT_EQ(VARIANT_FALSE, none);
}

TEST(SolidFill, AnswersTheColourFillNameWithItsFillTable) {
    Ref<IFillSymbol> fill = Make<IFillSymbol>(CLSID_SolidFillSymbol);
    // Asked for only as the IUnknown it also is: its table is IFillSymbol's.
    Ref<IUnknown> colour;
    ASSERT_EQ(S_OK, fill->QueryInterface(IID_IFillSymbolColor, colour.out()));
    EXPECT_EQ(static_cast<void*>(colour.get()), static_cast<void*>(fill.get()));
    // The same table: slot 4 of either is the colour setter.
    EXPECT_EQ(S_OK, CallSlot(colour.get(), 4, static_cast<IColor*>(Colour(0x00FF00).get())));
    Ref<IColor> back;
    EXPECT_EQ(S_OK, fill->get_Color(&back));
    LONG rgb = 0;
    back->get_RGB(&rgb);
    EXPECT_EQ(0x00FF00, rgb);
    Ref<IUnknown> none;
    EXPECT_EQ(E_NOINTERFACE, Make<IUnknown>(CLSID_LineSymbol)->QueryInterface(IID_IFillSymbolColor, none.out()));
}

// The glyphs take the fill symbol's colour when one is set; a fill of the
// null colour paints none.
TEST(TextSymbolFill, GlyphsArePaintedInTheFillSymbolsColour) {
    const size_t handles = kgdi::LiveHandles();
    struct Case {
        const char* what;
        LONG fill;  // -1: no fill symbol, -2: a fill of the null colour
        DWORD ink;  // 0: nothing inked
    } cases[] = {{"own colour", -1, 0x0000FF}, {"fill colour", 0x00FF00, 0x00FF00}, {"null fill", -2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HDC dc = kgdi::CreateSurfaceDC(200, 100, 96, 0xFFFFFF);
        auto pixels = kgdi::SurfaceOf(dc);
        Ref<ITextSymbol> s = Make<ITextSymbol>(CLSID_TextSymbol);
        s->put_Size(30);
        s->put_Text(B(u"Fill"));
        s->put_Color(Colour(0xFF0000).get());  // blue, as 0x00BBGGRR
        if (c.fill != -1) {
            Ref<IFillSymbol> fill = Make<IFillSymbol>(CLSID_SolidFillSymbol);
            Ref<IColor> colour = Colour(c.fill == -2 ? 0 : c.fill);
            if (c.fill == -2) colour->put_NoColor(VARIANT_TRUE);
            fill->put_Color(colour.get());
            As<ITextSymbolFormatting>(s.get())->putref_FillSymbol(fill.get());
        }
        Ref<ISymbol> symbol = As<ISymbol>(s.get());
        ASSERT_EQ(S_OK, symbol->SetupDC(kgdi::ToLong(dc), nullptr));
        ASSERT_EQ(S_OK, symbol->Draw(PointAt(20, 70).get()));
        symbol->ResetDC();
        long inked = 0, other = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 200; ++x) {
                DWORD p = pixels->Pixel(x, y);
                if (p == 0xFFFFFF) continue;
                (p == c.ink ? inked : other)++;
            }
        EXPECT_EQ(0, other);
        if (c.ink) {
            EXPECT_GT(inked, 50);
        }
        DeleteDC(dc);
    }
    EXPECT_EQ(handles, kgdi::LiveHandles());
}

}  // namespace
