// The dimension feature's drawing through a recording graphic on a
// recording display: the reference scale for the call only, the style
// given to the graphic (the stored one, or a copy in the colour of the
// caller's symbol), and the features that draw nothing or only their
// outline.
#include "dimension_feature_fixture.h"
#include "failing_class.h"
#include "recording_dimension_graphic.h"

namespace grivex {
namespace {

using namespace grivex::test;

// Stores dimension features, draws them through IFeatureDraw and compares the calls, styles and
// scale that a shared static record has kept. SetUp gives each test a display at reference scale
// 5000, and the Draw helper passes the feature, the display and an optional symbol on. Storing a
// feature also goes through the recording graphic, so tests empty the log after storing and before
// the drawing whose calls they compare. The colour helpers then read the last style handed over,
// which after a draw with an accepted symbol is the recoloured copy, and the stored style is
// fetched from the class for contrast.
class DimensionFeatureDraw : public DimensionFeatureTest {
protected:
    // The scale of 5000 is deliberately unlike the 100 that drawing uses, so a scale that is not
    // put back shows up in DisplayScale.
    void SetUp() override {
        DimensionFeatureTest::SetUp();
        display_ = Create<IDisplay>(CLSID_DisplayTransformation);
        ComPtr<IDisplayTransformation> t;
        ASSERT_EQ(S_OK, display_->get_DisplayTransformation(&t));
        ASSERT_EQ(S_OK, t->put_ReferenceScale(5000));
    }
    // The record is static and would carry its log, styles and forced failure into the next test,
    // so it is reset here, after the display is released and before the base fixture goes down.
    void TearDown() override {
        display_.Reset();
        RecordingGraphicScope::Reset();
        DimensionFeatureTest::TearDown();
    }
    double DisplayScale() {
        ComPtr<IDisplayTransformation> t;
        EXPECT_EQ(S_OK, display_->get_DisplayTransformation(&t));
        double scale = 0;
        EXPECT_EQ(S_OK, t->get_ReferenceScale(&scale));
        return scale;
    }
    // A null symbol, the default, draws with the stored style. The HRESULT is returned unchecked
    // so that tests can expect failures too.
    static HRESULT Draw(IFeature* f, IDisplay* display, ISymbol* symbol = nullptr) {
        return QueryAs<IFeatureDraw>(f)->Draw(2, display, symbol, VARIANT_FALSE, nullptr, 0);
    }
    // Returns a reference, so Log().clear() empties the record itself.
    static std::string& Log() { return RecordingGraphicScope::record().log; }
    // Gives the style most recently handed to the graphic, or null if there was none. Clearing the
    // log does not clear this list, so a style from an earlier draw can still be the last one.
    static IDimensionStyle* LastStyle() {
        auto& styles = RecordingGraphicScope::record().styles;
        return styles.empty() ? nullptr : styles.back();
    }
    // The getter is passed as a member pointer so that one helper reads both the dimension line
    // and the extension line. A missing symbol or colour gives -1, which equals none of the
    // colours expected here.
    static LONG LineColour(IDimensionStyle* style, HRESULT (STDMETHODCALLTYPE IDimensionStyleDisplay::*get)(ILineSymbol**)) {
        ComPtr<ILineSymbol> line;
        EXPECT_EQ(S_OK, (QueryAs<IDimensionStyleDisplay>(style).get()->*get)(&line));
        ComPtr<IColor> c;
        if (line) line->get_Color(&c);
        return c ? RgbOf(c.get()) : -1;
    }
    static LONG MarkerColour(IDimensionStyle* style) {
        ComPtr<IMarkerSymbol> marker;
        EXPECT_EQ(S_OK, QueryAs<IDimensionStyleDisplay>(style)->get_EndMarkerSymbol(&marker));
        ComPtr<IColor> c;
        if (marker) marker->get_Color(&c);
        return c ? RgbOf(c.get()) : -1;
    }
    static LONG TextColour(IDimensionStyle* style) {
        ComPtr<ITextSymbol> text;
        EXPECT_EQ(S_OK, QueryAs<IDimensionStyleText>(style)->get_TextSymbol(&text));
        ComPtr<IColor> c;
        if (text) text->get_Color(&c);
        return c ? RgbOf(c.get()) : -1;
    }

