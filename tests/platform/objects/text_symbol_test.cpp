// The text symbol, its font, background and line symbols: a new symbol's
// values, the slots the suite's callers use, the font held as values, and
// the reduced form of a label's symbol read into a text symbol.
#include "text_symbol_fixture.h"

namespace {

// A null colour gives -1, which is no colour number, so a missing colour cannot pass for black,
// which is 0.
LONG RgbOf(IColor* color) {
    LONG rgb = -1;
    if (color) {
        EXPECT_EQ(color->get_RGB(&rgb), S_OK);
    }
    return rgb;
}
// The getter comes in as a callable, so the same helper reads text, fill and line symbols. The
// local reference owns the colour the getter returns and releases it after the number is read.
template <class Get> LONG ColorRgb(Get get) {
    Ref<IColor> c;
    EXPECT_EQ(get(&c), S_OK);
    return RgbOf(c.get());
}

TEST(TextSymbol, ANewSymbolHoldsItsDefaults) {
    Ref<ISimpleTextSymbol> t = Make<ISimpleTextSymbol>(CLSID_TextSymbol);
    ASSERT_TRUE(t);
    double d = -1;
    LONG l = -1;
    // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a getter that answers S_OK without
    // writing fails the comparison. The -1 in d and l serves the same purpose for the first reads.
    VARIANT_BOOL b = 7;
    EXPECT_EQ(ColorRgb([&](IColor** c) { return t->get_Color(c); }), 0);
    EXPECT_EQ(t->get_Size(&d), S_OK);
    EXPECT_EQ(d, 10.0);
    EXPECT_EQ(t->get_HorizontalAlignment(&l), S_OK);
    EXPECT_EQ(l, 1);
    EXPECT_EQ(t->get_VerticalAlignment(&l), S_OK);
    EXPECT_EQ(l, 2);
    EXPECT_EQ(t->get_RightToLeft(&b), S_OK);
    EXPECT_EQ(b, VARIANT_FALSE);
    Ref<IFontDisp> font;
    EXPECT_EQ(t->get_Font(&font), S_OK);
    EXPECT_FALSE(font);
    EXPECT_EQ(t->get_BreakCharacter(&l), S_OK);
    EXPECT_EQ(l, -1);  // lines break at CR LF

    Ref<ITextSymbolFormatting> f = As<ITextSymbolFormatting>(t.get());
    // b still holds VARIANT_FALSE from get_RightToLeft, so VARIANT_TRUE here has to come from this
    // call.
    EXPECT_EQ(f->get_Kerning(&b), S_OK);
    EXPECT_EQ(b, VARIANT_TRUE);
    EXPECT_EQ(f->get_CharacterWidth(&d), S_OK);
    EXPECT_EQ(d, 100.0);
    EXPECT_EQ(f->get_WordSpacing(&d), S_OK);
    EXPECT_EQ(d, 100.0);
    Ref<IUnknown> background;
    EXPECT_EQ(f->get_Background(&background), S_OK);
    EXPECT_FALSE(background);

    Ref<IMask> m = As<IMask>(t.get());
    // Starts at the style that is not expected, so the getter has to write keloMSNone.
    keloMaskStyle style = keloMSHalo;
    EXPECT_EQ(m->get_MaskStyle(&style), S_OK);
    EXPECT_EQ(style, keloMSNone);
    // The mask has a size of 2 even though its style is none and it has no symbol. Setting the
    // style alone therefore starts from that size.
    EXPECT_EQ(m->get_MaskSize(&d), S_OK);
    EXPECT_EQ(d, 2.0);
    Ref<IFillSymbol> mask;
    EXPECT_EQ(m->get_MaskSymbol(&mask), S_OK);
    EXPECT_FALSE(mask);

    // One object has to answer for the general text symbol, the plain symbol and the XML
    // interface, since callers reach it through any of these.
    EXPECT_TRUE(As<ITextSymbol>(t.get()) && As<ISymbol>(t.get()) && As<IXMLSerialize>(t.get()));
    // A null output pointer is answered with E_POINTER, not written through.
    EXPECT_EQ(t->GetTextSize(0, nullptr, BString(u"x"), nullptr, &d), E_POINTER);
    EXPECT_EQ(t->get_Size(nullptr), E_POINTER);
    EXPECT_EQ(f->get_Background(nullptr), E_POINTER);
}

// The slots that the text elements, annotation and the map service call.
TEST(TextSymbol, SlotsTheSuiteCallsAreWhereItCallsThem) {
    // Slot gives a method's index in the interface's table. IUnknown takes 0 to 2, so 3 is the
    // first index an interface derived straight from it can use, as ILineSymbol::get_Color does.
    // Callers built against these interfaces call by index, so a method inserted or moved in a
    // declaration sends them to the wrong one.
    EXPECT_EQ(Slot(&ITextSymbol::put_Color), 8u);
    EXPECT_EQ(Slot(&ITextSymbol::get_Angle), 13u);
    EXPECT_EQ(Slot(&ITextSymbol::put_Angle), 14u);
    EXPECT_EQ(Slot(&ITextSymbol::get_RightToLeft), 15u);
    EXPECT_EQ(Slot(&ISimpleTextSymbol::put_Angle), 14u);  // through the derived interface too
    // A derived interface keeps the slots of its base and adds its own methods behind them, which
    // is why put_Angle stays at 14 and the offsets come later.
    EXPECT_EQ(Slot(&ISimpleTextSymbol::get_XOffset), 20u);
    EXPECT_EQ(Slot(&ITextSymbolFormatting::get_Background), 44u);
    EXPECT_EQ(Slot(&ITextSymbolFormatting::putref_Background), 45u);
    EXPECT_EQ(Slot(&ITextSymbolFormatting::putref_FillSymbol), 49u);
    EXPECT_EQ(Slot(&IBackgroundSymbolSource2::get_Symbol), 11u);
    EXPECT_EQ(Slot(&IBackgroundSymbolSource2::get_LeaderSymbol), 15u);
    EXPECT_EQ(Slot(&ILineSymbol::get_Color), 3u);
    EXPECT_EQ(Slot(&ILineSymbol::put_Color), 4u);
    EXPECT_EQ(Slot(&ILineSymbol::get_Width), 5u);
    EXPECT_EQ(Slot(&IFillSymbol::put_Color), 4u);
    EXPECT_EQ(Slot(&IFillSymbol::get_Outline), 5u);
    // The standard OLE font.
    EXPECT_EQ(Slot(&IFont::get_Name), 3u);
    // A getter and its setter take one slot each, so the properties lie two apart: Name at 3, Size
    // at 5, Bold at 7, and so on up to Weight at 15.
    EXPECT_EQ(Slot(&IFont::get_Bold), 7u);
    EXPECT_EQ(Slot(&IFont::get_Italic), 9u);
    EXPECT_EQ(Slot(&IFont::get_Underline), 11u);
    EXPECT_EQ(Slot(&IFont::get_Strikethrough), 13u);
    EXPECT_EQ(Slot(&IFont::get_Weight), 15u);
    EXPECT_EQ(Slot(&IFont::SetHdc), 26u);

    // The angle set through slot 14 of the derived interface is the one the
    // base interface's slot 13 reads.
    Ref<ISimpleTextSymbol> t = Make<ISimpleTextSymbol>(CLSID_TextSymbol);
    using PutAngle = HRESULT (*)(ISimpleTextSymbol*, double);
    // The first word of the object points to its method table. Entry 14 is taken from there and
    // called as a plain function with the object as its first argument, the way a caller that
    // knows nothing but the index would do it. This tests the table of a live object, where the
    // checks above work from member pointers.
    PutAngle put = reinterpret_cast<PutAngle>((*reinterpret_cast<void***>(t.get()))[14]);
    EXPECT_EQ(put(t.get(), 33.5), S_OK);
    double angle = 0;
    EXPECT_EQ(As<ITextSymbol>(t.get())->get_Angle(&angle), S_OK);
    // 33.5 is exact in binary, so the values can be compared for equality.
    EXPECT_EQ(angle, 33.5);
    // The reserved slots of the formatting interface answer E_NOTIMPL.
    using Reserved = HRESULT (*)(ITextSymbolFormatting*);
    Ref<ITextSymbolFormatting> f = As<ITextSymbolFormatting>(t.get());
    // Reserved slots hold a place so that the methods behind them keep their index: without 43,
    // get_Background would no longer be at 44. They are called here with the object alone.
    for (size_t slot : {15u, 30u, 43u, 46u, 47u})
        EXPECT_EQ(reinterpret_cast<Reserved>((*reinterpret_cast<void***>(f.get()))[slot])(f.get()), E_NOTIMPL) << slot;
}

// put_Font copies the values out of the caller's font, and get_Font makes a new font from them
// with the symbol's current size. The size thus belongs to the symbol: a font sets it on the way
// in, and put_Size overrides it for the fonts handed out later.
TEST(TextSymbol, HoldsTheFontAsValuesAndHandsOutCopiesSizedAsItself) {
    Ref<ITextSymbol> t = Make<ITextSymbol>(CLSID_TextSymbol);
    Ref<IFontDisp> given = FontOf(u"Sans", 700, FALSE, TRUE, FALSE);
    // CY counts ten-thousandths, so 18 points are 180000, and the 9.5 points read back further
    // down are 95000.
    CY size;
    size.int64 = 180000;  // 18 points
    ASSERT_EQ(As<IFont>(given.get())->put_Size(size), S_OK);
    ASSERT_EQ(t->put_Font(given.get()), S_OK);
    double symbolSize = 0;
    EXPECT_EQ(t->get_Size(&symbolSize), S_OK);
    EXPECT_EQ(symbolSize, 18.0);
    // Changing the caller's font afterwards changes nothing.
    ASSERT_EQ(As<IFont>(given.get())->put_Name(BString(u"Other")), S_OK);

    // Changed after the font was given, so the copies below must carry 9.5 and not the font's 18.
    ASSERT_EQ(t->put_Size(9.5), S_OK);
    Ref<IFontDisp> a, b;
    ASSERT_EQ(t->get_Font(&a), S_OK);
    ASSERT_EQ(t->get_Font(&b), S_OK);
    ASSERT_TRUE(a && b);
    // Two calls give two objects, so a caller that edits one of them does not change the other.
    EXPECT_NE(a.get(), b.get());
    Ref<IFont> font = As<IFont>(a.get());
    BString name;
    // Each flag starts opposite to the value expected of it, so each getter has to write its own.
    BOOL bold = FALSE, italic = TRUE, underline = FALSE, strike = TRUE;
    SHORT weight = 0;
    EXPECT_EQ(font->get_Name(&name), S_OK);
    EXPECT_EQ(Text(name), u"Sans");
    EXPECT_EQ(font->get_Size(&size), S_OK);
    EXPECT_EQ(size.int64, 95000);
    EXPECT_EQ(font->get_Bold(&bold), S_OK);
    EXPECT_EQ(font->get_Italic(&italic), S_OK);
    EXPECT_EQ(font->get_Underline(&underline), S_OK);
    EXPECT_EQ(font->get_Strikethrough(&strike), S_OK);
    EXPECT_EQ(font->get_Weight(&weight), S_OK);
    EXPECT_TRUE(bold && !italic && underline && !strike);
    EXPECT_EQ(weight, 700);
    EXPECT_EQ(font->IsEqual(As<IFont>(b.get()).get()), S_OK);
    // The given font is now Other at 18 points, the copy Sans at 9.5. S_FALSE is a success code,
    // so the comparison must be with the exact value; SUCCEEDED would accept both answers.
    EXPECT_EQ(font->IsEqual(As<IFont>(given.get()).get()), S_FALSE);

    // Bold is the weight.
    ASSERT_EQ(font->put_Bold(FALSE), S_OK);
    EXPECT_EQ(font->get_Weight(&weight), S_OK);
    EXPECT_EQ(weight, 400);
    // 600 already counts as bold, so the flag is not a test for exactly 700.
    ASSERT_EQ(font->put_Weight(600), S_OK);
    EXPECT_EQ(font->get_Bold(&bold), S_OK);
    EXPECT_TRUE(bold);
    Ref<IFont> copy;
    ASSERT_EQ(font->Clone(&copy), S_OK);
    EXPECT_EQ(copy->IsEqual(font.get()), S_OK);

    // Null removes the font; an object that is no font is refused.
    EXPECT_EQ(t->put_Font(nullptr), S_OK);
    Ref<IFontDisp> none;
    EXPECT_EQ(t->get_Font(&none), S_OK);
    EXPECT_FALSE(none);
    // The cast only gets the colour past the parameter type. put_Font has to ask the object for a
    // font interface and hand on the refusal. The temporary reference keeps the colour alive until
    // the whole expression is done.
    EXPECT_EQ(t->put_Font(reinterpret_cast<IFontDisp*>(Make<IColor>(CLSID_RgbColor).get())), E_NOINTERFACE);
}

// Two ownership rules side by side. A colour is copied on its way in, so the caller may go on
// using its own object freely. A fill given to the mask or the background is shared, so the caller
// and the symbol hold the same object.
TEST(TextSymbol, ColoursGoInAndOutAsCopiesObjectsByReference) {
    Ref<ISimpleTextSymbol> t = Make<ISimpleTextSymbol>(CLSID_TextSymbol);
    Ref<IColor> given = RgbOfValue(0x112233);
    ASSERT_EQ(t->put_Color(given.get()), S_OK);
    // If the symbol kept the caller's object, the next read would give 0 instead of 0x112233.
    ASSERT_EQ(given->put_RGB(0), S_OK);
    EXPECT_EQ(ColorRgb([&](IColor** c) { return t->get_Color(c); }), 0x112233);

    Ref<IFillSymbol> mask = FillOf(0xFFFFFF);
    ASSERT_EQ(As<IMask>(t.get())->putref_MaskSymbol(mask.get()), S_OK);
    Ref<IFillSymbol> held;
    ASSERT_EQ(As<IMask>(t.get())->get_MaskSymbol(&held), S_OK);
    // Pointers are compared, not colours, because a copy with the same contents would be wrong
    // here.
    EXPECT_EQ(held.get(), mask.get());

    Ref<IBackgroundSymbolSource> background = Make<IBackgroundSymbolSource>(CLSID_TextBackground);
    Ref<IFillSymbol> fill = FillOf(0x00FF00);
    ASSERT_EQ(background->put_Symbol(fill.get()), S_OK);
    Ref<IFillSymbol> viaSecond;
    // The fill was put through the first interface and is read through the second, so both must
    // work on the same state.
    ASSERT_EQ(As<IBackgroundSymbolSource2>(background.get())->get_Symbol(&viaSecond), S_OK);
    EXPECT_EQ(viaSecond.get(), fill.get());
}

// What a label's symbol looks like in a request: the reduced form, recorded
// as "SimpleTextSymbol", read into a text symbol.
const char kReducedForm[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Symbol xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "xmlns:typens=\"urn:kelo:tolvar:schemas:10.1\" xsi:type=\"typens:SimpleTextSymbol\">\n"
    "  <Color xsi:type=\"typens:RgbColor\"><Red>255</Red><Green>0</Green><Blue>0</Blue></Color>\n"
    "  <BackgroundColor xsi:type=\"typens:RgbColor\"><Red>0</Red><Green>0</Green><Blue>255</Blue></BackgroundColor>\n"
    "  <OutlineColor xsi:type=\"typens:RgbColor\"><Red>0</Red><Green>255</Green><Blue>0</Blue></OutlineColor>\n"
    "  <OutlineSize>1.5</OutlineSize>\n"
    "  <VerticalAlignment>Top</VerticalAlignment>\n"
    "  <HorizontalAlignment>right</HorizontalAlignment>\n"
    "  <RightToLeft>true</RightToLeft>\n"
    "  <Angle>30</Angle>\n"
    "  <Size>8</Size>\n"
    "  <FontFamilyName>Mono</FontFamilyName>\n"
    "  <FontStyle>italic</FontStyle>\n"
    "  <FontWeight>bold</FontWeight>\n"
    "  <FontDecoration>line-through</FontDecoration>\n"
    "  <Kerning>true</Kerning>\n"
    "  <MaskSize>3</MaskSize>\n"
    "  <MaskSymbol xsi:type=\"typens:SolidFillSymbol\"><Color xsi:type=\"typens:RgbColor\">"
    "<Red>1</Red><Green>2</Green><Blue>3</Blue></Color></MaskSymbol>\n"
    "  <MaskStyle>keloMSHalo</MaskStyle>\n"
    "</Symbol>\n";

TEST(TextSymbol, ReadsTheReducedFormOfALabelSymbol) {
    Ref<ISimpleTextSymbol> t;
    ASSERT_EQ(ReadXml(kReducedForm, t), S_OK);
    ASSERT_TRUE(t);
    CLSID clsid = GUID_NULL;
    // The document names the type SimpleTextSymbol, yet reading it has to produce the ordinary
    // text symbol class.
    EXPECT_EQ(As<IPersist>(t.get())->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_TextSymbol);
    // Red is the lowest byte of a colour number, then green, then blue. Red 255 alone is therefore
    // 0x0000FF, and the blue background further down is 0xFF0000.
    EXPECT_EQ(ColorRgb([&](IColor** c) { return t->get_Color(c); }), 0x0000FF);
    LONG l = -1;
    double d = 0;
    VARIANT_BOOL b = VARIANT_FALSE;
    // Top reads as 0 and right as 2. A new symbol has 2 and 1 in these places, so neither value
    // can be a default left standing.
    EXPECT_EQ(t->get_VerticalAlignment(&l), S_OK);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(t->get_HorizontalAlignment(&l), S_OK);
    EXPECT_EQ(l, 2);
    EXPECT_EQ(t->get_RightToLeft(&b), S_OK);
    EXPECT_EQ(b, VARIANT_TRUE);
    EXPECT_EQ(t->get_Angle(&d), S_OK);
    EXPECT_EQ(d, 30.0);
    EXPECT_EQ(t->get_Size(&d), S_OK);
    EXPECT_EQ(d, 8.0);

    Ref<IFontDisp> font;
    ASSERT_EQ(t->get_Font(&font), S_OK);
    ASSERT_TRUE(font);
    BString name;
    SHORT weight = 0;
    // Again opposite to what is expected. The document's line-through must set the strikeout and
    // leave the underline off.
    BOOL italic = FALSE, underline = TRUE, strike = FALSE;
    As<IFont>(font.get())->get_Name(&name);
    As<IFont>(font.get())->get_Weight(&weight);
    As<IFont>(font.get())->get_Italic(&italic);
    As<IFont>(font.get())->get_Underline(&underline);
    As<IFont>(font.get())->get_Strikethrough(&strike);
    EXPECT_EQ(Text(name), u"Mono");
    // The word bold becomes the number 700, the weight a font holds.
    EXPECT_EQ(weight, 700);
    EXPECT_TRUE(italic && !underline && strike);

    // The background colours become a background with a solid fill and its
    // outline.
    Ref<IUnknown> background;
    ASSERT_EQ(As<ITextSymbolFormatting>(t.get())->get_Background(&background), S_OK);
    // The background is handed out as a bare IUnknown, so the interface with the fill has to be
    // asked for.
    Ref<IBackgroundSymbolSource> source = As<IBackgroundSymbolSource>(background.get());
    ASSERT_TRUE(source);
    Ref<IFillSymbol> fill;
    ASSERT_EQ(source->get_Symbol(&fill), S_OK);
    ASSERT_TRUE(fill);
    EXPECT_EQ(ColorRgb([&](IColor** c) { return fill->get_Color(c); }), 0xFF0000);
    Ref<ILineSymbol> outline;
    ASSERT_EQ(fill->get_Outline(&outline), S_OK);
    ASSERT_TRUE(outline);
    // The outline's colour and width come from OutlineColor and OutlineSize, which stand beside
    // the background colour in the document and not inside it.
    EXPECT_EQ(ColorRgb([&](IColor** c) { return outline->get_Color(c); }), 0x00FF00);
    EXPECT_EQ(outline->get_Width(&d), S_OK);
    EXPECT_EQ(d, 1.5);

    Ref<IMask> mask = As<IMask>(t.get());
    keloMaskStyle style = keloMSNone;
    EXPECT_EQ(mask->get_MaskStyle(&style), S_OK);
    EXPECT_EQ(style, keloMSHalo);
    EXPECT_EQ(mask->get_MaskSize(&d), S_OK);
    EXPECT_EQ(d, 3.0);
    Ref<IFillSymbol> maskSymbol;
    ASSERT_EQ(mask->get_MaskSymbol(&maskSymbol), S_OK);
    // Three different channels show any swap: 1 + 2 * 256 + 3 * 65536 is 0x030201.
    EXPECT_EQ(ColorRgb([&](IColor** c) { return maskSymbol->get_Color(c); }), 0x030201);

    // What the document does not carry keeps a new symbol's value.
    EXPECT_EQ(t->get_XOffset(&d), S_OK);
    EXPECT_EQ(d, 0.0);
    EXPECT_EQ(As<ITextSymbolFormatting>(t.get())->get_CharacterWidth(&d), S_OK);
    EXPECT_EQ(d, 100.0);
}

// Takes the background's elements away step by step. An outline colour alone is enough to create a
// background; with both colours gone there is none.
TEST(TextSymbol, ABackgroundWithoutColoursAndAnOutlineWithoutSize) {
    std::string xml = kReducedForm;
    // Erases from the start of the first text to the end of the second, the line break included,
    // so the length is b + to.size() - a. Both texts must be present, since the positions are used
    // as found. The cuts change xml in place and add up.
    auto cut = [&](const std::string& from, const std::string& to) {
        size_t a = xml.find(from), b = xml.find(to, a);
        xml.erase(a, b + to.size() - a);
    };
    cut("  <BackgroundColor", "</BackgroundColor>\n");
    cut("  <OutlineSize", "</OutlineSize>\n");
    Ref<ITextSymbolFormatting> t;
    ASSERT_EQ(ReadXml(xml, t), S_OK);
    Ref<IUnknown> background;
    ASSERT_EQ(t->get_Background(&background), S_OK);
    Ref<IFillSymbol> fill;
    ASSERT_EQ(As<IBackgroundSymbolSource>(background.get())->get_Symbol(&fill), S_OK);
    Ref<IColor> none;
    EXPECT_EQ(fill->get_Color(&none), S_OK);
    // The fill exists for the sake of its outline but has no colour: the getter succeeds and gives
    // null, which is not the same as black.
    EXPECT_FALSE(none);
    Ref<ILineSymbol> outline;
    ASSERT_EQ(fill->get_Outline(&outline), S_OK);
    double width = 0;
    EXPECT_EQ(outline->get_Width(&width), S_OK);
    EXPECT_EQ(width, 1.0);  // a new line symbol's

    // xml already lacks the background colour and the outline size, so no background element is
    // left after this cut.
    cut("  <OutlineColor", "</OutlineColor>\n");
    Ref<ITextSymbolFormatting> plain;
    ASSERT_EQ(ReadXml(xml, plain), S_OK);
    ASSERT_EQ(plain->get_Background(&background), S_OK);
    EXPECT_FALSE(background);
}

// A word the symbol does not know is refused, and the symbol read into
// keeps what it held.
TEST(TextSymbol, RefusesWordsItDoesNotKnow) {
    // Each pair changes one element of a document that otherwise reads, so the refusal comes from
    // that word. 12a starts like a number, which an alignment may be, but does not end as one.
    // 70000 is a number but exceeds 32767, the largest SHORT, and a weight is a SHORT.
    const std::pair<const char*, const char*> words[] = {
        {"<VerticalAlignment>Top</VerticalAlignment>", "<VerticalAlignment>upper</VerticalAlignment>"},
        {"<HorizontalAlignment>right</HorizontalAlignment>", "<HorizontalAlignment>12a</HorizontalAlignment>"},
        {"<FontStyle>italic</FontStyle>", "<FontStyle>oblique</FontStyle>"},
        {"<FontWeight>bold</FontWeight>", "<FontWeight>heavy</FontWeight>"},
        {"<FontWeight>bold</FontWeight>", "<FontWeight>70000</FontWeight>"},
        {"<FontDecoration>line-through</FontDecoration>", "<FontDecoration>overline</FontDecoration>"},
        {"<MaskStyle>keloMSHalo</MaskStyle>", "<MaskStyle>keloMSBox</MaskStyle>"},
    };
    for (const auto& [from, to] : words) {
        SCOPED_TRACE(to);
        std::string xml = kReducedForm;
        xml.replace(xml.find(from), std::strlen(from), to);
        Ref<IXMLSerialize> t = Make<IXMLSerialize>(CLSID_TextSymbol);
        // Saved before reading, so the bytes to compare with are those of a new symbol.
        Bytes before = Saved(t.get());
        Ref<IXMLSerializeData> reader;
        String text = String::FromUtf8(xml);
        ASSERT_EQ(XmlCreateReader(text.c_str(), &reader), S_OK);
        EXPECT_EQ(t->Deserialize(reader.get()), XML_E_BADVALUE);
        // The colour stands before the refused word and reads well. Equal bytes show that values
        // read before the refusal do not stay in the symbol.
        EXPECT_EQ(Saved(t.get()), before);
    }
}

}  // namespace
