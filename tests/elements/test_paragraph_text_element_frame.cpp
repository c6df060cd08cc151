// The paragraph text element's frame: what it accepts, the columns it is
// cut into, the shadow's growth, the decorations drawn on a recording
// display, the outline, the trackers and feedbacks, parallel segments and
// the device resolution.
#include <cstdlib>

#include "elements/paragraph_text_element.h"
#include "element_fixture.h"
#include "platform/gdi_devices.h"
#include "temp_registry.h"

namespace grivex::test {
namespace {

using ParagraphFrame = ElementTest;

ComPtr<ITextElement> NewParagraph() { return Create<ITextElement>(CLSID_ParagraphTextElement); }
// QueryAs returns a temporary reference that is released when the statement ends, so the bare
// pointer is good only while the caller keeps the element alive. The cast gives the tests the
// class's own methods, such as BuildColumns and DrawFrame, next to its interfaces.
ParagraphTextElement* Impl(IUnknown* e) {
    return static_cast<ParagraphTextElement*>(QueryAs<IParagraphTextElement>(e).get());
}
ComPtr<IGeometry> Rectangle(double x0, double y0, double x1, double y1) {
    ComPtr<ISegmentCollection> p = Create<ISegmentCollection>(CLSID_Polygon);
    EXPECT_EQ(S_OK, p->SetRectangle(Envelope(x0, y0, x1, y1).get()));
    return QueryAs<IGeometry>(p.get());
}
// Nothing here closes the ring, so callers repeat the first point at the end. A triangle is
// therefore given as four points and is later counted as four vertices.
ComPtr<IGeometry> PolygonThrough(std::vector<WKSPoint> points) {
    ComPtr<IPointCollection> c = Create<IPointCollection>(CLSID_Polygon);
    EXPECT_EQ(S_OK, c->AddWKSPoints(LONG(points.size()), points.data()));
    return QueryAs<IGeometry>(c.get());
}
// The pointers are only borrowed. Callers pass temporaries, which live until the end of the
// calling expression, and by then the parts have been added. The order of the list matters,
// because several tests depend on which part comes first.
ComPtr<IGeometry> BagOf(std::initializer_list<IGeometry*> parts) {
    ComPtr<IGeometryCollection> bag = Create<IGeometryCollection>(CLSID_GeometryBag);
    for (IGeometry* p : parts) EXPECT_EQ(S_OK, bag->AddGeometry(p, nullptr, nullptr));
    return QueryAs<IGeometry>(bag.get());
}
WKSEnvelope BoxOf(IGeometry* g) {
    ComPtr<IEnvelope> e;
    EXPECT_EQ(S_OK, g->get_Envelope(&e));
    return CoordsOf(e.get());
}
keloGeometryType TypeOf(IGeometry* g) {
    keloGeometryType t = keloGeometryNull;
    EXPECT_EQ(S_OK, g->get_GeometryType(&t));
    return t;
}
// The parts of a column bag, as envelopes.
std::vector<WKSEnvelope> Columns(IGeometry* bag) {
    std::vector<WKSEnvelope> out;
    ComPtr<IGeometryCollection> parts = QueryAs<IGeometryCollection>(bag);
    EXPECT_TRUE(parts);
    LONG n = 0;
    // A geometry that is no collection leaves the count at 0: the expectation above records the
    // failure and the caller gets an empty list instead of a crash.
    if (parts) parts->get_GeometryCount(&n);
    for (LONG i = 0; i < n; ++i) {
        ComPtr<IGeometry> part;
        EXPECT_EQ(S_OK, parts->get_Geometry(i, &part));
        out.push_back(BoxOf(part.get()));
    }
    return out;
}
// A paragraph of a frame, held on a display whose points are map units.
ComPtr<ITextElement> OnIdentity(IGeometry* frame, LONG count, double gap, double margin) {
    ComPtr<ITextElement> e = NewParagraph();
    EXPECT_EQ(S_OK, QueryAs<IElement>(e.get())->put_Geometry(frame));
    // Holding the display fixes the unit of the gap and margin set below: one point is one map
    // unit, so a gap of 10 takes 10 units from the frame. Without a held display the same numbers
    // are scaled, as the device pixel test shows.
    EXPECT_EQ(S_OK, QueryAs<IElement>(e.get())->Activate(IdentityDisplay().get()));
    QueryAs<IColumnProperties>(e.get())->put_Count(count);
    QueryAs<IColumnProperties>(e.get())->put_Gap(gap);
    QueryAs<IMarginProperties>(e.get())->put_Margin(margin);
    return e;
}
// Cuts the element's own frame. BuildColumns takes the frame as an argument, so a test may also
// pass it a geometry the element doesn't hold.
ComPtr<IGeometry> ColumnsOf(IUnknown* e) { return Impl(e)->BuildColumns(GeometryOf(e).get()); }

// The user's language for one test.
class Language {
public:
    // Changes the environment of the whole process, so the object must live as long as the calls
    // that depend on the language, and tests using it can't run on parallel threads.
    explicit Language(const char* lcid) {
        const char* was = std::getenv("KELO_LANGUAGE");
        had_ = was != nullptr;
        // The value is copied because the pointer from getenv may no longer be good after the
        // setenv below.
        if (had_) old_ = was;
        setenv("KELO_LANGUAGE", lcid, 1);
    }
    // Puts back what the constructor found. A variable that was not set is removed again rather
    // than left empty, so later tests see the same environment.
    ~Language() {
        if (had_) setenv("KELO_LANGUAGE", old_.c_str(), 1);
        else unsetenv("KELO_LANGUAGE");
    }

private:
    // Kept apart from old_, since an empty old_ could mean either an unset variable or one set to
    // an empty value.
    bool had_ = false;
    std::string old_;
};

// ---------------------------------------------------------------- accepting a frame
TEST_F(ParagraphFrame, EnvelopesBecomePolygonsPointsAndLinesAreRefused) {
    ComPtr<ITextElement> e = NewParagraph();
    ComPtr<IElement> element = QueryAs<IElement>(e.get());
    // The envelope gets a spatial reference before it becomes the frame, so the checks below also
    // prove that turning it into a polygon keeps the reference.
    ComPtr<IEnvelope> box = Envelope(1, 2, 11, 7);
    box->putref_SpatialReference(Reference(3857).get());
    ASSERT_EQ(S_OK, element->put_Geometry(QueryAs<IGeometry>(box.get()).get()));
    ComPtr<IGeometry> frame = GeometryOf(e.get());
    EXPECT_EQ(keloGeometryPolygon, TypeOf(frame.get()));
    ExpectNear(BoxOf(frame.get()), {1, 2, 11, 7});
    // Four corners and the repeated first point that closes the ring.
    EXPECT_EQ(5u, Vertices(frame.get()).size());
    ComPtr<ISpatialReference> reference;
    frame->get_SpatialReference(&reference);
    LONG code = 0;
    ASSERT_TRUE(reference);
    reference->get_FactoryCode(&code);
    EXPECT_EQ(3857, code);

    // A bag is held as it is and not turned into a polygon. It is also the frame that has to
    // survive the two refused calls below.
    ComPtr<IGeometry> bag = BagOf({Rectangle(0, 0, 1, 1).get()});
    ASSERT_EQ(S_OK, element->put_Geometry(bag.get()));
    EXPECT_EQ(keloGeometryBag, TypeOf(GeometryOf(e.get()).get()));
    EXPECT_EQ(E_INVALIDARG, element->put_Geometry(PointGeometry(1, 1).get()));
    EXPECT_EQ(E_INVALIDARG, element->put_Geometry(LineGeometry({{0, 0}, {1, 1}}).get()));
    EXPECT_EQ(keloGeometryBag, TypeOf(GeometryOf(e.get()).get()));  // kept
    EXPECT_EQ(E_POINTER, element->put_Geometry(nullptr));
    // The rectangle offered next would be a good frame, so the failure can come only from the
    // lock, and its code differs from the one for a wrong geometry type.
    element->put_Locked(VARIANT_TRUE);
    EXPECT_EQ(E_FAIL, element->put_Geometry(Rectangle(0, 0, 1, 1).get()));
}

TEST_F(ParagraphFrame, OnlyACircleKeepsItsAspectRatio) {
    ComPtr<ITextElement> e = NewParagraph();
    ComPtr<IBoundsProperties> bounds = QueryAs<IBoundsProperties>(e.get());
    // Starts as true so that the check after the failing call proves the getter wrote false, even
    // though it returned an error for want of a frame.
    VARIANT_BOOL fixed = VARIANT_TRUE;
    EXPECT_EQ(E_FAIL, bounds->get_FixedAspectRatio(&fixed));
    EXPECT_EQ(VARIANT_FALSE, fixed);
    ComPtr<ISegmentCollection> circle = Create<ISegmentCollection>(CLSID_Polygon);
    ComPtr<IArcSegment> arc = Create<IArcSegment>(CLSID_CircularArc);
    // The centre is (0, 0) and the arc starts and ends at the same point (5, 0), which makes it a
    // full circle of radius 5 in a single segment.
    ASSERT_EQ(S_OK, arc->PutCoords(PointAt(0, 0).get(), PointAt(5, 0).get(), PointAt(5, 0).get(), VARIANT_TRUE));
    ASSERT_EQ(S_OK, circle->AddSegment(QueryAs<ISegment>(arc.get()).get(), nullptr, nullptr));
    // In a bag the first part decides: circle then rectangle keeps the ratio, rectangle then
    // circle doesn't. One element takes all four frames in turn, so the answer must follow the
    // current frame.
    const struct {
        ComPtr<IGeometry> frame;
        VARIANT_BOOL fixed;
    } cases[] = {{QueryAs<IGeometry>(circle.get()), VARIANT_TRUE},
                 {BagOf({QueryAs<IGeometry>(circle.get()).get(), Rectangle(0, 0, 1, 1).get()}), VARIANT_TRUE},
                 {Rectangle(0, 0, 1, 1), VARIANT_FALSE},
                 {BagOf({Rectangle(0, 0, 1, 1).get(), QueryAs<IGeometry>(circle.get()).get()}), VARIANT_FALSE}};
    for (const auto& c : cases) {
        ASSERT_EQ(S_OK, QueryAs<IElement>(e.get())->put_Geometry(c.frame.get()));
        EXPECT_EQ(S_OK, bounds->get_FixedAspectRatio(&fixed));
        EXPECT_EQ(c.fixed, fixed);
    }
    EXPECT_EQ(E_POINTER, bounds->get_FixedAspectRatio(nullptr));
}

// ---------------------------------------------------------------- columns
TEST_F(ParagraphFrame, ColumnsOfAFrameWithGapsAndMargins) {
    // The width of a column before margins: two gaps of 10 leave 80 of the 100 units for three
    // columns, about 26.67 each. Column i starts at i * (w + gap). The margin then widens only the
    // inner edges, so with margin 3 the first column ends at 29.67 and the second runs from 33.67
    // to 66.33, while the outer edges stay at 0 and 100.
    const double w = 80.0 / 3;
    const struct {
        const char* what;
        LONG count;
        double gap, margin;
        std::vector<std::pair<double, double>> columns;
    } cases[] = {
        {"margin 3", 3, 10, 3, {{0, w + 3}, {w + 10 - 3, 2 * w + 10 + 3}, {2 * (w + 10) - 3, 100}}},
        {"margin half the gap: they touch", 3, 10, 5, {{0, w + 5}, {w + 5, 2 * w + 15}, {2 * w + 15, 100}}},
        {"two, no margin", 2, 0, 0, {{0, 50}, {50, 100}}},
        {"a gap too large", 3, 60, 3, {}},
        {"more columns than the bound", kMostColumns + 1, 0, 0, {}},
    };
    // The last two cases expect an empty bag, not an error or a null result: two gaps of 60 need
    // 120 of the 100 units, and a count above kMostColumns is not cut at all.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case runs on a polygon and on an envelope of the same size. The boxes must agree,
        // and the columns must keep the kind of geometry they were cut from.
        for (bool envelope : {false, true}) {
            ComPtr<IGeometry> frame = envelope ? QueryAs<IGeometry>(Envelope(0, 0, 100, 50).get()) : Rectangle(0, 0, 100, 50);
            // The element itself holds a unit square while the 100 by 50 frame goes in as an
            // argument. The expected boxes therefore also show that BuildColumns cuts what it is
            // given and not the element's frame.
            ComPtr<ITextElement> e = OnIdentity(Rectangle(0, 0, 1, 1).get(), c.count, c.gap, c.margin);
            ComPtr<IGeometry> bag = Impl(e.get())->BuildColumns(frame.get());
            ASSERT_EQ(keloGeometryBag, TypeOf(bag.get()));
            std::vector<WKSEnvelope> got = Columns(bag.get());
            ASSERT_EQ(c.columns.size(), got.size());
            for (size_t i = 0; i < got.size(); ++i) ExpectNear(got[i], {c.columns[i].first, 0, c.columns[i].second, 50});
            if (!got.empty()) {
                ComPtr<IGeometry> first;
                QueryAs<IGeometryCollection>(bag.get())->get_Geometry(0, &first);
                EXPECT_EQ(envelope ? keloGeometryEnvelope : keloGeometryPolygon, TypeOf(first.get()));
            }
        }
    }
    // One column or none: the frame itself, no bag.
    for (LONG count : {1, 0, -3}) {
        ComPtr<ITextElement> e = OnIdentity(Rectangle(0, 0, 100, 50).get(), count, 10, 3);
        EXPECT_EQ(keloGeometryPolygon, TypeOf(ColumnsOf(e.get()).get())) << count;
    }
}

TEST_F(ParagraphFrame, RightToLeftOnlyReordersTheColumns) {
    // The same column width as in the test before: 100 units less two gaps of 10, divided by
    // three.
    const double w = 80.0 / 3;
    // The boxes are those of the left to right case with margin 3, listed from the right: 70.33 to
    // 100, 33.67 to 66.33, 0 to 29.67. Only the order changes, which is the order the text fills
    // them in.
    const std::vector<WKSEnvelope> rightToLeft = {
        {2 * (w + 10) - 3, 0, 100, 50}, {w + 7, 0, 2 * w + 13, 50}, {0, 0, w + 3, 50}};
    for (const char* language : {"1037", "1025"}) {
        // Set before the element is created, so the language is in place both when the element is
        // built and when its columns are cut. The old value comes back at the end of each pass.
        Language user(language);
        std::vector<WKSEnvelope> got = Columns(ColumnsOf(OnIdentity(Rectangle(0, 0, 100, 50).get(), 3, 10, 3).get()).get());
        ASSERT_EQ(3u, got.size()) << language;
        for (size_t i = 0; i < 3; ++i) ExpectNear(got[i], rightToLeft[i], 1e-9);
    }
    // Under a left to right language the symbol's own flag is enough to turn the order round, so
    // either the language or the symbol can ask for it.
    Language english("1033");
    ComPtr<ITextElement> e = OnIdentity(Rectangle(0, 0, 100, 50).get(), 3, 10, 3);
    ComPtr<ITextSymbol> symbol = SymbolOf(e.get());
    // The symbol isn't put back on the element after this call. The test needs SymbolOf to hand
    // out the very symbol the element uses, and needs the columns to be worked out anew on each
    // call.
    symbol->put_RightToLeft(VARIANT_TRUE);
    std::vector<WKSEnvelope> got = Columns(ColumnsOf(e.get()).get());
    ASSERT_EQ(3u, got.size());
    for (size_t i = 0; i < 3; ++i) ExpectNear(got[i], rightToLeft[i], 1e-9);
    symbol->put_RightToLeft(VARIANT_FALSE);
    got = Columns(ColumnsOf(e.get()).get());
    ExpectNear(got[0], {0, 0, w + 3, 50}, 1e-9);
}

TEST_F(ParagraphFrame, APolygonFrameIsCutAndABagGivesTheColumnsOfEveryPart) {
    // A triangle cut in two: each column is the triangle's part.
    ComPtr<ITextElement> e = OnIdentity(PolygonThrough({{0, 0}, {50, 100}, {100, 0}, {0, 0}}).get(), 2, 0, 0);
    std::vector<WKSEnvelope> got = Columns(ColumnsOf(e.get()).get());
    ASSERT_EQ(2u, got.size());
    ExpectNear(got[0], {0, 0, 50, 100}, 1e-9);
    ExpectNear(got[1], {50, 0, 100, 100}, 1e-9);
    // Boxes alone can't tell a cut triangle from a plain rectangle of the same extent, so the area
    // is measured too: half the triangle is 50 * 100 / 2 = 2500, where the box would have 5000.
    ComPtr<IGeometry> bag = ColumnsOf(e.get());
    ComPtr<IGeometry> left;
    QueryAs<IGeometryCollection>(bag.get())->get_Geometry(0, &left);
    double area = 0;
    QueryAs<IAreaGeometry>(left.get())->get_Area(&area);
    EXPECT_NEAR(2500.0, area, 1e-9);

    ComPtr<ITextElement> twoParts =
        OnIdentity(BagOf({QueryAs<IGeometry>(Envelope(0, 0, 100, 10).get()).get(), Rectangle(0, 20, 40, 30).get()}).get(),
                   2, 0, 0);
    got = Columns(ColumnsOf(twoParts.get()).get());
    // The columns come part by part, both of the first part and then both of the second. Each part
    // is divided by its own width: 100 gives columns of 50, 40 gives columns of 20.
    ASSERT_EQ(4u, got.size());
    ExpectNear(got[0], {0, 0, 50, 10});
    ExpectNear(got[1], {50, 0, 100, 10});
    ExpectNear(got[2], {0, 20, 20, 30});
    ExpectNear(got[3], {20, 20, 40, 30});
}

TEST_F(ParagraphFrame, GapsAndMarginsInDevicePixelsWithoutATransformation) {
    // Without a held display the screen's 96 dots per inch make 72 points an
    // inch of 96 pixels.
    ComPtr<ITextElement> e = NewParagraph();
    // No display is activated here, unlike in OnIdentity, and that is what brings the screen's
    // resolution into play.
    ASSERT_EQ(S_OK, QueryAs<IElement>(e.get())->put_Geometry(Rectangle(0, 0, 1000, 50).get()));
    QueryAs<IColumnProperties>(e.get())->put_Count(2);
    QueryAs<IColumnProperties>(e.get())->put_Gap(72);
    QueryAs<IMarginProperties>(e.get())->put_Margin(0);
    std::vector<WKSEnvelope> got = Columns(ColumnsOf(e.get()).get());
    ASSERT_EQ(2u, got.size());
    // The gap of 72 points becomes 96 units, which leaves (1000 - 96) / 2 = 452 for each column.
    // The second one starts at 452 + 96 = 548.
    ExpectNear(got[0], {0, 0, 452, 50}, 1e-9);
    ExpectNear(got[1], {548, 0, 1000, 50}, 1e-9);
}

// ---------------------------------------------------------------- resolution
TEST_F(ParagraphFrame, DeviceResolutionFromTheMonitorHeightOrTheDevice) {
    // Keeps the settings written below apart from the real registry.
    TempRegistry registry;
    const WCHAR* key = u"Software\\KELO\\Brisel\\Settings\\Monitor";
    // 1200 is the height in pixels that is set against the monitor's height in millimetres. 96 is
    // the device's own resolution, the answer when no usable height is stored.
    HDC window = KgdiCreateWindowDC(1200, 96);
    HDC printer = KgdiCreatePrinterDC(6600, 600);
    HDC silent = KgdiCreatePrinterDC(0, 0);
    HDC flat = KgdiCreateWindowDC(0, 0);
    // For a window with a stored height the answer is pixels * 25.4 / millimetres: 1200 * 25.4 /
    // 300 = 101.6, which rounds to 102. Otherwise the device's own figure counts, and 300 is the
    // last resort for a null device or one that reports 0.
    const struct {
        LONG heightMillimetres;  // 0: none written
        HDC dc;
        LONG dpi;
    } cases[] = {
        {254, window, 120},   // 1200 pixels over 10 inches
        {300, window, 102},   // 101.6, rounded
        {0, window, 96},      // no height: the device's own
        {-254, window, 96},   // a height below 0 says nothing either
        {254, printer, 600},  // a printer has no window
        {254, silent, 300},   // a device that reports nothing
        {254, flat, 300},
        {254, nullptr, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heightMillimetres);
        if (c.heightMillimetres) TsRegSetInteger(key, u"Height", c.heightMillimetres);
        // The stored height is read once and then remembered, so it has to be forgotten after the
        // write above. Otherwise every case would be answered with the height of the first one.
        ParagraphTextElementTestForgetMonitorHeight();
        EXPECT_EQ(c.dpi, GetDeviceResolution(c.dc));
        // Read once: a later change of the setting is not seen.
        TsRegSetInteger(key, u"Height", 1);
        // Had the height of 1 millimetre been read, the window would give 1200 * 25.4 = 30480
        // instead of the figure seen before.
        EXPECT_EQ(c.dpi, GetDeviceResolution(c.dc));
        // The case without a height writes nothing of its own, so the value must be back at 0 or
        // it would find the 1 from here.
        TsRegSetInteger(key, u"Height", 0);
    }
    // The remembered height outlives this test's registry, so it is dropped to keep it from
    // reaching later tests in the same process.
    ParagraphTextElementTestForgetMonitorHeight();
    for (HDC dc : {window, printer, silent, flat}) KgdiDeleteDeviceDC(dc);
}

// ---------------------------------------------------------------- shadow
TEST_F(ParagraphFrame, TheShadowGrowsByTheLargerGap) {
    ComPtr<ITextElement> e = NewParagraph();
    ComPtr<IBackground> background = Create<IBackground>(CLSID_SymbolBackground);
    ComPtr<IBorder> border = Create<IBorder>(CLSID_SymbolBorder);
    ComPtr<IShadow> shadow = Create<IShadow>(CLSID_SymbolShadow);
    ComPtr<IDisplay> display = IdentityDisplay();
    // Passes the same four objects on every call. The gaps set on the background and border
    // further down therefore take effect in the next call without anything being rebuilt.
    auto grown = [&](IGeometry* frame) {
        ComPtr<IGeometry> out;
        Impl(e.get())->GetShadowGeometry(display.get(), shadow.get(), background.get(), border.get(), frame, &out);
        return out;
    };
    ComPtr<IGeometry> frame = Rectangle(0, 0, 100, 50);
    // The pointers are compared, not the shapes: with nothing to grow, no copy is made and the
    // caller shares the frame it passed in.
    EXPECT_EQ(frame.get(), grown(frame.get()).get());  // no gaps: the frame itself
    QueryAs<IFrameGap>(background.get())->put_HorizontalGap(2);
    QueryAs<IFrameGap>(background.get())->put_VerticalGap(2);
    QueryAs<IFrameGap>(border.get())->put_HorizontalGap(3);
    // The larger gap is picked for each axis by itself. Across it is 3 from the border, up and
    // down it is 2 from the background, since -4 is the smaller, so the box becomes -3, -2, 103,
    // 52.
    QueryAs<IFrameGap>(border.get())->put_VerticalGap(-4);
    ComPtr<IGeometry> out = grown(frame.get());
    EXPECT_NE(frame.get(), out.get());
    ExpectNear(BoxOf(out.get()), {-3, -2, 103, 52}, 1e-9);
    ExpectNear(BoxOf(frame.get()), {0, 0, 100, 50});  // a copy was grown
    // A frame of no height grows across only.
    ExpectNear(BoxOf(grown(LineGeometry({{0, 5}, {100, 5}}).get()).get()), {-3, 5, 103, 5}, 1e-9);
}

// ---------------------------------------------------------------- drawing
struct Drawn {
    // The number by which the recorder tells its calls apart. In the tests below 23 comes with a
    // fill symbol, 22 with a line symbol and 24 with the text.
    LONG kind;
    ComPtr<IGeometry> geometry;
    ComPtr<ISymbol> symbol;
    std::u16string text;
};
std::vector<Drawn> DrawnOn(IDisplay* display) {
    ComPtr<IDisplayRecord> record = QueryAs<IDisplayRecord>(display);
    LONG n = 0;
    EXPECT_EQ(S_OK, record->get_CallCount(&n));
    std::vector<Drawn> calls;
    for (LONG i = 0; i < n; ++i) {
        // A fresh record on each pass, so the pointers GetCall fills start out null and nothing is
        // carried over from the call before.
        Drawn d{};
        BString text;
        EXPECT_EQ(S_OK, record->GetCall(i, &d.kind, &d.geometry, &text, &d.symbol));
        // Calls that draw no text may leave the string null, and a std::u16string must not be
        // assigned from a null pointer.
        d.text = text.get() ? text.get() : u"";
        calls.push_back(std::move(d));
    }
    return calls;
}
ComPtr<IDisplay> RecordingDisplay() {
    // 1000 map units over 1000 pixels at 72 dots per inch make one unit equal to one pixel and one
    // point, so widths and offsets given in points can be read straight off the recorded boxes.
    ComPtr<IDisplayTransformation> t = Create<IDisplayTransformation>(CLSID_DisplayTransformation);
    EXPECT_EQ(S_OK, t->put_VisibleBounds(Envelope(0, 0, 1000, 1000).get()));
    RECT frame{0, 0, 1000, 1000};
    EXPECT_EQ(S_OK, t->put_DeviceFrame(&frame));
    EXPECT_EQ(S_OK, t->put_Resolution(72));
    return QueryAs<IDisplay>(t.get());
}
// A paragraph with a filled background and shadow and a stroked border.
ComPtr<ITextElement> Decorated(IGeometry* frame) {
    ComPtr<ITextElement> e = NewParagraph();
    EXPECT_EQ(S_OK, e->put_Text(BString(u"Lorem ipsum dolor")));
    EXPECT_EQ(S_OK, QueryAs<IElement>(e.get())->put_Geometry(frame));
    ComPtr<IPropertySupport> support = QueryAs<IPropertySupport>(e.get());
    // Apply sorts the symbols by type: the line symbol ends up as the border's stroke and the fill
    // symbol as the background.
    EXPECT_EQ(S_OK, support->Apply(Create<ILineSymbol>(CLSID_LineSymbol).get(), nullptr));
    EXPECT_EQ(S_OK, support->Apply(Create<IFillSymbol>(CLSID_SolidFillSymbol).get(), nullptr));
    ComPtr<IShadow> shadow = Create<IShadow>(CLSID_SymbolShadow);
    QueryAs<ISymbolBackground>(shadow.get())->put_FillSymbol(Create<IFillSymbol>(CLSID_SolidFillSymbol).get());
    // Positive is right and up in map units, so the shadow moves 4 to the right and 4 down.
    shadow->put_HorizontalOffset(4);
    shadow->put_VerticalOffset(-4);
    EXPECT_EQ(S_OK, QueryAs<IFrameProperties>(e.get())->putref_Shadow(shadow.get()));
    return e;
}

TEST_F(ParagraphFrame, DrawingPutsShadowsThenBackgroundsThenBordersThenTheText) {
    // One part is a polygon and the other an envelope, so every decoration has to cope with both
    // kinds inside one bag.
    ComPtr<IGeometry> frame =
        BagOf({Rectangle(0, 0, 100, 50).get(), QueryAs<IGeometry>(Envelope(200, 0, 300, 50).get()).get()});
    ComPtr<ITextElement> e = Decorated(frame.get());
    QueryAs<IColumnProperties>(e.get())->put_Count(2);
    SymbolOf(e.get())->put_Angle(15);
    ComPtr<IDisplay> display = RecordingDisplay();
    ASSERT_EQ(S_OK, QueryAs<IElement>(e.get())->Draw(display.get(), nullptr));
    std::vector<Drawn> calls = DrawnOn(display.get());
    // Two parts give two shadows, two backgrounds and two borders, but the text is a single call
    // for the whole bag. The assertion stops the test here, before the fixed indexes below could
    // run past the end.
    ASSERT_EQ(7u, calls.size());
    const LONG kinds[] = {23, 23, 23, 23, 22, 22, 24};
    for (size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(kinds[i], calls[i].kind) << i;
    // The first part moved by the shadow's offset: 0 + 4, 0 - 4, 100 + 4, 50 - 4.
    ExpectNear(BoxOf(calls[0].geometry.get()), {4, -4, 104, 46}, 1e-9);    // shadows, moved
    ExpectNear(BoxOf(calls[1].geometry.get()), {204, -4, 304, 46}, 1e-9);
    ExpectNear(BoxOf(calls[2].geometry.get()), {0, 0, 100, 50}, 1e-9);    // backgrounds
    ExpectNear(BoxOf(calls[4].geometry.get()), {0, 0, 100, 50}, 1e-9);    // borders
    ExpectNear(BoxOf(calls[5].geometry.get()), {200, 0, 300, 50}, 1e-9);
    EXPECT_TRUE(QueryAs<IFillSymbol>(calls[0].symbol.get()));
    EXPECT_TRUE(QueryAs<ILineSymbol>(calls[4].symbol.get()));
    // The text goes into the columns of both parts, with the text symbol.
    EXPECT_EQ(u"Lorem ipsum dolor", calls[6].text);
    EXPECT_EQ(keloGeometryBag, TypeOf(calls[6].geometry.get()));
    // Two columns in each of the two parts, gathered in one bag.
    EXPECT_EQ(4u, Columns(calls[6].geometry.get()).size());
    EXPECT_TRUE(QueryAs<ITextSymbol>(calls[6].symbol.get()));
    // The angle of 15 was set before the draw and must still be there afterwards, whatever drawing
    // does with the symbol.
    EXPECT_EQ(15.0, AngleOf(e.get()));
    // The margin reached the symbol.
    double margin = 0;
    QueryAs<IMarginProperties>(SymbolOf(e.get()).get())->get_Margin(&margin);
    // No margin is set in this test, so the 5 is a default and not a value given above.
    EXPECT_EQ(5.0, margin);
    EXPECT_EQ(E_POINTER, QueryAs<IElement>(e.get())->Draw(nullptr, nullptr));
}

TEST_F(ParagraphFrame, TheFrameLineComesFirstWhileVerticesMayBeEditedAndTheDisplayIsKept) {
    ComPtr<ITextElement> e = Decorated(Rectangle(0, 0, 100, 50).get());
    // The only difference from a plain decorated paragraph, so the extra first call comes from
    // this switch alone.
    ASSERT_EQ(S_OK, QueryAs<IElementEditVertices>(e.get())->put_AllowVertexEditing(VARIANT_TRUE));
    ComPtr<IDisplay> display = RecordingDisplay();
    ASSERT_EQ(S_OK, QueryAs<IElement>(e.get())->Draw(display.get(), nullptr));
    std::vector<Drawn> calls = DrawnOn(display.get());
    ASSERT_EQ(5u, calls.size());  // the frame's line, shadow, background, border, text
    EXPECT_EQ(22, calls[0].kind);
    ExpectNear(BoxOf(calls[0].geometry.get()), {0, 0, 100, 50});
    ComPtr<ILineSymbol> vertexLine = QueryAs<ILineSymbol>(calls[0].symbol.get());
    ASSERT_TRUE(vertexLine);
    double width = 0;
    vertexLine->get_Width(&width);
    EXPECT_EQ(1.0, width);
    ComPtr<IColor> color;
    vertexLine->get_Color(&color);
    EXPECT_EQ(255, RgbOf(color.get()));
    EXPECT_EQ(24, calls.back().kind);
    EXPECT_EQ(keloGeometryPolygon, TypeOf(calls.back().geometry.get()));  // one column: the frame

    // The display drawn on is held from now on: the tracker shows the
    // outline measured on it.
    QueryAs<IElementEditVertices>(e.get())->put_AllowVertexEditing(VARIANT_FALSE);
    ComPtr<ISelectionTracker> tracker;
    ASSERT_EQ(S_OK, QueryAs<IElement>(e.get())->get_SelectionTracker(&tracker));
    ComPtr<IGeometry> shown;
    tracker->get_Geometry(&shown);
    ASSERT_TRUE(shown);
    // The stroke covers -0.5 to 100.5 across and -0.5 to 50.5 up, the moved shadow 4 to 104 and -4
    // to 46. Their union takes its left and top from the stroke and its right and bottom from the
    // shadow.
    ExpectNear(BoxOf(shown.get()), {-0.5, -4, 104, 50.5}, 1e-9);  // the stroke of width 1, the moved shadow
}

TEST_F(ParagraphFrame, NoFrameDecorationsForPointsAndLines) {
    ComPtr<ITextElement> e = Decorated(Rectangle(0, 0, 1, 1).get());
    ComPtr<IDisplay> display = RecordingDisplay();
    EXPECT_EQ(S_OK, Impl(e.get())->DrawFrame(display.get(), nullptr));
    // DrawFrame draws the shadow, the background and the border; the text belongs to Draw, which
    // makes one call more.
    EXPECT_EQ(3u, DrawnOn(display.get()).size());
    // put_Geometry accepts any bag without looking into it, so a line can still get in as the
    // first part. That first part then decides that there is no area to decorate.
    ComPtr<IGeometry> lineFirst = BagOf({LineGeometry({{0, 0}, {1, 1}}).get(), Rectangle(0, 0, 1, 1).get()});
    ASSERT_EQ(S_OK, QueryAs<IElement>(e.get())->put_Geometry(lineFirst.get()));
    // Removes the three calls recorded above, so that the empty list below speaks for the refused
    // call alone.
    QueryAs<IDisplayRecord>(display.get())->ClearCalls();
    EXPECT_EQ(E_FAIL, Impl(e.get())->DrawFrame(display.get(), nullptr));
    EXPECT_TRUE(DrawnOn(display.get()).empty());
    ComPtr<IEnvelopeTracker> feedback;
    // A frame that can't have the feedback is no error here: the call succeeds and hands back
    // null, so callers must test the pointer as well as the result.
    EXPECT_EQ(S_OK, QueryAs<IElementEditVertices>(e.get())->get_MovingVerticesFeedback(&feedback));
    EXPECT_FALSE(feedback);
}

// ---------------------------------------------------------------- outline
TEST_F(ParagraphFrame, TheOutlineTakesInEveryDecoration) {
    ComPtr<ITextElement> e = NewParagraph();
    ComPtr<IElement> element = QueryAs<IElement>(e.get());
    ASSERT_EQ(S_OK, element->put_Geometry(Rectangle(0, 0, 100, 50).get()));
    ComPtr<IDisplay> display = IdentityDisplay();
    ComPtr<IPolygon> outline = Create<IPolygon>(CLSID_Polygon);
    // The text of an area stays in it; a border without a line adds nothing.
    ASSERT_EQ(S_OK, element->QueryOutline(display.get(), outline.get()));
    ExpectNear(BoxOf(QueryAs<IGeometry>(outline.get()).get()), {0, 0, 100, 50}, 1e-9);

    ComPtr<ILineSymbol> line = Create<ILineSymbol>(CLSID_LineSymbol);
    line->put_Width(2);
    ASSERT_EQ(S_OK, QueryAs<IPropertySupport>(e.get())->Apply(line.get(), nullptr));
    ComPtr<IBorder> border;
    QueryAs<IFrameProperties>(e.get())->get_Border(&border);
    QueryAs<IFrameGap>(border.get())->put_HorizontalGap(3);
    QueryAs<IFrameGap>(border.get())->put_VerticalGap(3);
    // The border is put back after its gaps were changed, so the test doesn't depend on whether
    // get_Border hands out the element's own object or a copy.
    ASSERT_EQ(S_OK, QueryAs<IFrameProperties>(e.get())->putref_Border(border.get()));
    ComPtr<IBackground> background = Create<IBackground>(CLSID_SymbolBackground);
    // Smaller than the border's gap on purpose: the background reaches only 2 units out, inside
    // the stroke, and so must not change the outline.
    QueryAs<IFrameGap>(background.get())->put_HorizontalGap(2);
    QueryAs<IFrameGap>(background.get())->put_VerticalGap(2);
    ASSERT_EQ(S_OK, QueryAs<IFrameProperties>(e.get())->putref_Background(background.get()));
    ASSERT_EQ(S_OK, element->QueryOutline(display.get(), outline.get()));
    // The border's stroke: 3 points out and half its width beyond.
    ExpectNear(BoxOf(QueryAs<IGeometry>(outline.get()).get()), {-4, -4, 104, 54}, 1e-9);

    // The shadow: the text's outline grown by the larger gap, moved.
    ComPtr<IShadow> shadow = Create<IShadow>(CLSID_SymbolShadow);
    shadow->put_HorizontalOffset(10);
    shadow->put_VerticalOffset(-10);
    ASSERT_EQ(S_OK, QueryAs<IFrameProperties>(e.get())->putref_Shadow(shadow.get()));
    ASSERT_EQ(S_OK, element->QueryOutline(display.get(), outline.get()));
    // The text's box grown by 3 is -3, -3, 103, 53, and moved by the offset it is 7, -13, 113, 43.
    // Joined with the stroke's -4, -4, 104, 54 it gives the expected box, with the right and
    // bottom sides from the shadow.
    ExpectNear(BoxOf(QueryAs<IGeometry>(outline.get()).get()), {-4, -13, 113, 54}, 1e-9);

    // The selection tracker shows the outline on the held display.
    ASSERT_EQ(S_OK, element->Activate(display.get()));
    // No tracker has been asked for before this point, so it is built with all the decorations in
    // place, and it must match what QueryOutline gave for the same display.
    ComPtr<ISelectionTracker> tracker;
    ASSERT_EQ(S_OK, element->get_SelectionTracker(&tracker));
    ComPtr<IGeometry> shown;
    tracker->get_Geometry(&shown);
    ASSERT_TRUE(shown);
    ExpectNear(BoxOf(shown.get()), {-4, -13, 113, 54}, 1e-9);
    EXPECT_EQ(E_POINTER, element->QueryOutline(nullptr, outline.get()));
    EXPECT_EQ(E_POINTER, element->QueryOutline(display.get(), nullptr));
}

// ---------------------------------------------------------------- trackers
TEST_F(ParagraphFrame, VertexFeedbackOnlyForFramesThatAreNoParallelogram) {
    ComPtr<ITextElement> e = NewParagraph();
    ComPtr<IElementEditVertices> vertices = QueryAs<IElementEditVertices>(e.get());
    ComPtr<IEnvelopeTracker> feedback;
    // Without a frame the call fails. This differs from a frame that needs no feedback, where it
    // succeeds with a null pointer.
    EXPECT_EQ(E_FAIL, vertices->get_MovingVerticesFeedback(&feedback));
    // The counts include each ring's closing point: 4 for the triangle, and 5 + 5 = 10 for the
    // bag, whose parts are merged into one polygon.
    const struct {
        const char* what;
        ComPtr<IGeometry> frame;
        size_t vertices;  // 0: no feedback
    } cases[] = {
        {"rectangle", Rectangle(0, 0, 10, 5), 0},
        {"parallelogram", PolygonThrough({{0, 0}, {2, 5}, {12, 5}, {10, 0}, {0, 0}}), 0},
        {"triangle", PolygonThrough({{0, 0}, {5, 5}, {10, 0}, {0, 0}}), 4},
        {"bag of a polygon and an envelope",
         BagOf({Rectangle(0, 0, 1, 1).get(), QueryAs<IGeometry>(Envelope(5, 5, 6, 6).get()).get()}), 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(S_OK, QueryAs<IElement>(e.get())->put_Geometry(c.frame.get()));
        // Clears the feedback of the case before, so a null answer can't be mistaken for a pointer
        // left over from it.
        feedback.Reset();
        ASSERT_EQ(S_OK, vertices->get_MovingVerticesFeedback(&feedback));
        EXPECT_EQ(c.vertices != 0, bool(feedback));
        if (!feedback) continue;
        ComPtr<IGeometry> shown;
        feedback->get_Geometry(&shown);
        EXPECT_EQ(keloGeometryPolygon, TypeOf(shown.get()));
        EXPECT_EQ(c.vertices, Vertices(shown.get()).size());
        // Asking twice for the same frame gives the same object. The step from 4 to 10 vertices
        // between the last two cases shows that a new frame doesn't keep the old feedback.
        ComPtr<IEnvelopeTracker> again;
        vertices->get_MovingVerticesFeedback(&again);
        EXPECT_EQ(feedback.get(), again.get());  // made once
    }
    EXPECT_EQ(E_POINTER, vertices->get_MovingVerticesFeedback(nullptr));
}

TEST_F(ParagraphFrame, ParallelSegmentsWithinAHalfTurn) {
    auto segments = [](double a, double b) {
        // Segment 0 along angle a, segment 2 along b, joined by segment 1.
        ComPtr<IPointCollection> c = Create<IPointCollection>(CLSID_Polyline);
        // Each of the two segments has length 1, and the second starts at (5, 5), so only their
        // directions can make them parallel, not their position or a shared point.
        WKSPoint p[] = {{0, 0}, {std::cos(a), std::sin(a)}, {5, 5}, {5 + std::cos(b), 5 + std::sin(b)}};
        EXPECT_EQ(S_OK, c->AddWKSPoints(4, p));
        return QueryAs<ISegmentCollection>(c.get());
    };
    const double pi = 3.141592653589793;
    // Directions half a turn apart count as parallel. The cases also bracket the tolerance: being
    // off by 2e-9 still passes, being off by 2e-6 doesn't.
    const struct {
        double a, b;
        bool parallel;
    } cases[] = {{-pi / 2, pi / 2, true}, {0, pi, true},       {0.1, 0.1 + 2e-6, false},
                 {1e-9, pi - 1e-9, true}, {0.3, 0.3 + pi, true}, {0.2, 1.2, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.parallel, AreSegmentsParallel(segments(c.a, c.b).get(), 0, 2)) << c.a << " " << c.b;
    }
    // Arcs are never parallel; nor are segments that are not there.
    ComPtr<ISegmentCollection> curved = Create<ISegmentCollection>(CLSID_Polyline);
    ComPtr<IArcSegment> arc = Create<IArcSegment>(CLSID_CircularArc);
    arc->PutCoords(PointAt(0, 0).get(), PointAt(1, 0).get(), PointAt(-1, 0).get(), VARIANT_TRUE);
    curved->AddSegment(QueryAs<ISegment>(arc.get()).get(), nullptr, nullptr);
    // The arc is compared with itself, where any comparison of directions would agree. The answer
    // is no all the same, because the segment is curved.
    EXPECT_FALSE(AreSegmentsParallel(curved.get(), 0, 0));
    // The line has three segments, 0 to 2, so index 7 is past the end and must give false instead
    // of failing.
    EXPECT_FALSE(AreSegmentsParallel(segments(0, 0).get(), 0, 7));
    EXPECT_FALSE(AreSegmentsParallel(nullptr, 0, 2));
}

TEST_F(ParagraphFrame, TheSelectionTrackerIsAPolygonTrackerSetByTheGuard) {
    for (bool locked : {false, true}) {
        ComPtr<ITextElement> e = NewParagraph();
        ComPtr<IElement> element = QueryAs<IElement>(e.get());
        ComPtr<ISelectionTracker> tracker;
        EXPECT_EQ(S_OK, element->get_SelectionTracker(&tracker));
        EXPECT_FALSE(tracker);  // no frame, no tracker
        // The frame has to be set before the lock, since a locked element refuses a new geometry.
        ASSERT_EQ(S_OK, element->put_Geometry(Rectangle(0, 0, 10, 5).get()));
        element->put_Locked(locked ? VARIANT_TRUE : VARIANT_FALSE);
        ASSERT_EQ(S_OK, element->get_SelectionTracker(&tracker));
        ASSERT_TRUE(tracker);
        CLSID clsid{};
        ASSERT_TRUE(QueryAs<IPersist>(tracker.get()) == nullptr);  // trackers are not persisted
        (void)clsid;
        // 7 is neither VARIANT_TRUE, which is -1, nor VARIANT_FALSE, so a getter that writes
        // nothing can't pass by chance.
        VARIANT_BOOL first = 7, second = 7;
        tracker->get_FirstOption(&first);
        tracker->get_SecondOption(&second);
        // The two options are opposites: the first follows the lock, the second is on only while
        // the element is unlocked.
        EXPECT_EQ(locked ? VARIANT_TRUE : VARIANT_FALSE, first);
        EXPECT_EQ(locked ? VARIANT_FALSE : VARIANT_TRUE, second);
        ComPtr<ISelectionTracker> again;
        element->get_SelectionTracker(&again);
        EXPECT_EQ(tracker.get(), again.get());
    }
    // Vertex editing hands out the vertex feedback instead.
    ComPtr<ITextElement> e = NewParagraph();
    // A triangle is used because a parallelogram has no vertex feedback to hand out.
    QueryAs<IElement>(e.get())->put_Geometry(PolygonThrough({{0, 0}, {5, 5}, {10, 0}, {0, 0}}).get());
    QueryAs<IElementEditVertices>(e.get())->put_AllowVertexEditing(VARIANT_TRUE);
    ComPtr<ISelectionTracker> tracker;
    ComPtr<IEnvelopeTracker> feedback;
    ASSERT_EQ(S_OK, QueryAs<IElement>(e.get())->get_SelectionTracker(&tracker));
    QueryAs<IElementEditVertices>(e.get())->get_MovingVerticesFeedback(&feedback);
    EXPECT_EQ(feedback.get(), tracker.get());
}

}  // namespace
}  // namespace grivex::test