    // As a member it is constructed before SetUp runs and destroyed after TearDown, so it outlasts
    // everything the tests draw.
    RecordingGraphicScope graphics_;
    ComPtr<IDisplay> display_;
};

TEST_F(DimensionFeatureDraw, TheGraphicDrawsAtTheReferenceScaleForTheCallOnly) {
    ComPtr<IFeatureClass> fc = NewClass();
    ComPtr<IFeature> f = StoredFeature(fc.get(), {0, 0}, {100, 0}, {50, 20});
    Log().clear();
    // The stored DIMLENGTH goes back to the graphic as the length to show.
    EXPECT_EQ(S_OK, Draw(f.get(), display_.get()));
    // Without a symbol "style" appears once: the stored style is used directly. The 100 after
    // "custom" is the length from (0, 0) to (100, 0).
    EXPECT_EQ("shape use custom:100 style units:9 transformation prepare draw ", Log());
    // The scale is sampled inside the graphic's prepare call, the only moment that shows 100;
    // before and after the draw the display has 5000.
    EXPECT_EQ(100, RecordingGraphicScope::record().scaleAtPrepare);
    EXPECT_EQ(5000, DisplayScale());
    // A failed preparation is answered, with the display's scale back.
    RecordingGraphicScope::record().failPrepare = E_ABORT;
    Log().clear();
    EXPECT_EQ(E_ABORT, Draw(f.get(), display_.get()));
    EXPECT_EQ("shape use custom:100 style units:9 transformation prepare ", Log());
    EXPECT_EQ(5000, DisplayScale());
    // Lifted first, so that the E_POINTER below can come only from the null display.
    RecordingGraphicScope::record().failPrepare = S_OK;
    EXPECT_EQ(E_POINTER, Draw(f.get(), nullptr));
}

TEST_F(DimensionFeatureDraw, AFeatureWithoutItsValuesDrawsNothing) {
    ComPtr<IFeatureClass> fc = NewClass();
    ComPtr<IFeature> f = StoredFeature(fc.get(), {0, 0}, {100, 0}, {50, 20});
    for (int slot : {kDimFieldBeginX, kDimFieldEndY, kDimFieldDimX, kDimFieldStyleId}) {
        // A fresh feature for each slot keeps to one missing value at a time.
        ComPtr<IFeature> g = StoredFeature(fc.get(), {0, 0}, {100, 0}, {50, 20});
        SetNull(g.get(), slot);
        Log().clear();
        EXPECT_EQ(S_OK, Draw(g.get(), display_.get())) << slot;
        // A null display is no error here, unlike for a complete feature: the missing values are
        // noticed before the display is looked at.
        EXPECT_EQ(S_OK, Draw(g.get(), nullptr)) << slot;
        EXPECT_EQ("", Log()) << slot;
    }
}

TEST_F(DimensionFeatureDraw, ALineSymbolGivesTheGraphicARecolouredCopy) {
    ComPtr<IFeatureClass> fc = NewClass();
    ComPtr<IFeature> f = StoredFeature(fc.get(), {0, 0}, {100, 0}, {50, 20}, 1);
    ComPtr<ISymbol> red = QueryAs<ISymbol>(LineOf(0x0000FF, 2).get());
    Log().clear();
    ASSERT_EQ(S_OK, Draw(f.get(), display_.get(), red.get()));
    // The second "style" is the copy, handed over after the stored style and before prepare, so
    // LastStyle returns the copy.
    EXPECT_EQ("shape use custom:100 style units:9 transformation style prepare draw ", Log());
    IDimensionStyle* copy = LastStyle();
    ComPtr<IDimensionStyle> stored;
    ASSERT_EQ(S_OK, QueryAs<IDimensionStylesImpl>(StylesOf(fc.get()).get())->GetStyleReference(1, &stored));
    ASSERT_NE(stored.get(), copy);
    // Colours hold red in the low byte, so 0x0000FF is red and the stored 0x000080 a darker red.
    EXPECT_EQ(0x0000FF, LineColour(copy, &IDimensionStyleDisplay::get_DimensionLineSymbol));
    EXPECT_EQ(0x0000FF, LineColour(copy, &IDimensionStyleDisplay::get_ExtensionLineSymbol));
    EXPECT_EQ(0x0000FF, MarkerColour(copy));
    EXPECT_EQ(0x0000FF, TextColour(copy));
    // The stored style keeps its colours.
    EXPECT_EQ(0x000080, LineColour(stored.get(), &IDimensionStyleDisplay::get_DimensionLineSymbol));
    EXPECT_EQ(0x000080, MarkerColour(stored.get()));
    EXPECT_EQ(0x000080, TextColour(stored.get()));

    // A fill symbol lends its outline's colour; a fill symbol without one,
    // and any other symbol, are refused before anything is drawn.
    ComPtr<IFillSymbol> fill = Create<IFillSymbol>(CLSID_SolidFillSymbol);
    Log().clear();
    EXPECT_EQ(E_INVALIDARG, Draw(f.get(), display_.get(), QueryAs<ISymbol>(fill.get()).get()));
    ASSERT_EQ(S_OK, fill->put_Outline(LineOf(0x00FF00, 1).get()));
    EXPECT_EQ(S_OK, Draw(f.get(), display_.get(), QueryAs<ISymbol>(fill.get()).get()));
    // Green also proves that this style came from the fill's draw, since the earlier line symbol
    // would have left red.
    EXPECT_EQ(0x00FF00, LineColour(LastStyle(), &IDimensionStyleDisplay::get_DimensionLineSymbol));
    ComPtr<ISymbol> marker = Create<ISymbol>(CLSID_ArrowMarkerSymbol);
    Log().clear();
    EXPECT_EQ(E_INVALIDARG, Draw(f.get(), display_.get(), marker.get()));
    // Only the absence of "draw" is checked; calls made before the refusal may be logged.
    EXPECT_EQ(std::string::npos, Log().find("draw"));
}

// Follows the colour down two nested paths: text to background to fill, and text to background to
// leader line to decoration to arrow. Everything starts green and is drawn with red, so an element
// the recolouring misses stays green.
TEST_F(DimensionFeatureDraw, TheTextsBackgroundAndItsLeadersArrowsTakeTheColourToo) {
    ComPtr<IFeatureClass> fc = NewClass();
    ComPtr<IDimensionStyle> style = NewDimensionStyle(u"Callout", 0, 0, 0);
    ComPtr<ITextSymbol> text;
    ASSERT_EQ(S_OK, QueryAs<IDimensionStyleText>(style.get())->get_TextSymbol(&text));
    ComPtr<IBackgroundSymbolSource2> background = Create<IBackgroundSymbolSource2>(CLSID_TextBackground);
    ComPtr<IFillSymbol> fill = Create<IFillSymbol>(CLSID_SolidFillSymbol);
    ASSERT_EQ(S_OK, fill->put_Color(Rgb(0x00FF00).get()));
    ASSERT_EQ(S_OK, background->put_Symbol(fill.get()));
    ComPtr<ILineSymbol> leader = LineOf(0x00FF00, 1);
    ComPtr<ILineDecorationElements> decoration = Create<ILineDecorationElements>(CLSID_LineDecoration);
    ComPtr<IMarkerSymbol> arrow = Create<IMarkerSymbol>(CLSID_ArrowMarkerSymbol);
    ASSERT_EQ(S_OK, arrow->put_Color(Rgb(0x00FF00).get()));
    ASSERT_EQ(S_OK, decoration->AddElement(arrow.get()));
    ASSERT_EQ(S_OK, QueryAs<ILineSymbolSettings>(leader.get())->putref_Decoration(decoration.get()));
    ASSERT_EQ(S_OK, background->put_LeaderSymbol(leader.get()));
    ASSERT_EQ(S_OK, QueryAs<ITextSymbolFormatting>(text.get())->putref_Background(background.get()));
    // The changed text symbol is written back, so the test does not depend on whether the getter
    // gave the style's own object or a copy.
    ASSERT_EQ(S_OK, QueryAs<IDimensionStyleText>(style.get())->put_TextSymbol(text.get()));
    ASSERT_EQ(S_OK, StylesOf(fc.get())->AddStyle(style.get()));
    // The class already has styles 0 and 1, so the added one is found under 2.
    ComPtr<IFeature> f = StoredFeature(fc.get(), {0, 0}, {100, 0}, {50, 20}, 2);
    ASSERT_EQ(S_OK, Draw(f.get(), display_.get(), QueryAs<ISymbol>(LineOf(0x0000FF, 2).get()).get()));
    ComPtr<ITextSymbol> copied;
    ASSERT_EQ(S_OK, QueryAs<IDimensionStyleText>(LastStyle())->get_TextSymbol(&copied));
    ComPtr<IUnknown> held;
    ASSERT_EQ(S_OK, QueryAs<ITextSymbolFormatting>(copied.get())->get_Background(&held));
    ComPtr<IBackgroundSymbolSource2> copiedBackground = QueryAs<IBackgroundSymbolSource2>(held.get());
    ASSERT_TRUE(copiedBackground);
    ComPtr<IFillSymbol> copiedFill;
    ASSERT_EQ(S_OK, copiedBackground->get_Symbol(&copiedFill));
    ComPtr<IColor> c;
    ASSERT_EQ(S_OK, copiedFill->get_Color(&c));
    EXPECT_EQ(0x0000FF, RgbOf(c.get()));
    ComPtr<ILineSymbol> copiedLeader;
    ASSERT_EQ(S_OK, copiedBackground->get_LeaderSymbol(&copiedLeader));
    ComPtr<IUnknown> item;
    ASSERT_EQ(S_OK, QueryAs<ILineSymbolSettings>(copiedLeader.get())->get_Item(0, &item));
    ComPtr<IMarkerSymbol> copiedArrow;
    ASSERT_EQ(S_OK, QueryAs<ILineDecorationElements>(item.get())->get_Element(0, &copiedArrow));
    // Emptied so that the red read from the fill cannot pass for the arrow's colour.
    c.Reset();
    ASSERT_EQ(S_OK, copiedArrow->get_Color(&c));
    EXPECT_EQ(0x0000FF, RgbOf(c.get()));
    // The stored style's background keeps its colour.
    ComPtr<IDimensionStyle> stored;
    ASSERT_EQ(S_OK, QueryAs<IDimensionStylesImpl>(StylesOf(fc.get()).get())->GetStyleReference(2, &stored));
    ComPtr<ITextSymbol> storedText;
    ASSERT_EQ(S_OK, QueryAs<IDimensionStyleText>(stored.get())->get_TextSymbol(&storedText));
    held.Reset();
    ASSERT_EQ(S_OK, QueryAs<ITextSymbolFormatting>(storedText.get())->get_Background(&held));
    ComPtr<IFillSymbol> storedFill;
    ASSERT_EQ(S_OK, QueryAs<IBackgroundSymbolSource2>(held.get())->get_Symbol(&storedFill));
    c.Reset();
    ASSERT_EQ(S_OK, storedFill->get_Color(&c));
    EXPECT_EQ(0x00FF00, RgbOf(c.get()));
}

TEST_F(DimensionFeatureDraw, SymbolsTheStyleDoesNotHoldAreLeftOut) {
    ComPtr<IFeatureClass> fc = NewClass();
    // A style made while no line symbol could be: it holds none.
    ComPtr<IDimensionStyle> bare;
    {
        // The block limits the failure to the making of this style; LineOf below needs line
        // symbols to be creatable again.
        ScopedFailingClass noLines(CLSID_LineSymbol, 0);
        ASSERT_EQ(S_OK, noLines.result());
        bare = Create<IDimensionStyle>(CLSID_DimensionStyle);
    }
    ASSERT_EQ(S_OK, bare->put_Name(BString(u"Bare")));
    ASSERT_EQ(S_OK, StylesOf(fc.get())->AddStyle(bare.get()));
    ComPtr<IFeature> f = StoredFeature(fc.get(), {0, 0}, {100, 0}, {50, 20}, 2);
    Log().clear();
    ASSERT_EQ(S_OK, Draw(f.get(), display_.get(), QueryAs<ISymbol>(LineOf(0x0000FF, 2).get()).get()));
    // The same calls as for a complete style: missing line symbols neither fail the copy nor stop
    // the drawing.
    EXPECT_EQ("shape use custom:100 style units:9 transformation style prepare draw ", Log());
    ComPtr<ILineSymbol> none;
    // An absent symbol is answered with S_OK and null, so the recolouring has to test the pointer
    // and not just the result.
    EXPECT_EQ(S_OK, QueryAs<IDimensionStyleDisplay>(LastStyle())->get_DimensionLineSymbol(&none));
    EXPECT_FALSE(none);
    // The marker, which the style does hold, is still recoloured after the missing lines are
    // passed over.
    EXPECT_EQ(0x0000FF, MarkerColour(LastStyle()));
}

}  // namespace
}  // namespace grivex
