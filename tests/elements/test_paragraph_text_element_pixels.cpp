// What a paragraph element paints on a display with an image: its text
// only inside the columns (inset by the margin), the border along the frame
// grown by its gaps, the background inside it and the shadow, moved by its
// offsets, only where the background does not cover it.
#include <algorithm>
#include <set>

#include "elements/paragraph_text_element.h"
#include "element_fixture.h"
#include "platform/gdi.h"

namespace grivex::test {
namespace {

using ParagraphPixels = ElementTest;

// Colours as IColor takes them (0x00BBGGRR) and as the surface reads them
// (0x00RRGGBB).
struct Colour {
    LONG rgb;
    DWORD pixel;
};
constexpr Colour kText{0x0000FF, 0xFF0000}, kBorder{0xFF0000, 0x0000FF}, kBackground{0x00FF00, 0x00FF00},
    kShadow{0x808080, 0x808080};
constexpr DWORD kWhite = 0xFFFFFF;

ComPtr<IColor> ColourOf(const Colour& c) {
    ComPtr<IColor> color = Create<IColor>(CLSID_RgbColor);
    EXPECT_EQ(S_OK, color->put_RGB(c.rgb));
    return color;
}
ComPtr<IFillSymbol> Fill(const Colour& c) {
    ComPtr<IFillSymbol> fill = Create<IFillSymbol>(CLSID_SolidFillSymbol);
    EXPECT_EQ(S_OK, fill->put_Color(ColourOf(c).get()));
    return fill;
}

// A 400 × 200 image at 72 dots per inch showing map x 0 to 400 and y 0 to
// 200: a map unit, a point and a pixel are one; pixel (x, y) covers map x to
// x + 1 and 200 - y - 1 to 200 - y.
class Canvas {
public:
    Canvas() : display_(Create<IDisplay>(CLSID_Display)) {
        EXPECT_EQ(S_OK, QueryAs<IDisplaySurface>(display_.get())->CreateImage(400, 200, 72));
        ComPtr<IDisplayTransformation> t;
        display_->get_DisplayTransformation(&t);
        EXPECT_EQ(S_OK, t->put_VisibleBounds(Envelope(0, 0, 400, 200).get()));
        LONG hdc = 0;
        display_->get_hDC(&hdc);
        pixels_ = kgdi::SurfaceOf(kgdi::FromLong(hdc));
        EXPECT_TRUE(pixels_);
    }
    IDisplay* display() const { return display_.get(); }
    // The colour at map point (x, y).
    DWORD At(double x, double y) const { return pixels_->Pixel(int(x), int(200 - y)); }
    // The map x of every column that holds a pixel of the colour, with the
    // map y range of those pixels.
    struct Inked {
        std::set<int> columns;
        double yMin = 1e9, yMax = -1e9;
    };
    Inked Find(DWORD colour) const {
        Inked found;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 400; ++x)
                if (pixels_->Pixel(x, y) == colour) {
                    found.columns.insert(x);
                    found.yMin = std::min(found.yMin, 200.0 - y - 1);
                    found.yMax = std::max(found.yMax, 200.0 - y);
                }
        return found;
    }

private:
    ComPtr<IDisplay> display_;
    std::shared_ptr<kgdi::SurfaceContext> pixels_;
};

// Frame (20, 40)-(320, 160); three columns 12 apart, a margin of 4; a
// border of width 2 at a gap of 3, a background at no gap, a shadow moved
// by (6, -6); more text than the columns hold.
ComPtr<ITextElement> ThreeColumns() {
    ComPtr<ITextElement> e = Create<ITextElement>(CLSID_ParagraphTextElement);
    ComPtr<ITextSymbol> s = Create<ITextSymbol>(CLSID_TextSymbol);
    s->put_Size(10);
    s->put_Color(ColourOf(kText).get());
    EXPECT_EQ(S_OK, e->put_Symbol(s.get()));
    std::u16string text;
    for (int i = 0; i < 120; ++i) text += u"words flow ";
    EXPECT_EQ(S_OK, e->put_Text(BString(text.c_str())));
    EXPECT_EQ(S_OK, QueryAs<IElement>(e.get())->put_Geometry(QueryAs<IGeometry>(Envelope(20, 40, 320, 160).get()).get()));
    QueryAs<IColumnProperties>(e.get())->put_Count(3);
    QueryAs<IColumnProperties>(e.get())->put_Gap(12);
    QueryAs<IMarginProperties>(e.get())->put_Margin(4);

    ComPtr<IBorder> border = Create<IBorder>(CLSID_SymbolBorder);
    ComPtr<ILineSymbol> line = Create<ILineSymbol>(CLSID_LineSymbol);
    line->put_Color(ColourOf(kBorder).get());
    line->put_Width(2);
    QueryAs<IFrameDecoration>(border.get())->put_LineSymbol(line.get());
    QueryAs<IFrameGap>(border.get())->put_HorizontalGap(3);
    QueryAs<IFrameGap>(border.get())->put_VerticalGap(3);
    ComPtr<IBackground> background = Create<IBackground>(CLSID_SymbolBackground);
    QueryAs<ISymbolBackground>(background.get())->put_FillSymbol(Fill(kBackground).get());
    ComPtr<IShadow> shadow = Create<IShadow>(CLSID_SymbolShadow);
    QueryAs<ISymbolBackground>(shadow.get())->put_FillSymbol(Fill(kShadow).get());
    shadow->put_HorizontalOffset(6);
    shadow->put_VerticalOffset(-6);
    ComPtr<IFrameProperties> frame = QueryAs<IFrameProperties>(e.get());
    EXPECT_EQ(S_OK, frame->putref_Border(border.get()));
    EXPECT_EQ(S_OK, frame->putref_Background(background.get()));
    EXPECT_EQ(S_OK, frame->putref_Shadow(shadow.get()));
    return e;
}

TEST_F(ParagraphPixels, TextBorderBackgroundAndShadowWhereTheyBelong) {
    const size_t handles = kgdi::LiveHandles();
    {
        Canvas canvas;
        ComPtr<ITextElement> e = ThreeColumns();
        ASSERT_EQ(S_OK, QueryAs<IElement>(e.get())->Draw(canvas.display(), nullptr));

        // The text: in each of the three columns, none in the gaps, all
        // inside the frame inset by the margin.
        std::vector<WKSEnvelope> columns;
        ComPtr<IGeometryCollection> bag = QueryAs<IGeometryCollection>(
            static_cast<ParagraphTextElement*>(QueryAs<IParagraphTextElement>(e.get()).get())
                ->BuildColumns(GeometryOf(e.get()).get())
                .get());
        ASSERT_TRUE(bag);
        LONG n = 0;
        bag->get_GeometryCount(&n);
        ASSERT_EQ(3, n);
        for (LONG i = 0; i < n; ++i) {
            ComPtr<IGeometry> part;
            bag->get_Geometry(i, &part);
            ComPtr<IEnvelope> box;
            part->get_Envelope(&box);
            columns.push_back(CoordsOf(box.get()));
        }
        const Canvas::Inked text = canvas.Find(kText.pixel);
        ASSERT_FALSE(text.columns.empty());
        std::vector<int> perColumn(columns.size());
        for (int x : text.columns) {
            bool inside = false;
            for (size_t i = 0; i < columns.size(); ++i)
                if (x >= columns[i].XMin + 4 - 1 && x + 1 <= columns[i].XMax - 4 + 1) {
                    inside = true;
                    ++perColumn[i];
                }
            EXPECT_TRUE(inside) << "text at map x " << x;
        }
        for (size_t i = 0; i < columns.size(); ++i) EXPECT_GT(perColumn[i], 40) << "column " << i;
        EXPECT_GE(text.yMin, 40 + 4 - 1);
        EXPECT_LE(text.yMax, 160 - 4 + 1);

        // The border: the frame grown by 3 to (17, 37)-(323, 163), stroked
        // 2 wide about that, mitred at the corners.
        for (WKSPoint p : std::initializer_list<WKSPoint>{{17, 100}, {323, 100}, {170, 163}, {170, 37}, {16.5, 163.5}})
            EXPECT_EQ(kBorder.pixel, canvas.At(p.X, p.Y)) << p.X << "," << p.Y;
        // The background: the frame itself where no text is (a gap, the
        // margin), nothing between it and the border on the left and top.
        for (WKSPoint p : std::initializer_list<WKSPoint>{{118, 100}, {21, 100}, {170, 41}, {319, 159}})
            EXPECT_EQ(kBackground.pixel, canvas.At(p.X, p.Y)) << p.X << "," << p.Y;
        for (WKSPoint p : std::initializer_list<WKSPoint>{{19.5, 100}, {170, 161.5}, {14, 100}, {170, 166}})
            EXPECT_EQ(kWhite, canvas.At(p.X, p.Y)) << p.X << "," << p.Y;
        // The shadow: the frame grown by the larger gap (3), moved by (6, -6)
        // to (23, 31)-(329, 157), under the background and the border.
        for (WKSPoint p : std::initializer_list<WKSPoint>{{321, 100}, {326.5, 100}, {170, 33.5}, {24.5, 32.5},
                                                          {328.5, 31.5}})
            EXPECT_EQ(kShadow.pixel, canvas.At(p.X, p.Y)) << p.X << "," << p.Y;
        for (WKSPoint p : std::initializer_list<WKSPoint>{{330.5, 100}, {170, 29.5}, {21.5, 32.5}, {326.5, 158.5}})
            EXPECT_EQ(kWhite, canvas.At(p.X, p.Y)) << p.X << "," << p.Y;
    }
    EXPECT_EQ(handles, kgdi::LiveHandles());
}

}  // namespace
}  // namespace grivex::test
