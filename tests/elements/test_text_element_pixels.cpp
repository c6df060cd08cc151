// What a text element draws on a display with an image: every inked pixel
// lies inside the bounds the element measures on that display.
#include <algorithm>

#include "element_fixture.h"
#include "platform/gdi.h"

namespace grivex::test {
namespace {

using TextElementPixels = ElementTest;

TEST_F(TextElementPixels, InkedPixelsLieInsideTheMeasuredBounds) {
    // Counted before the first display exists and compared after the loop, when the displays,
    // elements and symbols local to its body are gone; a higher count then means that a handle was
    // leaked.
    const size_t handles = kgdi::LiveHandles();
    struct Case {
        const char* what;
        ComPtr<IGeometry> geometry;
        const char16_t* text;
        double angle;
    } cases[] = {
        {"point", PointGeometry(200, 150), u"Pixels, gy", 0},
        {"turned", PointGeometry(200, 150), u"Turned text", 30},
        {"lines", PointGeometry(200, 150), u"One\r\nTwo lines\r\nThree", 0},
        {"path", LineGeometry({{40, 80}, {160, 200}, {360, 120}}), u"along a path of three", 0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        ComPtr<IDisplay> display = Create<IDisplay>(CLSID_Display);
        ASSERT_EQ(S_OK, QueryAs<IDisplaySurface>(display.get())->CreateImage(400, 300, 96));
        ComPtr<IDisplayTransformation> t;
        display->get_DisplayTransformation(&t);
        ASSERT_EQ(S_OK, t->put_VisibleBounds(Envelope(0, 0, 400, 300).get()));  // a map unit a pixel
        ComPtr<ITextElement> e = NewElement();
        ComPtr<ITextSymbol> s = Create<ITextSymbol>(CLSID_TextSymbol);
        s->put_Size(16);
        s->put_Angle(c.angle);
        ASSERT_EQ(S_OK, e->put_Symbol(s.get()));
        ASSERT_EQ(S_OK, e->put_Text(BString(c.text)));
        ASSERT_EQ(S_OK, QueryAs<IElement>(e.get())->put_Geometry(c.geometry.get()));
        ASSERT_EQ(S_OK, QueryAs<IElement>(e.get())->Draw(display.get(), nullptr));
        // Bounds depend on the display's scale and resolution, so they are measured on the one
        // that was drawn on.
        const WKSEnvelope b = BoundsOf(e.get(), display.get());
        LONG hdc = 0;
        display->get_hDC(&hdc);
        auto pixels = kgdi::SurfaceOf(kgdi::FromLong(hdc));
        ASSERT_TRUE(pixels);
        long inked = 0;
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 400; ++x) {
                // White is the untouched background; a pixel of any other colour counts as ink,
                // the pale edge of a letter too.
                if (pixels->Pixel(x, y) == 0xFFFFFF) continue;
                ++inked;
                // Pixel (x, y) covers map x to x + 1 and y 300 - y - 1 to 300 - y.
                ASSERT_GE(x + 1, b.XMin - 1) << x << "," << y;
                ASSERT_LE(x, b.XMax + 1) << x << "," << y;
                // Image rows count downwards and map y upwards, so row 0 covers y 299 to 300 and
                // row 299 covers 0 to 1. A pixel passes if it touches the bounds widened by one
                // unit on each side, which leaves room for rounding.
                ASSERT_GE(300 - y, b.YMin - 1) << x << "," << y;
                ASSERT_LE(300 - y - 1, b.YMax + 1) << x << "," << y;
            }
        // Without ink the loops would have nothing to check and would pass, so a minimum is asked
        // for.
        EXPECT_GT(inked, 50);
    }
    EXPECT_EQ(handles, kgdi::LiveHandles());
}

}  // namespace
}  // namespace grivex::test
