// The text element on a display: what it asks the display to draw (read
// back from the display's record), the draw geometry and the direction
// guard, the vertex line, overrides in force only while drawing, hit tests
// and the selection tracker.
#include "element_fixture.h"
#include "elements/text_element_draw.h"

namespace grivex::test {
namespace {

using TextElementDraw = ElementTest;

// The cast holds for objects that really are a TextElement. The pointer returned owns no
// reference, since the temporary ComPtr lets go when the function returns, so the caller must keep
// the element alive while using it.
TextElement* Impl(IUnknown* e) { return static_cast<TextElement*>(QueryAs<ITextElement>(e).get()); }

// One call the display recorded.
struct Call {
    // The tests rely on two values: 24 for a text call and 22 for the line drawn first in vertex
    // editing.
    LONG kind = 0;
    ComPtr<IGeometry> geometry;
    ::String text;
    // The symbol as it was during the call. Its angle, flag or offset can differ from the
    // element's symbol after drawing, and the tests compare the two to see what was in force for
    // the drawing alone.
    ComPtr<ISymbol> symbol;
};
// A display that keeps no record fails the expectation and yields an empty list, so callers check
// the size before they index.
std::vector<Call> CallsOf(IDisplay* display) {
    ComPtr<IDisplayRecord> record = QueryAs<IDisplayRecord>(display);
    EXPECT_TRUE(record);
    std::vector<Call> calls;
    LONG n = 0;
    if (!record || FAILED(record->get_CallCount(&n))) return calls;
    for (LONG i = 0; i < n; ++i) {
        // Made anew in each round, so the out pointers start empty and nothing of the previous
        // call can carry over.
        Call c;
        BString text;
        EXPECT_EQ(S_OK, record->GetCall(i, &c.kind, &c.geometry, &text, &c.symbol));
        // A null string is taken as empty text, because String is built from a character pointer
        // here.
        c.text = ::String(text ? text.get() : u"");
        calls.push_back(std::move(c));
    }
    return calls;
}
bool FlagOf(IUnknown* symbol) {
    VARIANT_BOOL f = VARIANT_FALSE;
    EXPECT_EQ(S_OK, QueryAs<ITextDirectionFlag>(symbol)->get_Flag(&f));
    return f != VARIANT_FALSE;
}
// NAN stays if nothing is written, and it equals no expected angle.
double AngleOfSymbol(IUnknown* symbol) {
    double a = NAN;
    EXPECT_EQ(S_OK, QueryAs<ITextSymbol>(symbol)->get_Angle(&a));
    return a;
}
keloGeometryType TypeOf(IGeometry* g) {
    keloGeometryType t = keloGeometryNull;
    EXPECT_EQ(S_OK, g->get_GeometryType(&t));
    return t;
}

// An element with text "Ab" at a geometry, drawn with a symbol of the
// given angle and horizontal alignment, its direction flag set.
ComPtr<ITextElement> ElementOn(IGeometry* g, double angle = 0.0, LONG alignment = 1) {
    // The geometry goes in before the symbol, because a straight two-point line gives the
    // element's symbol its own angle. Putting the symbol last lets the angle and alignment asked
    // for here win.
    ComPtr<ITextElement> e = NewElement();
    EXPECT_EQ(S_OK, e->put_Text(BString(u"Ab")));
    EXPECT_EQ(S_OK, QueryAs<IElement>(e.get())->put_Geometry(g));
    ComPtr<ITextSymbol> s = Create<ITextSymbol>(CLSID_TextSymbol);
    s->put_Angle(angle);
    s->put_HorizontalAlignment(alignment);
    QueryAs<ITextDirectionFlag>(s.get())->put_Flag(VARIANT_TRUE);
    EXPECT_EQ(S_OK, e->put_Symbol(s.get()));
    return e;
}
// The recorded text call of one drawing (the last call).
Call DrawnText(IUnknown* element, IDisplay* display) {
    // Clearing first makes the last recorded call belong to this drawing, not to an earlier one on
    // the same display.
    EXPECT_EQ(S_OK, QueryAs<IDisplayRecord>(display)->ClearCalls());
    EXPECT_EQ(S_OK, QueryAs<IElement>(element)->Draw(display, nullptr));
    std::vector<Call> calls = CallsOf(display);
    EXPECT_FALSE(calls.empty());
    // Taking back() of an empty vector is undefined, so a drawing that recorded nothing returns an
    // empty Call and leaves the failure to the expectation above.
    if (calls.empty()) return {};
    EXPECT_EQ(24, calls.back().kind);
    return calls.back();
}
ComPtr<IGeometry> ArcLine() {
    ComPtr<IArcSegment> arc = Create<IArcSegment>(CLSID_CircularArc);
    // Both ends lie 10 away from the centre (0, 0), so this is a half circle. The result is a line
    // with one segment that is nevertheless curved, for code that must not take every one-segment
    // line as straight.
    EXPECT_EQ(S_OK, arc->PutCoords(PointAt(0, 0).get(), PointAt(10, 0).get(), PointAt(-10, 0).get(), VARIANT_TRUE));
    ComPtr<ISegmentCollection> line = Create<ISegmentCollection>(CLSID_Polyline);
    EXPECT_EQ(S_OK, line->AddSegment(QueryAs<ISegment>(arc.get()).get(), nullptr, nullptr));
    return QueryAs<IGeometry>(line.get());
}

// Text counts as near horizontal within 45 degrees of 0 or 180, limits included: 45, 135, 225 and
// 315 clear the flag, while 46 and 134 do not. Large angles are reduced first, so 36000030 is
// 100000 turns plus 30 and behaves like 30.
TEST_F(TextElementDraw, TheDirectionFlagIsClearedOnlyForNearHorizontalText) {
    struct Case {
        double angle;
        bool clearedWhileDrawn;
    } cases[] = {{30, true},  {60, false}, {-30, true}, {405, true}, {45, true},  {135, true}, {225, true},
                 {315, true}, {46, false}, {134, false}, {270, false}, {-720, true}, {36000030, true}, {INFINITY, false}};
    ComPtr<IDisplay> display = IdentityDisplay();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        ComPtr<ITextElement> e = ElementOn(PointGeometry(500, 500).get(), c.angle);
        Call drawn = DrawnText(e.get(), display.get());
        ASSERT_TRUE(drawn.symbol);
        // The recorded symbol shows the flag during drawing, and the next line reads the element's
        // symbol after it. Together they prove both the clearing and the restoring.
        EXPECT_EQ(!c.clearedWhileDrawn, FlagOf(drawn.symbol.get()));
        EXPECT_TRUE(FlagOf(SymbolOf(e.get()).get()));  // set again afterwards
    }
    // Angles the guard judges by: within one turn by remainder, negatives
    // counted from 360; a non-finite angle judges nothing.
    EXPECT_EQ(360.0, DirectionAngle(720));
    // The remainder -30 is negative, so 360 is added. A full turn can come out as either end of
    // the range, 360 for 720 and 0 for -360, and both are horizontal.
    EXPECT_EQ(330.0, DirectionAngle(-30));
    EXPECT_EQ(0.0, DirectionAngle(-360));
    EXPECT_EQ(45.0, DirectionAngle(405));
    // NaN is unequal to itself, so EXPECT_EQ could not check this. Comparisons with NaN are false,
    // which is why an infinite angle leaves the flag alone.
    EXPECT_TRUE(std::isnan(DirectionAngle(INFINITY)));
    EXPECT_TRUE(std::isnan(DirectionAngle(NAN)));
}

// The guard is tried directly, without a display. The symbols keep their own angle throughout, so
// the differing outcomes come from the geometry: a straight line by its direction, a bag by the
// line in it, an envelope as angle 0. A curve, a bag holding a point and an empty bag give no
// angle to judge by.
TEST_F(TextElementDraw, TheGuardReadsLinesAndBagsAndLeavesCurvesAndClearFlagsAlone) {
    auto symbol = [](bool flag) {
        ComPtr<ITextSymbol> s = Create<ITextSymbol>(CLSID_TextSymbol);
        QueryAs<ITextDirectionFlag>(s.get())->put_Flag(flag ? VARIANT_TRUE : VARIANT_FALSE);
        return s;
    };
    // The bag is filled part by part and may stay empty, which is one of the cases.
    auto bagOf = [](std::vector<ComPtr<IGeometry>> parts) {
        ComPtr<IGeometryCollection> bag = Create<IGeometryCollection>(CLSID_GeometryBag);
        for (auto& p : parts) EXPECT_EQ(S_OK, bag->AddGeometry(p.get(), nullptr, nullptr));
        return QueryAs<IGeometry>(bag.get());
    };
    struct Case {
        const char* what;
        ComPtr<IGeometry> geometry;
        bool cleared;
    } cases[] = {
        {"line at 0", LineGeometry({{0, 0}, {10, 0}, {20, 5}}), true},
        {"line at 90", LineGeometry({{0, 0}, {0, 10}}), false},
        {"line at 180", LineGeometry({{10, 0}, {0, 0}}), true},
        {"curved line", ArcLine(), false},
        {"bag of a line at 225", bagOf({LineGeometry({{0, 0}, {-1, -1}})}), true},
        {"bag of a line at 90", bagOf({LineGeometry({{0, 0}, {0, 1}})}), false},
        {"bag of a point", bagOf({PointGeometry(1, 1)}), false},
        {"empty bag", bagOf({}), false},
        {"envelope (angle 0)", QueryAs<IGeometry>(Envelope(0, 0, 1, 1).get()), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new symbol with the flag set for every row, so that a flag left cleared by one row
        // cannot affect the next.
        ComPtr<ITextSymbol> s = symbol(true);
        {
            // The guard works by scope: its constructor clears the flag and its destructor sets it
            // again. The inner block ends its life before the flag is read the second time.
            DrawAngleGuard guard(s.get(), c.geometry.get());
            EXPECT_EQ(c.cleared, guard.Applied());
            EXPECT_EQ(!c.cleared, FlagOf(s.get()));
        }
        EXPECT_TRUE(FlagOf(s.get()));
    }
    // A clear flag, a null symbol or geometry: nothing to do or undo.
    ComPtr<ITextSymbol> clear = symbol(false);
    {
        // A point at angle 0 would qualify, so it is the flag being clear already that leaves the
        // guard with nothing to do. It must not set the flag on leaving either, as the check after
        // the block shows.
        DrawAngleGuard guard(clear.get(), PointGeometry(0, 0).get());
        EXPECT_FALSE(guard.Applied());
    }
    EXPECT_FALSE(FlagOf(clear.get()));
    // This guard and the next live to the end of the test, so their destructors have to cope with
    // the missing symbol or geometry as well.
    DrawAngleGuard none(nullptr, PointGeometry(0, 0).get());
    DrawAngleGuard noGeometry(clear.get(), nullptr);
    EXPECT_FALSE(none.Applied() || noGeometry.Applied());
}

// The anchor follows the horizontal alignment. On the line from (0, 0) to (10, 0), alignment 0
// gives the start, 1 the middle (5, 0) and 2 the end. Alignment 3 has no single anchor, so the
// line itself is drawn.
TEST_F(TextElementDraw, AOneSegmentLineIsDrawnAtItsAnchorWithTheSegmentsAngle) {
    ComPtr<IDisplay> display = IdentityDisplay();
    struct Case {
        LONG alignment;
        bool atPoint;
        // Not read when atPoint is false, hence left empty in the last row.
        WKSPoint at;
    } cases[] = {{0, true, {0, 0}}, {1, true, {5, 0}}, {2, true, {10, 0}}, {3, false, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alignment);
        ComPtr<ITextElement> e = ElementOn(LineGeometry({{0, 0}, {10, 0}}).get(), 0.0, c.alignment);
        Call drawn = DrawnText(e.get(), display.get());
        ASSERT_TRUE(drawn.geometry);
        if (c.atPoint) {
            EXPECT_EQ(keloGeometryPoint, TypeOf(drawn.geometry.get()));
            EXPECT_EQ(c.at.X, XY(drawn.geometry.get()).X);
            EXPECT_EQ(c.at.Y, XY(drawn.geometry.get()).Y);
        } else {
            EXPECT_EQ(keloGeometryPolyline, TypeOf(drawn.geometry.get()));
            EXPECT_EQ(2u, Vertices(drawn.geometry.get()).size());
        }
        EXPECT_EQ(0.0, AngleOfSymbol(drawn.symbol.get()));
    }
    // A rising segment: drawn at its middle with its angle; the element's
    // symbol has its own angle again afterwards.
    ComPtr<ITextElement> rising = ElementOn(PointGeometry(0, 0).get());
    // Put after the symbol, so the rise of 10 over 10 sets the text's angle to 45. The 7 written
    // to the symbol next is a separate value that drawing must neither use nor lose.
    ASSERT_EQ(S_OK, QueryAs<IElement>(rising.get())->put_Geometry(LineGeometry({{0, 0}, {10, 10}}).get()));
    SymbolOf(rising.get())->put_Angle(7);
    Call drawn = DrawnText(rising.get(), display.get());
    EXPECT_NEAR(45.0, AngleOfSymbol(drawn.symbol.get()), 1e-12);
    // Half way along the segment, as the symbol made by ElementOn is centred unless told
    // otherwise.
    EXPECT_NEAR(5.0, XY(drawn.geometry.get()).X, 1e-12);
    EXPECT_EQ(7.0, AngleOf(rising.get()));
    // Two segments, or one curved one: along the line itself.
    for (ComPtr<IGeometry> line : {LineGeometry({{0, 0}, {10, 0}, {20, 0}}), ArcLine()}) {
        ComPtr<ITextElement> e = ElementOn(line.get());
        drawn = DrawnText(e.get(), display.get());
        EXPECT_EQ(keloGeometryPolyline, TypeOf(drawn.geometry.get()));
        // An equal number of vertices shows that the line reaches the display without being
        // reduced to an anchor or split up.
        EXPECT_EQ(Vertices(line.get()).size(), Vertices(drawn.geometry.get()).size());
    }
}

TEST_F(TextElementDraw, APointIsDrawnAtTheTextAngleAndTheSymbolKeepsItsOwn) {
    ComPtr<IDisplay> display = IdentityDisplay();
    // The element takes its text angle, 30, from the symbol given here. Changing the symbol
    // directly afterwards goes past the element, so the two angles differ while drawing.
    ComPtr<ITextElement> e = ElementOn(PointGeometry(100, 200).get(), 30);
    SymbolOf(e.get())->put_Angle(10);  // the symbol's own angle, not the text's
    Call drawn = DrawnText(e.get(), display.get());
    EXPECT_EQ(30.0, AngleOfSymbol(drawn.symbol.get()));
    EXPECT_EQ(100.0, XY(drawn.geometry.get()).X);
    EXPECT_EQ(u"Ab", drawn.text.str());
    EXPECT_EQ(10.0, AngleOf(e.get()));
    // The draw geometry without the anchor point the scratch geometries
    // give: none for a one-segment line, the geometry itself otherwise.
    ComPtr<ITextElement> fresh = NewElement();
    // The anchor needs a point to be written into, and a new element has none yet, so the result
    // is null even for a valid line.
    EXPECT_FALSE(Impl(fresh.get())->ComputeDrawGeometry(LineGeometry({{0, 0}, {1, 0}}).get(), SymbolOf(fresh.get()).get()));
    ComPtr<IGeometry> two = LineGeometry({{0, 0}, {1, 0}, {2, 0}});
    // The same pointer comes back, not a copy, so a change made to the draw geometry would change
    // the geometry passed in.
    EXPECT_EQ(two.get(), Impl(fresh.get())->ComputeDrawGeometry(two.get(), SymbolOf(fresh.get()).get()).get());
    EXPECT_FALSE(Impl(fresh.get())->ComputeDrawGeometry(nullptr, SymbolOf(fresh.get()).get()));
    // With the scratch geometries in place, the same kind of one-segment line does get an anchor:
    // the middle of 0 to 4, which is 2.
    Impl(fresh.get())->EnsureScratchGeometries();
    ComPtr<IGeometry> anchor =
        Impl(fresh.get())->ComputeDrawGeometry(LineGeometry({{0, 0}, {4, 0}}).get(), SymbolOf(fresh.get()).get());
    ASSERT_TRUE(anchor);
    EXPECT_EQ(2.0, XY(anchor.get()).X);
}

TEST_F(TextElementDraw, TheDrawnTextIsTheParsedTextOrElseTheElementsOwn) {
    ComPtr<IDisplay> display = IdentityDisplay();
    ComPtr<ITextElement> e = ElementOn(PointGeometry(0, 0).get());
    ComPtr<IDynamicTextParser> parser = Create<IDynamicTextParser>(CLSID_DynamicTextParser);
    // One value is known to the parser. The first text uses it, the second names a value that is
    // not there, and the third is no complete tag.
    parser->SetValue(BString(u"who"), BString(u"me"));
    QueryAs<IDynamicTextParserProperty>(e.get())->putref_DynamicTextParser(parser.get());
    struct Case {
        const char16_t* text;
        const char16_t* drawn;
    } cases[] = {
        {u"by <dyn name=\"who\"/>", u"by me"},
        {u"<dyn name=\"nobody\"/>", u"<dyn name=\"nobody\"/>"},  // parsed to nothing
        {u"broken <dyn", u"broken <dyn"},                        // the parse fails
    };
    for (const Case& c : cases) {
        ASSERT_EQ(S_OK, e->put_Text(BString(c.text)));
        Call drawn = DrawnText(e.get(), display.get());
        // An empty parse result counts like a failed one: the raw text is drawn, tag included,
        // rather than nothing.
        EXPECT_EQ(c.drawn, drawn.text.str());
        // The symbol keeps the element's text; the display gets the drawn one.
        BString own;
        SymbolOf(e.get())->get_Text(&own);
        EXPECT_EQ(c.text, ::String(own.get()).str());
    }
}

TEST_F(TextElementDraw, VertexEditingDrawsTheGeometryFirstInRedOneWide) {
    ComPtr<IDisplay> display = IdentityDisplay();
    ComPtr<ITextElement> e = ElementOn(LineGeometry({{0, 0}, {10, 0}, {20, 0}}).get());
    ASSERT_EQ(S_OK, QueryAs<IElementEditVertices>(e.get())->put_AllowVertexEditing(VARIANT_TRUE));
    for (int round = 0; round < 2; ++round) {  // the line symbol is made once and kept
        // Without clearing, the second round would find four calls instead of two.
        QueryAs<IDisplayRecord>(display.get())->ClearCalls();
        ASSERT_EQ(S_OK, QueryAs<IElement>(e.get())->Draw(display.get(), nullptr));
        std::vector<Call> calls = CallsOf(display.get());
        // An assertion, not an expectation, because the entries are indexed below. Their order
        // matters too: the line comes first and the text after it.
        ASSERT_EQ(2u, calls.size());
        EXPECT_EQ(22, calls[0].kind);
        EXPECT_EQ(3u, Vertices(calls[0].geometry.get()).size());
        ComPtr<ILineSymbol> line = QueryAs<ILineSymbol>(calls[0].symbol.get());
        ASSERT_TRUE(line);
        ComPtr<IColor> color;
        line->get_Color(&color);
        // 255 is the red byte alone, with green and blue at 0.
        EXPECT_EQ(255, RgbOf(color.get()));
        double width = 0;
        line->get_Width(&width);
        EXPECT_EQ(1.0, width);
        EXPECT_EQ(24, calls[1].kind);
        // Checking the second symbol's type makes sure that the line symbol was not left in use
        // for the text.
        EXPECT_TRUE(QueryAs<ITextSymbol>(calls[1].symbol.get()));
    }
}

// Three values of the offset are in play: 0 in the table symbol, 5 as the override and 9 on the
// element's own symbol. The one recorded by the display tells which source was used, and the text
// path tells whether the own symbol was changed for the drawing.
TEST_F(TextElementDraw, AReferringElementIsDrawnWithItsOverridesAndKeepsItsSymbol) {
    ComPtr<IDisplay> display = IdentityDisplay();
    ComPtr<ITextElement> e = NewElement();
    ComPtr<ISymbolCollectionElement> s = QueryAs<ISymbolCollectionElement>(e.get());
    ComPtr<ISimpleTextSymbol> table = Create<ISimpleTextSymbol>(CLSID_TextSymbol);
    ASSERT_EQ(S_OK, s->SetSymbol(7, QueryAs<ISymbol>(table.get()).get()));
    // Set after the table symbol, since an override is a difference from it.
    ASSERT_EQ(S_OK, s->put_XOffset(5));  // an override: bit 0x1
    // This pointer is kept across all the drawings, so the later checks on it show that the same
    // symbol object gets its path and offset back.
    ComPtr<ISimpleTextSymbol> own = QueryAs<ISimpleTextSymbol>(SymbolOf(e.get()).get());
    ComPtr<ISymbolObject> path = Create<ISymbolObject>(CLSID_TextPath);
    own->putref_TextPath(path.get());  // not an override: gone while drawn
    own->put_XOffset(9);               // drifted from the override value
    auto offsetOf = [](IUnknown* symbol) {
        double x = NAN;
        QueryAs<ISimpleTextSymbol>(symbol)->get_XOffset(&x);
        return x;
    };
    auto pathOf = [](IUnknown* symbol) {
        ComPtr<ISymbolObject> p;
        QueryAs<ISimpleTextSymbol>(symbol)->get_TextPath(&p);
        return p;
    };
    // No geometry: no draw geometry, E_FAIL, and the symbol as it was.
    QueryAs<IDisplayRecord>(display.get())->ClearCalls();
    // A failing draw has to undo its changes as well. The checks that follow find the path and the
    // 9 in place and no call recorded.
    EXPECT_EQ(E_FAIL, QueryAs<IElement>(e.get())->Draw(display.get(), nullptr));
    EXPECT_EQ(path.get(), pathOf(own.get()).get());
    EXPECT_EQ(9.0, offsetOf(own.get()));
    EXPECT_TRUE(CallsOf(display.get()).empty());

    ASSERT_EQ(S_OK, QueryAs<IElement>(e.get())->put_Geometry(PointGeometry(1, 1).get()));
    Call drawn = DrawnText(e.get(), display.get());
    // The override's 5 is drawn, not the drifted 9, and the path is absent because it is not an
    // override. Both are back on the own symbol once drawing ends.
    EXPECT_EQ(5.0, offsetOf(drawn.symbol.get()));
    EXPECT_FALSE(pathOf(drawn.symbol.get()));
    EXPECT_EQ(path.get(), pathOf(own.get()).get());
    EXPECT_EQ(9.0, offsetOf(own.get()));
    // Bits of the second mask are not applied.
    ASSERT_EQ(S_OK, s->put_OverrideFlags2(kOverrideXOffset));
    drawn = DrawnText(e.get(), display.get());
    // 9 is the own symbol's value, so the override's 5 was passed over for a bit set in the second
    // mask.
    EXPECT_EQ(9.0, offsetOf(drawn.symbol.get()));
    // With no second mask no override is built: the path stays while drawn.
    ASSERT_EQ(S_OK, s->put_OverrideFlags2(0));
    drawn = DrawnText(e.get(), display.get());
    // The path is the sign to look for: it disappears when the symbol is rebuilt from table and
    // overrides, and it stays when that step is skipped.
    EXPECT_TRUE(pathOf(drawn.symbol.get()));
}

TEST_F(TextElementDraw, ResultCodesOfDrawing) {
    ComPtr<ITextElement> e = ElementOn(PointGeometry(0, 0).get());
    EXPECT_EQ(E_POINTER, QueryAs<IElement>(e.get())->Draw(nullptr, nullptr));
    // Drawing needs no activation; the display's reference scale is its
    // own again afterwards.
    ComPtr<IDisplay> display = IdentityDisplay();
    ComPtr<IDisplayTransformation> t;
    display->get_DisplayTransformation(&t);
    // Two different scales, 123 on the display and 500 on the element, so that a scale not put
    // back would show as 500.
    t->put_ReferenceScale(123);
    QueryAs<IElementProperties2>(e.get())->put_ReferenceScale(500);
    EXPECT_EQ(S_OK, QueryAs<IElement>(e.get())->Draw(display.get(), nullptr));
    double scale = 0;
    t->get_ReferenceScale(&scale);
    EXPECT_EQ(123.0, scale);
    // One call, the text. The extra line belongs to vertex editing, which is not switched on here.
    EXPECT_EQ(1u, CallsOf(display.get()).size());
}

// ---------------------------------------------------------------- hit tests
TEST_F(TextElementDraw, HitTestsAskTheOutlineAndOnlyOutsideItTheBoundary) {
    ComPtr<ITextElement> e = ElementOn(PointGeometry(500, 500).get(), 0.0, 0);
    ComPtr<IElement> el = QueryAs<IElement>(e.get());
    // True beforehand, so the false read after the failing call shows that the result was cleared.
    VARIANT_BOOL hit = VARIANT_TRUE;
    // Not activated: no display to outline on.
    EXPECT_EQ(E_FAIL, el->HitTest(501, 501, 1, &hit));
    EXPECT_EQ(VARIANT_FALSE, hit);
    EXPECT_EQ(E_POINTER, el->HitTest(501, 501, 1, nullptr));
    // Hit tests take no display argument, so they depend on the one given at activation.
    ASSERT_EQ(S_OK, el->Activate(IdentityDisplay().get()));
    // "Ab" at 10 points, left aligned on the baseline at (500, 500): its
    // outline runs from x 500 up to the text's width, below to the descender.
    struct Case {
        const char* what;
        double x, y, tolerance;
        // Whether the slower question to the geometry's boundary is expected. It is needed just
        // for points outside the outline, where the tolerance decides.
        bool hit, boundaryAsked;
    } cases[] = {
        {"inside", 503, 503, 0, true, false},
        {"outside, within the tolerance", 495, 503, 6, true, true},
        {"outside, beyond the tolerance", 495, 503, 4, false, true},
        {"far away", 0, 0, 10, false, true},
    };
    // The point at x 495 is 5 away from the left edge at 500, so a tolerance of 6 reaches it and
    // one of 4 does not. Inside the outline a tolerance of 0 is enough.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The counter runs on through the process, so the difference around this one call is what
        // counts.
        const LONG before = KgeomTestHitTestCount();
        // Preset to the opposite of the expected answer, so a call that leaves it untouched fails.
        hit = c.hit ? VARIANT_FALSE : VARIANT_TRUE;
        EXPECT_EQ(S_OK, el->HitTest(c.x, c.y, c.tolerance, &hit));
        EXPECT_EQ(c.hit ? VARIANT_TRUE : VARIANT_FALSE, hit);
        EXPECT_EQ(c.boundaryAsked ? 1 : 0, KgeomTestHitTestCount() - before);
    }
}

// ---------------------------------------------------------------- the selection tracker
TEST_F(TextElementDraw, TheSelectionTrackerOnEachOfItsPaths) {
    ComPtr<ISelectionTracker> tracker;
    // A null out pointer is refused even on a new element, whereas a missing geometry is no error
    // and gives S_OK with no tracker.
    EXPECT_EQ(E_POINTER, QueryAs<IElement>(NewElement().get())->get_SelectionTracker(nullptr));
    // No geometry: none.
    EXPECT_EQ(S_OK, QueryAs<IElement>(NewElement().get())->get_SelectionTracker(&tracker));
    EXPECT_FALSE(tracker);

    // The envelope tracker, made once with its options, outlined only once
    // the element is activated.
    ComPtr<ITextElement> e = ElementOn(PointGeometry(500, 500).get());
    ComPtr<IElement> el = QueryAs<IElement>(e.get());
    ASSERT_EQ(S_OK, el->get_SelectionTracker(&tracker));
    ASSERT_TRUE(tracker);
    // Both start at the opposite of what is expected, so the check proves that they were written.
    VARIANT_BOOL first = VARIANT_FALSE, second = VARIANT_TRUE;
    tracker->get_FirstOption(&first);
    tracker->get_SecondOption(&second);
    EXPECT_EQ(VARIANT_TRUE, first);
    EXPECT_EQ(VARIANT_FALSE, second);
    ComPtr<IGeometry> outline;
    tracker->get_Geometry(&outline);
    // An outline needs a display to measure the text on. Until activation the tracker exists
    // without one.
    EXPECT_FALSE(outline);
    ASSERT_EQ(S_OK, el->Activate(IdentityDisplay().get()));
    ComPtr<ISelectionTracker> again;
    ASSERT_EQ(S_OK, el->get_SelectionTracker(&again));
    // The same tracker is handed out again and gets its outline on that occasion, so a caller
    // holding the earlier pointer sees it too.
    EXPECT_EQ(tracker.get(), again.get());
    again->get_Geometry(&outline);
    ASSERT_TRUE(outline);
    EXPECT_EQ(keloGeometryPolygon, TypeOf(outline.get()));
    ComPtr<IEnvelope> box;
    outline->get_Envelope(&box);
    WKSEnvelope b = CoordsOf(box.get());
    // The text is centred on x 500, so its box has to reach to both sides of that value.
    EXPECT_LT(b.XMin, 500);
    EXPECT_GT(b.XMax, 500);

    // Vertex editing: the moving-vertices feedback of a line.
    ComPtr<ITextElement> line = ElementOn(LineGeometry({{0, 0}, {10, 0}, {20, 0}}).get());
    QueryAs<IElementEditVertices>(line.get())->put_AllowVertexEditing(VARIANT_TRUE);
    ComPtr<ISelectionTracker> vertices;
    ASSERT_EQ(S_OK, QueryAs<IElement>(line.get())->get_SelectionTracker(&vertices));
    ComPtr<IEnvelopeTracker> moving;
    ASSERT_EQ(S_OK, QueryAs<IElementEditVertices>(line.get())->get_MovingVerticesFeedback(&moving));
    // The tracker and the moving-vertices feedback are one object, so a change made through either
    // is seen through the other.
    EXPECT_EQ(moving.get(), vertices.get());

    // A callout with an anchor: the callout feedback, before vertex editing.
    ComPtr<ITextPathGeometry> callout = Create<ITextPathGeometry>(CLSID_TextBackground);
    // The anchor is what makes the callout count: the geometry put here is the point the callout
    // refers to.
    callout->putref_Geometry(PointGeometry(3, 4).get());
    QueryAs<ITextSymbolFormatting>(SymbolOf(line.get()).get())->put_Callout(QueryAs<IUnknown>(callout.get()).get());
    ComPtr<ISelectionTracker> calloutTracker;
    // Vertex editing is still allowed on this line, so getting the callout feedback shows which of
    // the two takes precedence.
    ASSERT_EQ(S_OK, QueryAs<IElement>(line.get())->get_SelectionTracker(&calloutTracker));
    EXPECT_TRUE(QueryAs<ICalloutFeedback>(calloutTracker.get()));
    // Callout editing off: back to the vertices.
    QueryAs<IElementEditCallout>(line.get())->put_AllowCalloutEditing(VARIANT_FALSE);
    ASSERT_EQ(S_OK, QueryAs<IElement>(line.get())->get_SelectionTracker(&vertices));
    // The feedback is the object from before, which shows that it was kept while the callout
    // feedback was in use.
    EXPECT_EQ(moving.get(), vertices.get());
}

}  // namespace
}  // namespace grivex::test
