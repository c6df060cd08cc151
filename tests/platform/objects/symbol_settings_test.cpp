// The settings a caller walks to recolour what a text symbol carries: the
// background's fill and leader, the leader line's decoration and the arrow
// markers in it, reached by slot and changed in place on a copy.
#include "objects_test_util.h"
#include "text_symbol_fixture.h"

namespace {

// Returns -1 when the marker hands out no colour. None of the tests expects -1, so a missing
// colour cannot pass for black, which is 0.
LONG RgbOfMarker(IMarkerSymbol* m) {
    Ref<IColor> c;
    // EXPECT is used here because a fatal ASSERT can only stand in a function that returns void;
    // after a failure the helper runs on and returns a value.
    EXPECT_EQ(m->get_Color(&c), S_OK);
    LONG rgb = -1;
    if (c) c->get_RGB(&rgb);
    return rgb;
}

// Two interface pointers to one COM object may differ in value, but querying each for IUnknown
// must give the same pointer. Comparing those tells whether both arguments are the same object.
bool Same(IUnknown* a, IUnknown* b) { return As<IUnknown>(a).get() == As<IUnknown>(b).get(); }

// The colour goes in through the general marker interface and the length through the arrow's own,
// both on one object. The colour value keeps red in its low byte, so 0x0000FF is red.
Ref<IMarkerSymbol> Arrow(LONG rgb, double length) {
    Ref<IMarkerSymbol> m = Make<IMarkerSymbol>(CLSID_ArrowMarkerSymbol);
    EXPECT_EQ(m->put_Color(RgbOfValue(rgb).get()), S_OK);
    EXPECT_EQ(As<IArrowMarkerSymbol>(m.get())->put_Length(length), S_OK);
    return m;
}

TEST(SymbolSettings, SlotsAreWhereCallersReachThem) {
    // Slots are counted from the three IUnknown methods at 0 to 2, so an interface's first method
    // of its own is 3, as with get_Elements below. Callers bind to these positions: moving, adding
    // or dropping a method ahead of one listed here would send their calls to the wrong function.
    EXPECT_EQ(Slot(&ILineSymbolSettings::get_Count), 7u);
    EXPECT_EQ(Slot(&ILineSymbolSettings::get_Item), 8u);
    EXPECT_EQ(Slot(&ILineSymbolSettings::putref_Decoration), 9u);
    EXPECT_EQ(Slot(&IMarkerSymbolSettings::get_Elements), 3u);
    EXPECT_EQ(Slot(&ILineDecorationElements::AddElement), 3u);
    EXPECT_EQ(Slot(&ILineDecorationElements::get_Element), 7u);
    EXPECT_EQ(Slot(&ILineDecorationElements::get_ElementCount), 8u);
    EXPECT_EQ(Slot(&IArrowMarkerSymbol::get_MarkerSymbol), 12u);
    EXPECT_EQ(Slot(&IArrowMarkerSymbol::put_MarkerSymbol), 13u);
    EXPECT_EQ(Slot(&IBackgroundSymbolSource2::get_Symbol), 11u);
    EXPECT_EQ(Slot(&IBackgroundSymbolSource2::get_LeaderSymbol), 15u);
    Ref<ILineSymbolSettings> line = Make<ILineSymbolSettings>(CLSID_LineSymbol);
    // Slots 3 to 6 lie between IUnknown and get_Count at 7. They must exist to keep the later
    // positions, and each answers E_NOTIMPL.
    for (size_t slot = 3; slot <= 6; ++slot) EXPECT_EQ(CallSlot(line.get(), slot), E_NOTIMPL) << slot;
}

TEST(SymbolSettings, ALineHoldsOneDecorationItemOrNone) {
    Ref<ILineSymbol> line = Make<ILineSymbol>(CLSID_LineSymbol);
    Ref<ILineSymbolSettings> settings = As<ILineSymbolSettings>(line.get());
    ASSERT_TRUE(settings);
    // Taken before any change, these bytes are the baseline for both the refused put and the later
    // removal of the decoration.
    const Bytes plain = Saved(line.get());
    LONG count = -1;
    EXPECT_EQ(settings->get_Count(&count), S_OK);
    EXPECT_EQ(count, 0);
    Ref<IUnknown> item;
    // With a count of 0 even index 0 is out of range, and the out pointer stays null.
    EXPECT_EQ(settings->get_Item(0, &item), E_INVALIDARG);
    EXPECT_FALSE(item);
    EXPECT_EQ(settings->get_Count(nullptr), E_POINTER);
    EXPECT_EQ(settings->get_Item(0, nullptr), E_POINTER);
    // Only a decoration is taken; a refused one changes nothing.
    EXPECT_EQ(settings->putref_Decoration(RgbOfValue(1).get()), E_NOINTERFACE);
    EXPECT_EQ(Saved(line.get()), plain);

    Ref<ILineDecorationElements> decoration = Make<ILineDecorationElements>(CLSID_LineDecoration);
    ASSERT_EQ(settings->putref_Decoration(decoration.get()), S_OK);
    EXPECT_EQ(settings->get_Count(&count), S_OK);
    EXPECT_EQ(count, 1);
    ASSERT_EQ(settings->get_Item(0, &item), S_OK);
    // The item comes back as IUnknown while the decoration is held through another interface, so
    // identity is compared through Same and not by raw pointers.
    EXPECT_TRUE(Same(item.get(), decoration.get()));
    // With one item the only valid index is 0; the indexes just above and just below it are
    // refused.
    EXPECT_EQ(settings->get_Item(1, &item), E_INVALIDARG);
    EXPECT_EQ(settings->get_Item(-1, &item), E_INVALIDARG);
    // Decorated, the line saves version 2: its fields as before, then the
    // decoration's record.
    Bytes decorated = Concat({I16(2), Bytes(plain.begin() + 2, plain.end()),
                              Record(CLSID_LineDecoration, Concat({kVersion1, I32(0)}))});
    // The first two bytes of the plain save are its version, so they are skipped and I16(2) stands
    // in their place. The I32(0) inside the record is the decoration's marker count, as none has
    // been added yet.
    EXPECT_EQ(Saved(line.get()), decorated);
    // Null takes the decoration off. The save then equals the plain one byte for byte, so the
    // version written follows what the line holds now and not what it once held.
    ASSERT_EQ(settings->putref_Decoration(nullptr), S_OK);
    EXPECT_EQ(Saved(line.get()), plain);
}

TEST(SymbolSettings, DecorationHandsOutItsMarkersThemselves) {
    Ref<ILineDecorationElements> d = Make<ILineDecorationElements>(CLSID_LineDecoration);
    Ref<ILineDecorationElements> elements;
    ASSERT_EQ(As<IMarkerSymbolSettings>(d.get())->get_Elements(&elements), S_OK);
    // The elements are the decoration itself seen through another interface, so there is no
    // separate list to keep in step.
    EXPECT_TRUE(Same(elements.get(), d.get()));
    EXPECT_EQ(As<IMarkerSymbolSettings>(d.get())->get_Elements(nullptr), E_POINTER);
    Ref<IMarkerSymbol> arrow = Arrow(0x0000FF, 9);
    EXPECT_EQ(d->AddElement(nullptr), E_POINTER);
    ASSERT_EQ(d->AddElement(arrow.get()), S_OK);
    ASSERT_EQ(d->AddElement(Make<IMarkerSymbol>(CLSID_SimpleMarkerSymbol).get()), S_OK);
    LONG count = 0;
    EXPECT_EQ(d->get_ElementCount(&count), S_OK);
    EXPECT_EQ(count, 2);
    Ref<IMarkerSymbol> first;
    ASSERT_EQ(d->get_Element(0, &first), S_OK);
    // The pointer is the very one that was added, not a copy, so a change made through it reaches
    // the decoration without being put back.
    EXPECT_EQ(first.get(), arrow.get());
    // The count is 2, so -1 and 2 are the nearest indexes outside the range. A fresh pointer in
    // each pass keeps the null check from seeing an earlier result.
    for (LONG bad : {-1, 2}) {
        Ref<IMarkerSymbol> none;
        EXPECT_EQ(d->get_Element(bad, &none), E_INVALIDARG) << bad;
        EXPECT_FALSE(none);
    }
    EXPECT_EQ(d->get_Element(0, nullptr), E_POINTER);
    EXPECT_EQ(d->get_ElementCount(nullptr), E_POINTER);
    for (size_t slot = 4; slot <= 6; ++slot) EXPECT_EQ(CallSlot(d.get(), slot), E_NOTIMPL) << slot;
    // The stream: a count and one record per marker.
    EXPECT_EQ(Saved(d.get()), Concat({kVersion1, I32(2), Record(CLSID_ArrowMarkerSymbol, Saved(arrow.get())),
                                       Record(CLSID_SimpleMarkerSymbol,
                                              Saved(Make<IUnknown>(CLSID_SimpleMarkerSymbol).get()))}));
}

TEST(SymbolSettings, AnArrowHandsOutACopyOfItselfAndTakesAMarkersValues) {
    Ref<IMarkerSymbol> arrow = Arrow(0x00FF00, 11);
    // An angle other than 0 lets the last part of the test show that a plain marker's angle
    // replaces it.
    ASSERT_EQ(arrow->put_Angle(45), S_OK);
    Ref<IArrowMarkerSymbol> a = As<IArrowMarkerSymbol>(arrow.get());
    Ref<IMarkerSymbol> marker;
    ASSERT_EQ(a->get_MarkerSymbol(&marker), S_OK);
    ASSERT_TRUE(marker);
    // Unlike a decoration's get_Element, this getter gives a separate object with equal bytes.
    EXPECT_NE(marker.get(), arrow.get());
    EXPECT_EQ(Saved(marker.get()), Saved(arrow.get()));
    EXPECT_EQ(a->get_MarkerSymbol(nullptr), E_POINTER);
    // Changed and given back, the arrow takes the change.
    ASSERT_EQ(marker->put_Color(RgbOfValue(0xFF).get()), S_OK);
    // The arrow is still green here: edits to the copy do not reach it until put_MarkerSymbol.
    EXPECT_EQ(RgbOfMarker(arrow.get()), 0x00FF00);
    ASSERT_EQ(a->put_MarkerSymbol(marker.get()), S_OK);
    EXPECT_EQ(Saved(arrow.get()), Saved(marker.get()));
    // Another marker gives its colour, size, angle and offsets; the arrow
    // keeps its length and width.
    Ref<IMarkerSymbol> square = Make<IMarkerSymbol>(CLSID_SimpleMarkerSymbol);
    // Only size and x offset are set. Colour and angle stay at the square's defaults, so the
    // checks below also show that unset values overwrite the arrow's red and its 45 degrees.
    ASSERT_EQ(square->put_Size(3), S_OK);
    ASSERT_EQ(square->put_XOffset(2), S_OK);
    ASSERT_EQ(a->put_MarkerSymbol(square.get()), S_OK);
    // Each start value differs from the one expected, for example angle 1 against 0, so a getter
    // that writes nothing fails its check.
    double size = 0, angle = 1, x = 0, length = 0;
    arrow->get_Size(&size);
    arrow->get_Angle(&angle);
    arrow->get_XOffset(&x);
    a->get_Length(&length);
    EXPECT_EQ(size, 3.0);
    EXPECT_EQ(angle, 0.0);
    EXPECT_EQ(x, 2.0);
    // The square has no length to give, so the 11 set by Arrow survives.
    EXPECT_EQ(length, 11.0);
    EXPECT_EQ(RgbOfMarker(arrow.get()), 0);
    EXPECT_EQ(a->put_MarkerSymbol(nullptr), E_POINTER);
    for (size_t slot = 7; slot <= 11; ++slot) EXPECT_EQ(CallSlot(a.get(), slot), E_NOTIMPL) << slot;
}

// The walk from a text symbol to its leader's arrows, recolouring on a copy:
// the copy carries the whole chain, the original keeps its colours.
TEST(SymbolSettings, ACopiedTextSymbolCarriesItsLeadersArrowsToRecolour) {
    Ref<ITextSymbol> text = Make<ITextSymbol>(CLSID_TextSymbol);
    Ref<IBackgroundSymbolSource2> background = Make<IBackgroundSymbolSource2>(CLSID_TextBackground);
    ASSERT_EQ(background->put_Symbol(FillOf(0xFFFF00).get()), S_OK);
    Ref<ILineSymbol> leader = Make<ILineSymbol>(CLSID_LineSymbol);
    Ref<ILineDecorationElements> decoration = Make<ILineDecorationElements>(CLSID_LineDecoration);
    ASSERT_EQ(decoration->AddElement(Arrow(0x00FF00, 7).get()), S_OK);
    // The second marker is not an arrow, which gives the recolouring loop below an element to pass
    // over.
    ASSERT_EQ(decoration->AddElement(Make<IMarkerSymbol>(CLSID_SimpleMarkerSymbol).get()), S_OK);
    ASSERT_EQ(As<ILineSymbolSettings>(leader.get())->putref_Decoration(decoration.get()), S_OK);
    ASSERT_EQ(background->put_LeaderSymbol(leader.get()), S_OK);
    ASSERT_EQ(As<ITextSymbolFormatting>(text.get())->putref_Background(background.get()), S_OK);
    // Taken once the chain is complete, to be compared after the copy has been edited.
    const Bytes before = Saved(text.get());

    Ref<ITextSymbol> copy = As<ITextSymbol>(CloneOf(text.get()).get());
    ASSERT_TRUE(copy);
    Ref<IColor> red = RgbOfValue(0x0000FF);
    Ref<IUnknown> held;
    ASSERT_EQ(As<ITextSymbolFormatting>(copy.get())->get_Background(&held), S_OK);
    Ref<IBackgroundSymbolSource2> source = As<IBackgroundSymbolSource2>(held.get());
    ASSERT_TRUE(source);
    Ref<IFillSymbol> fill;
    ASSERT_EQ(source->get_Symbol(&fill), S_OK);
    // The fill and the leader line are recoloured through the pointers the getters gave, with no
    // put afterwards. The arrow's marker further down does need one.
    ASSERT_EQ(fill->put_Color(red.get()), S_OK);
    Ref<ILineSymbol> line;
    ASSERT_EQ(source->get_LeaderSymbol(&line), S_OK);
    ASSERT_EQ(line->put_Color(red.get()), S_OK);
    Ref<ILineSymbolSettings> settings = As<ILineSymbolSettings>(line.get());
    ASSERT_TRUE(settings);
    LONG count = 0;
    ASSERT_EQ(settings->get_Count(&count), S_OK);
    ASSERT_EQ(count, 1);
    Ref<IUnknown> item;
    ASSERT_EQ(settings->get_Item(0, &item), S_OK);
    Ref<ILineDecorationElements> elements;
    ASSERT_EQ(As<IMarkerSymbolSettings>(item.get())->get_Elements(&elements), S_OK);
    LONG n = 0;
    ASSERT_EQ(elements->get_ElementCount(&n), S_OK);
    ASSERT_EQ(n, 2);
    int arrows = 0;
    for (LONG i = 0; i < n; ++i) {
        Ref<IMarkerSymbol> element;
        ASSERT_EQ(elements->get_Element(i, &element), S_OK);
        Ref<IArrowMarkerSymbol> arrow = As<IArrowMarkerSymbol>(element.get());
        // The query for the arrow interface gives null on the simple marker, which is how the walk
        // tells the two kinds apart.
        if (!arrow) continue;
        ++arrows;
        Ref<IMarkerSymbol> marker;
        ASSERT_EQ(arrow->get_MarkerSymbol(&marker), S_OK);
        ASSERT_EQ(marker->put_Color(red.get()), S_OK);
        // The marker is a copy, so without this put the new colour would be lost and the check on
        // the element would still read green.
        ASSERT_EQ(arrow->put_MarkerSymbol(marker.get()), S_OK);
        EXPECT_EQ(RgbOfMarker(element.get()), 0x0000FF);
    }
    // Without this count the test could pass with the loop having found no arrow at all.
    EXPECT_EQ(arrows, 1);
    // A clone that shared any of the recoloured objects with the original would change these bytes
    // too. The next check makes sure the edits did land in the copy.
    EXPECT_EQ(Saved(text.get()), before);
    EXPECT_NE(Saved(copy.get()), before);
    // The recoloured copy reads back as it was saved, decoration and all.
    Ref<ITextSymbol> again = Loaded<ITextSymbol>(CLSID_TextSymbol, Saved(copy.get()));
    EXPECT_EQ(Saved(again.get()), Saved(copy.get()));
}

}  // namespace
