// The text element's symbol-table reference and overrides, and the
// text-symbol override helper that draws a symbol with them.
#include "element_fixture.h"
#include "elements/text_symbol_override.h"
#include "raw_slots.h"

namespace grivex::test {
namespace {

using Overrides = ElementTest;
using OverrideHelper = ElementTest;

// Slot gives a method's place in its interface's function table, and callers that go by place need
// these numbers. Number 3 is the first after the three methods of IUnknown, 0 to 2, so inserting
// or moving a method in one of these declarations shifts those behind it and fails here.
TEST(OverrideSlots, AreWhereTheSuiteCallsThem) {
    EXPECT_EQ(3u, Slot(&IGroupSymbolElement::get_SymbolID));
    EXPECT_EQ(13u, Slot(&IGroupSymbolElement::get_VerticalAlignment));
    EXPECT_EQ(15u, Slot(&IGroupSymbolElement::get_HorizontalAlignment));
    EXPECT_EQ(26u, Slot(&IGroupSymbolElement::putref_SymbolObject));
    EXPECT_EQ(9u, Slot(&ISymbolCollectionElement::get_XOffset));
    EXPECT_EQ(26u, Slot(&ISymbolCollectionElement::putref_SymbolObject));
    EXPECT_EQ(35u, Slot(&ISymbolCollectionElement::get_Bold));
    EXPECT_EQ(37u, Slot(&ISymbolCollectionElement::get_FontName));
    EXPECT_EQ(39u, Slot(&ISymbolCollectionElement::get_Italic));
    EXPECT_EQ(45u, Slot(&ISymbolCollectionElement::ApplyOverrides));
    EXPECT_EQ(52u, Slot(&ISymbolCollectionElement::put_Geometry));
    EXPECT_EQ(17u, Slot(&IElementProperties3::putref_SpatialReference));
    EXPECT_EQ(11u, Slot(&IMultiPartTextElement::SyncPartsWithWords));
}

// An element referring to table symbol 7: a text symbol with an X offset
// of 1 and a bold font of flag flag.
struct Referring {
    // s and g are queried from element, so the three pointers reach one object and a change made
    // through one is seen through the others.
    ComPtr<ITextElement> element;
    ComPtr<ISymbolCollectionElement> s;
    ComPtr<IGroupSymbolElement> g;
};
// The table symbol is filled completely before SetSymbol hands it over, because later puts on the
// element are compared with what it held: X offset 1, the font name and the bold flag. The check
// in here is an EXPECT, since a fatal ASSERT needs a function returning void.
Referring Refer(BOOL boldFlag = 1) {
    Referring r{NewElement(), nullptr, nullptr};
    r.s = QueryAs<ISymbolCollectionElement>(r.element.get());
    r.g = QueryAs<IGroupSymbolElement>(r.element.get());
    ComPtr<ISimpleTextSymbol> table = Create<ISimpleTextSymbol>(CLSID_TextSymbol);
    table->put_XOffset(1);
    ComPtr<IFont> font = Create<IFont>(CLSID_StdFont);
    font->put_Name(BString(u"DejaVu Serif"));
    // The font's flag is a BOOL and is passed on as given, so a test can store 1 or -1, both of
    // which mean bold, and see how the comparison treats them.
    font->put_Bold(boldFlag);
    table->put_Font(QueryAs<IFontDisp>(font.get()).get());
    EXPECT_EQ(S_OK, r.s->SetSymbol(7, QueryAs<ISymbol>(table.get()).get()));
    return r;
}
LONG FlagsOf(ISymbolCollectionElement* s) {
    LONG f = -1;
    EXPECT_EQ(S_OK, s->get_OverrideFlags(&f));
    return f;
}

TEST_F(Overrides, AValueEqualToTheTableSymbolsIsNoOverride) {
    Referring r = Refer();
    ASSERT_EQ(S_OK, r.g->put_XOffset(1));  // the table's own
    EXPECT_EQ(0, FlagsOf(r.s.get()));
    double v = 0;
    // Both values are written past the element, straight into the symbol it holds. That sets no
    // override bit, so the getter below reads 4 although the table has 1.
    SymbolOf(r.element.get())->put_Size(10);
    QueryAs<ISimpleTextSymbol>(SymbolOf(r.element.get()).get())->put_XOffset(4);
    EXPECT_EQ(S_OK, r.g->get_XOffset(&v));
    EXPECT_EQ(4.0, v);  // the bit is clear: read from the own symbol
    ASSERT_EQ(S_OK, r.g->put_XOffset(2.5));
    EXPECT_EQ(kOverrideXOffset, FlagsOf(r.s.get()));
    EXPECT_EQ(S_OK, r.g->get_XOffset(&v));
    EXPECT_EQ(2.5, v);
    QueryAs<ISimpleTextSymbol>(SymbolOf(r.element.get()).get())->get_XOffset(&v);
    EXPECT_EQ(2.5, v);  // written into the own symbol
    // A NaN never equals: the bit stays.
    ASSERT_EQ(S_OK, r.g->put_YOffset(std::nan("")));
    EXPECT_EQ(kOverrideXOffset | kOverrideYOffset, FlagsOf(r.s.get()));
    // Size 0 is refused.
    EXPECT_EQ(E_INVALIDARG, r.g->put_Size(0));
    ASSERT_EQ(S_OK, r.g->put_Size(14));
    EXPECT_EQ(kOverrideXOffset | kOverrideYOffset | kOverrideSize, FlagsOf(r.s.get()));
    // Every getter refuses a null out.
    EXPECT_EQ(E_POINTER, r.g->get_XOffset(nullptr));
    EXPECT_EQ(E_POINTER, r.s->get_Leading(nullptr));
    EXPECT_EQ(E_POINTER, r.s->get_Bold(nullptr));
    EXPECT_EQ(E_POINTER, r.s->get_FontName(nullptr));
    EXPECT_EQ(E_POINTER, r.s->get_Callout(nullptr));
    EXPECT_EQ(E_POINTER, r.g->get_OffsetPoint(nullptr));
}

TEST_F(Overrides, FontFlagsCompareExactlyAsTheFontGivesThem) {
    // VARIANT_TRUE against a font whose bold flag is -1: equal, no bit.
    Referring minus = Refer(-1);
    // VARIANT_TRUE is -1, so only a font flag of -1 counts as the same. With flag 1 the text is
    // just as bold, yet the same put further down leaves an override behind.
    ASSERT_EQ(S_OK, minus.s->put_Bold(VARIANT_TRUE));
    EXPECT_EQ(0, FlagsOf(minus.s.get()));
    // Against flag 1: not equal, the bit stays.
    Referring plus = Refer(1);
    ASSERT_EQ(S_OK, plus.s->put_Bold(VARIANT_TRUE));
    EXPECT_EQ(kOverrideBold, FlagsOf(plus.s.get()));
    // The font's flag is read back as its low 16 bits.
    VARIANT_BOOL b = 0;
    Referring clear = Refer(1);
    // No bold bit is set here, so the value comes from the font: flag 1 gives a VARIANT_BOOL of 1,
    // which is not VARIANT_TRUE. Code reading it must test for non-zero.
    EXPECT_EQ(S_OK, clear.s->get_Bold(&b));
    EXPECT_EQ(1, b);
    // Names compare character for character; the own symbol's font changes.
    ASSERT_EQ(S_OK, plus.s->put_FontName(BString(u"DejaVu Serif")));
    EXPECT_EQ(kOverrideBold, FlagsOf(plus.s.get()));
    ASSERT_EQ(S_OK, plus.s->put_FontName(BString(u"dejavu serif")));
    EXPECT_EQ(kOverrideBold | kOverrideFontName, FlagsOf(plus.s.get()));
    EXPECT_EQ(u"dejavu serif", TextOf(plus.s.get(), &ISymbolCollectionElement::get_FontName));
    ComPtr<IFontDisp> disp;
    SymbolOf(plus.element.get())->get_Font(&disp);
    EXPECT_EQ(u"dejavu serif", TextOf(QueryAs<IFont>(disp.get()).get(), &IFont::get_Name));
    ASSERT_EQ(S_OK, plus.s->put_Italic(VARIANT_TRUE));
    SymbolOf(plus.element.get())->get_Font(&disp);
    BOOL italic = FALSE;
    QueryAs<IFont>(disp.get())->get_Italic(&italic);
    EXPECT_EQ(1, italic);  // written as 1
}

TEST_F(Overrides, TheInternalBitsAreNotShown) {
    Referring r = Refer();
    r.g->put_XOffset(5);
    r.g->put_YOffset(6);
    ASSERT_EQ(S_OK, r.g->putref_OffsetPoint(PointAt(1, 1).get()));
    ASSERT_EQ(S_OK, r.g->putref_SymbolObject(Create<ISymbolObject>(CLSID_TextPath).get()));
    // The held mask is X offset 0x1, Y offset 0x2, offset point 0x20 and symbol object 0x100,
    // together 0x123. The getter takes the last two out, 0x123 & ~0x120, and 0x3 is left.
    EXPECT_EQ(0x3, FlagsOf(r.s.get()));  // 0x123 held
    EXPECT_EQ(S_OK, r.s->put_OverrideFlags2(LONG(0xFFFFFFFF)));
    LONG f2 = 0;
    EXPECT_EQ(S_OK, r.s->get_OverrideFlags2(&f2));
    EXPECT_EQ(LONG(0xFFFFFEDF), f2);
}

TEST_F(Overrides, ApplyOverridesRebuildsTheSymbolFromTheTableWithTheChosenOnes) {
    Referring r = Refer();
    r.g->put_XOffset(5);
    r.g->put_YOffset(6);
    ComPtr<ISymbolObject> path = Create<ISymbolObject>(CLSID_TextPath);
    r.g->putref_SymbolObject(path.get());
    ASSERT_EQ(kOverrideXOffset | kOverrideYOffset, FlagsOf(r.s.get()));
    // Of the shown overrides only those named in the argument stay. The Y offset is not named and
    // is lost. The symbol object is not named either but is kept: its bit is one of the hidden
    // ones, which a caller could not have read and passed back.
    ASSERT_EQ(S_OK, r.s->ApplyOverrides(kOverrideXOffset));
    EXPECT_EQ(kOverrideXOffset, FlagsOf(r.s.get()));
    // The full mask is read from the class itself, as the interface getters leave out the symbol
    // object's bit. The cast is unchecked and holds only because the element is a TextElement.
    EXPECT_EQ(kOverrideXOffset | kOverrideSymbolObject, static_cast<TextElement*>(r.element.get())->OverrideMask());
    // Fetched after ApplyOverrides: the call rebuilds the symbol, so a pointer taken earlier might
    // not be the one the element now holds.
    ComPtr<ISimpleTextSymbol> own = QueryAs<ISimpleTextSymbol>(SymbolOf(r.element.get()).get());
    double x = 0, y = 0;
    own->get_XOffset(&x);
    own->get_YOffset(&y);
    EXPECT_EQ(5.0, x);
    EXPECT_EQ(0.0, y);  // the table's
    ComPtr<ISymbolObject> held;
    own->get_TextPath(&held);
    EXPECT_EQ(path.get(), held.get());
    LONG id = 0;
    r.s->get_SymbolID(&id);
    EXPECT_EQ(7, id);
    // The table symbol is kept as a copy of its own (SharedSymbol survives).
    ComPtr<ISymbol> shared;
    EXPECT_EQ(S_OK, r.s->get_SharedSymbol(&shared));
    EXPECT_TRUE(shared);
    // Not referring: E_FAIL.
    EXPECT_EQ(E_FAIL, QueryAs<ISymbolCollectionElement>(NewElement().get())->ApplyOverrides(1));
    ComPtr<ISymbol> none;
    EXPECT_EQ(S_FALSE, QueryAs<ISymbolCollectionElement>(NewElement().get())->get_SharedSymbol(&none));
}

TEST_F(Overrides, SetSymbolKeepsOnlyTheHeldObjectsBitsAndTheAngle) {
    Referring r = Refer();
    r.g->put_XOffset(9);
    r.g->putref_OffsetPoint(PointAt(1, 1).get());
    r.g->putref_SymbolObject(Create<ISymbolObject>(CLSID_TextPath).get());
    // The angle lives in the symbol that SetSymbol is about to replace, so the 25 expected
    // afterwards has to be carried over from it.
    SymbolOf(r.element.get())->put_Angle(25);
    ASSERT_EQ(S_OK, r.s->SetSymbol(5, Create<ISymbol>(CLSID_TextSymbol).get()));
    LONG id = 0;
    r.s->get_SymbolID(&id);
    EXPECT_EQ(5, id);
    EXPECT_EQ(0, FlagsOf(r.s.get()));
    // The X offset's bit is gone with the old symbol, while the offset point and the symbol
    // object, the two that make up kOverrideInternal, stay set though the shown flags are 0.
    EXPECT_EQ(kOverrideInternal, static_cast<TextElement*>(r.element.get())->OverrideMask());
    EXPECT_EQ(25.0, AngleOf(r.element.get()));
    EXPECT_EQ(E_POINTER, r.s->SetSymbol(0, nullptr));
    // With the id -1 a null symbol is no error but ends the reference; with the id 0 just above it
    // is refused.
    ASSERT_EQ(S_OK, r.s->SetSymbol(-1, nullptr));
    ComPtr<ISymbol> shared;
    EXPECT_EQ(S_FALSE, r.s->get_SharedSymbol(&shared));
    // ApplySymbol: referred to, the overrides written into the copy.
    ComPtr<IGroupSymbolElement> g = r.g;
    ASSERT_EQ(S_OK, g->ApplySymbol(8, Create<ISymbol>(CLSID_TextSymbol).get()));
    g->get_SymbolID(&id);
    EXPECT_EQ(8, id);
    EXPECT_EQ(E_POINTER, g->ApplySymbol(1, nullptr));
}

TEST_F(Overrides, ObjectOverridesAreHeldAndTheOffsetPointCopied) {
    ComPtr<ITextElement> e = NewElement();
    ComPtr<IGroupSymbolElement> g = QueryAs<IGroupSymbolElement>(e.get());
    ComPtr<IPoint> untouched = PointAt(-1, -1), out = untouched;
    // raw holds a live point when the call starts, so setting it to null on S_FALSE would be
    // noticed as well as returning another point.
    IPoint* raw = out.get();
    EXPECT_EQ(S_FALSE, g->get_OffsetPoint(&raw));
    EXPECT_EQ(untouched.get(), raw);  // not written
    // With a callout whose anchor the point becomes.
    ComPtr<ITextPathGeometry> callout = Create<ITextPathGeometry>(CLSID_TextBackground);
    // The symbol holds this very callout, not a copy, so the anchor the element sets can be read
    // back later through the test's own pointer.
    QueryAs<ITextSymbolFormatting>(SymbolOf(e.get()).get())->put_Callout(QueryAs<IUnknown>(callout.get()).get());
    ComPtr<IPoint> given = PointAt(3, 4);
    ASSERT_EQ(S_OK, g->putref_OffsetPoint(given.get()));
    ComPtr<IPoint> got;
    ASSERT_EQ(S_OK, g->get_OffsetPoint(&got));
    EXPECT_NE(given.get(), got.get());
    EXPECT_EQ(3.0, XY(got.get()).X);
    ComPtr<IGeometry> anchor;
    callout->get_Geometry(&anchor);
    EXPECT_EQ(4.0, XY(anchor.get()).Y);
    // Null is how the offset point is taken away: the callout loses its anchor and the getter
    // answers S_FALSE as at the start. Colour, symbol object and callout have no such way and
    // refuse null below.
    ASSERT_EQ(S_OK, g->putref_OffsetPoint(nullptr));
    callout->get_Geometry(&anchor);
    EXPECT_FALSE(anchor);
    EXPECT_EQ(S_FALSE, g->get_OffsetPoint(&got));

    // Colours are held themselves; objects refuse null.
    ComPtr<IColor> red = Rgb(0x0000FF);
    ASSERT_EQ(S_OK, g->putref_Color(red.get()));
    ComPtr<IColor> color;
    ASSERT_EQ(S_OK, g->get_Color(&color));
    EXPECT_EQ(red.get(), color.get());
    EXPECT_EQ(0x0000FF, RgbOf(color.get()));
    EXPECT_EQ(E_POINTER, g->putref_Color(nullptr));
    EXPECT_EQ(E_POINTER, g->putref_SymbolObject(nullptr));
    EXPECT_EQ(E_POINTER, QueryAs<ISymbolCollectionElement>(e.get())->putref_Callout(nullptr));
}

// ---------------------------------------------------------------- the helper
ComPtr<ISimpleTextSymbol> HelperSymbol() {
    ComPtr<ISimpleTextSymbol> s = Create<ISimpleTextSymbol>(CLSID_TextSymbol);
    s->put_Size(8);
    s->putref_TextPath(Create<ISymbolObject>(CLSID_TextPath).get());
    return s;
}

TEST_F(OverrideHelper, WritesTheMaskedValuesAndPutsThemBack) {
    ComPtr<ISimpleTextSymbol> s = HelperSymbol();
    ComPtr<ISymbolObject> path;
    s->get_TextPath(&path);
    double size = 0;
    {
        OverrideValues v;
        v.size = 12;
        // The constructor writes and the destructor puts back, so the scope needs a name: an
        // unnamed temporary would end with this statement and the checks below would see size 8
        // again.
        TextSymbolOverride scope(s.get(), kOverrideSize, v);
        s->get_Size(&size);
        EXPECT_EQ(12.0, size);
        // Without bit 0x100 the text path is out while the scope lives.
        ComPtr<ISymbolObject> none;
        s->get_TextPath(&none);
        EXPECT_FALSE(none);
    }
    s->get_Size(&size);
    EXPECT_EQ(8.0, size);
    ComPtr<ISymbolObject> back;
    s->get_TextPath(&back);
    EXPECT_EQ(path.get(), back.get());

    // Bold -1 while it lives, the earlier flag again after.
    {
        OverrideValues v;
        v.bold = VARIANT_TRUE;
        TextSymbolOverride scope(s.get(), kOverrideBold, v);
        ComPtr<IFontDisp> disp;
        s->get_Font(&disp);
        BOOL bold = 0;
        QueryAs<IFont>(disp.get())->get_Bold(&bold);
        // The -1 of VARIANT_TRUE goes into the font unchanged, while the element's put_Italic
        // writes 1; both are non-zero and mean set.
        EXPECT_EQ(-1, bold);
    }
    ComPtr<IFontDisp> disp;
    s->get_Font(&disp);
    BOOL bold = 7;
    QueryAs<IFont>(disp.get())->get_Bold(&bold);
    EXPECT_EQ(0, bold);

    // A symbol that is no text symbol is left alone.
    ComPtr<IUnknown> point = QueryAs<IUnknown>(PointAt(0, 0).get());
    { TextSymbolOverride scope(point.get(), ~0, OverrideValues{}); }
}

TEST_F(OverrideHelper, TheCalloutGeometryGoesBackToTheCalloutItWasReadFrom) {
    ComPtr<ISimpleTextSymbol> s = HelperSymbol();
    ComPtr<ITextPathGeometry> own = Create<ITextPathGeometry>(CLSID_TextBackground);
    own->putref_Geometry(PointGeometry(1, 1).get());
    QueryAs<ITextSymbolFormatting>(s.get())->put_Callout(QueryAs<IUnknown>(own.get()).get());
    ComPtr<ITextPathGeometry> element = Create<ITextPathGeometry>(CLSID_TextBackground);
    element->putref_Geometry(PointGeometry(2, 2).get());
    OverrideValues v;
    v.callout = QueryAs<IUnknown>(element.get());
    v.offsetPoint = PointAt(9, 9);
    {
        // The symbol's callout is replaced by the element's, and the point goes into that one: (2,
        // 2) becomes (9, 9), while own keeps (1, 1). When the scope ends, (2, 2) has to go to the
        // callout it came from; written to whichever callout the symbol holds by then, it could
        // land in own.
        TextSymbolOverride scope(s.get(), kOverrideCallout | kOverrideOffsetPoint, v);
        ComPtr<IUnknown> now;
        QueryAs<ITextSymbolFormatting>(s.get())->get_Callout(&now);
        EXPECT_EQ(QueryAs<IUnknown>(element.get()).get(), now.get());
        ComPtr<IGeometry> g;
        element->get_Geometry(&g);
        EXPECT_EQ(9.0, XY(g.get()).X);
    }
    ComPtr<IUnknown> now;
    QueryAs<ITextSymbolFormatting>(s.get())->get_Callout(&now);
    EXPECT_EQ(QueryAs<IUnknown>(own.get()).get(), now.get());
    ComPtr<IGeometry> g;
    element->get_Geometry(&g);
    EXPECT_EQ(2.0, XY(g.get()).X);  // its earlier geometry again
    own->get_Geometry(&g);
    EXPECT_EQ(1.0, XY(g.get()).X);

    // A callout without a geometry gets the point and keeps it.
    ComPtr<ITextPathGeometry> bare = Create<ITextPathGeometry>(CLSID_TextBackground);
    QueryAs<ITextSymbolFormatting>(s.get())->put_Callout(QueryAs<IUnknown>(bare.get()).get());
    { TextSymbolOverride scope(s.get(), kOverrideOffsetPoint, v); }
    bare->get_Geometry(&g);
    ASSERT_TRUE(g);
    EXPECT_EQ(9.0, XY(g.get()).X);
}

}  // namespace
}  // namespace grivex::test
