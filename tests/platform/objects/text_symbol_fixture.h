// A text symbol with every value set away from a new symbol's, for the
// stand-in's tests.
#pragma once

#include "objects_test_util.h"

// Builds colours, fills and fonts and assembles them into one text symbol with its font,
// alignment, spacing, background, fill and mask set. RgbOfValue is the leaf that FillOf and
// FullTextSymbol take their colours from. FullTextSymbol reaches the formatting and mask settings
// through further interfaces of the same symbol. A setter that fails is recorded by EXPECT_EQ and
// building goes on, so the caller still gets an object back.
inline Ref<IColor> RgbOfValue(LONG rgb) {
    Ref<IColor> c = Make<IColor>(CLSID_RgbColor);
    EXPECT_EQ(c->put_RGB(rgb), S_OK);
    return c;
}

// A negative outlineRgb, the default, leaves the outline unset and outlineWidth unused. Black is 0
// and therefore still counts as an outline colour.
inline Ref<IFillSymbol> FillOf(LONG rgb, LONG outlineRgb = -1, double outlineWidth = 1.0) {
    Ref<IFillSymbol> f = Make<IFillSymbol>(CLSID_SolidFillSymbol);
    EXPECT_EQ(f->put_Color(RgbOfValue(rgb).get()), S_OK);
    if (outlineRgb >= 0) {
        Ref<ILineSymbol> l = Make<ILineSymbol>(CLSID_LineSymbol);
        EXPECT_EQ(l->put_Color(RgbOfValue(outlineRgb).get()), S_OK);
        EXPECT_EQ(l->put_Width(outlineWidth), S_OK);
        EXPECT_EQ(f->put_Outline(l.get()), S_OK);
    }
    return f;
}

// The values go in through IFont, and the font is returned as IFontDisp because put_Font takes
// that interface. No size is set here.
inline Ref<IFontDisp> FontOf(const char16_t* name, SHORT weight, BOOL italic, BOOL underline, BOOL strike) {
    Ref<IFont> f = Make<IFont>(CLSID_StdFont);
    EXPECT_EQ(f->put_Name(BString(name)), S_OK);
    EXPECT_EQ(f->put_Weight(weight), S_OK);
    EXPECT_EQ(f->put_Italic(italic), S_OK);
    EXPECT_EQ(f->put_Underline(underline), S_OK);
    EXPECT_EQ(f->put_Strikethrough(strike), S_OK);
    return As<IFontDisp>(f.get());
}

inline Ref<ISimpleTextSymbol> FullTextSymbol() {
    Ref<ISimpleTextSymbol> t = Make<ISimpleTextSymbol>(CLSID_TextSymbol);
    EXPECT_EQ(t->put_Font(FontOf(u"Serif", 600, TRUE, TRUE, TRUE).get()), S_OK);
    // Must follow put_Font, because a font brings its own size into the symbol and would replace
    // 14.5.
    EXPECT_EQ(t->put_Size(14.5), S_OK);
    EXPECT_EQ(t->put_Color(RgbOfValue(0x2040C0).get()), S_OK);
    EXPECT_EQ(t->put_HorizontalAlignment(3), S_OK);
    EXPECT_EQ(t->put_VerticalAlignment(7), S_OK);  // no word: written as its number
    EXPECT_EQ(t->put_Angle(-12.25), S_OK);
    EXPECT_EQ(t->put_RightToLeft(VARIANT_TRUE), S_OK);
    EXPECT_EQ(t->put_Text(BString(u"Main street")), S_OK);
    EXPECT_EQ(t->put_XOffset(1.5), S_OK);
    EXPECT_EQ(t->put_YOffset(-2), S_OK);
    EXPECT_EQ(t->put_BreakCharacter(u'|'), S_OK);
    Ref<ITextSymbolFormatting> f = As<ITextSymbolFormatting>(t.get());
    EXPECT_EQ(f->put_CharacterSpacing(3), S_OK);
    EXPECT_EQ(f->put_CharacterWidth(90), S_OK);
    EXPECT_EQ(f->put_WordSpacing(120), S_OK);
    // Kerning is on in a new symbol, so false is the value that differs.
    EXPECT_EQ(f->put_Kerning(VARIANT_FALSE), S_OK);
    EXPECT_EQ(f->put_Leading(4), S_OK);
    EXPECT_EQ(f->put_FlipAngle(90), S_OK);
    Ref<IBackgroundSymbolSource2> background = Make<IBackgroundSymbolSource2>(CLSID_TextBackground);
    EXPECT_EQ(background->put_Symbol(FillOf(0xFFFF00, 0x0000FF, 0.5).get()), S_OK);
    EXPECT_EQ(f->putref_Background(background.get()), S_OK);
    EXPECT_EQ(f->putref_FillSymbol(FillOf(0x00FF00).get()), S_OK);
    Ref<IMask> m = As<IMask>(t.get());
    EXPECT_EQ(m->put_MaskStyle(keloMSHalo), S_OK);
    EXPECT_EQ(m->put_MaskSize(1.25), S_OK);
    EXPECT_EQ(m->putref_MaskSymbol(FillOf(0xFFFFFF).get()), S_OK);
    return t;
}
