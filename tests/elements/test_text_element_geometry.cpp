// The text element's geometry: what it keeps of a geometry given, its
// outline and bounds (measured with real fonts), the cached bounds, the
// spatial references, the 2-D transformations, the feedbacks, the legacy
// offsets of old multi-line text, and the display it is activated on.
#include "element_fixture.h"
#include "platform/gdi.h"

namespace grivex::test {
namespace {

using TextElementGeometry = ElementTest;

TextElement* Impl(ITextElement* e) { return static_cast<TextElement*>(e); }

ComPtr<ITextElement> ElementAt(IGeometry* g, const char16_t* text = u"X") {
    ComPtr<ITextElement> e = NewElement();
    EXPECT_EQ(S_OK, e->put_Text(BString(text)));
    EXPECT_EQ(S_OK, QueryAs<IElement>(e.get())->put_Geometry(g));
    return e;
}
keloGeometryType TypeOf(IGeometry* g) {
    keloGeometryType t = keloGeometryNull;
    EXPECT_EQ(S_OK, g->get_GeometryType(&t));
    return t;
}
LONG FactoryCodeOf(IGeometry* g) {
    ComPtr<ISpatialReference> r;
    g->get_SpatialReference(&r);
    LONG code = 0;
    if (r) r->get_FactoryCode(&code);
    return code;
}
// A text background whose anchor (the callout's geometry) is a point.
ComPtr<IUnknown> CalloutAt(double x, double y) {
    ComPtr<ITextPathGeometry> callout = Create<ITextPathGeometry>(CLSID_TextBackground);
    EXPECT_EQ(S_OK, callout->putref_Geometry(PointGeometry(x, y).get()));
    return QueryAs<IUnknown>(callout.get());
}
WKSPoint AnchorOf(ITextElement* e) {
    ComPtr<IUnknown> callout;
    QueryAs<ITextSymbolFormatting>(SymbolOf(e).get())->get_Callout(&callout);
    ComPtr<IGeometry> g;
    QueryAs<ITextPathGeometry>(callout.get())->get_Geometry(&g);
    return XY(g.get());
}

TEST_F(TextElementGeometry, GeometriesGivenAreKeptInTheirUsefulForm) {
    // Two coincident points: a point there, with the line's reference.
    ComPtr<IGeometry> dot = LineGeometry({{3, 4}, {3, 4}});
    dot->putref_SpatialReference(Reference(4326).get());
    ComPtr<ITextElement> e = ElementAt(dot.get());
    ComPtr<IGeometry> g = GeometryOf(e.get());
    EXPECT_EQ(keloGeometryPoint, TypeOf(g.get()));
    EXPECT_EQ(3.0, XY(g.get()).X);
    EXPECT_EQ(4326, FactoryCodeOf(g.get()));
    // An envelope: its centre.
    ComPtr<ITextElement> box = ElementAt(QueryAs<IGeometry>(Envelope(0, 0, 4, 2).get()).get());
    g = GeometryOf(box.get());
    EXPECT_EQ(keloGeometryPoint, TypeOf(g.get()));
    EXPECT_EQ(2.0, XY(g.get()).X);
    EXPECT_EQ(1.0, XY(g.get()).Y);
    // A straight two-point line gives the symbol its angle.
    ComPtr<ITextElement> diagonal = ElementAt(LineGeometry({{0, 0}, {1, 1}}).get());
    EXPECT_NEAR(45.0, AngleOf(diagonal.get()), 1e-12);
    // The geometry handed out is a copy.
    ComPtr<IGeometry> copy = GeometryOf(diagonal.get());
    QueryAs<ITransform2D>(copy.get())->Move(100, 100);
    EXPECT_EQ(0.0, Vertices(GeometryOf(diagonal.get()).get())[0].X);
    EXPECT_EQ(E_POINTER, QueryAs<IElement>(e.get())->get_Geometry(nullptr));
    ComPtr<IGeometry> none;
    EXPECT_EQ(S_OK, QueryAs<IElement>(NewElement().get())->get_Geometry(&none));
    EXPECT_FALSE(none);
}

TEST_F(TextElementGeometry, APathOfAnotherPointCountGetsAFreshTextPath) {
    ComPtr<ITextElement> e = ElementAt(LineGeometry({{0, 0}, {10, 0}}).get());
    ComPtr<ISymbolObject> path = Create<ISymbolObject>(CLSID_TextPath);
    QueryAs<ISimpleTextSymbol>(SymbolOf(e.get()).get())->putref_TextPath(path.get());
    auto current = [&] {
        ComPtr<ISymbolObject> p;
        QueryAs<ISimpleTextSymbol>(SymbolOf(e.get()).get())->get_TextPath(&p);
        return p;
    };
    ASSERT_EQ(S_OK, QueryAs<IElement>(e.get())->put_Geometry(LineGeometry({{0, 0}, {20, 5}}).get()));
    EXPECT_EQ(path.get(), current().get());
    ASSERT_EQ(S_OK, QueryAs<IElement>(e.get())->put_Geometry(LineGeometry({{0, 0}, {5, 5}, {10, 0}}).get()));
    EXPECT_NE(path.get(), current().get());
    EXPECT_TRUE(QueryAs<ITextPath>(current().get()));
    LONG flags = 0;
    QueryAs<ISymbolCollectionElement>(e.get())->get_OverrideFlags2(&flags);
}

// ---------------------------------------------------------------- outline and bounds
TEST_F(TextElementGeometry, BoundsCoverTheMeasuredTextByAlignmentAndAngle) {
    ComPtr<IDisplay> display = IdentityDisplay();
    struct Case {
        LONG horizontal, vertical;
        double angle;
        WKSEnvelope box;  // about the point (100, 200)
    } cases[] = {
        {0, 2, 0, {100, 200 - kDescender, 100 + kAdvanceX, 200 + kAscender}},
        {1, 2, 0, {100 - kAdvanceX / 2, 200 - kDescender, 100 + kAdvanceX / 2, 200 + kAscender}},
        {2, 0, 0, {100 - kAdvanceX, 200 - kLineHeight, 100, 200}},
        {0, 3, 0, {100, 200, 100 + kAdvanceX, 200 + kLineHeight}},
        // Turned about the point by the symbol's angle.
        {0, 2, 90, {100 - kAscender, 200, 100 + kDescender, 200 + kAdvanceX}},
        {0, 2, -90, {100 - kDescender, 200 - kAdvanceX, 100 + kAscender, 200}},
    };
    for (const Case& c : cases) {
        ComPtr<ITextElement> e = ElementAt(PointGeometry(100, 200).get());
        ComPtr<ITextSymbol> s = SymbolOf(e.get());
        s->put_HorizontalAlignment(c.horizontal);
        s->put_VerticalAlignment(c.vertical);
        s->put_Angle(c.angle);
        SCOPED_TRACE(testing::Message() << c.horizontal << c.vertical << " " << c.angle);
        ExpectNear(BoundsOf(e.get(), display.get()), c.box);
        EXPECT_EQ(c.angle, AngleOf(e.get()));  // the angle is given back after measuring
    }
    // A straight line: the text on its baseline, turned with the line.
    ComPtr<ITextElement> line = ElementAt(LineGeometry({{0, 0}, {0, 100}}).get(), u"XX");
    SymbolOf(line.get())->put_HorizontalAlignment(0);
    ExpectNear(BoundsOf(line.get(), display.get()), {-kAscender, 0, kDescender, 2 * kAdvanceX});
    SymbolOf(line.get())->put_HorizontalAlignment(2);
    QueryAs<IElement>(line.get())->put_Geometry(LineGeometry({{0, 0}, {0, 100}}).get());  // stale again
    ExpectNear(BoundsOf(line.get(), display.get()), {-kAscender, 100 - 2 * kAdvanceX, kDescender, 100});
}

TEST_F(TextElementGeometry, BoundsAreCachedPerDisplayUntilSomethingChanges) {
    ComPtr<IDisplay> display = IdentityDisplay();
    ComPtr<ITextElement> e = ElementAt(PointGeometry(0, 0).get());
    WKSEnvelope first = BoundsOf(e.get(), display.get());
    // A change the element does not see shows which calls measure again.
    auto grow = [&] { SymbolOf(e.get())->put_Size(20); };
    grow();
    // The same display again: the cached bounds, at once (and later).
    EXPECT_EQ(first, BoundsOf(e.get(), display.get()));
    EXPECT_EQ(first, BoundsOf(e.get(), display.get()));
    // A new text is measured.
    ASSERT_EQ(S_OK, e->put_Text(BString(u"XX")));
    WKSEnvelope two = BoundsOf(e.get(), display.get());
    EXPECT_NEAR(two.XMax - two.XMin, 4 * kAdvanceX, 1e-9);  // 20 points now
    // A new reference scale changes the text's size on the map: measured.
    SymbolOf(e.get())->put_Size(10);
    ASSERT_EQ(S_OK, QueryAs<IElementProperties2>(e.get())->put_ReferenceScale(1000));
    WKSEnvelope scaled = BoundsOf(e.get(), display.get());
    EXPECT_NEAR(scaled.XMax - scaled.XMin, 2 * kAdvanceX, 1e-9);
    // Another display, or the same one zoomed, is measured too.
    grow();
    WKSEnvelope other = BoundsOf(e.get(), IdentityDisplay().get());
    EXPECT_NEAR(other.XMax - other.XMin, 4 * kAdvanceX, 1e-9);
    ComPtr<IDisplay> zoomed = IdentityDisplay(nullptr, 2000);
    WKSEnvelope wide = BoundsOf(e.get(), zoomed.get());
    EXPECT_NEAR(wide.XMax - wide.XMin, 8 * kAdvanceX, 1e-9);
    ComPtr<IDisplayTransformation> t;
    zoomed->get_DisplayTransformation(&t);
    t->put_VisibleBounds(Envelope(0, 0, 500, 500).get());
    WKSEnvelope narrow = BoundsOf(e.get(), zoomed.get());
    EXPECT_NEAR(narrow.XMax - narrow.XMin, 2 * kAdvanceX, 1e-9);
    // Deactivation makes them stale too.
    SymbolOf(e.get())->put_Size(10);
    ASSERT_EQ(S_OK, QueryAs<IElement>(e.get())->Deactivate());
    WKSEnvelope back = BoundsOf(e.get(), zoomed.get());
    EXPECT_NEAR(back.XMax - back.XMin, kAdvanceX, 1e-9);

    ComPtr<IEnvelope> out = Create<IEnvelope>(CLSID_Envelope);
    EXPECT_EQ(E_INVALIDARG, QueryAs<IElement>(e.get())->QueryBounds(nullptr, out.get()));
    EXPECT_EQ(E_INVALIDARG, QueryAs<IElement>(e.get())->QueryBounds(display.get(), nullptr));
    // No geometry, no outline: E_FAIL, and nothing cached.
    EXPECT_EQ(E_FAIL, QueryAs<IElement>(NewElement().get())->QueryBounds(display.get(), out.get()));
}

TEST_F(TextElementGeometry, TheOutlineResetsTheSymbolWhicheverSetUpTookAndUsesParsedText) {
    ComPtr<ITextElement> e = ElementAt(PointGeometry(0, 0).get());
    ComPtr<ISymbol> symbol = QueryAs<ISymbol>(SymbolOf(e.get()).get());
    // Someone left the symbol set up: the first set-up fails, the second
    // takes after a reset; the outline resets it at the end.
    HDC dc = GetDC(nullptr);
    ASSERT_EQ(S_OK, symbol->SetupDC(kgdi::ToLong(dc), nullptr));
    ComPtr<IPolygon> outline = Create<IPolygon>(CLSID_Polygon);
    ComPtr<IDisplay> display = IdentityDisplay();
    ASSERT_EQ(S_OK, QueryAs<IElement>(e.get())->QueryOutline(display.get(), outline.get()));
    EXPECT_EQ(S_OK, symbol->SetupDC(kgdi::ToLong(dc), nullptr));  // not left set up
    symbol->ResetDC();
    EXPECT_EQ(1, ReleaseDC(nullptr, dc));

    // A parser's text is measured; a parser that fails leaves the text.
    ComPtr<IDynamicTextParser> parser = Create<IDynamicTextParser>(CLSID_DynamicTextParser);
    parser->SetValue(BString(u"n"), BString(u"XXX"));
    ASSERT_EQ(S_OK, e->put_Text(BString(u"<dyn name=\"n\"/>")));
    QueryAs<IDynamicTextParserProperty>(e.get())->putref_DynamicTextParser(parser.get());
    WKSEnvelope parsed = BoundsOf(e.get(), display.get());
    EXPECT_NEAR(parsed.XMax - parsed.XMin, 3 * kAdvanceX, 1e-9);
    ASSERT_EQ(S_OK, e->put_Text(BString(u"X<dyn name=")));  // a broken tag: the text as it is
    WKSEnvelope raw = BoundsOf(e.get(), display.get());
    double w = 0, h = 0;
    SymbolOf(e.get())->GetTextSize(0, nullptr, BString(u"X<dyn name="), &w, &h);
    EXPECT_NEAR(raw.XMax - raw.XMin, w, 1e-9);

    EXPECT_EQ(E_POINTER, QueryAs<IElement>(e.get())->QueryOutline(nullptr, outline.get()));
    EXPECT_EQ(E_POINTER, QueryAs<IElement>(e.get())->QueryOutline(display.get(), nullptr));
    EXPECT_EQ(E_FAIL, QueryAs<IElement>(NewElement().get())->QueryOutline(display.get(), outline.get()));
    // The outline takes the display's spatial reference.
    ComPtr<IDisplay> geographic = IdentityDisplay(Reference(4326).get());
    ASSERT_EQ(S_OK, QueryAs<IElement>(e.get())->QueryOutline(geographic.get(), outline.get()));
    EXPECT_EQ(4326, FactoryCodeOf(QueryAs<IGeometry>(outline.get()).get()));
}

// ---------------------------------------------------------------- legacy offsets
// A stream of an old version with three lines of text at (0, 0): the
// layout of version 8 is that of versions 4 and 5.
ComPtr<ITextElement> Legacy(SHORT version, LONG vertical) {
    ComPtr<ITextElement> e = ElementAt(PointGeometry(0, 0).get(), u"A\r\nB\r\nC");
    SymbolOf(e.get())->put_VerticalAlignment(vertical);
    Bytes bytes = Saved(e.get(), keloOndrelVersionCurrent);
    bytes[0] = BYTE(version);
    ComPtr<ITextElement> loaded = NewElement();
    EXPECT_EQ(S_OK, LoadExactly(loaded.get(), bytes));
    return loaded;
}

TEST_F(TextElementGeometry, OldMultiLineTextIsMovedOnceOnADisplay) {
    struct Case {
        SHORT version;
        LONG vertical;
        double lines;  // moved upwards by this many line heights
    } cases[] = {{4, 2, -2}, {4, 3, -2}, {4, 0, 0}, {4, 1, -1}, {5, 1, 1}, {5, 0, 2}, {5, 2, 0}, {6, 0, 0}, {8, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << c.version << " alignment " << c.vertical);
        ComPtr<ITextElement> e = Legacy(c.version, c.vertical);
        // Without a display nothing is corrected.
        EXPECT_EQ(0.0, XY(GeometryOf(e.get()).get()).Y);
        ASSERT_EQ(S_OK, QueryAs<IElement>(e.get())->Activate(IdentityDisplay().get()));
        // One line is the height of "X" on the display.
        EXPECT_NEAR(c.lines * kLineHeight, XY(GeometryOf(e.get()).get()).Y, 1e-9);
        EXPECT_NEAR(c.lines * kLineHeight, XY(GeometryOf(e.get()).get()).Y, 1e-9);  // once only
    }
}

// ---------------------------------------------------------------- spatial references
TEST_F(TextElementGeometry, GeometryIsKeptInTheElementsSystemAndHandedOutInTheDisplays) {
    ComPtr<ITextElement> e = NewElement();
    ComPtr<IGraphicElement> graphic = QueryAs<IGraphicElement>(e.get());
    ASSERT_EQ(S_OK, graphic->putref_SpatialReference(Reference(3857).get()));
    ASSERT_EQ(S_OK, QueryAs<IElement>(e.get())->Activate(IdentityDisplay(Reference(4326).get()).get()));
    // Given in the display's degrees, kept in metres, handed back in degrees.
    ComPtr<IGeometry> given = PointGeometry(180, 0);
    given->putref_SpatialReference(Reference(4326).get());
    ASSERT_EQ(S_OK, QueryAs<IElement>(e.get())->put_Geometry(given.get()));
    ComPtr<IElement> asElement = QueryAs<IElement>(e.get());
    ComPtr<IGeometry> shown = GeometryOf(e.get());
    EXPECT_EQ(4326, FactoryCodeOf(shown.get()));
    EXPECT_NEAR(180.0, XY(shown.get()).X, 1e-9);
    ASSERT_EQ(S_OK, asElement->Deactivate());
    ComPtr<IGeometry> native = GeometryOf(e.get());
    EXPECT_EQ(3857, FactoryCodeOf(native.get()));
    EXPECT_NEAR(20037508.342789244, XY(native.get()).X, 1e-6);
    // A new reference projects the geometry into it.
    ASSERT_EQ(S_OK, graphic->putref_SpatialReference(Reference(4326).get()));
    EXPECT_NEAR(180.0, XY(GeometryOf(e.get()).get()).X, 1e-9);
    ComPtr<ISpatialReference> held;
    EXPECT_EQ(S_OK, QueryAs<IElementProperties3>(e.get())->get_SpatialReference(&held));
    LONG code = 0;
    held->get_FactoryCode(&code);
    EXPECT_EQ(4326, code);
    EXPECT_EQ(S_OK, graphic->putref_SpatialReference(nullptr));
    EXPECT_EQ(E_POINTER, graphic->get_SpatialReference(nullptr));
}

// ---------------------------------------------------------------- transformations
TEST_F(TextElementGeometry, RotatingAPointTurnsItsTextByRemainderArithmetic) {
    ComPtr<ITextElement> e = ElementAt(PointGeometry(1, 0).get());
    SymbolOf(e.get())->put_Angle(300);
    ComPtr<ITransform2D> t = QueryAs<ITransform2D>(e.get());
    ASSERT_EQ(S_OK, t->Rotate(PointAt(0, 0).get(), 3 * M_PI / 2));
    EXPECT_NEAR(210.0, AngleOf(e.get()), 1e-9);
    EXPECT_NEAR(210.0, Impl(e.get())->TextAngle(), 1e-9);
    WKSPoint p = XY(GeometryOf(e.get()).get());
    EXPECT_NEAR(0.0, p.X, 1e-12);
    EXPECT_NEAR(-1.0, p.Y, 1e-12);
    // A huge angle ends at once; a non-finite one turns nothing.
    ASSERT_EQ(S_OK, t->Rotate(PointAt(0, 0).get(), 1e300));
    EXPECT_LE(std::fabs(AngleOf(e.get())), 360.0);
    const double before = AngleOf(e.get());
    const WKSPoint at = XY(GeometryOf(e.get()).get());
    for (double bad : {std::nan(""), double(INFINITY), -double(INFINITY)}) {
        ASSERT_EQ(S_OK, t->Rotate(PointAt(0, 0).get(), bad));
        EXPECT_EQ(before, AngleOf(e.get()));
        EXPECT_EQ(at.X, XY(GeometryOf(e.get()).get()).X);
    }
    // A line is turned but its symbol is not.
    ComPtr<ITextElement> line = ElementAt(LineGeometry({{0, 0}, {10, 0}, {20, 0}}).get());
    ASSERT_EQ(S_OK, QueryAs<ITransform2D>(line.get())->Rotate(PointAt(0, 0).get(), M_PI / 2));
    EXPECT_EQ(0.0, AngleOf(line.get()));
    EXPECT_NEAR(20.0, Vertices(GeometryOf(line.get()).get())[2].Y, 1e-12);
}

TEST_F(TextElementGeometry, ScalingAndTransformingCarryTheSizeAsAMagnitude) {
    struct Case {
        double sx, sy, size;
    } cases[] = {{2, 3, 20}, {2, -3, 20}, {-2, 3, 20}, {0.5, 0.5, 5}};
    for (const Case& c : cases) {
        ComPtr<ITextElement> e = ElementAt(PointGeometry(4, 4).get());
        QueryAs<IElementProperties>(e.get())->put_AutoTransform(VARIANT_TRUE);
        ASSERT_EQ(S_OK, QueryAs<ITransform2D>(e.get())->Scale(PointAt(1, 1).get(), c.sx, c.sy));
        double size = 0;
        SymbolOf(e.get())->get_Size(&size);
        EXPECT_EQ(c.size, size) << c.sx << " " << c.sy;
        WKSPoint p = XY(GeometryOf(e.get()).get());
        EXPECT_EQ(1 + 3 * c.sx, p.X);
        EXPECT_EQ(1 + 3 * c.sy, p.Y);
    }
    // Without AutoTransform the size stays.
    ComPtr<ITextElement> fixed = ElementAt(PointGeometry(4, 4).get());
    QueryAs<IElementProperties>(fixed.get())->put_AutoTransform(VARIANT_FALSE);
    QueryAs<ITransform2D>(fixed.get())->Scale(PointAt(0, 0).get(), 2, 2);
    double size = 0;
    SymbolOf(fixed.get())->get_Size(&size);
    EXPECT_EQ(10.0, size);

    // A mirroring transformation: the magnitude of the difference.
    ComPtr<IEnvelopeTransformation> mirror = Create<IEnvelopeTransformation>(CLSID_EnvelopeTransformation);
    mirror->DefineFromEnvelopes(Envelope(0, 0, 10, 10).get(), Envelope(0, 0, 20, 20).get());
    ComPtr<ITextElement> e = ElementAt(PointGeometry(1, 1).get());
    QueryAs<IElementProperties>(e.get())->put_AutoTransform(VARIANT_TRUE);
    ASSERT_EQ(S_OK, QueryAs<ITransform2D>(e.get())->Transform(keloTransformReverse,
                                                              QueryAs<ITransformation>(mirror.get()).get()));
    SymbolOf(e.get())->get_Size(&size);
    EXPECT_EQ(5.0, size);
    EXPECT_EQ(0.5, XY(GeometryOf(e.get()).get()).X);
}

TEST_F(TextElementGeometry, TheCalloutAnchorMovesWithTheTextOnlyWhileCalloutEditingIsOff) {
    for (bool editing : {true, false}) {
        ComPtr<ITextElement> e = ElementAt(PointGeometry(0, 0).get());
        QueryAs<ITextSymbolFormatting>(SymbolOf(e.get()).get())->put_Callout(CalloutAt(5, 5).get());
        QueryAs<IElementEditCallout>(e.get())->put_AllowCalloutEditing(editing ? VARIANT_TRUE : VARIANT_FALSE);
        ASSERT_EQ(S_OK, QueryAs<ITransform2D>(e.get())->Move(2, 3));
        EXPECT_EQ(2.0, XY(GeometryOf(e.get()).get()).X);
        WKSPoint anchor = AnchorOf(e.get());
        EXPECT_EQ(editing ? 5.0 : 7.0, anchor.X);
        EXPECT_EQ(editing ? 5.0 : 8.0, anchor.Y);
        // Scaling takes the anchor along whatever the flag says.
        ASSERT_EQ(S_OK, QueryAs<ITransform2D>(e.get())->Scale(PointAt(0, 0).get(), 2, 2));
        EXPECT_EQ(editing ? 10.0 : 14.0, AnchorOf(e.get()).X);
    }
}

TEST_F(TextElementGeometry, MovingByAVector) {
    ComPtr<ITextElement> e = ElementAt(PointGeometry(1, 1).get());
    ComPtr<ILineSegment> v = Create<ILineSegment>(CLSID_Line);
    v->PutCoords(PointAt(1, 1).get(), PointAt(4, -1).get());
    ASSERT_EQ(S_OK, QueryAs<ITransform2D>(e.get())->MoveVector(v.get()));
    EXPECT_EQ(4.0, XY(GeometryOf(e.get()).get()).X);
    EXPECT_EQ(-1.0, XY(GeometryOf(e.get()).get()).Y);
}

// ---------------------------------------------------------------- feedbacks
TEST_F(TextElementGeometry, TheVertexFeedbackIsOnlyForPolylines) {
    ComPtr<IEnvelopeTracker> feedback;
    ComPtr<IElementEditVertices> point = QueryAs<IElementEditVertices>(ElementAt(PointGeometry(0, 0).get()).get());
    EXPECT_EQ(S_OK, point->get_MovingVerticesFeedback(&feedback));
    EXPECT_FALSE(feedback);
    EXPECT_EQ(E_FAIL, QueryAs<IElementEditVertices>(NewElement().get())->get_MovingVerticesFeedback(&feedback));
    ComPtr<ITextElement> line = ElementAt(LineGeometry({{0, 0}, {5, 5}, {10, 0}}).get());
    ASSERT_EQ(S_OK, QueryAs<IElementEditVertices>(line.get())->get_MovingVerticesFeedback(&feedback));
    ASSERT_TRUE(feedback);
    ComPtr<IGeometry> g;
    feedback->get_Geometry(&g);
    EXPECT_EQ(3u, Vertices(g.get()).size());
    ComPtr<IEnvelopeTracker> again;
    QueryAs<IElementEditVertices>(line.get())->get_MovingVerticesFeedback(&again);
    EXPECT_EQ(feedback.get(), again.get());  // made once
    EXPECT_EQ(E_POINTER, point->get_MovingVerticesFeedback(nullptr));
}

TEST_F(TextElementGeometry, TheCalloutFeedbackGetsSymbolTextGeometryAndOutline) {
    ComPtr<ITextElement> e = ElementAt(PointGeometry(10, 10).get());
    QueryAs<ITextSymbolFormatting>(SymbolOf(e.get()).get())->put_Callout(CalloutAt(0, 0).get());
    ComPtr<ICalloutFeedback> feedback;
    ASSERT_EQ(S_OK, QueryAs<IElementEditCallout>(e.get())->get_CalloutFeedback(&feedback));
    ASSERT_TRUE(feedback);
    VARIANT_BOOL first = 7, second = 7;
    feedback->get_FirstOption(&first);
    feedback->get_SecondOption(&second);
    EXPECT_EQ(VARIANT_FALSE, first);
    EXPECT_EQ(VARIANT_TRUE, second);
    ComPtr<ISymbol> symbol;
    feedback->get_Symbol(&symbol);
    EXPECT_TRUE(QueryAs<IUnknown>(symbol.get()).get() == QueryAs<IUnknown>(SymbolOf(e.get()).get()).get());
    ComPtr<IGeometry> text, outline;
    feedback->get_TextGeometry(&text);
    EXPECT_EQ(10.0, XY(text.get()).X);
    feedback->get_Geometry(&outline);
    EXPECT_FALSE(outline);  // no display: no outline yet
    // On a display, with callout editing allowed, the feedback gets the
    // outline whenever something changes.
    ASSERT_EQ(S_OK, QueryAs<IElement>(e.get())->Activate(IdentityDisplay().get()));
    ASSERT_EQ(S_OK, e->put_ScaleText(VARIANT_FALSE));
    feedback->get_Geometry(&outline);
    ASSERT_TRUE(outline);
    ComPtr<IEnvelope> box;
    outline->get_Envelope(&box);
    double width = 0;
    box->get_Width(&width);
    EXPECT_NEAR(kAdvanceX, width, 1e-9);
}

// ---------------------------------------------------------------- the display
TEST_F(TextElementGeometry, ActivationReplacesATextPathOnlyWhenDensifyingOnAnotherSystem) {
    auto element = [] {
        ComPtr<ITextElement> e = ElementAt(PointGeometry(0, 0).get());
        QueryAs<IGraphicElement>(e.get())->putref_SpatialReference(Reference(3857).get());
        QueryAs<IGroupSymbolElement>(e.get())->putref_SymbolObject(Create<ISymbolObject>(CLSID_TextPath).get());
        return e;
    };
    const WCHAR* key = u"Software\\KELO\\Brisel\\Settings\\Annotation";
    // First read of the process: a missing value is written back as 0.
    TextElementTestForgetDensifySetting();
    TsRegSetInteger(key, u"DensifyAnnoBaseline", -1);
    ComPtr<ITextElement> off = element();
    ComPtr<ISymbolObject> before;
    QueryAs<IGroupSymbolElement>(off.get())->get_SymbolObject(&before);
    ASSERT_EQ(S_OK, QueryAs<IElement>(off.get())->Activate(IdentityDisplay(Reference(4326).get()).get()));
    EXPECT_EQ(0, TsRegGetInteger(key, u"DensifyAnnoBaseline", -1));
    ComPtr<ISymbolObject> after;
    QueryAs<IGroupSymbolElement>(off.get())->get_SymbolObject(&after);
    EXPECT_EQ(before.get(), after.get());

    // With the setting on and another system: a fresh path, and from then
    // on the element answers a new default object for it each time.
    TextElementTestForgetDensifySetting();
    TsRegSetInteger(key, u"DensifyAnnoBaseline", 1);
    ComPtr<ITextElement> on = element();
    ComPtr<IDisplay> display = IdentityDisplay(Reference(4326).get());
    ASSERT_EQ(S_OK, QueryAs<IElement>(on.get())->Activate(display.get()));
    ComPtr<ISymbolObject> a, b;
    QueryAs<IGroupSymbolElement>(on.get())->get_SymbolObject(&a);
    QueryAs<IGroupSymbolElement>(on.get())->get_SymbolObject(&b);
    EXPECT_TRUE(a && b);
    EXPECT_NE(a.get(), b.get());
    EXPECT_FALSE(QueryAs<ITextPath>(a.get()));
    // The same display again changes nothing.
    EXPECT_EQ(S_OK, QueryAs<IElement>(on.get())->Activate(display.get()));
    // The same system: nothing replaced.
    ComPtr<ITextElement> same = element();
    QueryAs<IElement>(same.get())->Activate(IdentityDisplay(Reference(3857).get()).get());
    QueryAs<IGroupSymbolElement>(same.get())->get_SymbolObject(&a);
    EXPECT_TRUE(QueryAs<ITextPath>(a.get()));
    EXPECT_EQ(E_INVALIDARG, QueryAs<IElement>(on.get())->Activate(nullptr));
    TextElementTestForgetDensifySetting();
    TsRegSetInteger(key, u"DensifyAnnoBaseline", 0);
}

TEST_F(TextElementGeometry, TheDisplayHelpersOfTheElement) {
    ComPtr<ITextElement> e = ElementAt(PointGeometry(0, 0).get());
    TextElement* impl = Impl(e.get());
    EXPECT_EQ(nullptr, impl->GetDisplaySpatialReference());
    ComPtr<ISpatialReference> r = Reference(4326);
    ComPtr<IDisplay> display = IdentityDisplay(r.get());
    QueryAs<IElement>(e.get())->Activate(display.get());
    EXPECT_EQ(r.get(), impl->GetDisplaySpatialReference());
    EXPECT_FALSE(impl->HasCalloutGeometry());
    QueryAs<ITextSymbolFormatting>(SymbolOf(e.get()).get())->put_Callout(CalloutAt(1, 1).get());
    EXPECT_TRUE(impl->HasCalloutGeometry());
    // A display seen for the first time, then again unchanged, then zoomed.
    ComPtr<IDisplay> other = IdentityDisplay();
    EXPECT_TRUE(impl->DisplayChanged(other.get()));
    EXPECT_FALSE(impl->DisplayChanged(other.get()));
    ComPtr<IDisplayTransformation> t;
    other->get_DisplayTransformation(&t);
    t->put_Resolution(144);
    EXPECT_TRUE(impl->DisplayChanged(other.get()));
    EXPECT_FALSE(impl->DisplayChanged(other.get()));
    QueryAs<IElement>(e.get())->Deactivate();
    EXPECT_EQ(nullptr, impl->GetDisplaySpatialReference());
}

}  // namespace
}  // namespace grivex::test
